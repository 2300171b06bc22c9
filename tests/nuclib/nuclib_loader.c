/* Loads libKstNUC from the path given, as an outside program would, prints the banner and
 * calls two exports, reporting their results on standard output. */
#include <KstNUC.h>

#include <dlfcn.h>
#include <stdio.h>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        printf("dlopen failed: %s\n", dlerror());
        return 2;
    }
    void (*printVersion)(void) = (void (*)(void))dlsym(library, "KstNUCPrintVersion");
    KstNUCError (*addFrame)(const KstNUCFrame*, KstNUCFrame*) =
        (KstNUCError(*)(const KstNUCFrame*, KstNUCFrame*))dlsym(library, "KstNUCAddFrame");
    KstNUCError (*frameInit)(uint32_t, uint32_t, uint32_t, KstNUCFrame*) =
        (KstNUCError(*)(uint32_t, uint32_t, uint32_t, KstNUCFrame*))dlsym(library, "KstNUCFrameInit");
    void (*frameFree)(KstNUCFrame*) = (void (*)(KstNUCFrame*))dlsym(library, "KstNUCFrameFree");
    if (!printVersion || !addFrame || !frameInit || !frameFree) {
        printf("missing export\n");
        return 3;
    }
    printVersion();
    KstNUCFrame frame;
    printf("AddFrame=%d\n", (int)addFrame(NULL, &frame));
    printf("FrameInit=%d\n", (int)frameInit(2, 2, KstNUCPixelFormatMono8, &frame));
    frameFree(&frame);
    fflush(stdout);
    return 0;
}

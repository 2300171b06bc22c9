/* An outside program using the installed library the usual way: header, pkg-config flags
 * and the shared library. It averages two images, corrects one and exports a file. */
#include <KstNUC.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Evaluates the call once. On any result but success it prints the call's text and code to
   standard error and ends main with 1. The do-while makes the macro a single statement. */
#define CHECK(call)                                                     \
    do {                                                                \
        KstNUCError result_ = (call);                                   \
        if (result_ != KstNUCErrorSuccess) {                            \
            fprintf(stderr, "%s failed with %d\n", #call, (int)result_); \
            return 1;                                                   \
        }                                                               \
    } while (0)

int main(void)
{
    KstNUCFrame dark, bright, source, corrected;
    uint16_t image[4] = {100, 110, 120, 130};
    uint32_t darkIdeal = 0, brightIdeal = 0;
    KstNUCMetaDataHandle meta = NULL;
    KstNUCExportParams params;
    char path[4096];
    const char* tmp = getenv("TMPDIR");
    int i;

    CHECK(KstNUCFrameInit(2, 2, KstNUCPixelFormatMono12, &dark));
    CHECK(KstNUCFrameInit(2, 2, KstNUCPixelFormatMono12, &bright));
    CHECK(KstNUCFrameInit(2, 2, KstNUCPixelFormatMono12, &source));
    CHECK(KstNUCFrameInit(2, 2, KstNUCPixelFormatMono12, &corrected));
    CHECK(KstNUCAddImage(2, 2, KstNUCPixelFormatMono12, image, &dark));
    /* Bright is dark plus 2000 per pixel, so 2100 to 2130, which still fits the 12 bits of Mono12. */
    for (i = 0; i < 4; ++i)
        image[i] = (uint16_t)(image[i] + 2000);
    CHECK(KstNUCAddImage(2, 2, KstNUCPixelFormatMono12, image, &bright));
    /* Each frame holds the one image added to it, so the ideal values are their means:
       (100+110+120+130)/4 = 115 for dark and 2115 for bright. */
    CHECK(KstNUCGetIdealValue(&dark, &darkIdeal));
    CHECK(KstNUCGetIdealValue(&bright, &brightIdeal));
    /* The source is the bright image itself, so correcting it must map every pixel to brightIdeal,
       which the loop below checks. */
    memcpy(source.imageData, bright.imageData, source.bufferSize);
    CHECK(KstNUCProcess(&dark, darkIdeal, &bright, brightIdeal, &source, &corrected));
    for (i = 0; i < 4; ++i) {
        if (((uint16_t*)corrected.imageData)[i] != brightIdeal) {
            fprintf(stderr, "pixel %d is %u, not %u\n", i, ((uint16_t*)corrected.imageData)[i], brightIdeal);
            return 1;
        }
    }

    CHECK(KstNUCCreateMetaData(&meta));
    CHECK(KstNUCMetaDataAddEnumGain(meta, "Gain1"));
    snprintf(path, sizeof path, "%s/map.bin", tmp ? tmp : "/tmp");
    params.exportType = KstNUCExportTypeFerrowG;
    params.path = path;
    params.fco1Value = 0;
    /* The export takes the metadata with its one enum gain, the params by value, and the same dark
       and bright averages with their ideal values. */
    CHECK(KstNUCExport(meta, params, &dark, darkIdeal, &bright, brightIdeal));
    CHECK(KstNUCFreeMetaData(meta));
    KstNUCFrameFree(&dark);
    KstNUCFrameFree(&bright);
    KstNUCFrameFree(&source);
    KstNUCFrameFree(&corrected);
    printf("outside program OK\n");
    return 0;
}

/* A stand-in Remna viewer extension for the sink tests. It appends each call to the file named
 * by FAKE_REMNA_LOG, refuses steps when FAKE_REMNA_VERSION_OK, FAKE_REMNA_OPEN_OK or
 * FAKE_REMNA_CONNECT_OK is "0", and aborts when a line arrives while it is not open. Built a
 * second time without DraxenRemnaFormatShortString. Plain C, so the library really unloads. */

#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

static volatile int g_open;
static uintptr_t g_next = 0x100;

static void event(const char* format, ...)
{
    const char* path = getenv("FAKE_REMNA_LOG");
    if (!path || !*path)
        return;
    FILE* file = fopen(path, "a");
    if (!file)
        return;
    va_list args;
    va_start(args, format);
    vfprintf(file, format, args);
    va_end(args);
    fputc('\n', file);
    fclose(file);
}

static int allowed(const char* name)
{
    const char* value = getenv(name);
    return !value || strcmp(value, "0") != 0;
}

EXPORT int32_t DraxenRemnaValidateExtVersion(int32_t major, int32_t minor, int32_t patch)
{
    event("validate %d %d %d", major, minor, patch);
    return allowed("FAKE_REMNA_VERSION_OK");
}

EXPORT int32_t DraxenRemnaOpen(void)
{
    event("open");
    if (!allowed("FAKE_REMNA_OPEN_OK"))
        return 0;
    g_open = 1;
    return 1;
}

EXPORT void DraxenRemnaClose(void)
{
    event("close");
    g_open = 0;
}

EXPORT void* DraxenRemnaConnect(const char* client)
{
    uintptr_t handle = allowed("FAKE_REMNA_CONNECT_OK") ? g_next++ : 0;
    event("connect %s = %lu", client, (unsigned long)handle);
    return (void*)handle;
}

EXPORT int32_t DraxenRemnaDisconnect(void* handle)
{
    event("disconnect %lu", (unsigned long)(uintptr_t)handle);
    return 1;
}

EXPORT void DraxenRemnaString(void* handle, int32_t verbosity, int32_t kind, const char* text)
{
    if (!g_open)
        abort();
    event("string %lu %d %d %s", (unsigned long)(uintptr_t)handle, verbosity, kind, text);
}

EXPORT int32_t DraxenRemnaFormatString(void) { return 0; }

#ifndef FAKE_WITHOUT_SHORT_STRING
EXPORT int32_t DraxenRemnaFormatShortString(void) { return 0; }
#endif

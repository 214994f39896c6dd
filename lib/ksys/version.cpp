/* Build and platform description, and the processors. */
#include "klib/ksys.h"

#include <stdio.h>
#include <string.h>

#include "platform/kplat.h"

/* The compiler that built the library, fixed at build time. */
static void compiler_text(char *dst, size_t size)
{
#if defined(__clang__)
    snprintf(dst, size, "Clang v%d.%d.%d", __clang_major__, __clang_minor__, __clang_patchlevel__);
#elif defined(__GNUC__)
    snprintf(dst, size, "GCC v%d.%d.%d", __GNUC__, __GNUC_MINOR__, __GNUC_PATCHLEVEL__);
#elif defined(_MSC_VER)
    // For example, _MSC_VER 1939 prints as "MSVC v19.39.0". The patch field is always 0.
    snprintf(dst, size, "MSVC v%d.%d.%d", _MSC_VER / 100, _MSC_VER % 100, 0);
#else
    snprintf(dst, size, "Unknown v0.0.0");
#endif
}

// Any output may be null. `description` is cut by snprintf at 64 bytes. The other outputs are
// copied whole, so their buffers must hold the full names and up to 47 characters of compiler
// text.
void ksys_system_version(char *description, char *os, char *arch, char *compiler)
{
    char comp[48];
    compiler_text(comp, sizeof comp);
    if (description)
        snprintf(description, 64, "%s, %s, %s", kplat_os_name, kplat_arch_name, comp);
    if (os)
        strcpy(os, kplat_os_name);
    if (arch)
        strcpy(arch, kplat_arch_name);
    if (compiler)
        strcpy(compiler, comp);
}

int32_t ksys_num_cpus(void)
{
    return kplat_cpu_count();
}

// Reports 1 on every platform.
int ksys_win32_api(void)
{
    return 1;
}

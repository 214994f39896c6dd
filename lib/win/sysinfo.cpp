/* The running program and its windows. */
#include "klib/win.h"
#include "platform/kplat.h"

static char exename[KFILE_PATHMAX];

void win_sleep(uint32_t milliseconds)
{
    kplat_sleep(milliseconds);
}

int win_has_own_window(void)
{
    return kplat_has_own_window();
}

char *win_full_exe_name(char *dst)
{
    kplat_exe_name(exename);   /* empty when unknown or too long */
    if (!dst) return exename;
    memcpy(dst, exename, strlen(exename) + 1);
    return dst;
}

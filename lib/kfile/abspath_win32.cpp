/* Working folder and environment on Windows, through the wide calls so that names and values
 * outside ASCII arrive intact. */
#include <windows.h>

#include <string.h>

#include "kfile/kfile_internal.h"
#include "klib/kfile.h"
#include "klib/mem.h"
#include "klib/string.h"

static char *wdblock;          /* 4096 bytes, kept for the life of the process */
static char envvalue[1024];

char *kfile_get_wd(void)
{
    if (!wdblock) klm_mem_alloc_warn(&wdblock, 4096, "kfile_get_wd", 10);
    wchar16 *wide = nullptr;
    klm_mem_alloc_warn(&wide, 4096, "kfile_get_wd", 10);
    DWORD n = GetCurrentDirectoryW(2048, (wchar_t *)wide);
    if (n > 0 && n < 2048)
        utf16_to_utf8(wdblock, wide, 4096);
    else
        wdblock[0] = 0;
    klm_mem_free(&wide, "kfile_get_wd");
    return wdblock;
}

int kfile_set_wd(const char *path)
{
    wchar16 *w = kfile_wide_alloc(path);
    int ok = w && SetCurrentDirectoryW((const wchar_t *)w);
    klm_mem_free(&w, "kfile_set_wd");
    return ok ? 0 : 1;
}

const char *kfile_getenv(const char *name)
{
    wchar16 *wname = kfile_wide_alloc(name);
    wchar16 value[1024];
    DWORD n = wname ? GetEnvironmentVariableW((const wchar_t *)wname, (wchar_t *)value, 1024) : 0;
    klm_mem_free(&wname, "kfile_getenv");
    /* n >= 1024 is the size a longer value needs: nothing was copied, so there is no value to give */
    if (n == 0 || n >= 1024) return nullptr;
    char buf[4096];
    utf16_to_utf8(buf, value, (int)sizeof buf);
    if (strlen(buf) >= sizeof envvalue) return nullptr;
    memcpy(envvalue, buf, strlen(buf) + 1);
    return envvalue;
}

const char *kfile_nullfile(void)
{
    return "nul";
}

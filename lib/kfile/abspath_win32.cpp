/* Working folder, temporary folder and volume queries on Windows. */
#include <windows.h>

#include <string.h>

#include "klib/kfile.h"
#include "klib/mem.h"

static char *wdblock; /* 4096 bytes, kept for the life of the process */

char *kfile_get_wd(void)
{
    if (!wdblock) klm_mem_alloc_warn(&wdblock, 4096, "kfile_get_wd", 10);
    wchar_t *wide = NULL;
    klm_mem_alloc_warn(&wide, 4096, "kfile_get_wd", 10);
    DWORD n = GetCurrentDirectoryW(2048, wide);
    wdblock[0] = 0;
    if (n > 0 && n < 2048
        && !WideCharToMultiByte(CP_UTF8, 0, wide, -1, wdblock, 4096, NULL, NULL))
        wdblock[0] = 0;
    klm_mem_free(&wide, "kfile_get_wd");
    return wdblock;
}

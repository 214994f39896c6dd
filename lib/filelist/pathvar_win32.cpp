/* The program search path from the Windows environment, as UTF-8 and whatever its length. */
#include "filelist/filelist_internal.h"
#include "klib/mem.h"
#include "klib/string.h"

#include <limits.h>
#include <windows.h>

const char filelist_path_separator = ';';

char *filelist_path_variable_alloc(void)
{
    /* The variable may change between asking for its size and reading it: read until it fits. */
    wchar16 *wide = nullptr;
    DWORD size = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    for (;;) {
        if (size == 0) {
            klm_mem_free(&wide, "filelist_add_path_dirs");
            return nullptr;
        }
        klm_mem_free(&wide, "filelist_add_path_dirs");
        klm_mem_alloc_warn(&wide, (uint64_t)size * sizeof(wchar16), "filelist_add_path_dirs", 10);
        DWORD got = GetEnvironmentVariableW(L"PATH", (wchar_t *)wide, size);
        if (got < size) break;
        size = got;
    }
    char *text = nullptr;
    int bytes = utf16_to_utf8(nullptr, wide, INT_MAX);
    klm_mem_alloc_warn(&text, (uint64_t)bytes + 1, "filelist_add_path_dirs", 10);
    utf16_to_utf8(text, wide, bytes + 1);
    klm_mem_free(&wide, "filelist_add_path_dirs");
    return text;
}

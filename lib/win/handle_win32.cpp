/* Shared read handles: the file stays open for others to read, write and delete. */
#include "klib/mem.h"
#include "klib/string.h"
#include "klib/win.h"
#include "kfile/kfile_internal.h"

#include <windows.h>

void *win_shared_handle_utf8(const char *path)
{
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE h;
    if (utf8_is_ascii(path)) {
        h = CreateFileA(path, GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    } else {
        wchar16 *w = kfile_wide_alloc(path);
        h = CreateFileW((const wchar_t *)w, GENERIC_READ, share, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
        klm_mem_free(&w, "win_shared_handle");
    }
    return h == INVALID_HANDLE_VALUE ? nullptr : h;
}

int win_close_handle(void *handle)
{
    return CloseHandle((HANDLE)handle) ? 0 : 1;
}

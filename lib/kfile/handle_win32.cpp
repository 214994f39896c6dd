/* Shared read handles: the file stays open for others to read, write and delete. */
#include "klib/kfile.h"
#include "platform/kplat.h"

#include <windows.h>

void *win_shared_handle_utf8(const char *path)
{
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    wchar16 w[KPLAT_WPATHMAX];
    if (kplat_utf16_path(w, path, KPLAT_WPATHMAX) < 0) return nullptr;
    HANDLE h = CreateFileW((const wchar_t *)w, GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    return h == INVALID_HANDLE_VALUE ? nullptr : h;
}

int win_close_handle(void *handle)
{
    return CloseHandle((HANDLE)handle) ? 0 : 1;
}

/* File size on Windows: the shared read handle first, a plain stream as the fall-back. */
#include "klib/kfile.h"

#include <windows.h>

double kfile_size(const char *path)
{
    void *h = win_shared_handle_utf8(path);
    if (h) {
        DWORD high = 0, low = GetFileSize((HANDLE)h, &high);
        win_close_handle(h);
        return low + high * 4294967296.0;
    }
    FILE *f = kfile_fopen_utf8(path, "rb");
    if (!f) return -1;
    double size = _fseeki64(f, 0, SEEK_END) == 0 ? (double)_ftelli64(f) : -1;
    fclose(f);
    return size;
}

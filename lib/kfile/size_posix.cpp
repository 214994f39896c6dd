/* File size on POSIX, through the shared read handle. */
#include "klib/kfile.h"

#include <stdint.h>
#include <sys/stat.h>

double kfile_size(const char *path)
{
    void *h = win_shared_handle_utf8(path);
    if (!h) return -1;   /* a stream open would fail as well */
    struct stat st;
    /* The handle carries descriptor + 1 (handle_posix.cpp). */
    double size = fstat((int)((intptr_t)h - 1), &st) == 0 ? (double)st.st_size : -1;
    win_close_handle(h);
    return size;
}

/* Shared read handles and the file size, through the platform layer's opener. A handle carries the
 * platform's handle + 1, so that null stays the failure value on every build. */
#include "klib/kfile.h"
#include "platform/kplat.h"

#include <stdint.h>

/* Opens `path` for reading as anything but a folder (a FIFO or a device never blocks the open);
 * its status into *st. */
static kplat_fd open_readable(const char *path, int follow, KPLAT_STAT *st)
{
    kplat_fd fd = kplat_open(KPLAT_CWD, path, KPLAT_O_READ | KPLAT_O_ANY | follow, 0, st);
    if (fd != KPLAT_NOFD && st->kind == KPLAT_DIR) {   /* Windows opens no folder this way */
        kplat_close(fd);
        return KPLAT_NOFD;
    }
    return fd;
}

void *win_shared_handle_utf8(const char *path)
{
    /* A handle to read bytes through: the object under the name itself, never a link's target. */
    KPLAT_STAT st;
    kplat_fd fd = open_readable(path, 0, &st);
    return fd == KPLAT_NOFD ? nullptr : (void *)(fd + 1);
}

int win_close_handle(void *handle)
{
    if (!handle) return 1;
    return kplat_close((kplat_fd)((intptr_t)handle - 1)) == 0 ? 0 : 1;
}

double kfile_size(const char *path)
{
    /* The size of what the user's name leads to; opened, as a stream open would have to be. */
    KPLAT_STAT st;
    kplat_fd fd = open_readable(path, KPLAT_O_FOLLOW, &st);
    if (fd == KPLAT_NOFD) return -1;
    kplat_close(fd);
    return (double)st.size;
}

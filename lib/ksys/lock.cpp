/* Lock files: the exclusive create is the whole lock. The name is created new, never through a
 * link, and removed as the name it is. */
#include "klib/ksys.h"
#include "platform/kplat.h"

int ksys_file_lock(const char *path)
{
    if (!path) return -1;
    kplat_fd fd = kplat_open(KPLAT_CWD, path, KPLAT_O_READ | KPLAT_O_CREATE | KPLAT_O_EXCL, 0600, nullptr);
    return fd == KPLAT_NOFD ? -1 : kplat_fd_number(fd);
}

int ksys_file_unlock(const char *path, int descriptor)
{
    if (kplat_close_number(descriptor) != 0) return -1;
    return kplat_remove(path) == 0 ? 0 : -2;
}

/* Lock files on POSIX: the exclusive create is the whole lock. */
#include "klib/ksys.h"
#include "platform/kplat.h"

#include <fcntl.h>
#include <unistd.h>

int ksys_file_lock(const char *path)
{
    char os[KFILE_PATHMAX];
    if (!path || !kplat_os_path(os, path)) return -1;
    return open(os, O_CREAT | O_EXCL | O_RDONLY | O_CLOEXEC, 0600);
}

int ksys_file_unlock(const char *path, int descriptor)
{
    char os[KFILE_PATHMAX];
    if (close(descriptor) != 0) return -1;
    return kplat_os_path(os, path) && unlink(os) == 0 ? 0 : -2;
}

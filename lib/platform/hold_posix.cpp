/* Holding files against writers, moving and removing them by what was opened, and making one
 * file's data durable: POSIX, with Linux's leases, renameat2 and sync_file_range. */
#include "platform/kplat.h"
#include "platform/syscall.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

static int fcntl_fixed(int fd, int cmd, int arg) { return fcntl(fd, cmd, arg); }

#define HOLD_CALLS(X)                                                                                           \
    X(fcntl, fcntl_fixed, int, (int fd, int c, int a), (fd, c, a), (errno = EIO, -1))                          \
    X(fstat, fstat, int, (int fd, struct stat *s), (fd, s), (errno = EIO, -1))                                 \
    X(fstatat, fstatat, int, (int d, const char *n, struct stat *s, int f), (d, n, s, f), (errno = EIO, -1))    \
    X(fstatfs, fstatfs, int, (int fd, struct statfs *s), (fd, s), (errno = EIO, -1))                           \
    X(renameat2, renameat2, int, (int od, const char *o, int nd, const char *n, unsigned f), (od, o, nd, n, f), \
      (errno = EIO, -1))                                                                                        \
    X(unlinkat, unlinkat, int, (int d, const char *n, int f), (d, n, f), (errno = EIO, -1))                     \
    X(sync_file_range, sync_file_range, int, (int fd, off64_t o, off64_t n, unsigned f), (fd, o, n, f),        \
      (errno = EIO, -1))                                                                                        \
    X(fdatasync, fdatasync, int, (int fd), (fd), (errno = EIO, -1))
KPLAT__SYSCALLS(kplat__sys_hold, HOLD_CALLS)
#define OS(name) SYS(kplat__sys_hold, name)

int kplat_hold(kplat_fd *fd)
{
    /* A lease break signals its holder, and SIGIO's default ends the process: the holder asks
     * F_GETLEASE instead (kplat_held), so an unhandled SIGIO is ignored. */
    struct sigaction now;
    if (sigaction(SIGIO, nullptr, &now) == 0 && now.sa_handler == SIG_DFL) signal(SIGIO, SIG_IGN);
    if (OS(fcntl)((int)*fd, F_SETLEASE, F_RDLCK) == 0) return 1;
    /* Refused because someone, this process included, has the file open for writing. */
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
        errno = ETXTBSY;
        return -1;
    }
    /* Not the owner without CAP_LEASE, leases disabled, a file system without them: the caller
     * checks the file again before acting on it. */
    return 0;
}

int kplat_held(kplat_fd fd)
{
    return OS(fcntl)((int)fd, F_GETLEASE, 0) == F_RDLCK;
}

/* 1 when `name` in `dir` is the object open in `fd`; 0 (ESTALE) when it is another or a link,
 * -1 when neither can be looked at. */
static int still_there(kplat_fd fd, kplat_fd dir, const char *name)
{
    struct stat a, b;
    if (OS(fstat)((int)fd, &a) != 0 || OS(fstatat)((int)dir, name, &b, AT_SYMLINK_NOFOLLOW) != 0) return -1;
    if (a.st_dev == b.st_dev && a.st_ino == b.st_ino) return 1;
    errno = ESTALE;
    return 0;
}

int kplat_rename_fd(kplat_fd fd, kplat_fd dir, const char *name, kplat_fd newdir, const char *newname)
{
    if (strchr(name, '/') || strchr(newname, '/')) {
        errno = EINVAL;
        return -1;
    }
    /* POSIX renames names, not files: the name must still be the open file; the window between
     * this check and the rename is the system's limit. */
    if (still_there(fd, dir, name) != 1) return -1;
    if (OS(renameat2)((int)dir, name, (int)newdir, newname, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return -1;
    /* A file system that cannot refuse to replace: the layer's fallback (a hard link). */
    return kplat_rename_at(dir, name, newdir, newname, 0);
}

int kplat_remove_fd(kplat_fd fd, kplat_fd dir, const char *name)
{
    if (strchr(name, '/')) {
        errno = EINVAL;
        return -1;
    }
    if (still_there(fd, dir, name) != 1) return -1;
    return OS(unlinkat)((int)dir, name, 0) == 0 ? 0 : -1;
}

int kplat_sync_data(kplat_fd fd)
{
    /* ext4 and XFS commit one journal for all files: writing this file's own dirty pages and
     * waiting for them is enough once a folder sync (kplat_fsync_dir) commits the journal, which
     * also flushes the device's cache. Elsewhere the file's own fdatasync. */
    struct statfs fs;
    if (OS(fstatfs)((int)fd, &fs) == 0) {
        if (fs.f_type == 0x01021994) return 0;  /* tmpfs: memory is all there is */
        if (fs.f_type == 0xEF53 || fs.f_type == 0x58465342) {
            unsigned how = SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
            return OS(sync_file_range)((int)fd, 0, 0, how) == 0 ? 0 : -1;
        }
    }
    return OS(fdatasync)((int)fd) == 0 || errno == EINVAL ? 0 : -1;
}

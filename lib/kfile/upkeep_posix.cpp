/* Folder upkeep on POSIX: the primitives behind upkeep.cpp and the UTF-8 file calls. Paths are
 * UTF-8 already; only '\' turns into '/' on the way to the system. Each call behaves as its
 * Windows counterpart does: removal takes files only, renaming never replaces. */
#include "klib/kfile.h"
#include "kfile/kfile_internal.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

int kfile_os_mkdir(const char *path)
{
    char os[KFILE_PATHMAX];
    if (!kfile_os_path(os, path)) return -1;
    if (mkdir(os, 0777) == 0) return 0;
    return errno == EEXIST ? 1 : -1;
}

int kfile_os_rmdir(const char *path)
{
    char os[KFILE_PATHMAX];
    return kfile_os_path(os, path) && rmdir(os) == 0 ? 0 : -1;
}

void kfile_os_dir_attributes_reset(const char *)
{
}

int kfile_os_is_link(const char *path)
{
    char os[KFILE_PATHMAX];
    struct stat st;
    return kfile_os_path(os, path) && lstat(os, &st) == 0 && S_ISLNK(st.st_mode);
}

int kfile_os_remove_entry(const char *path)
{
    char os[KFILE_PATHMAX];
    if (!kfile_os_path(os, path)) return -1;
    if (unlink(os) == 0) return 0;
    if (errno != EACCES && errno != EPERM) return -1;
    /* Retry once with the owner's write permission; a link has no mode of its own and is never
     * followed (fchmodat refuses links with AT_SYMLINK_NOFOLLOW). When the retry fails too, the
     * old mode comes back, so a failed removal changes nothing. */
    struct stat st;
    if (lstat(os, &st) != 0) return -1;
    int changed = !S_ISLNK(st.st_mode) &&
                  fchmodat(AT_FDCWD, os, (st.st_mode & 07777) | S_IRUSR | S_IWUSR, AT_SYMLINK_NOFOLLOW) == 0;
    if (unlink(os) == 0) return 0;
    if (changed) fchmodat(AT_FDCWD, os, st.st_mode & 07777, AT_SYMLINK_NOFOLLOW);
    return -1;
}

int kfile_remove_utf8(const char *path)
{
    /* unlink, not remove: the Windows call removes files only, never an empty folder. */
    char os[KFILE_PATHMAX];
    return kfile_os_path(os, path) && unlink(os) == 0 ? 0 : -1;
}

int kfile_rename_utf8(const char *oldpath, const char *newpath)
{
    char o[KFILE_PATHMAX], n[KFILE_PATHMAX];
    if (!kfile_os_path(o, oldpath) || !kfile_os_path(n, newpath)) return -1;
    /* Windows never replaces an existing destination; neither do we, and without a window
     * between a check and the rename. */
    if (renameat2(AT_FDCWD, o, AT_FDCWD, n, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return -1;
    /* The file system cannot rename without replacing: a hard link fails on an existing name
     * just as atomically. */
    if (link(o, n) == 0) {
        if (unlink(o) == 0) return 0;
        unlink(n);
        return -1;
    }
    if (errno == EEXIST || (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP)) return -1;
    /* No hard links either (a folder, or such a file system): the last resort is a plain rename
     * after a check; the window between the two is the file system's limit. */
    struct stat st;
    if (lstat(n, &st) == 0) {
        errno = EEXIST;
        return -1;
    }
    return rename(o, n) == 0 ? 0 : -1;
}

FILE *kfile_fopen_utf8(const char *path, const char *mode)
{
    char os[KFILE_PATHMAX];
    return kfile_os_path(os, path) ? fopen(os, mode) : nullptr;
}

int kfile_os_same_file(FILE *open, const char *path)
{
    char os[KFILE_PATHMAX];
    struct stat a, b;
    if (!kfile_os_path(os, path) || fstat(fileno(open), &a) != 0 || stat(os, &b) != 0) return 0;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

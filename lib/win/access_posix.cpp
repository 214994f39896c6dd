/* File access on POSIX, where there are no access lists: the owner gets read and write on the
 * object itself (a link is never followed). */
#include "klib/win.h"
#include "platform/kplat.h"

#include <fcntl.h>
#include <sys/stat.h>

int win_grant_full_file_access(const char *path)
{
    char os[KFILE_PATHMAX];
    struct stat st;
    if (!kplat_os_path(os, path) || lstat(os, &st) != 0 || S_ISLNK(st.st_mode)) return -6;
    mode_t mode = (st.st_mode & 07777) | S_IRUSR | S_IWUSR;
    return fchmodat(AT_FDCWD, os, mode, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : -6;
}

/* A file's last-write time on POSIX: its status, as the directory search reads it (no read
 * permission needed). */
#include <sys/stat.h>

#include "kfile/dates_internal.h"
#include "kfile/kfile_internal.h"
#include "klib/win.h"

int kfile_os_write_time(const char *path, KFILETIME *ft)
{
    char p[KFILE_PATHMAX];
    struct stat st;
    if (!kfile_os_path(p, path) || stat(p, &st) != 0 || S_ISDIR(st.st_mode)) return 0;
    win_filetime_from_unix(ft, (int64_t)st.st_mtim.tv_sec, (int32_t)st.st_mtim.tv_nsec);
    return 1;
}

/* Link targets on POSIX: readlink on the link itself. A relative target is joined to the link's
 * own folder, as on Windows. */
#include "klib/kfile.h"
#include "kfile/kfile_internal.h"

#include <sys/stat.h>
#include <unistd.h>

int win_symlink(const char *path, char *target, int32_t size, int32_t *data_size)
{
    char os[KFILE_PATHMAX], link[KFILE_PATHMAX];
    struct stat st;
    if (!kfile_os_path(os, path) || lstat(os, &st) != 0) return -1;
    if (!S_ISLNK(st.st_mode)) return 0;
    ssize_t n = readlink(os, link, sizeof link);
    if (n < 0) return 0;
    if (data_size) *data_size = (int32_t)n;
    if (!target || size <= 0) return 1;
    target[0] = 0;
    if (n >= (ssize_t)sizeof link) return 1;   /* longer than any path of ours: no target */
    link[n] = 0;

    char full[KFILE_PATHMAX];
    if (link[0] == '/' || link[0] == '\\') {
        kfile_path_copy(full, link);
    } else {
        /* Relative: beside the link. */
        kfile_path_copy(full, path);
        kfile_make_absolute(full);
        kfile_basepath(full, nullptr);
        kfile_fullname(full, nullptr, link);
    }
    /* A target that does not fit the caller's buffer is not cut (it would name another file). */
    if (strlen(full) < (size_t)size) strcpy(target, full);
    return 1;
}

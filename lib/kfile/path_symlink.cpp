/* Link tests, on top of win_symlink. */
#include "klib/kfile.h"

int kfile_is_symlink(const char *path)
{
    return win_symlink(path, nullptr, 0, nullptr) == 1;
}

int kfile_is_symlink_ex(const char *path, char *target)
{
    // The target is written into a buffer taken as 256 bytes long.
    return win_symlink(path, target, 256, nullptr) == 1;
}

double kfile_symlink_size(const char *path)
{
    int32_t n = 0;
    // The link's size comes back through n; -1 when the path is no link.
    return win_symlink(path, nullptr, 0, &n) == 1 ? (double)n : -1;
}

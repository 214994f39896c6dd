/* The date of a link: what the file-date query reports for the path. */
#include "klib/kfile.h"

int kfile_symlink_date(const char *path, KTM *tm)
{
    return kfile_date(path, tm);
}

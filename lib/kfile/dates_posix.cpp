/* File and folder dates on POSIX: the status, as the directory search reads it (no read
 * permission needed). */
#include "kfile/dates_internal.h"
#include "klib/kfile.h"
#include "platform/kplat.h"

int kfile_os_write_time(const char *path, KFILETIME *ft)
{
    KPLAT_STAT st;
    if (kplat_stat(path, 1, &st) != 0 || st.kind == KPLAT_DIR) return 0;
    *ft = kplat_ft_make(st.write_time);
    return 1;
}

int kfile_os_folder_date(const char *path, KTM *tm)
{
    /* The entry itself, as the search shows it: a link to a folder with the link's own date. */
    KPLAT_STAT st;
    if (kplat_stat(path, 0, &st) != 0) return 0;
    KFILETIME ft = kplat_ft_make(st.write_time);
    win_file_windate_to_tm(tm, &ft, path);
    return 1;
}

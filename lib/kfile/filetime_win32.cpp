/* File dates on Windows: a date read from disk is converted with the bias in force now, as the
 * system's own conversion does, and on an NTFS volume corrected by the hour that the date's
 * daylight-saving state differs from now's; the correction is undone before a date is written. */
#include "klib/kfile.h"
#include "kfile/filetime_internal.h"

void win_file_windate_to_tm(KTM *tm, const KFILETIME *ft, const char *path)
{
    KFILETIME local;
    kfile__ft_to_local(ft, &local);
    win_windate_to_tm_direct(tm, &local);
    if (win_file_is_ntfs(path) != 0) win_ntfs_date_to_proper_date(tm);
}

int win_tm_to_file_windate(KFILETIME *ft, const KTM *tm, const char *path)
{
    KTM copy = *tm;
    if (win_file_is_ntfs(path) != 0) {
        kfile__tm_resolve_dst(&copy);
        win_proper_date_to_ntfs_date(&copy);
    }
    return win_tm_to_windate(ft, &copy);
}

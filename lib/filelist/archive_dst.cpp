/* Listed archive dates moved by the hour of daylight saving, to match a reference date. */
#include "filelist/filelist_internal.h"

#include <time.h>

void filelist_adjust_archive_datestamps_for_dst(FILELIST *fl, const char *reference)
{
    int summer;
    if (reference && reference[0]) {
        KTM d;
        if (!kfile_date(reference, &d)) return;
        summer = d.tm_isdst != 0;   /* a negative flag counts as daylight saving */
    } else {
        time_t now = time(nullptr);
        struct tm local;
        if (!localtime_r(&now, &local)) return;
        summer = local.tm_isdst != 0;
    }
    int moved = 0;
    for (uint64_t i = 0; i < fl->n; i++) {
        KTM *d = &fl->entry[i].date;
        if (summer && d->tm_isdst == 0) {
            kfile_decrement_hour(d);
            moved = 1;
        } else if (!summer && d->tm_isdst != 0) {
            kfile_increment_hour(d);
            moved = 1;
        }
    }
    if (moved && fl->sorted == FILELIST_BY_DATE) fl->sorted = FILELIST_UNSORTED;
}

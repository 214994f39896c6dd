/* File lists: dates of all entries at once (seconds zeroed or rounded up to even, the span). */
#include "filelist/filelist_internal.h"

#include <time.h>

void filelist_zero_seconds(FILELIST *fl)
{
    for (uint64_t i = 0; i < fl->n; i++) fl->entry[i].date.tm_sec = 0;
    if (fl->sorted == FILELIST_BY_DATE) fl->sorted = FILELIST_UNSORTED;
}

int64_t filelist_round_seconds(FILELIST *fl)
{
    for (uint64_t i = 0; i < fl->n; i++) {
        KTM *d = &fl->entry[i].date;
        /* 1.01 rounds to exactly one second and carries into minutes, hours and days */
        if (d->tm_sec % 2 != 0) kfile_date_add_seconds(d, 1.01);
    }
    if (fl->sorted == FILELIST_BY_DATE) fl->sorted = FILELIST_UNSORTED;
    return (int64_t)fl->n;
}

int64_t filelist_span_days(const FILELIST *fl)
{
    if (fl->n < 2) return 0;
    const KTM *first = &fl->entry[0].date, *last = first;
    for (uint64_t i = 1; i < fl->n; i++) {
        const KTM *d = &fl->entry[i].date;
        if (kfile_datecomp(d, first) < 0) first = d;
        if (kfile_datecomp(d, last) > 0) last = d;
    }
    struct tm a, b;
    ktm_to_tm(&a, first);
    ktm_to_tm(&b, last);
    double secs = difftime(mktime(&b), mktime(&a));
    return (int64_t)(secs * (1.0 / 86400) + 0.5);
}

/* File dates on POSIX: a date read from disk is the local wall-clock time of the file's own moment
 * (the C library knows each moment's zone rules), exactly what the corrected Windows result means,
 * so no volume correction is needed here. */
#include <string.h>

#include "klib/kfile.h"
#include "kfile/filetime_internal.h"

#define FT_PER_SEC INT64_C(10000000)

/* The wall-clock time of the file's own moment: the local file time is UTC plus the offset in
 * force at that moment, then broken down and repaired like any other. */
void win_file_windate_to_tm(KTM *tm, const KFILETIME *ft, const char *path)
{
    (void)path;
    uint64_t v = kplat_ft_value(ft);
    time_t t = (time_t)kplat_filetime_to_unix(v, nullptr);
    struct tm lt;
    KFILETIME local = *ft;
    if (!(v >> 63) && localtime_r(&t, &lt)) {
        /* Within the years that need no repair, localtime's fields are already the answer, and
         * it also knows which side of the autumn change the moment falls on. This skips mktime,
         * which rereads the zone on every call: a scan converts one date per entry. */
        if (lt.tm_year >= 1975 - 1900 && lt.tm_year <= 2036 - 1900) {
            ktm_from_tm(tm, &lt);
            return;
        }
        local = kplat_ft_make(v + (uint64_t)((int64_t)lt.tm_gmtoff * FT_PER_SEC));
    }
    win_windate_to_tm_direct(tm, &local);
}

/* The inverse: the wall-clock time back to its moment. A known daylight-saving flag picks the
 * moment in the repeated autumn hour; a flag that does not fit the date is not trusted. */
int win_tm_to_file_windate(KFILETIME *ft, const KTM *tm, const char *path)
{
    (void)path;
    struct tm t, lt;
    if (kfile__tm_check(tm) != 0) return 0;
    ktm_to_tm(&t, tm);
    time_t tt = mktime(&t);
    if (tm->tm_isdst >= 0 && (tt == (time_t)-1 || !localtime_r(&tt, &lt) || lt.tm_isdst != tm->tm_isdst
                              || lt.tm_hour != tm->tm_hour)) {
        ktm_to_tm(&t, tm);
        t.tm_isdst = -1;
        tt = mktime(&t);
    }
    if (tt == (time_t)-1) return 0;
    *ft = kplat_ft_make(kplat_filetime_from_unix((int64_t)tt, 0));
    return 1;
}

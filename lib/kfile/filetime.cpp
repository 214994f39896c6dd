/* Conversions between file times and local calendar times, with the repairs for dates outside
 * 1975-2036 and the daylight-saving correction for NTFS volumes. The platform layer
 * (filetime_win32.cpp, filetime_posix.cpp) supplies the breakdown, the bias and the file calls. */
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "klib/kfile.h"
#include "kfile/filetime_internal.h"

/* While set, a date beyond 2036 is reported on standard output as it is clamped. */
static int windate_warn = 1;

static time_t clock_override; /* 0: the real clock */

static int month_length(int mon, int year)
{
    KTM k;
    memset(&k, 0, sizeof k);
    k.tm_mon = mon;
    k.tm_year = year;
    return kfile_days_in_month(&k);
}

time_t win_clock_now(void)
{
    return clock_override ? clock_override : time(nullptr);
}

void win_set_clock(time_t now)
{
    clock_override = now;
}

int win_clock_is_set(void)
{
    return clock_override != 0;
}

int win_dst_now(void)
{
    time_t now = win_clock_now();
    struct tm lt;
    if (!localtime_r(&now, &lt)) return 0;
    return lt.tm_isdst > 0;
}

void win_set_windate_warn(int on)
{
    windate_warn = on;
}

static int same_fields(const KSYSTIME *a, const KSYSTIME *b)
{
    return a->wYear == b->wYear && a->wMonth == b->wMonth && a->wDay == b->wDay && a->wHour == b->wHour
           && a->wMinute == b->wMinute && a->wSecond == b->wSecond;
}

void win_windate_to_tm_direct(KTM *tm, const KFILETIME *ft)
{
    KSYSTIME st;
    memset(&st, 0, sizeof st);
    if (!wft_to_systime(ft, &st)) memset(&st, 0, sizeof st); /* repaired to 1 January 1975 below */
    const KSYSTIME read = st;

    /* Repair what the C library cannot take: mktime is not trusted before 1975, and the fields
     * must be in range. Hour 24 stays; mktime turns it into 0 of the next day. */
    if (st.wYear <= 1974) st.wYear = 1975;
    if (st.wMonth < 1 || st.wMonth > 12) st.wMonth = 1;
    if (st.wDay < 1 || st.wDay > 31) st.wDay = 1;
    if (st.wHour > 24) st.wHour = 0;
    if (st.wMinute > 59) st.wMinute = 0;
    if (st.wSecond > 59) st.wSecond = 0;
    if (st.wYear > 2036) {
        if (windate_warn) {
            printf("Warning:  File date beyond 2036 in win_windate_to_tm_direct()!\n");
            fflush(stdout);
        }
        st.wYear = 2036;
    }

    struct tm t;
    memset(&t, 0, sizeof t);
    t.tm_sec = st.wSecond;
    t.tm_min = st.wMinute;
    t.tm_hour = st.wHour;
    t.tm_mday = st.wDay;
    t.tm_mon = st.wMonth - 1;
    t.tm_year = st.wYear - 1900;
    t.tm_wday = st.wDayOfWeek;
    t.tm_yday = -1;
    t.tm_isdst = -1;

    /* mktime normalises and fills the weekday; the day of the year and the daylight-saving flag
     * are taken from localtime of the same moment, so the flag tells the date's own season. */
    struct tm asked = t;
    time_t tt = mktime(&t);
    struct tm lt;
    if (tt != (time_t)-1 && localtime_r(&tt, &lt)) {
        t.tm_yday = lt.tm_yday;
        t.tm_isdst = lt.tm_isdst;
        /* A wall-clock time inside the spring gap (one the bias in force now can produce in the
         * other half of the year) is pushed an hour on by mktime; the correction then adds
         * its own hour. Keep the time as converted: only its flag and calendar fields are taken. */
        int in_range = asked.tm_hour < 24 && asked.tm_mday <= month_length(asked.tm_mon, asked.tm_year);
        if (in_range && t.tm_mday == asked.tm_mday && t.tm_mon == asked.tm_mon && t.tm_hour != asked.tm_hour) {
            t.tm_hour = asked.tm_hour;
            t.tm_min = asked.tm_min;
            t.tm_sec = asked.tm_sec;
        }
    }
    /* The flag of the date's own season is that of the moment the file time stands for (the
     * bias in force now taken off again), not mktime's guess from the wall-clock fields: the hour
     * after the spring change read in winter falls in the gap, and the repeated autumn hour read
     * in summer is ambiguous. The Windows run-time takes both as standard time, so the correction
     * would be an hour off. A repaired date stands for no moment and keeps mktime's flag. */
    KFILETIME utc;
    struct tm own;
    if (same_fields(&read, &st) && wft_to_utc(ft, &utc)) {
        time_t moment = (time_t)wft_to_unix(&utc);
        if (localtime_r(&moment, &own)) t.tm_isdst = own.tm_isdst;
    }
    ktm_from_tm(tm, &t);
}

void win_windate_to_tm(KTM *tm, const KFILETIME *ft)
{
    KFILETIME local;
    if (!wft_to_local(ft, &local)) local = *ft;
    win_windate_to_tm_direct(tm, &local);
}

/* The local conversion applied the bias in force now; a date from the other half of the year
 * comes out one hour off. Always exactly one hour. */
void win_ntfs_date_to_proper_date(KTM *tm)
{
    int dst_now = win_dst_now();
    if (tm->tm_isdst != 0 && !dst_now)
        kfile_increment_hour(tm);
    else if (tm->tm_isdst == 0 && dst_now)
        kfile_decrement_hour(tm);
}

void win_proper_date_to_ntfs_date(KTM *tm)
{
    int dst_now = win_dst_now();
    if (tm->tm_isdst != 0 && !dst_now)
        kfile_decrement_hour(tm);
    else if (tm->tm_isdst == 0 && dst_now)
        kfile_increment_hour(tm);
}

void win_tm_resolve_dst(KTM *tm)
{
    if (tm->tm_isdst >= 0) return;
    struct tm t;
    ktm_to_tm(&t, tm);
    t.tm_isdst = -1;
    time_t tt = mktime(&t);
    struct tm lt;
    if (tt != (time_t)-1 && localtime_r(&tt, &lt)) tm->tm_isdst = lt.tm_isdst;
}

void win_file_windate_to_tm_direct(KTM *tm, const KFILETIME *ft, const char *path)
{
    win_windate_to_tm_direct(tm, ft);
    if (win_file_is_ntfs(path) != 0) win_ntfs_date_to_proper_date(tm);
}

/* A field outside the record's range becomes one the platform refuses (0 for the year and month,
 * 0xFFFF for the others), never a wrapped-around valid value. */
static uint16_t field(int64_t v, uint16_t bad)
{
    return v < 0 || v > 0xFFFF ? bad : (uint16_t)v;
}

static void tm_to_systime(KSYSTIME *st, const KTM *tm, int with_weekday)
{
    memset(st, 0, sizeof *st);
    st->wYear = field((int64_t)tm->tm_year + 1900, 0);
    st->wMonth = field((int64_t)tm->tm_mon + 1, 0);
    st->wDay = field(tm->tm_mday, 0xFFFF);
    st->wHour = field(tm->tm_hour, 0xFFFF);
    st->wMinute = field(tm->tm_min, 0xFFFF);
    st->wSecond = field(tm->tm_sec, 0xFFFF);
    if (with_weekday) st->wDayOfWeek = field(tm->tm_wday, 0);
}

int win_tm_is_valid(const KTM *tm)
{
    KSYSTIME st;
    KFILETIME ft;
    tm_to_systime(&st, tm, 0);
    return wft_from_systime(&st, &ft);
}

int win_tm_to_windate(KFILETIME *ft, const KTM *tm)
{
    KSYSTIME st;
    KFILETIME local;
    tm_to_systime(&st, tm, 0);
    /* A calendar time the platform refuses is a failure, not the conversion of a zero time. */
    if (!wft_from_systime(&st, &local)) return 0;
    return wft_to_utc(&local, ft);
}

void win_filetime2tm(KTM *tm, const KFILETIME *ft)
{
    KFILETIME local;
    KSYSTIME st;
    memset(&st, 0, sizeof st);
    if (!wft_to_local(ft, &local)) local = *ft;
    wft_to_systime(&local, &st);
    tm->tm_sec = st.wSecond;
    tm->tm_min = st.wMinute;
    tm->tm_hour = st.wHour;
    tm->tm_mday = st.wDay;
    tm->tm_mon = st.wMonth - 1;
    tm->tm_year = st.wYear - 1900;
    tm->tm_wday = st.wDayOfWeek;
    tm->tm_yday = -1;
    tm->tm_isdst = -1;
}

int win_tm2filetime(KFILETIME *ft, const KTM *tm)
{
    KSYSTIME st;
    KFILETIME local;
    tm_to_systime(&st, tm, 1);
    /* A calendar time the platform refuses is a failure, not the conversion of a zero time. */
    if (!wft_from_systime(&st, &local)) return 0;
    return wft_to_utc(&local, ft);
}

void win_filetime_from_unix(KFILETIME *ft, int64_t secs, int32_t nsec)
{
    wft_from_unix(ft, secs, nsec);
}

/* Conversions between file times and local calendar times, with the repairs for dates outside
 * 1975-2036 and the daylight-saving correction for NTFS volumes. The platform layer
 * (kplat) supplies the breakdown, the bias and the file calls; filetime_win32.cpp and
 * filetime_posix.cpp hold what each build means by a date read from disk. */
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

time_t kfile__clock_now(void)
{
    return clock_override ? clock_override : time(nullptr);
}

void kfile__set_clock(time_t now)
{
    clock_override = now;
}

int kfile__ft_to_local(const KFILETIME *utc, KFILETIME *local)
{
    *local = kplat_ft_make(kplat_ft_value(utc) + (uint64_t)kplat_local_bias((int64_t)kfile__clock_now()));
    return 0;
}

int kfile__ft_to_utc(const KFILETIME *local, KFILETIME *utc)
{
    *utc = kplat_ft_make(kplat_ft_value(local) - (uint64_t)kplat_local_bias((int64_t)kfile__clock_now()));
    return 0;
}

int kfile__dst_now(void)
{
    time_t now = kfile__clock_now();
    struct tm lt;
    if (!localtime_r(&now, &lt)) return 0;
    return lt.tm_isdst > 0;
}

void win_set_windate_warn(int on)
{
    windate_warn = on;
}

static int same_fields(const KPLAT_SYSTIME *a, const KPLAT_SYSTIME *b)
{
    return a->wYear == b->wYear && a->wMonth == b->wMonth && a->wDay == b->wDay && a->wHour == b->wHour
           && a->wMinute == b->wMinute && a->wSecond == b->wSecond;
}

void win_windate_to_tm_direct(KTM *tm, const KFILETIME *ft)
{
    KPLAT_SYSTIME st;
    memset(&st, 0, sizeof st);
    if (kplat_ft_to_systime(kplat_ft_value(ft), &st) != 0) memset(&st, 0, sizeof st); /* repaired to 1 January 1975 below */
    const KPLAT_SYSTIME read = st;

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
    if (same_fields(&read, &st) && kfile__ft_to_utc(ft, &utc) == 0) {
        time_t moment = (time_t)kplat_filetime_to_unix(kplat_ft_value(&utc), nullptr);
        if (localtime_r(&moment, &own)) t.tm_isdst = own.tm_isdst;
    }
    ktm_from_tm(tm, &t);
}

void win_windate_to_tm(KTM *tm, const KFILETIME *ft)
{
    KFILETIME local;
    kfile__ft_to_local(ft, &local);
    win_windate_to_tm_direct(tm, &local);
}

/* The local conversion applied the bias in force now; a date from the other half of the year
 * comes out one hour off. Always exactly one hour. */
void win_ntfs_date_to_proper_date(KTM *tm)
{
    int dst_now = kfile__dst_now();
    if (tm->tm_isdst != 0 && !dst_now)
        kfile_increment_hour(tm);
    else if (tm->tm_isdst == 0 && dst_now)
        kfile_decrement_hour(tm);
}

void win_proper_date_to_ntfs_date(KTM *tm)
{
    int dst_now = kfile__dst_now();
    if (tm->tm_isdst != 0 && !dst_now)
        kfile_decrement_hour(tm);
    else if (tm->tm_isdst == 0 && dst_now)
        kfile_increment_hour(tm);
}

void kfile__tm_resolve_dst(KTM *tm)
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

static void tm_to_systime(KPLAT_SYSTIME *st, const KTM *tm, int with_weekday)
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

int kfile__tm_check(const KTM *tm)
{
    KPLAT_SYSTIME st;
    uint64_t ft;
    tm_to_systime(&st, tm, 0);
    return kplat_ft_from_systime(&st, &ft);
}

/* The local file time of the breakdown, then UTC; 0, or -1 for a calendar time the platform
 * refuses (a failure, not the conversion of a zero time). */
static int systime_to_utc(const KPLAT_SYSTIME *st, KFILETIME *ft)
{
    uint64_t v;
    if (kplat_ft_from_systime(st, &v) != 0) return -1;
    KFILETIME local = kplat_ft_make(v);
    return kfile__ft_to_utc(&local, ft);
}

int win_tm_to_windate(KFILETIME *ft, const KTM *tm)
{
    KPLAT_SYSTIME st;
    tm_to_systime(&st, tm, 0);
    return systime_to_utc(&st, ft) == 0;
}

void win_filetime2tm(KTM *tm, const KFILETIME *ft)
{
    KFILETIME local;
    KPLAT_SYSTIME st;
    memset(&st, 0, sizeof st);
    kfile__ft_to_local(ft, &local);
    kplat_ft_to_systime(kplat_ft_value(&local), &st);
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
    KPLAT_SYSTIME st;
    tm_to_systime(&st, tm, 1);
    return systime_to_utc(&st, ft) == 0;
}

void win_filetime_from_unix(KFILETIME *ft, int64_t secs, int32_t nsec)
{
    *ft = kplat_ft_make(kplat_filetime_from_unix(secs, nsec));
}

int win_file_is_ntfs(const char *path)
{
    return kplat_volume_is_ntfs(path);
}

/* ---- Reading and setting the times of files ----
 * The times belong to what the user's name leads to: a link is followed, as the system's own
 * time calls do. */

/* Opens the object at `path` to set its times: 0 an existing file (created empty when missing
 * and `create`), or with `folders` a folder too. */
static kplat_fd open_for_times(const char *path, int create, int folders)
{
    int flags = KPLAT_O_READ | KPLAT_O_WRITE | KPLAT_O_FOLLOW | (create ? KPLAT_O_CREATE : 0) | (folders ? KPLAT_O_DIR : 0);
    KPLAT_STAT st;
    kplat_fd fd = kplat_open(KPLAT_CWD, path, flags, 0666, &st);
    /* POSIX opens no folder for writing; reading is enough there to set its times. */
    if (fd == KPLAT_NOFD && folders && st.kind == KPLAT_DIR)
        fd = kplat_open(KPLAT_CWD, path, KPLAT_O_READ | KPLAT_O_FOLLOW | KPLAT_O_DIR, 0, nullptr);
    return fd;
}

int win_set_filetime(const char *path, const KTM *tm)
{
    kplat_fd fd = open_for_times(path, 1, 0);
    if (fd == KPLAT_NOFD) return -1;
    KFILETIME ft;
    uint64_t v = 0;
    int ok = win_tm_to_file_windate(&ft, tm, path) && (v = kplat_ft_value(&ft), kplat_set_times(fd, &v, &v, &v) == 0);
    int closed = kplat_close(fd) == 0;
    return ok && closed;
}

void win_set_mod_filetime(const char *path, const KTM *tm)
{
    kplat_fd fd = open_for_times(path, 1, 1);
    if (fd == KPLAT_NOFD) {
        printf("win_set_mod_filetime:  invalid handle on '%s'\n", path);
        return;
    }
    KFILETIME ft;
    uint64_t v = 0;
    if (!win_tm_to_file_windate(&ft, tm, path) || (v = kplat_ft_value(&ft), kplat_set_times(fd, nullptr, nullptr, &v) != 0))
        printf("win_set_mod_filetime:  SetFileTime fails.\n");
    kplat_close(fd);
}

int win_getfiletimes(KFILETIME *access, KFILETIME *creation, KFILETIME *write, const char *path)
{
    uint64_t a, c, w;
    if (kplat_times(path, 1, &a, &c, &w) != 0) return 0;
    if (access) *access = kplat_ft_make(a);
    if (creation) *creation = kplat_ft_make(c);
    if (write) *write = kplat_ft_make(w);
    return -1;
}

int win_setfiletimes(const KFILETIME *access, const KFILETIME *creation, const KFILETIME *write,
                     const char *path)
{
    kplat_fd fd = open_for_times(path, 0, 0);
    if (fd == KPLAT_NOFD) return 0;
    uint64_t a = access ? kplat_ft_value(access) : 0, c = creation ? kplat_ft_value(creation) : 0,
             w = write ? kplat_ft_value(write) : 0;
    int ok = kplat_set_times(fd, access ? &a : nullptr, creation ? &c : nullptr, write ? &w : nullptr) == 0;
    kplat_close(fd);
    return ok ? -1 : 0;
}

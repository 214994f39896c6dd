/* File times on POSIX. The Windows conversions are computed (the proleptic Gregorian calendar
 * from 1601, the bias in force now from localtime), and a date read from disk is the local
 * wall-clock time of the file's own moment: exactly what the corrected Windows result means, so
 * no volume correction is needed here. Dates are set with futimens/utimensat; the creation time
 * cannot be set on POSIX and is ignored. */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "klib/kfile.h"
#include "kfile/filetime_internal.h"

#define FT_PER_SEC INT64_C(10000000)
#define FT_PER_DAY (FT_PER_SEC * 86400)

/* Days since 1970-01-01 of a proleptic Gregorian date, and back. */
static int64_t days_from_civil(int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = (unsigned)(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + (int64_t)doe - 719468;
}

static void civil_from_days(int64_t z, int64_t *y, unsigned *m, unsigned *d)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = (unsigned)(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = (int64_t)yoe + era * 400 + (*m <= 2);
}

static const int64_t days_1601_to_1970 = 134774;

int wft_to_systime(const KFILETIME *ft, KSYSTIME *st)
{
    uint64_t v = wft_value(ft);
    if (v >> 63) return 0; /* Windows refuses these too */
    int64_t days = (int64_t)(v / (uint64_t)FT_PER_DAY);
    uint64_t rest = v % (uint64_t)FT_PER_DAY;
    int64_t y;
    unsigned m, d;
    civil_from_days(days - days_1601_to_1970, &y, &m, &d);
    st->wYear = (uint16_t)y;
    st->wMonth = (uint16_t)m;
    st->wDay = (uint16_t)d;
    st->wDayOfWeek = (uint16_t)((days + 1) % 7); /* 1 January 1601 was a Monday */
    st->wHour = (uint16_t)(rest / (uint64_t)(FT_PER_SEC * 3600));
    st->wMinute = (uint16_t)(rest / (uint64_t)(FT_PER_SEC * 60) % 60);
    st->wSecond = (uint16_t)(rest / (uint64_t)FT_PER_SEC % 60);
    st->wMilliseconds = (uint16_t)(rest / 10000 % 1000);
    return 1;
}

int wft_from_systime(const KSYSTIME *st, KFILETIME *ft)
{
    if (st->wYear < 1601 || st->wYear > 30827 || st->wMonth < 1 || st->wMonth > 12 || st->wDay < 1
        || st->wDay > 31 || st->wHour > 23 || st->wMinute > 59 || st->wSecond > 59
        || st->wMilliseconds > 999)
        return 0;
    /* A day its month does not have (30 February, 29 February 2023) comes back as another date. */
    int64_t days = days_from_civil(st->wYear, st->wMonth, st->wDay);
    int64_t y;
    unsigned m, d;
    civil_from_days(days, &y, &m, &d);
    if (y != st->wYear || m != st->wMonth || d != st->wDay) return 0;
    days += days_1601_to_1970;
    uint64_t v = (uint64_t)days * (uint64_t)FT_PER_DAY
                 + ((uint64_t)st->wHour * 3600 + st->wMinute * 60 + st->wSecond) * FT_PER_SEC
                 + (uint64_t)st->wMilliseconds * 10000;
    wft_set_value(ft, v);
    return 1;
}

/* Local minus UTC now, in file-time units. */
static int64_t bias_now(void)
{
    time_t now = win_clock_now();
    struct tm lt;
    if (!localtime_r(&now, &lt)) return 0;
    return (int64_t)lt.tm_gmtoff * FT_PER_SEC;
}

int wft_to_local(const KFILETIME *utc, KFILETIME *local)
{
    wft_set_value(local, wft_value(utc) + (uint64_t)bias_now());
    return 1;
}

int wft_to_utc(const KFILETIME *local, KFILETIME *utc)
{
    wft_set_value(utc, wft_value(local) - (uint64_t)bias_now());
    return 1;
}

/* The path for the operating system: '\' becomes '/'. 0 when it does not fit. */
static int os_path(char *dst, const char *src)
{
    size_t n = strlen(src);
    if (n >= KFILE_PATHMAX) return 0;
    for (size_t i = 0; i <= n; i++) dst[i] = src[i] == '\\' ? '/' : src[i];
    return 1;
}

#define NTFS_SB_MAGIC 0x5346544e

/* Asked of the path, or of the nearest folder above it that exists (a file about to be created
 * lives on its folder's volume); a relative path ends at the working folder. */
int win_file_is_ntfs(const char *path)
{
    char p[KFILE_PATHMAX];
    if (!path || !path[0] || !os_path(p, path)) strcpy(p, ".");
    for (;;) {
        struct statfs sf;
        if (statfs(p, &sf) == 0) return sf.f_type == NTFS_SB_MAGIC;
        char *slash = strrchr(p, '/');
        if (!slash) {
            if (strcmp(p, ".") == 0) return -1;
            strcpy(p, ".");
        } else if (slash == p) {
            if (p[1] == 0) return -1;
            p[1] = 0;
        } else {
            *slash = 0;
        }
    }
}

/* The wall-clock time of the file's own moment: the local file time is UTC plus the offset in
 * force at that moment, then broken down and repaired like any other. */
void win_file_windate_to_tm(KTM *tm, const KFILETIME *ft, const char *path)
{
    (void)path;
    uint64_t v = wft_value(ft);
    time_t t = (time_t)wft_to_unix(ft);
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
        wft_set_value(&local, v + (uint64_t)((int64_t)lt.tm_gmtoff * FT_PER_SEC));
    }
    win_windate_to_tm_direct(tm, &local);
}

/* The inverse: the wall-clock time back to its moment. A known daylight-saving flag picks the
 * moment in the repeated autumn hour; a flag that does not fit the date is not trusted. */
int win_tm_to_file_windate(KFILETIME *ft, const KTM *tm, const char *path)
{
    (void)path;
    struct tm t, lt;
    if (!win_tm_is_valid(tm)) return 0;
    ktm_to_tm(&t, tm);
    time_t tt = mktime(&t);
    if (tm->tm_isdst >= 0 && (tt == (time_t)-1 || !localtime_r(&tt, &lt) || lt.tm_isdst != tm->tm_isdst
                              || lt.tm_hour != tm->tm_hour)) {
        ktm_to_tm(&t, tm);
        t.tm_isdst = -1;
        tt = mktime(&t);
    }
    if (tt == (time_t)-1) return 0;
    wft_from_unix(ft, (int64_t)tt, 0);
    return 1;
}

static int set_times(int fd, const KFILETIME *access, const KFILETIME *write)
{
    struct timespec ts[2];
    ts[0].tv_nsec = ts[1].tv_nsec = UTIME_OMIT;
    ts[0].tv_sec = ts[1].tv_sec = 0;
    if (access) {
        ts[0].tv_sec = (time_t)wft_to_unix(access);
        ts[0].tv_nsec = (long)(wft_value(access) % FT_PER_SEC * 100);
    }
    if (write) {
        ts[1].tv_sec = (time_t)wft_to_unix(write);
        ts[1].tv_nsec = (long)(wft_value(write) % FT_PER_SEC * 100);
    }
    return futimens(fd, ts) == 0;
}

int win_set_filetime(const char *path, const KTM *tm)
{
    char p[KFILE_PATHMAX];
    if (!os_path(p, path)) return -1;
    int fd = open(p, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    KFILETIME ft;
    int ok = win_tm_to_file_windate(&ft, tm, path) && set_times(fd, &ft, &ft);
    int closed = close(fd) == 0;
    return ok && closed;
}

void win_set_mod_filetime(const char *path, const KTM *tm)
{
    char p[KFILE_PATHMAX];
    int fd = -1;
    if (os_path(p, path)) {
        fd = open(p, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EISDIR) fd = open(p, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    if (fd < 0) {
        printf("win_set_mod_filetime:  invalid handle on '%s'\n", path);
        return;
    }
    KFILETIME ft;
    if (!win_tm_to_file_windate(&ft, tm, path) || !set_times(fd, nullptr, &ft))
        printf("win_set_mod_filetime:  SetFileTime fails.\n");
    close(fd);
}

int win_getfiletimes(KFILETIME *access, KFILETIME *creation, KFILETIME *write, const char *path)
{
    char p[KFILE_PATHMAX];
    struct statx sx;
    if (!os_path(p, path)) return 0;
    if (statx(AT_FDCWD, p, 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return 0;
    const struct statx_timestamp *born = (sx.stx_mask & STATX_BTIME) ? &sx.stx_btime : &sx.stx_ctime;
    if (access) wft_from_unix(access, sx.stx_atime.tv_sec, (int32_t)sx.stx_atime.tv_nsec);
    if (creation) wft_from_unix(creation, born->tv_sec, (int32_t)born->tv_nsec);
    if (write) wft_from_unix(write, sx.stx_mtime.tv_sec, (int32_t)sx.stx_mtime.tv_nsec);
    return -1;
}

int win_setfiletimes(const KFILETIME *access, const KFILETIME *creation, const KFILETIME *write,
                     const char *path)
{
    (void)creation;
    char p[KFILE_PATHMAX];
    if (!os_path(p, path)) return 0;
    int fd = open(p, O_RDWR | O_CLOEXEC);
    if (fd < 0) return 0;
    int ok = set_times(fd, access, write);
    close(fd);
    return ok ? -1 : 0;
}

/* Calendar arithmetic on local calendar times, and reading and setting file dates. The stepping
 * operations change the fields directly, without time-zone logic: the file lists use them to move
 * dates that are already local. */
#include <string.h>
#include <time.h>

#include "kfile/kfile_internal.h"
#include "klib/kfile.h"
#include "kfile/filetime_internal.h"

/* Days in each month; February always goes through the leap rule instead. */
static const int dim[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

/* The Gregorian leap rule on the full year number: the one copy, also behind the table below. */
static constexpr bool leap_year(int year)
{
    return (year % 400 == 0) || (year % 4 == 0 && year % 100 != 0);
}

int kfile_leap_year(int year)
{
    return leap_year(year);
}

int kfile_days_in_year(int year)
{
    return kfile_leap_year(year) ? 366 : 365;
}

static int month_days(int month, int year)
{
    if (month == 1) return kfile_leap_year(year) ? 29 : 28;
    if (month < 0 || month > 11) return 31; /* not a month: never index outside the table */
    return dim[month];
}

int kfile_days_in_month(const KTM *tm)
{
    return month_days(tm->tm_mon, tm->tm_year + 1900);
}

/* Entry i: days from 1 January 1900 to 1 January of 1901 + i. */
struct J1Days {
    int v[200];
    constexpr J1Days() : v()
    {
        int days = 0;
        for (int i = 0; i < 200; i++) {
            int year = 1900 + i;
            days += leap_year(year) ? 366 : 365;
            v[i] = days;
        }
    }
};
static constexpr J1Days j1days;
static_assert(j1days.v[0] == 365 && j1days.v[199] == 73049, "days to 1901 and to 2100");

int kfile_days_since_jan_1_1900(const KTM *tm)
{
    int year = tm->tm_year;
    if (year < 0) return 0;
    int days = 0;
    if (year >= 1 && year <= 200) {
        days = j1days.v[year - 1];
    } else if (year > 200) {
        days = j1days.v[199];
        for (int y = 2100; y < year + 1900; y++) days += kfile_days_in_year(y);
    }
    for (int m = 0; m < tm->tm_mon && m < 12; m++) days += dim[m];
    if (tm->tm_mon >= 2 && kfile_leap_year(year + 1900)) days++;
    return days + tm->tm_mday - 1;
}

void kfile_increment_day(KTM *tm)
{
    tm->tm_mday++;
    if (tm->tm_yday >= 0) tm->tm_yday++;
    if (tm->tm_wday >= 0) tm->tm_wday = (tm->tm_wday + 1) % 7;
    if (tm->tm_mday > kfile_days_in_month(tm)) {
        tm->tm_mday = 1;
        if (++tm->tm_mon > 11) {
            tm->tm_mon = 0;
            tm->tm_year++;
            tm->tm_yday = 0;
        }
    }
}

void kfile_decrement_day(KTM *tm)
{
    tm->tm_mday--;
    if (tm->tm_yday >= 0) tm->tm_yday--;
    if (tm->tm_wday >= 0) tm->tm_wday = (tm->tm_wday + 6) % 7;
    if (tm->tm_mday <= 0) {
        if (tm->tm_mon <= 0) {
            tm->tm_mon = 11;
            tm->tm_year--;
            tm->tm_mday = 31;
            tm->tm_yday = kfile_leap_year(tm->tm_year + 1900) ? 365 : 364;
        } else {
            tm->tm_mon--;
            tm->tm_mday = kfile_days_in_month(tm);
        }
    }
}

void kfile_increment_hour(KTM *tm)
{
    if (tm->tm_hour < 23) {
        tm->tm_hour++;
        return;
    }
    tm->tm_hour = 0;
    kfile_increment_day(tm);
}

void kfile_decrement_hour(KTM *tm)
{
    if (tm->tm_hour > 0) {
        tm->tm_hour--;
        return;
    }
    tm->tm_hour = 23;
    kfile_decrement_day(tm);
}

void kfile_date_add_hours(KTM *tm, int hours)
{
    for (; hours > 0; hours--) kfile_increment_hour(tm);
    for (; hours < 0; hours++) kfile_decrement_hour(tm);
}

/* Whole days and hours are stepped; the rest (below one hour) is rounded to the nearest second,
 * halves away from zero. */
void kfile_date_add_seconds(KTM *tm, double x)
{
    while (x >= 86400) {
        kfile_increment_day(tm);
        x -= 86400;
    }
    while (x <= -86400) {
        kfile_decrement_day(tm);
        x += 86400;
    }
    while (x >= 3600) {
        kfile_increment_hour(tm);
        x -= 3600;
    }
    while (x <= -3600) {
        kfile_decrement_hour(tm);
        x += 3600;
    }
    if (x > 0) {
        int m = (int)(x * 0.016666666666666666);
        int s = (int)(x + 0.5 - 60.0 * m);
        tm->tm_sec += s;
        if (tm->tm_sec > 59) {
            tm->tm_sec -= 60;
            m++;
        }
        tm->tm_min += m;
        if (tm->tm_min > 59) {
            tm->tm_min -= 60;
            kfile_increment_hour(tm);
        }
    } else {
        int m = (int)(-x * 0.016666666666666666);
        int s = (int)(0.5 - x - 60.0 * m);
        tm->tm_sec -= s;
        if (tm->tm_sec < 0) {
            tm->tm_sec += 60;
            m++;
        }
        tm->tm_min -= m;
        if (tm->tm_min < 0) {
            tm->tm_min += 60;
            kfile_decrement_hour(tm);
        }
    }
}

int kfile_datecomp(const KTM *a, const KTM *b)
{
    const int32_t fa[6] = {a->tm_year, a->tm_mon, a->tm_mday, a->tm_hour, a->tm_min, a->tm_sec};
    const int32_t fb[6] = {b->tm_year, b->tm_mon, b->tm_mday, b->tm_hour, b->tm_min, b->tm_sec};
    for (int i = 0; i < 6; i++) {
        if (fa[i] < fb[i]) return -1;
        if (fa[i] > fb[i]) return 1;
    }
    return 0;
}

double kfile_date_diff(KTM *a, KTM *b)
{
    struct tm ta, tb;
    ktm_to_tm(&ta, a);
    ktm_to_tm(&tb, b);
    time_t xa = mktime(&ta), xb = mktime(&tb);
    ktm_from_tm(a, &ta);
    ktm_from_tm(b, &tb);
    return difftime(xa, xb);
}

/* A folder's date is the one its parent lists for it. A root has no parent to list it, and a
 * trailing separator would name the folder's contents instead. */
static int folder_date(const char *path, KTM *tm)
{
    char p[KFILE_PATHMAX];
    if (!kplat_path_copy(p, path)) return 0;
    size_t n = strlen(p);
    while (n > 1 && (p[n - 1] == '\\' || p[n - 1] == '/') && p[n - 2] != ':') p[--n] = 0;
    if (n == 0 || p[n - 1] == '\\' || p[n - 1] == '/' || p[n - 1] == ':') return 0; /* a root */
    /* The entry itself, as the listing shows it: a link to a folder with the link's own date. */
    KPLAT_STAT st;
    if (kplat_stat(p, 0, &st) != 0) return 0;
    KFILETIME ft = kplat_ft_make(st.write_time);
    win_file_windate_to_tm(tm, &ft, p);
    return 1;
}

int kfile_date(const char *path, KTM *tm)
{
    if (strlen(path) >= KFILE_PATHMAX) return 0;
    if (kfile_status(path) == 2) return folder_date(path, tm);
    /* The last write of what the path leads to. */
    KPLAT_STAT st;
    if (kplat_stat(path, 1, &st) != 0 || st.kind == KPLAT_DIR) return 0;
    KFILETIME ft = kplat_ft_make(st.write_time);
    win_file_windate_to_tm(tm, &ft, path);
    return 1;
}

int kfile_newer(const char *a, const char *b)
{
    KTM ta, tb;
    if (!kfile_date(a, &ta)) return 0;
    if (!kfile_date(b, &tb)) return 1;
    return kfile_datecomp(&ta, &tb) > 0 ? 2 : 0;
}

double kfile_file_age_secs(const char *path)
{
    KTM date;
    if (!kfile_date(path, &date)) return -1;
    struct tm t;
    ktm_to_tm(&t, &date);
    double age = difftime(kfile__clock_now(), mktime(&t));
    return age < 0 ? 0 : age;
}

int kfile_saved_during_daylight_savings(const char *path)
{
    KTM date;
    if (!kfile_date(path, &date)) return 0;
    if (date.tm_isdst >= 0) return date.tm_isdst > 0;
    kfile__tm_resolve_dst(&date);
    return date.tm_isdst > 0;
}

void kfile_set_mod_date(const char *path, const KTM *tm)
{
    win_set_mod_filetime(path, tm);
}

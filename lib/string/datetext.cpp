/* Date and time text: dates in day-month or month-day order, month names, two-digit years,
 * 12-hour times, and a date and a time in either order.
 *
 * Numbers are read with saturation (sscanf's %d overflow is undefined), and the limits of the
 * Windows run-time's mktime (years 1970-3000, no result before 1970 UTC) are enforced on every
 * build, so both builds convert the same dates. The daylight flag of a past year can still differ:
 * the Windows run-time applies today's daylight-saving rule to every year, the POSIX zone
 * database the rule that year had. */
#include "klib/string.h"

#include <ctype.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "string/datetext_internal.h"
#include "string/string_internal.h"

namespace {

const char *const months[12] = {"jan", "feb", "mar", "apr", "may", "jun",
                                "jul", "aug", "sep", "oct", "nov", "dec"};

/* The years (after carrying surplus months) the Windows run-time's 64-bit mktime accepts: it
 * refuses anything outside 1970-3000 before looking at the zone, and a result before 1970 UTC. */
const int64_t min_year = 70, max_year = 1100;

int32_t forced_year;  /* the test seam; 0 = the clock */

int32_t clamp32(int64_t v)
{
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int32_t)v;
}

/* Reads [+-]digits at *s like sscanf's %d (leading white space skipped), saturating; false and
 * *s unchanged when there is no number. */
bool scan_int(const char **s, int32_t *value)
{
    const char *p = *s;
    while (isspace((unsigned char)*p)) p++;
    p = string__scan_int(p, value);
    if (!p) return false;
    *s = p;
    return true;
}

int32_t current_year()
{
    if (forced_year) return forced_year;
    time_t now = time(nullptr);
    struct tm t;
    if (!localtime_r(&now, &t)) return 1900;
    return t.tm_year + 1900;
}

/* Value of a date word: a number, a month name (1-12), or -1 for anything else. */
int32_t word_value(const char *w, bool *is_name)
{
    *is_name = false;
    const char *p = w;
    int32_t v;
    if (scan_int(&p, &v) && *p == 0) return v;
    if (strlen(w) >= 3) {
        for (int i = 0; i < 12; i++) {
            if (tolower((unsigned char)w[0]) == months[i][0] &&
                tolower((unsigned char)w[1]) == months[i][1] &&
                tolower((unsigned char)w[2]) == months[i][2]) {
                *is_name = true;
                return i + 1;
            }
        }
    }
    return -1;
}

/* Normalises through the local time zone: mktime, then localtime of the result. Where the
 * Windows run-time's conversion fails, it fails here too on every build: the fields stay, and
 * weekday, day of year and daylight flag become 0. A null localtime result is never used. */
void normalise_local(KTM *k)
{
    int64_t year = (int64_t)k->tm_year + k->tm_mon / 12 - (k->tm_mon % 12 < 0 ? 1 : 0);
    struct tm t;
    ktm_to_tm(&t, k);
    time_t secs = year < min_year || year > max_year ? (time_t)-1 : mktime(&t);
    struct tm out;
    if (secs != (time_t)-1 && (int64_t)secs >= 0 && localtime_r(&secs, &out)) {
        ktm_from_tm(k, &out);
        return;
    }
    k->tm_wday = 0;
    k->tm_yday = 0;
    k->tm_isdst = 0;
}

/* Copies at most n characters of text into buf (n + 1 bytes). */
void copy_prefix(char *buf, const char *text, size_t n)
{
    size_t len = strnlen(text, n);
    memcpy(buf, text, len);
    buf[len] = 0;
}

} // namespace

void string__datetext_set_current_year(int32_t year)
{
    forced_year = year;
}

void structtm_from_date(KTM *tm, const char *text)
{
    char buf[32];
    copy_prefix(buf, text, 31);
    for (char *p = buf; *p; p++)
        if (strchr(",-./:\\", *p)) *p = ' ';

    /* Up to three white-space separated words, as "%s %s %s" reads them. */
    char words[3][32];
    int n = 0;
    for (const char *p = buf; n < 3;) {
        while (isspace((unsigned char)*p)) p++;
        if (!*p) break;
        size_t len = 0;
        while (p[len] && !isspace((unsigned char)p[len])) len++;
        memcpy(words[n], p, len);
        words[n][len] = 0;
        n++;
        p += len;
    }
    int32_t w[3] = {0, 0, 0};
    bool name[3] = {false, false, false};
    for (int i = 0; i < n; i++) w[i] = word_value(words[i], &name[i]);

    const int32_t none = INT32_MIN;  /* no year given */
    int32_t day = 1, month = 1, year = none;
    bool as_written = false;         /* '20': day 20 of January 1900, no checks */
    int32_t w3 = n == 3 ? w[2] : none;
    if (n == 1) {
        if (name[0]) month = w[0];
        else if (w[0] > 31) year = w[0];
        else if (w[0] >= 13) { day = w[0]; as_written = true; }
        else month = w[0];
    } else if (n >= 2) {
        if (name[0]) { day = w[1]; month = w[0]; year = w3; }
        else if (name[1] && w[0] <= 31) { day = w[0]; month = w[1]; year = w3; }
        else if (name[1]) { day = n == 3 ? w[2] : 1; month = w[1]; year = w[0]; }
        else if (n == 3 && name[2] && w[1] <= 31) { day = w[1]; month = w[2]; year = w[0]; }
        else if (n == 3 && name[2]) { day = w[0]; month = w[2]; year = w[1]; }
        else if (w[0] > 12 && w[0] <= 31) { day = w[0]; month = w[1]; year = w3; }
        else if (w[0] <= 12) { day = w[1]; month = w[0]; year = w3; }
        else if (w[1] > 12) { day = w[1]; month = n == 3 ? w[2] : 1; year = w[0]; }
        else { day = n == 3 ? w[2] : 1; month = w[1]; year = w[0]; }
    }

    KTM k = {};
    if (as_written) {
        k.tm_mday = day;
    } else {
        /* Month index 0-11 only: a 12 would index past every twelve-entry month table. */
        int64_t mon = (int64_t)month - 1;
        k.tm_mon = mon < 0 || mon > 11 ? 0 : (int32_t)mon;
        k.tm_mday = day < 1 || day > 31 ? 1 : day;
        if (year == none || year < 0) {
            k.tm_year = 0;   /* no year, or a word that is no number ('no date here') */
        } else if (year <= 99) {
            int32_t now = current_year();
            int32_t c = now / 100 * 100, cy = now % 100;
            k.tm_year = (year <= cy + 5 ? c + year : c - 100 + year) - 1900;
        } else {
            k.tm_year = clamp32((int64_t)year - 1900);
        }
    }
    k.tm_wday = -1;
    k.tm_yday = -1;
    k.tm_isdst = -1;
    normalise_local(&k);
    *tm = k;
}

void structtm_from_time(KTM *tm, const char *text)
{
    tm->tm_sec = tm->tm_min = tm->tm_hour = 0;
    char buf[32];
    copy_prefix(buf, text, 31);
    for (char *p = buf; *p; p++)
        if (*p == ':') *p = ' ';
    int am = in_string(buf, "am");
    if (am >= 0) buf[am] = buf[am + 1] = ' ';
    int pm = in_string(buf, "pm");
    if (pm >= 0) buf[pm] = buf[pm + 1] = ' ';

    /* "%d %d %lf" */
    const char *p = buf;
    int32_t hour = 0, minute = 0;
    if (scan_int(&p, &hour) && scan_int(&p, &minute)) {
        while (isspace((unsigned char)*p)) p++;
        char *end;
        double secs = strtod(p, &end);
        if (end != p) {
            /* the whole part; values beyond int (or NaN) would make the cast undefined */
            double whole = trunc(secs);
            tm->tm_sec = whole != whole        ? 0
                         : whole > INT32_MAX   ? INT32_MAX
                         : whole < INT32_MIN   ? INT32_MIN
                                               : (int32_t)whole;
        }
    }
    if (am >= 0) {
        if (hour == 12) hour = 0;
    } else if (pm >= 0) {
        if (hour >= 1 && hour <= 11) hour += 12;
    }
    tm->tm_hour = hour;
    tm->tm_min = minute;
}

void structtm_from_datetime(KTM *tm, const char *text)
{
    tm->tm_sec = tm->tm_min = tm->tm_hour = 0;
    tm->tm_mday = 1;
    tm->tm_mon = tm->tm_year = 0;

    char buf[64];
    copy_prefix(buf, text, 63);
    for (char *p = buf; *p; p++)
        if (*p == ',' || *p == '\t') *p = ' ';
    clean_line(buf);
    /* '10:30 pm' becomes one word */
    for (size_t i = 0; buf[i]; i++) {
        if (buf[i] == ' ' && (tolower((unsigned char)buf[i + 1]) == 'a' ||
                              tolower((unsigned char)buf[i + 1]) == 'p') &&
            tolower((unsigned char)buf[i + 2]) == 'm') {
            memmove(buf + i, buf + i + 1, strlen(buf + i + 1) + 1);
        }
    }

    char *colon = strchr(buf, ':');
    if (!colon) {
        structtm_from_date(tm, text);
        return;
    }
    char *start = colon, *end = colon;
    while (start > buf && start[-1] != ' ') start--;
    while (*end && *end != ' ') end++;
    char timeword[64];
    memcpy(timeword, start, (size_t)(end - start));
    timeword[end - start] = 0;
    if (start > buf) start--;     /* with the blank before it */
    else if (*end) end++;         /* or, at the start, the blank after it */
    memmove(start, end, strlen(end) + 1);

    KTM t = *tm;
    structtm_from_time(&t, timeword);
    structtm_from_date(tm, buf);
    tm->tm_hour = t.tm_hour;
    tm->tm_min = t.tm_min;
    tm->tm_sec = t.tm_sec;
}

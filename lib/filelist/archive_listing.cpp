/* Archive listings read back into file lists: the 7z list lines, unzip's verbose lines and tar's
 * verbose lines, one entry per member line. Everything else a listing holds (headers, rules,
 * summaries, messages) fails the checks of every format and adds nothing.
 *
 * 7z and unzip print the archive's comment above their table, as it is: a comment can hold lines
 * that look like members ('..\..\x' included). So once a table's opening rule is seen, only the
 * lines between it and its closing rule are members, and whatever came before is dropped; a
 * listing known to come from an archiver gives members from its table alone. A listing without
 * rules (tar's, the writers' own) is all members.
 *
 * The listing comes from an archiver run over an archive from outside, so its lines are outside
 * input: every field is checked before it is used, numbers saturate, and a name is either taken
 * whole or not at all (a cut name would name another member). */
#include "filelist/filelist_internal.h"
#include "filelist/listing_internal.h"
#include "klib/archiver.h"
#include "klib/mem.h"
#include "klib/string.h"

#include <stdio.h>
#include <string.h>
#include <time.h>

/* Longest listing line read: room for a 511-byte name written with tar's four-byte escapes and
 * the columns in front of it. A longer line is passed over whole. */
static const int LINE_BYTES = 4096;

static const char *const months[13] = {nullptr, "jan", "feb", "mar", "apr", "may", "jun",
                                       "jul", "aug", "sep", "oct", "nov", "dec"};

/* A member as read from its line, before the prefix and the date conversion. */
struct Member {
    const char *name;   /* into the line (tar: into the unescaped copy) */
    size_t namelen;
    int32_t year;       /* as written: full year, month 1-12 */
    int32_t month, day, hour, minute, second;
    double size;
    int32_t attrib;
};

static int digit(char c) { return c >= '0' && c <= '9'; }

/* The number at the start of the text (a sign, then digits) as 32 bits, saturated; 0 without
 * digits. */
static int32_t leading_int(const char *s)
{
    int neg = 0;
    if (*s == '+' || *s == '-') neg = *s++ == '-';
    int64_t v = 0;
    for (; digit(*s); s++) {
        v = v * 10 + (*s - '0');
        if (v > (int64_t)INT32_MAX + 1) v = (int64_t)INT32_MAX + 1;
    }
    if (neg) v = -v;
    return v > INT32_MAX ? INT32_MAX : (int32_t)v;
}

/* Days met before in one listing, by date: local midnight, or -1 when the day holds a change of
 * offset (or lies before 1970 UTC) and each of its times needs the full conversion. */
struct Day {
    int32_t year, month, day;   /* year 0: an empty slot */
    time_t midnight;
    int32_t mday, mon, tm_year; /* the date normalised ('31 February' is 3 March) */
    int32_t wday, yday, isdst;  /* the same all day long */
};
static const int DAYS = 8192;   /* over 22 years of days */

/* The C library's mktime may look at the zone's files on every call (glibc does, when TZ is not
 * set); a listing holds many times of few days, so each day is converted once, and a time of a day
 * without a change of offset is that day's midnight plus its seconds: the day's normalised date,
 * weekday, day of the year and daylight flag, and the time as listed. */
static int cached_date(KTM *out, Day *days, int32_t year, int32_t month, int32_t day, int32_t hour,
                       int32_t minute, int32_t second)
{
    if (!days || year < 1970 || year > 2999 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 ||
        hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return 0;
    Day *d = &days[(uint32_t)((year * 13 + month) * 32 + day) % DAYS];
    if (d->year != year || d->month != month || d->day != day) {
        struct tm a;
        memset(&a, 0, sizeof a);
        a.tm_mday = day;
        a.tm_mon = month - 1;
        a.tm_year = year - 1900;
        a.tm_isdst = -1;
        time_t t0 = mktime(&a), t1 = t0 + 86399;
        /* No change of offset that day: 86399 seconds after midnight is 23:59:59 of the same day. */
        struct tm last;
        int plain = t0 != (time_t)-1 && (int64_t)t0 >= 0 && localtime_r(&t1, &last) &&
                    last.tm_hour == 23 && last.tm_min == 59 && last.tm_sec == 59 &&
                    last.tm_mday == a.tm_mday && last.tm_mon == a.tm_mon && last.tm_year == a.tm_year &&
                    a.tm_hour == 0 && last.tm_isdst == a.tm_isdst;
        d->year = year;
        d->month = month;
        d->day = day;
        d->midnight = plain ? t0 : (time_t)-1;
        d->mday = a.tm_mday;
        d->mon = a.tm_mon;
        d->tm_year = a.tm_year;
        d->wday = a.tm_wday;
        d->yday = a.tm_yday;
        d->isdst = a.tm_isdst;
    }
    if (d->midnight == (time_t)-1) return 0;
    out->tm_sec = second;
    out->tm_min = minute;
    out->tm_hour = hour;
    out->tm_mday = d->mday;
    out->tm_mon = d->mon;
    out->tm_year = d->tm_year;
    out->tm_wday = d->wday;
    out->tm_yday = d->yday;
    out->tm_isdst = d->isdst;
    return 1;
}

static void listing_date(KTM *out, Day *days, int32_t year, int32_t month, int32_t day,
                         int32_t hour, int32_t minute, int32_t second)
{
    if (cached_date(out, days, year, month, day, hour, minute, second)) return;
    int64_t y = (int64_t)year - 1900;
    if (y < 70) y = 70;   /* archives hold no earlier dates: such a year counts as 1970 */
    KTM k;
    k.tm_sec = second;
    k.tm_min = minute;
    k.tm_hour = hour;
    k.tm_mday = day;
    k.tm_mon = (int32_t)((int64_t)month - 1 < INT32_MIN ? INT32_MIN : (int64_t)month - 1);
    k.tm_year = (int32_t)(y > INT32_MAX ? INT32_MAX : y);
    k.tm_wday = k.tm_yday = k.tm_isdst = -1;

    /* The years the Windows run-time's conversion accepts (1970-3000 after carrying months, no
     * moment before 1970 UTC) hold on every build, so both builds read the same dates. Outside
     * them, and wherever the conversion fails, the fields stay as read. */
    int64_t carried = (int64_t)k.tm_year + k.tm_mon / 12 - (k.tm_mon % 12 < 0 ? 1 : 0);
    struct tm t, local;
    ktm_to_tm(&t, &k);
    time_t secs = carried < 70 || carried > 1100 ? (time_t)-1 : mktime(&t);
    if (secs != (time_t)-1 && (int64_t)secs >= 0 && localtime_r(&secs, &local)) {
        t.tm_wday = local.tm_wday;
        t.tm_yday = local.tm_yday;
        t.tm_isdst = local.tm_isdst;
        ktm_from_tm(out, &t);
        return;
    }
    k.tm_wday = k.tm_yday = k.tm_isdst = 0;
    *out = k;
}

/* Undoes tar's escapes in place; 0 when the name would hold a zero byte. */
static int tar_unescape(char *name)
{
    char *out = name;
    for (const char *p = name; *p;) {
        if (*p != '\\') {
            *out++ = *p++;
            continue;
        }
        char c = p[1];
        if (!c) break;   /* a backslash at the very end is dropped */
        if (c >= '0' && c <= '7' && p[2] >= '0' && p[2] <= '7' && p[3] >= '0' && p[3] <= '7') {
            int v = ((c - '0') * 64 + (p[2] - '0') * 8 + (p[3] - '0')) & 0xff;
            if (v == 0) return 0;   /* a name cannot hold a zero byte: it would end here, cut */
            *out++ = (char)v;
            p += 4;
            continue;
        }
        static const char letters[] = "abfnrtv";
        static const char controls[] = {7, 8, 12, 10, 13, 9, 11};
        const char *l = c >= 'A' && c <= 'Z' ? strchr(letters, c - 'A' + 'a') : strchr(letters, c);
        *out++ = l ? controls[l - letters] : c;
        p += 2;
    }
    *out = 0;
    return 1;
}

static int date_token(const char *t)
{
    size_t n = strlen(t);
    return n >= 6 && n <= 10;
}

static int time_token(const char *t)
{
    return strlen(t) > 2 && strchr(t, ':') != nullptr;
}

/* The 7z attribute column: five characters such as 'D....' or '....A', never a number (the
 * summary line has its total size there). */
static int attrib_7z(const char *t)
{
    if (strlen(t) != 5) return 0;
    for (const char *p = t; *p; p++)
        if (digit(*p)) return 0;
    return 1;
}

static int two(const char *p) { return digit(p[0]) && digit(p[1]) ? (p[0] - '0') * 10 + (p[1] - '0') : -1; }

/* 'YYYY-MM-DD' with 'HH:MM' or 'HH:MM:SS', every field in its range, as the archivers on this
 * system write them: read directly, as the date reader would read them. */
static int iso_date_time(Member *m, const char *date, const char *time)
{
    size_t tl = strlen(time);
    if (strlen(date) != 10 || date[4] != '-' || date[7] != '-' || (tl != 5 && tl != 8) ||
        time[2] != ':' || (tl == 8 && time[5] != ':'))
        return 0;
    int c = two(date), y = two(date + 2), mo = two(date + 5), d = two(date + 8);
    int h = two(time), mi = two(time + 3), sec = tl == 8 ? two(time + 6) : 0;
    if (c < 0 || y < 0 || mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 ||
        mi > 59 || sec < 0 || sec > 59)
        return 0;
    m->year = c * 100 + y;
    m->month = mo;
    m->day = d;
    m->hour = h;
    m->minute = mi;
    m->second = sec;
    return 1;
}

/* The date and time tokens read as one text. */
static void date_and_time(Member *m, const char *date, const char *time)
{
    if (iso_date_time(m, date, time)) return;
    char text[64];
    size_t d = strlen(date), t = strnlen(time, sizeof text - d - 2);
    memcpy(text, date, d);
    text[d] = ' ';
    memcpy(text + d + 1, time, t);
    text[d + 1 + t] = 0;
    KTM tm;
    structtm_from_datetime(&tm, text);
    m->year = (int32_t)((int64_t)tm.tm_year + 1900 > INT32_MAX ? INT32_MAX : tm.tm_year + 1900);
    m->month = tm.tm_mon == INT32_MAX ? INT32_MAX : tm.tm_mon + 1;
    m->day = tm.tm_mday;
    m->hour = tm.tm_hour;
    m->minute = tm.tm_min;
    m->second = tm.tm_sec;
}

static int blank(char c) { return c == ' ' || c == '\t'; }

/* Where the token that nexttoken just read ends (nexttoken stands after the blanks behind it). */
static int32_t token_end(const char *line, int32_t pos)
{
    while (pos > 0 && blank(line[pos - 1])) pos--;
    return pos;
}

/* A name is taken as the line places it, blanks at its ends included, but never blanks alone. */
static int take_name(Member *m, const char *name)
{
    m->name = name;
    m->namelen = strlen(name);
    for (const char *p = name; *p; p++)
        if (!blank(*p)) return 1;
    return 0;
}

/* 7z's table puts the name in a column of its own (53, or where the rule's last column starts),
 * after the size ending at 38 and the compressed size right-aligned two blanks before the name
 * (blank for all but the first member of a solid block). 1 when the line is laid out so, the
 * name then starting at `column`. */
static int in_7z_columns(const char *line, int32_t size_end, int32_t column)
{
    if (size_end != 38 || column < 41 || (int32_t)strlen(line) <= column) return 0;
    int32_t i = size_end;
    while (i < column && blank(line[i])) i++;
    if (i < column && digit(line[i])) {
        while (digit(line[i])) i++;
        if (i > column - 2) return 0;
    }
    for (; i < column; i++)
        if (!blank(line[i])) return 0;
    return 1;
}

/* date time attributes size [compressed] name */
static int read_7z(const char *line, char *tok, Member *m, int32_t column)
{
    int32_t pos = 0;
    char date[16];
    if (!nexttoken(tok, line, &pos) || !date_token(tok)) return 0;
    memcpy(date, tok, strlen(tok) + 1);
    if (!nexttoken(tok, line, &pos) || !time_token(tok)) return 0;
    date_and_time(m, date, tok);
    if (!nexttoken(tok, line, &pos) || !attrib_7z(tok)) return 0;
    if (tok[0] == 'd' || tok[0] == 'D') m->attrib |= KFILE_DIR;
    if (!nexttoken(tok, line, &pos) || !is_a_number(tok)) return 0;
    m->size = string_atof(tok);
    if (in_7z_columns(line, token_end(line, pos), column)) return take_name(m, line + column);
    /* Other layouts: the name follows the compressed size (when the reader stands before 52), as
     * the first non-blank; in the library's own lines ('x' for the compressed size) after exactly
     * one blank, so that blanks in front of a name come back. */
    if (pos < 52) {
        if (!nexttoken(tok, line, &pos)) return 0;
        if (strcmp(tok, "x") == 0) return line[pos] && take_name(m, line + token_end(line, pos) + 1);
    }
    return take_name(m, line + pos);
}

/* size method compressed ratio date time checksum name. unzip puts two blanks between the
 * checksum and the name, the library's own lines (checksum 'x') one. */
static int read_unzip(const char *line, char *tok, Member *m)
{
    int32_t pos = 0;
    if (!nexttoken(tok, line, &pos) || !is_a_number(tok)) return 0;
    m->size = string_atof(tok);
    for (int skip = 0; skip < 3; skip++)
        if (!nexttoken(tok, line, &pos)) return 0;
    char date[16];
    if (!nexttoken(tok, line, &pos) || !date_token(tok)) return 0;
    memcpy(date, tok, strlen(tok) + 1);
    if (!nexttoken(tok, line, &pos) || !time_token(tok)) return 0;
    date_and_time(m, date, tok);
    if (!nexttoken(tok, line, &pos) || !line[pos]) return 0;
    const char *name = line + token_end(line, pos) + 1;
    if (strcmp(tok, "x") != 0 && blank(*name)) name++;
    if (!take_name(m, name)) return 0;
    if (kfile_eitherslash((unsigned char)m->name[m->namelen - 1])) {
        m->attrib |= KFILE_DIR;   /* a folder, named with a trailing separator */
        m->namelen--;
    }
    return m->namelen != 0;
}

/* type+permissions owner/group size date [time year | time] name. The name follows the date
 * after one blank. It is unescaped into `own` (as long as the line) unless the owner marks the
 * library's own list; a link's target (' -> ', ' link to ' of a hard link) is cut off first. */
static int read_tar(const char *line, char *tok, char *own, Member *m)
{
    int32_t pos = 0;
    if (!nexttoken(tok, line, &pos)) return 0;
    int link = tok[0] == 'l' || tok[0] == 'L';
    int hard = tok[0] == 'h' || tok[0] == 'H';
    if (tok[0] == 'd' || tok[0] == 'D') m->attrib |= KFILE_DIR;
    if (link) m->attrib |= KFILE_SYMLINK;
    if (!strpbrk(tok, "wW")) m->attrib |= KFILE_READONLY;
    if (!nexttoken(tok, line, &pos)) return 0;
    int ours = strlen(tok) == 7 && in_string(tok, "999/999") == 0;
    if (!nexttoken(tok, line, &pos) || !is_a_number(tok)) return 0;
    m->size = string_atof(tok);
    if (!nexttoken(tok, line, &pos)) return 0;

    int month = 0;
    if (strlen(tok) == 3)
        for (int i = 1; i <= 12; i++)
            if (in_string(tok, months[i]) == 0) month = i;
    m->second = 0;
    if (month) {
        m->month = month;
        if (!nexttoken(tok, line, &pos)) return 0;
        m->day = leading_int(tok);
        if (!nexttoken(tok, line, &pos) || strlen(tok) < 3 || tok[2] != ':') return 0;
        m->minute = leading_int(tok + 3);
        tok[2] = 0;
        m->hour = leading_int(tok);
        if (!nexttoken(tok, line, &pos)) return 0;
        m->year = leading_int(tok);
    } else if (strlen(tok) == 10 && tok[4] == '-' && tok[7] == '-') {
        m->year = leading_int(tok);
        m->month = leading_int(tok + 5);
        m->day = leading_int(tok + 8);
        if (!nexttoken(tok, line, &pos) || strlen(tok) != 8 || tok[2] != ':' || tok[5] != ':')
            return 0;
        m->hour = leading_int(tok);
        m->minute = leading_int(tok + 3);
        m->second = leading_int(tok + 6);
    } else {
        return 0;
    }

    if (!line[pos]) return 0;
    const char *name = line + token_end(line, pos) + 1;
    size_t len = strlen(name);
    memcpy(own, name, len + 1);
    if (!ours) {
        int arrow = link ? in_string(own, " -> ") : hard ? in_string(own, " link to ") : -1;
        if (arrow > 0) own[arrow] = 0;
        if (!tar_unescape(own)) return 0;
    }
    len = strlen(own);
    if (len > 0 && kfile_eitherslash((unsigned char)own[len - 1])) own[--len] = 0;
    if (!take_name(m, own)) return 0;
    m->namelen = len;
    return len != 0;
}

/* Reads one whole line into buf; 0 at the end of the stream. A line too long for the buffer is
 * read to its end and comes back empty. */
static int next_line(char *buf, int size, KZFILE *listing)
{
    if (!kzgets(buf, size, listing)) return 0;
    size_t len = strlen(buf);
    if (len < (size_t)size - 1 || buf[len - 1] == '\n') return 1;
    char rest[512];
    int longer = 0;
    while (kzgets(rest, (int32_t)sizeof rest, listing)) {
        longer = 1;
        size_t n = strlen(rest);
        if (n < sizeof rest - 1 || rest[n - 1] == '\n') break;
    }
    if (longer) buf[0] = 0;
    return 1;
}

/* The name the pattern test sees: the list's dir taken off when the name starts with the whole
 * of it and a separator (names from listings are relative, so usually nothing is taken off). */
static const char *pattern_name(const FILELIST *fl, const char *name)
{
    size_t d = strlen(fl->dir);
    if (d && strncmp(name, fl->dir, d) == 0 && kfile_eitherslash((unsigned char)name[d]))
        return name + d + 1;
    return name;
}

/* A list being filled, and what it held before this listing, for when a table's opening rule
 * drops what came before it. */
struct Target {
    FILELIST *fl;
    const char *start;   /* the prefix with its backslash, or "" */
    size_t startlen;
    const char *const *include, *const *exclude;
    uint64_t n, nchar;
    int32_t sorted;
    int64_t count;
};

static void target_begin(Target *t, FILELIST *fl, const char *start, const char *const *include,
                         const char *const *exclude)
{
    t->fl = fl;
    t->start = start;
    t->startlen = strlen(start);
    t->include = include;
    t->exclude = exclude;
    t->n = fl->n;
    t->nchar = fl->nchar;
    t->sorted = fl->sorted;
    t->count = 0;
}

/* Back to what the list held before the listing (names are appended at the end of the text). */
static void target_drop(Target *t)
{
    t->fl->n = t->n;
    t->fl->nchar = t->nchar;
    t->fl->sorted = t->sorted;
    t->count = 0;
}

static void target_add(Target *t, const Member *m, Day *days)
{
    char name[KFILE_PATHMAX];
    if (t->startlen + m->namelen >= KFILE_PATHMAX) return;   /* refused, never cut */
    memcpy(name, t->start, t->startlen);
    memcpy(name + t->startlen, m->name, m->namelen);
    name[t->startlen + m->namelen] = 0;
    kfile_reslash(name);
    if (!filelist_use_file(pattern_name(t->fl, name), t->include, t->exclude)) return;
    FLENTRY e;
    e.name = name;
    listing_date(&e.date, days, m->year, m->month, m->day, m->hour, m->minute, m->second);
    e.size = m->size;
    e.attrib = m->attrib;
    filelist_add_entry(t->fl, &e);
    t->count++;
}

/* Where the listing stands: before any table (every line may be a member, unless the listing is
 * an archiver's), inside 7z's or unzip's table, or after it. */
enum Part { NO_TABLE, ARCHIVER_HEAD, TABLE_7Z, TABLE_UNZIP, AFTER_TABLE };

/* A rule line: dashes and blanks only. Its runs of dashes, the first one's length and where the
 * last one starts. */
static int rule(const char *line, int *runs, int32_t *first, int32_t *last)
{
    if (line[0] != '-') return 0;
    *runs = 0;
    *first = *last = 0;
    for (int32_t i = 0; line[i]; i++) {
        if (line[i] != '-' && !blank(line[i])) return 0;
        if (line[i] != '-') continue;
        if (i == 0 || line[i - 1] != '-') {
            ++*runs;
            *last = i;
        }
        if (*runs == 1) ++*first;
    }
    return 1;
}

/* The head line above 7z's table ('   Date      Time    Attr         Size   Compressed  Name'). */
static int head_7z(const char *line)
{
    return strncmp(line, "Date", 4) == 0 && strstr(line, " Attr ") && strstr(line, " Name");
}

/* The first line of an archiver's own listing: unzip's 'Archive:  <path>', 7z's banner. */
static int archiver_banner(const char *line)
{
    return strncmp(line, "Archive:", 8) == 0 || strncmp(line, "7-Zip", 5) == 0 || strncmp(line, "p7zip", 5) == 0;
}

/* Follows the tables' rules: 7z opens and closes its table with one rule, opening right under
 * its head line; unzip opens with a rule of eight columns and closes with one of four. An opening
 * drops what the listing gave before it. 1 when the line was a rule. */
static int table_rule(const char *line, int after_head_7z, Part *part, int32_t *column, Target *t, Target *raw)
{
    int runs;
    int32_t first, last;
    if (!rule(line, &runs, &first, &last)) return 0;
    Part open = NO_TABLE;
    if (first == 19 && after_head_7z) open = TABLE_7Z;
    else if (first == 8 && runs >= 6) open = TABLE_UNZIP;
    if (open != NO_TABLE) {
        target_drop(t);
        if (raw) target_drop(raw);
        *part = open;
        *column = open == TABLE_7Z ? last : 53;
    } else if ((*part == TABLE_7Z && first == 19) || (*part == TABLE_UNZIP && first == 8)) {
        *part = AFTER_TABLE;
    }
    return 1;
}

int64_t filelist__fill_from_listing(FILELIST *fl, FILELIST *raw, KZFILE *listing, int append,
                                    int folders, const char *prefix, const char *const *include,
                                    const char *const *exclude, int from_archiver)
{
    if (!append) {
        filelist_clear(fl);
        if (raw) filelist_clear(raw);
    }
    if (!listing) return 0;

    char start[KFILE_PATHMAX] = "";
    if (prefix && prefix[0]) {
        /* A prefix that leaves no room for a name (or does not fit itself) names nothing. */
        if (strlen(prefix) >= KFILE_PATHMAX || !kfile_goodpath(start, prefix)[0]) return 0;
    }
    Target t, r;
    target_begin(&t, fl, start, include, exclude);
    if (raw) target_begin(&r, raw, "", nullptr, nullptr);

    char line[LINE_BYTES], tok[LINE_BYTES], own[LINE_BYTES];
    Day *days = nullptr;   /* without memory for it, every date takes the full conversion */
    klm_mem_alloc(&days, sizeof(Day) * DAYS, "filelist_fill_from_archive_ex");
    Part part = from_archiver ? ARCHIVER_HEAD : NO_TABLE;
    int32_t column = 53;
    int first_line = 1, after_head_7z = 0;
    while (next_line(line, LINE_BYTES, listing)) {
        /* Only the line end goes: blanks at the end may belong to a name. Leading blanks are
         * passed over (unzip right-aligns its sizes). */
        line[strcspn(line, "\r\n")] = 0;
        const char *text = line;
        while (blank(*text)) text++;
        size_t len = strlen(text);
        if (!len) continue;
        if (first_line && archiver_banner(text) && part == NO_TABLE) part = ARCHIVER_HEAD;
        first_line = 0;
        int head = head_7z(text);
        if (table_rule(text, after_head_7z, &part, &column, &t, raw ? &r : nullptr)) {
            after_head_7z = 0;
            continue;
        }
        after_head_7z = head;
        if (part == ARCHIVER_HEAD || part == AFTER_TABLE) continue;

        Member m;
        memset(&m, 0, sizeof m);
        int ok;
        if (part == TABLE_7Z) {
            ok = read_7z(text, tok, &m, column);
        } else if (part == TABLE_UNZIP) {
            ok = read_unzip(text, tok, &m);
        } else {
            int digits = 0;
            for (size_t i = 0; i < 10 && i < len; i++)
                if (digit(text[i])) digits = 1;
            int dash = len > 4 && text[4] == '-';
            if (digits) ok = dash ? read_7z(text, tok, &m, column) : read_unzip(text, tok, &m);
            else if (len > 11 && text[10] == ' ' && text[11] != ' ') ok = read_tar(text, tok, own, &m);
            else ok = dash ? read_7z(text, tok, &m, column) : read_unzip(text, tok, &m);
        }
        if (!ok) continue;
        if ((m.attrib & KFILE_DIR) && !folders) continue;
        target_add(&t, &m, days);
        if (raw) target_add(&r, &m, days);
    }
    klm_mem_free(&days, "filelist_fill_from_archive_ex");
    return t.count;
}

int64_t filelist_fill_from_archive_ex(FILELIST *fl, KZFILE *listing, int append, int folders,
                                      const char *prefix, const char *const *include,
                                      const char *const *exclude)
{
    return filelist__fill_from_listing(fl, nullptr, listing, append, folders, prefix, include,
                                       exclude, 0);
}

int64_t filelist_fill_from_archive(FILELIST *fl, KZFILE *listing, int append, int folders)
{
    return filelist_fill_from_archive_ex(fl, listing, append, folders, nullptr, nullptr, nullptr);
}

int64_t filelist__list_archive(FILELIST *fl, FILELIST *raw, const char *archive, int sevenz,
                               const char *prefix, const char *const *include,
                               const char *const *exclude)
{
    ARCHIVER_LISTING run;
    if (!archiver_list_open(&run, archive, sevenz)) return -1;
    int64_t n = filelist__fill_from_listing(fl, raw, kzuncompressed(run.stream), 0, 0, prefix,
                                            include, exclude, 1);
    archiver_list_close(&run);
    return n;
}

/* Archive listings read back into file lists: the 7z list lines, unzip's verbose lines and tar's
 * verbose lines, one entry per member line. Everything else a listing holds (headers, rules,
 * summaries, messages) fails the checks of every format and adds nothing.
 *
 * The listing comes from an archiver run over an archive from outside, so its lines are outside
 * input: every field is checked before it is used, numbers saturate, and a name is either taken
 * whole or not at all (a cut name would name another member). */
#include "filelist/filelist_internal.h"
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

static void listing_date(KTM *out, int32_t year, int32_t month, int32_t day, int32_t hour,
                         int32_t minute, int32_t second)
{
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

/* The date and time tokens read as one text. */
static void date_and_time(Member *m, const char *date, const char *time)
{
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

/* date time attributes size [compressed] name */
static int read_7z(const char *line, char *tok, Member *m)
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
    /* 7z leaves the compressed column blank for all but the first member of a solid block; the
     * name column starts at 53. */
    if (pos < 52 && !nexttoken(tok, line, &pos)) return 0;
    m->name = line + pos;
    m->namelen = strlen(m->name);
    return m->namelen != 0;
}

/* size method compressed ratio date time checksum name */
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
    if (!nexttoken(tok, line, &pos)) return 0;
    m->name = line + pos;
    m->namelen = strlen(m->name);
    if (m->namelen > 0 && kfile_eitherslash((unsigned char)m->name[m->namelen - 1])) {
        m->attrib |= KFILE_DIR;   /* a folder, named with a trailing separator */
        m->namelen--;
    }
    return m->namelen != 0;
}

/* type+permissions owner/group size date [time year | time] name. The name is unescaped into
 * `own` (as long as the line) unless the owner marks the library's own list. */
static int read_tar(const char *line, char *tok, char *own, Member *m)
{
    int32_t pos = 0;
    if (!nexttoken(tok, line, &pos)) return 0;
    int link = tok[0] == 'l' || tok[0] == 'L';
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

    size_t len = strlen(line + pos);
    if (!len) return 0;
    memcpy(own, line + pos, len + 1);
    if (!ours) {
        int arrow = link ? in_string(own, " -> ") : -1;
        if (arrow > 0) own[arrow] = 0;
        if (!tar_unescape(own)) return 0;
    }
    len = strlen(own);
    if (len > 0 && kfile_eitherslash((unsigned char)own[len - 1])) own[--len] = 0;
    m->name = own;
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

int64_t filelist_fill_from_archive_ex(FILELIST *fl, KZFILE *listing, int append, int folders,
                                      const char *prefix, const char *const *include,
                                      const char *const *exclude)
{
    if (!append) filelist_clear(fl);
    if (!listing) return 0;

    char start[KFILE_PATHMAX] = "";
    if (prefix && prefix[0]) {
        /* A prefix that leaves no room for a name (or does not fit itself) names nothing. */
        if (strlen(prefix) >= KFILE_PATHMAX || !kfile_goodpath(start, prefix)[0]) return 0;
    }
    size_t startlen = strlen(start);

    char line[LINE_BYTES], tok[LINE_BYTES], own[LINE_BYTES];
    int64_t count = 0;
    while (next_line(line, LINE_BYTES, listing)) {
        clean_line(line);
        size_t len = strlen(line);
        if (!len) continue;

        int digits = 0;
        for (size_t i = 0; i < 10 && i < len; i++)
            if (digit(line[i])) digits = 1;
        int dash = len > 4 && line[4] == '-';
        Member m;
        memset(&m, 0, sizeof m);
        int ok;
        if (digits) ok = dash ? read_7z(line, tok, &m) : read_unzip(line, tok, &m);
        else if (len > 11 && line[10] == ' ' && line[11] != ' ') ok = read_tar(line, tok, own, &m);
        else ok = dash ? read_7z(line, tok, &m) : read_unzip(line, tok, &m);
        if (!ok) continue;

        if ((m.attrib & KFILE_DIR) && !folders) continue;
        char name[KFILE_PATHMAX];
        if (startlen + m.namelen >= KFILE_PATHMAX) continue;   /* refused, never cut */
        memcpy(name, start, startlen);
        memcpy(name + startlen, m.name, m.namelen);
        name[startlen + m.namelen] = 0;
        kfile_reslash(name);

        if (!filelist_use_file(pattern_name(fl, name), include, exclude)) continue;
        FLENTRY e;
        e.name = name;
        listing_date(&e.date, m.year, m.month, m.day, m.hour, m.minute, m.second);
        e.size = m.size;
        e.attrib = m.attrib;
        filelist_add_entry(fl, &e);
        count++;
    }
    return count;
}

int64_t filelist_fill_from_archive(FILELIST *fl, KZFILE *listing, int append, int folders)
{
    return filelist_fill_from_archive_ex(fl, listing, append, folders, nullptr, nullptr, nullptr);
}

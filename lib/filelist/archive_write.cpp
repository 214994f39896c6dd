/* File lists written as archive listings, in the line formats of 7z, unzip -v and tar -tv, so
 * that the listing reader (or a person) can read them again. Sizes are written as whole numbers
 * of 64 bits on every build (a 32-bit long would wrap at 2 GiB). A name holding a line end
 * would read back as other names: it is left out, and counted. */
#include "filelist/filelist_internal.h"
#include "klib/string.h"

#include <inttypes.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

/* The size as a whole number of bytes; what no 64-bit integer holds is pinned to its ends. */
static int64_t whole_bytes(double size)
{
    if (isnan(size)) return 0;
    if (size >= 9223372036854775807.0) return INT64_MAX;
    if (size <= -9223372036854775808.0) return INT64_MIN;
    return (int64_t)size;
}

static int64_t year_of(const KTM *d) { return (int64_t)d->tm_year + 1900; }
static int64_t month_of(const KTM *d) { return (int64_t)d->tm_mon + 1; }

static int carried(const char *name) { return strpbrk(name, "\r\n") == nullptr; }

/* The unzip style's year: two digits where the date reader takes them back to this year (it
 * places them in a century around the current year, so 2019 stays '19', as lists written before
 * have it), else the whole year ('06-01-2045'), which it reads as written. The last answer is
 * kept: a list holds few years, in runs. */
struct YearForm {
    int64_t year;
    int two;   /* -1: nothing asked yet */
};

static int64_t zip_year(YearForm *f, int64_t year)
{
    if (f->two < 0 || f->year != year) {
        char text[32];
        snprintf(text, sizeof text, "01-01-%02d 00:00", (int)(year % 100 + 100) % 100);
        KTM back;
        structtm_from_datetime(&back, text);
        f->year = year;
        f->two = year >= 0 && (int64_t)back.tm_year + 1900 == year;
    }
    return f->two ? year % 100 : year;
}

int filelist_write_7zstyle_list(const FILELIST *fl, FILE *stream)
{
    int left_out = 0;
    for (uint64_t i = 0; i < fl->n; i++) {
        const FLENTRY *e = &fl->entry[i];
        if (!carried(e->name)) {
            left_out++;
            continue;
        }
        const KTM *d = &e->date;
        int dir = (e->attrib & KFILE_DIR) != 0;
        fprintf(stream, "%04" PRId64 "-%02" PRId64 "-%02d %02d:%02d:%02d %c...%c %12" PRId64 " x %s\n",
                year_of(d), month_of(d), d->tm_mday, d->tm_hour, d->tm_min, d->tm_sec,
                dir ? 'D' : '.', dir ? '.' : 'A', whole_bytes(e->size), e->name);
    }
    return ferror(stream) ? -1 : left_out;
}

int filelist_write_zipstyle_list(const FILELIST *fl, FILE *stream)
{
    int left_out = 0;
    YearForm form = {0, -1};
    for (uint64_t i = 0; i < fl->n; i++) {
        const FLENTRY *e = &fl->entry[i];
        const KTM *d = &e->date;
        if (!carried(e->name)) {
            left_out++;
            continue;
        }
        fprintf(stream, "%9" PRId64 " x x x %02" PRId64 "-%02d-%02" PRId64 " %02d:%02d x %s%s\n",
                whole_bytes(e->size), month_of(d), d->tm_mday, zip_year(&form, year_of(d)), d->tm_hour,
                d->tm_min, e->name, (e->attrib & KFILE_DIR) ? "/" : "");
    }
    return ferror(stream) ? -1 : left_out;
}

int filelist_write_tar_list(const FILELIST *fl, const char *path)
{
    KZFILE *h = kzopen(path, "wb");
    if (!h) return -1;
    int ok = 1, left_out = 0;
    for (uint64_t i = 0; i < fl->n && ok; i++) {
        const FLENTRY *e = &fl->entry[i];
        const KTM *d = &e->date;
        if (!carried(e->name)) {
            left_out++;
            continue;
        }
        char type = (e->attrib & KFILE_SYMLINK) ? 's' : (e->attrib & KFILE_DIR) ? 'd' : '-';
        ok = kzprintf(h, "%crwxrwxrwx 999/999 %15" PRId64 " %04" PRId64 "-%02" PRId64 "-%02d %02d:%02d:%02d %s%s\n",
                      type, whole_bytes(e->size), year_of(d), month_of(d), d->tm_mday, d->tm_hour,
                      d->tm_min, d->tm_sec, e->name, (e->attrib & KFILE_DIR) ? "/" : "") > 0;
    }
    if (kzclose(h) != 0) ok = 0;
    return ok ? left_out : -2;
}

/* File lists written as archive listings, in the line formats of 7z, unzip -v and tar -tv, so
 * that the listing reader (or a person) can read them again. Sizes are written as whole numbers
 * of 64 bits on every build (a 32-bit long would wrap at 2 GiB). */
#include "filelist/filelist_internal.h"

#include <inttypes.h>
#include <math.h>
#include <stdio.h>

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

int filelist_write_7zstyle_list(const FILELIST *fl, FILE *stream)
{
    for (uint64_t i = 0; i < fl->n; i++) {
        const FLENTRY *e = &fl->entry[i];
        const KTM *d = &e->date;
        int dir = (e->attrib & KFILE_DIR) != 0;
        fprintf(stream, "%04" PRId64 "-%02" PRId64 "-%02d %02d:%02d:%02d %c...%c %12" PRId64 " x %s\n",
                year_of(d), month_of(d), d->tm_mday, d->tm_hour, d->tm_min, d->tm_sec,
                dir ? 'D' : '.', dir ? '.' : 'A', whole_bytes(e->size), e->name);
    }
    return ferror(stream) ? -1 : 0;
}

int filelist_write_zipstyle_list(const FILELIST *fl, FILE *stream)
{
    for (uint64_t i = 0; i < fl->n; i++) {
        const FLENTRY *e = &fl->entry[i];
        const KTM *d = &e->date;
        fprintf(stream, "%9" PRId64 " x x x %02" PRId64 "-%02d-%02" PRId64 " %02d:%02d x %s%s\n",
                whole_bytes(e->size), month_of(d), d->tm_mday, year_of(d) % 100, d->tm_hour,
                d->tm_min, e->name, (e->attrib & KFILE_DIR) ? "/" : "");
    }
    return ferror(stream) ? -1 : 0;
}

int filelist_write_tar_list(const FILELIST *fl, const char *path)
{
    KZFILE *h = kzopen(path, "wb");
    if (!h) return -1;
    int ok = 1;
    for (uint64_t i = 0; i < fl->n && ok; i++) {
        const FLENTRY *e = &fl->entry[i];
        const KTM *d = &e->date;
        char type = (e->attrib & KFILE_SYMLINK) ? 's' : (e->attrib & KFILE_DIR) ? 'd' : '-';
        ok = kzprintf(h, "%crwxrwxrwx 999/999 %15" PRId64 " %04" PRId64 "-%02" PRId64 "-%02d %02d:%02d:%02d %s%s\n",
                      type, whole_bytes(e->size), year_of(d), month_of(d), d->tm_mday, d->tm_hour,
                      d->tm_min, d->tm_sec, e->name, (e->attrib & KFILE_DIR) ? "/" : "") > 0;
    }
    if (kzclose(h) != 0) ok = 0;
    return ok ? 0 : -2;
}

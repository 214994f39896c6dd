/* The member table of a Unix "!<arch>\n" archive (static libraries), read directly.
 *
 * The file is outside input and read as hostile: it is walked once from its start, every header
 * is checked before it is used (sizes in decimal digits and within the bytes left, so each header
 * starts after the last one; long-name references inside the table), and the first header that
 * fails a check ends the walk with the entries read so far. Nothing in the file can make the
 * reader seek backwards, allocate more than the file holds, or read past its end. */
#include "filelist/filelist_internal.h"
#include "klib/mem.h"
#include "platform/kplat.h"

#include <stdio.h>
#include <string.h>
#include <time.h>

namespace {

const size_t HEADER = 60;
const size_t LONGNAME = 255;   /* the longest name taken from the long-name table */
/* The latest moment the Windows run-time converts (3000-12-31 23:59:59 UTC); later ones count as
 * unconvertible on every build, so both builds read the same dates. */
const int64_t LAST_SECOND = 32535215999;

/* The field's text without the blanks that pad it (at most 16 bytes). */
void field(char *dst, const char *src, size_t width)
{
    while (width > 0 && src[width - 1] == ' ') width--;
    memcpy(dst, src, width);
    dst[width] = 0;
}

/* A decimal number of digits only (no sign, no blanks inside); -1 for anything else. */
int64_t decimal(const char *text)
{
    if (!*text) return -1;
    int64_t v = 0;
    for (const char *p = text; *p; p++) {
        if (*p < '0' || *p > '9') return -1;
        v = v * 10 + (*p - '0');   /* at most 12 digits: no overflow */
    }
    return v;
}

/* The member's date: the local time of its seconds, or 1 January 1970 00:00 local when they
 * cannot be converted. */
void member_date(KTM *date, const char *text)
{
    int64_t secs = decimal(text);
    struct tm local;
    time_t t = (time_t)secs;
    if (secs >= 0 && secs <= LAST_SECOND && localtime_r(&t, &local)) {
        ktm_from_tm(date, &local);
        return;
    }
    memset(date, 0, sizeof *date);
    date->tm_mday = 1;
    date->tm_year = 70;
    date->tm_wday = 4;   /* a Thursday */
}

/* Reads and drops n bytes; 0 when the file ends first. */
int skip(FILE *f, uint64_t n)
{
    char scrap[65536];
    while (n > 0) {
        size_t want = n < sizeof scrap ? (size_t)n : sizeof scrap;
        if (fread(scrap, 1, want, f) != want) return 0;
        n -= want;
    }
    return 1;
}

/* The walk over the members from the first header on; entries are appended to the list. */
void walk(FILELIST *fl, FILE *f, uint64_t filesize)
{
    char *table = nullptr;   /* the long-name table, with '/' and a terminator after its data */
    uint64_t tablelen = 0;
    uint64_t pos = 8;
    for (int first = 1; pos < filesize && filesize - pos >= HEADER; first = 0) {
        char h[HEADER];
        if (fread(h, 1, HEADER, f) != HEADER) break;

        char text[17];
        field(text, h + 48, 10);
        int64_t size = decimal(text);
        if (size < 0 || (uint64_t)size > filesize - pos - HEADER) break;
        uint64_t next = pos + HEADER + (uint64_t)size + ((uint64_t)size & 1);
        /* The padding byte may be missing after the last member. */
        uint64_t end = next > filesize ? filesize : next;

        char name[LONGNAME + 1];
        name[0] = 0;
        field(text, h, 16);
        if (text[0] == '/' && text[1] == '/' && text[2] == 0) {
            /* the long-name table: a later one replaces an earlier one */
            klm_mem_free(&table, "filelist_fill_from_ar");
            tablelen = 0;
            if (!klm_mem_alloc(&table, (uint64_t)size + 2, "filelist_fill_from_ar")) break;
            if (fread(table, 1, (size_t)size, f) != (size_t)size) break;
            table[size] = '/';
            table[size + 1] = 0;
            tablelen = (uint64_t)size;
            if (!skip(f, end - pos - HEADER - (uint64_t)size)) break;
            pos = next;
            continue;
        }
        if (text[0] == '/' && text[1] >= '0' && text[1] <= '9') {
            int64_t at = decimal(text + 1);
            if (at < 0 || !table || (uint64_t)at >= tablelen) break;
            const char *start = table + at;
            const char *end = (const char *)memchr(start, '/', (size_t)(tablelen + 1 - (uint64_t)at));
            size_t len = (size_t)(end - start);
            if (memchr(start, 0, len)) break;   /* a zero byte would cut the name */
            if (len <= LONGNAME) {
                memcpy(name, start, len);
                name[len] = 0;
            }   /* a longer name would have to be cut: the member gives no entry */
        } else if (first && (strcmp(text, "/") == 0 || strcmp(text, "/SYM64/") == 0)) {
            /* the symbol table, first when present: not a member */
        } else {
            if (memchr(h, 0, 16)) break;
            size_t len = 0;
            while (len < 16 && h[len] != '/') len++;
            memcpy(name, h, len);
            name[len] = 0;
        }

        if (name[0]) {
            FLENTRY e;
            e.name = name;
            field(text, h + 16, 12);
            member_date(&e.date, text);
            e.size = (double)size;
            e.attrib = 0;
            filelist_add_entry(fl, &e);
        }
        if (!skip(f, end - pos - HEADER)) break;
        pos = next;
    }
    klm_mem_free(&table, "filelist_fill_from_ar");
}

} // namespace

int filelist_fill_from_ar(FILELIST *fl, const char *path)
{
    filelist_clear(fl);
    /* Only a regular file is opened (a FIFO would hold the open); its size comes from the handle. */
    KPLAT_STAT st;
    if (kplat_stat(path, 1, &st) != 0 || st.kind != KPLAT_FILE) return -1;
    FILE *f = kplat_fopen(path, "rb");
    if (!f) return -1;
    if (kplat_stream_stat(f, &st) != 0 || st.kind != KPLAT_FILE || st.size <= 8) {
        fclose(f);
        return -1;
    }
    char magic[8];
    if (fread(magic, 1, 8, f) != 8) {
        fclose(f);
        return -2;
    }
    const char *expect = "!<arch>\n";
    for (int i = 0; i < 8; i++) {
        int a = magic[i], b = expect[i];
        if (a >= 'A' && a <= 'Z') a += 'a' - 'A';
        if (a != b) {
            fclose(f);
            return -3;
        }
    }
    /* The first header must at least be there as far as its size field. */
    if (st.size < 8 + 58) {
        fclose(f);
        return -4;
    }
    walk(fl, f, st.size);
    fclose(f);
    return 0;
}

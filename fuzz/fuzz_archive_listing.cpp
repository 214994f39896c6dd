/* The listing-line reader on arbitrary listings: whatever the lines hold, every entry it appends
 * has a name that fits the path buffer and is not empty, only the bits a listing can give, and a
 * date record in range where the conversion took it; a second read appends the same again. The
 * inner entry (as the archive runs call it) also fills a list without prefix and patterns, which
 * gets every member the first list got, and reads an archiver's listing only from its table. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "klib/filelist.h"
#include "filelist/listing_internal.h"

static void check(const FILELIST *fl, uint64_t from)
{
    if (fl->n > fl->nmax || fl->nchar > fl->ncharmax) abort();
    for (uint64_t i = from; i < fl->n; i++) {
        const FLENTRY *e = &fl->entry[i];
        size_t len = strlen(e->name);
        if (len == 0 || len >= KFILE_PATHMAX) abort();
        if (strchr(e->name, '/')) abort();
        if (e->attrib & ~(KFILE_DIR | KFILE_READONLY | KFILE_SYMLINK)) abort();
        if (e->date.tm_year < 69) abort();   /* 1970 at the latest, before the zone's offset */
        if (e->date.tm_wday < 0 || e->date.tm_wday > 6 || e->date.tm_yday < 0 || e->date.tm_yday > 365) abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2) return 0;
    /* The first byte picks the folders flag and whether a prefix and a pattern are used. */
    int folders = data[0] & 1;
    const char *prefix = (data[0] & 2) ? "sub\\pack.zip" : nullptr;
    const char *const exclude[] = {"*.tmp", ""};
    FILE *f = fmemopen((void *)(data + 1), size - 1, "rb");
    if (!f) return 0;
    KZFILE *h = kzuncompressed(f);

    FILELIST fl;
    filelist_init(&fl);
    int64_t first = filelist_fill_from_archive_ex(&fl, h, 0, folders, prefix, nullptr, (data[0] & 4) ? exclude : nullptr);
    if (first < 0 || (uint64_t)first != fl.n) abort();
    check(&fl, 0);
    rewind(f);
    int64_t second = filelist_fill_from_archive_ex(&fl, h, 1, folders, prefix, nullptr, (data[0] & 4) ? exclude : nullptr);
    if (second != first || fl.n != (uint64_t)(2 * first)) abort();
    for (uint64_t i = 0; i < (uint64_t)first; i++)
        if (strcmp(fl.entry[i].name, fl.entry[i + first].name) != 0 || fl.entry[i].size != fl.entry[i + first].size)
            abort();

    /* The inner entry: what the first list keeps (after an opening rule dropped what came
     * before), the raw list keeps too, in the same order. */
    rewind(f);
    FILELIST raw;
    filelist_init(&raw);
    int archiver = (data[0] & 8) != 0;
    int64_t inner = filelist__fill_from_listing(&fl, &raw, h, 0, folders, prefix, nullptr,
                                                (data[0] & 4) ? exclude : nullptr, archiver);
    if (inner < 0 || (uint64_t)inner != fl.n || raw.n < fl.n) abort();
    if (!archiver && (uint64_t)inner != (uint64_t)first) abort();
    check(&fl, 0);
    check(&raw, 0);
    for (uint64_t i = 0, j = 0; i < fl.n; i++, j++) {
        while (j < raw.n && !strstr(fl.entry[i].name, raw.entry[j].name)) j++;
        if (j == raw.n) abort();
    }
    fclose(f);
    filelist_free(&fl);
    filelist_free(&raw);
    return 0;
}

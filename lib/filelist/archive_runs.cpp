/* Archives as lists: the members of one archive, the scan's archive-as-folder step (with archives
 * inside archives), and a zip built from a list. The archivers themselves run in lib/archiver. */
#include "klib/filelist.h"
#include "klib/archiver.h"
#include "klib/ansi.h"
#include "klib/kfile.h"
#include "klib/kzfile.h"
#include "filelist/filelist_internal.h"
#include "filelist/listing_internal.h"
#include "platform/kplat.h"

#include <stdio.h>
#include <string.h>

/* How many archives the nested listing stands inside, beyond the one on disk. */
static int nest_depth;

int filelist_fill_from_zip(FILELIST *fl, const char *archive, const char *pattern)
{
    if (strlen(archive) >= KFILE_PATHMAX) return -1;
    int sevenz = kfile_filename_compare(kfile_ext(archive), "7z") == 0;
    if (filelist__list_archive(fl, NULL, archive, sevenz, NULL, NULL, NULL) < 0)
        return -1;   /* the list keeps what it had */
    kplat_path_copy(fl->dir, archive);
    if (pattern)
        filelist__keep_fast(fl, [pattern](const FLENTRY *e) { return kfile_wild_match(pattern, e->name) != 0; });
    return 0;
}

/* Level 3: lists each member of the archive that is an archive itself, from a copy extracted
 * into a temporary folder, under the folder part of prefix + member. */
static void add_nested(FILELIST *fl, int64_t start, const char *archive, const char *prefix,
                       const FILELIST *members, const char *const *include,
                       const char *const *exclude, int mode)
{
    if (nest_depth + 1 >= FILELIST_ARCHIVE_DEPTH) return;   /* deeper: not openable */
    for (uint64_t i = 0; i < members->n; i++) {
        const char *name = members->entry[i].name;
        char copy[KFILE_PATHMAX], inner[KFILE_PATHMAX], rel[KFILE_PATHMAX];
        if (!kfile_is_archive(name)) continue;
        if (!kfile_fullname(inner, prefix, name)[0] || !kfile_basepath(rel, inner)[0]) continue;
        if (!archive_extract(archive, name, copy)) continue;
        nest_depth++;
        filelist_recursive_archive_add(fl, start, rel, copy, include, exclude, 3, mode);
        nest_depth--;
        kfile_remove_file_plus_parent_dir(copy);
    }
}

int64_t filelist_recursive_archive_add(FILELIST *fl, int64_t start, const char *relfolder,
                                       const char *archive, const char *const *include,
                                       const char *const *exclude, int level, int mode)
{
    char prefix[KFILE_PATHMAX], base[KFILE_PATHMAX];
    if (!kfile_basespec(base, archive)[0] || !kfile_fullname(prefix, relfolder, base)[0]) return -1;

    /* One read of the listing gives the entries (prefix and patterns) and, at level 3, the
     * members as the archive names them, to look into. */
    FILELIST own, members;
    filelist_init(&own);
    filelist_init(&members);
    if (filelist__list_archive(&own, level >= 3 ? &members : NULL, archive, !kfile_is_zipfile(archive),
                               prefix, include, exclude) < 0) {
        filelist_free(&own);
        filelist_free(&members);
        return -1;
    }
    if (level >= 3) add_nested(fl, start, archive, prefix, &members, include, exclude, mode);
    filelist_free(&members);
    for (uint64_t i = 0; i < own.n; i++) filelist_add_entry(fl, &own.entry[i]);
    int64_t n = (int64_t)own.n;
    filelist_free(&own);
    return n;
}

/* Moves an existing zip aside under a fresh name in its folder; 1 done (its name in `aside`). */
static int move_aside(const char *zip, char *aside)
{
    char folder[KFILE_PATHMAX];
    if (!kfile_basepath(folder, zip)[0]) return 0;
    for (int attempt = 0; attempt < 10; attempt++) {
        const char *name = kfile_tempname(folder, "zipold");
        if (!name[0] || !kplat_path_copy(aside, name)) return 0;
        if (kfile_rename_utf8(zip, aside) == 0) return 1;   /* never replaces what took the name */
    }
    aside[0] = 0;
    return 0;
}

/* The names, one per line with '/' between their parts (what zip takes on every system), into
 * the file; 1 when all were written and the file closed. A name holding a line break would reach
 * zip as two other names: it is left out. */
static int write_names(const FILELIST *fl, const char *path)
{
    FILE *f = kplat_fopen(path, "wb");
    if (!f) return 0;
    int ok = 1;
    for (uint64_t i = 0; i < fl->n && ok; i++) {
        if (strpbrk(fl->entry[i].name, "\r\n")) continue;
        for (const char *p = fl->entry[i].name; *p && ok; p++)
            ok = fputc(*p == '\\' ? '/' : *p, f) != EOF;
        ok = ok && fputc('\n', f) != EOF;
    }
    return fclose(f) == 0 && ok;
}

/* 1 when the file's bytes have reached the disk. */
static int synced(const char *path)
{
    FILE *f = kplat_fopen(path, "r+b");
    if (!f) return 0;
    int ok = kplat_stream_sync(f) == 0;
    return fclose(f) == 0 && ok;
}

int filelist_create_zipfile(const FILELIST *fl, const char *zip, FILE *messages)
{
    char path[KFILE_PATHMAX], folder[KFILE_PATHMAX], names[KFILE_PATHMAX], aside[KFILE_PATHMAX] = "";
    char out[KFILE_PATHMAX], err[KFILE_PATHMAX];
    if (!kplat_path_copy(path, zip) || !kfile_make_absolute(path)[0]) {
        nprintf(messages, "make zipfile:  File %s not created.\n", zip);
        return -3;
    }
    /* The old zip stays until a new one is there: moved aside, put back on failure. */
    if (kfile_status(path) == 1 && !move_aside(path, aside)) {
        nprintf(messages, "make zipfile:  %s already exists.\n", path);
        return -1;
    }
    if (kfile_status(path) != 0) {
        if (aside[0]) kfile_rename_utf8(aside, path);
        nprintf(messages, "make zipfile:  %s already exists.\n", path);
        return -1;
    }
    if (!kplat_path_copy(folder, fl->dir) || !kfile_make_absolute(folder)[0]
        || !kfile_fullname(out, folder, "z1.out")[0] || !kfile_fullname(err, folder, "z1.err")[0]) {
        if (aside[0]) kfile_rename_utf8(aside, path);
        nprintf(messages, "make zipfile:  File %s not created.\n", path);
        return -3;
    }
    if (!kfile_make_temp(names, NULL, "kzip", 0) || !write_names(fl, names)) {
        if (names[0]) kfile_remove_utf8(names);
        if (aside[0]) kfile_rename_utf8(aside, path);
        nprintf(messages, "make zipfile:  Cannot open temp file %s.\n", names);
        return -2;
    }
    archiver_zip_build(path, names, folder, out, err);
    kfile_remove_utf8(names);
    if (kfile_status(path) == 1) {
        /* the old zip goes only once the new one is on the disk */
        if (aside[0] && synced(path)) kfile_remove_utf8(aside);
        return 0;
    }
    if (aside[0]) kfile_rename_utf8(aside, path);
    nprintf(messages, "make zipfile:  File %s not created.\n", path);
    return -3;
}

/* File lists: removing entries by pattern, hush marker, size or sub-folder, and rewriting every
 * name (another folder, backslashes). */
#include "filelist/filelist_internal.h"

#include <string.h>

static bool matches_any(const char *const *patterns, const char *name)
{
    for (int i = 0; patterns && patterns[i] && patterns[i][0]; i++)
        if (kfile_wild_match(patterns[i], name)) return true;
    return false;
}

int64_t filelist_filter(FILELIST *fl, const char *const *include, const char *const *exclude)
{
    if (fl->n == 0) return 0;
    bool anyinclude = include && include[0] && include[0][0];
    return (int64_t)filelist__drop_compacting(fl, [=](const FLENTRY *e) {
        if (matches_any(exclude, e->name)) return true;
        return anyinclude && !matches_any(include, e->name);
    });
}

int64_t filelist_keep_only(FILELIST *fl, const char *pattern)
{
    return (int64_t)filelist__drop_compacting(fl, [=](const FLENTRY *e) {
        return !kfile_wild_match(pattern, e->name);
    });
}

void filelist_keep_only_fast(FILELIST *fl, const char *pattern)
{
    filelist__keep_fast(fl, [=](const FLENTRY *e) { return kfile_wild_match(pattern, e->name) != 0; });
}

int64_t filelist_remove(FILELIST *fl, const char *pattern)
{
    return (int64_t)filelist__drop_compacting(fl, [=](const FLENTRY *e) {
        return kfile_wild_match(pattern, e->name) != 0;
    });
}

void filelist_remove_fast(FILELIST *fl, const char *pattern)
{
    filelist__keep_fast(fl, [=](const FLENTRY *e) { return !kfile_wild_match(pattern, e->name); });
}

/* Whether a hush marker keeps the entry's folder out of lists. A full path too long to form
 * cannot be asked about and is kept: only a marker that was seen removes anything. */
static bool hushed(const FILELIST *fl, const FLENTRY *e)
{
    char path[KFILE_PATHMAX];
    kfile_fullname(path, fl->dir, e->name);
    return path[0] && kfile_hushit(path) != 0;
}

int64_t filelist_hushlist(FILELIST *fl)
{
    return (int64_t)filelist__drop_compacting(fl, [=](const FLENTRY *e) { return hushed(fl, e); });
}

void filelist_hushlist_fast(FILELIST *fl)
{
    filelist__keep_fast(fl, [=](const FLENTRY *e) { return !hushed(fl, e); });
}

void filelist_remove_files_larger_than(FILELIST *fl, double limit)
{
    if (!(limit > 0)) return;
    filelist__keep_fast(fl, [=](const FLENTRY *e) { return e->size <= limit; });
}

static int lower(int c)
{
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

/* The first n bytes of a and b are the same but for the case of ASCII letters. */
static bool same_start(const char *a, const char *b, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        if (lower((unsigned char)a[i]) != lower((unsigned char)b[i])) return false;
        if (!a[i]) return true;
    }
    return true;
}

int filelist_chdir_fast(FILELIST *fl, const char *sub)
{
    size_t len = strlen(sub), len0 = len;
    if (len >= KFILE_PATHMAX) return 0;
    char prefix[KFILE_PATHMAX + 1];
    memcpy(prefix, sub, len + 1);
    if (len == 0 || prefix[len - 1] != '\\') {
        prefix[len++] = '\\';
        prefix[len] = 0;
    }
    memmove(fl->dir, sub, len0 + 1);  /* sub may be the dir itself */
    filelist__keep_fast(fl, [&](const FLENTRY *e) { return same_start(e->name, prefix, len); });
    for (uint64_t i = 0; i < fl->n; i++) {
        char *name = fl->entry[i].name;
        memmove(name, name + len, strlen(name + len) + 1);
    }
    return 1;
}

/* rel := dir joined with name, dots removed, relative to folder; false when a step does not fit
 * its buffer (the path functions leave an empty text then; an empty name is right only for the
 * folder itself, written with a trailing separator). */
static bool relative_name(char *rel, char *full, const char *dir, const char *name,
                          const char *folder)
{
    kfile_fullname(full, dir, name);
    if (!full[0]) return !dir[0] && !name[0];
    kfile_remove_dots(full);
    kfile_relative_basename(rel, full, folder);
    size_t len = strlen(full);
    return rel[0] || (len > 0 && kfile_eitherslash((unsigned char)full[len - 1]));
}

int64_t filelist_redir(FILELIST *fl, const char *folder)
{
    if (strlen(folder) >= KFILE_PATHMAX) return -1;
    char full[KFILE_PATHMAX], rel[KFILE_PATHMAX];
    int64_t dropped = 0;
    uint64_t i = 0;
    while (i < fl->n) {
        const char *name = fl->entry[i].name;
        if (relative_name(rel, full, fl->dir, name, folder)) {
            filelist_new_entry_name(fl, (int64_t)i, rel);
            i++;
            continue;
        }
        /* A cut name would name another file: the entry leaves the list instead. */
        memmove(&fl->entry[i], &fl->entry[i + 1], (fl->n - i - 1) * sizeof(FLENTRY));
        fl->n--;
        dropped++;
    }
    memmove(fl->dir, folder, strlen(folder) + 1);  /* folder may be the dir itself */
    return dropped;
}

void filelist_reslash(FILELIST *fl)
{
    kfile_reslash(fl->dir);
    for (uint64_t i = 0; i < fl->n; i++) kfile_reslash(fl->entry[i].name);
}

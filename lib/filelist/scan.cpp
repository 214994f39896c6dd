/* File lists: the two-pass disk scan, its pattern tests, wildcards in the folder part, and the
 * post-passes over scanned lists (link targets, folder dates). */
#include "filelist/filelist_internal.h"

#include <stdio.h>
#include <string.h>

#include <vector>

/* Module storage of the running scan (one scan at a time): the folder part and pattern of
 * filelist_fill_from_disk_1, the empty text that ends its one-pattern lists, and the entry under
 * construction. */
static char scanfolder[KFILE_PATHMAX];
static char scanpattern[KFILE_PATHMAX];
static const char noname[1] = "";
static FLENTRY building;

static int list_empty(const char *const *list)
{
    return !list || !list[0] || !list[0][0];
}

static int is_dot_or_dotdot(const char *name)
{
    return strcmp(name, ".") == 0 || strcmp(name, "..") == 0;
}

/* A match the library can name exactly: its name holds no separator (a backslash is an ordinary
 * character in a POSIX name, but a separator here, so such a name would address another file) and
 * its full path is the search folder and the whole name, uncut, within the path buffer. */
static int match_usable(const KFILE *k)
{
    size_t name = strlen(k->name), dir = strlen(k->dir), full = strlen(k->fullname);
    if (name == 0 || name >= KFILE_PATHMAX - 1 || strpbrk(k->name, "\\/")) return 0;
    size_t sep = dir > 0 && !kfile_eitherslash((unsigned char)k->dir[dir - 1]) ? 1 : 0;
    return dir + sep + name == full && full < KFILE_PATHMAX;
}

/* The match's name relative to the list's folder. */
static void relative_name(char *rel, const FILELIST *fl, const KFILE *k)
{
    memcpy(rel, k->fullname, strlen(k->fullname) + 1);
    kfile_unique_part(rel, fl->dir);
}

int filelist_use_file(const char *name, const char *const *include, const char *const *exclude)
{
    if (exclude)
        for (int i = 0; exclude[i] && exclude[i][0]; i++)
            if (kfile_wild_match(exclude[i], name)) return 0;
    if (list_empty(include)) return -1;
    for (int i = 0; include[i] && include[i][0]; i++)
        if (kfile_wild_match(include[i], name)) return -1;
    return 0;
}

int filelist_conditionally_add_file(FILELIST *fl, const KFILE *k, const char *const *include,
                                    const char *const *exclude, int64_t *running, int64_t *added,
                                    int link)
{
    char rel[KFILE_PATHMAX];
    relative_name(rel, fl, k);
    if (!filelist_use_file(rel, include, exclude)) return 0;
    building.name = rel;
    building.date = k->date;
    building.size = (k->attrib & KFILE_DIR) ? 0 : k->size;
    building.attrib = k->attrib | (link ? KFILE_SYMLINK : 0);
    filelist_add_entry(fl, &building);
    (*running)++;
    (*added)++;
    return 1;
}

int filelist_dir_name_match(const char *pattern, const char *name)
{
    size_t len = strlen(pattern);
    if (len > 2 && pattern[len - 1] == '*' && kfile_eitherslash((unsigned char)pattern[len - 2])) {
        char stem[KFILE_PATHMAX];
        if (len - 2 >= sizeof stem) return 0;
        memcpy(stem, pattern, len - 2);
        stem[len - 2] = 0;
        return kfile_wild_match(stem, name) ? 1 : 0;
    }
    return len > 0 && pattern[len - 1] == '*' && kfile_wild_match(pattern, name) ? 1 : 0;
}

int filelist_dir_excluded(const char *name, const char *const *, const char *const *exclude)
{
    if (exclude)
        for (int i = 0; exclude[i] && exclude[i][0]; i++)
            if (filelist_dir_name_match(exclude[i], name)) return -1;
    return 0;
}

int64_t filelist_disk_fill(FILELIST *fl, int64_t start, const char *folder,
                           const char *const *include, const char *const *exclude, int level,
                           int mode)
{
    int64_t running = start, added = 0;
    char path[KFILE_PATHMAX];

    if (level >= 2 && kfile_is_archive(folder)) {
        kfile_basepath(path, folder);
        kfile_unique_part(path, fl->dir);
        return filelist_recursive_archive_add(fl, start, path, folder, include, exclude, level, mode);
    }

    /* At level 0 a single include pattern goes to the directory search itself. */
    char pattern[KFILE_PATHMAX];
    int single = !list_empty(include) && !include[1][0];
    kfile_fullname(pattern, folder, level == 0 && single ? include[0] : "*");
    if (!pattern[0]) return 0;  /* the folder's path does not fit */

    /* The descent pass works on the folder matches of this first search, kept in search order,
     * instead of searching (and stating every entry) a second time. */
    std::vector<KFILE> descend;
    KFILE k;
    for (int more = kfile_findfirst(pattern, &k); more; more = kfile_findnext(&k)) {
        if (is_dot_or_dotdot(k.name) || !match_usable(&k)) continue;
        int dir = (k.attrib & KFILE_DIR) != 0, link = (k.attrib & KFILE_SYMLINK) != 0;
        if (level > 0 && !link && (dir || (level >= 2 && kfile_is_archive(k.fullname)))) descend.push_back(k);
        if (dir && link) {
            /* A link to a folder is listed like a file and never entered. */
            if (level >= 2 && kfile_is_archive(k.fullname)) continue;
            filelist_conditionally_add_file(fl, &k, include, exclude, &running, &added, 1);
        } else if (dir) {
            if (level == 0 && mode == FILELIST_ALL_FOLDERS)
                filelist_conditionally_add_file(fl, &k, include, exclude, &running, &added, 0);
        } else {
            if (level >= 2 && kfile_is_archive(k.fullname)) continue;  /* the descent lists it */
            if (!kfile_is_regular_file(&k)) continue;
            filelist_conditionally_add_file(fl, &k, include, exclude, &running, &added, 0);
        }
    }
    kfile_findclose(&k);
    if (level == 0) return added;

    for (const KFILE &k : descend) {
        /* Links are never followed; only folders (and archives at level 2 and up) are here. */
        char rel[KFILE_PATHMAX];
        relative_name(rel, fl, &k);
        if (filelist_dir_excluded(rel, nullptr, exclude)) continue;

        /* The sub-folder's own search pattern must fit as well, or it is skipped whole. */
        char probe[KFILE_PATHMAX];
        if (!kfile_fullname(path, folder, k.name)[0] || !kfile_fullname(probe, path, "*")[0]) continue;

        int64_t c = filelist_disk_fill(fl, running, path, include, exclude, level, mode);
        if (c > 0 && mode == FILELIST_ALL_FOLDERS) {
            building.name = rel;
            building.date = k.date;
            building.size = (k.attrib & KFILE_DIR) ? 0 : k.size;
            building.attrib = k.attrib;
            filelist_add_entry(fl, &building);
            running += c + 1;
            added += c + 1;
        } else if (c != 0) {
            running += c;
            added += c;
        } else if (mode == FILELIST_ALL_FOLDERS || mode == FILELIST_BARE_FOLDERS ||
                   (mode == FILELIST_EMPTY_FOLDERS && kfile_dir_is_empty(path) == 1)) {
            filelist_conditionally_add_file(fl, &k, include, exclude, &running, &added, 0);
        }
    }
    return added;
}

int64_t filelist_fill_from_disk(FILELIST *fl, const char *folder, const char *const *include,
                                const char *const *exclude, int level, int mode)
{
    kfile_noslash(fl->dir, folder);
    filelist_clear(fl);
    return filelist_disk_fill(fl, 0, folder, include, exclude, level, mode);
}

void filelist_fill_from_disk_1(FILELIST *fl, const char *path, int level, int mode)
{
    int fits = strlen(path) < KFILE_PATHMAX;
    kfile_basepath(scanfolder, fits ? path : "");
    kfile_basespec(scanpattern, fits ? path : "");
    while (fits && strpbrk(scanfolder, "*?")) {
        size_t len = strlen(scanfolder);
        if (len > 0 && scanfolder[len - 1] == '\\') scanfolder[--len] = 0;
        char *cut = strrchr(scanfolder, '\\');
        const char *moved = cut ? cut + 1 : scanfolder;
        char joined[KFILE_PATHMAX];
        int w = snprintf(joined, sizeof joined, "%s%c%s", moved, '\\', scanpattern);
        if (w < 0 || (size_t)w >= sizeof joined) {
            fits = 0;  /* a cut pattern would select other names */
            break;
        }
        memcpy(scanpattern, joined, (size_t)w + 1);
        if (cut) cut[1] = 0;
        else scanfolder[0] = 0;
    }
    const char *include[2] = {scanpattern, noname};
    const char *exclude[1] = {noname};
    if (!fits) {
        kfile_noslash(fl->dir, scanfolder);
        filelist_clear(fl);
        return;
    }
    filelist_fill_from_disk(fl, scanfolder, include, exclude, level, mode);
}

void filelist_convert_symlink_sizes(FILELIST *fl)
{
    char path[KFILE_PATHMAX];
    for (uint64_t i = 0; i < fl->n; i++) {
        FLENTRY *e = &fl->entry[i];
        if (!(e->attrib & KFILE_SYMLINK)) continue;
        if (!kfile_fullname(path, fl->dir, e->name)[0]) continue;
        double size = kfile_symlink_size(path);
        if (size > 0) e->size = size;
        KTM date;
        if (kfile_symlink_date(path, &date) != 0) e->date = date;
    }
}

void filelist_date_recursively(FILELIST *fl)
{
    FILELIST work;
    filelist_init(&work);
    char below[KFILE_PATHMAX], path[KFILE_PATHMAX];
    uint64_t i = 0;
    while (i < fl->n) {
        FLENTRY *e = &fl->entry[i];
        if ((e->attrib & (KFILE_DIR | KFILE_SYMLINK)) != KFILE_DIR) {
            i++;
            continue;
        }
        if (!kfile_fullname(below, e->name, "*")[0] || !kfile_fullname(path, fl->dir, below)[0]) {
            i++;  /* cannot be named, so cannot be judged: left as it is */
            continue;
        }
        filelist_fill_from_disk_1(&work, path, FILELIST_LEVEL_TREE, FILELIST_FILES_ONLY);
        if (work.n > 0) {
            filelist_sort_by_date(&work);
            e->date = work.entry[work.n - 1].date;
            i++;
        } else {
            /* Entries only: the name text stays in the block, still counted in nchar. */
            memmove(e, e + 1, (fl->n - i - 1) * sizeof(FLENTRY));
            fl->n--;
        }
    }
    filelist_free(&work);
}

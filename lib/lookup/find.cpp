/* Finding files by name: the newest match of a pattern, the newest usable copy in a folder, and
 * the chain of places searched for a file. */
#include "klib/filelist.h"
#include "klib/kfile.h"
#include "klib/ksys.h"
#include "klib/lookup.h"
#include "platform/kplat.h"
#include "lookup/lookup_internal.h"

#include <string.h>

/* dst := src when it fits a path buffer (1); else 0 with dst emptied. */
static int copy_path(char *dst, const char *src)
{
    size_t n = strlen(src);
    if (n >= KFILE_PATHMAX) {
        dst[0] = 0;
        return 0;
    }
    memmove(dst, src, n + 1);
    return 1;
}

/* dst := the list's folder joined with the entry's name; 0 when it does not fit. */
static int entry_path(char *dst, const FILELIST *fl, const FLENTRY *e)
{
    return kfile_fullname(dst, fl->dir, e->name)[0] != 0;
}

FILE *kfile_open_most_recent(char *pattern, const char *mode, int level)
{
    FILELIST fl;
    filelist_init(&fl);
    filelist_fill_from_disk_1(&fl, pattern, level, FILELIST_FILES_ONLY);
    char path[KFILE_PATHMAX];
    int found = 0;
    if (fl.n > 0) {
        filelist_sort_by_date(&fl);
        found = entry_path(path, &fl, &fl.entry[fl.n - 1]);
    }
    filelist_free(&fl);
    if (!found) return nullptr;
    strcpy(pattern, path);
    return kplat_fopen(pattern, mode);
}

/* The last part of a path. */
static const char *last_part(const char *path)
{
    const char *r = path;
    for (const char *p = path; *p; p++)
        if (*p == '\\' || *p == '/') r = p + 1;
    return r;
}

int kfile_smartfind(char *fullname, const char *name, const char *where, int recurse)
{
    FILELIST fl;
    char path[KFILE_PATHMAX];
    filelist_init(&fl);
    if (strchr(where, '*')) {
        /* Each folder that matches, last first; the first with a usable file wins. */
        filelist_fill_from_disk_1(&fl, where, FILELIST_LEVEL_FOLDER, FILELIST_ALL_FOLDERS);
        int result = -3;
        for (uint64_t i = fl.n; i-- > 0 && result != 0;)
            if ((fl.entry[i].attrib & KFILE_DIR) && entry_path(path, &fl, &fl.entry[i]) &&
                kfile_smartfind(fullname, name, path, recurse) == 0)
                result = 0;
        filelist_free(&fl);
        return result;
    }
    if (kfile_status(where) != 2) return -1;
    if (!kfile_fullname(path, where, "*")[0]) return -2;
    filelist_fill_from_disk_1(&fl, path, recurse ? FILELIST_LEVEL_TREE : FILELIST_LEVEL_FOLDER,
                              FILELIST_FILES_ONLY);
    filelist_sort_by_date(&fl);
    /* Newest first: among copies of a library the newest one this process can use. */
    int result = -2;
    for (uint64_t i = fl.n; i-- > 0;) {
        const FLENTRY *e = &fl.entry[i];
        if (kfile_filename_compare(last_part(e->name), name) != 0) continue;
        if (entry_path(path, &fl, e) && lookup__usable(path)) {
            strcpy(fullname, path);
            result = 0;
            break;
        }
    }
    filelist_free(&fl);
    return result;
}

/* The folder of a path: cut after its last separator (kept); "" when there is none. */
static void folder_of(char *dst, const char *path)
{
    kfile_basepath(dst, path);
}

int kfile_find_file(char *fullname, const char *name, const char *const *folders, const char *drives,
                    int use_path, int use_cwd, int use_exedir, const char *envvar)
{
    char letters[32] = "", place[KFILE_PATHMAX];
    if (drives && drives[0]) {
        strncpy(letters, drives, 31);
        letters[31] = 0;
    } else if (envvar && envvar[0]) {
        const char *value = kfile_getenv(envvar);
        if (value && copy_path(place, value)) {
            if (kfile_status(place) == 2) {
                if (kfile_smartfind(fullname, name, place, 0) == 0) return 0;
            } else {
                folder_of(place, value);
                if (place[0] && kfile_status(place) == 2 && kfile_smartfind(fullname, name, place, 0) == 0)
                    return 0;
            }
        }
    }
    if (use_path && ksys_which(place, name) && kfile_filename_compare(last_part(place), name) == 0 &&
        lookup__usable(place)) {
        strcpy(fullname, place);
        return 0;
    }
    if (use_cwd && kfile_get_wd()[0] && copy_path(place, kfile_get_wd()) &&
        kfile_smartfind(fullname, name, place, 0) == 0)
        return 0;
    if (use_exedir && ksys_full_exe_name(place)[0]) {
        folder_of(place, place);
        if (place[0] && kfile_smartfind(fullname, name, place, 0) == 0) return 0;
    }
    if (!folders) return -99;
    /* With no drive list every entry is searched once, as written. */
    size_t passes = letters[0] ? strlen(letters) : 1;
    for (size_t d = 0; d < passes; d++) {
        for (int i = 0; folders[i] && folders[i][0]; i++) {
            const char *entry = folders[i];
            int tree = entry[0] == '+';
            if (tree) entry++;
            int own_drive = entry[0] && entry[1] == ':';
            if (own_drive || !letters[0]) {
                if (d > 0 || !copy_path(place, entry)) continue;
            } else {
                const char prefix[3] = {letters[d], ':', 0};
                if (strlen(entry) + 2 >= KFILE_PATHMAX) continue;
                strcpy(place, prefix);
                strcat(place, entry);
            }
            if (kfile_smartfind(fullname, name, place, tree) == 0) return 0;
        }
    }
    return -99;
}

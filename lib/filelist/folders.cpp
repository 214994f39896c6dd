/* File lists built from folders: those of the program search path, those found at a path, and
 * the files inside each folder of another list. */
#include "filelist/filelist_internal.h"
#include "klib/mem.h"
#include "klib/string.h"
#include "platform/kplat.h"

#include <stdlib.h>
#include <string.h>

void filelist_add_path_dirs(FILELIST *fl)
{
    char *path = nullptr;
    if (kplat_getenv_alloc("PATH", &path) != 0) return;   /* unset, or not valid text */
    char element[KFILE_PATHMAX];
    for (const char *p = path;;) {
        const char *end = strchr(p, KPLAT_PATH_LIST_SEP);
        size_t len = end ? (size_t)(end - p) : strlen(p);
        /* An element cut to fit would name another folder: one too long is passed over. */
        if (len < KFILE_PATHMAX) {
            memcpy(element, p, len);
            element[len] = 0;
            clean_line(element);
            if (element[0] && kfile_status(element) == 2) {
                FLENTRY e = {};
                e.name = element;
                kfile_date(element, &e.date);
                e.size = kfile_size(element);
                e.attrib = KFILE_DIR;
                filelist_add_entry(fl, &e);
            }
        }
        if (!end) break;
        p = end + 1;
    }
    free(path);
}

/* Appends every entry of the work list, named by full path; one whose full path does not fit is
 * passed over (a cut path would name another file). With dirs_only only folder entries. */
static void add_full_paths(FILELIST *fl, const FILELIST *work, bool dirs_only)
{
    char full[KFILE_PATHMAX];
    for (uint64_t i = 0; i < work->n; i++) {
        const FLENTRY *w = &work->entry[i];
        if (dirs_only && !(w->attrib & KFILE_DIR)) continue;
        kfile_fullname(full, work->dir, w->name);
        if (!full[0]) continue;
        filelist_add_entry_ex(fl, w, full);
    }
}

void filelist_add_dirs_only(FILELIST *fl, const char *path)
{
    FILELIST work;
    filelist_init(&work);
    filelist_fill_from_disk_1(&work, path, FILELIST_LEVEL_FOLDER, FILELIST_ALL_FOLDERS);
    add_full_paths(fl, &work, true);
    filelist_free(&work);
}

void filelist_fill_from_dirs(FILELIST *fl, const FILELIST *folders, const char *pattern)
{
    filelist_clear(fl);
    fl->dir[0] = 0;
    char path[KFILE_PATHMAX];
    FILELIST work;
    for (uint64_t i = 0; i < folders->n; i++) {
        kfile_fullname(path, folders->entry[i].name, pattern);
        if (!path[0]) continue;
        filelist_init(&work);
        filelist_fill_from_disk_1(&work, path, FILELIST_LEVEL_FOLDER, FILELIST_FILES_ONLY);
        add_full_paths(fl, &work, false);
        filelist_free(&work);
    }
}

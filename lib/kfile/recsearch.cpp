/* Recursive search: a walk of a folder tree one file at a time, kept in the caller's record as a
 * chain of heap levels, one per folder being walked. */
#include "klib/kfile.h"
#include "klib/mem.h"
#include "kfile/kfile_internal.h"
#include "platform/kplat.h"

#include <string.h>

static int is_dot_or_dotdot(const char *name)
{
    return strcmp(name, ".") == 0 || strcmp(name, "..") == 0;
}

/* Releases the last level of the chain, closing its search. */
static void free_last(KFILEREC *rec)
{
    KFILELEVEL **at = &rec->levels;
    while ((*at)->next) at = &(*at)->next;
    KFILELEVEL *last = *at;
    kfile_findclose(&last->find);
    *at = nullptr;
    klm_mem_free(&last, "kfile_recfreelast");
}

void kfile_recfindclose(KFILEREC *rec)
{
    while (rec->levels) free_last(rec);
}

/* A new level with its search not started, appended to the chain; 0 when it cannot be had. */
static int add_level(KFILEREC *rec, KFILELEVEL *parent)
{
    KFILELEVEL *level = nullptr;
    if (!klm_mem_alloc(&level, sizeof *level, "kfile_recaddone")) return 0;
    /* The zero-filled block is a closed search with state 0. */
    kfile_findclose(&level->find);
    if (parent)
        parent->next = level;
    else
        rec->levels = level;
    return 1;
}

/* The folder a level walks: the starting folder, or the match of the level above. */
static const char *level_folder(const KFILEREC *rec, const KFILELEVEL *parent)
{
    return parent ? parent->find.fullname : rec->root;
}

/* Starts the level's search of the folder for `spec`; 0 when nothing matches or the pattern would
 * not fit (a folder beyond the path limit is walked as an empty one). */
static int start_search(const char *folder, const char *spec, KFILE *k, int dirs_only)
{
    char pattern[KFILE_PATHMAX];
    if (!kfile_fullname(pattern, folder, spec)[0]) {
        kfile_findclose(k);
        return 0;
    }
    return kfile__findfirst_ex(pattern, k, dirs_only);
}

/* 1 when the level's folder is the object `id`. The identity of a level is read once, by name. */
static int level_is(const KFILEREC *rec, const KFILELEVEL *parent, KFILELEVEL *level, const KPLAT_STAT *id)
{
    if (!level->id_known) {
        const char *folder = level_folder(rec, parent);
        KPLAT_STAT st;
        if (kplat_stat(folder[0] ? folder : ".", 1, &st) != 0) return 0;
        level->volume = st.volume;
        level->index = st.index;
        level->id_known = 1;
    }
    return level->volume == id->volume && level->index == id->index;
}

/* Whether the walk may enter the subfolder that is the current match of `last`: its patterns
 * have to fit the path buffers, and a link must not lead back to a folder the walk is inside
 * (with two such links in one folder the walk would otherwise double at every level). */
static int may_enter(const KFILEREC *rec, const KFILE *k)
{
    size_t len = strlen(k->fullname), spec = strlen(rec->spec);
    if (len + 1 + (spec > 1 ? spec : 1) >= KFILE_PATHMAX) return 0;
    if (!(k->attrib & KFILE_SYMLINK)) return 1;
    KPLAT_STAT id;
    if (kplat_stat(k->fullname, 1, &id) != 0) return 0;
    const KFILELEVEL *parent = nullptr;
    for (KFILELEVEL *l = rec->levels; l; parent = l, l = l->next)
        if (level_is(rec, parent, l, &id)) return 0;
    return 1;
}

int kfile_recfindnext(KFILEREC *rec)
{
    while (rec->levels) {
        KFILELEVEL *parent = nullptr, *last = rec->levels;
        while (last->next) {
            parent = last;
            last = last->next;
        }
        KFILE *k = &last->find;
        int found;
        switch (last->state) {
        case 0:
            last->state = 1;
            found = start_search(level_folder(rec, parent), rec->spec, k, 0);
            break;
        case 2:
            last->state = 3;
            found = start_search(level_folder(rec, parent), "*", k, 1);
            break;
        default:
            found = kfile_findnext(k);
            break;
        }
        int descended = 0;
        for (; found; found = kfile_findnext(k)) {
            int folder = (k->attrib & KFILE_DIR) != 0;
            if (last->state == 1 && !folder) {
                strcpy(rec->fullname, k->fullname);
                strcpy(rec->name, k->name);
                strcpy(rec->dir, k->dir);
                strcpy(rec->relname, k->fullname);
                kfile_unique_part(rec->relname, rec->root);
                return 1;
            }
            if (last->state == 3 && folder && rec->recurse && !is_dot_or_dotdot(k->name) && may_enter(rec, k)) {
                if (!add_level(rec, last)) {
                    kfile_recfindclose(rec);
                    return -1;
                }
                descended = 1;
                break;
            }
        }
        if (descended) continue;
        /* The pass is over: the file pass goes on to the folder pass (when there is one), the
         * folder pass ends the level and the parent resumes where it stood. */
        kfile_findclose(k);
        if (last->state == 1 && rec->recurse)
            last->state = 2;
        else
            free_last(rec);
    }
    return 0;
}

int kfile_recfindfirst(const char *pattern, KFILEREC *rec, int recurse)
{
    rec->recurse = recurse;
    rec->levels = nullptr;
    if (!kplat_path_copy(rec->root, pattern)) return 0;
    kfile_basespec(rec->spec, pattern);
    kfile_basepath(rec->root, pattern);
    if (!add_level(rec, nullptr)) return -1;
    return kfile_recfindnext(rec);
}

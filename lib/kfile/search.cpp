/* Directory search on the platform layer's one lister, the same on every build: the pattern's
 * folder is opened (following a link there: the user named it), its entries are listed and
 * matched against the last component with the library's own matcher (ignoring case; "*.*" is
 * every name), "." and ".." are delivered like any match wherever the folder has a folder above
 * it, and every entry the listing found is described as itself: a link is reported as a link
 * (marked a folder when it leads to one) and never followed. */
#include "klib/kfile.h"
#include "kfile/kfile_internal.h"
#include "platform/kplat.h"

#include <string.h>

/* What the search keeps in the record's find-data storage. */
struct FindState {
    KPLAT_LIST list;            /* the listing of `dir` */
    kplat_fd dir;               /* the open folder */
    uint32_t dots;              /* how many of ".", ".." were looked at */
    uint32_t regular;           /* the current match is, or links to, a regular file */
    uint32_t dirs_only;         /* matches that are not folders are passed over */
    uint32_t up_mode;           /* the folder above: its attribute word / mode, read-only flag */
    uint32_t up_readonly;
    uint64_t up_write_time;     /* and its date (asked once, with "." itself) */
    char spec[KFILE_PATHMAX];   /* the pattern's last component */
};
static_assert(sizeof(FindState) <= KFILE_FINDDATA_SIZE, "the find state fits the record");
static_assert(alignof(FindState) <= alignof(uint64_t), "and is aligned for it");

static FindState *state(KFILE *f) { return (FindState *)f->finddata.bytes; }

static int is_dot_or_dotdot(const char *name)
{
    return strcmp(name, ".") == 0 || strcmp(name, "..") == 0;
}

/* Fills the match fields for `name` with the status *st; 0 when the match has to be skipped (its
 * full name does not fit). */
static int fill(KFILE *f, const char *name, const KPLAT_STAT *st)
{
    char full[KFILE_PATHMAX];
    if (!kplat_path_copy(full, f->dir) || !kfile_fullname(full, nullptr, name)[0]) return 0;
    uint32_t a = kplat_attributes(st, name);
    int32_t attrib = win_fileattr_to_kfile(a);
    if (a & KPLAT_A_REPARSE) attrib |= KFILE_SYMLINK;
    int regular = st->kind == KPLAT_FILE;
    if (st->kind == KPLAT_LINK && !st->dir_link) {
        /* Only what may be opened and read to its end: a link counts when it leads to a regular
         * file (asked of the path, as a reader would open it). */
        KPLAT_STAT target;
        regular = kplat_stat(full, 1, &target) == 0 && target.kind == KPLAT_FILE;
    }
    strcpy(f->fullname, full);
    strcpy(f->name, name);
    f->attrib = attrib;
    f->size = (attrib & KFILE_DIR) ? 0.0 : (double)st->size;
    state(f)->regular = (uint32_t)regular;
    KFILETIME ft = kplat_ft_make(st->write_time);
    win_file_windate_to_tm(&f->date, &ft, f->fullname);
    return 1;
}

/* "." and ".." first, when they match and the folder has them. */
static int next_dot(KFILE *f)
{
    FindState *s = state(f);
    while (s->dots < 2) {
        KPLAT_STAT dot, up;
        if (s->dots == 0) {
            if (kplat_dir_dots(s->dir, &dot, &up) != 0) {
                s->dots = 2;
                return 0;
            }
            s->up_mode = up.mode;
            s->up_readonly = up.readonly;
            s->up_write_time = up.write_time;
        } else {
            memset(&up, 0, sizeof up);
            up.kind = KPLAT_DIR;
            up.mode = s->up_mode;
            up.readonly = s->up_readonly;
            up.write_time = s->up_write_time;
        }
        const char *name = s->dots == 0 ? "." : "..";
        const KPLAT_STAT *st = s->dots == 0 ? &dot : &up;
        s->dots++;
        if (kfile_unix_style_match(s->spec, name) && fill(f, name, st)) return 1;
    }
    return 0;
}

/* Reads on to the next entry that matches the pattern and can be filled. */
static int next_match(KFILE *f)
{
    FindState *s = state(f);
    if (next_dot(f)) return 1;
    KPLAT_ENTRY e;
    KPLAT_STAT st;
    while (kplat_list_next(&s->list, &e) > 0) {
        /* The listing's own kind spares the status of every file when only folders are wanted. */
        if (s->dirs_only && e.kind != KPLAT_DIR && e.kind != KPLAT_LINK) continue;
        if (!kfile_unix_style_match(s->spec, e.name)) continue;
        if (kplat_list_stat(&s->list, &e, &st) != 0) continue;   /* gone meanwhile */
        if (s->dirs_only && st.kind != KPLAT_DIR && !st.dir_link) continue;
        if (fill(f, e.name, &st)) return 1;
    }
    return 0;
}

int kfile__findfirst_ex(const char *pattern, KFILE *f, int dirs_only)
{
    char pat[KFILE_PATHMAX];
    f->handle = nullptr;
    if (!kplat_path_copy(pat, pattern) || !pat[0]) return 0;
    kfile_basepath(f->dir, pat);
    const char *spec = pat + strlen(f->dir);
    FindState *s = state(f);
    KPLAT_STAT st;
    s->dir = kplat_dir_open_path(f->dir[0] ? f->dir : ".", &st);
    if (s->dir == KPLAT_NOFD) return 0;
    if (kplat_list_open(&s->list, s->dir) != 0) {
        kplat_close(s->dir);
        return 0;
    }
    /* As the Windows search: "*.*" is every name, dotted or not. */
    strcpy(s->spec, strcmp(spec, "*.*") == 0 ? "*" : spec);
    s->dots = 0;
    s->regular = 0;
    s->dirs_only = dirs_only ? 1 : 0;
    f->handle = s;
    if (next_match(f)) return 1;
    kfile_findclose(f);
    return 0;
}

int kfile_findnext(KFILE *f)
{
    if (!f->handle) return 0;
    if (next_match(f)) return 1;
    kfile_findclose(f);
    return 0;
}

void kfile_findclose(KFILE *f)
{
    if (f->handle) {
        kplat_list_close(&state(f)->list);
        kplat_close(state(f)->dir);
    }
    f->handle = nullptr;
}

int kfile_is_regular_file(const KFILE *f)
{
    return ((const FindState *)f->finddata.bytes)->regular ? 1 : 0;
}

int kfile_status(const char *path)
{
    /* The path itself: a link counts as what it leads to when that is a folder, else as a file
     * (dangling too). */
    KPLAT_STAT st;
    if (kplat_status(path, &st) != 0) return 0;
    return st.kind == KPLAT_DIR || (st.kind == KPLAT_LINK && st.dir_link) ? 2 : 1;
}

int kfile_findfirst(const char *pattern, KFILE *f)
{
    return kfile__findfirst_ex(pattern, f, 0);
}

int kfile_findfirstdir(const char *pattern, KFILE *f)
{
    return kfile__findfirst_ex(pattern, f, 1);
}

int kfile_findnextdir(KFILE *f)
{
    /* A search started by kfile_findfirstdir keeps to folders by itself; one started by
     * kfile_findfirst is filtered here. */
    while (kfile_findnext(f))
        if (f->attrib & KFILE_DIR) return 1;
    return 0;
}

int kfile_dir_is_empty(const char *path)
{
    if (kfile_status(path) != 2) return -1;
    char pattern[KFILE_PATHMAX];
    /* A folder that cannot be listed under its full name is not known to be empty. */
    if (!kfile_fullname(pattern, path, "*")[0]) return 0;
    KFILE k;
    int empty = 1;
    for (int more = kfile_findfirst(pattern, &k); more; more = kfile_findnext(&k))
        if (!is_dot_or_dotdot(k.name)) {
            empty = 0;
            break;
        }
    kfile_findclose(&k);
    return empty;
}

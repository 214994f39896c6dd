/* Directory search on POSIX, emulated with opendir/readdir/lstat so that callers see what the
 * Windows search gives them: wildcards in the last component only (the library's own matcher,
 * ignoring case), "." and ".." delivered like any match, links reported as links and never
 * followed, and the Windows attribute bits mapped from the mode. */
#include "klib/kfile.h"
#include "kfile/kfile_internal.h"
#include "platform/kplat.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>

/* What the emulation keeps in the record's find-data storage. */
struct FindState {
    char spec[KFILE_PATHMAX];   /* the pattern's last component */
    uint32_t mode;              /* lstat mode of the current match */
    uint32_t regular;           /* the current match is, or links to, a regular file */
    uint32_t dirs_only;         /* matches that are not folders are passed over */
};
static_assert(sizeof(FindState) <= KFILE_FINDDATA_SIZE, "the find state fits the record");

static FindState *state(KFILE *f) { return (FindState *)f->finddata.bytes; }

int kfile_os_path(char *out, const char *path)
{
    if (!kfile_path_copy(out, path)) {
        errno = ENAMETOOLONG;
        return 0;
    }
    for (char *p = out; *p; p++)
        if (*p == '\\') *p = '/';
    return 1;
}

/* Fills the match fields for `name`; 0 when the match has to be skipped (its full name does not
 * fit, or it vanished between readdir and lstat). */
static int fill(KFILE *f, const char *name)
{
    char full[KFILE_PATHMAX];
    if (!kfile_path_copy(full, f->dir) || !kfile_fullname(full, nullptr, name)[0]) return 0;
    /* Asked relative to the open folder: a full path would make the kernel walk every folder
     * above it again for each match. */
    int dfd = dirfd((DIR *)f->handle);
    struct stat ls, ts;
    if (fstatat(dfd, name, &ls, AT_SYMLINK_NOFOLLOW) != 0) return 0;

    int32_t attrib = 0;
    int regular = S_ISREG(ls.st_mode);
    if (S_ISLNK(ls.st_mode)) {
        /* Shown as Windows shows a link: the link itself, marked a folder when it leads to one. */
        attrib |= KFILE_SYMLINK;
        if (fstatat(dfd, name, &ts, 0) == 0) {
            if (S_ISDIR(ts.st_mode)) attrib |= KFILE_DIR;
            regular = S_ISREG(ts.st_mode);
        }
    } else if (S_ISDIR(ls.st_mode)) {
        attrib |= KFILE_DIR;
    } else if (!S_ISREG(ls.st_mode)) {
        attrib |= KFILE_SYSTEM;   /* FIFO, socket or device */
    }
    if (!(attrib & KFILE_DIR)) attrib |= KFILE_ARCHIVE;
    if (!S_ISLNK(ls.st_mode) && !(ls.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH))) attrib |= KFILE_READONLY;
    if (name[0] == '.' && strcmp(name, ".") != 0 && strcmp(name, "..") != 0) attrib |= KFILE_HIDDEN;

    strcpy(f->fullname, full);
    strcpy(f->name, name);
    f->attrib = attrib;
    f->size = (S_ISDIR(ls.st_mode)) ? 0.0 : (double)ls.st_size;
    state(f)->mode = (uint32_t)ls.st_mode;
    state(f)->regular = (uint32_t)regular;
    KFILETIME ft = kplat_ft_make(kplat_filetime_from_unix((int64_t)ls.st_mtim.tv_sec, (int64_t)ls.st_mtim.tv_nsec));
    win_file_windate_to_tm(&f->date, &ft, f->fullname);
    return 1;
}

/* Reads on to the next entry that matches the pattern and can be filled. */
static int next_match(KFILE *f)
{
    DIR *d = (DIR *)f->handle;
    struct dirent *e;
    while ((e = readdir(d)) != nullptr) {
        if (strlen(e->d_name) >= KFILE_PATHMAX) continue;
        if (state(f)->dirs_only) {
            /* The listing's own type spares the status query of every file. */
            if (e->d_type != DT_DIR && e->d_type != DT_LNK && e->d_type != DT_UNKNOWN) continue;
            if (kfile_unix_style_match(state(f)->spec, e->d_name) && fill(f, e->d_name) &&
                (f->attrib & KFILE_DIR))
                return 1;
            continue;
        }
        if (kfile_unix_style_match(state(f)->spec, e->d_name) && fill(f, e->d_name)) return 1;
    }
    return 0;
}

int kfile_findfirst_ex(const char *pattern, KFILE *f, int dirs_only)
{
    char pat[KFILE_PATHMAX], os[KFILE_PATHMAX];
    f->handle = nullptr;
    if (!kfile_path_copy(pat, pattern)) return 0;
    kfile_basepath(f->dir, pat);
    const char *spec = pat + strlen(f->dir);
    if (!kfile_os_path(os, f->dir[0] ? f->dir : ".")) return 0;
    DIR *d = opendir(os);
    if (!d) return 0;
    /* As the Windows search: "*.*" is every name, dotted or not. */
    strcpy(state(f)->spec, strcmp(spec, "*.*") == 0 ? "*" : spec);
    state(f)->dirs_only = dirs_only ? 1 : 0;
    f->handle = d;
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
    if (f->handle) closedir((DIR *)f->handle);
    f->handle = nullptr;
}

int kfile_status(const char *path)
{
    char os[KFILE_PATHMAX];
    struct stat st;
    if (!kfile_os_path(os, path) || lstat(os, &st) != 0) return 0;
    if (S_ISDIR(st.st_mode)) return 2;
    /* A link counts as what it leads to when that is a folder, else as a file (dangling too),
     * as the Windows attribute query shows links. */
    if (S_ISLNK(st.st_mode) && stat(os, &st) == 0 && S_ISDIR(st.st_mode)) return 2;
    return 1;
}

int kfile_is_regular_file(const KFILE *f)
{
    /* Only what may be opened and read to its end: never a FIFO, socket or device. */
    return ((const FindState *)f->finddata.bytes)->regular ? 1 : 0;
}

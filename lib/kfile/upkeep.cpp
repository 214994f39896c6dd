/* Folder upkeep: preparing and creating folders, copying a file, and removing a folder tree file
 * by file (or, as a dry run, only logging what would go). Every system call goes through
 * the platform layer.
 *
 * The tree removal never follows a link: a link met anywhere, the top path included, is removed
 * as a link and nothing behind it is looked at. */
#include "klib/kfile.h"
#include "klib/ansi.h"
#include "klib/ktree.h"
#include "klib/mem.h"
#include "kfile/kfile_internal.h"
#include "platform/kplat.h"

#include <stdarg.h>
#include <string.h>
#include <time.h>

static const char *rmdirlog_name = "/rmdir.log";

void kfile__test_rmdirlog_name(const char *name)
{
    rmdirlog_name = name ? name : "/rmdir.log";
}

/* The removal log; open only while a dry run of kfile_remove_dir runs. */
static FILE *rmdirlog;

static void logprintf(const char *fmt, ...)
{
    if (!rmdirlog) return;
    va_list ap;
    va_start(ap, fmt);
    vfprintf(rmdirlog, fmt, ap);
    va_end(ap);
}

int kfile_prepdir(const char *path)
{
    char prefix[KFILE_PATHMAX];
    /* Each prefix ends just before a backslash that does not follow a colon ("C:" is a root). */
    for (size_t i = 0; path[i]; i++) {
        if (path[i + 1] != '\\' || path[i] == ':') continue;
        if (i + 1 >= KFILE_PATHMAX) return -2;
        memcpy(prefix, path, i + 1);
        prefix[i + 1] = 0;
        int st = kfile_status(prefix);
        if (st == 2) continue;
        if (st == 1) return -1;
        if (kplat_mkdir(prefix) == 0) continue;
        /* Made meanwhile by someone else: as good as made here. */
        if (kplat_error() != KPLAT_E_EXIST || kfile_status(prefix) != 2) return -2;
    }
    return 0;
}

int kfile_makedir(const char *path)
{
    if (strlen(path) >= KFILE_PATHMAX) return -2;
    if (kfile_status(path) != 0) return -1;
    if (kplat_mkdir(path) == 0) return 0;
    return kplat_error() == KPLAT_E_EXIST ? -1 : -2;
}

/* Big enough that large files move at disk speed; the results and messages do not depend on it. */
#define COPY_BUFSIZE (1u << 20)

int kfile_copy_file(const char *dst, const char *src, int append)
{
    /* Only a regular file is copied, and that is known before the destination is opened: a
     * folder or a device as source would truncate an existing destination and then fail. */
    FILE *in = kplat_fopen(src, "rb");
    KPLAT_STAT st;
    if (in && (kplat_stream_stat(in, &st) != 0 || st.kind != KPLAT_FILE)) {
        fclose(in);
        in = nullptr;
    }
    if (!in) {
        klprintf("Cannot open source file %s.\nCopy failed.\n", src);
        return 0;
    }
    /* Opening the source itself for writing would truncate it before a byte is read. */
    FILE *out = kplat_same_file(in, dst) ? nullptr : kplat_fopen(dst, append ? "ab" : "wb");
    if (!out) {
        klprintf("Cannot open destination file %s.\nCopy failed.\n", dst);
        fclose(in);
        return 0;
    }
    /* One buffer for the life of the process (the library runs on one thread): getting and
     * zero-filling a fresh megabyte for every small file costs more than copying it. */
    static char *buf = nullptr;
    if (!buf) klm_mem_alloc_warn(&buf, COPY_BUFSIZE, "kfile_copy_file", 10);

    /* Success only when every byte was read and written and the destination was flushed and
     * closed: a short read that is not the end of the file is a failure too. */
    int ok = 1;
    for (;;) {
        size_t n = fread(buf, 1, COPY_BUFSIZE, in);
        if (n > 0 && fwrite(buf, 1, n, out) != n) {
            ok = 0;
            break;
        }
        if (n < COPY_BUFSIZE) {
            if (ferror(in)) ok = 0;
            break;
        }
    }
    fclose(in);
    if (fflush(out) != 0) ok = 0;
    if (fclose(out) != 0) ok = 0;
    if (!ok) klprintf("** \aWrite error copying %s to %s **\n", src, dst);
    return ok;
}

/* Removes the entry `name` of the open folder `dir` (a real folder when `folder`, else a file or a
 * link); when that is refused, retries once after making the entry itself and the folder that
 * holds it writable (the folder is `dirname` in `parent`: on POSIX its write permission decides,
 * on Windows the entry's read-only attribute). When the retry fails too, both are put back. */
static int remove_entry_retry(kplat_fd parent, const char *dirname, kplat_fd dir, const char *name, int folder)
{
    if (kplat_remove_at(dir, name, folder) == 0) return 0;
    if (kplat_error() != KPLAT_E_ACCESS) return -1;
    uint32_t entry_saved = 0, dir_saved = 0;
    int entry_changed = kplat_make_writable_at(dir, name, &entry_saved) == 0;
    int dir_changed = kplat_make_writable_at(parent, dirname, &dir_saved) == 0;
    if (kplat_remove_at(dir, name, folder) == 0) return 0;
    if (entry_changed) kplat_restore_at(dir, name, entry_saved);
    if (dir_changed) kplat_restore_at(parent, dirname, dir_saved);
    return -1;
}

/* Opens the real folder `name` of `parent` for the walk; a folder that may not be listed gets its
 * owner's permissions for it (they stay: the folder is about to go). */
static kplat_fd open_for_removal(kplat_fd parent, const char *name)
{
    kplat_fd d = kplat_dir_open(parent, name);
    uint32_t saved;
    if (d == KPLAT_NOFD && kplat_error() == KPLAT_E_ACCESS && kplat_make_writable_at(parent, name, &saved) == 0)
        d = kplat_dir_open(parent, name);
    return d;
}

/* The same for the real folder `name` of the walk's deepest folder, entered as the deepest: 1, or
 * what ktree_walk_enter says. */
static int enter_for_removal(KTREE_WALK *w, const char *name, KTREE_ID *id)
{
    int r = ktree_walk_enter(w, name, nullptr, 0, id);
    uint32_t saved;
    if (r < 0 && w->why == KTREE_WHY_SYSTEM && kplat_error() == KPLAT_E_ACCESS &&
        kplat_make_writable_at(ktree_walk_top(w), name, &saved) == 0)
        r = ktree_walk_enter(w, name, nullptr, 0, id);
    return r;
}

/* The folder that holds the walk's deepest folder, and that folder's name in it into *name: the
 * working folder holds the walk's root under its path `top`. */
static kplat_fd holder_of(const KTREE_WALK *w, const char *top, const char **name)
{
    if (w->depth == 0) {
        *name = top;
        return KPLAT_CWD;
    }
    *name = w->path + (w->depth > 1 ? w->ends[w->depth - 2] + 1 : 0);
    return w->depth > 1 ? w->handles[w->depth - 2] : w->root;
}

/* Empties the walk's deepest folder (the root is the top folder, named `top` in the working
 * folder), shown as `path` in the log. Every entry is named relative to the folder handle, so a
 * subfolder swapped for a link while the walk runs is met as a link (removed as one) or is the
 * folder that was opened, never what the link leads to; a folder on another mount is neither
 * entered nor removed. Returns 0 or the negative count of entries that stayed. */
static int empty_folder(KTREE_WALK *w, const char *top, const char *path, uint64_t mount, int mode)
{
    /* A folder whose entries' paths could not be shown is left alone, as the search would; its own
     * removal then fails. */
    if (strlen(path) + 2 >= KFILE_PATHMAX) return 0;
    struct Frame {
        KPLAT_LIST list;
        KPLAT_ENTRY e;
        char child[KFILE_PATHMAX];
        char self[KFILE_PATHMAX];  /* its name in the folder holding it (the walk's text moves on) */
    };
    /* On the heap: a tree as deep as a path allows would need a lot of stack. */
    Frame *f = nullptr;
    klm_mem_alloc_warn(&f, sizeof *f, "kfile_remove_dir_file_by_file", 10);
    if (!f) return -1;
    kplat_fd dir = ktree_walk_top(w);
    const char *name;
    kplat_fd parent = holder_of(w, top, &name);
    kplat_path_copy(f->self, name);
    name = f->self;
    int count = 0, listed = kplat_list_open(&f->list, dir) == 0, more = 0;
    while (listed && (more = kplat_list_next(&f->list, &f->e)) > 0) {
        if (!kplat_path_copy(f->child, path) || !kfile_fullname(f->child, nullptr, f->e.name)[0]) {
            count--;
            continue;
        }
        if (f->e.kind == KPLAT_DIR) {
            KTREE_ID id;
            int r = enter_for_removal(w, f->e.name, &id);
            if (r == 1 && id.mount == mount) {
                /* A subfolder that cannot be emptied makes this folder's removal fail. */
                empty_folder(w, top, f->child, mount, mode);
                ktree_walk_leave(w);
                if (mode == 2)
                    logprintf("rmdir '%s'\n", f->child);
                else if (remove_entry_retry(parent, name, dir, f->e.name, 1) != 0)
                    count--;
                continue;
            }
            if (r == 1) ktree_walk_leave(w);
            /* Another mount, or no longer a folder: a link put in its place goes as a link below. */
            if (r == 1 || w->why != KTREE_WHY_SYSTEM || kplat_error() != KPLAT_E_TYPE) {
                count--;
                continue;
            }
        }
        if (mode == 2)
            logprintf("rm '%s'\n", f->child);
        else if (remove_entry_retry(parent, name, dir, f->e.name, 0) != 0)
            count--;
    }
    if (more < 0) count--;  /* what could not be listed stays */
    kplat_list_close(&f->list);
    klm_mem_free(&f, "kfile_remove_dir_file_by_file");
    return count;
}

int kfile_remove_dir_file_by_file(const char *dir, int mode)
{
    KPLAT_STAT st;
    if (strlen(dir) >= KFILE_PATHMAX || kplat_stat(dir, 0, &st) != 0) return -1;
    if (st.kind == KPLAT_LINK) {
        /* A link to a folder: the link goes, what it leads to is never entered. */
        if (kfile_status(dir) != 2) return -1;
        if (mode == 2) {
            logprintf("rm '%s'\n", dir);
            return 0;
        }
        return kplat_remove_at(KPLAT_CWD, dir, 0);
    }
    if (st.kind != KPLAT_DIR) return -1;
    /* The top folder is named by its path (its parent is the working folder's "name" for it). */
    int count = 0;
    if (mode != 0) {
        kplat_fd d = open_for_removal(KPLAT_CWD, dir);
        KPLAT_STAT top;
        if (d == KPLAT_NOFD || kplat_fstat(d, &top) != 0) {
            count--;
        } else {
            /* The descent keeps its chain of open folders in a walk rooted at the top folder. */
            KTREE_WALK w;
            ktree_walk_init(&w, d);
            count = empty_folder(&w, dir, dir, top.mount, mode);
            ktree_walk_close(&w);
        }
        kplat_close(d);
    }
    if (mode == 2) {
        logprintf("rmdir '%s'\n", dir);
        return count;
    }
    uint32_t saved;
    if (kplat_remove_at(KPLAT_CWD, dir, 1) == 0) return count;
    if (kplat_error() == KPLAT_E_ACCESS && kplat_make_writable_at(KPLAT_CWD, dir, &saved) == 0) {
        if (kplat_remove_at(KPLAT_CWD, dir, 1) == 0) return count;
        kplat_restore_at(KPLAT_CWD, dir, saved);
    }
    return count - 1;
}

int kfile_remove_dir(const char *dir, int mode)
{
    if (mode == 2) {
        rmdirlog = kplat_fopen(rmdirlog_name, "a");
        time_t now = time(nullptr);
        logprintf("\nkfile_remove_dir('%s',%d) called at %s", dir, mode, ctime(&now));
    }
    if (kfile_status(dir) == 2) kfile_remove_dir_file_by_file(dir, mode);
    if (mode == 2) {
        time_t now = time(nullptr);
        logprintf("kfile_remove_dir('%s',%d) returns %d at %s\n", dir, mode, 0, ctime(&now));
        if (rmdirlog) fclose(rmdirlog);
        rmdirlog = nullptr;
    }
    return 0;
}

int kfile_remove_utf8(const char *path)
{
    return kplat_remove(path);
}

int kfile_rename_utf8(const char *oldpath, const char *newpath)
{
    return kplat_rename(oldpath, newpath, 0);
}

FILE *kfile_fopen_utf8(const char *path, const char *mode)
{
    /* fopen's meaning for the library's users: a link in the last component is followed. */
    return kplat_fopen_follow(path, mode);
}

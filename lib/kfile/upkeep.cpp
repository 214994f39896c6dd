/* Folder upkeep: preparing and creating folders, copying a file, and removing a folder tree file
 * by file (or, as a dry run, only logging what would go). The platform primitives live in
 * upkeep_win32.cpp / upkeep_posix.cpp.
 *
 * The tree removal never follows a link: a link met anywhere, the top path included, is removed
 * as a link and nothing behind it is looked at. */
#include "klib/kfile.h"
#include "klib/ansi.h"
#include "klib/mem.h"
#include "kfile/kfile_internal.h"

#include <stdarg.h>
#include <string.h>
#include <time.h>

const char *kfile_rmdirlog_name = "/rmdir.log";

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
        int r = kfile_os_mkdir(prefix);
        if (r == 1) r = kfile_status(prefix) == 2 ? 0 : -1;   /* made meanwhile by someone else */
        if (r != 0) return -2;
    }
    return 0;
}

int kfile_makedir(const char *path)
{
    if (strlen(path) >= KFILE_PATHMAX) return -2;
    if (kfile_status(path) != 0) return -1;
    int r = kfile_os_mkdir(path);
    return r == 0 ? 0 : r == 1 ? -1 : -2;
}

/* Big enough that large files move at disk speed; the results and messages do not depend on it. */
#define COPY_BUFSIZE (1u << 20)

int kfile_copy_file(const char *dst, const char *src, int append)
{
    FILE *in = kfile_fopen_utf8(src, "rb");
    if (!in) {
        klprintf("Cannot open source file %s.\nCopy failed.\n", src);
        return 0;
    }
    /* Opening the source itself for writing would truncate it before a byte is read. */
    FILE *out = kfile_os_same_file(in, dst) ? nullptr : kfile_fopen_utf8(dst, append ? "ab" : "wb");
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

/* Removes an empty folder, retrying once with the bare directory attribute; 0 or -1. */
static int rmdir_retry(const char *dir)
{
    if (kfile_os_rmdir(dir) == 0) return 0;
    kfile_os_dir_attributes_reset(dir);
    return kfile_os_rmdir(dir);
}

int kfile_remove_dir_file_by_file(const char *dir, int mode)
{
    if (kfile_status(dir) != 2) return -1;
    if (kfile_os_is_link(dir)) {
        /* A link to a folder: the link goes, what it leads to is never entered. */
        if (mode == 2) {
            logprintf("rm '%s'\n", dir);
            return 0;
        }
        return kfile_os_remove_entry(dir);
    }
    if (mode == 0) return rmdir_retry(dir);

    int count = 0;
    char pattern[KFILE_PATHMAX];
    /* A folder whose pattern does not fit is not listed; its own removal then fails below. */
    if (kfile_addwild(pattern, dir)[0]) {
        /* On the heap: a tree as deep as a path allows would need a megabyte of stack. */
        KFILE *f = nullptr;
        klm_mem_alloc_warn(&f, sizeof *f, "kfile_remove_dir_file_by_file", 10);
        for (int more = kfile_findfirst(pattern, f); more; more = kfile_findnext(f)) {
            if (!strcmp(f->name, ".") || !strcmp(f->name, "..")) continue;
            if ((f->attrib & KFILE_DIR) && !(f->attrib & KFILE_SYMLINK)) {
                /* A subfolder that cannot be emptied makes this folder's removal fail. */
                kfile_remove_dir_file_by_file(f->fullname, mode);
            } else if (mode == 2) {
                logprintf("rm '%s'\n", f->fullname);
            } else if (kfile_os_remove_entry(f->fullname) != 0) {
                count--;
            }
        }
        kfile_findclose(f);
        klm_mem_free(&f, "kfile_remove_dir_file_by_file");
    }
    if (mode == 2) {
        logprintf("rmdir '%s'\n", dir);
        return count;
    }
    if (rmdir_retry(dir) != 0) count--;
    return count;
}

int kfile_remove_dir(const char *dir, int mode)
{
    if (mode == 2) {
        rmdirlog = kfile_fopen_utf8(kfile_rmdirlog_name, "a");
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

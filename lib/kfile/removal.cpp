/* File utilities: overwriting before removal, removals that retry, and a file together with its
 * then empty folder. */
#include "klib/kfile.h"
#include "kfile/kfile_internal.h"
#include "platform/kplat.h"

#include <stdio.h>
#include <string.h>

static void (*pass_hook)(const char *path, int pass) = nullptr;

void kfile__test_secure_delete_hook(void (*hook)(const char *path, int pass))
{
    pass_hook = hook;
}

/* Overwrites the first `total` bytes of the open file with the pass's pattern and makes them reach
 * the disk. 0 or -1. */
static int overwrite_pass(kplat_fd fd, int64_t total, int pass)
{
    unsigned char pattern[65536];
    memset(pattern, pass % 2 ? 0x5E : 0xE5, sizeof pattern);
    for (int64_t at = 0; at < total;) {
        size_t piece = total - at < (int64_t)sizeof pattern ? (size_t)(total - at) : sizeof pattern;
        if (kplat_write_at(fd, pattern, piece, (uint64_t)at) != 0) return -1;
        at += (int64_t)piece;
    }
    return kplat_fsync(fd);
}

int kfile_secure_delete(const char *path)
{
    /* Only a regular file opened under the name itself is overwritten: a link is removed as a link
     * (whatever it leads to keeps its bytes), and a device or FIFO has no bytes of its own. */
    KPLAT_STAT st;
    kplat_fd fd = kplat_open(KPLAT_CWD, path, KPLAT_O_READ | KPLAT_O_WRITE, 0, &st);
    if (fd == KPLAT_NOFD) {
        /* What the name holds decides: a file that could not be opened for writing is a failed
         * pass; nothing, a folder or a file too large has no size to overwrite. */
        if (kplat_stat(path, 0, &st) != 0) return -5;
        int nothing_to_overwrite = st.kind == KPLAT_LINK || st.kind == KPLAT_OTHER || (st.kind == KPLAT_FILE && !st.size);
        if (nothing_to_overwrite) return kplat_remove(path) == 0 ? 0 : -4;
        return st.kind == KPLAT_FILE && st.size < UINT64_C(2147483648) ? -1 : -5;
    }
    if (st.size >= UINT64_C(2147483648)) {
        kplat_close(fd);
        return -5;
    }
    int64_t total = (int64_t)st.size;
    /* In place, through the one handle: never truncated, so the new bytes go over the old ones
     * rather than into fresh blocks; each pass reaches the disk before the next begins. */
    for (int pass = 1; total > 0 && pass <= 6; pass++) {
        if (overwrite_pass(fd, total, pass) != 0) {
            kplat_close(fd);
            return -2;
        }
        if (pass_hook) pass_hook(path, pass);
    }
    if (kplat_close(fd) != 0) return -3;
    return kplat_remove(path) == 0 ? 0 : -4;
}

/* The folder that holds `path` ("." for a bare name), or "" when it does not fit. */
static void parent_of(char *parent, const char *path)
{
    if (!kplat_path_copy(parent, path)) return;
    size_t n = strlen(parent);
    while (n > 1 && kplat_is_sep(parent[n - 1])) parent[--n] = 0;
    while (n > 0 && !kplat_is_sep(parent[n - 1])) n--;
    if (n == 0) {
        strcpy(parent, ".");
        return;
    }
    while (n > 1 && kplat_is_sep(parent[n - 1])) n--;
    parent[n] = 0;
}

/* Removes a file or link (`folder` 0) or an empty real folder (1). When that is refused for lack of
 * access, retries once with the entry itself and the folder holding it made writable (never
 * through a link); when the retry fails too, both are put back. 0 or -1. */
static int remove_retry(const char *path, int folder)
{
    if ((folder ? kplat_rmdir(path) : kplat_remove(path)) == 0) return 0;
    if (kplat_error() != KPLAT_E_ACCESS) return -1;
    char parent[KFILE_PATHMAX];
    parent_of(parent, path);
    uint32_t entry_saved = 0, dir_saved = 0;
    int entry_changed = kplat_make_writable_at(KPLAT_CWD, path, &entry_saved) == 0;
    int dir_changed = parent[0] && kplat_make_writable_at(KPLAT_CWD, parent, &dir_saved) == 0;
    if ((folder ? kplat_rmdir(path) : kplat_remove(path)) == 0) return 0;
    if (entry_changed) kplat_restore_at(KPLAT_CWD, path, entry_saved);
    if (dir_changed) kplat_restore_at(KPLAT_CWD, parent, dir_saved);
    return -1;
}

int kfile_strong_remove(const char *path)
{
    return remove_retry(path, 0);
}

int kfile_strong_rmdir(const char *dir)
{
    return remove_retry(dir, 1);
}

void kfile_remove_file_plus_parent_dir(const char *path)
{
    if (!path[0]) return;
    kplat_remove(path);
    char dir[KFILE_PATHMAX];
    if (!kplat_path_copy(dir, path)) return;
    char *cut = nullptr;
    for (char *p = dir; *p; p++)
        if (*p == '\\' || *p == '/') cut = p + 1;
    if (!cut) return;
    *cut = 0;
    /* Only an empty folder goes; one that still holds anything stays. */
    if (kfile_status(dir) == 2) remove_retry(dir, 1);
}

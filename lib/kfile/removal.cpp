/* File utilities: overwriting before removal, removals that retry, and a file together with its
 * then empty folder. */
#include "klib/kfile.h"
#include "kfile/kfile_internal.h"
#include "platform/kplat.h"

#include <stdio.h>
#include <string.h>

static void (*pass_hook)(const char *path, int pass) = nullptr;

void kfile_test_secure_delete_hook(void (*hook)(const char *path, int pass))
{
    pass_hook = hook;
}

int kfile_secure_delete(const char *path)
{
    double size = kfile_size(path);
    if (size < 0 || size >= 2147483648.0) return -5;
    int64_t total = (int64_t)size;
    unsigned char pattern[65536];
    for (int pass = 1; total > 0 && pass <= 6; pass++) {
        /* In place: opened for update, never truncated, so the new bytes go over the old ones
         * rather than into fresh blocks; each pass reaches the disk before the next begins. */
        FILE *f = kfile_fopen_utf8(path, "rb+");
        if (!f) return -1;
        memset(pattern, pass % 2 ? 0x5E : 0xE5, sizeof pattern);
        for (int64_t left = total; left > 0;) {
            size_t piece = left < (int64_t)sizeof pattern ? (size_t)left : sizeof pattern;
            if (fwrite(pattern, 1, piece, f) != piece) {
                fclose(f);
                return -2;
            }
            left -= (int64_t)piece;
        }
        if (kplat_stream_sync(f) != 0) {
            fclose(f);
            return -2;
        }
        if (fclose(f) != 0) return -3;
        if (pass_hook) pass_hook(path, pass);
    }
    return kfile_remove_utf8(path) == 0 ? 0 : -4;
}

/* The folder that holds `path` ("." for a bare name), or "" when it does not fit. */
static void parent_of(char *parent, const char *path)
{
    if (!kfile_path_copy(parent, path)) return;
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
    kfile_remove_utf8(path);
    char dir[KFILE_PATHMAX];
    if (!kfile_path_copy(dir, path)) return;
    char *cut = nullptr;
    for (char *p = dir; *p; p++)
        if (*p == '\\' || *p == '/') cut = p + 1;
    if (!cut) return;
    *cut = 0;
    /* Only an empty folder goes; one that still holds anything stays. */
    if (kfile_status(dir) == 2) remove_retry(dir, 1);
}

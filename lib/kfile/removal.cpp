/* File utilities: overwriting before removal, removals that retry, and a file together with its
 * then empty folder. */
#include "klib/kfile.h"
#include "kfile/kfile_internal.h"

#include <stdio.h>
#include <string.h>

void (*kfile_secure_delete_pass_hook)(const char *path, int pass) = nullptr;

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
        if (kfile_os_fsync(f) != 0) {
            fclose(f);
            return -2;
        }
        if (fclose(f) != 0) return -3;
        if (kfile_secure_delete_pass_hook) kfile_secure_delete_pass_hook(path, pass);
    }
    return kfile_remove_utf8(path) == 0 ? 0 : -4;
}

int kfile_strong_remove(const char *path)
{
    /* The retry (access and attributes of the object itself, put back when it fails too) and
     * the treatment of links are those of the folder upkeep's removals. */
    return kfile_os_remove_entry(path);
}

/* Removes an empty folder, retrying once with the bare directory attribute (never on a link,
 * whose attributes are not the folder's); 0 or -1. */
static int rmdir_retry(const char *dir)
{
    if (kfile_os_rmdir(dir) == 0) return 0;
    if (kfile_os_is_link(dir)) return -1;
    kfile_os_dir_attributes_reset(dir);
    return kfile_os_rmdir(dir);
}

int kfile_strong_rmdir(const char *dir)
{
    return rmdir_retry(dir);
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
    if (kfile_status(dir) == 2) rmdir_retry(dir);
}

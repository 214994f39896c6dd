/* Reaching into zip archives: a member extracted with its folders into a temporary folder, and a
 * one-member archive unpacked next to itself. The unzip runs are the archiver module's; the
 * working folder is never changed. */
#include "klib/archiver.h"
#include "klib/filelist.h"
#include "klib/kfile.h"
#include "klib/lookup.h"
#include "klib/string.h"
#include "klib/win.h"
#include "lookup/lookup_internal.h"
#include "platform/kplat.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

/* The temporary folder of the last kfile_fullname_zipex; empty when there is none. */
static char ziptempdir[256];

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

char *kfile_fullname_zipex(char *fullname, const char *container, const char *name)
{
    char folder[KFILE_PATHMAX];
    ziptempdir[0] = 0;
    fullname[0] = 0;
    if (lookup__has_ext(container, "zip")) {
        if (!kfile_make_temp(folder, nullptr, "zx", 1)) return fullname;
        if (strlen(folder) >= sizeof ziptempdir) {
            kfile_remove_dir_file_by_file(folder, 1);
            return fullname;
        }
        strcpy(ziptempdir, folder);
        archiver_extract_unzip_folders(container, name, ziptempdir);
    } else if (!copy_path(folder, container)) {
        return fullname;
    }
    return kfile_fullname(fullname, folder, name);
}

void kfile_zipex_cleanup(void)
{
    if (ziptempdir[0] && kfile_status(ziptempdir) == 2) kfile_remove_dir_file_by_file(ziptempdir, 1);
    ziptempdir[0] = 0;
}

/* ---- Extraction in place ---- */

/* The CRC-32 and length of the file; 0 when it cannot be read whole. */
static int file_crc(const char *path, uint32_t *crc, uint64_t *length)
{
    kplat_fd in = kplat_file_open(KPLAT_CWD, path, nullptr);
    if (in == KPLAT_NOFD) return 0;
    unsigned char buf[65536];
    uLong c = crc32(0L, Z_NULL, 0);
    uint64_t n = 0;
    int64_t got;
    while ((got = kplat_read(in, buf, sizeof buf)) > 0) {
        c = crc32(c, buf, (uInt)got);
        n += (uint64_t)got;
    }
    kplat_close(in);
    *crc = (uint32_t)c;
    *length = n;
    return got == 0;
}

/* Whether the archive's own listing names a member whose final name part is `name` with this
 * length and CRC-32: unzip leaves a member whose data failed its check in place, so the file is
 * judged against the archive before it replaces anything. Lines of "unzip -v": length, method,
 * size, ratio, date, time, CRC-32, name. */
static int matches_listing(const char *archive, const char *name, uint32_t crc, uint64_t length)
{
    char listing[KFILE_PATHMAX];
    if (!kfile_make_temp(listing, nullptr, "zl", 0)) return 0;
    int found = 0;
    FILE *f = archiver_list_unzip(archive, listing) ? kplat_fopen(listing, "rb") : nullptr;
    char line[1024];
    while (f && !found && get_line(line, sizeof line, f)) {
        clean_line_end(line);
        char *p = line, *field[7];
        int n = 0;
        for (; n < 7; n++) {
            while (*p == ' ') p++;
            if (!*p) break;
            field[n] = p;
            while (*p && *p != ' ') p++;
            if (*p) *p++ = 0;
        }
        if (n < 7 || strlen(field[6]) != 8) continue;
        while (*p == ' ') p++;
        char *end;
        unsigned long long len = strtoull(field[0], &end, 10);
        if (*end || !isdigit((unsigned char)field[0][0])) continue;
        unsigned long c = strtoul(field[6], &end, 16);
        if (*end) continue;
        const char *last = p;
        for (const char *q = p; *q; q++)
            if (*q == '/' || *q == '\\') last = q + 1;
        found = strcmp(last, name) == 0 && c == crc && len == length;
    }
    if (f) fclose(f);
    kplat_remove(listing);
    return found;
}

/* Puts a copy of `src` under `dst` in the folder `target`, replacing what is there in one step:
 * the copy is written to a fresh name in that folder (so the rename never crosses a volume),
 * given the source's dates, forced to the disk, and only then renamed over `dst`. Whatever
 * fails, `dst` is as it was. 0 or -1. */
static int replace_in_one_step(const char *dst, const char *src, const char *target)
{
    KPLAT_STAT st;
    if (kplat_stat(dst, 0, &st) == 0 && st.kind == KPLAT_DIR) return -1;
    char part[KFILE_PATHMAX];
    kplat_fd out = KPLAT_NOFD;
    for (int attempt = 0; attempt < 20 && out == KPLAT_NOFD; attempt++) {
        if (!copy_path(part, kfile_tempname(target[0] ? target : ".", "zx")) || !part[0]) return -1;
        out = kplat_file_create(KPLAT_CWD, part);
        if (out == KPLAT_NOFD && kplat_error() != KPLAT_E_EXIST) return -1;
    }
    if (out == KPLAT_NOFD) return -1;
    kplat_fd in = kplat_file_open(KPLAT_CWD, src, nullptr);
    int ok = in != KPLAT_NOFD;
    unsigned char buf[65536];
    int64_t got = 0;
    while (ok && (got = kplat_read(in, buf, sizeof buf)) > 0) ok = kplat_write(out, buf, (size_t)got) == 0;
    ok = ok && got == 0;
    kplat_close(in);
    KFILETIME access, creation, write;
    if (ok && win_getfiletimes(&access, &creation, &write, src)) win_setfiletimes(&access, &creation, &write, part);
    ok = kplat_fsync(out) == 0 && ok;
    ok = kplat_close(out) == 0 && ok;
    if (!ok || kplat_rename(part, dst, 1) != 0) {
        kplat_remove(part);
        return -1;
    }
    kplat_fd dir = kplat_dir_open(KPLAT_CWD, target[0] ? target : ".");
    if (dir != KPLAT_NOFD) {
        kplat_fsync_dir(dir);
        kplat_close(dir);
    }
    return 0;
}

/* The work of kfile_extract_in_place inside its temporary folder `tmp`. */
static int extract_into(char *zipname, const char *written, const char *archive, const char *target,
                        const char *tmp)
{
    if (!archiver_extract_unzip_all_flat(archive, tmp)) return -1;
    FILELIST fl;
    char pattern[KFILE_PATHMAX], name[KFILE_PATHMAX] = "";
    filelist_init(&fl);
    if (kfile_fullname(pattern, tmp, "*")[0])
        filelist_fill_from_disk_1(&fl, pattern, FILELIST_LEVEL_FOLDER, FILELIST_FILES_ONLY);
    /* The first plain file the search yields; a link from the archive is never put in place. */
    for (uint64_t i = 0; i < fl.n && !name[0]; i++)
        if (!(fl.entry[i].attrib & (KFILE_SYMLINK | KFILE_DIR))) copy_path(name, fl.entry[i].name);
    filelist_free(&fl);
    if (!name[0]) return -1;

    char src[KFILE_PATHMAX], dst[KFILE_PATHMAX], result[KFILE_PATHMAX];
    uint32_t crc;
    uint64_t length;
    if (!kfile_fullname(src, tmp, name)[0] || !file_crc(src, &crc, &length) ||
        !matches_listing(archive, name, crc, length))
        return -1;
    if (!kfile_fullname(dst, target, name)[0] || !kfile_fullname(result, written, name)[0]) return -2;
    if (replace_in_one_step(dst, src, target) != 0) return -2;
    strcpy(zipname, result);
    return 0;
}

int kfile_extract_in_place(char *zipname)
{
    char written[KFILE_PATHMAX], archive[KFILE_PATHMAX], target[KFILE_PATHMAX], tmp[KFILE_PATHMAX];
    if (!copy_path(written, zipname) || !copy_path(archive, zipname)) return -1;
    kfile_basepath(written, written);
    if (!kfile_make_absolute(archive)[0]) return -1;
    kfile_basepath(target, archive);
    if (!kfile_make_temp(tmp, nullptr, "zx", 1)) return -1;
    int result = extract_into(zipname, written, archive, target, tmp);
    kfile_remove_dir_file_by_file(tmp, 1);
    return result;
}

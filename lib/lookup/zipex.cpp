/* Reaching into zip archives: a member extracted with its folders into a temporary folder, and a
 * one-member archive unpacked next to itself. The unzip runs are the archiver module's; the
 * working folder is never changed. */
#include "klib/archiver.h"
#include "klib/kfile.h"
#include "klib/lookup.h"
#include "klib/win.h"
#include "lookup/lookup_internal.h"
#include "platform/kplat.h"

#include <ctype.h>
#include <string.h>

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

/* 1 when the name, joined to a folder, stays inside it: relative, no drive, no ".." part. */
static int stays_inside(const char *name)
{
    if (!name[0] || kfile_eitherslash(name[0]) || (isalpha((unsigned char)name[0]) && name[1] == ':'))
        return 0;
    for (const char *p = name; *p;) {
        size_t n = 0;
        while (p[n] && !kfile_eitherslash(p[n])) n++;
        if (n == 2 && p[0] == '.' && p[1] == '.') return 0;
        p += p[n] ? n + 1 : n;
    }
    return 1;
}

char *kfile_fullname_zipex(char *fullname, const char *container, const char *name)
{
    char folder[KFILE_PATHMAX];
    ziptempdir[0] = 0;
    fullname[0] = 0;
    if (lookup__has_ext(container, "zip")) {
        /* Only the listed member, by its exact name, and only once its copy is a regular file
         * with the listed length and CRC-32 inside the folder; anything else is no file. */
        ARCHIVER_MEMBER m;
        if (!stays_inside(name) || !archiver_find_member(container, name, &m) || m.folder) return fullname;
        if (!kfile_make_temp(folder, nullptr, "zx", 1)) return fullname;
        if (strlen(folder) >= sizeof ziptempdir) {
            kfile_remove_dir_file_by_file(folder, 1);
            return fullname;
        }
        archiver_extract_unzip_exact(container, m.name, folder, 1);
        if (!archiver_check_extracted(folder, m.name, &m)) {
            kfile_remove_dir_file_by_file(folder, 1);
            return fullname;
        }
        strcpy(ziptempdir, folder);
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
    kplat_fd in = kplat_open(KPLAT_CWD, src, KPLAT_O_READ, 0, nullptr);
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

/* The work of kfile_extract_in_place inside its temporary folder `tmp`: the archive's first file,
 * alone, checked against its entry, then put beside the archive, never over the archive itself. */
static int extract_into(char *zipname, const char *written, const char *archive, const char *target,
                        const char *tmp)
{
    ARCHIVER_MEMBER m;
    char name[KFILE_PATHMAX];
    if (!archiver_find_member(archive, nullptr, &m) || !kfile_basespec(name, m.name)[0]) return -1;
    archiver_extract_unzip_exact(archive, m.name, tmp, 0);
    char src[KFILE_PATHMAX], dst[KFILE_PATHMAX], result[KFILE_PATHMAX];
    if (!archiver_check_extracted(tmp, name, &m) || !kfile_fullname(src, tmp, name)[0]) return -1;
    if (!kfile_fullname(dst, target, name)[0] || !kfile_fullname(result, written, name)[0]) return -2;
    /* A member named like its archive (or like a link to it) would put itself in the archive's
     * place: the archive is kept and the file is not moved. */
    KPLAT_STAT there, self, named;
    if (kplat_stat(dst, 0, &there) == 0
        && ((kplat_stat(archive, 1, &self) == 0 && kplat_same(&there, &self))
            || (kplat_stat(archive, 0, &named) == 0 && kplat_same(&there, &named))))
        return -2;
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

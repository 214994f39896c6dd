/* Files inside archives: one member extracted into a fresh temporary folder, and a read handle to
 * a path that may pass through archives nested in archives. The archive is listed through the
 * file lists, which read their listings through kzfile: so these live here, above both. */
#include "klib/filelist.h"
#include "klib/archiver.h"
#include "klib/kfile.h"
#include "klib/kzfile.h"
#include "platform/kplat.h"

#include <stdio.h>
#include <string.h>

int archive_extract(const char *archive, const char *member, char *destination)
{
    char abs[KFILE_PATHMAX], base[KFILE_PATHMAX], folder[KFILE_PATHMAX] = "", copy[KFILE_PATHMAX];
    destination[0] = 0;
    if (!kplat_path_copy(abs, archive) || !kfile_make_absolute(abs)[0]
        || !kfile_basespec(base, member)[0])
        return 0;
    int sevenz = kfile_filename_compare(kfile_ext(abs), "7z") == 0;
    /* The listed entry is extracted by its exact name, alone, into a fresh folder, and its copy
     * is handed on only when it is a regular file with the entry's length and CRC-32: never a
     * link the archiver restored, data that failed its check, or a twin's bytes. */
    ARCHIVER_MEMBER m;
    if (archiver_find_member(abs, member, &m) && !m.folder && kfile_basespec(base, m.name)[0]
        && kfile_make_temp(folder, NULL, "karc", 1)) {
        if (sevenz)
            archiver_extract_7z_flat(abs, m.name, folder);
        else
            archiver_extract_unzip_exact(abs, m.name, folder, 0);
        if (archiver_check_extracted(folder, base, &m) && kfile_fullname(copy, folder, base)[0]) {
            strcpy(destination, copy);
            return 1;
        }
    }
    /* An archive that cannot give the member (damaged, refused name, no archiver) is outside
     * input: reported, and the caller goes on. */
    printf("Internal error executing command '%s %s %s'!\n", sevenz ? "7z -r- e --" : "unzip -n -j",
           abs, member);
    if (folder[0]) kfile_remove_dir(folder, 1);
    return 0;
}

/* Names compared as the lists compare them, either separator the same. */
static int same_name(const char *a, const char *b, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        char x = a[i] == '/' ? '\\' : a[i], y = b[i] == '/' ? '\\' : b[i];
        if (x >= 'A' && x <= 'Z') x = (char)(x + 32);
        if (y >= 'A' && y <= 'Z') y = (char)(y + 32);
        if (x != y) return 0;
        if (!x) return 1;
    }
    return 1;
}

/* The same name, case counting, either separator the same. */
static int exactly(const char *a, const char *b)
{
    for (;; a++, b++) {
        if (*a != *b && !(kfile_eitherslash(*a) && kfile_eitherslash(*b))) return 0;
        if (!*a) return 1;
    }
}

static KZFILE *open_special(const char *archive, const char *member, char *extracted, int depth);

/* The member inside the archive: the entry of that name, or the rest of the name inside an entry
 * that is itself an archive. */
static KZFILE *open_in_archive(const char *archive, const char *member, char *extracted, int depth)
{
    if (depth > FILELIST_ARCHIVE_DEPTH) return NULL;   /* deeper: not openable */
    FILELIST fl;
    filelist_init(&fl);
    KZFILE *result = NULL;
    size_t m = strlen(member);
    if (filelist_fill_from_zip(&fl, archive, "*") == 0 && fl.n > 0) {
        int64_t whole = -1, outer = -1, folder = 0;
        for (uint64_t i = 0; i < fl.n; i++) {
            const char *name = fl.entry[i].name;
            size_t n = strlen(name);
            /* Of names that differ only in case, the one written exactly as asked wins. */
            if (n == m && same_name(name, member, m) && (whole < 0 || exactly(name, member))) {
                whole = (int64_t)i;
                if (exactly(name, member)) break;
                continue;
            }
            if (n > m && kfile_eitherslash(name[m]) && same_name(name, member, m)) folder = 1;
            if (n < m && kfile_eitherslash(member[n]) && same_name(name, member, n) && outer < 0)
                outer = (int64_t)i;
        }
        if (whole >= 0) {
            if (!(fl.entry[whole].attrib & KFILE_DIR)
                && archive_extract(archive, fl.entry[whole].name, extracted)) {
                result = kzopen(extracted, "rb");
                if (!result) {
                    kfile_remove_file_plus_parent_dir(extracted);
                    extracted[0] = 0;
                }
            }
        } else if (!folder && outer >= 0 && kfile_is_archive(fl.entry[outer].name)) {
            char copy[KFILE_PATHMAX];
            const char *rest = member + strlen(fl.entry[outer].name) + 1;
            if (archive_extract(archive, fl.entry[outer].name, copy)) {
                result = open_special(copy, rest, extracted, depth + 1);
                kfile_remove_file_plus_parent_dir(copy);
            }
        }
    }
    filelist_free(&fl);
    return result;
}

static KZFILE *open_special(const char *archive, const char *member, char *extracted, int depth)
{
    extracted[0] = 0;
    if (!member || !member[0]) return NULL;
    if (archive && archive[0]) return open_in_archive(archive, member, extracted, depth);

    /* A path: its first part that is not a folder decides. */
    char prefix[KFILE_PATHMAX];
    if (!kplat_path_copy(prefix, member)) return NULL;
    /* the walk starts after a drive ('C:\\'), a share ('\\\\server\\share\\') or a leading separator */
    size_t i = 0;
    if (((member[0] | 0x20) >= 'a' && (member[0] | 0x20) <= 'z') && member[1] == ':') {
        i = kfile_eitherslash(member[2]) ? 3 : 2;
    } else if (kfile_eitherslash(member[0]) && kfile_eitherslash(member[1])) {
        for (int parts = 0, j = 2; member[j] && parts < 2; j++)
            if (kfile_eitherslash(member[j]) && ++parts == 2) i = (size_t)j + 1;
        if (!i) return kzopen(member, "rb");
    } else if (kfile_eitherslash(member[0])) {
        i = 1;
    }
    for (; member[i]; i++) {
        if (!kfile_eitherslash(member[i])) continue;
        prefix[i] = 0;
        if (kfile_status(prefix) == 2) {
            prefix[i] = member[i];
            continue;
        }
        if (!kfile_is_archive(prefix)) return NULL;
        return open_in_archive(prefix, member + i + 1, extracted, depth + 1);
    }
    return kzopen(member, "rb");
}

KZFILE *kzopen_special(const char *archive, const char *member, char *extracted)
{
    return open_special(archive, member, extracted, 0);
}

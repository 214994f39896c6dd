/* Temporary names. kfile_tempname hands out a name with no file behind it (the caller creates
 * it); kfile_make_temp creates the file or folder itself, exclusively, and is what anything that
 * writes to a temporary name should use, since a bare name can be taken by someone else before
 * it is used. */
#include <stdio.h>
#include <string.h>

#include "kfile/kfile_internal.h"
#include "kfile/temp_internal.h"
#include "klib/kfile.h"

static char tname[KFILE_PATHMAX];

static int sep(int c)
{
    return c == '\\' || c == '/';
}

/* A different 32-bit value on every call, and in every process. */
static uint32_t next_random(void)
{
    static uint64_t state;
    if (!state) state = kfile_temp_os_seed() | 1;
    uint64_t z = (state += UINT64_C(0x9E3779B97F4A7C15));
    z = (z ^ (z >> 30)) * UINT64_C(0xBF58476D1CE4E5B9);
    z = (z ^ (z >> 27)) * UINT64_C(0x94D049BB133111EB);
    return (uint32_t)(z ^ (z >> 31));
}

/* folder + a backslash unless it ends in a separator + prefix + random part (+ ".tmp" for a
 * file) into dst; 0 when it does not fit. */
static int random_name(char *dst, const char *folder, const char *prefix, int file)
{
    size_t n = strlen(folder);
    const char *slash = (n == 0 || sep((unsigned char)folder[n - 1])) ? "" : "\\";
    int len = snprintf(dst, KFILE_PATHMAX, "%s%s%s%08x%s", folder, slash, prefix,
                       (unsigned)next_random(), file ? ".tmp" : "");
    if (len < 0 || len >= KFILE_PATHMAX) {
        dst[0] = 0;
        return 0;
    }
    return 1;
}

int kfile_make_temp(char *result, const char *dir, const char *prefix, int folder)
{
    char name[KFILE_PATHMAX];
    result[0] = 0;
    if (!dir || !dir[0]) dir = kfile_temppath(nullptr);
    if (!dir[0]) return 0; /* no usable temporary folder: never fall back on the working folder */
    if (!prefix || !prefix[0]) prefix = "tmp";
    for (int attempt = 0; attempt < 100; attempt++) {
        if (!random_name(name, dir, prefix, !folder)) return 0;
        int rc = kfile_temp_os_create(name, folder);
        if (rc == 1) {
            memcpy(result, name, strlen(name) + 1);
            return 1;
        }
        if (rc < 0) return 0;
    }
    return 0;
}

int kfile_temp_free_name(char *dst, const char *folder, const char *prefix)
{
    for (int attempt = 0; attempt < 100; attempt++) {
        if (!random_name(dst, folder, prefix, 1)) return 0;
        if (kfile_status(dst) == 0) return 1;
    }
    dst[0] = 0;
    return 0;
}

void kfile_temp_folder(char *dir, const char *folder)
{
    if (folder && folder[0])
        kfile_path_copy(dir, folder);
    else if (folder)
        strcpy(dir, ".");
    else
        kfile_temppath_from_env(dir);
}

char *kfile_tempname(const char *folder, const char *prefix)
{
    char dir[KFILE_PATHMAX];
    const char *pre = (prefix && prefix[0]) ? prefix : "tmp";
    kfile_temp_folder(dir, folder);
    if (!dir[0]) { /* the folder name does not fit */
        tname[0] = 0;
        return tname;
    }

    /* Make sure the folder exists; a folder that cannot be created is not reported here. */
    size_t n = strlen(dir);
    if (kfile_path_copy(tname, dir) && (n == 0 || sep((unsigned char)dir[n - 1]) || kfile_path_append(tname, "\\"))
        && kfile_path_append(tname, pre))
        kfile_prepdir(tname);

    if (kfile_temp_os_platform_name(tname, dir, pre)) {
        /* the platform made an empty file to hold the name; the contract is a name without one */
        if (kfile_status(tname) == 1) kfile_remove_utf8(tname);
        return tname;
    }
    if (!kfile_temp_os_runtime_name(tname, folder, prefix)) tname[0] = 0;
    return tname;
}

char *kfile_abstmpnam(char *dst)
{
    kfile_path_copy(dst, kfile_tempname(nullptr, nullptr));
    return dst;
}

char *kfile_abstmpnam_ex(char *dst, const char *ext)
{
    kfile_abstmpnam(dst);
    if (dst[0]) kfile_newext(dst, nullptr, ext);
    return dst;
}

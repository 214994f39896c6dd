/* Temporary names. kfile_tempname hands out a name with no file behind it (the caller creates
 * it); kfile_make_temp creates the file or folder itself, exclusively, and is what anything that
 * writes to a temporary name should use, since a bare name can be taken by someone else before
 * it is used. */
#include <stdio.h>
#include <string.h>

#include "kfile/kfile_internal.h"
#include "platform/kplat.h"
#include "klib/kfile.h"

static char tname[KFILE_PATHMAX];
static char tpath[KFILE_PATHMAX];

static int sep(int c)
{
    return c == '\\' || c == '/';
}

/* Where the names come from: a generator seeded in this process (a child made by fork reseeds, or
 * it would hand out its parent's names again, and its siblings' too) and a count of the names
 * this process made, so that no name repeats within a process whatever the generator gives. */
struct TempSource {
    uint64_t state;
    uint32_t pid;
    uint32_t count;
};

static TempSource *temp_source(void)
{
    static TempSource src;
    uint32_t pid = kplat_process_id();
    if (src.pid != pid || !src.state) {
        src.state = (kplat_unique_number() ^ ((uint64_t)pid << 32)) | 1;
        src.pid = pid;
        src.count = 0;
    }
    return &src;
}

static uint32_t next_random(TempSource *src)
{
    uint64_t z = (src->state += UINT64_C(0x9E3779B97F4A7C15));
    z = (z ^ (z >> 30)) * UINT64_C(0xBF58476D1CE4E5B9);
    z = (z ^ (z >> 27)) * UINT64_C(0x94D049BB133111EB);
    return (uint32_t)(z ^ (z >> 31));
}

/* folder + a backslash unless it ends in a separator + prefix + the count (hexadecimal, as long
 * as it needs) + 8 random hexadecimal digits (+ ".tmp" for a file) into dst; 0 when it does not
 * fit. The random part has a fixed width, so two counts never give one name. */
static int random_name(char *dst, const char *folder, const char *prefix, int file)
{
    TempSource *src = temp_source();
    size_t n = strlen(folder);
    const char *slash = (n == 0 || sep((unsigned char)folder[n - 1])) ? "" : "\\";
    uint32_t count = src->count++;
    int len = snprintf(dst, KFILE_PATHMAX, "%s%s%s%x%08x%s", folder, slash, prefix, (unsigned)count,
                       (unsigned)next_random(src), file ? ".tmp" : "");
    if (len < 0 || len >= KFILE_PATHMAX) {
        dst[0] = 0;
        return 0;
    }
    return 1;
}

/* Creates `name` exclusively: an empty file (folder 0, closed again) or a folder (folder 1).
 * Files get the mode any created file gets (the caller may make it its final file); the name
 * alone is what must be exclusive. 0 created; -1 not, kplat_error() KPLAT_E_EXIST when the name
 * is taken. */
static int create_exclusive(const char *name, int folder)
{
    if (folder) return kplat_mkdir(name);
    kplat_fd fd = kplat_open(KPLAT_CWD, name, KPLAT_O_WRITE | KPLAT_O_CREATE | KPLAT_O_EXCL, 0666, nullptr);
    if (fd == KPLAT_NOFD) return -1;
    kplat_close(fd);
    return 0;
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
        if (create_exclusive(name, folder) == 0) {
            memcpy(result, name, strlen(name) + 1);
            return 1;
        }
        /* A name taken by a file or folder of either kind is a collision: try another. Windows
         * refuses some of those as access denied. */
        KPLAT_STAT st;
        if (kplat_error() != KPLAT_E_EXIST && kplat_stat(name, 0, &st) != 0) return 0;
    }
    return 0;
}

/* A generated name in the folder that nothing holds now (nothing is created); 0 none found. */
static int free_name(char *dst, const char *folder, const char *prefix)
{
    for (int attempt = 0; attempt < 100; attempt++) {
        if (!random_name(dst, folder, prefix, 1)) return 0;
        if (kfile_status(dst) == 0) return 1;
    }
    dst[0] = 0;
    return 0;
}

/* The folder a temporary name goes in: `folder` itself, "." for an empty one, the temporary
 * folder for none; `dir` (KFILE_PATHMAX bytes) is left empty when the name does not fit. */
static void temp_folder(char *dir, const char *folder)
{
    if (folder && folder[0])
        kplat_path_copy(dir, folder);
    else if (folder)
        strcpy(dir, ".");
    else
        kfile_temppath_from_env(dir);
}

void kfile_temppath_from_env(char *dst)
{
    if (kplat_temp_dir(dst, 1) != 0) strcpy(dst, ".");
}

char *kfile_temppath(char *dst)
{
    char dir[KFILE_PATHMAX];
    tpath[0] = 0;
    if (kplat_temp_dir(dir, 0) == 0) {
        size_t n = strlen(dir);
        int ends = n > 0 && sep((unsigned char)dir[n - 1]);
        if (n > 0 && (n < 255 || (n == 255 && ends))) {
            memcpy(tpath, dir, n + 1);
            if (!ends) strcat(tpath, "\\");
        }
    }
    if (dst) memcpy(dst, tpath, strlen(tpath) + 1);
    return tpath;
}

char *kfile_tempname(const char *folder, const char *prefix)
{
    char dir[KFILE_PATHMAX];
    const char *pre = (prefix && prefix[0]) ? prefix : "tmp";
    temp_folder(dir, folder);
    if (!dir[0]) { /* the folder name does not fit */
        tname[0] = 0;
        return tname;
    }

    /* Make sure the folder exists; a folder that cannot be created is not reported here. The
     * folders are made at backslashes, and a slash separates as well as one. */
    size_t n = strlen(dir);
    int there = kfile_status(dir) == 2;
    if (!there && kplat_path_copy(tname, dir)
        && (n == 0 || sep((unsigned char)dir[n - 1]) || kplat_path_append(tname, "\\"))
        && kplat_path_append(tname, pre)) {
        for (char *c = tname; *c; c++)
            if (*c == '/') *c = '\\';
        kfile_prepdir(tname);
        there = kfile_status(dir) == 2;
    }

    /* A name of our own that nothing holds now, never one this process handed out before (the
     * system's service starts again from the clock and repeats names whose files were removed);
     * in the folder when it exists, else in the temporary folder (never a name inside a folder
     * that is not there). The caller creates the file: kfile_make_temp does so exclusively. */
    char fallback[KFILE_PATHMAX];
    if (!there || !free_name(tname, dir, pre)) {
        kfile_temppath_from_env(fallback);
        if (!free_name(tname, fallback, pre)) tname[0] = 0;
    }
    return tname;
}

char *kfile_abstmpnam(char *dst)
{
    kplat_path_copy(dst, kfile_tempname(nullptr, nullptr));
    return dst;
}

char *kfile_abstmpnam_ex(char *dst, const char *ext)
{
    kfile_abstmpnam(dst);
    if (dst[0]) kfile_newext(dst, nullptr, ext);
    return dst;
}

/* Program search along PATH: the shared steps. */
#include "klib/win.h"
#include "klib/ksys.h"
#include "klib/filelist.h"
#include "klib/kfile.h"
#include "klib/string.h"
#include "kfile/kfile_internal.h"
#include "win/which_internal.h"

#include <stdlib.h>
#include <string.h>

#include <new>

int which_nextdir(char *dst, size_t size, const char *list, size_t *position, char sep)
{
    for (;;) {
        size_t p = *position;
        while (list[p] == ' ' || list[p] == '\t' || list[p] == sep) p++;
        if (!list[p]) {
            *position = p;
            dst[0] = 0;
            return 0;
        }
        size_t end = p;
        while (list[end] && list[end] != sep) end++;
        *position = end;
        if (end - p >= size) continue;   /* a cut folder would be another folder: pass it over */
        memcpy(dst, list + p, end - p);
        dst[end - p] = 0;
        clean_line(dst);
        size_t n = strlen(dst);
        if (n >= 2 && dst[0] == '"' && dst[n - 1] == '"') {
            memmove(dst, dst + 1, n - 2);
            dst[n - 2] = 0;
            clean_line(dst);
        }
        return dst[0] != 0;
    }
}

int which_unquote(char *dst, const char *name)
{
    if (!name || !kfile_path_copy(dst, name)) return 0;
    size_t n = strlen(dst);
    if (n >= 2 && dst[0] == '"' && dst[n - 1] == '"') {
        memmove(dst, dst + 1, n - 2);
        dst[n - 2] = 0;
    }
    return dst[0] != 0;
}

bool which_search_path(std::string *path)
{
    try {
        *path = which_os_search_path();
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

int win_most_recent_in_path(char *fullname, const char *pattern)
{
    char dir[KFILE_PATHMAX], spec[KFILE_PATHMAX], cand[KFILE_PATHMAX];
    fullname[0] = 0;
    if (!pattern) return 0;
    std::string path;
    if (!which_search_path(&path)) return 0;
    size_t pos = 0;
    FILELIST fl;
    filelist_init(&fl);
    while (which_nextdir(dir, sizeof dir, path.c_str(), &pos, which_path_separator)) {
        if (!kfile_fullname(spec, dir, pattern)[0]) continue;
        filelist_fill_from_disk_1(&fl, spec, FILELIST_LEVEL_FOLDER, FILELIST_FILES_ONLY);
        if (fl.n == 0) continue;
        filelist_sort_by_date(&fl);
        if (!kfile_fullname(cand, dir, fl.entry[fl.n - 1].name)[0]) continue;
        if (!fullname[0] || kfile_newer(cand, fullname) == 2) memcpy(fullname, cand, strlen(cand) + 1);
    }
    filelist_free(&fl);
    return fullname[0] != 0;
}

int ksys_which(char *fullname, const char *name)
{
    return win_which(fullname, name);
}

int ksys_which_program(char *fullname, const char *name)
{
    static char folder[4096];
    fullname[0] = 0;
    /* a bare program name only: anything with a separator or a drive is not searched for */
    if (!name || !name[0] || strpbrk(name, "/\\:\"") || strlen(name) >= KFILE_PATHMAX) return 0;
    std::string path;
    if (!which_search_path(&path)) return 0;
    size_t pos = 0;
    while (which_nextdir(folder, sizeof folder, path.c_str(), &pos, which_path_separator)) {
        /* a relative element ("", ".", "bin") names a folder below the working folder */
        if (!which_os_absolute(folder)) continue;
        if (which_os_program_in(fullname, folder, name)) return 1;
    }
    fullname[0] = 0;
    return 0;
}

int ksys_most_recent_in_path(char *fullname, const char *pattern)
{
    return win_most_recent_in_path(fullname, pattern);
}

char *ksys_full_exe_name(char *dst)
{
    return win_full_exe_name(dst);
}

/* Program search along PATH: the shared steps. */
#include "klib/win.h"
#include "klib/kfile.h"
#include "klib/string.h"
#include "platform/kplat.h"
#include "win/which_internal.h"

#include <stdlib.h>
#include <string.h>

#include <new>

int win__which_nextdir(char *dst, size_t size, const char *list, size_t *position, char sep)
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

int win__which_unquote(char *dst, const char *name)
{
    if (!name || !kplat_path_copy(dst, name)) return -1;
    size_t n = strlen(dst);
    if (n >= 2 && dst[0] == '"' && dst[n - 1] == '"') {
        memmove(dst, dst + 1, n - 2);
        dst[n - 2] = 0;
    }
    return dst[0] ? 0 : -1;
}

int win__which_search_path(std::string *path)
{
    char *value = nullptr;
    int r = 0;
    try {
        /* A broken PATH is no PATH: never a cut one. */
        *path = kplat_getenv_alloc("PATH", &value) == 0 ? value : "";
    } catch (const std::bad_alloc &) {
        r = -1;
    }
    free(value);
    return r;
}

/* The newest file that `spec` (a folder and a pattern) matches, as a name in the folder, into
 * name (KFILE_PATHMAX bytes); 0 when nothing but folders matches. */
static int newest_match(char *name, const char *spec)
{
    KFILE k;
    KTM newest = {};
    int found = 0;
    for (int more = kfile_findfirst(spec, &k); more; more = kfile_findnext(&k)) {
        if (k.attrib & KFILE_DIR) continue;
        if (!found || kfile_datecomp(&k.date, &newest) > 0) {
            newest = k.date;
            memcpy(name, k.name, strlen(k.name) + 1);
            found = 1;
        }
    }
    kfile_findclose(&k);
    return found;
}

int win_most_recent_in_path(char *fullname, const char *pattern)
{
    char dir[KFILE_PATHMAX], spec[KFILE_PATHMAX], name[KFILE_PATHMAX], cand[KFILE_PATHMAX];
    fullname[0] = 0;
    if (!pattern) return 0;
    std::string path;
    if (win__which_search_path(&path) != 0) return 0;
    size_t pos = 0;
    while (win__which_nextdir(dir, sizeof dir, path.c_str(), &pos, KPLAT_PATH_LIST_SEP)) {
        if (!kfile_fullname(spec, dir, pattern)[0] || !newest_match(name, spec)) continue;
        if (!kfile_fullname(cand, dir, name)[0]) continue;
        if (!fullname[0] || kfile_newer(cand, fullname) == 2) memcpy(fullname, cand, strlen(cand) + 1);
    }
    return fullname[0] != 0;
}

int win_which_program(char *fullname, const char *name)
{
    char folder[4096];
    fullname[0] = 0;
    /* a bare program name only: anything with a separator or a drive is not searched for */
    if (!name || !name[0] || strpbrk(name, "/\\:\"") || strlen(name) >= KFILE_PATHMAX) return 0;
    std::string path;
    if (win__which_search_path(&path) != 0) return 0;
    size_t pos = 0;
    while (win__which_nextdir(folder, sizeof folder, path.c_str(), &pos, KPLAT_PATH_LIST_SEP)) {
        /* a relative element ("", ".", "bin") names a folder below the working folder */
        if (!win__which_absolute(folder)) continue;
        if (win__which_program_in(fullname, folder, name)) return 1;
    }
    fullname[0] = 0;
    return 0;
}

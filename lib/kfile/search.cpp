/* Directory queries built on the platform's search: folders only, and the empty-folder test. */
#include "klib/kfile.h"
#include "kfile/kfile_internal.h"

#include <string.h>

static int is_dot_or_dotdot(const char *name)
{
    return strcmp(name, ".") == 0 || strcmp(name, "..") == 0;
}

int kfile_findfirst(const char *pattern, KFILE *f)
{
    return kfile_findfirst_ex(pattern, f, 0);
}

int kfile_findfirstdir(const char *pattern, KFILE *f)
{
    return kfile_findfirst_ex(pattern, f, 1);
}

int kfile_findnextdir(KFILE *f)
{
    /* A search started by kfile_findfirstdir keeps to folders by itself; one started by
     * kfile_findfirst is filtered here. */
    while (kfile_findnext(f))
        if (f->attrib & KFILE_DIR) return 1;
    return 0;
}

int kfile_dir_is_empty(const char *path)
{
    if (kfile_status(path) != 2) return -1;
    char pattern[KFILE_PATHMAX];
    /* A folder that cannot be listed under its full name is not known to be empty. */
    if (!kfile_fullname(pattern, path, "*")[0]) return 0;
    KFILE k;
    int empty = 1;
    for (int more = kfile_findfirst(pattern, &k); more; more = kfile_findnext(&k))
        if (!is_dot_or_dotdot(k.name)) {
            empty = 0;
            break;
        }
    kfile_findclose(&k);
    return empty;
}

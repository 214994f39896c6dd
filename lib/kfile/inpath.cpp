/* Looking for a file along a list of folders, such as the value of a path variable. */
#include "klib/kfile.h"
#include "klib/string.h"
#include "kfile/kfile_internal.h"

#include <string.h>

int kfile_find_in_path(char *result, const char *name, const char *list)
{
    if (kfile_absolute_path(name)) return kfile_status(name) == 1 ? -1 : 0;
    if (!list) list = "";
    const char *p = list;
    for (;;) {
        /* One entry: up to ';' or ':', except a ':' right after its first character (a drive). */
        const char *start = p;
        while (*p && *p != ';' && !(*p == ':' && p - start != 1)) p++;
        size_t len = (size_t)(p - start);
        result[0] = 0;
        if (len < KFILE_PATHMAX) {
            /* Gathered here, not in shared storage: the function may run in several threads. */
            char dir[KFILE_PATHMAX];
            memcpy(dir, start, len);
            dir[len] = 0;
            clean_line(dir);
            if (kfile_fullname(result, dir, name)[0] && kfile_status(result) == 1) return -1;
        }
        if (!*p) return 0;
        p++;
    }
}

/* File lists: finding the entry that corresponds to another, and the number in an entry's name. */
#include "filelist/filelist_internal.h"

#include <limits.h>
#include <string.h>

int32_t flentry_index(const FILELIST *fl, const FLENTRY *e)
{
    if (fl->n == 0) return -1;
    int32_t lo = 0, hi = (int32_t)fl->n - 1;
    if (fl->sorted == FILELIST_BY_NAME || fl->sorted == FILELIST_BY_DATE) {
        bool byname = fl->sorted == FILELIST_BY_NAME;
        while (lo <= hi) {
            /* lo + hi could pass INT32_MAX on a long list */
            int32_t mid = lo + (hi - lo) / 2;
            const FLENTRY *m = &fl->entry[mid];
            int c = byname ? kfile_filename_compare(m->name, e->name)
                           : kfile_datecomp(&m->date, &e->date);
            if (c == 0) return mid;
            if (c < 0) lo = mid + 1;
            else hi = mid - 1;
        }
        return -1;
    }
    for (int32_t i = 0; i <= hi; i++)
        if (kfile_filename_compare(fl->entry[i].name, e->name) == 0) return i;
    return -1;
}

int flentry_different(const FLENTRY *a, const FLENTRY *b)
{
    if (kfile_datecomp(&a->date, &b->date) != 0) return 1;
    return a->size != b->size ? 1 : 0;
}

/* The value of the digit run at p; a run too long for 32 bits gives INT32_MAX rather than
 * wrapping into a small or negative index. */
static int32_t digit_run(const char *p)
{
    int64_t v = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
        v = v * 10 + (*p - '0');
        if (v > INT32_MAX) return INT32_MAX;
    }
    return (int32_t)v;
}

static bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

int32_t filelist_name_index1(const char *name)
{
    const char *part = name;
    for (const char *p = name; *p; p++)
        if (*p == '/' || *p == ':' || *p == '\\') part = p + 1;
    for (const char *p = part; *p; p++)
        if (is_digit(*p)) return digit_run(p);
    return -1;
}

int32_t filelist_name_index2(const char *name)
{
    const char *dot = strrchr(name, '.');
    if (dot && dot > name && is_digit(dot[-1])) {
        const char *p = dot - 1;
        while (p > name && is_digit(p[-1])) p--;
        return digit_run(p);
    }
    return filelist_name_index1(name);
}

void filelist_sort_by_name_index1(FILELIST *fl)
{
    filelist__heapsort(fl, [](const FLENTRY *x, const FLENTRY *y) {
        return filelist_name_index1(x->name) < filelist_name_index1(y->name);
    }, FILELIST_UNSORTED);
}

void filelist_sort_by_name_index2(FILELIST *fl)
{
    filelist__heapsort(fl, [](const FLENTRY *x, const FLENTRY *y) {
        return filelist_name_index2(x->name) < filelist_name_index2(y->name);
    }, FILELIST_UNSORTED);
}

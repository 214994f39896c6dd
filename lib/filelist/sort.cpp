/* File lists: the four in-place sorts, all one heap sort with different precedence. */
#include "filelist/filelist_internal.h"

void filelist_sort_by_name(FILELIST *fl)
{
    filelist__heapsort(fl, [](const FLENTRY *x, const FLENTRY *y) {
        return kfile_filename_compare(x->name, y->name) < 0;
    }, FILELIST_BY_NAME);
}

void filelist_sort_by_basename(FILELIST *fl)
{
    /* Ordered by final part, which says nothing about whole-name order: no known order after. */
    filelist__heapsort(fl, [](const FLENTRY *x, const FLENTRY *y) {
        return kfile_filename_basename_compare(x->name, y->name) < 0;
    }, FILELIST_UNSORTED);
}

void filelist_sort_by_date(FILELIST *fl)
{
    filelist__heapsort(fl, [](const FLENTRY *x, const FLENTRY *y) {
        return kfile_datecomp(&x->date, &y->date) < 0;
    }, FILELIST_BY_DATE);
}

void filelist_sort_by_size(FILELIST *fl)
{
    filelist__heapsort(fl, [](const FLENTRY *x, const FLENTRY *y) {
        return x->size > y->size;
    }, FILELIST_BY_SIZE);
}

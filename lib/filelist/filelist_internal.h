/* Shared inside the file-list module: the one heap sort behind every sort of a list, and the two
 * ways of removing entries. */
#ifndef FILELIST_INTERNAL_H
#define FILELIST_INTERNAL_H

#include "klib/filelist.h"

/* Makes room in one step for `entries` more entries and `chars` more bytes of name text (a block
 * of exactly that size when the list's does not suffice), so that a caller who knows what it will
 * add copies each name once instead of growing the block step by step. Ends the program with 10
 * when the block cannot be had, as growing does. */
void filelist__reserve(FILELIST *fl, uint64_t entries, uint64_t chars);

/* Sorts the entries in place with `precedes(x, y)` (x goes before y) and sets the sort state.
 * The steps are fixed because callers see the order of equal keys: 'b','A','a' by name gives
 * 'A','a','b'. Fewer than two entries: nothing changes, not even the sort state. Entries move as
 * whole records; name text stays where it is. */
template <class Precedes>
void filelist__heapsort(FILELIST *fl, Precedes precedes, int32_t state)
{
    if (fl->n < 2) return;
    FLENTRY *a = fl->entry;
    int64_t l = (int64_t)(fl->n / 2), r = (int64_t)fl->n - 1;
    for (;;) {
        FLENTRY hold;
        int64_t i;
        if (l > 0) {
            hold = a[--l];
            i = l;
        } else {
            hold = a[r];
            a[r] = a[0];
            if (--r == 0) {
                a[0] = hold;
                break;
            }
            i = 0;
        }
        int64_t j = 2 * i + 1;
        while (j <= r) {
            if (j < r && precedes(&a[j], &a[j + 1])) j++;
            if (!precedes(&hold, &a[j])) break;
            a[i] = a[j];
            i = j;
            j = 2 * j + 1;
        }
        a[i] = hold;
    }
    fl->sorted = state;
}

/* The fast removal: the entries for which `keep(entry)` holds move down over the others, in
 * order, each at most once; name text stays in place and stays counted in nchar. The sort state
 * stays. */
template <class Keep>
void filelist__keep_fast(FILELIST *fl, Keep keep)
{
    uint64_t kept = 0;
    for (uint64_t i = 0; i < fl->n; i++) {
        if (!keep(&fl->entry[i])) continue;
        if (kept != i) fl->entry[kept] = fl->entry[i];
        kept++;
    }
    fl->n = kept;
}

/* The compacting removal: each entry for which `drop(entry)` holds goes through
 * filelist_delete_entry, its name text with it. Returns the remaining count. */
template <class Drop>
uint64_t filelist__drop_compacting(FILELIST *fl, Drop drop)
{
    uint64_t i = 0;
    while (i < fl->n) {
        if (drop(&fl->entry[i])) filelist_delete_entry(fl, (int64_t)i);
        else i++;
    }
    return fl->n;
}

#endif

/* File lists: copies, difference and union of two lists, and renaming or overwriting one entry in
 * place. */
#include "filelist/filelist_internal.h"
#include "klib/mem.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

void filelist_copy(FILELIST *out, const FILELIST *src)
{
    if (out == src) return;
    out->nchar = 0;
    out->n = 0;
    memcpy(out->dir, src->dir, sizeof out->dir);
    for (uint64_t i = 0; i < src->n; i++) filelist_add_entry(out, &src->entry[i]);
    out->sorted = src->sorted;
}

/* Whether the names of `fl` from index `k` on ascend strictly. */
static bool names_ascend_from(const FILELIST *fl, uint64_t k)
{
    for (; k + 1 < fl->n; k++)
        if (kfile_filename_compare(fl->entry[k].name, fl->entry[k + 1].name) >= 0) return false;
    return true;
}

/* The lookups of every entry of `from` in `in` as one merge walk, when that gives exactly what
 * flentry_index gives: `in` is sorted by name with no name twice (the binary search's choice
 * among equal names is its own), and `from` is in name order. Linear instead of n log n. Both
 * orders are checked on the way (a list keeps its sort state through renames that break it); on a
 * break the caller falls back to the binary search.
 *
 * Most of the order follows from the walk's own comparisons, the name order being a total order:
 * in[j] < from[i] <= in[j+1] gives in[j] < in[j+1], and from[i-1] <= in[j] < from[i] gives
 * from[i-1] < from[i]. Only neighbours that fall between the same two names of the other list
 * are compared with each other, so the walk costs about the comparisons of a set difference.
 *
 * The names lie in their blocks in the order they were added, not in name order, so each step
 * reads text the cache does not hold: the names a few steps ahead are asked for early (half the
 * walk's time on lists larger than the cache). */
static const uint64_t AHEAD = 8;
static bool merge_lookup(const FILELIST *from, const FILELIST *in, int32_t *idx)
{
    if (in->sorted != FILELIST_BY_NAME) return false;
    const FLENTRY *f = from->entry, *g = in->entry;
    uint64_t j = 0;
    for (uint64_t i = 0; i < from->n; i++) {
        const char *name = f[i].name;
        if (i + AHEAD < from->n) __builtin_prefetch(f[i + AHEAD].name);
        if (j + AHEAD < in->n) __builtin_prefetch(g[j + AHEAD].name);
        /* Here from[i-1] <= in[j] (or j is at the end). */
        bool from_ordered = i == 0;
        int c = -1;
        if (j < in->n && (c = kfile_filename_compare(g[j].name, name)) < 0) {
            from_ordered = true;
            for (;;) {
                if (++j == in->n) break;
                int next = kfile_filename_compare(g[j].name, name);
                if (next < 0 && kfile_filename_compare(g[j - 1].name, g[j].name) >= 0) return false;
                c = next;
                if (c >= 0) break;
            }
        }
        if (!from_ordered && kfile_filename_compare(f[i - 1].name, name) > 0) return false;
        idx[i] = j < in->n && c == 0 ? (int32_t)j : -1;
    }
    return names_ascend_from(in, j);
}

/* For each entry of `from`, the index of its corresponding entry in `in` (-1 for none), in a block
 * the caller releases. Pairing is pointless without it, so a failure ends the program with 20. An
 * empty `from` needs no block (null). */
static int32_t *lookup_all(const FILELIST *from, const FILELIST *in, const char *name)
{
    int32_t *idx = nullptr;
    if (from->n == 0) return nullptr;
    if (!klm_mem_alloc(&idx, from->n * sizeof *idx, name)) {
        fprintf(stderr, "%s: klm_mem_alloc fails, n=%g\n", name, (double)from->n);
        exit(20);
    }
    if (!merge_lookup(from, in, idx))
        for (uint64_t i = 0; i < from->n; i++) idx[i] = flentry_index(in, &from->entry[i]);
    return idx;
}

/* Keeps in `out` (already emptied) the entries of `src` whose slot in `len` is not SKIP, in order,
 * each name copied once into a block made for them all at once; `len` holds each kept name's
 * length. */
static const uint32_t SKIP = UINT32_MAX;
static void append_kept(FILELIST *out, const FILELIST *src, const uint32_t *len, uint64_t count, uint64_t chars)
{
    if (count == 0) return;
    filelist__reserve(out, count, chars);
    char *dst = out->buf + out->nchar;
    FLENTRY *e = out->entry + out->n;
    for (uint64_t i = 0; i < src->n; i++) {
        if (len[i] == SKIP) continue;
        *e = src->entry[i];
        memcpy(dst, src->entry[i].name, (size_t)len[i] + 1);
        e->name = dst;
        dst += len[i] + 1;
        e++;
    }
    out->n += count;
    out->nchar = (uint64_t)(dst - out->buf);
    out->sorted = FILELIST_UNSORTED;
}

void filelist_diff(FILELIST *out, const FILELIST *a, const FILELIST *b)
{
    int32_t *idx = lookup_all(a, b, "filelist_diff");
    out->nchar = 0;
    out->n = 0;
    memcpy(out->dir, a->dir, sizeof out->dir);
    /* Once an entry's partner has been looked at, its slot holds the length of the name to keep
     * (a name is shorter than the 4 GiB block), or SKIP. */
    uint32_t *len = (uint32_t *)idx;
    uint64_t count = 0, chars = 0;
    for (uint64_t i = 0; i < a->n; i++) {
        int32_t k = idx[i];
        if (k >= 0 && !flentry_different(&a->entry[i], &b->entry[k])) {
            len[i] = SKIP;
            continue;
        }
        size_t l = strlen(a->entry[i].name);
        len[i] = (uint32_t)l;
        count++;
        chars += l + 1;
    }
    append_kept(out, a, len, count, chars);
    klm_mem_free(&idx, "filelist_diff");
}

void filelist_diff_in_situ_fast(FILELIST *fl, const FILELIST *other)
{
    filelist__keep_fast(fl, [other](const FLENTRY *e) {
        int32_t k = flentry_index(other, e);
        return k < 0 || flentry_different(e, &other->entry[k]);
    });
}

/* The date rule of the union: 1 when `have` gives way to `offered`. Equal dates keep `have`. */
static bool replaced(const FLENTRY *have, const FLENTRY *offered, int newer)
{
    int c = kfile_datecomp(&have->date, &offered->date);
    return newer ? c < 0 : c > 0;
}

/* Every entry of `src` appended to the empty list `out`, with room for `entries` and `chars` more
 * besides. Names at most a path's length apart on average: the name text goes over in one piece
 * (text no entry uses any more with it, as the source counts it too) and the entries are moved
 * onto it; otherwise each name is copied by itself. */
static void copy_all_into_empty(FILELIST *out, const FILELIST *src, uint64_t entries, uint64_t chars)
{
    if (src->n == 0) {
        if (entries) filelist__reserve(out, entries, chars);
        return;
    }
    if (src->nchar / src->n > KFILE_PATHMAX) {
        filelist__reserve(out, src->n + entries, src->nchar + chars);
        for (uint64_t i = 0; i < src->n; i++) filelist_add_entry(out, &src->entry[i]);
        return;
    }
    filelist__reserve(out, src->n + entries, src->nchar + chars);
    memcpy(out->buf, src->buf, src->nchar);
    for (uint64_t i = 0; i < src->n; i++) {
        out->entry[i] = src->entry[i];
        out->entry[i].name = out->buf + (src->entry[i].name - src->buf);
    }
    out->n = src->n;
    out->nchar = src->nchar;
    out->sorted = FILELIST_UNSORTED;
}

void filelist_combine(FILELIST *out, const FILELIST *a, const FILELIST *b, int newer)
{
    int32_t *idx = lookup_all(b, a, "filelist_combine");
    out->nchar = 0;
    out->n = 0;
    memcpy(out->dir, a->dir, sizeof out->dir);
    uint64_t extra = 0, chars = 0;
    for (uint64_t i = 0; i < b->n; i++)
        if (idx[i] < 0) {
            extra++;
            chars += strlen(b->entry[i].name) + 1;
        }
    copy_all_into_empty(out, a, extra, chars);
    for (uint64_t i = 0; i < b->n; i++) {
        if (idx[i] < 0) filelist_add_entry(out, &b->entry[i]);
        else if (replaced(&out->entry[idx[i]], &b->entry[i], newer))
            filelist_copy_entry(out, idx[i], &b->entry[i]);
    }
    out->sorted = FILELIST_UNSORTED;
    klm_mem_free(&idx, "filelist_combine");
}

void filelist_combine_in_situ(FILELIST *fl, const FILELIST *other, int newer)
{
    if (fl == other) return;
    if (fl->n == 0) {
        fl->nchar = 0;
        memcpy(fl->dir, other->dir, sizeof fl->dir);
        for (uint64_t i = 0; i < other->n; i++) filelist_add_entry(fl, &other->entry[i]);
        fl->sorted = other->sorted;
        return;
    }
    /* Every lookup before the first change: appended entries must not pair with later ones. */
    int32_t *idx = lookup_all(other, fl, "filelist_combine_in_situ");
    for (uint64_t i = 0; i < other->n; i++) {
        if (idx[i] < 0) filelist_add_entry(fl, &other->entry[i]);
        else if (replaced(&fl->entry[idx[i]], &other->entry[i], newer))
            filelist_copy_entry(fl, idx[i], &other->entry[i]);
    }
    fl->sorted = FILELIST_UNSORTED;
    klm_mem_free(&idx, "filelist_combine_in_situ");
}

int filelist_new_entry_name(FILELIST *fl, int64_t index, const char *name)
{
    if (index < 0 || (uint64_t)index >= fl->n) return 0;
    char *old = fl->entry[index].name;
    uint64_t a = strlen(old), b = strlen(name);
    if (b <= a) {
        memmove(old, name, b + 1);
        return 1;
    }

    /* The new name may be text of this very block (another entry's name): growing moves the
     * block and the shift below moves text after the old name, so follow it by offset. */
    bool inside = name >= fl->buf && name < fl->buf + fl->nchar;
    uint64_t at = inside ? (uint64_t)(name - fl->buf) : 0;
    uint64_t oldat = (uint64_t)(old - fl->buf);
    uint64_t d = b - a;
    while (d > fl->ncharmax - fl->nchar) filelist_realloc(fl, b + 1);
    old = fl->buf + oldat;
    char *tail = old + a + 1, *end = fl->buf + fl->nchar;
    memmove(tail + d, tail, (size_t)(end - tail));
    if (inside && at > oldat) at += d;
    if (inside) name = fl->buf + at;
    fl->nchar += d;
    memmove(old, name, b + 1);
    for (uint64_t i = 0; i < fl->n; i++)
        if (fl->entry[i].name > old) fl->entry[i].name += d;
    return 1;
}

void filelist_copy_entry(FILELIST *fl, int64_t index, const FLENTRY *e)
{
    if (index < 0 || (uint64_t)index >= fl->n) {
        filelist_add_entry(fl, e);
        return;
    }
    /* The given entry may be one of this list's: read it before the rename moves anything. */
    FLENTRY given = *e;
    FLENTRY *dst = &fl->entry[index];
    dst->date = given.date;
    dst->size = given.size;
    dst->attrib = given.attrib;
    filelist_new_entry_name(fl, index, given.name);
}

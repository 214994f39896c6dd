/* File lists: the one storage block (names from offset 0, entries from offset ncharmax), adding
 * and deleting entries. */
#include "filelist/filelist_internal.h"
#include "klib/mem.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const uint64_t FIRST_BLOCK = 0xC000;     /* 32768 bytes of names, 256 slots of 64 */
static const uint64_t FIRST_NAMEROOM = 0x8000;
static const uint64_t MAX_GROWTH = 0x40000000;  /* beyond 1 GiB the block grows by 1 GiB */
static const uint64_t BLOCK_LIMIT = 0xFFFFFFFFu; /* the memory functions take 32-bit sizes */

void filelist_init(FILELIST *fl)
{
    memset(fl, 0, sizeof *fl);
}

void filelist_clear(FILELIST *fl)
{
    fl->n = 0;
    fl->nchar = 0;
}

void filelist_free(FILELIST *fl)
{
    if (!fl->buf) return;
    klm_mem_free(&fl->buf, "filelist_free");
    filelist_init(fl);
}

/* The slot layout of a block of `size` bytes with `b` bytes of name room per slot. */
static void layout(uint64_t size, uint64_t b, uint64_t *nmax, uint64_t *ncharmax)
{
    *nmax = size / (b + 64) - 1;
    *ncharmax = *nmax * b;
}

void filelist_realloc(FILELIST *fl, uint64_t need)
{
    if (!fl->buf) {
        klm_mem_alloc_warn(&fl->buf, FIRST_BLOCK, "filelist_realloc", 10);
        fl->bufsize = FIRST_BLOCK;
        fl->ncharmax = FIRST_NAMEROOM;
        fl->nchar = 0;
        fl->nmax = 256;
        fl->n = 0;
        fl->entry = (FLENTRY *)(fl->buf + fl->ncharmax);
        return;
    }

    uint64_t a = fl->n > 0 ? (fl->nchar + need) / (fl->n + 1) : (need < 128 ? 128 : need);
    uint64_t b = a < 8 ? 8 : (a + 7) & ~(uint64_t)7;
    uint64_t g = 256 * (b + 64);
    if (g < fl->bufsize) g = fl->bufsize;
    if (g > MAX_GROWTH) g = MAX_GROWTH;

    /* The rule works on averages, so the new layout may still lack room for the names already
     * stored plus the one being added (many long names left behind by removals, or a rounding
     * loss); grow by further steps until both regions fit, before anything is moved. */
    uint64_t size = fl->bufsize + g, nmax, ncharmax;
    for (;;) {
        layout(size, b, &nmax, &ncharmax);
        if (nmax >= fl->n + 1 && ncharmax >= fl->nchar + need) break;
        if (size > BLOCK_LIMIT) break;
        size += g;
    }
    /* A block of 4 GiB or more cannot be had: report it as the failed allocation it is. */
    if (size > BLOCK_LIMIT) {
        void *none = nullptr;
        klm_mem_alloc_warn(&none, size, "filelist_realloc", 10);
        exit(10); /* not reached: the memory function ends the program */
    }

    uint64_t oldentries = fl->ncharmax;
    uintptr_t oldbase = (uintptr_t)fl->buf;
    if (fl->bufsize <= 0x7FFFFFFF) {
        klm_mem_realloc_robust_warn(&fl->buf, size, (int32_t)fl->bufsize, "filelist_realloc", 10);
    } else {
        /* The robust resize keeps at most 2^31 - 1 bytes when it has to move the block: copy a
         * block this large ourselves. */
        char *bigger = nullptr;
        klm_mem_alloc_warn(&bigger, size, "filelist_realloc", 10);
        memcpy(bigger, fl->buf, fl->bufsize);
        klm_mem_free(&fl->buf, "filelist_realloc");
        fl->buf = bigger;
    }
    fl->bufsize = size;
    fl->nmax = nmax;
    fl->ncharmax = ncharmax;
    memmove(fl->buf + ncharmax, fl->buf + oldentries, fl->n * sizeof(FLENTRY));
    fl->entry = (FLENTRY *)(fl->buf + ncharmax);
    uintptr_t delta = (uintptr_t)fl->buf - oldbase;
    for (uint64_t i = 0; i < fl->n; i++) fl->entry[i].name = (char *)((uintptr_t)fl->entry[i].name + delta);
}

void filelist__reserve(FILELIST *fl, uint64_t entries, uint64_t chars)
{
    if (fl->buf && fl->nmax >= fl->n + entries && fl->ncharmax >= fl->nchar + chars) return;
    /* Exactly what is asked for beside what the list holds; the usual growth takes over after. A
     * block of 4 GiB or more cannot be had: reported as the failed allocation it is. */
    char *block = nullptr;
    if (chars > BLOCK_LIMIT || entries > BLOCK_LIMIT / sizeof(FLENTRY)) {
        klm_mem_alloc_warn(&block, UINT64_MAX, "filelist_realloc", 10);
        exit(10); /* not reached: the memory function ends the program */
    }
    uint64_t ncharmax = (fl->nchar + chars + 7) & ~(uint64_t)7, nmax = fl->n + entries;
    if (ncharmax < fl->ncharmax) ncharmax = fl->ncharmax;
    if (nmax < fl->nmax) nmax = fl->nmax;
    if (nmax == 0) nmax = 1;
    uint64_t size = ncharmax + nmax * sizeof(FLENTRY);
    if (size > BLOCK_LIMIT) {
        klm_mem_alloc_warn(&block, size, "filelist_realloc", 10);
        exit(10);
    }
    klm_mem_alloc_warn(&block, size, "filelist_realloc", 10);
    if (fl->nchar) memcpy(block, fl->buf, fl->nchar);
    FLENTRY *entry = (FLENTRY *)(block + ncharmax);
    for (uint64_t i = 0; i < fl->n; i++) {
        entry[i] = fl->entry[i];
        entry[i].name = block + (fl->entry[i].name - fl->buf);
    }
    if (fl->buf) klm_mem_free(&fl->buf, "filelist_realloc");
    fl->buf = block;
    fl->bufsize = size;
    fl->ncharmax = ncharmax;
    fl->nmax = nmax;
    fl->entry = entry;
}

int filelist_add_entry_ex(FILELIST *fl, const FLENTRY *e, const char *name)
{
    if (!name) name = e->name;
    FLENTRY copy = *e;
    uint64_t len = strlen(name);

    /* The entry or its name may live in this list's own block, which growing may move: keep the
     * name's offset and find it again afterwards. */
    bool inside = fl->buf && name >= fl->buf && name < fl->buf + fl->bufsize;
    uint64_t offset = inside ? (uint64_t)(name - fl->buf) : 0;
    while (!fl->buf || fl->n + 1 > fl->nmax || fl->nchar + len + 1 > fl->ncharmax) {
        filelist_realloc(fl, len + 1);
        if (inside) name = fl->buf + offset;
    }

    char *dst = fl->buf + fl->nchar;
    memmove(dst, name, len + 1);
    copy.name = dst;
    fl->entry[fl->n] = copy;
    fl->nchar += len + 1;
    fl->n++;
    fl->sorted = FILELIST_UNSORTED;
    return 1;
}

int filelist_add_entry(FILELIST *fl, const FLENTRY *e)
{
    return filelist_add_entry_ex(fl, e, nullptr);
}

void filelist_delete_entry(FILELIST *fl, int64_t index)
{
    if (index < 0 || (uint64_t)index >= fl->n) return;
    char *p = fl->entry[index].name;
    uint64_t l = strlen(p) + 1;
    char *end = fl->buf + fl->nchar;
    memmove(p, p + l, (size_t)(end - (p + l)));
    fl->nchar -= l;
    memmove(&fl->entry[index], &fl->entry[index + 1], (fl->n - (uint64_t)index - 1) * sizeof(FLENTRY));
    fl->n--;
    for (uint64_t i = 0; i < fl->n; i++)
        if (fl->entry[i].name > p) fl->entry[i].name -= l;
}

double filelist_total_bytes(const FILELIST *fl)
{
    double total = 0;
    for (uint64_t i = 0; i < fl->n; i++) total += fl->entry[i].size;
    return total;
}

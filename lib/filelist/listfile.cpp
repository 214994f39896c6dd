/* List files: a file list saved as its binary image (header, entries with name offsets, block)
 * and loaded again, through the compressed streams, so a name with a compressed extension gives
 * a gzip file. Every field is written at a fixed offset, little-endian; the fields a reader
 * ignores (memory positions, padding, bytes after the folder's terminator, unused block room)
 * are zeros, so the same list gives the same bytes on every build.
 *
 * A list file is outside input: the reader checks every count, offset and date before it trusts
 * it, and obtains memory only for what the file has actually delivered. */
#include "klib/filelist.h"
#include "klib/kzfile.h"
#include "klib/mem.h"

#include <new>
#include <string.h>
#include <vector>

#define HEADER_SIZE 576
#define ENTRY_SIZE 64
/* Byte counts go to the streams as 32-bit values. */
static const uint64_t SECTION_LIMIT = 0x80000000u;
/* Entries travel in pieces of this many. */
#define PIECE 1024

static void put_u32(unsigned char *p, uint32_t v)
{
    for (int i = 0; i < 4; i++) p[i] = (unsigned char)(v >> (8 * i));
}

static void put_u64(unsigned char *p, uint64_t v)
{
    for (int i = 0; i < 8; i++) p[i] = (unsigned char)(v >> (8 * i));
}

static uint32_t get_u32(const unsigned char *p)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; i--) v = (v << 8) | p[i];
    return v;
}

static uint64_t get_u64(const unsigned char *p)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; i--) v = (v << 8) | p[i];
    return v;
}

static void put_date(unsigned char *p, const KTM *t)
{
    const int32_t f[9] = {t->tm_sec, t->tm_min, t->tm_hour, t->tm_mday, t->tm_mon,
                          t->tm_year, t->tm_wday, t->tm_yday, t->tm_isdst};
    for (int i = 0; i < 9; i++) put_u32(p + 4 * i, (uint32_t)f[i]);
}

static void encode_entry(unsigned char *p, const FLENTRY *e, const char *block)
{
    memset(p, 0, ENTRY_SIZE);
    put_u64(p, (uint64_t)(e->name - block));
    put_date(p + 8, &e->date);
    uint64_t bits;
    memcpy(&bits, &e->size, 8);
    put_u64(p + 48, bits);
    put_u32(p + 56, (uint32_t)e->attrib);
}

int filelist_write_to_file(const FILELIST *fl, const char *path)
{
    KZFILE *h = kzopen(path, "wb");
    if (!h) return -1;

    unsigned char header[HEADER_SIZE] = {};
    size_t dirlen = strnlen(fl->dir, KFILE_PATHMAX - 1);
    memcpy(header, fl->dir, dirlen);
    put_u64(header + 520, fl->n);
    put_u64(header + 528, fl->nmax);
    put_u32(header + 536, (uint32_t)fl->sorted);
    put_u64(header + 544, fl->bufsize);
    put_u64(header + 560, fl->nchar);
    put_u64(header + 568, fl->ncharmax);
    if (kzwrite(h, header, HEADER_SIZE) != HEADER_SIZE) {
        kzclose(h);
        return -2;
    }

    /* A section that the 32-bit byte counts cannot carry is refused before anything of it is
     * written; the file is then as short as after any other failed write. */
    if (fl->n * ENTRY_SIZE >= SECTION_LIMIT) {
        kzclose(h);
        return -3;
    }
    static unsigned char piece[PIECE * ENTRY_SIZE];
    for (uint64_t i = 0; i < fl->n; i += PIECE) {
        uint64_t k = fl->n - i < PIECE ? fl->n - i : PIECE;
        for (uint64_t j = 0; j < k; j++) encode_entry(piece + j * ENTRY_SIZE, &fl->entry[i + j], fl->buf);
        if (kzwrite(h, piece, (int64_t)(k * ENTRY_SIZE)) != (int64_t)(k * ENTRY_SIZE)) {
            kzclose(h);
            return -3;
        }
    }

    /* The names as they are, then zeros for the rest of the block (unused name room and the
     * in-memory entry array, whose pointers mean nothing in a file). */
    if (fl->bufsize >= SECTION_LIMIT) {
        kzclose(h);
        return -4;
    }
    if (fl->nchar && kzwrite(h, fl->buf, (int64_t)fl->nchar) != (int64_t)fl->nchar) {
        kzclose(h);
        return -4;
    }
    memset(piece, 0, sizeof piece);
    for (uint64_t left = fl->bufsize - fl->nchar; left > 0;) {
        uint64_t k = left < sizeof piece ? left : sizeof piece;
        if (kzwrite(h, piece, (int64_t)k) != (int64_t)k) {
            kzclose(h);
            return -4;
        }
        left -= k;
    }
    return kzclose(h) == 0 ? 0 : -5;
}

static int date_ok(const unsigned char *p)
{
    int32_t f[9];
    for (int i = 0; i < 9; i++) f[i] = (int32_t)get_u32(p + 4 * i);
    /* Unknown weekday and day of the year are negative; a zeroed date (day 0) occurs in lists
     * built without dates; the daylight-saving flag takes any value. */
    return f[0] >= 0 && f[0] <= 60 && f[1] >= 0 && f[1] <= 59 && f[2] >= 0 && f[2] <= 23 &&
           f[3] >= 0 && f[3] <= 31 && f[4] >= 0 && f[4] <= 11 && f[5] >= -1900 && f[5] <= 8099 &&
           f[6] <= 6 && f[7] <= 365;
}

static void decode_entry(FLENTRY *e, const unsigned char *p)
{
    KTM *t = &e->date;
    int32_t *f[9] = {&t->tm_sec, &t->tm_min, &t->tm_hour, &t->tm_mday, &t->tm_mon,
                     &t->tm_year, &t->tm_wday, &t->tm_yday, &t->tm_isdst};
    for (int i = 0; i < 9; i++) *f[i] = (int32_t)get_u32(p + 8 + 4 * i);
    uint64_t bits = get_u64(p + 48);
    memcpy(&e->size, &bits, 8);
    e->attrib = (int32_t)get_u32(p + 56);
}

/* The reading after the header; fills the list only when everything checked out. */
static int read_body(KZFILE *h, FILELIST *fl, const FILELIST *hd)
{
    static unsigned char piece[PIECE * ENTRY_SIZE];
    std::vector<FLENTRY> entries;
    std::vector<uint64_t> offsets;
    std::vector<char> names;
    /* The containers grow with what the file delivers, never to a size the header claims. */
    for (uint64_t i = 0; i < hd->n; i += PIECE) {
        uint64_t k = hd->n - i < PIECE ? hd->n - i : PIECE;
        if (kzread(h, piece, (int64_t)(k * ENTRY_SIZE)) != (int64_t)(k * ENTRY_SIZE)) return -3;
        for (uint64_t j = 0; j < k; j++) {
            const unsigned char *p = piece + j * ENTRY_SIZE;
            uint64_t off = get_u64(p);
            if (off >= hd->nchar || !date_ok(p + 8)) return -3;
            FLENTRY e = {};
            decode_entry(&e, p);
            entries.push_back(e);
            offsets.push_back(off);
        }
    }
    for (uint64_t got = 0; got < hd->bufsize;) {
        uint64_t k = hd->bufsize - got < sizeof piece ? hd->bufsize - got : sizeof piece;
        if (kzread(h, piece, (int64_t)k) != (int64_t)k) return -4;
        if (got < hd->nchar) {
            uint64_t take = hd->nchar - got < k ? hd->nchar - got : k;
            names.insert(names.end(), piece, piece + take);
        }
        got += k;
    }
    /* Nothing may follow the block; for a gzip file this read also checks its trailer. */
    if (kzgetc(h) != -1 || kzerror(h) != 0) return -4;

    /* Every name ends inside the name text, and no two names share a byte: the removals that
     * compact the text move each name's bytes as its own, so a name starting inside another (or
     * two entries on one name) would send a later removal outside the block. Each name's bytes
     * are marked as they are checked; at most nchar bytes are looked at in all. */
    std::vector<unsigned char> taken(hd->nchar);
    for (uint64_t off : offsets) {
        const char *start = names.data() + off;
        const char *zero = (const char *)memchr(start, 0, (size_t)(hd->nchar - off));
        if (!zero) return -4;
        for (uint64_t k = off, end = off + (uint64_t)(zero - start); k <= end; k++) {
            if (taken[k]) return -4;
            taken[k] = 1;
        }
    }

    *fl = *hd;
    fl->buf = nullptr;
    fl->entry = nullptr;
    if (hd->bufsize == 0) return 0;
    klm_mem_alloc_warn(&fl->buf, hd->bufsize, "filelist_read_from_file", 10);
    if (hd->nchar) memcpy(fl->buf, names.data(), hd->nchar);
    fl->entry = (FLENTRY *)(fl->buf + fl->ncharmax);
    for (uint64_t i = 0; i < hd->n; i++) {
        fl->entry[i] = entries[i];
        fl->entry[i].name = fl->buf + offsets[i];
    }
    return 0;
}

int filelist_read_from_file(FILELIST *fl, const char *path)
{
    filelist_free(fl);
    filelist_init(fl);
    KZFILE *h = kzopen(path, "rb");
    if (!h) return -1;

    unsigned char header[HEADER_SIZE];
    FILELIST hd;
    filelist_init(&hd);
    if (kzread(h, header, HEADER_SIZE) != HEADER_SIZE || !memchr(header, 0, KFILE_PATHMAX)) {
        kzclose(h);
        return -2;
    }
    memcpy(hd.dir, header, strlen((const char *)header) + 1);
    hd.n = get_u64(header + 520);
    hd.nmax = get_u64(header + 528);
    hd.sorted = (int32_t)get_u32(header + 536);
    hd.bufsize = get_u64(header + 544);
    hd.nchar = get_u64(header + 560);
    hd.ncharmax = get_u64(header + 568);
    /* The block must hold the name room and the entry slots, the entry array must be aligned
     * for its records, and both sections must be within what the streams carry. */
    if (hd.n > hd.nmax || hd.nchar > hd.ncharmax || hd.sorted < FILELIST_UNSORTED ||
        hd.sorted > FILELIST_BY_SIZE || hd.bufsize >= SECTION_LIMIT ||
        hd.nmax > hd.bufsize / ENTRY_SIZE || hd.ncharmax > hd.bufsize - hd.nmax * ENTRY_SIZE ||
        hd.ncharmax % 8 != 0) {
        kzclose(h);
        return -2;
    }

    int r;
    try {
        r = read_body(h, fl, &hd);
    } catch (const std::bad_alloc &) {
        void *none = nullptr;
        klm_mem_alloc_warn(&none, hd.bufsize, "filelist_read_from_file", 10);
        r = -4;
    }
    int closed = kzclose(h);
    if (r == 0 && closed != 0) r = -5;
    if (r != 0) filelist_free(fl);
    return r;
}

/* The run record: the bytes of the file a merge keeps while moves are under way, read and made
 * here, field by field in little-endian order (never a structure's memory), without touching a
 * file. A record is either whole or not a record: a file cut short by a power failure, grown by
 * stray bytes or damaged anywhere says nothing, and its reader treats it as absent.
 *
 *   magic      16 bytes  "twinlift moves\n" and the version byte 2
 *   run        u64       the number of the run that wrote it (its temporary names carry it)
 *   count      u32       moves
 *   body size  u32       bytes of the body; the file ends right after it
 *   checksum   u64       64-bit FNV-1a of the body
 *   body       count x (u16 length, first copy's name; u16 length, second copy's name)
 *
 * The previous release wrote version 1: the magic with byte 1, four u64 tree identities, u32
 * count, u64 checksum of the body, and per move three (u32 length, bytes): the destination (the
 * first copy's name), the second copy's name and the temporary file's name. It rewrote the file in
 * place, so bytes of a longer earlier record may follow the body. */
#include "klib/ktree.h"
#include "klib/string.h"

#include <initializer_list>
#include <stdlib.h>
#include <string.h>

static const char KTREE_MAGIC[15] = {'t', 'w', 'i', 'n', 'l', 'i', 'f', 't', ' ', 'm', 'o', 'v', 'e', 's', '\n'};
static const size_t HEAD2 = 16 + 8 + 4 + 4 + 8;
static const size_t HEAD1 = 16 + 32 + 4 + 8;
/* The temporary names: prefix, 16 hex digits, '-', the file's number. */
static const size_t TEMP_PREFIX_LEN = sizeof KTREE_TEMP_PREFIX - 1;

static uint64_t get_le(const unsigned char *p, int bytes)
{
    uint64_t v = 0;
    for (int i = 0; i < bytes; i++) v |= (uint64_t)p[i] << (8 * i);
    return v;
}

static unsigned char *put_le(unsigned char *p, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; i++) p[i] = (unsigned char)(v >> (8 * i));
    return p + bytes;
}

/* FNV-1a: tells a record written whole from one cut short or damaged. */
static uint64_t checksum(const unsigned char *p, size_t n)
{
    uint64_t h = 14695981039346656037u;
    for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * 1099511628211u;
    return h;
}

/* The checks of ktree_relative_name on `n` bytes that need not end in a terminator. */
static int relative_bytes(const char *s, size_t n)
{
    if (n == 0 || n >= KFILE_PATHMAX) return 0;
    size_t start = 0;
    for (size_t i = 0; i <= n; i++) {
        if (i < n && s[i] != '\\') {
            if (s[i] == '/' || s[i] == ':' || s[i] == 0) return 0;
            continue;
        }
        size_t len = i - start;
        if (len == 0 || (len == 1 && s[start] == '.') || (len == 2 && s[start] == '.' && s[start + 1] == '.'))
            return 0;
        start = i + 1;
    }
    return 1;
}

int ktree_relative_name(const char *name)
{
    return relative_bytes(name, strnlen(name, KFILE_PATHMAX));
}

/* Both names fit a record and name one file as the pairing sees it. */
static int move_fits(const char *first, const char *second)
{
    return first && second && ktree_relative_name(first) && ktree_relative_name(second) &&
           string_compare_ignore_case(first, second) == 0;
}

int ktree_record_encode(uint64_t run, const KTREE_MOVE *moves, uint32_t count, char **bytes, size_t *len)
{
    *bytes = nullptr;
    *len = 0;
    uint64_t body = 0;
    for (uint32_t k = 0; k < count; k++) {
        if (!move_fits(moves[k].first, moves[k].second)) return -1;
        body += 4 + strlen(moves[k].first) + strlen(moves[k].second);
    }
    if (body > UINT32_MAX) return -1;
    unsigned char *out = (unsigned char *)malloc(HEAD2 + (size_t)body);
    if (!out) return -1;
    unsigned char *p = out + HEAD2;
    for (uint32_t k = 0; k < count; k++) {
        for (const char *name : {moves[k].first, moves[k].second}) {
            size_t n = strlen(name);
            p = put_le(p, n, 2);
            memcpy(p, name, n);
            p += n;
        }
    }
    memcpy(out, KTREE_MAGIC, sizeof KTREE_MAGIC);
    out[15] = 2;
    unsigned char *h = put_le(out + 16, run, 8);
    h = put_le(h, count, 4);
    h = put_le(h, body, 4);
    put_le(h, checksum(out + HEAD2, (size_t)body), 8);
    *bytes = (char *)out;
    *len = HEAD2 + (size_t)body;
    return 0;
}

/* A reader over the body: each take either yields a field inside the bounds or fails. */
struct Reader {
    const unsigned char *p;
    size_t left;
};

static int take_name(Reader *r, int width, const char **name, size_t *n)
{
    if (r->left < (size_t)width) return 0;
    uint64_t len = get_le(r->p, width);
    if (r->left - width < len) return 0;
    *name = (const char *)r->p + width;
    *n = (size_t)len;
    r->p += width + len;
    r->left -= width + (size_t)len;
    return 1;
}

/* The moves' array and their names, terminated, in one block for the record: `count` moves whose
 * names take at most `names` bytes with their terminators. */
static int record_alloc(KTREE_RECORD *rec, uint32_t count, size_t names)
{
    size_t size = (size_t)count * sizeof(KTREE_MOVE) + names;
    rec->block = malloc(size ? size : 1);
    if (!rec->block) return -1;
    rec->moves = (KTREE_MOVE *)rec->block;
    rec->count = 0;
    return 1;
}

/* Puts a move into the record's block at *at (names checked by the caller). */
static void record_add(KTREE_RECORD *rec, char **at, const char *first, size_t n1, const char *second, size_t n2)
{
    KTREE_MOVE *m = &rec->moves[rec->count++];
    memcpy(*at, first, n1);
    (*at)[n1] = 0;
    m->first = *at;
    *at += n1 + 1;
    memcpy(*at, second, n2);
    (*at)[n2] = 0;
    m->second = *at;
    *at += n2 + 1;
}

/* Both names of a move read from the bytes fit a record (they are not yet terminated). */
static int move_bytes_fit(const char *first, size_t n1, const char *second, size_t n2)
{
    if (!relative_bytes(first, n1) || !relative_bytes(second, n2)) return 0;
    char a[KFILE_PATHMAX], b[KFILE_PATHMAX];
    memcpy(a, first, n1);
    a[n1] = 0;
    memcpy(b, second, n2);
    b[n2] = 0;
    return string_compare_ignore_case(a, b) == 0;
}

static int parse_v2(const unsigned char *in, size_t len, KTREE_RECORD *rec)
{
    if (len < HEAD2) return 0;
    uint64_t run = get_le(in + 16, 8);
    uint32_t count = (uint32_t)get_le(in + 24, 4);
    size_t body = (size_t)get_le(in + 28, 4);
    if (len - HEAD2 != body || get_le(in + 32, 8) != checksum(in + HEAD2, body)) return 0;
    /* Each move takes six bytes at least: a count the body cannot hold is refused before any
     * allocation depends on it. */
    if (count > body / 6) return 0;
    if (record_alloc(rec, count, body) < 0) return -1;
    char *at = (char *)rec->block + (size_t)count * sizeof(KTREE_MOVE);
    Reader r = {in + HEAD2, body};
    for (uint32_t k = 0; k < count; k++) {
        const char *first, *second;
        size_t n1, n2;
        if (!take_name(&r, 2, &first, &n1) || !take_name(&r, 2, &second, &n2) ||
            !move_bytes_fit(first, n1, second, n2))
            return 0;
        record_add(rec, &at, first, n1, second, n2);
    }
    rec->run = run;
    return r.left == 0 ? 1 : 0;
}

static int hex_digit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

/* The run number in a temporary name of the previous release (any n, hex digits in either case):
 * 1 and *run, or 0 when it is no such name. */
static int old_temp_run(const char *name, size_t n, uint64_t *run)
{
    if (n < TEMP_PREFIX_LEN + 18 || memcmp(name, KTREE_TEMP_PREFIX, TEMP_PREFIX_LEN) != 0 ||
        name[TEMP_PREFIX_LEN + 16] != '-')
        return 0;
    uint64_t v = 0;
    for (size_t i = TEMP_PREFIX_LEN; i < n; i++) {
        if (i == TEMP_PREFIX_LEN + 16) continue;
        int d = hex_digit(name[i]);
        if (d < 0) return 0;
        if (i < TEMP_PREFIX_LEN + 16) v = v << 4 | (uint64_t)d;
    }
    *run = v;
    return 1;
}

static int parse_v1(const unsigned char *in, size_t len, KTREE_RECORD *rec)
{
    if (len < HEAD1) return 0;
    uint32_t count = (uint32_t)get_le(in + 48, 4);
    /* Each move takes 12 length bytes, two names and a temporary name of 28 bytes at least. */
    if (count > (len - HEAD1) / 42) return 0;
    if (record_alloc(rec, count, len - HEAD1) < 0) return -1;
    char *at = (char *)rec->block + (size_t)count * sizeof(KTREE_MOVE);
    Reader r = {in + HEAD1, len - HEAD1};
    uint64_t run = 0;
    int agree = 1;
    for (uint32_t k = 0; k < count; k++) {
        const char *first, *second, *temp;
        size_t n1, n2, nt;
        uint64_t temp_run;
        if (!take_name(&r, 4, &first, &n1) || !take_name(&r, 4, &second, &n2) || !take_name(&r, 4, &temp, &nt) ||
            !move_bytes_fit(first, n1, second, n2) || !old_temp_run(temp, nt, &temp_run))
            return 0;
        if (k > 0 && temp_run != run) agree = 0;
        run = temp_run;
        record_add(rec, &at, first, n1, second, n2);
    }
    /* What follows the body may be the tail of a longer record the file held before. */
    size_t body = len - HEAD1 - r.left;
    if (get_le(in + 52, 8) != checksum(in + HEAD1, body)) return 0;
    rec->run = agree ? run : 0;
    return 1;
}

int ktree_record_parse(const void *bytes, size_t len, KTREE_RECORD *rec)
{
    memset(rec, 0, sizeof *rec);
    const unsigned char *in = (const unsigned char *)bytes;
    if (len < 16 || memcmp(in, KTREE_MAGIC, sizeof KTREE_MAGIC) != 0) return 0;
    int r = in[15] == 2 ? parse_v2(in, len, rec) : in[15] == 1 ? parse_v1(in, len, rec) : 0;
    if (r != 1) ktree_record_free(rec);
    return r;
}

int ktree_record_ours(const void *bytes, size_t len)
{
    const unsigned char *in = (const unsigned char *)bytes;
    size_t n = len < sizeof KTREE_MAGIC ? len : sizeof KTREE_MAGIC;
    if (memcmp(in, KTREE_MAGIC, n) == 0) return 1;
    for (size_t i = 0; i < len; i++)
        if (in[i]) return 0;
    return 1;
}

void ktree_record_free(KTREE_RECORD *rec)
{
    free(rec->block);
    memset(rec, 0, sizeof *rec);
}

int ktree_temp_name(char *out, size_t size, uint64_t run, uint32_t n)
{
    static const char hex[] = "0123456789abcdef";
    char name[TEMP_PREFIX_LEN + 16 + 1 + 10 + 1];
    memcpy(name, KTREE_TEMP_PREFIX, TEMP_PREFIX_LEN);
    for (int i = 0; i < 16; i++) name[TEMP_PREFIX_LEN + i] = hex[(run >> (60 - 4 * i)) & 15];
    size_t at = TEMP_PREFIX_LEN + 16;
    name[at++] = '-';
    char digits[10];
    int d = 0;
    do {
        digits[d++] = (char)('0' + n % 10);
        n /= 10;
    } while (n);
    while (d) name[at++] = digits[--d];
    name[at] = 0;
    if (at + 1 > size) return -1;
    memcpy(out, name, at + 1);
    return (int)at;
}

int ktree_temp_of_run(const char *name, uint64_t run)
{
    char want[TEMP_PREFIX_LEN + 32];
    ktree_temp_name(want, sizeof want, run, 0);
    /* The prefix, the run and the dash, then the number as ktree_temp_name writes it. */
    const size_t fixed = TEMP_PREFIX_LEN + 17;
    if (strncmp(name, want, fixed) != 0) return 0;
    const char *num = name + fixed;
    size_t n = strlen(num);
    if (n == 0 || n > 10 || (num[0] == '0' && n > 1)) return 0;
    uint64_t v = 0;
    for (size_t i = 0; i < n; i++) {
        if (num[i] < '0' || num[i] > '9') return 0;
        v = v * 10 + (uint64_t)(num[i] - '0');
    }
    return v <= UINT32_MAX;
}

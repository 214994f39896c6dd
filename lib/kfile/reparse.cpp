/* Parsing the reparse data of symbolic links and junctions. The layout differs by tag: a symbolic
 * link carries a 4-byte flags field before its path buffer, a junction does not, whatever the
 * name offsets are. Every offset and length is checked against the bytes the file system
 * returned; a record that points past them is not a link we can read. */
#include "klib/mem.h"
#include "platform/kplat.h"
#include "kfile/reparse_internal.h"

#include <limits.h>

static unsigned get16(const unsigned char *p) { return (unsigned)(p[0] | p[1] << 8); }

unsigned kfile__reparse_tag(const unsigned char *data, size_t got)
{
    if (got < 4) return 0;
    return (unsigned)data[0] | (unsigned)data[1] << 8 | (unsigned)data[2] << 16 |
           (unsigned)data[3] << 24;
}

int kfile__reparse_target(const unsigned char *data, size_t got, char *name, size_t namesize)
{
    if (name && namesize > 0) name[0] = 0;
    unsigned tag = kfile__reparse_tag(data, got);
    if (tag != WIN_REPARSE_TAG_SYMLINK && tag != WIN_REPARSE_TAG_MOUNT_POINT) return 0;
    /* Header: tag, data length, reserved, then substitute and print name offset and length. */
    const size_t pathbuf = tag == WIN_REPARSE_TAG_SYMLINK ? 20 : 16;
    if (got < pathbuf) return 0;
    const size_t end = 8 + (size_t)get16(data + 4);
    if (end > got || end < pathbuf) return 0;
    const size_t off = pathbuf + get16(data + 8), len = get16(data + 10);
    if (off + len > end) return 0;
    if (!name || namesize == 0) return 1;

    /* The units up to the length or the first zero unit, as UTF-8 (never the low bytes alone:
     * those would name another file). */
    wchar16 *units = nullptr;
    klm_mem_alloc_warn(&units, (len / 2 + 1) * sizeof(wchar16), "win_symlink", 10);
    size_t n = 0;
    for (; n < len / 2; n++) {
        units[n] = (wchar16)get16(data + off + 2 * n);
        if (!units[n]) break;
    }
    units[n] = 0;
    const wchar16 *rest = units;
    if (n >= 4 && units[0] == '\\' && units[1] == '?' && units[2] == '?' && units[3] == '\\') {
        rest = units + 4;
        if (n >= 8 && (rest[0] | 0x20) == 'u' && (rest[1] | 0x20) == 'n' && (rest[2] | 0x20) == 'c' &&
            rest[3] == '\\') {
            /* \??\UNC\server\share is \\server\share. */
            units[6] = '\\';
            rest = units + 6;
        }
    }
    /* A name that does not fit, or that no UTF-8 path can name (a lone surrogate), stays empty. */
    if (kplat_utf8_name(name, rest, namesize > INT_MAX ? INT_MAX : (int)namesize) < 0) name[0] = 0;
    klm_mem_free(&units, "win_symlink");
    return 1;
}

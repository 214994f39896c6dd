/* Compressed streams: the naming rules between a compressed name and its partner, and the date
 * of whichever of the two exists. */
#include "klib/kzfile.h"
#include "klib/kfile.h"

#include <string.h>

/* Indexed by the code of kfile_is_gzfile. */
static const char *const compressed_exts[] = {"", "gz", "qsbz", "tgz"};
static const char *const uncompressed_exts[] = {"", "", "qsb", "tar"};

static int ascii_lower(int c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

/* 1 when the name ends in "." + ext (case ignored) and that dot has a character before it that
 * is not a separator. */
static int has_ext(const char *name, const char *ext)
{
    size_t n = strlen(name), m = strlen(ext);
    if (n < m + 2) return 0;
    const char *dot = name + n - m - 1;
    if (*dot != '.' || dot[-1] == '/' || dot[-1] == '\\' || dot[-1] == ':') return 0;
    for (size_t i = 0; i < m; i++)
        if (ascii_lower((unsigned char)dot[1 + i]) != ext[i]) return 0;
    return 1;
}

int kfile_is_gzfile(const char *name)
{
    for (int code = 1; code <= 3; code++)
        if (has_ext(name, compressed_exts[code])) return code;
    return 0;
}

int kfile_is_special_uncompressed(const char *name)
{
    for (int code = 2; code <= 3; code++)
        if (has_ext(name, uncompressed_exts[code])) return code;
    return 0;
}

/* dst := the first `keep` bytes of name followed by tail, bounded; "" when it would not fit. */
static char *splice(char *dst, const char *name, size_t keep, const char *tail)
{
    char tmp[KFILE_PATHMAX];
    size_t m = strlen(tail);
    if (keep + m >= KFILE_PATHMAX) {
        dst[0] = 0;
        return dst;
    }
    memcpy(tmp, name, keep);
    memcpy(tmp + keep, tail, m + 1);
    memcpy(dst, tmp, keep + m + 1);
    return dst;
}

char *kzfile_convert_to_compressed_name(char *dst, const char *name)
{
    size_t n = strlen(name);
    switch (kfile_is_special_uncompressed(name)) {
    case 2: return splice(dst, name, n, "z");            /* .qsb -> .qsbz */
    case 3: return splice(dst, name, n - 3, "tgz");      /* .tar -> .tgz */
    default: return splice(dst, name, n, ".gz");
    }
}

char *kzfile_convert_to_uncompressed_name(char *dst, const char *name)
{
    size_t n = strlen(name);
    switch (kfile_is_gzfile(name)) {
    case 1: return splice(dst, name, n - 3, "");         /* .gz removed */
    case 2: return splice(dst, name, n - 1, "");         /* .qsbz -> .qsb */
    case 3: return splice(dst, name, n - 3, "tar");      /* .tgz -> .tar */
    default: return splice(dst, name, n, "");
    }
}

int kzfile_date(const char *name, KTM *tm)
{
    if (kfile_status(name) == 1) return kfile_date(name, tm);
    char partner[KFILE_PATHMAX];
    if (kfile_is_gzfile(name)) kzfile_convert_to_uncompressed_name(partner, name);
    else kzfile_convert_to_compressed_name(partner, name);
    return partner[0] ? kfile_date(partner, tm) : 0;
}

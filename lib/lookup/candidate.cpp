/* The usable-candidate test: a library is judged by its header, never loaded (loading runs its
 * code, and candidates come from folders anybody may have written to). */
#include "klib/kfile.h"
#include "platform/kplat.h"
#include "lookup/lookup_internal.h"

#include <stdio.h>
#include <string.h>

static uint32_t le16(const unsigned char *p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8; }
static uint32_t le32(const unsigned char *p) { return le16(p) | le16(p + 2) << 16; }

uint16_t lookup__dll_machine(const char *path)
{
    FILE *f = kplat_fopen(path, "rb");
    if (!f) return 0;
    unsigned char dos[64], nt[4 + 20 + 2];
    uint16_t machine = 0;
    /* The DOS header's last field is the offset of the PE signature; real files have it within
     * the first few kilobytes. */
    if (fread(dos, 1, sizeof dos, f) == sizeof dos && dos[0] == 'M' && dos[1] == 'Z') {
        uint32_t at = le32(dos + 0x3c);
        if (at >= sizeof dos && at < (1u << 20) && fseek(f, (long)at, SEEK_SET) == 0 &&
            fread(nt, 1, sizeof nt, f) == sizeof nt && memcmp(nt, "PE\0\0", 4) == 0) {
            uint32_t characteristics = le16(nt + 4 + 18), optional = le16(nt + 4 + 16);
            uint32_t magic = le16(nt + 24);
            /* A library (IMAGE_FILE_DLL) with an optional header of the 32- or 64-bit kind. */
            if ((characteristics & 0x2000) && optional >= 2 && (magic == 0x10b || magic == 0x20b))
                machine = (uint16_t)le16(nt + 4);
        }
    }
    fclose(f);
    return machine;
}

/* The extension: after the last '.' that follows the last '\\', '/' or ':'. */
static const char *extension(const char *path)
{
    const char *ext = nullptr;
    for (const char *p = path; *p; p++) {
        if (*p == '\\' || *p == '/' || *p == ':') ext = nullptr;
        else if (*p == '.') ext = p + 1;
    }
    return ext ? ext : "";
}

int lookup__has_ext(const char *path, const char *ext)
{
    return kfile_filename_compare(extension(path), ext) == 0;
}

int lookup__usable(const char *path)
{
    if (!lookup__has_ext(path, "dll")) return 1;
    uint16_t own = lookup__own_machine();
    return own != 0 && lookup__dll_machine(path) == own;
}

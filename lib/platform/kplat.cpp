/* The platform layer's pure parts, shared by both builds: the path text conversion and the file
 * time arithmetic. */
#include "platform/kplat.h"

/* 11644473600 s lie between 1601-01-01 and 1970-01-01. */
#define UNIX_EPOCH_SECONDS INT64_C(11644473600)
#define TICKS_PER_SECOND INT64_C(10000000)

int kplat_utf16_path(wchar16 *dst, const char *path, int capacity)
{
    const unsigned char *s = (const unsigned char *)path;
    int n = 0;
    while (*s) {
        uint32_t v;
        int len;
        if (s[0] < 0x80) {
            v = s[0];
            len = 1;
        } else if (s[0] >= 0xC2 && s[0] < 0xE0) {
            v = s[0] & 0x1Fu;
            len = 2;
        } else if (s[0] >= 0xE0 && s[0] < 0xF0) {
            v = s[0] & 0x0Fu;
            len = 3;
        } else if (s[0] >= 0xF0 && s[0] < 0xF5) {
            v = s[0] & 0x07u;
            len = 4;
        } else {
            return -1;
        }
        for (int i = 1; i < len; i++) {
            if ((s[i] & 0xC0) != 0x80) return -1;
            v = (v << 6) | (s[i] & 0x3Fu);
        }
        static const uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (v < least[len] || v > 0x10FFFF || (v >= 0xD800 && v < 0xE000)) return -1;
        int units = v >= 0x10000 ? 2 : 1;
        if (n + units >= capacity) return -1;
        if (units == 2) {
            dst[n++] = (wchar16)(0xD800 + ((v - 0x10000) >> 10));
            dst[n++] = (wchar16)(0xDC00 + ((v - 0x10000) & 0x3FF));
        } else {
            dst[n++] = (wchar16)v;
        }
        s += len;
    }
    if (capacity < 1) return -1;
    dst[n] = 0;
    return n;
}

int kplat_utf8_name(char *dst, const wchar16 *name, int capacity)
{
    int n = 0;
    for (; *name; name++) {
        uint32_t v = *name;
        if (v >= 0xD800 && v < 0xDC00) {
            if (name[1] < 0xDC00 || name[1] >= 0xE000) return -1;
            v = 0x10000 + ((v - 0xD800) << 10) + (name[1] - 0xDC00u);
            name++;
        } else if (v >= 0xDC00 && v < 0xE000) {
            return -1;
        }
        int len = v < 0x80 ? 1 : v < 0x800 ? 2 : v < 0x10000 ? 3 : 4;
        if (n + len >= capacity) return -1;
        if (len == 1) {
            dst[n++] = (char)v;
            continue;
        }
        static const unsigned char lead[5] = {0, 0, 0xC0, 0xE0, 0xF0};
        for (int i = len - 1; i > 0; i--) {
            dst[n + i] = (char)(0x80 | (v & 0x3F));
            v >>= 6;
        }
        dst[n] = (char)(lead[len] | v);
        n += len;
    }
    if (capacity < 1) return -1;
    dst[n] = 0;
    return n;
}

uint64_t kplat_filetime_from_unix(int64_t sec, int64_t nsec)
{
    return (uint64_t)((sec + UNIX_EPOCH_SECONDS) * TICKS_PER_SECOND + nsec / 100);
}

int64_t kplat_filetime_to_unix(uint64_t ft, int32_t *nsec)
{
    int64_t ticks = (int64_t)ft - UNIX_EPOCH_SECONDS * TICKS_PER_SECOND;
    int64_t sec = ticks / TICKS_PER_SECOND, rest = ticks % TICKS_PER_SECOND;
    if (rest < 0) {
        rest += TICKS_PER_SECOND;
        sec--;
    }
    if (nsec) *nsec = (int32_t)(rest * 100);
    return sec;
}

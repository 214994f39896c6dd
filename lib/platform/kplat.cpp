/* The platform layer's pure parts, shared by both builds: the path text conversion and the file
 * time arithmetic. */
#include "platform/kplat.h"

/* 11644473600 s lie between 1601-01-01 and 1970-01-01. */
#define UNIX_EPOCH_SECONDS INT64_C(11644473600)
#define TICKS_PER_SECOND INT64_C(10000000)

int kplat_utf16_text(wchar16 *dst, const char *text, int capacity)
{
    const unsigned char *s = (const unsigned char *)text;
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

/* ---- Paths in their long form ---- */

static const wchar16 BACKSLASH[] = {'\\'};

static int is_sep16(wchar16 c)
{
    return c == '/' || c == '\\';
}

static int is_drive16(const wchar16 *p)
{
    return ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')) && p[1] == ':';
}

/* "\\?\" or "\\.\": the system takes the rest as it is. */
static int is_device16(const wchar16 *p)
{
    return is_sep16(p[0]) && is_sep16(p[1]) && (p[2] == '?' || p[2] == '.') && is_sep16(p[3]);
}

/* The index of the separator or terminator that ends the component starting at `i`. */
static int component_end(const wchar16 *p, int i)
{
    while (p[i] && !is_sep16(p[i])) i++;
    return i;
}

/* The root of the full path `p`: its length ("C:", "\\srv\share", "\\?\UNC\srv\share", "\\?\X"),
 * and from where its text goes after "\\?\" (after "\\?\UNC\" when *unc). 0 when `p` is not full. */
static int root_of(const wchar16 *p, int *body, int *unc)
{
    *unc = 0;
    *body = 0;
    if (is_drive16(p)) return is_sep16(p[2]) || !p[2] ? 2 : 0;
    if (!is_sep16(p[0]) || !is_sep16(p[1])) return 0;
    int i = 2;
    if (is_device16(p)) {
        i = 4;
        if ((p[4] == 'U' || p[4] == 'u') && (p[5] == 'N' || p[5] == 'n') && (p[6] == 'C' || p[6] == 'c') &&
            is_sep16(p[7])) {
            i = 8;
            *unc = 1;
        } else {
            *body = 4;
            return component_end(p, 4);
        }
    } else {
        *unc = 1;
    }
    *body = i;
    i = component_end(p, i);   /* the server */
    if (is_sep16(p[i])) i = component_end(p, i + 1);   /* the share */
    return i;
}

/* Appends `n` units of `src` to dst[*len] with room for the terminator; 0 when they do not fit. */
static int put16(wchar16 *dst, int *len, int capacity, const wchar16 *src, int n)
{
    if (*len + n >= capacity) return 0;
    for (int i = 0; i < n; i++) dst[(*len)++] = is_sep16(src[i]) ? '\\' : src[i];
    return 1;
}

/* The long form of the full path `full` into `dst`: "\\?\" and its root, then its components with
 * "." dropped and ".." taking the one before it away (never the root). The length, or -1. */
static int long_form(wchar16 *dst, const wchar16 *full, int capacity)
{
    static const wchar16 prefix[] = {'\\', '\\', '?', '\\', 'U', 'N', 'C', '\\'};
    int body, unc, n = 0;
    int root = root_of(full, &body, &unc);
    if (!root || !put16(dst, &n, capacity, prefix, unc ? 8 : 4) ||
        !put16(dst, &n, capacity, full + body, root - body))
        return -1;
    const int top = n;
    int i = root;
    while (full[i]) {
        while (is_sep16(full[i])) i++;
        int end = component_end(full, i), len = end - i;
        if (len == 2 && full[i] == '.' && full[i + 1] == '.') {
            while (n > top && dst[n - 1] != '\\') n--;
            if (n > top) n--;   /* and the separator before it */
        } else if (len > 0 && !(len == 1 && full[i] == '.')) {
            if (!put16(dst, &n, capacity, BACKSLASH, 1) || !put16(dst, &n, capacity, full + i, len)) return -1;
        }
        i = end;
    }
    /* The root keeps its separator ("\\?\C:" would be the volume); so does a path that ended in one. */
    if ((n == top || (i > root && is_sep16(full[i - 1]) && dst[n - 1] != '\\')) &&
        !put16(dst, &n, capacity, BACKSLASH, 1))
        return -1;
    dst[n] = 0;
    return n;
}

static int length16(const wchar16 *p)
{
    int n = 0;
    while (p[n]) n++;
    return n;
}

/* The full path of `w` as the system would make it from the working folder `cwd`, before it
 * normalises, into `full`: its length; 0 when `w` is full already, -1 when it cannot be made. */
static int join_full(wchar16 *full, int capacity, const wchar16 *w, const wchar16 *cwd)
{
    if ((is_sep16(w[0]) && is_sep16(w[1])) || (is_drive16(w) && is_sep16(w[2]))) return 0;
    if (!cwd[0]) return -1;
    int body, unc, len = 0, root = root_of(cwd, &body, &unc);
    const wchar16 *rest = w;
    if (is_drive16(w)) {
        /* "C:x": from drive C's working folder; from its root when `cwd` is on another drive. */
        const wchar16 *c = cwd + body;
        const wchar16 top[] = {w[0], ':', '\\'};
        int same = root && !unc && is_drive16(c) && (c[0] | 0x20) == (w[0] | 0x20);
        if (!(same ? put16(full, &len, capacity, cwd, length16(cwd)) : put16(full, &len, capacity, top, 3)))
            return -1;
        rest = w + 2;
    } else if (!root || !put16(full, &len, capacity, cwd, is_sep16(w[0]) ? root : length16(cwd))) {
        return -1;   /* "\x" starts at the root of the working folder's drive or share */
    }
    if (!is_sep16(full[len - 1]) && !is_sep16(rest[0]) && !put16(full, &len, capacity, BACKSLASH, 1)) return -1;
    if (!put16(full, &len, capacity, rest, length16(rest))) return -1;
    full[len] = 0;
    return len;
}

int kplat_utf16_path_from(wchar16 *dst, const char *path, int capacity, const wchar16 *cwd)
{
    if (strlen(path) >= KFILE_PATHMAX) return -1;
    wchar16 w[KFILE_PATHMAX];
    int n = kplat_utf16_text(w, path, KFILE_PATHMAX);
    if (n < 0) return -1;
    if (cwd && n > 0 && !is_device16(w)) {
        wchar16 full[2 * KPLAT_WPATHMAX];
        int len = join_full(full, 2 * KPLAT_WPATHMAX, w, cwd);
        if (len < 0) return -1;
        if (len == 0 && n >= KPLAT_LONG_PATH) return long_form(dst, w, capacity);
        if (len >= KPLAT_LONG_PATH) return long_form(dst, full, capacity);
    }
    if (n >= capacity) return -1;
    memcpy(dst, w, (size_t)(n + 1) * sizeof(wchar16));
    return n;
}

int kplat_utf16_path(wchar16 *dst, const char *path, int capacity)
{
    wchar16 base[KPLAT_WPATHMAX];
    return kplat_utf16_path_from(dst, path, capacity, kplat_path_base(path, base, KPLAT_WPATHMAX));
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

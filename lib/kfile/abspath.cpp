/* Names resolved against the working folder: absolute and relative forms, "." and ".."
 * components, a path relative to another folder, one folder up, and the hush marker. Every
 * result that would not fit its buffer makes the operation fail (an empty result) instead of
 * naming another file by a cut path. */
#include <ctype.h>
#include <string.h>

#include "kfile/kfile_internal.h"
#include "klib/kfile.h"
#include "klib/mem.h"
#include "platform/kplat.h"

static int sep(int c)
{
    return c == '\\' || c == '/';
}

/* Module-level buffers, overwritten by the next call of the operation that owns them. */
static char cwd[KFILE_PATHMAX];       /* kfile_expandname */
static char basename_buf[KFILE_PATHMAX]; /* kfile_expandname ("basename" is taken by the C library) */
static char hush[2][KFILE_PATHMAX];   /* kfile_hushit: the path so far, the marker name */
static char *wdblock;                 /* kfile_get_wd: 4096 bytes, kept for the life of the process */
static char envvalue[1024];           /* kfile_getenv */

char *kfile_get_wd(void)
{
    if (!wdblock) klm_mem_alloc_warn(&wdblock, 4096, "kfile_get_wd", 10);
    if (kplat_getcwd(wdblock, 4096) != 0) wdblock[0] = 0;
    return wdblock;
}

int kfile_set_wd(const char *path)
{
    return kplat_chdir(path) == 0 ? 0 : 1;
}

const char *kfile_getenv(const char *name)
{
    /* An empty value is no value; one too long for the buffer is none either (never cut). */
    return kplat_getenv(name, envvalue, sizeof envvalue) > 0 ? envvalue : nullptr;
}

const char *kfile_nullfile(void)
{
    return kplat_null_device();
}

int kfile_absolute_path(const char *name)
{
    if (sep((unsigned char)name[0])) return -1;
    if (name[0] && name[1] == ':') return -1;
    return 0;
}

/* A component made of dots only ("..", "...") never cancels a following "..". */
static int dots_only(const char *s, size_t n)
{
    for (size_t i = 0; i < n; i++)
        if (s[i] != '.') return 0;
    return 1;
}

/* One removal, the leftmost that applies; 0 when none does. */
static int remove_one_dot(char *path)
{
    size_t len = strlen(path);
    for (size_t s = 0; s <= len; s++) {
        if (s > 0 && !sep((unsigned char)path[s - 1])) continue; /* not a component start */
        size_t e = s;
        while (path[e] && !sep((unsigned char)path[e])) e++;
        size_t n = e - s;
        if (n == 1 && path[s] == '.') { /* "." and the separator after it */
            size_t cut = path[e] ? n + 1 : n;
            memmove(path + s, path + s + cut, len - s - cut + 1);
            return 1;
        }
        /* "comp\.." with the separator after the "..", if any */
        if (n > 0 && !dots_only(path + s, n) && path[e] && path[e + 1] == '.' && path[e + 2] == '.'
            && (path[e + 3] == 0 || sep((unsigned char)path[e + 3]))) {
            size_t end = e + 3;
            if (path[end]) end++;
            memmove(path + s, path + end, len - end + 1);
            return 1;
        }
    }
    return 0;
}

char *kfile_remove_dots(char *path)
{
    if (path[0] == 0 || strcmp(path, ".") == 0) return path;
    while (remove_one_dot(path)) {
    }
    return path;
}

/* The length of the root an absolute name starts with: "X:\\", "\\\\server\\share\\" (the
 * separator after the share when there is one) or a lone leading separator; 0 for none. */
static size_t root_length(const char *path)
{
    if (path[0] && path[1] == ':' && sep((unsigned char)path[2])) return 3;
    if (!sep((unsigned char)path[0])) return 0;
    if (!sep((unsigned char)path[1])) return 1;
    size_t i = 2;
    for (int part = 0; part < 2; part++) {
        while (path[i] && !sep((unsigned char)path[i])) i++;
        if (!path[i]) return i;
        i++;
    }
    return i;
}

/* Removes dots below the root only: a ".." that would climb above the root is dropped, as the
 * system does, so a name never leaves its volume or share for the working folder. */
static void remove_dots_below_root(char *path)
{
    char *rest = path + root_length(path);
    kfile_remove_dots(rest);
    if (rest == path) return;
    size_t skip = 0;
    while (rest[skip] == '.' && rest[skip + 1] == '.' && (!rest[skip + 2] || sep((unsigned char)rest[skip + 2])))
        skip += rest[skip + 2] ? 3 : 2;
    memmove(rest, rest + skip, strlen(rest + skip) + 1);
}

char *kfile_make_absolute(char *path)
{
    for (char *p = path; *p; p++)
        if (*p == '/') *p = '\\';
    remove_dots_below_root(path);
    if (kfile_absolute_path(path)) return path;

    char work[520];
    const char *wd = kfile_get_wd();
    size_t w = strlen(wd), n = strlen(path);
    int slash = !(w > 0 && sep((unsigned char)wd[w - 1]));
    if (w + slash + n >= sizeof work) {
        path[0] = 0;
        return path;
    }
    memcpy(work, wd, w);
    if (slash) work[w] = '\\';
    memcpy(work + w + slash, path, n + 1);
    remove_dots_below_root(work);
    if (!kplat_path_copy(path, work)) return path; /* emptied: it does not fit */
    return kfile_noslash(path, nullptr);
}

char *kfile_expandname(char *dst, const char *name)
{
    if (!kplat_path_copy(cwd, kfile_get_wd()) || !kplat_path_copy(basename_buf, name)) {
        if (dst) dst[0] = 0;
        return dst;
    }
    if (!dst) {
        if (sep((unsigned char)name[0])) return (char *)name;
        dst = (char *)name;
    }
    if (sep((unsigned char)basename_buf[0])
        || (basename_buf[0] && basename_buf[1] == ':' && sep((unsigned char)basename_buf[2]))) {
        memcpy(dst, basename_buf, strlen(basename_buf) + 1);
        return dst;
    }
    size_t w = strlen(cwd);
    int ok = kplat_path_copy(dst, cwd);
    if (ok && w > 0 && !sep((unsigned char)cwd[w - 1])) ok = kplat_path_append(dst, "\\");
    if (ok) kplat_path_append(dst, basename_buf);
    return dst;
}

/* Where the comparison of a path starts: at its first ':', otherwise after its leading
 * separators; so drive letters are never compared. */
static const char *compare_start(const char *p)
{
    const char *colon = strchr(p, ':');
    if (colon) return colon;
    while (sep((unsigned char)*p)) p++;
    return p;
}

static int same_char(int a, int b)
{
    if (sep(a) && sep(b)) return 1;
    return tolower(a) == tolower(b);
}

char *kfile_relative_basename(char *result, const char *path, const char *folder)
{
    char out[KFILE_PATHMAX];
    const char *f = compare_start(folder);
    const char *p = compare_start(path);

    if (*f == 0) {
        const char *colon = strchr(path, ':');
        kplat_path_copy(result, colon ? colon : path);
        return result;
    }

    const char *from = p; /* just after the last common separator */
    for (;;) {
        int pc = (unsigned char)*p, fc = (unsigned char)*f;
        if (fc == 0) {
            /* all of the folder matched */
            if (sep(pc)) {
                kplat_path_copy(result, p + 1);
            } else {
                out[0] = 0;
                if (kplat_path_copy(out, "..\\") && kplat_path_append(out, from))
                    kplat_path_copy(result, out);
                else
                    result[0] = 0;
            }
            return result;
        }
        if (pc == 0 || !same_char(pc, fc) || sep(pc) != sep(fc)) break;
        if (sep(pc)) {
            if (f[1] == 0) {
                kplat_path_copy(result, p + 1);
                return result;
            }
            from = p + 1;
        }
        p++;
        f++;
    }

    /* They differ here: one step up for the folder's own component, one per deeper level. */
    int ok = kplat_path_copy(out, "..\\");
    for (; *f && ok; f++)
        if (sep((unsigned char)*f) && f[1]) ok = kplat_path_append(out, "..\\");
    if (ok) ok = kplat_path_append(out, from);
    if (!ok) {
        result[0] = 0;
        return result;
    }
    for (char *c = out; *c; c++)
        if (*c == '/') *c = '\\';
    kplat_path_copy(result, out);
    return result;
}

char *kfile_up_one(char *path)
{
    char *last = nullptr;
    for (char *c = path; *c; c++)
        if (sep((unsigned char)*c)) last = c;
    if (!last || strchr(last, ':')) return path;
    char *start = last;
    while (start > path && !sep((unsigned char)start[-1]) && start[-1] != ':') start--;
    memmove(start, last + 1, strlen(last + 1) + 1);
    return path;
}

/* marker := the folder text, a backslash unless it ends in one, ".hush"; 0 when it does not fit. */
static int hush_marker(char *marker, const char *folder)
{
    size_t n = strlen(folder);
    if (!kplat_path_copy(marker, folder)) return 0;
    if (n > 0 && !sep((unsigned char)folder[n - 1]) && !kplat_path_append(marker, "\\")) return 0;
    return kplat_path_append(marker, ".hush");
}

int kfile_hushit(const char *path)
{
    size_t n = strlen(path);
    if (n >= KFILE_PATHMAX) return 0;
    for (size_t i = 0; i < n; i++) {
        hush[0][i] = path[i];
        hush[0][i + 1] = 0;
        if (sep((unsigned char)path[i]) && hush_marker(hush[1], hush[0]) && kfile_status(hush[1]) == 1)
            return -1;
    }
    hush[0][n] = 0;
    return hush_marker(hush[1], hush[0]) && kfile_status(hush[1]) == 1 ? 1 : 0;
}

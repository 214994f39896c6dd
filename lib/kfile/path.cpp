/* Path names as text: joining, splitting, extensions, separators, comparison and wildcard
 * matching. Nothing here touches the disk, and everything behaves the same on every platform.
 *
 * Destinations are KFILE_PATHMAX bytes. A result that would not fit is never cut (a cut path
 * names another file): the destination is left empty instead, which every caller sees as "no
 * such path". Results are built in a local buffer first, so a source may overlap the
 * destination in any way. */
#include "klib/kfile.h"
#include "klib/string.h"
#include "kfile/kfile_internal.h"

#include <string.h>


/* Archive extensions, closed by an empty entry. */
static const char *const archexts[] = {"zip", "7z", ""};

int kfile_eitherslash(int c) { return c == '\\' || c == '/'; }
int kfile_slash(int c) { return c == '\\'; }

static int lower(int c)
{
    c &= 0xff;
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

static int ends_in_separator(const char *s)
{
    size_t n = strlen(s);
    return n > 0 && kfile_eitherslash((unsigned char)s[n - 1]);
}

/* The position just after the last separator (s itself when there is none). */
static const char *after_last_separator(const char *s)
{
    const char *r = s;
    for (const char *p = s; *p; p++)
        if (kfile_eitherslash((unsigned char)*p)) r = p + 1;
    return r;
}

/* Copies the finished local result into the destination, or empties it when it does not fit. */
static char *finish(char *dst, const char *tmp, int ok)
{
    if (!ok) {
        dst[0] = 0;
        return dst;
    }
    memcpy(dst, tmp, strlen(tmp) + 1);
    return dst;
}

/* tmp := src, or the destination's own text when src is null. */
static int start(char *tmp, const char *dst, const char *src)
{
    return kplat_path_copy(tmp, src ? src : dst);
}

char *kfile_fullname(char *dst, const char *dir, const char *name)
{
    char tmp[KFILE_PATHMAX];
    int ok = start(tmp, dst, dir);
    if (ok && tmp[0] && !ends_in_separator(tmp)) ok = kplat_path_append(tmp, "\\");
    if (ok) ok = kplat_path_append(tmp, name ? name : "");
    return finish(dst, tmp, ok);
}

char *kfile_goodpath(char *dst, const char *src)
{
    char tmp[KFILE_PATHMAX];
    int ok = start(tmp, dst, src);
    if (ok && tmp[0] && !ends_in_separator(tmp)) ok = kplat_path_append(tmp, "\\");
    return finish(dst, tmp, ok);
}

char *kfile_addslash(char *path)
{
    char tmp[KFILE_PATHMAX];
    int ok = kplat_path_copy(tmp, path) && kplat_path_append(tmp, "\\");
    return finish(path, tmp, ok);
}

char *kfile_addwild(char *dst, const char *src)
{
    char tmp[KFILE_PATHMAX];
    int ok = start(tmp, dst, src);
    if (ok && tmp[0] && !ends_in_separator(tmp)) ok = kplat_path_append(tmp, "\\");
    if (ok) ok = kplat_path_append(tmp, "*");
    return finish(dst, tmp, ok);
}

char *kfile_noslash(char *dst, const char *src)
{
    char tmp[KFILE_PATHMAX];
    int ok = start(tmp, dst, src);
    size_t n = strlen(tmp);
    /* A root keeps its separator: "\", "/", "C:\", "C:/". */
    int root = n == 1 || (n == 3 && tmp[1] == ':');
    if (ok && n > 0 && kfile_eitherslash((unsigned char)tmp[n - 1]) && !root) tmp[n - 1] = 0;
    return finish(dst, tmp, ok);
}

char *kfile_basepath(char *dst, const char *src)
{
    char tmp[KFILE_PATHMAX];
    int ok = start(tmp, dst, src);
    if (ok) *(char *)after_last_separator(tmp) = 0;
    return finish(dst, tmp, ok);
}

char *kfile_basespec(char *dst, const char *src)
{
    char tmp[KFILE_PATHMAX];
    int ok = start(tmp, dst, src);
    if (ok) {
        const char *spec = after_last_separator(tmp);
        memmove(tmp, spec, strlen(spec) + 1);
        if (!tmp[0]) strcpy(tmp, "*");
    }
    return finish(dst, tmp, ok);
}

char *kfile_unique_part(char *path, const char *base)
{
    size_t i = 0;
    while (path[i] && path[i] == base[i]) i++;
    if (kfile_eitherslash((unsigned char)path[i])) i++;
    memmove(path, path + i, strlen(path + i) + 1);
    return path;
}

char *kfile_reslash(char *path)
{
    return kfile_slash_this_way(path, '\\');
}

char *kfile_slash_this_way(char *path, int c)
{
    for (char *p = path; *p; p++) {
        if (c == '/') {
            if (*p == '\\') *p = '/';
        } else if (*p == '/') {
            *p = (char)c;
        }
    }
    return path;
}

/* The dot that starts the name's extension, or null: walk back to the first '.', '/', '\' or
 * ':'; only a dot counts, so a dot in a folder part is never an extension. */
static const char *ext_dot(const char *name)
{
    for (const char *p = name + strlen(name); p > name;) {
        --p;
        if (*p == '.') return p;
        if (*p == '/' || *p == '\\' || *p == ':') return nullptr;
    }
    return nullptr;
}

char *kfile_ext(const char *name)
{
    const char *dot = ext_dot(name);
    return (char *)(dot ? dot + 1 : name + strlen(name));
}

char *kfile_newext(char *dst, const char *src, const char *ext)
{
    char tmp[KFILE_PATHMAX];
    int ok = start(tmp, dst, src);
    if (ok) {
        char *dot = (char *)ext_dot(tmp);
        if (ext && ext[0]) {
            if (ext[0] == '.') ext++;
            if (dot) {
                dot[1] = 0;
            } else {
                ok = kplat_path_append(tmp, ".");
            }
            if (ok) ok = kplat_path_append(tmp, ext);
        } else if (dot) {
            *dot = 0;
        }
    }
    return finish(dst, tmp, ok);
}

char *kfile_stripext(char *dst, const char *src)
{
    char tmp[KFILE_PATHMAX];
    int ok = start(tmp, dst, src);
    if (ok) {
        char *dot = (char *)ext_dot(tmp);
        if (dot) *dot = 0;
    }
    return finish(dst, tmp, ok);
}

int kfile_filename_compare(const char *a, const char *b)
{
    const unsigned char *p = (const unsigned char *)a, *q = (const unsigned char *)b;
    for (;; p++, q++) {
        int c = lower(*p), d = lower(*q);
        if (c != d || !c) return c - d;
    }
}

int kfile_is_archive(const char *name)
{
    const char *ext = kfile_ext(name);
    for (int i = 0; archexts[i][0]; i++)
        if (kfile_filename_compare(ext, archexts[i]) == 0) return 1;
    return 0;
}

int kfile_is_zipfile(const char *name)
{
    return kfile_filename_compare(kfile_ext(name), "zip") == 0;
}

int kfile_filename_basename_compare(const char *a, const char *b)
{
    const char *sa = after_last_separator(a), *sb = after_last_separator(b);
    int r = kfile_filename_compare(*sa ? sa : "*", *sb ? sb : "*");
    return r ? r : kfile_filename_compare(a, b);
}

/* One matcher for every pattern: the text module's. */
int kfile_unix_style_match(const char *pattern, const char *name)
{
    return string_wild_match_ignore_case(pattern, name);
}

int kfile_wild_match(const char *pattern, const char *name)
{
    return kfile_unix_style_match(pattern, name);
}

int kfile_wild_match_ignore_case(const char *pattern, const char *name)
{
    return kfile_unix_style_match(pattern, name);
}

int32_t win_fileattr_to_kfile(uint32_t attr)
{
    int32_t k = 0;
    if (attr & 0x20) k |= KFILE_ARCHIVE;
    if (attr & 0x10) k |= KFILE_DIR;
    if (attr & 0x04) k |= KFILE_SYSTEM;
    if (attr & 0x02) k |= KFILE_HIDDEN;
    if (attr & 0x01) k |= KFILE_READONLY;
    return k;
}

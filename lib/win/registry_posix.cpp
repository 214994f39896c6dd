/* POSIX has no registry: every registry operation finds no key. */
#include "klib/win.h"

// Returns -1, the code the Windows searches give when the starting key cannot be opened.
int win_registry_search1(char *, int32_t, void *, const char *, const char *, int)
{
    return -1;
}

int win_registry_search(char *, int32_t, const char *, const char *, int)
{
    return -1;
}

int get_desktop_directory_1(char *, int32_t, void *, const char *)
{
    return -1;
}

int win_get_path(char *result, int32_t size, int)
{
    // Callers get an empty text, not a stale buffer.
    if (result && size > 0) result[0] = 0;
    return -1;
}

int win_set_path(const char *, int)
{
    return -1;
}

int win_set_envvar(const char *, const char *, int)
{
    return -1;
}

int win_get_envvar(const char *, char *dst, int32_t size)
{
    if (dst && size > 0) dst[0] = 0;
    // -10 matches the Windows reader's answer for an unset variable.
    return -10;
}

/* Names the system gives on POSIX: the computer's (the host name) and a path's short form, which
 * POSIX file systems do not have. */
#include "platform/kplat.h"

#include <errno.h>
#include <limits.h>
#include <unistd.h>

/* `text` (n bytes) whole into dst (size bytes) with its terminator: n, or -1 with dst emptied. */
static int32_t copy_whole(char *dst, int32_t size, const char *text, size_t n)
{
    if (!dst || size <= 0) return -1;
    if (n >= (size_t)size) {
        dst[0] = 0;
        errno = ENAMETOOLONG;
        return -1;
    }
    memcpy(dst, text, n);
    dst[n] = 0;
    return (int32_t)n;
}

int kplat_computer_name(char *dst, int32_t size)
{
    char host[HOST_NAME_MAX + 2];
    /* the name is cut silently (and maybe unterminated) when it does not fit: ours always does */
    if (gethostname(host, sizeof host - 1) != 0) {
        if (dst && size > 0) dst[0] = 0;
        return -1;
    }
    host[sizeof host - 1] = 0;
    return copy_whole(dst, size, host, strlen(host)) < 0 ? -1 : 0;
}

int32_t kplat_short_path(char *dst, const char *path, int32_t size)
{
    KPLAT_STAT st;
    if (dst && size > 0) dst[0] = 0;
    if (!path || !path[0] || kplat_stat(path, 1, &st) != 0) return -1;
    return copy_whole(dst, size, path, strlen(path));
}

/* Text of the last system error on POSIX: errno's message. */
#include "platform/kplat.h"

#include <errno.h>
#include <string.h>

char *kplat_error_text(char *dst, size_t size)
{
    if (!size) return dst;
    int code = errno;
    /* strerror is not required to be thread-safe; copy it at once, cut to the buffer. */
    const char *msg = strerror(code);
    snprintf(dst, size, "%s", msg ? msg : "");
    errno = code;
    return dst;
}

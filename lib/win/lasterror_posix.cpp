/* Text of the last system error: errno's message. */
#include "klib/win.h"

#include <errno.h>
#include <string.h>

static char errtext[256];

char *win_lasterror(void)
{
    int code = errno;
    /* strerror is not required to be thread-safe; copy it at once, cut to 254 characters. */
    const char *msg = strerror(code);
    strncpy(errtext, msg ? msg : "", 254);
    errtext[254] = '\0';
    errno = code;
    return errtext;
}

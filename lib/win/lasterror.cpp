/* Text of the last system error, kept for the caller in the module's buffer. */
#include "klib/win.h"
#include "platform/kplat.h"

static char errtext[256];

char *win_lasterror(void)
{
    /* At most 254 characters, as the header promises. */
    kplat_error_text(kplat_error_code(), errtext, sizeof errtext - 1);
    return errtext;
}

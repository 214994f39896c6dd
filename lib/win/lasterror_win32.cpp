/* Text of the last Windows error. */
#include "klib/win.h"

#include <windows.h>

// The buffer stays the module's own, reused by each call.
static char errtext[256];

char *win_lasterror(void)
{
    DWORD code = GetLastError();
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), errtext, 255,
                             nullptr);
    // A failed lookup leaves an empty text, not whatever an earlier call left in the buffer.
    if (n == 0)
        errtext[0] = '\0';
    errtext[254] = '\0';
    return errtext;
}

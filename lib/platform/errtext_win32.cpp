/* Text of the last system error on Windows: the system's message for GetLastError. */
#include "platform/kplat.h"

#include <windows.h>

char *kplat_error_text(char *dst, size_t size)
{
    if (!size) return dst;
    DWORD code = GetLastError();
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), dst,
                             size > 0xFFFF ? 0xFFFF : (DWORD)size - 1, nullptr);
    dst[n < size ? n : size - 1] = '\0';
    SetLastError(code);
    return dst;
}

/* The running program and its windows, on Windows. */
#include "klib/win.h"
#include "platform/kplat.h"

#include <windows.h>

// Each call rewrites this buffer, and a null dst gets it back directly, so that result changes
// with the next call.
static char exename[KFILE_PATHMAX];
static DWORD fwbp_pid;
// EnumWindows hands the callback only the zero LPARAM, so win_has_own_window sets these two before
// the enumeration and count_own reads and bumps them.
static int fwbp_count;

void win_sleep(uint32_t milliseconds)
{
    Sleep(milliseconds);
}

// Counts windows of this process whose titles are neither "GDI+ Window" nor "Default IME"; TRUE
// keeps the enumeration going.
static BOOL CALLBACK count_own(HWND hwnd, LPARAM)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid != fwbp_pid) return TRUE;
    char title[64];
    int n = GetWindowTextA(hwnd, title, (int)sizeof title);
    title[n > 0 ? n : 0] = 0;
    if (strcmp(title, "GDI+ Window") != 0 && strcmp(title, "Default IME") != 0) fwbp_count++;
    return TRUE;
}

int win_has_own_window(void)
{
    fwbp_pid = GetCurrentProcessId();
    if (!fwbp_pid) return 0;
    fwbp_count = 0;
    EnumWindows(count_own, 0);
    return fwbp_count > 0;
}

char *win_full_exe_name(char *dst)
{
    wchar_t w[32768];
    // A return of 32768 means the name filled the buffer and may be cut.
    DWORD n = GetModuleFileNameW(nullptr, w, 32768);
    /* a name that does not fit stays empty, never cut */
    if (n == 0 || n >= 32768 || kplat_utf8_name(exename, (const wchar16 *)w, KFILE_PATHMAX) < 0)
        exename[0] = 0;
    if (!dst) return exename;
    memcpy(dst, exename, strlen(exename) + 1);
    return dst;
}

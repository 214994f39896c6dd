/* Ending a process by the title of one of its windows. */
#include "klib/win.h"
#include "klib/string.h"

#include <windows.h>

static char findtitle[256];
static DWORD kwpid;

static BOOL CALLBACK look(HWND hwnd, LPARAM)
{
    wchar_t w[256];
    char title[256 * 3];
    int n = GetWindowTextW(hwnd, w, 256);
    w[n > 0 ? n : 0] = 0;
    utf16_to_utf8(title, (const wchar16 *)w, (int)sizeof title);
    if (in_string(title, findtitle) < 0 || in_string(title, "killproc") >= 0) return TRUE;
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid == GetCurrentProcessId()) return TRUE;
    /* A process that has ended (its window not yet gone) would be ended in vain. */
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (h) {
        DWORD code = 0;
        int ended = GetExitCodeProcess(h, &code) && code != STILL_ACTIVE;
        CloseHandle(h);
        if (ended) return TRUE;
    }
    kwpid = pid;
    return FALSE;
}

int win_kill_by_name(const char *title_fragment)
{
    xstrncpy(findtitle, title_fragment ? title_fragment : "", 255);
    kwpid = 0;
    if (findtitle[0]) EnumWindows(look, 0);
    if (!kwpid) return -1;
    HANDLE h = OpenProcess(PROCESS_TERMINATE, FALSE, kwpid);
    if (!h) return -3;
    int rc = TerminateProcess(h, 99) ? 0 : -2;
    CloseHandle(h);
    return rc;
}

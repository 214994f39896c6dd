/* System services on Windows: names, processors, time, the environment, the account, access
 * lists, descriptor numbers. */
#include "platform/kplat.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

const char kplat_os_name[] = "Win64";
#if defined(__aarch64__) || defined(_M_ARM64)
const char kplat_arch_name[] = "arm64";
#else
const char kplat_arch_name[] = "x64";
#endif

int32_t kplat_cpu_count(void)
{
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    return si.dwNumberOfProcessors > 0 ? (int32_t)si.dwNumberOfProcessors : 1;
}

void kplat_sleep(uint32_t milliseconds)
{
    Sleep(milliseconds);
}

int kplat_exe_name(char *dst)
{
    wchar_t w[32768];
    DWORD n = GetModuleFileNameW(nullptr, w, 32768);
    /* a name that does not fit stays empty, never cut */
    if (n == 0 || n >= 32768 || kplat_utf8_name(dst, (const wchar16 *)w, KFILE_PATHMAX) < 0) {
        dst[0] = 0;
        return -1;
    }
    return 0;
}

int kplat_getenv_alloc(const char *name, char **value)
{
    *value = nullptr;
    wchar16 wname[KFILE_PATHMAX];
    if (kplat_utf16_text(wname, name, KFILE_PATHMAX) < 0) return -1;
    /* The variable may change between asking for its size and reading it: read until it fits. */
    wchar_t *w = nullptr;
    DWORD size = GetEnvironmentVariableW((const wchar_t *)wname, nullptr, 0);
    for (;;) {
        if (size == 0) {
            free(w);
            return -1;
        }
        wchar_t *bigger = (wchar_t *)realloc(w, (size_t)size * sizeof(wchar_t));
        if (!bigger) {
            free(w);
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return -1;
        }
        w = bigger;
        DWORD got = GetEnvironmentVariableW((const wchar_t *)wname, w, size);
        if (got < size) {
            size = got;
            break;
        }
        size = got;
    }
    /* At most three bytes for each unit (a pair of units is four bytes). */
    int capacity = (int)size * 3 + 1;
    char *text = (char *)malloc((size_t)capacity);
    if (!text) {
        free(w);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return -1;
    }
    int n = kplat_utf8_name(text, (const wchar16 *)w, capacity);
    free(w);
    if (n < 0) {   /* a broken value is no value: never a cut or replaced one */
        free(text);
        SetLastError(ERROR_INVALID_DATA);
        return -1;
    }
    *value = text;
    return 0;
}

int kplat_is_program(const char *path)
{
    KPLAT_STAT st;
    return kplat_stat(path, 1, &st) == 0 && st.kind == KPLAT_FILE;
}

int kplat_windows_folder(char *dst)
{
    wchar_t w[MAX_PATH + 1];
    UINT n = GetWindowsDirectoryW(w, MAX_PATH + 1);
    if (n == 0 || n > MAX_PATH || kplat_utf8_name(dst, (const wchar16 *)w, KFILE_PATHMAX) < 0) {
        dst[0] = 0;
        return -1;
    }
    return 0;
}

int kplat_shell_line(const char *command, char *program, char **line)
{
    *line = nullptr;
    wchar_t w[MAX_PATH + 16];
    DWORD n = GetEnvironmentVariableW(L"COMSPEC", w, MAX_PATH);
    if (!n || n >= MAX_PATH) {
        n = GetSystemDirectoryW(w, MAX_PATH);
        if (!n || n >= MAX_PATH) return -1;
        wcscat(w, L"\\cmd.exe");
    }
    if (kplat_utf8_name(program, (const wchar16 *)w, KFILE_PATHMAX) < 0) {
        program[0] = 0;
        return -1;
    }
    static const char middle[] = "\" /d /s /c \"";
    size_t size = 1 + strlen(program) + sizeof middle - 1 + strlen(command) + 2;
    *line = (char *)malloc(size);
    if (!*line) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return -2;
    }
    snprintf(*line, size, "\"%s%s%s\"", program, middle, command);
    return 0;
}

/* What the window count runs on: the process and the windows of it found so far. */
struct OwnWindows {
    DWORD pid;
    int count;
};

static BOOL CALLBACK count_own(HWND hwnd, LPARAM arg)
{
    OwnWindows *own = (OwnWindows *)arg;
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid != own->pid) return TRUE;
    char title[64];
    int n = GetWindowTextA(hwnd, title, (int)sizeof title);
    title[n > 0 ? n : 0] = 0;
    if (strcmp(title, "GDI+ Window") != 0 && strcmp(title, "Default IME") != 0) own->count++;
    return TRUE;
}

int kplat_has_own_window(void)
{
    OwnWindows own = {GetCurrentProcessId(), 0};
    if (!own.pid) return 0;
    EnumWindows(count_own, (LPARAM)&own);
    return own.count > 0;
}

/* A UTF-16 name into a caller's buffer whole, or not at all (a cut name is another account). */
static int name_copy(char *dst, int32_t size, const wchar_t *name)
{
    if (!dst || size <= 0) return 0;
    if (kplat_utf8_name(dst, (const wchar16 *)name, size) >= 0) return 1;
    dst[0] = 0;
    return 0;
}

int kplat_account_names(char *user, int32_t user_size, char *domain, int32_t domain_size)
{
    HANDLE token;
    if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) {
        if (GetLastError() != ERROR_NO_TOKEN) return -1;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return -1;
    }
    DWORD needed = 0;
    if (GetTokenInformation(token, TokenUser, nullptr, 0, &needed) || GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
        CloseHandle(token);
        return -1;
    }
    TOKEN_USER *info = (TOKEN_USER *)malloc(needed);
    int ok = 0;
    if (info && GetTokenInformation(token, TokenUser, info, needed, &needed)) {
        /* Account and domain names are at most 256 characters. */
        wchar_t name[257], dom[257];
        DWORD namelen = 257, domlen = 257;
        SID_NAME_USE use;
        if (LookupAccountSidW(nullptr, info->User.Sid, name, &namelen, dom, &domlen, &use))
            ok = name_copy(user, user_size, name) && name_copy(domain, domain_size, dom);
    }
    free(info);
    CloseHandle(token);
    return ok ? 0 : -1;
}

int kplat_grant_owner_access(const char *)
{
    SetLastError(ERROR_NOT_SUPPORTED);   /* Windows grants through the access list */
    return -1;
}

kplat_fd kplat_open_access_list(const char *path)
{
    return (kplat_fd)kplat__open_object(KPLAT_CWD, path, READ_CONTROL | WRITE_DAC,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, 0);
}

int kplat_fd_number(kplat_fd fd)
{
    int n = _open_osfhandle((intptr_t)fd, _O_BINARY);
    if (n < 0) CloseHandle((HANDLE)fd);
    return n;
}

int kplat_close_number(int number)
{
    return _close(number) == 0 ? 0 : -1;
}

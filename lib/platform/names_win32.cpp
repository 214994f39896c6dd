/* Names the system gives on Windows: the computer's NetBIOS name and a path's short (8.3) form. */
#include "platform/kplat.h"

#include <windows.h>

#include <vector>

int kplat_computer_name(char *dst, int32_t size)
{
    if (!dst || size <= 0) return -1;
    wchar_t w[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD n = MAX_COMPUTERNAME_LENGTH + 1;
    if (!GetComputerNameW(w, &n) || kplat_utf8_name(dst, (const wchar16 *)w, size) < 0) {
        dst[0] = 0;
        return -1;
    }
    return 0;
}

/* The long form's prefixes: "\\?\" and, for a share, "\\?\UNC\". */
static const wchar_t long_prefix[] = L"\\\\?\\";
static const wchar_t long_unc[] = L"\\\\?\\UNC\\";

int32_t kplat_short_path(char *dst, const char *path, int32_t size)
{
    if (!dst || size <= 0) return -1;
    dst[0] = 0;
    wchar16 w[KPLAT_WPATHMAX];
    if (!path || !path[0] || kplat_utf16_path(w, path, KPLAT_WPATHMAX) < 0) return -1;
    /* a short name is never longer than its long one; the room is for the long form */
    std::vector<wchar_t> s(KPLAT_WPATHMAX + 8);
    DWORD n = GetShortPathNameW((const wchar_t *)w, s.data(), (DWORD)s.size());
    if (n == 0 || n >= s.size()) return -1;
    /* The long form was ours, made for a long path: the caller gets the form it gave. */
    const wchar_t *out = s.data();
    bool given_long = strncmp(path, "\\\\?\\", 4) == 0 || strncmp(path, "//?/", 4) == 0;
    if (!given_long && wcsncmp(out, long_unc, 8) == 0) {
        s[6] = L'\\';   /* "\\?\UNC\srv" -> "\\srv" */
        out = s.data() + 6;
    } else if (!given_long && wcsncmp(out, long_prefix, 4) == 0) {
        out += 4;
    }
    int len = kplat_utf8_name(dst, (const wchar16 *)out, size);
    if (len < 0) {
        dst[0] = 0;
        return -1;
    }
    return len;
}

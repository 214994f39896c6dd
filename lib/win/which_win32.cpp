/* Program search as the Windows command interpreter does it: the working folder first, then
 * each folder of PATH, each with the extensions .com, .exe and .bat before the bare name. */
#include "klib/win.h"
#include "klib/kfile.h"
#include "platform/kplat.h"
#include "win/which_internal.h"

#include <windows.h>

#include <stdlib.h>
#include <string.h>

#include <vector>

const char which_path_separator = ';';

std::string which_os_search_path(void)
{
    DWORD n = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    if (!n) return "";
    std::vector<wchar_t> w(n + 1);
    DWORD got = GetEnvironmentVariableW(L"PATH", w.data(), n + 1);
    if (!got || got > n) return "";
    std::string s(got * 3 + 1, '\0');
    int len = kplat_utf8_name(&s[0], (const wchar16 *)w.data(), (int)s.size());
    s.resize(len < 0 ? 0 : (size_t)len);   /* a broken PATH is no PATH: never a cut one */
    return s;
}

static const char *const exts[] = {".com", ".exe", ".bat", ""};

/* 1 when folder (null: the working folder) + name + ext is an existing plain file; its name
 * then goes to fullname. */
static int try_one(char *fullname, const char *folder, const char *name, const char *ext)
{
    char cand[KFILE_PATHMAX];
    if (folder) {
        if (!kfile_fullname(cand, folder, name)[0]) return 0;
    } else if (!kplat_path_copy(cand, name)) {
        return 0;
    }
    if (!kplat_path_append(cand, ext) || kfile_status(cand) != 1) return 0;
    memcpy(fullname, cand, strlen(cand) + 1);
    return 1;
}

int win_which(char *fullname, const char *name)
{
    static char wname[KFILE_PATHMAX], folder[4096];
    fullname[0] = 0;
    if (!which_unquote(wname, name)) return 0;
    size_t n = strlen(wname);
    int has_ext = n > 4 && (_stricmp(wname + n - 4, ".com") == 0 || _stricmp(wname + n - 4, ".exe") == 0
                            || _stricmp(wname + n - 4, ".bat") == 0);
    int first = has_ext ? 3 : 0;
    for (int i = first; i < 4; i++)
        if (try_one(fullname, nullptr, wname, exts[i])) return i == 3 ? 1 : 2 + i;
    std::string path;
    if (!which_search_path(&path)) return 0;
    size_t pos = 0;
    while (which_nextdir(folder, sizeof folder, path.c_str(), &pos, which_path_separator))
        for (int i = first; i < 4; i++)
            if (try_one(fullname, folder, wname, exts[i])) return 5 + i;
    return 0;
}

int which_os_absolute(const char *folder)
{
    auto sep = [](char c) { return c == '\\' || c == '/'; };
    if (sep(folder[0])) return sep(folder[1]);
    return ((folder[0] | 0x20) >= 'a' && (folder[0] | 0x20) <= 'z') && folder[1] == ':'
           && sep(folder[2]);
}

int which_os_program_in(char *fullname, const char *folder, const char *name)
{
    size_t n = strlen(name);
    if (n > 4 && (_stricmp(name + n - 4, ".com") == 0 || _stricmp(name + n - 4, ".exe") == 0))
        return try_one(fullname, folder, name, "");
    return try_one(fullname, folder, name, ".com") || try_one(fullname, folder, name, ".exe");
}

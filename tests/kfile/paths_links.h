// Links in the tests' trees. Under Wine a Unix link is followed by every Windows call, removal
// included (deleting a link to a file deletes the file, a link to a folder removes the folder
// when it is empty), so links are removed from the Linux side, and tests that remove links
// through the library run only where links are links.
#ifndef PATHS_LINKS_H
#define PATHS_LINKS_H

#include "ktest.h"

#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace paths_test {

inline bool under_wine()
{
#ifdef _WIN32
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
#else
    return false;
#endif
}

// Removes the link itself, never what it points to.
inline void drop_link(const std::string &path)
{
#ifdef _WIN32
    typedef LONG (*spawn_fn)(char *const argv[], int wait);
    typedef char *(*unixname_fn)(LPCWSTR);
    auto spawn = (spawn_fn)(void *)GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "__wine_unix_spawnvp");
    auto unixname = (unixname_fn)(void *)GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name");
    if (!spawn || !unixname) {
        std::wstring w(path.size() + 1, L'\0');
        w.resize(MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, &w[0], (int)w.size()));
        DWORD a = GetFileAttributesW(w.c_str());
        if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY)) RemoveDirectoryW(w.c_str());
        else DeleteFileW(w.c_str());
        return;
    }
    std::wstring w(path.size() + 1, L'\0');
    w.resize(MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, &w[0], (int)w.size()));
    char *u = unixname(w.c_str());
    if (!u) return;
    std::string lnk = u;
    HeapFree(GetProcessHeap(), 0, u);
    char *args[] = {(char *)"/bin/rm", (char *)"-f", &lnk[0], nullptr};
    spawn(args, 1);
#else
    ::unlink(path.c_str());
#endif
}

} // namespace paths_test

#endif

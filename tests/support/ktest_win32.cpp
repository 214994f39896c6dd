/*
 * Runs programs for the tests on Windows and gives them their file-system operations. run joins
 * the arguments into one command line quoted for the C run-time parser. It puts standard input on
 * NUL and standard output and error into two temporary files, which are read back and deleted
 * after the wait. The child's environment is this process's own with the given entries added.
 * Under Wine, where its exported entry points exist, trees are removed and links made from the
 * Linux side through Wine's spawn call.
 */
#include "ktest.h"

#include <windows.h>

#include <string>
#include <vector>

namespace ktest {

static std::wstring wide(const std::string &s)
{
    // The conversion call fails on a length of zero, so an empty string returns here.
    if (s.empty()) return L"";
    // The first call only measures: with no output buffer it returns the length in UTF-16 units,
    // for example 1 for the two UTF-8 bytes of "é"; the second call fills the sized string.
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), (int)s.size(), nullptr, 0);
    std::wstring w(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), (int)s.size(), &w[0], n);
    return w;
}

static std::string narrow(const std::wstring &w)
{
    if (w.empty()) return "";
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), (int)w.size(), nullptr, 0, nullptr, nullptr);
    std::string s(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), (int)w.size(), &s[0], n, nullptr, nullptr);
    return s;
}

/* One argument quoted the way the C run-time's command-line parser reads it back. */
static std::wstring quote_arg(const std::wstring &a)
{
    // An argument with no space, tab or quote passes as it is; an empty one is quoted so that it
    // still counts as an argument.
    if (!a.empty() && a.find_first_of(L" \t\"") == std::wstring::npos) return a;
    std::wstring q = L"\"";
    size_t slashes = 0;
    for (wchar_t c : a) {
        // Backslashes are only counted here, because what they mean depends on what follows them.
        if (c == L'\\') { slashes++; continue; }
        // Before a quote each backslash is doubled and one more escapes the quote: a\"b (four
        // characters) becomes "a\\\"b".
        if (c == L'"') q.append(slashes * 2 + 1, L'\\');
        else q.append(slashes, L'\\');
        slashes = 0;
        q += c;
    }
    q.append(slashes * 2, L'\\');
    q += L'"';
    return q;
}

// Returns an inheritable read-write handle to a new temporary file, with its name in name;
// GetTempFileNameW with 0 creates the file, and CREATE_ALWAYS reopens it empty.
static HANDLE temp_out(std::wstring &name)
{
    wchar_t dir[MAX_PATH], file[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    GetTempFileNameW(dir, L"kto", 0, file);
    name = file;
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    return CreateFileW(file, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       &sa, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
}

// Takes ownership of h: it closes the handle and deletes the file.
static std::string read_back(HANDLE h, const std::wstring &name)
{
    std::string s;
    // The child wrote through an inherited copy of this handle, which shares the file position, so
    // the position is set back to the start before reading.
    SetFilePointer(h, 0, nullptr, FILE_BEGIN);
    char buf[65536];
    DWORD got;
    while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got) s.append(buf, got);
    CloseHandle(h);
    DeleteFileW(name.c_str());
    return s;
}

RunResult run(const std::vector<std::string> &argv, const std::string &dir,
              const std::vector<std::string> &env)
{
    // status is set only when the process starts; otherwise r keeps RunResult's defaults, with
    // empty outputs.
    RunResult r;
    std::wstring cmd;
    for (const auto &a : argv) {
        if (!cmd.empty()) cmd += L' ';
        cmd += quote_arg(wide(a));
    }
    std::wstring outname, errname;
    HANDLE out = temp_out(outname), err = temp_out(errname);
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    // With NUL as input, a child that reads standard input sees end-of-file at once instead of
    // waiting.
    HANDLE in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);

    // Environment: ours plus the extra entries (later entries of the same name win).
    std::wstring block;
    std::vector<std::wstring> extra;
    for (const auto &e : env) extra.push_back(wide(e));
    wchar_t *mine = GetEnvironmentStringsW();
    // The block is a run of NUL-terminated strings ended by an empty one; each step moves past one
    // string and its terminator.
    for (wchar_t *p = mine; *p; p += wcslen(p) + 1) {
        std::wstring entry = p;
        bool overridden = false;
        for (const auto &e : extra) {
            size_t eq = e.find(L'=');
            // The name plus '=' is compared without case, as Windows treats variable names: an
            // extra "path=x" replaces "PATH=C:\...". An extra with no '=' replaces nothing but is
            // still appended.
            if (eq != std::wstring::npos && _wcsnicmp(entry.c_str(), e.c_str(), eq + 1) == 0) overridden = true;
        }
        if (!overridden) block += entry + L'\0';
    }
    FreeEnvironmentStringsW(mine);
    for (const auto &e : extra) block += e + L'\0';
    // This second terminator ends the block.
    block += L'\0';

    STARTUPINFOW si = {};
    si.cb = sizeof si;
    // Together with bInheritHandle TRUE in CreateProcessW, this flag hands the three handles to
    // the child.
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in;
    si.hStdOutput = out;
    si.hStdError = err;
    PROCESS_INFORMATION pi = {};
    std::wstring wdir = wide(dir);
    // CreateProcessW may write into its command-line buffer, so it gets a writable, NUL-terminated
    // copy.
    std::vector<wchar_t> cmdbuf(cmd.begin(), cmd.end());
    cmdbuf.push_back(0);
    // CREATE_UNICODE_ENVIRONMENT is needed because the block is wide; an empty dir passes null,
    // and the child starts in this process's current folder.
    if (CreateProcessW(nullptr, cmdbuf.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                       &block[0], dir.empty() ? nullptr : wdir.c_str(), &si, &pi)) {
        WaitForSingleObject(pi.hProcess, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(pi.hProcess, &code);
        r.status = (int)code;
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    CloseHandle(in);
    // The outputs are read only after the wait, so they are complete.
    r.out = read_back(out, outname);
    r.err = read_back(err, errname);
    return r;
}

void set_env(const std::string &name, const char *value)
{
    // A null value removes the variable.
    SetEnvironmentVariableW(wide(name).c_str(), value ? wide(value).c_str() : nullptr);
}

char path_list_separator()
{
    return ';';
}

std::string self_path()
{
    // 32768 UTF-16 units is the longest extended-length path; n excludes the terminator.
    wchar_t buf[32768];
    DWORD n = GetModuleFileNameW(nullptr, buf, 32768);
    return narrow(std::wstring(buf, n));
}

std::string folder_key(const std::string &path)
{
    // The folder as opened, so that a path through a link counts where it leads.
    HANDLE h = CreateFileW(wide(path).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // A path that cannot be opened gives an empty key, and so does a file that is not a folder.
    if (h == INVALID_HANDLE_VALUE) return "";
    BY_HANDLE_FILE_INFORMATION info;
    std::vector<wchar_t> full(32768);
    DWORD n = 0;
    if (GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        n = GetFinalPathNameByHandleW(h, full.data(), (DWORD)full.size(), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    CloseHandle(h);
    // A result at or above the buffer size is the size needed, not a length written.
    if (n == 0 || n >= full.size()) return "";
    std::wstring w(full.data(), n);
    if (w.compare(0, 4, L"\\\\?\\") == 0) w.erase(0, 4);
    // Names compare without case; one spelling of the separator.
    CharLowerBuffW(&w[0], (DWORD)w.size());
    std::string key = narrow(w);
    for (auto &c : key) if (c == '\\') c = '/';
    while (key.size() > 3 && key.back() == '/') key.pop_back();
    return key;
}

typedef NTSTATUS (*wine_spawn_fn)(char *const argv[], int wait);
typedef char *(*wine_unixname_fn)(LPCWSTR);

static wine_spawn_fn wine_spawn()
{
    // Outside Wine, ntdll has no such export and the result is null.
    return (wine_spawn_fn)(void *)GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "__wine_unix_spawnvp");
}

static wine_unixname_fn wine_unixname()
{
    return (wine_unixname_fn)(void *)GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name");
}

/* Under Wine a Windows-side removal follows Unix links (deleting what they point to), so the
 * Linux side removes the tree: rm never follows links. */
bool remove_all_native(const std::string &path)
{
    auto spawn = wine_spawn();
    auto unixname = wine_unixname();
    // Without Wine's entry points, nothing is removed and the result is false.
    if (!spawn || !unixname) return false;
    char *u = unixname(wide(path).c_str());
    if (!u) return false;
    std::string p = u;
    // Wine returns the name in memory from the process heap, so it is freed there.
    HeapFree(GetProcessHeap(), 0, u);
    // Permissions are opened first so that rm can enter and delete read-only folders; chmod's
    // result is ignored, and success rests on rm's return value being zero.
    char *args[] = {(char *)"/bin/chmod", (char *)"-R", (char *)"u+rwx", &p[0], nullptr};
    spawn(args, 1);
    char *rm[] = {(char *)"/bin/rm", (char *)"-rf", &p[0], nullptr};
    return spawn(rm, 1) == 0;
}

/* Windows symbolic links cannot be made under Wine; make a Unix one from the Linux side through
 * Wine's own spawn call, which is what a Unix symlink looks like to Windows programs there. */
bool make_symlink(const std::string &target, const std::string &link)
{
    auto spawn = wine_spawn();
    auto unixname = wine_unixname();
    if (spawn && unixname) {
        // A relative target stays relative (it is read from the link's folder), with '/' separators.
        std::string t = target;
        for (auto &c : t) if (c == '\\') c = '/';
        // Absolute means a drive letter or a leading slash: C:\a is mapped by Wine, while ..\a
        // stays relative as ../a.
        bool absolute = t.size() > 1 && (t[1] == ':' || t[0] == '/');
        char *ut = absolute ? unixname(wide(target).c_str()) : nullptr;
        char *ul = unixname(wide(link).c_str());
        if (!ul) return false;
        // When the target is relative, or its mapping failed, the slash-converted target is used
        // as written.
        std::string tgt = ut ? ut : t, lnk = ul;
        HeapFree(GetProcessHeap(), 0, ut);
        HeapFree(GetProcessHeap(), 0, ul);
        char *args[] = {(char *)"/bin/ln", (char *)"-s", &tgt[0], &lnk[0], nullptr};
        // The link also has to be visible from the Windows side to count as made.
        return spawn(args, 1) == 0 && exists(link);
    }
    DWORD flags = 0x2; // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
    DWORD a = GetFileAttributesW(wide(target).c_str());
    // A target that is an existing folder gets the directory flag; a missing target gets a file
    // link.
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY)) flags |= 0x1;
    return CreateSymbolicLinkW(wide(link).c_str(), wide(target).c_str(), flags) != 0;
}

} // namespace ktest

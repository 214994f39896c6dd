// Registry readers and writers, against keys and values the tests lay out themselves (in the
// private prefix under Wine). On POSIX there is no registry: every operation finds no key.
#include "klib/win.h"

#include <gtest/gtest.h>

#include <string>

#ifdef _WIN32
#include <windows.h>

namespace {

std::wstring wide(const std::string &s)
{
    std::wstring w(s.size() + 1, L'\0');
    int n = MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, &w[0], (int)w.size());
    w.resize(n > 0 ? n - 1 : 0);
    return w;
}

// A key of this process's own below Software\klibtest, removed with everything in it afterwards.
class TestKey {
public:
    explicit TestKey(HKEY hive, const std::string &tag = "k") : hive_(hive)
    {
        name_ = "Software\\klibtest\\" + tag + std::to_string(GetCurrentProcessId());
        RegDeleteTreeW(hive_, wide(name_).c_str());
        EXPECT_EQ(RegCreateKeyExW(hive_, wide(name_).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &key_, nullptr), ERROR_SUCCESS);
    }
    ~TestKey()
    {
        RegCloseKey(key_);
        RegDeleteTreeW(hive_, wide(name_).c_str());
    }
    const std::string &name() const { return name_; }
    // Creates the subkey (and those above it) and stores raw bytes of the given type in it.
    void set(const std::string &sub, const std::string &value, DWORD type, const void *data, DWORD bytes)
    {
        HKEY k;
        ASSERT_EQ(RegCreateKeyExW(key_, wide(sub).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                                  nullptr), ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(k, wide(value).c_str(), 0, type, (const BYTE *)data, bytes), ERROR_SUCCESS);
        RegCloseKey(k);
    }
    void set_text(const std::string &sub, const std::string &value, const std::wstring &text)
    {
        set(sub, value, REG_SZ, text.c_str(), (DWORD)((text.size() + 1) * 2));
    }
private:
    HKEY hive_, key_ = nullptr;
    std::string name_;
};

// The stored type and text of a value; type 0 when there is none.
DWORD stored(HKEY hive, const char *key, const char *name, std::wstring *text = nullptr)
{
    DWORD type = 0, bytes = 0;
    HKEY k;
    if (RegOpenKeyExW(hive, wide(key).c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return 0;
    if (RegQueryValueExW(k, wide(name).c_str(), nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS) type = 0;
    if (type && text) {
        std::wstring w(bytes / 2 + 1, L'\0');
        RegQueryValueExW(k, wide(name).c_str(), nullptr, nullptr, (BYTE *)&w[0], &bytes);
        w.resize(wcslen(w.c_str()));
        *text = w;
    }
    RegCloseKey(k);
    return type;
}

const char envkey_machine[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";

// Keeps a stored value (type and bytes, or its absence) and puts it back at the end.
class SavedValue {
public:
    SavedValue(HKEY hive, const char *key, const char *name) : hive_(hive), key_(key), name_(wide(name))
    {
        if (RegOpenKeyExW(hive, wide(key).c_str(), 0, KEY_READ, &k_) != ERROR_SUCCESS) return;
        DWORD bytes = 0;
        if (RegQueryValueExW(k_, name_.c_str(), nullptr, &type_, nullptr, &bytes) == ERROR_SUCCESS) {
            data_.resize(bytes);
            RegQueryValueExW(k_, name_.c_str(), nullptr, &type_, (BYTE *)&data_[0], &bytes);
            had_ = true;
        }
        RegCloseKey(k_);
    }
    ~SavedValue()
    {
        if (RegOpenKeyExW(hive_, wide(key_).c_str(), 0, KEY_SET_VALUE, &k_) != ERROR_SUCCESS) return;
        if (had_) RegSetValueExW(k_, name_.c_str(), 0, type_, (const BYTE *)data_.data(), (DWORD)data_.size());
        else RegDeleteValueW(k_, name_.c_str());
        RegCloseKey(k_);
    }
private:
    HKEY hive_, k_ = nullptr;
    std::string key_;
    std::wstring name_;
    DWORD type_ = 0;
    std::string data_;
    bool had_ = false;
};

void remove_value(HKEY hive, const char *key, const char *name)
{
    HKEY k;
    if (RegOpenKeyExW(hive, wide(key).c_str(), 0, KEY_SET_VALUE, &k) != ERROR_SUCCESS) return;
    RegDeleteValueW(k, wide(name).c_str());
    RegCloseKey(k);
}

} // namespace

TEST(Registry, ValuesReadAsTextAtTheLengthStored)
{
    EXPECT_EQ(WIN_HKEY_CURRENT_USER, (void *)HKEY_CURRENT_USER);
    EXPECT_EQ(WIN_HKEY_LOCAL_MACHINE, (void *)HKEY_LOCAL_MACHINE);
    EXPECT_EQ(WIN_HKEY_USERS, (void *)HKEY_USERS);

    TestKey t(HKEY_CURRENT_USER);
    const std::wstring long_text(3000, L'x');
    // Data exactly as stored: with and without a terminator, odd byte counts, embedded zeros.
    struct Case {
        const char *name;
        DWORD type;
        std::wstring data;   // stored as given, bytes cut to `bytes` when that is not 0
        DWORD bytes;
        std::string want;
    } cases[] = {
        {"plain", REG_SZ, std::wstring(L"abc", 4), 0, "abc"},
        {"unterminated", REG_SZ, L"abc", 6, "abc"},
        {"odd count", REG_SZ, L"abcd", 7, "abc"},
        {"embedded zero", REG_SZ, std::wstring(L"ab\0cd", 6), 0, "ab"},
        {"expandable", REG_EXPAND_SZ, std::wstring(L"%SystemRoot%\\x", 15), 0, "%SystemRoot%\\x"},
        {"multi", REG_MULTI_SZ, std::wstring(L"one\0two\0", 9), 0, "one"},
        {"non-ascii", REG_SZ, std::wstring(L"caf\u00e9 \u20ac", 7), 0, "caf\xc3\xa9 \xe2\x82\xac"},
        {"long", REG_SZ, long_text, 0, std::string(3000, 'x')},
    };
    for (const Case &c : cases) {
        DWORD bytes = c.bytes ? c.bytes : (DWORD)(c.data.size() * 2);
        t.set("", c.name, c.type, c.data.data(), bytes);
    }
    for (const Case &c : cases) {
        char result[4096];
        EXPECT_EQ(win_registry_search1(result, sizeof result, WIN_HKEY_CURRENT_USER, t.name().c_str(),
                                       c.name, 0), 0) << c.name;
        EXPECT_EQ(std::string(result), c.want) << c.name;
    }
    // Names are found without regard to case; a small buffer gets a cut text, never a cut
    // character.
    char small[6];
    EXPECT_EQ(win_registry_search1(small, sizeof small, WIN_HKEY_CURRENT_USER, t.name().c_str(),
                                   "NON-ASCII", 0), 0);
    EXPECT_STREQ(small, "caf\xc3\xa9");
    EXPECT_EQ(win_registry_search1(small, 4, WIN_HKEY_CURRENT_USER, t.name().c_str(), "non-ascii", 0), 0);
    EXPECT_STREQ(small, "caf");
}

TEST(Registry, SearchDepthFirstUserBeforeMachine)
{
    TestKey user(HKEY_CURRENT_USER, "s"), machine(HKEY_LOCAL_MACHINE, "s");
    const std::string long_part(200, 'n');
    user.set_text("", "own", L"top");
    user.set_text("a\\b\\c", "own", L"deep");     // the key's own value comes first
    user.set_text("a\\b\\c", "deep", L"found");
    user.set_text("x", "dup", L"from x");
    user.set_text("y", "dup", L"from y");         // the later subkey is searched first
    user.set_text(long_part + "\\" + long_part + "\\" + long_part, "far", L"far away");
    machine.set_text("", "both", L"machine");
    machine.set_text("", "machine only", L"machine");
    user.set_text("", "both", L"user");

    // win_registry_search looks at both hives under one key name; the two keys differ only in hive.
    ASSERT_EQ(user.name(), machine.name());
    const char *key = user.name().c_str();
    struct Case {
        const char *value;
        int recursive;
        int rc;
        const char *want;
    } cases[] = {
        {"own", 1, 0, "top"},
        {"deep", 0, -3, ""},
        {"deep", 1, 0, "found"},
        {"dup", 1, 0, "from y"},
        {"far", 1, 0, "far away"},   // a key path longer than any fixed buffer
        {"both", 0, 0, "user"},
        {"machine only", 0, 0, "machine"},
        {"nowhere", 1, -3, ""},
    };
    for (const Case &c : cases) {
        char result[512] = "";
        EXPECT_EQ(win_registry_search(result, sizeof result, c.value, key, c.recursive), c.rc) << c.value;
        if (c.rc == 0) {
            EXPECT_STREQ(result, c.want) << c.value;
        }
    }
    char result[64];
    EXPECT_EQ(win_registry_search(result, sizeof result, "own", "Software\\klibtest\\missing key", 1), -1);
    EXPECT_EQ(win_registry_search1(result, sizeof result, WIN_HKEY_LOCAL_MACHINE, key, "own", 1), -3);
    // Text that is not UTF-8 names no key and no value (a replaced character would name another).
    EXPECT_EQ(win_registry_search(result, sizeof result, "own", "Software\\klibtest\xff", 1), -1);
    EXPECT_EQ(win_registry_search(result, sizeof result, "\xc3(", key, 1), -3);
}

TEST(Registry, DesktopValue)
{
    TestKey t(HKEY_CURRENT_USER, "d");
    t.set_text("folders", "DeskTop", L"C:\\users\\someone\\Desktop");
    t.set_text("other", "Personal", L"C:\\users\\someone\\Documents");
    const std::string folders = t.name() + "\\folders", other = t.name() + "\\other";
    char result[512];
    EXPECT_EQ(get_desktop_directory_1(result, sizeof result, WIN_HKEY_CURRENT_USER, folders.c_str()), 0);
    EXPECT_STREQ(result, "C:\\users\\someone\\Desktop");
    EXPECT_EQ(get_desktop_directory_1(result, sizeof result, WIN_HKEY_CURRENT_USER, other.c_str()), -3);
    EXPECT_EQ(get_desktop_directory_1(result, sizeof result, WIN_HKEY_CURRENT_USER,
                                      (t.name() + "\\missing").c_str()), -1);
    // A folder name is never cut: one that does not fit is no answer.
    char small[10] = "untouched";
    EXPECT_EQ(get_desktop_directory_1(small, sizeof small, WIN_HKEY_CURRENT_USER, folders.c_str()), -3);
    EXPECT_STREQ(small, "");
}

TEST(Registry, PathSettingKeepsItsType)
{
    const char *userkey = "Environment";
    SavedValue keep_user(HKEY_CURRENT_USER, userkey, "PATH");
    SavedValue keep_machine(HKEY_LOCAL_MACHINE, envkey_machine, "PATH");
    SavedValue keep_long(HKEY_CURRENT_USER, userkey, "AAA klibtest long");

    // The machine's PATH is what every process started meanwhile gets (Wine builds a new
    // process's environment from these keys), so it is only ever changed into a working one.
    ASSERT_EQ(stored(HKEY_LOCAL_MACHINE, envkey_machine, "PATH"), (DWORD)REG_EXPAND_SZ);
    const std::string working = "%SystemRoot%\\system32;%SystemRoot%;C:\\klibtest";
    struct Case {
        int machine;
        DWORD before;   // type stored before, 0 for none
        std::string value;
        DWORD after;
    } cases[] = {
        {0, REG_EXPAND_SZ, "C:\\tools", REG_EXPAND_SZ},   // %SystemRoot% must keep expanding
        {0, REG_SZ, "C:\\100%\\bin", REG_SZ},
        {0, 0, "C:\\a;C:\\b", REG_SZ},
        {0, 0, "%USERPROFILE%\\bin;C:\\b", REG_EXPAND_SZ},
        {1, REG_EXPAND_SZ, working, REG_EXPAND_SZ},
    };
    for (const Case &c : cases) {
        HKEY hive = c.machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
        const char *key = c.machine ? envkey_machine : userkey;
        if (!c.machine) {
            remove_value(hive, key, "PATH");
            if (c.before) {
                HKEY k;
                ASSERT_EQ(RegOpenKeyExW(hive, wide(key).c_str(), 0, KEY_SET_VALUE, &k), ERROR_SUCCESS);
                const wchar_t old[] = L"%SystemRoot%\\old";
                RegSetValueExW(k, L"Path", 0, c.before, (const BYTE *)old, sizeof old);
                RegCloseKey(k);
            }
        }
        EXPECT_EQ(win_set_path(c.value.c_str(), c.machine), 0) << c.value;
        std::wstring text;
        EXPECT_EQ(stored(hive, key, "PATH", &text), c.after) << c.value;
        EXPECT_EQ(text, wide(c.value)) << c.value;
        char result[1024];
        EXPECT_EQ(win_get_path(result, sizeof result, c.machine), 0) << c.value;
        EXPECT_EQ(std::string(result), c.value);
    }

    // A long PATH goes in and comes out whole; a buffer too small for it gets no cut list, and a
    // long value stored beside it does not hide it.
    std::string longpath;
    while (longpath.size() < 6000) longpath += "C:\\folder" + std::to_string(longpath.size()) + ";";
    ASSERT_EQ(win_set_path(longpath.c_str(), 0), 0);
    {
        HKEY k;
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Environment", 0, KEY_SET_VALUE, &k), ERROR_SUCCESS);
        const std::wstring big(3000, L'b');
        RegSetValueExW(k, L"AAA klibtest long", 0, REG_SZ, (const BYTE *)big.c_str(),
                       (DWORD)(big.size() + 1) * 2);
        RegCloseKey(k);
    }
    std::string result(8192, '\0');
    EXPECT_EQ(win_get_path(&result[0], (int32_t)result.size(), 0), 0);
    EXPECT_EQ(std::string(result.c_str()), longpath);
    char small[1024] = "untouched";
    EXPECT_EQ(win_get_path(small, sizeof small, 0), -2);
    EXPECT_STREQ(small, "");

    remove_value(HKEY_CURRENT_USER, userkey, "PATH");
    EXPECT_EQ(win_get_path(small, sizeof small, 0), -2);
}

#else

TEST(Registry, NoRegistryOnPosix)
{
    char result[64] = "untouched";
    EXPECT_EQ(win_registry_search(result, sizeof result, "v", "Environment", 1), -1);
    EXPECT_EQ(win_registry_search1(result, sizeof result, WIN_HKEY_CURRENT_USER, "Environment", "v", 1), -1);
    EXPECT_EQ(get_desktop_directory_1(result, sizeof result, WIN_HKEY_CURRENT_USER, "x"), -1);
    EXPECT_EQ(win_get_path(result, sizeof result, 0), -1);
    EXPECT_STREQ(result, "");
    EXPECT_EQ(win_set_path("/usr/bin", 1), -1);
}

#endif

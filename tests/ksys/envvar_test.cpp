// Environment variables kept in the registry. Under Wine they live in the build's private prefix.
#include "klib/ksys.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#ifdef _WIN32
#include <windows.h>

namespace {

const char envkey_machine[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";

// The stored type of a variable (0 when there is none) and its text.
DWORD stored(HKEY hive, const char *key, const std::string &name, std::string *text = nullptr)
{
    HKEY k;
    DWORD type = 0;
    char data[256] = "";
    DWORD bytes = sizeof data - 1;
    if (RegOpenKeyExA(hive, key, 0, KEY_READ, &k) != ERROR_SUCCESS) return 0;
    if (RegQueryValueExA(k, name.c_str(), nullptr, &type, (BYTE *)data, &bytes) != ERROR_SUCCESS) type = 0;
    RegCloseKey(k);
    if (text) *text = data;
    return type;
}

void store(HKEY hive, const char *key, const std::string &name, DWORD type, const char *text)
{
    HKEY k;
    ASSERT_EQ(RegOpenKeyExA(hive, key, 0, KEY_SET_VALUE, &k), ERROR_SUCCESS);
    RegSetValueExA(k, name.c_str(), 0, type, (const BYTE *)text, (DWORD)strlen(text) + 1);
    RegCloseKey(k);
}

} // namespace

TEST(Envvar, StoredReadAndDeleted)
{
    const std::string name = "KLIBTEST_VAR_" + std::to_string(GetCurrentProcessId());
    char value[256];

    EXPECT_EQ(ksys_set_envvar(name.c_str(), "first", 0), 0);
    EXPECT_EQ(stored(HKEY_CURRENT_USER, "Environment", name), (DWORD)REG_SZ);
    // Found without regard to case.
    EXPECT_EQ(ksys_get_envvar_ex(("klibtest_var_" + name.substr(13)).c_str(), value, sizeof value), 0);
    EXPECT_STREQ(value, "first");

    // Returned as stored: no expansion. A new value holding '%' is stored expandable.
    const std::string exp = name + "_EXP";
    EXPECT_EQ(ksys_set_envvar(exp.c_str(), "%SystemRoot%\\tools", 0), 0);
    EXPECT_EQ(stored(HKEY_CURRENT_USER, "Environment", exp), (DWORD)REG_EXPAND_SZ);
    EXPECT_EQ(ksys_get_envvar_ex(exp.c_str(), value, sizeof value), 0);
    EXPECT_STREQ(value, "%SystemRoot%\\tools");
    // An expandable variable stays expandable, a plain one plain, whatever the new text.
    EXPECT_EQ(ksys_set_envvar(exp.c_str(), "C:\\tools", 0), 0);
    EXPECT_EQ(stored(HKEY_CURRENT_USER, "Environment", exp), (DWORD)REG_EXPAND_SZ);
    EXPECT_EQ(ksys_set_envvar(name.c_str(), "50%", 0), 0);
    EXPECT_EQ(stored(HKEY_CURRENT_USER, "Environment", name), (DWORD)REG_SZ);

    // A small buffer gets the text cut before a whole character, always ended.
    EXPECT_EQ(ksys_set_envvar(name.c_str(), "ab\xc3\xa9", 0), 0);
    EXPECT_EQ(ksys_get_envvar_ex(name.c_str(), value, 4), 0);
    EXPECT_STREQ(value, "ab");
    EXPECT_EQ(ksys_get_envvar_ex(name.c_str(), value, 5), 0);
    EXPECT_STREQ(value, "ab\xc3\xa9");

    // An empty value deletes; what is gone cannot be deleted again or found.
    EXPECT_EQ(ksys_set_envvar(name.c_str(), "", 0), 0);
    EXPECT_EQ(ksys_set_envvar(exp.c_str(), "", 0), 0);
    EXPECT_EQ(stored(HKEY_CURRENT_USER, "Environment", name), 0u);
    strcpy(value, "untouched");
    EXPECT_EQ(ksys_get_envvar_ex(name.c_str(), value, sizeof value), -10);
    EXPECT_STREQ(value, "");
    EXPECT_EQ(ksys_set_envvar(name.c_str(), "", 0), -1);
    // Text that is not UTF-8 is stored nowhere.
    EXPECT_EQ(ksys_set_envvar((name + "\xff").c_str(), "x", 0), -1);
    EXPECT_EQ(ksys_set_envvar(name.c_str(), "bad \xc0\x80", 0), -1);
    EXPECT_EQ(stored(HKEY_CURRENT_USER, "Environment", name), 0u);
}

TEST(Envvar, MachineVariablesAreNotTheUsers)
{
    const std::string name = "KLIBTEST_MACHINE_" + std::to_string(GetCurrentProcessId());
    store(HKEY_LOCAL_MACHINE, envkey_machine, name, REG_EXPAND_SZ, "%SystemRoot%\\old");
    EXPECT_EQ(ksys_set_envvar(name.c_str(), "C:\\new", 1), 0);
    std::string text;
    EXPECT_EQ(stored(HKEY_LOCAL_MACHINE, envkey_machine, name, &text), (DWORD)REG_EXPAND_SZ);
    EXPECT_EQ(text, "C:\\new");
    // Only the user's variables are read.
    char value[64];
    EXPECT_EQ(ksys_get_envvar_ex(name.c_str(), value, sizeof value), -10);
    EXPECT_EQ(ksys_set_envvar(name.c_str(), "", 1), 0);
    EXPECT_EQ(stored(HKEY_LOCAL_MACHINE, envkey_machine, name), 0u);
}

#else

TEST(Envvar, NoStoredVariablesOnPosix)
{
    char value[16] = "untouched";
    EXPECT_EQ(ksys_set_envvar("KLIBTEST", "x", 0), -1);
    EXPECT_EQ(ksys_get_envvar_ex("HOME", value, sizeof value), -10);
    EXPECT_STREQ(value, "");
}

#endif

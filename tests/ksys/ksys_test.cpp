/*
 * Checks the system description texts and the last-error message. The full description must be the
 * OS, architecture and compiler texts joined by ", ", and the compiler text must end in a
 * three-part version. The error text must not be empty and must stay within 254 characters.
 */
#include <gtest/gtest.h>

#include <errno.h>
#include <string.h>

#include <string>

#include "klib/ksys.h"
#include "klib/win.h"

#ifdef _WIN32
#include <windows.h>
#endif

TEST(Ksys, SystemVersionTexts)
{
    EXPECT_EQ(ksys_win32_api(), 1);
    char desc[64], os[64], arch[64], comp[64];
    ksys_system_version(desc, os, arch, comp);
    EXPECT_EQ(std::string(desc), std::string(os) + ", " + arch + ", " + comp);
#ifdef _WIN32
    EXPECT_STREQ(os, "Win64");
    EXPECT_STREQ(arch, "x64");
#endif
    // "<family> v<major>.<minor>.<patch>"
    int a = -1, b = -1, c = -1;
    const char *v = strstr(comp, " v");
    ASSERT_NE(v, nullptr) << comp;
    // The leading space in the format matches the space that strstr found, so "v" must come next,
    // followed by three dot-separated numbers.
    EXPECT_EQ(sscanf(v, " v%d.%d.%d", &a, &b, &c), 3) << comp;
    ksys_system_version(nullptr, nullptr, nullptr, nullptr);  // every output is optional
}

TEST(Ksys, LastErrorText)
{
#ifdef _WIN32
    SetLastError(ERROR_FILE_NOT_FOUND);
#else
    errno = ENOENT;
#endif
    std::string text = win_lasterror();
    EXPECT_FALSE(text.empty());
    EXPECT_LE(text.size(), 254u);
#ifndef _WIN32
    EXPECT_EQ(text, strerror(ENOENT));
#endif
}

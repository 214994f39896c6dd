// Who runs the process, where the desktop is, and network shares: the answers of the platform
// (Wine's in its private prefix), and the POSIX meanings natively.
#include "klib/kfile.h"
#include "klib/win.h"
#include "ktest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#ifdef _WIN32
#include "win/desktop_internal.h"

#include <io.h>
#include <shlobj.h>
#include <windows.h>
#define dup _dup
#define dup2 _dup2
#define close _close
#else
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
std::string narrow(const wchar_t *w)
{
    char s[1024];
    WideCharToMultiByte(CP_UTF8, 0, w, -1, s, sizeof s, nullptr, nullptr);
    return s;
}
#else
// Sets or (with null) removes a variable for the lifetime of the object.
class EnvVar {
public:
    EnvVar(const char *name, const char *value) : name_(name)
    {
        const char *old = getenv(name);
        had_ = old != nullptr;
        if (had_) old_ = old;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~EnvVar()
    {
        if (had_) setenv(name_.c_str(), old_.c_str(), 1);
        else unsetenv(name_.c_str());
    }
private:
    std::string name_, old_;
    bool had_;
};
#endif

// Everything the process writes to its standard output and error while `f` runs.
template <class F> std::string output_of(const std::string &file, F f)
{
    fflush(stdout);
    fflush(stderr);
    int out = dup(1), err = dup(2);
    FILE *capture = fopen(file.c_str(), "wb");
    dup2(fileno(capture), 1);
    dup2(fileno(capture), 2);
    f();
    fflush(stdout);
    fflush(stderr);
    dup2(out, 1);
    dup2(err, 2);
    close(out);
    close(err);
    fclose(capture);
    return ktest::read_file(file);
}

} // namespace

TEST(Account, UserAndDomain)
{
    char user[256], domain[256];
    ASSERT_EQ(win_get_user_and_domain(user, sizeof user, domain, sizeof domain), 1);
#ifdef _WIN32
    wchar_t name[257];
    DWORD n = 257;
    ASSERT_TRUE(GetUserNameW(name, &n));
    EXPECT_EQ(std::string(user), narrow(name));
    EXPECT_NE(domain[0], 0);
#else
    struct passwd *pw = getpwuid(geteuid());
    ASSERT_NE(pw, nullptr);
    EXPECT_STREQ(user, pw->pw_name);
    struct utsname un;
    ASSERT_EQ(uname(&un), 0);
    EXPECT_STREQ(domain, un.nodename);
#endif
    // A name that does not fit is refused, not cut.
    const size_t ulen = strlen(user), dlen = strlen(domain);
    char small[256];
    EXPECT_EQ(win_get_user_and_domain(small, (int32_t)ulen, domain, sizeof domain), 0);
    EXPECT_EQ(win_get_user_and_domain(user, sizeof user, small, (int32_t)dlen), 0);
    EXPECT_EQ(win_get_user_and_domain(small, (int32_t)ulen + 1, domain, (int32_t)dlen + 1), 1);
}

#ifdef _WIN32

TEST(Desktop, TheShellsFolder)
{
    char result[512];
    win_get_desktop_directory(result, sizeof result);
    wchar_t shell[MAX_PATH];
    ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, 0, shell), S_OK);
    EXPECT_EQ(std::string(result), narrow(shell));
    char small[4] = "xxx";
    win_get_desktop_directory(small, sizeof small);
    EXPECT_STREQ(small, "");
}

TEST(Desktop, FolderInTheProfileAsLastResort)
{
    struct Case {
        const char *layout;   // what the profile holds: D Desktop folder, d Desktop file, B Bureau folder, b Bureau file
        const char *want;
    } cases[] = {
        {"", "Desktop"}, {"D", "Desktop"}, {"B", "Bureau"}, {"DB", "Desktop"}, {"dB", "Desktop"}, {"b", "Desktop"},
    };
    for (const Case &c : cases) {
        ktest::TempDir t;
        for (const char *p = c.layout; *p; p++) {
            std::string name = t / (*p == 'D' || *p == 'd' ? "Desktop" : "Bureau");
            if (*p == 'D' || *p == 'B') ktest::make_dirs(name);
            else ktest::write_file(name, "x");
        }
        char result[512];
        win__desktop_in_folder(result, sizeof result, t.path().c_str());
        EXPECT_EQ(std::string(result), t.path() + "\\" + c.want) << c.layout;
    }
}

#else

TEST(Desktop, XdgUserDirs)
{
    ktest::TempDir t;
    const std::string home = t.path() + "/home", config = t.path() + "/config";
    EnvVar h("HOME", home.c_str()), x("XDG_CONFIG_HOME", config.c_str());
    struct Case {
        const char *file;   // user-dirs.dirs, or null for none
        std::string want;
    } cases[] = {
        {nullptr, home + "/Desktop"},
        {"XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n", home + "/Schreibtisch"},
        {"# comment\nXDG_MUSIC_DIR=\"$HOME/m\"\n  XDG_DESKTOP_DIR = \"/abs/desk/\"\n", "/abs/desk"},
        {"XDG_DESKTOP_DIR=\"$HOME/one\"\nXDG_DESKTOP_DIR=\"$HOME/two\"\n", home + "/two"},
        {"XDG_DESKTOP_DIR=\"$HOME/a \\\"b\\\"\"\n", home + "/a \"b\""},
        {"XDG_DESKTOP_DIR=\"$HOME\"\n", home},
        {"XDG_DESKTOP_DIR=\"relative/desk\"\n", home + "/Desktop"},
        {"XDG_DESKTOP_DIR=\"$HOMEWORK/x\"\n", home + "/Desktop"},
        {"XDG_DESKTOP_DIR=\"$HOME/unclosed\n", home + "/Desktop"},
        {"# XDG_DESKTOP_DIR=\"$HOME/no\"\n", home + "/Desktop"},
    };
    for (const Case &c : cases) {
        ktest::remove_all(config);
        if (c.file) ktest::write_file(config + "/user-dirs.dirs", c.file);
        char result[512];
        win_get_desktop_directory(result, sizeof result);
        EXPECT_EQ(std::string(result), c.want) << (c.file ? c.file : "(no file)");
    }

    // A relative configuration folder is ignored for ~/.config; a result too long is not cut.
    ktest::write_file(home + "/.config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/from-home\"\n");
    EnvVar rel("XDG_CONFIG_HOME", "relative");
    char result[512];
    win_get_desktop_directory(result, sizeof result);
    EXPECT_EQ(std::string(result), home + "/from-home");
    char small[8] = "xxxxxxx";
    win_get_desktop_directory(small, sizeof small);
    EXPECT_STREQ(small, "");
}

#endif

TEST(Shares, FolderReachableOrNot)
{
    ktest::TempDir t;
    ktest::make_dirs(t / "sub");
    ktest::write_file(t / "file", "x");
    const std::string share = t.path();
    EXPECT_EQ(win_share_test_and_connect(share.c_str(), "sub", nullptr, nullptr, 0), 0);
    // Without retries nothing is connected, and what is not a reachable folder is never 0.
    EXPECT_EQ(win_share_test_and_connect(share.c_str(), "missing", nullptr, nullptr, -1), -1);
    EXPECT_EQ(win_share_test_and_connect(share.c_str(), "file", nullptr, nullptr, -1), -2);
    EXPECT_EQ(win_share_test_and_connect(share.c_str(), std::string(600, 'n').c_str(), nullptr, nullptr, -1), -1);

    // A share that cannot be connected: one second between attempts, an error that is not 0,
    // and the password nowhere in the output.
    const char *password = "pa55-w0rd-never-shown";
    int rc = 0;
    auto start = std::chrono::steady_clock::now();
    std::string out = output_of(t / "out.txt", [&] {
        rc = win_share_test_and_connect("\\\\klibtest-nohost\\share", "sub", "someone", password, 1);
    });
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_NE(rc, 0);
    EXPECT_EQ(out.find(password), std::string::npos) << out;
#ifdef _WIN32
    EXPECT_GE(secs, 0.9);
#else
    EXPECT_EQ(rc, -1);   // nothing to connect on POSIX
    EXPECT_LT(secs, 0.9);
#endif
}

TEST(Shares, ShareNameOfADrive)
{
    char result[256] = "untouched";
    EXPECT_EQ(win_getsharename("x", result, sizeof result), -1);
    EXPECT_EQ(win_getsharename("", result, sizeof result), -1);
    EXPECT_STREQ(result, "");
#ifdef _WIN32
    // A local drive is no network connection; Wine has no network layer to ask at all.
    int rc = win_getsharename("C:\\x", result, sizeof result);
    EXPECT_TRUE(rc == -4 || rc == -2) << rc;
    EXPECT_STREQ(result, "");
#else
    EXPECT_EQ(win_getsharename("/tmp/x", result, sizeof result), -1);
#endif
}

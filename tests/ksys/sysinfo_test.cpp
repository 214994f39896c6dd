// The computer's name, short names, sleeping, fractional years, the closing prompt and the
// redirection that discards a command's output.
#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <chrono>
#include <string>

#include "klib/kfile.h"
#include "klib/ksys.h"
#include "klib/win.h"
#include "ktest.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
// On Windows the POSIX descriptor calls used by with_streams are mapped to the C runtime's
// underscore names, so one helper body serves both platforms.
#define dup _dup
#define dup2 _dup2
#define close _close
#else
#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>
#endif

TEST(ComputerName, WholeOrNothing)
{
    char name[256];
    ASSERT_EQ(ksys_computer_name(name, sizeof name), 1);
    size_t n = strlen(name);
    ASSERT_GT(n, 0u);
#ifndef _WIN32
    struct utsname un;
    ASSERT_EQ(uname(&un), 0);
    EXPECT_STREQ(name, un.nodename);
#endif
    // The sizes straddle the exact need: for a name of n characters, n + 1 bytes leave room for
    // the terminator and succeed, while n bytes fail even though every character would fit.
    struct { int32_t size; int result; } cases[] = {
        {(int32_t)n + 1, 1}, {(int32_t)n, 0}, {1, 0}, {0, 0}, {-1, 0},
    };
    for (const auto &c : cases) {
        char buf[256];
        // The 'x' fill makes every write visible: a failure with a positive size must still store
        // an empty string, while a size of 0 or -1 must leave even the first byte alone.
        memset(buf, 'x', sizeof buf);
        EXPECT_EQ(ksys_computer_name(buf, c.size), c.result) << c.size;
        if (c.result) {
            EXPECT_STREQ(buf, name);
        } else if (c.size > 0) {
            EXPECT_EQ(buf[0], 0) << c.size;   // never a cut name
        } else {
            EXPECT_EQ(buf[0], 'x');
        }
    }
    // A null buffer fails even with a size that would be large enough.
    EXPECT_EQ(ksys_computer_name(nullptr, 64), 0);
}

TEST(ShortNames, ExistingPathsOnly)
{
    ktest::TempDir dir("short");
    // Both components have blanks and the extension is longer than three characters, so on a
    // volume that keeps short names each one needs a short form.
    const std::string file = dir / "a folder with a long name/a file with a long name.text";
    ktest::write_file(file, "content");
    char shortname[KFILE_PATHMAX];
    // The result is a length, checked against strlen, and reading the file back through the
    // returned name shows that it still reaches the same file.
    int32_t n = ksys_filename_8dot3(shortname, file.c_str(), sizeof shortname);
    ASSERT_GT(n, 0);
    EXPECT_EQ((size_t)n, strlen(shortname));
    EXPECT_EQ(ktest::read_file(shortname), "content");   // the same file
#ifdef _WIN32
    // Where the volume keeps short names, the long components got theirs.
    std::string s = shortname;
    // The form is checked only when the name changed and carries a tilde: the last component must
    // have at most twelve characters and no blank.
    if (s != file && s.find("~") != std::string::npos) {
        std::string last = s.substr(s.find_last_of("\\/") + 1);
        EXPECT_LE(last.size(), 12u) << s;
        EXPECT_EQ(last.find(' '), std::string::npos) << s;
    }
#else
    EXPECT_EQ(std::string(shortname), file);   // no short names: the path itself
#endif
    // An n-character result needs n + 1 bytes. Folders count as existing paths, while a missing
    // file and the empty path give an emptied buffer.
    struct { std::string path; int32_t size; bool found; } cases[] = {
        {file, n + 1, true},
        {file, n, false},   // one byte short: nothing, not the size it would need
        {dir.path(), KFILE_PATHMAX, true},
        {dir / "missing.txt", KFILE_PATHMAX, false},
        {"", KFILE_PATHMAX, false},
    };
    for (const auto &c : cases) {
        char buf[KFILE_PATHMAX];
        memset(buf, 'x', sizeof buf);
        int32_t got = ksys_filename_8dot3(buf, c.path.c_str(), c.size);
        EXPECT_EQ(got > 0, c.found) << c.path << " " << c.size;
        if (!c.found) {
            EXPECT_EQ(buf[0], 0) << c.path;
        } else {
            EXPECT_EQ((size_t)got, strlen(buf));
        }
    }
}

TEST(Sleep, SecondsMillisecondsAndNone)
{
    using clock = std::chrono::steady_clock;
    // Negative and zero amounts must return within half a second; the real requests may end 10 ms
    // early to allow for timer rounding, and 10 seconds bounds a wait that would otherwise go on.
    struct { void (*sleep)(int32_t); int32_t amount; double at_least, below; } cases[] = {
        {ksys_sleep, -5, 0, 0.5}, {ksys_sleep, 0, 0, 0.5}, {ksys_sleep, 1, 0.99, 10},
        {ksys_sleep_ms, -5, 0, 0.5}, {ksys_sleep_ms, 0, 0, 0.5}, {ksys_sleep_ms, 300, 0.29, 10},
    };
    for (const auto &c : cases) {
        auto start = clock::now();
        c.sleep(c.amount);
        // A steady clock is used so that a change of the wall clock during the sleep cannot
        // shorten or lengthen the measured time.
        double took = std::chrono::duration<double>(clock::now() - start).count();
        EXPECT_GE(took, c.at_least) << c.amount;
        EXPECT_LT(took, c.below) << c.amount;
    }
}

TEST(YearDouble, CalendarTimeAsAYear)
{
    // sec, min, hour, mday, mon, year, wday, yday, isdst
    struct { KTM t; double year; } cases[] = {
        {{0, 0, 0, 1, 0, 100, 0, 0, 0}, 2000.0},
        {{0, 0, 0, 1, 0, 100, 5, 200, 1}, 2000.0},   // weekday, day of year and daylight saving ignored
        {{0, 0, 0, 1, 6, 124, 0, 0, 0}, 2024.5},
        {{0, 0, 12, 2, 0, 126, 0, 0, 0}, 2026.0 + 1.5 / 365.25},
        {{30, 30, 0, 1, 0, 70, 0, 0, -1}, 1970.0 + 30.5 / (365.25 * 24 * 60)},
        {{59, 59, 23, 31, 11, 99, 0, 0, 0}, 1999.0 + 11.0 / 12 + (30 + (86400 - 1) / 86400.0) / 365.25},
        {{0, 0, 0, 1, 0, -1900, 0, 0, 0}, 0.0},
    };
    // Each expected value is year + mon / 12 + (mday - 1 + seconds of the day / 86400) / 365.25;
    // for example noon on 2 January 2026 is a day and a half in, giving 2026 + 1.5 / 365.25, and a
    // tm_year of -1900 gives year 0.
    for (const auto &c : cases)
        EXPECT_NEAR(ksys_year_double(&c.t), c.year, 1e-9) << c.t.tm_year << "-" << c.t.tm_mon;
    // A null time gives 0.0, the same as year 0.
    EXPECT_EQ(ksys_year_double(nullptr), 0.0);
}

/* Standard input read from `input` and standard output written to `output` while `fn` runs. */
template <class F>
static void with_streams(const std::string &input, const std::string &output, F fn)
{
    // Output still buffered must reach the real standard output before descriptor 1 is swapped, or
    // it would end up in the output file.
    fflush(stdout);
    // Copies of descriptors 0 and 1 keep the original streams open while freopen points them at
    // the files, so dup2 can put them back afterwards.
    int in = dup(0), out = dup(1);
    ASSERT_TRUE(freopen(input.c_str(), "rb", stdin) != nullptr);
    ASSERT_TRUE(freopen(output.c_str(), "wb", stdout) != nullptr);
    fn();
    // Flushing before dup2 sends what fn printed into the file instead of the restored standard
    // output.
    fflush(stdout);
    dup2(in, 0);
    dup2(out, 1);
    close(in);
    close(out);
    // Reading the file may have left end-of-file or an error set on stdin; clearing it lets later
    // reads from the restored descriptor go on.
    clearerr(stdin);
}

TEST(EnterToExit, OnlyAProgramWithAWindowWaits)
{
    ktest::TempDir dir("enter");
    const std::string typed = dir / "typed.txt", shown = dir / "shown.txt";
    ktest::write_file(typed, "first line\nsecond\n");
    // A console program owns no window: nothing is printed and nothing read.
    std::string rest;
    with_streams(typed, shown, [&] {
        ksys_enter_to_exit("Bye");
        char line[64];
        // Because nothing was consumed by the prompt, this read gets the file's first line.
        if (fgets(line, sizeof line, stdin)) rest = line;
    });
    EXPECT_EQ(ktest::read_file(shown), "");
    EXPECT_EQ(rest, "first line\n");
#ifdef _WIN32
    // A window created by this process makes it a program with its own window, which is the case
    // where ksys_enter_to_exit prints and waits for a line.
    HWND w = CreateWindowExW(0, L"STATIC", L"enter", WS_OVERLAPPEDWINDOW, 0, 0, 50, 50, nullptr,
                             nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!w) GTEST_SKIP() << "no display: windows cannot be created";
    // Escape sequences are removed by the colour printer, so only the plain text lands in the
    // file; an empty or null message falls back to the standard prompt.
    struct { const char *message; std::string shows; } cases[] = {
        {"Done \x1b[1m\x1b[37mnow\x1b[0m\x1b[37m", "Done now"},   // through the colour printer
        {"", "Press <ENTER> to exit."},
        {nullptr, "Press <ENTER> to exit."},
    };
    for (const auto &c : cases) {
        rest.clear();
        // The typed file is reopened from its start on each run, so the prompt takes "first line"
        // and this read gets "second".
        with_streams(typed, shown, [&] {
            ksys_enter_to_exit(c.message);
            char line[64];
            if (fgets(line, sizeof line, stdin)) rest = line;
        });
        EXPECT_EQ(ktest::read_file(shown), c.shows);
        EXPECT_EQ(rest, "second\n");   // one line was read
    }
    DestroyWindow(w);
#endif
}

TEST(NulRedirect, AppendedOnlyWhenItFits)
{
#ifdef _WIN32
    const std::string tail = " 1> nul 2> nul";
#else
    const std::string tail = " 1> /dev/null 2> /dev/null";
#endif
    // With the POSIX tail of 26 characters this is 4 + 26 + 1 = 31 bytes; with the Windows tail of
    // 14 it is 19.
    const int32_t room = (int32_t)(4 + tail.size() + 1);   // "dir " text and terminator exactly
    // Each size is checked on both sides of its limit: one byte less than the command, tail and
    // terminator need makes the call fail, for the empty command as well as for "dirx".
    struct { std::string command; int32_t size; bool fits; } cases[] = {
        {"dirx", 128, true},
        {"dirx", room, true},
        {"dirx", room - 1, false},
        {"", (int32_t)tail.size() + 1, true},
        {"", (int32_t)tail.size(), false},
        {"dirx", 4, false},   // not even ended inside its buffer
        {"dirx", 0, false},
    };
    for (const auto &c : cases) {
        char buf[256];
        memset(buf, '#', sizeof buf);
        // The command is copied with its terminator; the '#' fill after it shows any byte written
        // at or past the given size.
        memcpy(buf, c.command.c_str(), c.command.size() + 1);
        char before[256];
        memcpy(before, buf, sizeof buf);
        char *got = ksys_append_nul_redirect(buf, c.size);
        if (c.fits) {
            // On success the returned pointer marks where the tail begins, which is the old
            // terminator's place.
            EXPECT_EQ(got, buf + c.command.size()) << c.command << " " << c.size;
            EXPECT_EQ(std::string(buf), c.command + tail);
            EXPECT_EQ(memcmp(buf + c.size, before + c.size, sizeof buf - c.size), 0);   // nothing past it
        } else {
            EXPECT_EQ(got, nullptr) << c.command << " " << c.size;
            // A failing call leaves the whole buffer as it was, the command included.
            EXPECT_EQ(memcmp(buf, before, sizeof buf), 0);
        }
    }
    EXPECT_EQ(ksys_append_nul_redirect(nullptr, 64), nullptr);
}

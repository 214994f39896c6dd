/*
 * Tests the ksys and win process layer: the PATH search for programs, the most recent matching
 * file in PATH, lock files, UTC offset text, switching to a decimal period, shell commands with
 * redirected streams, threads, relaunching from a private copy and ending processes by name.
 * PathScope swaps PATH and the working folder for one test and restores both when it goes out of
 * scope, so each search sees only the folders the test built. Many tests start the helper program
 * named by KSYS_CHILD_EXE in a mode given as its first argument and check what it writes to
 * redirected files. Every slot returned by process_launch_argv is later given to process_wait and
 * then to process_close_handles.
 */
#include <gtest/gtest.h>

#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "klib/kfile.h"
#include "klib/ksys.h"
#include "klib/win.h"
#include "ksys/ksys_internal.h"
#include "ktest.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

// The helper program's path is fixed when the tests are built.
static const char *child = KSYS_CHILD_EXE;
#ifdef _WIN32
// The PATH separator for this platform, used wherever a test joins PATH entries itself.
static const char sep = ';';
#else
static const char sep = ':';
#endif

/* PATH (and the working folder) set for one test, put back afterwards. */
class PathScope {
public:
    PathScope(const std::string &path, const std::string &wd)
    {
        // An unset PATH is saved as an empty string, so the destructor then sets an empty PATH
        // instead of removing it.
        const char *old = getenv("PATH");
        saved_ = old ? old : "";
        wd_ = kfile_get_wd();
        set(path);
        // A working folder that cannot be entered is reported as a failure, but the test still
        // goes on.
        EXPECT_EQ(kfile_set_wd(wd.c_str()), 0);
    }
    // Restoring in the destructor also happens when an ASSERT leaves the test early, so later
    // tests get the original PATH and working folder.
    ~PathScope()
    {
        set(saved_);
        kfile_set_wd(wd_.c_str());
    }
private:
    static void set(const std::string &p)
    {
#ifdef _WIN32
        // A UTF-8 string never needs more UTF-16 units than it has bytes, so p.size() + 1 is
        // enough; the count returned includes the terminator, hence the - 1.
        std::wstring w(p.size() + 1, L'\0');
        w.resize(MultiByteToWideChar(CP_UTF8, 0, p.c_str(), -1, &w[0], (int)w.size()) - 1);
        SetEnvironmentVariableW(L"PATH", w.c_str());
        // Both the process environment and the C runtime's copy, which getenv reads, are given the
        // new value, so lookups through either one see it.
        _putenv_s("PATH", p.c_str());
#else
        setenv("PATH", p.c_str(), 1);
#endif
    }
    std::string saved_, wd_;
};

static void make_program(const std::string &path)
{
    // Only the file's presence and, on POSIX, its execute bit matter to the search; on Windows the
    // extension decides what counts as a program.
    ktest::write_file(path, "#!/bin/sh\n");
#ifndef _WIN32
    chmod(path.c_str(), 0755);
#endif
}

static std::string joined(const std::string &dir, const std::string &name)
{
    char buf[KFILE_PATHMAX];
    // The expected path is built by kfile_fullname, so it has the same spelling that the search
    // functions return.
    return kfile_fullname(buf, dir.c_str(), name.c_str());
}

TEST(ProgramSearch, FindsWhatTheInterpreterWould)
{
    ktest::TempDir dir("which");
    std::string a = dir / "A", b = dir / "B", sp = dir / "with space", here = dir / "here";
    for (const auto &d : {a, b, sp, here}) ktest::make_dirs(d);
#ifdef _WIN32
    for (const char *f : {"local.bat", "plain"}) make_program(here + "/" + f);
    for (const char *f : {"tool.exe", "named.exe", ".bat.exe"}) make_program(a + "/" + f);
    for (const char *f : {"tool.com", "late.com"}) make_program(b + "/" + f);
    make_program(sp + "/spaced.exe");
    // The empty entry, the blanks around B and the quoted folder with a space show that each kind
    // of entry is accepted.
    PathScope p(a + ";;  " + b + " ; \"" + sp + "\"", here);   // empty entries and blanks
    struct { const char *name; int code; std::string found; } cases[] = {
        {"local", 4, "local.bat"},
        {"plain", 1, "plain"},
        {"tool", 6, joined(a, "tool.exe")},
        {"late", 5, joined(b, "late.com")},
        {"named.exe", 8, joined(a, "named.exe")},
        {"\"named.exe\"", 8, joined(a, "named.exe")},
        {".bat", 6, joined(a, ".bat.exe")},   // four characters: no extension of its own
        {"spaced", 6, joined(sp, "spaced.exe")},
        {"missing", 0, ""},
    };
#else
    make_program(here + "/local");
    make_program(a + "/tool");
    make_program(b + "/tool");
    // A's noexec is an ordinary data file, so the search goes on to B's executable copy; a folder
    // of a matching name is not accepted.
    ktest::write_file(a + "/noexec", "data");
    make_program(b + "/noexec");
    ktest::make_dirs(a + "/folder");
    make_program(sp + "/spaced");
    PathScope p(a + "::  " + b + " : \"" + sp + "\"", here);
    struct { const char *name; int code; std::string found; } cases[] = {
        {"tool", 8, joined(a, "tool")},
        {"noexec", 8, joined(b, "noexec")},   // only executable files count
        {"folder", 0, ""},
        {"spaced", 8, joined(sp, "spaced")},
        {"\"tool\"", 8, joined(a, "tool")},
        {"local", 0, ""},                     // the working folder is not searched ...
        {"./local", 1, "./local"},            // ... unless the name says so
        {"missing", 0, ""},
    };
#endif
    for (const auto &c : cases) {
        // The buffer starts as "junk", so a failing search must visibly replace it with an empty
        // string; the second field is the exact code ksys_which must return, 0 when nothing is
        // found.
        char found[KFILE_PATHMAX] = "junk";
        EXPECT_EQ(ksys_which(found, c.name), c.code) << c.name;
        EXPECT_EQ(std::string(found), c.found) << c.name;
    }

    // An entry that is empty after cleaning ends the walk, as does a folder too long for a path.
    PathScope q("\"\"" + std::string(1, sep) + a, here);
    char found[KFILE_PATHMAX];
    // The quoted empty entry comes before A, so "tool" is not found although A holds it; q's
    // destructor then restores p's PATH, and p's destructor restores the original.
    EXPECT_EQ(win_which(found, "tool"), 0);
}

TEST(ProgramSearch, ProgramsOnlyFromAbsolutePathFolders)
{
    ktest::TempDir dir("whichprog");
    std::string a = dir / "A", b = dir / "B", here = dir / "here";
    for (const auto &d : {a, b, here}) ktest::make_dirs(d);
    std::string rel = "rel";   // a relative PATH element: a folder below the working folder
    ktest::make_dirs(here + "/" + rel);
#ifdef _WIN32
    make_program(here + "/zz.exe");
    make_program(here + "/" + rel + "/relonly.exe");
    make_program(a + "/zz.bat");            // only an interpreter runs it
    make_program(a + "/batonly.bat");
    make_program(a + "/plain");             // no extension: not a program to start
    make_program(b + "/zz.exe");
    make_program(b + "/cm.com");
    // The relative entry and "." both name places below or at the working folder and are skipped,
    // so "zz" resolves to B's copy even though A and the working folder hold one too.
    PathScope p(rel + ";.;" + a + ";" + b, here);
    struct { const char *name; std::string found; } cases[] = {
        {"zz", joined(b, "zz.exe")},        // not the working folder's, not the .bat
        {"zz.exe", joined(b, "zz.exe")},
        {"cm", joined(b, "cm.com")},
        {"batonly", ""},
        {"plain", ""},
        {"relonly", ""},
        {"B\\zz.exe", ""},                // only bare names are searched for
        {"", ""},
    };
#else
    make_program(here + "/zz");
    make_program(here + "/" + rel + "/relonly");
    make_program(b + "/zz");
    PathScope p(rel + ":.::" + a + ":" + b, here);   // "" and "." name the working folder
    struct { const char *name; std::string found; } cases[] = {
        {"zz", joined(b, "zz")},
        {"relonly", ""},
        {"./zz", ""},
        {"", ""},
    };
#endif
    for (const auto &c : cases) {
        char found[KFILE_PATHMAX] = "junk";
        // The call returns 1 exactly when a path is expected, and the buffer must equal the
        // expected path, or be empty on failure.
        EXPECT_EQ(ksys_which_program(found, c.name), c.found.empty() ? 0 : 1) << c.name;
        EXPECT_EQ(std::string(found), c.found) << c.name;
    }
}

TEST(ProgramSearch, MostRecentInPath)
{
    ktest::TempDir dir("recent");
    std::string a = dir / "A", b = dir / "B";
    // kmr_b.dat has the latest date of the three files that match; other.txt is newer still but
    // does not match, so the pattern really filters.
    struct { std::string path; int year; } files[] = {
        {a + "/kmr_a.dat", 2020}, {b + "/kmr_b.dat", 2022}, {a + "/kmr_c.dat", 2021}, {b + "/other.txt", 2024}};
    for (const auto &f : files) {
        ktest::write_file(f.path, "x");
        KTM tm = {0, 0, 12, 1, 5, f.year - 1900, 0, 0, -1};
        kfile_set_mod_date(f.path.c_str(), &tm);
    }
    PathScope p(a + sep + b, dir.path());
    char found[KFILE_PATHMAX];
    EXPECT_EQ(ksys_most_recent_in_path(found, "kmr_*.dat"), 1);
    EXPECT_EQ(std::string(found), joined(b, "kmr_b.dat"));
    // Without a match the result is 0 and the buffer is emptied.
    EXPECT_EQ(win_most_recent_in_path(found, "none_*.dat"), 0);
    EXPECT_STREQ(found, "");
}

TEST(LockFiles, ExclusiveAndNeverTakenOver)
{
    ktest::TempDir dir("lock");
    std::string path = dir / "run.lock";
    int fd = ksys_file_lock(path.c_str());
    ASSERT_GE(fd, 0);
    // A second lock on the same file fails while the first descriptor holds it, and unlocking
    // removes the file.
    EXPECT_EQ(ksys_file_lock(path.c_str()), -1);   // held
    EXPECT_EQ(ksys_file_unlock(path.c_str(), fd), 0);
    EXPECT_FALSE(ktest::exists(path));

    // A lock left behind by a run that ended without releasing it is reported, not reused.
    ktest::write_file(path, "left by pid 4242");
    // An existing lock file is left as it is, contents included, and the lock fails.
    EXPECT_EQ(ksys_file_lock(path.c_str()), -1);
    EXPECT_EQ(ktest::read_file(path), "left by pid 4242");
    // A lock inside a folder that does not exist fails the same way.
    EXPECT_EQ(ksys_file_lock((dir / "no/such/folder/x.lock").c_str()), -1);
}

TEST(TimeZone, OffsetTexts)
{
    // Fractions of an hour become the minutes after the apostrophe, 5.75 hours giving 45 minutes;
    // the sign belongs to the whole offset, so -3.5 gives -03'30.
    struct { double offset; const char *text; } cases[] = {
        {5.75, "+05'45"}, {-3.5, "-03'30"}, {0, "+00'00"}, {1, "+01'00"}, {-10, "-10'00"},
        {12.75, "+12'45"}, {5 + 52.0 / 60, "+06'00"},   // rounded up into the next hour
    };
    char text[32];
    for (const auto &c : cases) EXPECT_STREQ(ksys__utc_text(text, c.offset), c.text) << c.offset;
}

TEST(TimeZone, OffsetFollowsDaylightSaving)
{
    // Only the child runs started below set this variable, which selects the checking branch.
    const char *expect = getenv("KSYS_ZONE_HOURS");   // "<standard> <daylight>"
    if (!expect) {
        // The zone must be in place when a program starts: ask children. Whichever hemisphere
        // is in summer now shows the daylight-saving offset.
        struct { const char *zone, *hours; } zones[] = {
            {"TZ=CET-1CEST,M3.5.0,M10.5.0/3", "1 2"}, {"TZ=XST-10XDT,M10.1.0,M4.1.0/3", "10 11"}};
        // POSIX TZ strings count hours west of UTC, so "-1" and "-10" are one and ten hours ahead;
        // each zone checks whichever of its two offsets applies today.
        for (const auto &z : zones) {
            auto r = ktest::run({ktest::self_path(), "--gtest_filter=TimeZone.OffsetFollowsDaylightSaving"},
                                "", {z.zone, std::string("KSYS_ZONE_HOURS=") + z.hours});
            EXPECT_EQ(r.status, 0) << z.zone << "\n" << r.out << r.err;
        }
        return;
    }
    int standard = 0, daylight = 0;
    ASSERT_EQ(sscanf(expect, "%d %d", &standard, &daylight), 2);
    time_t now = time(nullptr);
    struct tm *l = localtime(&now);
    // localtime tells whether daylight saving is in force now, which picks the expected offset;
    // both zones have whole hours ahead of UTC, hence the fixed "+" and "'00".
    int want = l->tm_isdst > 0 ? daylight : standard;
    EXPECT_DOUBLE_EQ(ksys_utc_offset(), want);
    char text[32];
    snprintf(text, sizeof text, "+%02d'00", want);
    EXPECT_STREQ(ksys_utc_string(), text);
}

TEST(Locale, DecimalPeriod)
{
    char text[32];
    // Saving and restoring are paired: 1 stores the current numeric locale before switching to a
    // period, and 0 puts the stored one back.
    EXPECT_EQ(ksys_set_decimal_period(0), 1);   // nothing saved yet: nothing changes
    EXPECT_EQ(ksys_set_decimal_period(1), 1);   // the C locale has it already
    const char *comma = nullptr;
    for (const char *name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "German", "fr_FR.UTF-8"}) {
        // Each candidate is kept only if it really formats 1.5 with a comma, since a name can
        // exist and still use a period.
        if (setlocale(LC_NUMERIC, name)) {
            snprintf(text, sizeof text, "%.1f", 1.5);
            if (text[1] == ',') {
                comma = name;
                break;
            }
        }
    }
    if (!comma) {
        setlocale(LC_NUMERIC, "C");
        GTEST_SKIP() << "no locale with a decimal comma here";
    }
    EXPECT_EQ(ksys_set_decimal_period(1), 1);
    snprintf(text, sizeof text, "%.1f", 1.5);
    EXPECT_STREQ(text, "1.5");
    EXPECT_EQ(ksys_set_decimal_period(0), 1);   // the comma locale is back
    snprintf(text, sizeof text, "%.1f", 1.5);
    EXPECT_STREQ(text, "1,5") << comma;
    // Later tests format numbers and expect the C locale's period.
    setlocale(LC_NUMERIC, "C");
}

TEST(ShellCommand, StreamsExitStatusAndNames)
{
    ktest::TempDir dir("shell");
    std::string prog = child;
#ifdef _WIN32
    // The Windows interpreter is given the program path with backslashes only.
    for (char &c : prog) if (c == '/') c = '\\';
#endif
    std::string both = "\"" + prog + "\" both out err";
    std::string out = dir / "o.txt", err = dir / "e.txt";
    EXPECT_EQ(ksys_shell_command(both.c_str(), out.c_str(), err.c_str()), 0);
    EXPECT_EQ(ktest::read_file(out), "out");
    EXPECT_EQ(ktest::read_file(err), "err");
    // With one name for both streams, output and errors land in a single file, output first.
    EXPECT_EQ(ksys_shell_command(both.c_str(), out.c_str(), out.c_str()), 0);
    EXPECT_EQ(ktest::read_file(out), "outerr");
    EXPECT_EQ(ksys_shell_command(both.c_str(), nullptr, nullptr), 0);
    EXPECT_EQ(ksys_shell_command(("\"" + prog + "\" exit 3").c_str(), nullptr, nullptr), 3);
    // Null and empty names both leave the streams unredirected, and the exit status still comes
    // back.
    EXPECT_EQ(ksys_shell_command(("\"" + prog + "\" exit 0").c_str(), "", ""), 0);

    // The names are opened here: whatever they hold never reaches the interpreter.
#ifdef _WIN32
    std::string odd = dir / "a %PATH% & ^b (c) =pwned.txt";
#else
    std::string odd = dir / "a $(echo x >pwned) `y` \"q\" & b.txt";
#endif
    EXPECT_EQ(ksys_shell_command(both.c_str(), odd.c_str(), nullptr), 0);
    EXPECT_EQ(ktest::read_file(odd), "out");
    EXPECT_FALSE(ktest::exists("pwned"));
    // A name in a folder that does not exist cannot be opened, and the call returns -1.
    EXPECT_EQ(ksys_shell_command(both.c_str(), (dir / "no/such/o.txt").c_str(), nullptr), -1);
}

// Commands whose program and arguments are both quoted reach the interpreter whole, a program
// under a folder with blanks in its name included; the interpreter's own syntax still works.
TEST(ShellCommand, QuotedProgramsAndArgumentsArriveWhole)
{
    ktest::TempDir dir("quoting");
#ifdef _WIN32
    std::string prog = dir / "Program Files\\ksys child.exe";
#else
    std::string prog = dir / "Program Files/ksys child";
#endif
    // The copy lives under a folder with a blank in its name, so the quoted program path only
    // works if it reaches the interpreter whole.
    ktest::make_dirs(dir / "Program Files");
    ASSERT_EQ(kfile_copy_file(prog.c_str(), child, 0), 1);
#ifndef _WIN32
    chmod(prog.c_str(), 0755);
#endif
    const std::string p = "\"" + prog + "\"";
    struct {
        std::string command, out;
        int status;
    } cases[] = {
        {p + " args \"a b\" \"c\"", "a b\nc\n", 0},
        {p + " args \"x & y\"", "x & y\n", 0},
        {p + " args \"\"", "\n", 0},
        {p + " exit 7", "", 7},
        {p + " args one && " + p + " args \"two three\"", "one\ntwo three\n", 0},
        {"exit 5", "", 5},
    };
    std::string out = dir / "out.txt";
    // Each run rewrites the output file, which is why the "exit 7" case expects it empty.
    for (const auto &c : cases) {
        EXPECT_EQ(ksys_shell_command(c.command.c_str(), out.c_str(), nullptr), c.status) << c.command;
        std::string got;
        // Carriage returns are dropped, so Windows line endings compare equal to POSIX ones.
        for (char ch : ktest::read_file(out))
            if (ch != '\r') got += ch;
        EXPECT_EQ(got, c.out) << c.command;
    }
}

// Output and errors sent to one file under two spellings land in it one after the other, and a
// file that an earlier launch still holds open takes the next command's output too.
TEST(ShellCommand, OneFileUnderTwoSpellings)
{
    ktest::TempDir dir("spellings");
    // KeepCwd puts the working folder back after the test, as the relative names below need it
    // changed.
    ktest::KeepCwd keep;
    ASSERT_EQ(kfile_set_wd(dir.path().c_str()), 0);
    ktest::make_dirs(dir / "w");
    std::string prog = child;
    const std::string both = "\"" + prog + "\" both out err";
    const char *cases[][2] = {
        {"w/o.txt", "w/./o.txt"}, {"w/o.txt", "w/../w/o.txt"}, {"log", "./log"}, {"w\\b.txt", "w/b.txt"},
    };
    for (auto &c : cases) {
        // The old contents are longer than "outerr", so a file that is not cut short on opening
        // would show its leftover tail.
        ktest::write_file(dir / c[1], "old contents, longer than what comes");
        EXPECT_EQ(ksys_shell_command(both.c_str(), c[0], c[1]), 0) << c[0] << " " << c[1];
        EXPECT_EQ(ktest::read_file(dir / c[1]), "outerr") << c[0] << " " << c[1];
    }

    std::string held = dir / "held.txt";
    std::vector<const char *> v = {"sleep", "30000", nullptr};
    int32_t slot = -1;
    // The helper sleeps with both of its streams open on held.txt, so the shell command must write
    // a file another process still holds.
    ASSERT_NE(process_launch_argv(child, v.data(), 0, "", &slot, "", held.c_str(), held.c_str()), 0u);
    EXPECT_EQ(ksys_shell_command(both.c_str(), held.c_str(), held.c_str()), 0);
    EXPECT_EQ(ktest::read_file(held), "outerr");
    // The helper is ended, waited for with a 20-second limit and its handles closed, so it does
    // not outlive the test.
    EXPECT_EQ(win_terminate_process(slot), 0);
    EXPECT_EQ(process_wait(slot, 20000, nullptr), 1);
    process_close_handles(slot);
}

TEST(SystemInfo, ProgramAndMachine)
{
    EXPECT_GE(ksys_num_cpus(), 1);
    // hardware_concurrency may report 0 when it cannot tell; only otherwise must the counts agree.
    if (std::thread::hardware_concurrency()) {
        EXPECT_EQ(ksys_num_cpus(), (int32_t)std::thread::hardware_concurrency());
    }
    char name[KFILE_PATHMAX];
    // The call returns the buffer it was given.
    EXPECT_EQ(ksys_full_exe_name(name), name);
    EXPECT_EQ(std::string(name), ktest::self_path());
    // A null buffer still yields the same full name.
    EXPECT_STREQ(win_full_exe_name(nullptr), name);
}

TEST(SystemInfo, ConsoleProgramOwnsNoWindow)
{
    EXPECT_EQ(win_has_own_window(), 0);
}

// Counts how many times work ran across all threads.
static std::atomic<int> ran{0};

static uint32_t work(void *p)
{
    ran++;
    // Each thread returns twice its argument, which shows that every join gets its own thread's
    // exit code.
    return (uint32_t)(intptr_t)p * 2;
}

static uint32_t linger(void *p)
{
    win_sleep(20);
    ((std::atomic<int> *)p)->store(1);
    return 0;
}

TEST(Threads, StartJoinAndClose)
{
    std::vector<void *> handles;
    for (int i = 0; i < 32; i++) {
        void *h = win_thread_create(work, (void *)(intptr_t)i);
        ASSERT_NE(h, nullptr);
        handles.push_back(h);
    }
    for (int i = 0; i < 32; i++) {
        uint32_t code = 0;
        EXPECT_EQ(win_thread_join(handles[i], &code), 1);
        EXPECT_EQ(code, (uint32_t)i * 2);
    }
    EXPECT_EQ(ran.load(), 32);

    // Static storage keeps the flag alive for linger even if the test ended first, since the
    // handle is closed and the thread is never joined.
    static std::atomic<int> done{0};
    void *h = win_thread_create(linger, &done);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(win_thread_close(h), 1);   // runs on without its handle
    // The flag is polled for up to 1000 × 5 ms.
    for (int i = 0; i < 1000 && !done; i++) win_sleep(5);
    EXPECT_EQ(done.load(), 1);
}

TEST(Relaunch, RunsFromAPrivateCopy)
{
    ktest::TempDir dir("relaunch");
    std::string marker = dir / "marker.txt", out = dir / "out.txt";
    std::vector<const char *> v = {"relaunch", marker.c_str(), nullptr};
    int32_t slot = -1;
    ASSERT_NE(process_launch_argv(child, v.data(), 0, "", &slot, "", out.c_str(), ""), 0u);
    uint32_t code = 1;
    ASSERT_EQ(process_wait(slot, 20000, &code), 1);
    process_close_handles(slot);
#ifndef _WIN32
    // The helper writes 0 or 1 to its output, which tells whether it started a copy of itself.
    EXPECT_EQ(ktest::read_file(out), "0\n");   // nothing to do on POSIX
#else
    ASSERT_EQ(ktest::read_file(out), "1\n");
    // The copy writes the marker file itself; after the first newline appears, 200 ms more let it
    // finish the remaining lines.
    for (int i = 0; i < 2000 && ktest::read_file(marker).find('\n') == std::string::npos; i++) win_sleep(10);
    win_sleep(200);
    std::string m = ktest::read_file(marker);
    // The copy: did not restart again; was told the original; runs from a folder of its own
    // in the temporary folder, named after the program and the user.
    size_t a = m.find('\n'), b = m.find('\n', a + 1);
    ASSERT_NE(b, std::string::npos) << m;
    EXPECT_EQ(m.substr(0, a), "0");
    std::string original = m.substr(a + 1, b - a - 1), copy = m.substr(b + 1);
    // A trailing carriage return or newline is removed before the path is compared.
    copy.erase(copy.find_last_not_of("\r\n") + 1);
    std::string tmp = kfile_temppath(nullptr);
    // The comparison ignores case, as Windows paths do.
    EXPECT_EQ(_strnicmp(copy.c_str(), tmp.c_str(), tmp.size()), 0) << copy;
    const char *user = getenv("USERNAME");
    std::string file = std::string("ksys_child") + (user ? std::string("_") + user : "") + ".exe";
    EXPECT_EQ(copy.substr(copy.size() - file.size()), file);
    EXPECT_NE(original.find("ksys_child"), std::string::npos);
    // Clean up once the copy has ended.
    std::string folder = copy.substr(0, copy.size() - file.size() - 1);
    // The copy cannot be removed while it still runs, so removal is retried every 20 ms, up to 500
    // times.
    for (int i = 0; i < 500 && kfile_remove_utf8(copy.c_str()) != 0; i++) win_sleep(20);
    RemoveDirectoryA(folder.c_str());
#endif
}

/* A process to end by name: the child under a name of its own, sleeping. */
static int32_t start_named(const ktest::TempDir &dir, const std::string &name, const std::string &mode,
                           const std::string &arg, std::string &out)
{
    // Ending by name needs a program under that name, so the helper is copied to it and made
    // executable on POSIX.
    std::string exe = dir / name;
    EXPECT_EQ(kfile_copy_file(exe.c_str(), child, 0), 1);
#ifndef _WIN32
    chmod(exe.c_str(), 0755);
#endif
    out = dir / (name + ".out");
    std::vector<const char *> v = {mode.c_str(), arg.c_str(), nullptr};
    int32_t slot = -1;
    EXPECT_NE(process_launch_argv(exe.c_str(), v.data(), 0, "", &slot, "", out.c_str(), ""), 0u);
    return slot;
}

TEST(KillByName, EndsTheRightProcess)
{
    ktest::TempDir dir("kill");
    // The tag mixes the time and a random number so that it is unlikely to match any other process
    // on the machine.
    std::string tag = "kq" + std::to_string((unsigned)time(nullptr) % 100000) + std::to_string(rand() % 1000);
    std::string out, out2;
#ifdef _WIN32
    // Windows picks the process by a window title: that needs a display.
    int32_t target = start_named(dir, "k1.exe", "window", "Title " + tag, out);
    int32_t spared = start_named(dir, "k2.exe", "window", "KillProc " + tag, out2);
    // The loop ends once the target has written its first line or has already exited.
    for (int i = 0; i < 1000 && ktest::read_file(out).empty() && process_wait(target, 0, nullptr) == 0; i++)
        win_sleep(10);
    if (ktest::read_file(out).empty()) {
        win_terminate_process(spared);
        process_wait(spared, 20000, nullptr);
        GTEST_SKIP() << "no display: windows cannot be created";
    }
    for (int i = 0; i < 1000 && ktest::read_file(out2).empty(); i++) win_sleep(10);
    EXPECT_EQ(ktest::read_file(out), "ready 1\n");   // the child sees its own window
    // The exit code a process ended by win_kill_by_name reports on Windows.
    const uint32_t killed = 99;
#else
    int32_t target = start_named(dir, tag, "sleep", "30000", out);
    int32_t spared = start_named(dir, "killproc" + tag, "sleep", "30000", out2);
    // 128 + 9 is the shell's way of reporting a process ended by signal 9, SIGKILL.
    const uint32_t killed = 128 + 9;
    // Never this process, even when it carries the name.
    char own[32] = {};
    // PR_SET_NAME renames the calling thread, so this process carries a name holding the tag while
    // the kill is tried, and the saved name is put back afterwards.
    prctl(PR_GET_NAME, own);
    std::string self_tag = "ks" + tag;
    prctl(PR_SET_NAME, self_tag.c_str());
    // The only process with this name is the test itself, so nothing is ended and the call reports
    // -1.
    EXPECT_EQ(win_kill_by_name(self_tag.c_str()), -1);
    prctl(PR_SET_NAME, own);
    win_sleep(50);
#endif
    EXPECT_EQ(win_kill_by_name(tag.c_str()), 0);
    uint32_t code = 0;
    EXPECT_EQ(process_wait(target, 20000, &code), 1);
    EXPECT_EQ(code, killed);
    EXPECT_EQ(process_wait(spared, 0, &code), 0);   // its name holds killproc: passed over
    // With the target gone and the other one passed over, no match is left and the call reports
    // -1.
    EXPECT_EQ(win_kill_by_name(tag.c_str()), -1);
    EXPECT_EQ(win_terminate_process(spared), 0);
    EXPECT_EQ(process_wait(spared, 20000, &code), 1);
    process_close_handles(target);
    process_close_handles(spared);
}

// A process of the name that has ended but was not waited for yet is passed over: the one that
// still runs is ended.
TEST(KillByName, PassesOverEndedProcesses)
{
#ifdef _WIN32
    GTEST_SKIP() << "a process that has ended has no windows left to find it by";
#else
    ktest::TempDir dir("ended");
    std::string tag = "ke" + std::to_string((unsigned)time(nullptr) % 100000) + std::to_string(rand() % 1000);
    ktest::make_dirs(dir / "a");
    ktest::make_dirs(dir / "b");
    std::string exe = dir / ("a/" + tag), out_b;
    ASSERT_EQ(kfile_copy_file(exe.c_str(), child, 0), 1);
    chmod(exe.c_str(), 0755);
    // Exiting at once with status 0, this copy is left unreaped and its name still holds the tag.
    std::vector<const char *> v = {"exit", "0", nullptr};
    int32_t ended = -1;
    uint32_t pid = process_launch_argv(exe.c_str(), v.data(), 0, "", &ended, "", "", "");
    ASSERT_NE(pid, 0u);
    // Not waited for: it stays in the process table, ended, until it is.
    bool zombie = false;
    for (int i = 0; i < 2000 && !zombie; i++) {
        std::string st = ktest::read_file("/proc/" + std::to_string(pid) + "/stat");
        // The state letter follows the ")" that closes the command name, after one blank; rfind is
        // used because the name itself may hold a ")".
        size_t close = st.rfind(')');
        zombie = close != std::string::npos && st.size() > close + 2 && st[close + 2] == 'Z';
        if (!zombie) win_sleep(5);
    }
    ASSERT_TRUE(zombie);
    // The live process has the same name in another folder, so only its state tells it apart from
    // the ended one.
    int32_t live = start_named(dir, "b/" + tag, "sleep", "30000", out_b);
    win_sleep(50);
    EXPECT_EQ(win_kill_by_name(tag.c_str()), 0);
    uint32_t code = 0;
    EXPECT_EQ(process_wait(live, 20000, &code), 1);
    EXPECT_EQ(code, 128u + 9);
    // The ended process reaps with its own status 0, not the kill status, so the kill left it
    // alone.
    EXPECT_EQ(process_wait(ended, 20000, &code), 1);
    EXPECT_EQ(code, 0u);
    process_close_handles(ended);
    process_close_handles(live);
#endif
}

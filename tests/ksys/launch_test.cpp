/*
 * Tests the process launchers by starting the helper child in its various modes and reading back
 * what it wrote. The areas covered are command-line quoting and splitting, the line-length limit,
 * exact argument passing, exit codes and waiting, and redirecting streams to files. Also covered
 * are non-ASCII paths, the 32-slot ring that records each launch and keeps its stream files until
 * the slot is taken again, handle inheritance, and the launchers that record nothing. start and
 * finish wrap the argument-vector launcher and the wait, so tests that count slots depend on every
 * earlier launch in the same process.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "klib/kfile.h"
#include "klib/win.h"
#include "ktest.h"
#include "win/cmdline_internal.h"
#include "win/launch_internal.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

// The helper's first argument picks its mode, such as args, exit, sleep, both, cat, cwd or handle.
static const char *child = KSYS_CHILD_EXE;

/* Starts the child with these arguments and streams; the ring slot, or -1. */
static int32_t start(const std::vector<std::string> &args, const std::string &out = "",
                     const std::string &err = "", const std::string &in = "",
                     const std::string &folder = "")
{
    std::vector<const char *> v;
    for (const auto &a : args) v.push_back(a.c_str());
    // The launcher takes a null-ended vector; the pointers borrow from args, which outlives the
    // call.
    v.push_back(nullptr);
    // Preset to -2 so that a launcher leaving the slot untouched after a success fails the check
    // below.
    int32_t slot = -2;
    uint32_t pid = process_launch_argv(child, v.data(), 0, folder.c_str(), &slot, in.c_str(),
                                       out.c_str(), err.c_str());
    // A nonzero pid must come with a slot of 0 or more, and a failed launch with a negative one.
    EXPECT_EQ(pid != 0, slot >= 0);
    return slot;
}

/* Waits for the slot's process (at most 20 s) and returns its exit code. */
static uint32_t finish(int32_t slot)
{
    uint32_t code = 12345;
    // 1 means the process ended within the time; the preset 12345 makes an unset code stand out.
    EXPECT_EQ(process_wait(slot, 20000, &code), 1);
    process_close_handles(slot);
    return code;
}

static bool ends_with_exe(const std::string &s)
{
    // The size must exceed 4 so that a bare ".exe" does not count; copies of the child keep its
    // suffix.
    return s.size() > 4 && s.compare(s.size() - 4, 4, ".exe") == 0;
}

// The child's args mode prints each argument followed by a newline, so this builds the expected
// output.
static std::string lines(const std::vector<std::string> &v)
{
    std::string s;
    for (const auto &x : v) s += x + "\n";
    return s;
}

TEST(CommandLine, QuotingRoundTripsThroughTheSplit)
{
    // Empty arguments, embedded quotes, backslashes before a closing quote, and non-ASCII text are
    // the cases where quoting can go wrong.
    const std::vector<std::string> awkward = {
        "plain", "two words", "", "tab\there", "quote\"inside", "\"", "trailing\\", "trail two\\\\",
        "back\\\"quote", "C:\\Program Files\\x\\", "\\\\server\\share", "ünï €", "a\\\\\"b c"};
    std::string line;
    for (const auto &a : awkward) win__cmdline_append(line, a.c_str());
    EXPECT_EQ(win__cmdline_split(line.c_str()), awkward) << line;

    // What the run-time's parser makes of lines that were not built here.
    struct { const char *line; std::vector<std::string> args; } cases[] = {
        {"a  b\t c", {"a", "b", "c"}},
        {"\"a b\"c d", {"a bc", "d"}},
        {"a\\\\b \\\\\"x y\\\"", {"a\\\\b", "\\x y\""}},
        {"\"\" \"say \"\"hi\"\"\"", {"", "say \"hi\""}},
        {"   ", {}},
    };
    // Backslashes count only before a quote. For example, in `\\"x y\"` the pair becomes one
    // backslash and the quote opens a quoted part, giving `\x y"`. Inside quotes, a doubled quote
    // gives one literal quote, and a quoted part joins the text after it, as in "a bc".
    for (const auto &c : cases) EXPECT_EQ(win__cmdline_split(c.line), c.args) << c.line;
}

TEST(CommandLine, TextLinesAreBoundedAndNeverCut)
{
    char line[LAUNCH_LINEMAX];
    // The last argument set to 1 keeps the space after the program even when there are no
    // arguments; set to 0, it leaves no space.
    EXPECT_EQ(win__launch_format_line(line, "p.exe", "", 1), 0);
    EXPECT_STREQ(line, "\"p.exe\" ");
    EXPECT_EQ(win__launch_format_line(line, "p.exe", "", 0), 0);
    EXPECT_STREQ(line, "\"p.exe\"");
    EXPECT_EQ(win__launch_format_line(line, "p.exe", "-x y", 0), 0);
    EXPECT_STREQ(line, "\"p.exe\" -x y");
    // '"p.exe" ' takes 8 bytes of the 511.
    std::string fits(LAUNCH_LINEMAX - 1 - 8, 'a'), over(LAUNCH_LINEMAX - 8, 'a');
    // With the 8-byte prefix, fits fills the buffer up to the terminator. over is one byte longer
    // and is refused rather than cut, leaving an empty string.
    EXPECT_EQ(win__launch_format_line(line, "p.exe", fits.c_str(), 1), 0);
    EXPECT_EQ(win__launch_format_line(line, "p.exe", over.c_str(), 1), -1);
    EXPECT_STREQ(line, "");

    // A launch whose line does not fit fails before anything starts.
    int32_t slot = 5;
    // The slot is preset to 5 to show that a failure writes -1.
    EXPECT_EQ(process_launch_ex(child, over.c_str(), 0, 0, "", 1, &slot), 0u);
    EXPECT_EQ(slot, -1);
}

// A double quote in a program's name would end its quoted form on a command line, and the rest
// of the name would become arguments: the launchers that build a line refuse such a name (no
// Windows name holds one); the argument-vector launcher passes it as it is (POSIX).
TEST(Launch, ProgramNameWithAQuote)
{
    char line[LAUNCH_LINEMAX];
    // A quote inside the name is refused when the line is built, and the output is emptied.
    EXPECT_EQ(win__launch_format_line(line, "dir\\a\"b.exe", "x", 1), -1);
    EXPECT_STREQ(line, "");
#ifndef _WIN32
    ktest::TempDir dir("quoted");
    std::string prog = dir / "say \"hi\" now";
    ASSERT_EQ(kfile_copy_file(prog.c_str(), child, 0), 1);
    // The copy is made executable so that only the quote in its name could stop the launch.
    chmod(prog.c_str(), 0755);
    std::string out = dir / "out.txt";
    int32_t slot = 7;
    struct {
        const char *launcher;
        int started;
    } refused[] = {
        {"process_launch", process_launch(prog.c_str(), "args x", 0, 0, "", 1) != 0},
        {"process_launch_ex", process_launch_ex(prog.c_str(), "args x", 0, 0, "", 1, &slot) != 0},
        {"process_launch_ex_ii",
         process_launch_ex_ii(prog.c_str(), "args x", 0, 0, "", 1, &slot, "", out.c_str(), "") != 0},
        {"win_launch", win_launch(prog.c_str(), "args x")},
        {"win_launch_detail", win_launch_detail(prog.c_str(), "args x", 1, 1)},
    };
    // Every line-building launcher reports no start; the slot reads -1 and no output file
    // appeared, so nothing ran.
    for (auto &r : refused) EXPECT_EQ(r.started, 0) << r.launcher;
    EXPECT_EQ(slot, -1);
    EXPECT_FALSE(ktest::exists(out));

    std::vector<const char *> v = {"args", "x y", nullptr};
    // The vector launcher passes the name unchanged, and "x y" arrives as one argument.
    EXPECT_NE(process_launch_argv(prog.c_str(), v.data(), 0, "", &slot, "", out.c_str(), ""), 0u);
    EXPECT_EQ(finish(slot), 0u);
    EXPECT_EQ(ktest::read_file(out), "x y\n");
#endif
}

TEST(Launch, ArgumentsReachTheChildExactly)
{
    ktest::TempDir dir("args");
    const std::vector<std::string> awkward = {
        "two words", "", "quote\"inside", "trailing\\", "dir\\ sub\\\\", "\"quoted\"", "ünï €",
        "$HOME %PATH% `x` ;&|<>", "-"};
    std::vector<std::string> args = {"args"};
    args.insert(args.end(), awkward.begin(), awkward.end());
    int32_t slot = start(args, dir / "out.txt");
    ASSERT_GE(slot, 0);
    EXPECT_EQ(finish(slot), 0u);
    EXPECT_EQ(ktest::read_file(dir / "out.txt"), lines(awkward));

    // The text form: one command line, split the same way on both builds.
    EXPECT_NE(process_launch_ex_ii(child, "args a \"b c\" d\\\"e \"\"", 0, 0, "", 1, &slot, "",
                                   (dir / "text.txt").c_str(), ""),
              0u);
    EXPECT_EQ(finish(slot), 0u);
    // `d\"e` yields a literal quote, and `""` yields an empty last argument.
    EXPECT_EQ(ktest::read_file(dir / "text.txt"), "a\nb c\nd\"e\n\n");
}

TEST(Launch, ExitCodesAndWaiting)
{
    for (int code : {0, 1, 7, 200}) {
        int32_t slot = start({"exit", std::to_string(code)});
        ASSERT_GE(slot, 0);
        EXPECT_EQ(finish(slot), (uint32_t)code);
        uint32_t again = 0;
        // A finished slot keeps its exit code, so asking again gives the same answer.
        EXPECT_EQ(process_done_ex(slot, &again), 1);   // asked again: the same answer
        EXPECT_EQ(again, (uint32_t)code);
    }

    int32_t slot = start({"sleep", "30000"});
    ASSERT_GE(slot, 0);
#ifdef _WIN32
    EXPECT_NE(win_process_handle(), nullptr);
#endif
    uint32_t code = 0;
    // Without a slot, the question is about the most recent launch; 0 means it still runs.
    EXPECT_EQ(process_done(&code), 0);
    EXPECT_EQ(code, 259u);
    // A 50 ms wait on the sleeping child times out with 0.
    EXPECT_EQ(process_wait(slot, 50, &code), 0);
    // -1 selects the most recent launch, the sleeper.
    EXPECT_EQ(win_terminate_process(-1), 0);
    EXPECT_EQ(process_wait(slot, 20000, &code), 1);
#ifdef _WIN32
    EXPECT_EQ(code, 10u);
#else
    EXPECT_EQ(code, 128u + 9);
#endif
    // Ending a process that has already ended reports -1.
    EXPECT_EQ(win_terminate_process(slot), -1);   // no longer running
}

TEST(Launch, NotFoundTakesNoSlot)
{
    int32_t before = start({"exit", "0"});
    ASSERT_GE(before, 0);
    finish(before);
    int32_t slot = 7;
    EXPECT_EQ(process_launch_ex("no-such-program-here", "", 0, 0, "", 1, &slot), 0u);
    EXPECT_EQ(slot, -1);
    EXPECT_EQ(process_launch("no-such-program-here", "", 0, 0, "", 1), 0u);
    int32_t next = start({"exit", "0"});
    // The failed launches took no slot, so this launch lands right after the previous one, modulo
    // 32.
    EXPECT_EQ(next, (before + 1) % 32);
    finish(next);
}

TEST(Launch, StreamsToFiles)
{
    ktest::TempDir dir("streams");
    ktest::write_file(dir / "in.txt", "line one\nline two\n");
    // Pre-filled so that the first case shows output redirection replaces the file instead of
    // appending to it.
    ktest::write_file(dir / "out.txt", "old contents that must go away entirely");

    struct {
        const char *what;
        std::vector<std::string> args;
        std::string in, out, err;
        std::string expect_out, expect_err;
    } cases[] = {
        {"input copied", {"cat"}, "in.txt", "out.txt", "", "line one\nline two\n", ""},
        {"streams apart", {"both", "to out", "to err"}, "", "out.txt", "err.txt", "to out", "to err"},
        {"one file for both", {"both", "first ", "second"}, "", "all.txt", "all.txt",
         "first second", "first second"},
        {"errors discarded", {"both", "kept", "lost"}, "", "o2.txt", "null", "kept", ""},
    };
    for (const auto &c : cases) {
        auto path = [&](const std::string &n) {
            // An empty name means no redirection, "null" means the platform's null file, and
            // anything else is a file in the temp folder.
            return n.empty() ? n : n == "null" ? std::string(kfile_nullfile()) : dir / n;
        };
        int32_t slot = start(c.args, path(c.out), path(c.err), path(c.in));
        ASSERT_GE(slot, 0) << c.what;
        EXPECT_EQ(finish(slot), 0u) << c.what;
        // In "one file for both", the child flushes standard output before writing standard
        // errors, so the shared file reads "first second".
        EXPECT_EQ(ktest::read_file(path(c.out)), c.expect_out) << c.what;
        // There is no file to check when errors are not redirected or are discarded.
        if (!c.err.empty() && c.err != "null") {
            EXPECT_EQ(ktest::read_file(path(c.err)), c.expect_err) << c.what;
        }
    }

    // A redirection that cannot be opened fails the launch; nothing runs with a lost stream.
    int32_t slot = 3;
    std::vector<const char *> v = {"exit", "0", nullptr};
    EXPECT_EQ(process_launch_argv(child, v.data(), 0, "", &slot, (dir / "missing.txt").c_str(), "",
                                  ""),
              0u);
    EXPECT_EQ(slot, -1);
    EXPECT_EQ(process_launch_argv(child, v.data(), 0, "", &slot, "",
                                  (dir / "no/such/folder/out.txt").c_str(), ""),
              0u);
    // A folder is no stream, as input no more than as output.
    EXPECT_EQ(process_launch_argv(child, v.data(), 0, "", &slot, dir.path().c_str(), "", ""), 0u);
    // Each failing launch sets the slot to -1 again.
    EXPECT_EQ(slot, -1);
}

TEST(Launch, NonAsciiProgramFolderAndArguments)
{
    ktest::TempDir dir("wide");
    std::string bin = dir / "prøgram ü", work = dir / "wörk ordner";
    ktest::make_dirs(bin);
    ktest::make_dirs(work);
    // The program and its folder both have non-ASCII names, and the copy keeps the child's suffix.
    std::string exe = bin + "/ksys_child" + (ends_with_exe(child) ? ".exe" : "");
    ASSERT_EQ(kfile_copy_file(exe.c_str(), child, 0), 1);
#ifndef _WIN32
    chmod(exe.c_str(), 0755);
#endif
    std::vector<const char *> v = {"cwd", nullptr};
    int32_t slot = -1;
    std::string out = dir / "ausgabe é.txt";
    ASSERT_NE(process_launch_argv(exe.c_str(), v.data(), 0, work.c_str(), &slot, "", out.c_str(), ""), 0u);
    EXPECT_EQ(finish(slot), 0u);
    std::string got = ktest::read_file(out);
    // The child prints the full working path, so only its ending is checked.
    EXPECT_NE(got.find("wörk ordner\n"), std::string::npos) << got;

    std::vector<const char *> w = {"args", "ärg €", nullptr};
    ASSERT_NE(process_launch_argv(exe.c_str(), w.data(), 0, work.c_str(), &slot, "", out.c_str(), ""), 0u);
    EXPECT_EQ(finish(slot), 0u);
    // The second launch reuses the same output file, which holds only its own line.
    EXPECT_EQ(ktest::read_file(out), "ärg €\n");
}

/* Whether this process still holds the file open. */
static bool held_open(const std::string &path)
{
#ifdef _WIN32
    std::wstring w(path.size() + 1, L'\0');
    // path.size()+1 wide units always suffice, since each UTF-8 byte gives at most one UTF-16
    // unit; the count includes the terminator, hence the -1.
    w.resize(MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, &w[0], (int)w.size()) - 1);
    // Share mode 0 makes the open fail while any handle to the file exists; any failure, even a
    // missing file, counts as held.
    HANDLE h = CreateFileW(w.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return true;   // someone has it open
    CloseHandle(h);
    return false;
#else
    char want[4096], got[4096], link[64];
    // Compares the canonical path with the targets of this process's first 1024 descriptors under
    // /proc/self/fd.
    if (!realpath(path.c_str(), want)) return false;
    for (int fd = 0; fd < 1024; fd++) {
        snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        // readlink does not end the text, so one byte is kept free for the terminator.
        ssize_t n = readlink(link, got, sizeof got - 1);
        if (n <= 0) continue;
        got[n] = 0;
        if (strcmp(got, want) == 0) return true;
    }
    return false;
#endif
}

TEST(LaunchRing, SlotsAreReusedAndReleased)
{
    ktest::TempDir dir("ring");
    std::string kept = dir / "kept.txt";
    int32_t first = start({"exit", "3"}, kept);
    ASSERT_GE(first, 0);
    uint32_t code = 0;
    ASSERT_EQ(process_wait(first, 20000, &code), 1);
    // The wait has ended the child, yet its output file stays open while the slot keeps its
    // record.
    EXPECT_TRUE(held_open(kept));   // the stream file stays ours until released

    int32_t slot = first;
    // 31 more launches fill the other slots, each one after the last, modulo 32.
    for (int i = 1; i < 32; i++) {
        slot = start({"exit", "0"});
        ASSERT_EQ(slot, (first + i) % 32);
        finish(slot);
    }
    // first + 32 maps to the same slot, which still holds exit code 3.
    EXPECT_EQ(process_done_ex(first + 32, &code), 1);   // taken modulo 32: still the first launch
    EXPECT_EQ(code, 3u);
    EXPECT_TRUE(held_open(kept));

    int32_t again = start({"exit", "4"});   // the 33rd launch takes the first slot again
    EXPECT_EQ(again, first);
    // Taking the slot again closed the first launch's stream file.
    EXPECT_FALSE(held_open(kept));           // ... and released what it held
    EXPECT_EQ(finish(again), 4u);
}

TEST(LaunchRing, FreshProcessHasNothingRecorded)
{
    // The test reruns itself with KSYS_FRESH set so that the ring is empty; the outer run checks
    // only the exit status.
    if (!getenv("KSYS_FRESH")) {
        // Asked in a process of its own, where certainly nothing was launched before.
        auto r = ktest::run({ktest::self_path(), "--gtest_filter=LaunchRing.FreshProcessHasNothingRecorded"},
                            "", {"KSYS_FRESH=1"});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        return;
    }
    uint32_t code = 77;
    // With nothing launched, the result is 1 and the code is left untouched.
    EXPECT_EQ(process_done(&code), 1);
    EXPECT_EQ(code, 77u);
    EXPECT_EQ(process_done_ex(5, &code), 1);
    EXPECT_EQ(win_process_handle(), nullptr);
    EXPECT_EQ(win_terminate_process(-1), -1);
    // -1 asks about the most recent launch, and there is none.
    EXPECT_EQ(process_wait(-1, 0, &code), -1);
    process_close_handles(0);   // nothing to close, and never a standard stream
    // Closing slot 0's handles must not have closed standard output.
    EXPECT_EQ(fflush(stdout), 0);
}

TEST(Launch, RedirectedChildInheritsOnlyItsStreams)
{
    ktest::TempDir dir("inherit");
    std::string probe = dir / "probe.txt", answer = dir / "answer.txt";
    ktest::write_file(probe, "x");
#ifdef _WIN32
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    std::wstring w(probe.size() + 1, L'\0');
    w.resize(MultiByteToWideChar(CP_UTF8, 0, probe.c_str(), -1, &w[0], (int)w.size()) - 1);
    HANDLE h = CreateFileW(w.c_str(), GENERIC_READ, FILE_SHARE_READ, &sa, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The child receives the handle as a number and checks it with GetHandleInformation or fcntl.
    std::string number = std::to_string((long long)(intptr_t)h);
#else
    int fd = open(probe.c_str(), O_RDONLY);   // inheritable: no close-on-exec
    ASSERT_GE(fd, 0);
    std::string number = std::to_string(fd);
#endif
    // The plain launcher asked to inherit hands everything down: the probe works.
    std::string line = "handle " + number + " \"" + answer + "\"";
    int32_t slot = -1;
    // The third argument, 1, asks for inheritance, so the child finds the probe's handle open.
    ASSERT_NE(process_launch_ex(child, line.c_str(), 1, 0, "", 1, &slot), 0u);
    finish(slot);
    EXPECT_EQ(ktest::read_file(answer), "open");
    // A redirected launch does not.
    ASSERT_GE(slot = start({"handle", number, answer}, dir / "out.txt"), 0);
    finish(slot);
    EXPECT_EQ(ktest::read_file(answer), "closed");
#ifdef _WIN32
    CloseHandle(h);
#else
    close(fd);
#endif
}

TEST(Launch, UnrecordedLaunchers)
{
    ktest::TempDir dir("unrecorded");
    std::string answer = dir / "a.txt";
    // The child writes its answer whatever the state of handle 0, so only the file's existence is
    // tested.
    std::string args = "handle 0 \"" + answer + "\"";
    EXPECT_NE(win_launch(child, args.c_str()), 0);
    EXPECT_NE(win_launch_detail(child, args.c_str(), 1, 2), 0);
    EXPECT_EQ(win_launch((dir / "missing.exe").c_str(), ""), 0);
    // These launchers give no slot to wait on, so the test polls for up to 2000 × 10 ms.
    for (int i = 0; i < 2000 && !ktest::exists(answer); i++) win_sleep(10);
    EXPECT_TRUE(ktest::exists(answer));
    win_sleep(200);   // let both finish writing before the folder goes
}

TEST(Launch, CreateProcessWithUtf8Texts)
{
    ktest::TempDir dir("create");
    std::string bin = dir / "bïn", exe = bin + "/ksys_child" + (ends_with_exe(child) ? ".exe" : "");
    ktest::make_dirs(bin);
    ASSERT_EQ(kfile_copy_file(exe.c_str(), child, 0), 1);
    // The line starts with the quoted program path, as this call expects.
    std::string line = "\"" + exe + "\" args \"ärg €\" x";
#ifdef _WIN32
    // The start-up record's settings survive the switch to the wide call, redirection included.
    std::string outname = dir / "öut.txt";
    std::wstring w(outname.size() + 1, L'\0');
    w.resize(MultiByteToWideChar(CP_UTF8, 0, outname.c_str(), -1, &w[0], (int)w.size()) - 1);
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    // The handle is made inheritable so that the child can use it as standard output and standard
    // errors.
    HANDLE out = CreateFileW(w.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(out, INVALID_HANDLE_VALUE);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = si.hStdError = out;
    PROCESS_INFORMATION pi = {};
    ASSERT_NE(win_createprocess_utf8(exe.c_str(), line.c_str(), 1, 0, bin.c_str(), &si, &pi), 0);
    WaitForSingleObject(pi.hProcess, 20000);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    EXPECT_EQ(code, 0u);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    CloseHandle(out);
    EXPECT_EQ(ktest::read_file(outname), "ärg €\nx\n");
#else
    // On POSIX this call starts nothing and returns 0.
    EXPECT_EQ(win_createprocess_utf8(exe.c_str(), line.c_str(), 0, 0, "", nullptr, nullptr), 0);
#endif
}

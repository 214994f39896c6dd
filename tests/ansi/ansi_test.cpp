#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>

#include "klib/ansi.h"
#include "ktest.h"

namespace {

/* What afprintf leaves in a file stream (no console, no terminal: the strip path). */
std::string through_file(const char *text, int on, int *count = nullptr)
{
    ansi_set(on);
    FILE *f = tmpfile();
    int n = afprintf(f, "%s", text);
    if (count)
        *count = n;
    fflush(f);
    rewind(f);
    std::string out;
    char buf[4096];
    size_t got;
    while ((got = fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, got);
    fclose(f);
    ansi_set(1);
    return out;
}

std::string slurp(FILE *f)
{
    fflush(f);
    rewind(f);
    std::string out;
    char buf[512];
    size_t got;
    while ((got = fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, got);
    return out;
}

/* A text file's contents with Windows line ends read back as "\n". */
std::string read_text(const std::string &path)
{
    std::string s = ktest::read_file(path);
    s.erase(std::remove(s.begin(), s.end(), '\r'), s.end());
    return s;
}

} // namespace

TEST(Ansi, GrammarOnTheStripPath)
{
    // On a file, sequences vanish whatever the switch says; only with emulation off does "D"
    // leave a line break behind.
    struct { const char *in, *on, *off; } cases[] = {
        {"abc\x1b[1mdef", "abcdef", "abcdef"},
        {"x\x1b[5Dy", "xy", "x\ny"},
        {"x\x1b[2Ay", "xy", "xy"},
        {"\x1b[0m\x1b[37mplain\x1b[1m\x1b[31m", "plain", "plain"},
        {"a\x1b[3;7Hb\x1b[Jc\x1b[Kd\x1b[se\x1b[uf", "abcdef", "abcdef"},
        // Four digits or more: the whole sequence stays, escape character included.
        {"\x1b[1234m", "\x1b[1234m", "\x1b[1234m"},
        {"\x1b[12345mz", "\x1b[12345mz", "\x1b[12345mz"},
        {"\x1b[1;1234H", "\x1b[1;1234H", "\x1b[1;1234H"},
        // An escape character not followed by "[" is text.
        {"a\x1bxb", "a\x1bxb", "a\x1bxb"},
        {"end\x1b", "end\x1b", "end\x1b"},
        // Only two values: in ESC[1;2;3m the 3 is the final character and the m is text.
        {"\x1b[1;2;3m", "m", "m"},
        {"\x1b[;5Hq", "q", "q"},
        {"\x1b[5;;;Dq", "q", "\nq"},
        {"\x1b[;;;5Dq", "Dq", "Dq"},
        {"\x1b[Zq", "q", "q"},
        {"\x1b[dq", "q", "q"},  // finals are matched exactly: "d" is not "D"
        // Cut off by the end of the text: dropped.
        {"ab\x1b[12", "ab", "ab"},
        {"ab\x1b[", "ab", "ab"},
        {"ab\x1b[1;", "ab", "ab"},
        {"\xc3\xa9\x1b[31m\xe2\x82\xac", "\xc3\xa9\xe2\x82\xac", "\xc3\xa9\xe2\x82\xac"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.in)));
        EXPECT_EQ(through_file(c.in, 1), c.on);
        EXPECT_EQ(through_file(c.in, 0), c.off);
    }
}

TEST(Ansi, CountsSequencesAndCutsLongMessages)
{
    int n = 0;
    EXPECT_EQ(through_file("a\x1b[1mb", 1, &n), "ab");
    EXPECT_EQ(n, 6);
    std::string big(9000, 'x');
    std::string out = through_file(big.c_str(), 1, &n);
    EXPECT_EQ(n, 9000);
    EXPECT_EQ(out, std::string(ANSI_BUFSIZE - 1, 'x'));
}

TEST(Ansi, NullSafePrinters)
{
    EXPECT_EQ(nprintf(nullptr, "x%d", 1), -1);
    EXPECT_EQ(nprintf2(nullptr, nullptr, "x"), -1);
    FILE *a = tmpfile();
    FILE *b = tmpfile();
    EXPECT_EQ(nprintf(a, "v=%d", 42), 4);
    EXPECT_EQ(nprintf2(nullptr, b, "%s", "once"), 4);
    EXPECT_EQ(nprintf2(a, b, "+%s", "xy"), 3);
    EXPECT_EQ(slurp(a), "v=42+xy");
    EXPECT_EQ(slurp(b), "once+xy");
    fclose(a);
    fclose(b);
}

TEST(Klprintf, RoutingToStreamsAndSaveSlot)
{
    FILE *extra = tmpfile();
    // Every destination off: nothing written, 0 returned (the stream is set, its switch is not).
    klp_set_stdout(0, 0, nullptr, 0, 0, 1, extra);
    EXPECT_EQ(klprintf("nothing %d", 1), 0);
    EXPECT_EQ(slurp(extra), "");

    klp_to_extra_stream = 1;
    EXPECT_EQ(klprintf("to %s", "extra"), 8);
    EXPECT_EQ(slurp(extra), "to extra");
    fseek(extra, 0, SEEK_END);

    // Switch values other than 0 and 1 change nothing but the save slot.
    klp_set_stdout(2, 2, nullptr, 0, 0, 0, nullptr);
    EXPECT_EQ(klp_to_stdout, 0);
    EXPECT_EQ(klp_stream, extra);
    klp_restore_status();
    EXPECT_EQ(klp_to_stdout, 0);
    EXPECT_EQ(klp_to_stderr, 0);
    EXPECT_EQ(klp_to_extra_stream, 1);
    EXPECT_EQ(klp_stream, extra);

    // Standard output first, then standard error, then the extra stream.
    klp_set_stdout(1, 1, nullptr, 0, 0, 0, nullptr);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    klprintf("all%s", "!");
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "all!");
    EXPECT_EQ(err, "all!");
    EXPECT_EQ(slurp(extra), "to extraall!");
    klp_restore_status();
    EXPECT_EQ(klp_to_stdout, 0);
    fclose(extra);
    klp_set_stdout(1, 0, nullptr, 0, 0, 1, nullptr);
    klp_to_extra_stream = 0;
}

TEST(Klprintf, LogFileHeldOpenClosedAfterWriteAndResumed)
{
    ktest::TempDir dir("klp");
    std::string log = dir / "log.txt";
    ktest::write_file(log, "old\n");
    klp_set_stdout(0, 0, log.c_str(), 0, 0, 0, nullptr);  // "w": truncated
    EXPECT_EQ(klp_to_file, 1);
    EXPECT_EQ(klprintf("one\n"), 4);
    // A new routing without a log, then back: the log continues at its end.
    klp_set_stdout(2, 2, "", 0, 0, 0, nullptr);
    EXPECT_EQ(klp_to_file, 0);
    EXPECT_EQ(klprintf("lost\n"), 0);
    klp_restore_status();
    klprintf("two\n");
    // Close after write: the log is appended to and never held.
    klp_set_stdout(2, 2, log.c_str(), 1, 1, 0, nullptr);
    EXPECT_EQ(klp_file, nullptr);
    klprintf("three\n");
    EXPECT_EQ(read_text(log), "one\ntwo\nthree\n");
    // A name that does not fit the name buffer is refused: the routing stays as it was.
    std::string longname(600, 'n');
    klp_set_stdout(2, 2, longname.c_str(), 0, 0, 0, nullptr);
    EXPECT_EQ(std::string(klp_filename), log);
    klp_set_stdout(1, 2, "", 0, 0, 0, nullptr);
    EXPECT_EQ(klp_file, nullptr);
}

TEST(Ansi, DebugFileRemembersItsName)
{
    ktest::TempDir dir("dpf");
    std::string f = dir / "debug.txt";
    EXPECT_EQ(ansi_dprintf(f.c_str(), "a=%d\n", 1), 4);
    EXPECT_EQ(ansi_dprintf("", "b\x1b[1m\n"), 6);  // no interpretation
    EXPECT_EQ(read_text(f), "a=1\nb\x1b[1m\n");
    const char *none = "";
    EXPECT_EQ(ansi_dprintf("", none), 0);          // deletes the remembered file
    EXPECT_FALSE(ktest::exists(f));
    EXPECT_EQ(ansi_dprintf(dir.path().c_str(), "x"), -1);  // a folder cannot be opened
}

// The pick list, driven through a pipe on standard input in a child run of this program.
#include "klib/sellist.h"
#include "ktest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

struct Scenario {
    std::vector<std::string> names;
    int width_limit, numbered;
    std::string input;   // what arrives on standard input
};

// The lists the scenarios show; the child finds its list by the name given in the environment.
Scenario scenario(const std::string &name)
{
    std::vector<std::string> ten, forty, five = {"one", "two", "three", "four", "five"};
    for (int i = 0; i < 10; i++) ten.push_back("entry_" + std::to_string(1000 + i));
    for (int i = 0; i < 5; i++) forty.push_back(std::string(39, (char)('a' + i)) + "Z");
    std::vector<std::string> abc = {"alpha", "alpine", "beta", "quux"};
    std::string e14, e20;
    for (int i = 0; i < 14; i++) e14 += "\xc3\xa9";   // é, two bytes each
    for (int i = 0; i < 20; i++) e20 += "\xe2\x82\xac";   // €, three bytes each
    std::vector<std::string> accents = {e14, "b", "c\xc3\xa9", "d", "e"};
    if (name == "accents") return {accents, 63, 1, "q\n"};
    if (name == "accents_cut") return {{e20, e20, "x"}, 10, 1, "q\n"};
    if (name == "accents_names") return {accents, 63, 0, "q\n"};
    if (name == "ten") return {ten, 63, 1, "q\n"};
    if (name == "cut") return {forty, 10, 1, "q\n"};
    if (name == "whole") return {forty, 63, 1, "q\n"};
    if (name == "names") return {abc, 63, 0, "q\n"};
    if (name == "numbers") return {five, 63, 1, "0\n6\nabc\n99999999999999999999\n5\n"};
    if (name == "minus") return {five, 63, 1, "-4294967294\n 2 \n"};
    if (name == "quit") return {five, 63, 1, "Quit\n1\n"};
    if (name == "end") return {five, 63, 1, "7\n"};
    if (name == "empty") return {five, 63, 1, ""};
    if (name == "long") return {five, 63, 1, std::string(300, '3') + "\n3"};
    if (name == "exact") return {abc, 63, 0, "ALPHA\n"};
    if (name == "prefix") return {abc, 63, 0, "alpi\n"};
    if (name == "ambiguous") return {abc, 63, 0, "al\nz\net\n"};
    if (name == "qname") return {abc, 63, 0, "quux\n"};
    return {};
}

// Puts the text into a pipe and makes the pipe's reading end standard input.
bool pipe_to_stdin(const std::string &text)
{
    int fds[2];
#ifdef _WIN32
    if (_pipe(fds, 65536, _O_BINARY) != 0) return false;
    bool ok = _write(fds[1], text.data(), (unsigned)text.size()) == (int)text.size();
    _close(fds[1]);
    ok = ok && _dup2(fds[0], 0) == 0;
    _close(fds[0]);
#else
    if (pipe(fds) != 0) return false;
    bool ok = write(fds[1], text.data(), text.size()) == (ssize_t)text.size();
    close(fds[1]);
    ok = ok && dup2(fds[0], 0) == 0;
    close(fds[0]);
#endif
    return ok;
}

struct Pick {
    int result;
    std::string out;   // what the pick list printed, line ends as "\n"
};

Pick pick(const std::string &name)
{
    ktest::RunResult r = ktest::run({ktest::self_path(), "--gtest_filter=PickChild.Scenario"}, "",
                                    {"PICK_SCENARIO=" + name});
    std::string out;
    for (char c : r.out)
        if (c != '\r') out += c;
    size_t begin = out.find("@@BEGIN@@"), end = out.find("@@END ");
    if (begin == std::string::npos || end == std::string::npos) return {-99, out};
    return {atoi(out.c_str() + end + 6), out.substr(begin + 9, end - begin - 9)};
}

std::vector<std::string> lines(const std::string &s)
{
    std::vector<std::string> v;
    size_t at = 0, lf;
    while ((lf = s.find('\n', at)) != std::string::npos) {
        v.push_back(s.substr(at, lf - at));
        at = lf + 1;
    }
    v.push_back(s.substr(at));
    return v;
}

size_t count_of(const std::string &s, const std::string &what)
{
    size_t n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) n++;
    return n;
}

} // namespace

TEST(PickChild, Scenario)
{
    const char *name = getenv("PICK_SCENARIO");
    if (!name) GTEST_SKIP() << "runs as the child of the pick-list tests";
    Scenario s = scenario(name);
    SELLIST list;
    memset(&list, 0x7f, sizeof list);   // no terminator in unused bytes
    list.count = (int32_t)s.names.size();
    for (size_t i = 0; i < s.names.size(); i++) strcpy(list.names[i], s.names[i].c_str());
    if (!pipe_to_stdin(s.input)) exit(3);
    printf("@@BEGIN@@");
    int r = sellist_user_pick(&list, "file", s.width_limit, s.numbered);
    printf("@@END %d@@", r);
    fflush(stdout);
    exit(0);
}

TEST(PickList, Columns)
{
    // Ten names of 10 characters, numbered: four columns of 14 characters, three rows, the
    // entries running down the columns.
    Pick p = pick("ten");
    auto l = lines(p.out);
    ASSERT_GE(l.size(), 4u);
    EXPECT_EQ(l[0], "  1. entry_1000       4. entry_1003       7. entry_1006      10. entry_1009    ");
    EXPECT_EQ(l[1], "  2. entry_1001       5. entry_1004       8. entry_1007    ");
    EXPECT_EQ(l[2], "  3. entry_1002       6. entry_1005       9. entry_1008    ");
    EXPECT_EQ(l[3], "Enter file selection (q=quit):  ");
    EXPECT_EQ(p.result, -1);

    // Names of 40 characters: cut to the field at width limit 10, whole in one column at 63.
    p = pick("cut");
    l = lines(p.out);
    ASSERT_GE(l.size(), 3u);
    EXPECT_EQ(l[0], "  1. aaaaaaaaaaaaaa   3. cccccccccccccc   5. eeeeeeeeeeeeee");
    p = pick("whole");
    l = lines(p.out);
    ASSERT_GE(l.size(), 6u);
    EXPECT_EQ(l[0], "  1. " + std::string(39, 'a') + "Z" + std::string(74 - 40, ' '));
    EXPECT_EQ(l[4], "  5. " + std::string(39, 'e') + "Z" + std::string(74 - 40, ' '));

    // By name: the names are the cells, two blanks after each.
    p = pick("names");
    l = lines(p.out);
    ASSERT_GE(l.size(), 2u);
    EXPECT_EQ(l[0], "alpha                alpine               beta                 quux                ");
    EXPECT_EQ(l[1], "Enter file from above (q=quit):  ");
}

// Names outside ASCII are measured, cut and padded in characters: the columns stay where ASCII
// names put them, and a cut never splits a character.
TEST(PickList, ColumnsOfNamesOutsideAscii)
{
    std::string e14, e14cut;
    for (int i = 0; i < 14; i++) e14 += "\xc3\xa9";
    for (int i = 0; i < 14; i++) e14cut += "\xe2\x82\xac";
    struct {
        const char *scenario;
        std::vector<std::string> rows;
    } cases[] = {
        // 14 characters: four columns of 14, as for ASCII names of that length
        {"accents", {"  1. " + e14 + "   3. c\xc3\xa9" + std::string(12, ' ') + "   5. e" + std::string(13, ' '),
                     "  2. b" + std::string(13, ' ') + "   4. d" + std::string(13, ' ')}},
        {"accents_cut", {"  1. " + e14cut + "   2. " + e14cut + "   3. x" + std::string(13, ' ')}},
        // by name: fields of 18, two blanks after each cell and one before the next
        {"accents_names", {e14 + std::string(7, ' ') + "c\xc3\xa9" + std::string(19, ' ') + "e" + std::string(19, ' '),
                           "b" + std::string(20, ' ') + "d" + std::string(19, ' ')}},
    };
    for (auto &c : cases) {
        Pick p = pick(c.scenario);
        auto l = lines(p.out);
        ASSERT_GT(l.size(), c.rows.size()) << c.scenario;
        for (size_t r = 0; r < c.rows.size(); r++) EXPECT_EQ(l[r], c.rows[r]) << c.scenario << " row " << r;
    }
}

TEST(PickList, Answers)
{
    const std::string range = "\n** Selection must be between 1 and 5 (inclusive) **\n";
    struct Case { const char *scenario; int result; size_t messages; std::string message; } cases[] = {
        {"numbers", 4, 4, range},      // 0, 6, abc and a number too large for an int are refused
        {"minus", 1, 1, range},        // a negative one too; blanks around the digits are cleaned
        {"quit", -1, 0, range},
        {"end", -1, 1, range},         // the end of input quits
        {"empty", -1, 0, range},
        {"long", 2, 1, range},         // one long line is one answer; a last line without a line feed counts
        {"exact", 0, 0, "not unique"},
        {"prefix", 1, 0, "not unique"},
        {"ambiguous", 2, 2, "not unique"},   // 'al' begins two names, 'z' is in none, 'et' picks beta
        {"qname", -1, 0, "not unique"},      // a name beginning with q cannot be typed
    };
    for (auto &c : cases) {
        Pick p = pick(c.scenario);
        EXPECT_EQ(p.result, c.result) << c.scenario << "\n" << p.out;
        EXPECT_EQ(count_of(p.out, c.message), c.messages) << c.scenario << "\n" << p.out;
        EXPECT_EQ(count_of(p.out, "(q=quit):  "), c.messages + 1) << c.scenario;
    }
    Pick p = pick("ambiguous");
    EXPECT_NE(p.out.find("** Entry 'al' is not unique. **"), std::string::npos);
    EXPECT_NE(p.out.find("** Entry 'z' is not unique. **"), std::string::npos);
}

#ifndef _WIN32
// On a terminal the colours reach it: the numbers bold, the answer's colour set and reset.
TEST(PickList, ColoursOnATerminal)
{
    if (!ktest::exists("/usr/bin/script")) GTEST_SKIP() << "script(1) is not installed";
    ktest::RunResult r = ktest::run({"/usr/bin/script", "-qec", ktest::self_path() + " --gtest_filter=PickChild.Scenario",
                                     "/dev/null"}, "", {"PICK_SCENARIO=numbers"});
    const std::string bold = "\x1b[1m\x1b[37m", normal = "\x1b[0m\x1b[37m";
    EXPECT_NE(r.out.find(bold + "  1" + normal + ". one           " + " " + bold + "  3" + normal + ". three"),
              std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Enter file selection (q=quit):  \x1b[1m\x1b[32m" + normal), std::string::npos);
    EXPECT_NE(r.out.find("\x1b[1m\x1b[33m\a\r\n** Selection must be between 1 and 5"), std::string::npos);
    EXPECT_NE(r.out.find("@@END 4@@"), std::string::npos);
}
#endif

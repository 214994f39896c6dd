// The console emulation, read back from the console itself. These run for real only on a
// console (under Wine: on a pseudo-terminal); elsewhere they skip, unless KLIB_REQUIRE_CONSOLE
// says a console was promised.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <string>

#include "klib/ansi.h"

#ifdef _WIN32
#include <windows.h>

namespace {

HANDLE out()
{
    return GetStdHandle(STD_OUTPUT_HANDLE);
}

bool have_console()
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    return GetConsoleScreenBufferInfo(out(), &info) != 0;
}

#define NEED_CONSOLE()                                                        \
    do {                                                                      \
        if (!have_console()) {                                                \
            if (getenv("KLIB_REQUIRE_CONSOLE"))                               \
                FAIL() << "no console although one was promised";             \
            GTEST_SKIP() << "no console (standard output is not one)";        \
        }                                                                     \
        ansi_set(1);                                                          \
        SetConsoleTextAttribute(out(), 7);                                    \
    } while (0)

WORD attribute()
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    GetConsoleScreenBufferInfo(out(), &info);
    return info.wAttributes;
}

COORD cursor()
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    GetConsoleScreenBufferInfo(out(), &info);
    return info.dwCursorPosition;
}

std::wstring chars_at(int row, int col, int n)
{
    std::wstring s(static_cast<size_t>(n), L'\0');
    DWORD got = 0;
    COORD c = {static_cast<SHORT>(col), static_cast<SHORT>(row)};
    ReadConsoleOutputCharacterW(out(), &s[0], static_cast<DWORD>(n), c, &got);
    s.resize(got);
    return s;
}

WORD attr_at(int row, int col)
{
    WORD a = 0;
    DWORD got = 0;
    COORD c = {static_cast<SHORT>(col), static_cast<SHORT>(row)};
    ReadConsoleOutputAttribute(out(), &a, 1, c, &got);
    return a;
}

} // namespace

TEST(Console, ColoursChangeOnlyWhatTheValueSays)
{
    NEED_CONSOLE();
    struct { const char *seq; WORD want; } steps[] = {
        {"\x1b[1m", 0x0F},   // intensity on
        {"\x1b[31m", 0x0C},  // red replaces the colour bits, intensity kept
        {"\x1b[44m", 0x1C},  // blue background
        {"\x1b[m", 0x14},    // no value: 0, intensity off and nothing else
        {"\x1b[99m", 0x14},  // unknown value: no change
        {"\x1b[1;2;3m", 0x14},  // "3" is the final character: no effect
        {"\x1b[47m", 0x74},
        {"\x1b[0m\x1b[37m", 0x77},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.seq + 1);
        aprintf("%s", s.seq);
        EXPECT_EQ(attribute(), s.want);
    }
    SetConsoleTextAttribute(out(), 7);
    aprintf("\x1b[2;0H\x1b[1m\x1b[32mab\x1b[0m\x1b[37mcd");
    EXPECT_EQ(chars_at(2, 0, 4), L"abcd");
    EXPECT_EQ(attr_at(2, 0), 0x0A);
    EXPECT_EQ(attr_at(2, 1), 0x0A);
    EXPECT_EQ(attr_at(2, 2), 0x07);
    // With emulation off the sequence is removed and nothing changes.
    ansi_set(0);
    aprintf("\x1b[3;0Hx\x1b[1my");
    ansi_set(1);
    EXPECT_EQ(attribute(), 0x07);
    EXPECT_EQ(cursor().Y, 2);  // the H was not carried out either
}

TEST(Console, CursorMovesSaveAndRestore)
{
    NEED_CONSOLE();
    aprintf("\x1b[3;7H");
    EXPECT_EQ(cursor().X, 7);
    EXPECT_EQ(cursor().Y, 3);
    aprintf("\x1b[2A");
    EXPECT_EQ(cursor().Y, 1);
    aprintf("\x1b[5A\x1b[A");
    EXPECT_EQ(cursor().Y, 0);  // not below the top; ESC[A moves nothing
    EXPECT_EQ(cursor().X, 7);
    aprintf("\x1b[4D");
    EXPECT_EQ(cursor().X, 3);
    aprintf("\x1b[9D");
    EXPECT_EQ(cursor().X, 0);
    aprintf("\x1b[;5H");  // same as ESC[5H: row 5, column 0
    EXPECT_EQ(cursor().Y, 5);
    EXPECT_EQ(cursor().X, 0);

    aprintf("\x1b[6;10H\x1b[s\x1b[1;1H");
    aprintf("\x1b[u");
    EXPECT_EQ(cursor().Y, 6);
    EXPECT_EQ(cursor().X, 10);
    int32_t col = -1, row = -1;
    ansi_win32_get_cursor(stdout, &col, &row);
    EXPECT_EQ(col, 10);
    EXPECT_EQ(row, 6);
    ansi_win32_cursor_position(stdout, 2, 4);
    EXPECT_EQ(cursor().X, 2);
    EXPECT_EQ(cursor().Y, 4);
    int32_t rows = 0, cols = 0;
    EXPECT_EQ(ansi_rows_cols(stdout, &rows, &cols), 1);
    EXPECT_GT(rows, 0);
    EXPECT_GT(cols, 0);
}

TEST(Console, EraseLineAndClear)
{
    NEED_CONSOLE();
    aprintf("\x1b[8;0Hxxxxxxxxxx\x1b[8;3H\x1b[K");
    EXPECT_EQ(chars_at(8, 0, 10), L"xxx       ");
    EXPECT_EQ(cursor().X, 3);
    EXPECT_EQ(cursor().Y, 8);

    aprintf("\x1b[9;0Hyyyy\x1b[44m\x1b[2J");
    EXPECT_EQ(cursor().X, 0);
    EXPECT_EQ(cursor().Y, 0);
    EXPECT_EQ(chars_at(9, 0, 4), L"    ");
    EXPECT_EQ(attr_at(9, 0), 0x17);  // filled with the attribute in force
    aprintf("\x1b[0m\x1b[40m\x1b[37m");
}

TEST(Console, Utf8TextShowsAsWritten)
{
    NEED_CONSOLE();
    aprintf("\x1b[5;0H%s", "\xc3\xa9\xe2\x82\xac\xc3\xbc");
    EXPECT_EQ(chars_at(5, 0, 3), L"\u00e9\u20ac\u00fc");
    EXPECT_EQ(cursor().X, 3);
}

#else // POSIX: a terminal gets the sequences as written, anything else plain text.

#include <pty.h>
#include <termios.h>
#include <unistd.h>

TEST(Console, TerminalGetsTheSequences)
{
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        GTEST_SKIP() << "no pseudo-terminal";
    struct termios t;
    tcgetattr(slave, &t);
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);
    FILE *term = fdopen(slave, "w");
    ASSERT_NE(term, nullptr);

    ansi_set(1);
    afprintf(term, "a\x1b[1mb\x1b[3;7Hc\x1b[Zd\x1b[1234me\x1b[5D");
    ansi_set(0);
    afprintf(term, "|x\x1b[1my\x1b[5Dz");
    ansi_set(1);
    fclose(term);
    std::string got;
    char buf[256];
    ssize_t n;
    while ((n = read(master, buf, sizeof buf)) > 0) {
        got.append(buf, static_cast<size_t>(n));
        if (got.find('z') != std::string::npos)
            break;
    }
    close(master);
    EXPECT_EQ(got, "a\x1b[1mb\x1b[3;7Hcd\x1b[1234me\x1b[5D|xy\nz");
}

#endif

// The password reader on a console (under Wine: on a pseudo-terminal; with a pipe there is no
// console and these skip unless KLIB_REQUIRE_CONSOLE says one was promised). Keys are put into
// the console's input, and the screen is read back from the console itself.
#include "klib/win.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

HANDLE console_in()
{
    return CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
}

#define NEED_CONSOLE()                                                        \
    do {                                                                      \
        HANDLE in = console_in();                                             \
        DWORD mode;                                                           \
        bool ok = in != INVALID_HANDLE_VALUE && GetConsoleMode(in, &mode);    \
        if (in != INVALID_HANDLE_VALUE) CloseHandle(in);                      \
        if (!ok) {                                                            \
            if (getenv("KLIB_REQUIRE_CONSOLE"))                               \
                FAIL() << "no console although one was promised";             \
            GTEST_SKIP() << "no console";                                     \
        }                                                                     \
    } while (0)

// Puts the keys into the console's input as presses and releases.
void type(const std::string &keys)
{
    HANDLE in = console_in();
    FlushConsoleInputBuffer(in);
    std::vector<INPUT_RECORD> records;
    for (char c : keys) {
        for (BOOL down : {TRUE, FALSE}) {
            INPUT_RECORD r = {};
            r.EventType = KEY_EVENT;
            r.Event.KeyEvent.bKeyDown = down;
            r.Event.KeyEvent.wRepeatCount = 1;
            r.Event.KeyEvent.wVirtualKeyCode = c == '\r' ? VK_RETURN : c == '\b' ? VK_BACK : c == 27 ? VK_ESCAPE
                                                                                              : (WORD)toupper(c);
            r.Event.KeyEvent.uChar.UnicodeChar = (WCHAR)(unsigned char)c;
            records.push_back(r);
        }
    }
    DWORD written = 0;
    WriteConsoleInputW(in, records.data(), (DWORD)records.size(), &written);
    CloseHandle(in);
}

// The console row the cursor is on, or the one above it.
std::string row(int offset)
{
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO info;
    GetConsoleScreenBufferInfo(out, &info);
    char buf[80];
    DWORD got = 0;
    COORD at = {0, (SHORT)(info.dwCursorPosition.Y + offset)};
    ReadConsoleOutputCharacterA(out, buf, sizeof buf, at, &got);
    std::string s(buf, got);
    return s.substr(0, s.find_last_not_of(' ') + 1);
}

} // namespace

TEST(Password, ConsoleKeysAreMaskedAndKept)
{
    NEED_CONSOLE();
    const std::string seventy(70, 'k');
    struct Case {
        std::string typed;
        int result;
        std::string kept;
    } cases[] = {
        {"secret\r", 6, "secret"},
        {"ab\b\bc\r", 1, "c"},
        {"\bx\r", 1, "x"},
        {seventy + "\r", 61, std::string(61, 'k')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        char buffer[62];
        memset(buffer, 'Z', sizeof buffer);
        type(c.typed);
        EXPECT_EQ(win_get_password(buffer, "P> "), c.result);
        EXPECT_EQ(std::string(buffer, (size_t)c.result + 1), c.kept + std::string(1, '\0'));
        // The line with the prompt and the stars is blanked again.
        EXPECT_EQ(row(0), "");
    }
}

TEST(Password, ConsoleCancelShowsOnlyStarsAndWipes)
{
    NEED_CONSOLE();
    for (const char *keys : {"abc\x1b", "abc\x03"}) {
        SCOPED_TRACE(keys);
        char buffer[62];
        memset(buffer, 'Z', sizeof buffer);
        type(keys);
        EXPECT_EQ(win_get_password(buffer, "P> "), 0);
        EXPECT_EQ(std::string(buffer, 4), std::string(3, '\0') + "Z");
        EXPECT_EQ(row(-1), "P> *********");
    }
}

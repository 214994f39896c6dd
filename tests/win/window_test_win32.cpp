// Own windows with their threads, window searches, and input posted to windows. These need a
// display (the test fixture starts one); without one they skip.
#include "klib/win.h"
#include "ktest.h"
#include "win/window_internal.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Skips the test when the DISPLAY variable is unset, so a run without a display reports skips
// rather than failures.
#define NEED_DISPLAY()                                                                \
    do {                                                                              \
        if (!getenv("DISPLAY")) GTEST_SKIP() << "no display for windows";             \
    } while (0)

// Waits up to five seconds for the condition.
template <class F> bool eventually(F condition)
{
    // 250 tries with a 20 ms sleep each gives the five seconds; the check after the loop lets a
    // condition that turns true during the last sleep still count.
    for (int i = 0; i < 250; i++) {
        if (condition()) return true;
        Sleep(20);
    }
    return condition();
}

std::string text_of(HWND w)
{
    wchar_t buf[256];
    // WM_GETTEXT is given the buffer's 256 characters and returns how many it copied, not counting
    // the terminator.
    int n = (int)SendMessageW(w, WM_GETTEXT, 256, (LPARAM)buf);
    std::string s;
    // Characters outside ASCII become '?', so tests compare against plain ASCII strings.
    for (int i = 0; i < n; i++) s += buf[i] < 128 ? (char)buf[i] : '?';
    return s;
}

// A window with a multi-line edit control and a button; it records the commands it gets.
std::atomic<HWND> edit{nullptr};
// These are atomic because the window procedure runs on the window's own thread while the test
// thread polls them.
std::atomic<int> clicked{0}, command{0};

intptr_t with_controls(void *window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    HWND w = (HWND)window;
    if (message == WM_CREATE) {
        // The edit control's handle is kept so a test can send input straight to the child control
        // and read its text.
        edit = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 0, 0, 200, 100, w,
                               (HMENU)10, GetModuleHandleW(nullptr), nullptr);
        // The button has control id 11, which the WM_COMMAND branch checks; win_click_button finds
        // it by a prefix of its caption.
        CreateWindowExW(0, L"BUTTON", L"Press me", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 110, 100,
                        30, w, (HMENU)11, GetModuleHandleW(nullptr), nullptr);
        return 0;
    }
    if (message == WM_COMMAND) {
        // Only a BN_CLICKED from id 11 counts as a click. A WM_COMMAND with lparam 0 comes from no
        // control, so its whole wparam is kept; for example, the string "\x02\x2a" yields 0x1002a.
        if (LOWORD(wparam) == 11 && HIWORD(wparam) == BN_CLICKED) clicked++;
        else if (lparam == 0) command = (int)wparam;
        return 0;
    }
    return win_defcallback(window, message, wparam, lparam);
}

intptr_t refuses_creation(void *window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    // Returning -1 from WM_CREATE makes window creation fail, so win_create has to report null.
    if (message == WM_CREATE) return -1;
    return DefWindowProcW((HWND)window, message, wparam, lparam);
}

// Titles differ between tests: they may run at the same time, and searches see every window.
std::string title(const char *tag, int i)
{
    // The tag and index keep titles distinct between tests. The trailing bytes outside ASCII check
    // that titles and search patterns carry them the same way.
    return std::string("klib ") + tag + " window " + std::to_string(i) + " \xc3\xa9";
}

} // namespace

TEST(Windows, FourWindowsAreCreatedFoundAndDestroyed)
{
    NEED_DISPLAY();
    void *w[4];
    // The second round reuses the four records the first round freed; five at once is fatal, as
    // the child scenario "fifth" shows.
    for (int round = 0; round < 2; round++) {
        for (int i = 0; i < 4; i++) {
            w[i] = win_create(title("test", i).c_str(), 10 * i, 10 * i, -1, -1, i % 2, nullptr);
            ASSERT_NE(w[i], nullptr);
            EXPECT_EQ(win_still_open(w[i]), 1);
        }
        RECT r;
        GetWindowRect((HWND)w[0], &r);
        // The -1 width and height give a 640 by 480 outer rectangle.
        EXPECT_EQ(r.right - r.left, 640);
        EXPECT_EQ(r.bottom - r.top, 480);
        // By title pattern (case ignored, wildcards), and only ours: the window belongs to a
        // thread of this process other than the caller's.
        EXPECT_EQ(win_find_window("KLIB TEST WINDOW 2 \xc3\xa9"), w[2]);
        // Here '?' stands for one character and '*' for any rest; a pattern that matches nothing
        // gives nullptr.
        EXPECT_EQ(win_find_window("klib test w?ndow 3*"), w[3]);
        EXPECT_EQ(win_find_window("klib test window 9*"), nullptr);
        DWORD pid = 0;
        DWORD tid = GetWindowThreadProcessId((HWND)w[1], &pid);
        EXPECT_EQ(pid, GetCurrentProcessId());
        // The window was made by a thread of this process, not by the test's own thread.
        EXPECT_NE(tid, GetCurrentThreadId());
        // Destroying from here ends each window's thread within a bound; the records are free
        // again for the next round.
        for (int i = 0; i < 4; i++) {
            EXPECT_TRUE(win_destroy(w[i]));
            EXPECT_EQ(win_still_open(w[i]), 0);
            // Once win_destroy returns, the handle is already invalid, so no waiting is needed.
            EXPECT_FALSE(IsWindow((HWND)w[i]));
        }
    }
}

TEST(Windows, AWindowThatCannotBeMadeGivesNullAtOnce)
{
    NEED_DISPLAY();
    DWORD t0 = GetTickCount();
    EXPECT_EQ(win_create("klib refused window", 0, 0, 100, 100, 0, refuses_creation), nullptr);
    // A refusal is reported at once rather than after a creation timeout.
    EXPECT_LT(GetTickCount() - t0, 5000u);
    // Its record is free: four more fit.
    void *w[4];
    // Four windows still fit only if the refused attempt gave back its record.
    for (int i = 0; i < 4; i++) {
        w[i] = win_create(title("refused", i).c_str(), 0, 0, 100, 100, 0, nullptr);
        ASSERT_NE(w[i], nullptr);
    }
    for (int i = 0; i < 4; i++) win_destroy(w[i]);
}

TEST(Windows, EscEndsADefaultWindow)
{
    NEED_DISPLAY();
    void *w = win_create("klib esc window", 0, 0, 200, 100, 0, nullptr);
    ASSERT_NE(w, nullptr);
    // A default window closes on ESC. The close happens on its own thread, so both checks poll.
    win_send_keystrokes(w, "\x1b");
    EXPECT_TRUE(eventually([&] { return win_still_open(w) == 0; }));
    EXPECT_TRUE(eventually([&] { return !IsWindow((HWND)w); }));
}

namespace {

// Equality and printing let EXPECT_EQ compare whole vectors of posted messages and print the
// differences in hex.
struct Posted {
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
    bool operator==(const Posted &o) const
    {
        return message == o.message && wparam == o.wparam && lparam == o.lparam;
    }
};

std::ostream &operator<<(std::ostream &os, const Posted &p)
{
    return os << "{0x" << std::hex << p.message << ", 0x" << p.wparam << ", 0x" << p.lparam << std::dec << "}";
}

// The messages waiting for a window of this thread, exactly as posted (nothing translated);
// each is handed to the window afterwards.
std::vector<Posted> drain(HWND w)
{
    std::vector<Posted> got;
    MSG m;
    // The window filter only sees messages for windows of the calling thread, which is why OwnEdit
    // lives on the test thread.
    while (PeekMessageW(&m, w, 0, 0, PM_REMOVE)) {
        // WM_TIMER and WM_PAINT are made by the system rather than posted by the sender, so they
        // are left out. Every message is still dispatched so the edit control applies it and
        // text_of sees the result.
        if (m.message != WM_TIMER && m.message != WM_PAINT) got.push_back({m.message, m.wParam, m.lParam});
        DispatchMessageW(&m);
    }
    return got;
}

// A multi-line edit control of this thread, so its queue can be read before anything else does.
struct OwnEdit {
    // A top-level edit window on the test thread: input posted to it waits in this thread's queue
    // until drain reads it.
    HWND w = CreateWindowExW(0, L"EDIT", L"", WS_OVERLAPPEDWINDOW | ES_MULTILINE, 0, 0, 200, 100, nullptr,
                             nullptr, GetModuleHandleW(nullptr), nullptr);
    // Draining after DestroyWindow removes leftover messages so they do not reach later tests on
    // this thread.
    ~OwnEdit() { DestroyWindow(w); drain(w); }
};

} // namespace

TEST(Windows, KeystrokesArePostedAsFullKeySequences)
{
    NEED_DISPLAY();
    OwnEdit e;
    ASSERT_NE(e.w, nullptr);
    // This clears the messages left from creation, so only the posted input is compared.
    drain(e.w);
    win_send_keystrokes(e.w, "Hi\n");
    // The lparam holds the scan code from bit 16 up and a repeat count of 1; the key-up adds the
    // top two bits, the previous-state and transition flags.
    const LPARAM h = (35 << 16) | 1, i = (23 << 16) | 1, enter = (28 << 16) | 1, up = (LPARAM)0xC0000000;
    std::vector<Posted> expected = {
        {WM_KEYDOWN, 'H', h},         {WM_CHAR, 'H', h},      {WM_KEYUP, 'H', h | up},
        {WM_KEYDOWN, 'I', i},         {WM_CHAR, 'i', i},      {WM_KEYUP, 'I', i | up},
        {WM_KEYDOWN, 13, enter},      {WM_CHAR, 13, enter},   {WM_KEYUP, 13, enter | up},
    };
    EXPECT_EQ(drain(e.w), expected);
    EXPECT_EQ(text_of(e.w), "Hi\r\n");

    struct Key {
        char c;
        WPARAM key;
        int scan;
    } keys[] = {{' ', 32, 57}, {',', 0xBC, 51}, {'.', 0xBE, 52}, {'-', 0xBD, 12}, {'/', 0xBF, 53},
                {'0', '0', 11}, {'9', '9', 10}, {'z', 'Z', 44}, {'\x1b', 27, 1}, {'\r', 13, 28}};
    for (const Key &k : keys) {
        SCOPED_TRACE(k.c);
        const char text[2] = {k.c, 0};
        win_send_keystrokes(e.w, text);
        LPARAM data = ((LPARAM)k.scan << 16) | 1;
        // The cast keeps bytes at 0x80 and above from turning negative in wparam.
        WPARAM sent = k.c == '\r' ? 13 : (unsigned char)k.c;
        expected = {{WM_KEYDOWN, k.key, data}, {WM_CHAR, sent, data}, {WM_KEYUP, k.key, data | up}};
        EXPECT_EQ(drain(e.w), expected);
    }
}

TEST(Windows, StringsArePostedAsCharactersClicksAndCommands)
{
    NEED_DISPLAY();
    OwnEdit e;
    ASSERT_NE(e.w, nullptr);
    drain(e.w);
    // Click coordinates come from the two bytes after \x01 read as signed: "\x01\x0a\x14" gives x
    // 10 and y 20, so lparam (20<<16)|10. "\x01\xfe\xfd" gives x -2 and y -3, so the low word is
    // 0xFFFE and the high word -3.
    const LPARAM at = (20 << 16) | 10, back = (LPARAM)((intptr_t)-3 * 65536 | 0xFFFE);
    struct Case {
        const char *text;
        std::vector<Posted> posted;
    } cases[] = {
        {"a b", {{WM_CHAR, 'a', (30 << 16) | 1}, {WM_CHAR, 'b', (48 << 16) | 1}}},
        {"Z7.\n\r", {{WM_CHAR, 'Z', (44 << 16) | 1}, {WM_CHAR, '7', (8 << 16) | 1}, {WM_CHAR, '.', 0x340001},
                     {WM_CHAR, 13, 0x1C0001}, {WM_CHAR, 13, 0x1C0001}}},
        {"\t!", {{WM_KEYDOWN, 9, 0xF0001}, {WM_CHAR, 9, 0xF0001}}},
        {"\x01\x0a\x14", {{WM_LBUTTONDOWN, MK_LBUTTON, at}, {WM_NCHITTEST, 0, at}, {WM_LBUTTONUP, 0, at}}},
        {"\x01\xfe\xfd", {{WM_LBUTTONDOWN, MK_LBUTTON, back}, {WM_NCHITTEST, 0, back}, {WM_LBUTTONUP, 0, back}}},
        {"\x02\x2a", {{WM_COMMAND, 0x1002a, 0}}},
        // A command cut off by the end of the text posts nothing and reads nothing beyond it.
        {"\x01\x05", {}},
        {"\x02", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // The cases expect a space and '!' to post nothing, '\n' and '\r' each to post 13, and a
        // tab to post a key-down and a character with no key-up.
        win_send_string(e.w, c.text);
        EXPECT_EQ(drain(e.w), c.posted);
    }
}

TEST(Windows, InputReachesTheControlsOfAWindowThread)
{
    NEED_DISPLAY();
    void *w = win_create("klib keys window", 0, 0, 300, 200, 0, with_controls);
    ASSERT_NE(w, nullptr);
    // This is read right after win_create, so the test relies on WM_CREATE having run by the time
    // win_create returns.
    HWND e = edit;
    ASSERT_NE(e, nullptr);

    win_send_string(e, "ab c.Z7\n");
    // The space posts nothing, so the text lacks it.
    EXPECT_TRUE(eventually([&] { return text_of(e) == "abc.Z7\r\n"; })) << text_of(e);
    win_send_string(w, "\x02\x2a");
    // The command is sent to the parent, whose procedure records WM_COMMAND with lparam 0.
    EXPECT_TRUE(eventually([&] { return command == 0x1002a; })) << command;

    // The window title and the button caption are matched by prefix. The result is 0 when clicked,
    // -1 when no window is found and -2 when no button is found.
    EXPECT_EQ(win_click_button("klib keys win", "Press"), 0);
    EXPECT_TRUE(eventually([&] { return clicked == 1; }));
    EXPECT_EQ(win_click_button("klib no such window", "Press"), -1);
    EXPECT_EQ(win_click_button("klib keys win", "No such button"), -2);

    EXPECT_TRUE(win_send_message(e, WM_CHAR, 'q', (16 << 16) | 1));
    EXPECT_TRUE(eventually([&] { return text_of(e) == "abc.Z7\r\nq"; })) << text_of(e);
    EXPECT_TRUE(win_send_close(w));
    EXPECT_TRUE(eventually([&] { return win_still_open(w) == 0; }));
}

TEST(Windows, AnotherProgramsWindowIsFoundAndClicked)
{
    NEED_DISPLAY();
    ktest::TempDir t;
    std::string marker = t / "clicked";
    // The marker path goes to the helper through cmd, so its separators become backslashes.
    for (char &c : marker)
        if (c == '/') c = '\\';
    FILE *m = tmpfile();
    ASSERT_NE(m, nullptr);
    std::string command = "start \"\" \"" WIN_HELPER_EXE "\" \"klib helper window\" \"" + marker + "\"";
    // The messages written while searching go to the temporary file m, so the test can read them
    // back.
    void *w = win_start_app_get_win(command.c_str(), "KLIB HELPER*", 0.1, 100, m);
    ASSERT_NE(w, nullptr);
    DWORD pid = 0;
    GetWindowThreadProcessId((HWND)w, &pid);
    EXPECT_NE(pid, GetCurrentProcessId());
    EXPECT_EQ(win_find_window("klib helper window"), w);
    EXPECT_EQ(win_click_button("klib helper", "Press"), 0);
    // The helper creates the marker file when its button is pressed.
    EXPECT_TRUE(eventually([&] { return ktest::exists(t / "clicked"); }));

    // Not found: one look and no message with one try; from the third miss on, a message each.
    rewind(m);
    EXPECT_EQ(win_start_app_get_win("rem", "klib absent window", 0.01, 1, m), nullptr);
    // The position still at 0 shows that the single try wrote nothing.
    EXPECT_EQ(ftell(m), 0);
    EXPECT_EQ(win_start_app_get_win("rem", "klib absent window", 0.01, 4, m), nullptr);
    EXPECT_EQ(win_start_app_get_win("rem", "klib absent window", 0.01, 0, m), nullptr);
    // The string is sized from the write position, then the file is read back from its start.
    std::string out((size_t)ftell(m), '\0');
    rewind(m);
    EXPECT_EQ(fread(&out[0], 1, out.size(), m), out.size());
    fclose(m);
    EXPECT_EQ(out, "Could not find window 'klib absent window'.\nCould not find window 'klib absent window'.\n");
}

namespace {

// Runs a scenario of WindowsChild.Scenario in a child process: its status and output.
ktest::RunResult child(const std::string &scenario)
{
    // The fatal scenarios run in a copy of this executable, so their exit does not end the test
    // process; the environment variable picks the scenario.
    return ktest::run({ktest::self_path(), "--gtest_filter=WindowsChild.Scenario"}, "",
                      {"KLIB_WIN_SCENARIO=" + scenario});
}

} // namespace

TEST(WindowsChild, Scenario)
{
    const char *s = getenv("KLIB_WIN_SCENARIO");
    // When run normally, without the variable, this test only skips.
    if (!s) GTEST_SKIP() << "runs as the child of the tests that end the program";
    std::string scenario = s;
    if (scenario == "fifth") {
        for (int i = 0; i < 5; i++) win_create(title("fifth", i).c_str(), 0, 0, 100, 100, 0, nullptr);
    } else if (scenario == "nothread") {
        win__create_test_fail_thread(1);
        win_create("klib no thread", 0, 0, 100, 100, 0, nullptr);
    } else if (scenario == "badkey") {
        void *w = win_create("klib bad key", 0, 0, 100, 100, 0, nullptr);
        win_send_keystrokes(w, "ok?");
    }
    // This is reached only if no fatal exit happened, so status 0 makes the parent's status check
    // fail.
    exit(0);
}

TEST(Windows, FatalConditionsEndTheProgramWithTheirStatus)
{
    NEED_DISPLAY();
    struct Case {
        const char *scenario;
        int status;
        const char *message;
    } cases[] = {
        {"fifth", 10, "win_create() out of NEWWIN structures!  Max = 4.\n"},
        {"nothread", 11, "Error creating new thread in win_create()!\n"},
        {"badkey", 10, "ERROR!  Do not know how to send character 0x3F (?).\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.scenario);
        ktest::RunResult r = child(c.scenario);
        EXPECT_EQ(r.status, c.status);
        std::string out;
        // Carriage returns are dropped so the expected messages match whichever line endings the
        // child wrote.
        for (char ch : r.out)
            if (ch != '\r') out += ch;
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
    }
}

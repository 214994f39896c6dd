// The password reader on a pseudo-terminal: what the user sees, what is kept, and that nothing
// typed is echoed.
#include "klib/win.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>

namespace {

struct Outcome {
    int result = -2;
    std::string buffer;   // the 62 bytes after the call (filled with 'Z' before it)
    std::string screen;   // everything the terminal received
    int status = -1;
};

const std::string blank = "\x1b[80D" + std::string(48, ' ') + "\x1b[80D";
const char *const masks[3] = {"***", "**", "****"};

std::string stars(int n)
{
    std::string s;
    for (int i = 0; i < n; i++) s += masks[i % 3];
    return s;
}

// Reads whatever the terminal shows within `ms` milliseconds of quiet.
void read_for(int master, std::string &screen, int ms)
{
    char buf[512];
    struct pollfd p = {master, POLLIN, 0};
    while (poll(&p, 1, ms) > 0) {
        ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break;
        screen.append(buf, (size_t)n);
    }
}

// Runs the reader in a child on a fresh pseudo-terminal and types `typed` once the terminal is
// switched to no echo (hang_up: then closes the terminal instead of waiting for an answer).
Outcome type_password(const std::string &typed, const char *prompt, bool hang_up = false)
{
    Outcome o;
    int results[2];
    if (pipe(results) != 0) return o;
    int master;
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        close(results[0]);
        signal(SIGHUP, SIG_IGN);   // a hang-up then shows as the end of input
        char buffer[62];
        memset(buffer, 'Z', sizeof buffer);
        int r = win_get_password(buffer, prompt);
        fflush(stdout);
        if (write(results[1], &r, sizeof r) != sizeof r || write(results[1], buffer, sizeof buffer) != sizeof buffer)
            _exit(3);
        _exit(0);
    }
    close(results[1]);
    if (pid < 0) return o;
    // Typing starts only once the echo is off, as a person would see the prompt first.
    struct termios t;
    for (int i = 0; i < 500 && tcgetattr(master, &t) == 0 && (t.c_lflag & ECHO); i++) usleep(10000);
    read_for(master, o.screen, 50);
    if (write(master, typed.data(), typed.size()) != (ssize_t)typed.size()) o.screen += "(not typed)";
    if (hang_up) {
        read_for(master, o.screen, 100);
        close(master);
        master = -1;
    }
    char buffer[62];
    bool got = read(results[0], &o.result, sizeof o.result) == sizeof o.result &&
               read(results[0], buffer, sizeof buffer) == sizeof buffer;
    if (got) o.buffer.assign(buffer, sizeof buffer);
    if (master >= 0) {
        read_for(master, o.screen, 100);
        close(master);
    }
    close(results[0]);
    waitpid(pid, &o.status, 0);
    return o;
}

} // namespace

TEST(Password, TypedKeysAreMaskedAndKept)
{
    const std::string seventy(70, 'k');
    struct Case {
        std::string typed;
        const char *prompt;
        int result;
        std::string kept;
        std::string screen;
    } cases[] = {
        {"secret\r", nullptr, 6, "secret", "Enter password:  " + stars(6) + blank},
        {"ab\x7f\x7f" "c\n", "P> ", 1, "c",
         "P> " + stars(2) + "\b\b  \b\b" + "\b\b\b   \b\b\b" + stars(1) + blank},
        // Backspace with nothing typed shows nothing.
        {"\x7fx\r", "", 1, "x", stars(1) + blank},
        // The first 61 of 70 are kept; the rest show nothing.
        {seventy + "\r", "", 61, std::string(61, 'k'), stars(61) + blank},
        {"\r", "", 0, "", blank},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        Outcome o = type_password(c.typed, c.prompt);
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.result, c.result);
        ASSERT_EQ(o.buffer.size(), 62u);
        EXPECT_EQ(o.buffer.substr(0, (size_t)c.result + 1), c.kept + std::string(1, '\0'));
        EXPECT_EQ(o.screen, c.screen);
    }
}

TEST(Password, CancelWipesWhatWasTyped)
{
    struct Case {
        std::string typed;
        bool hang_up;
    } cases[] = {{"abc\x1b", false}, {"abc\x03", false}, {"abc", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        Outcome o = type_password(c.typed, "P> ", c.hang_up);
        // Ctrl-C is a key here, not a signal: the reader ends normally and restores the terminal.
        EXPECT_TRUE(WIFEXITED(o.status) && WEXITSTATUS(o.status) == 0);
        EXPECT_EQ(o.result, 0);
        EXPECT_EQ(o.buffer, std::string(3, '\0') + std::string(59, 'Z'));
        if (!c.hang_up) {
            EXPECT_EQ(o.screen, "P> " + stars(3) + "\r\n");
        }
        EXPECT_EQ(o.screen.find_first_of("abc"), std::string::npos);
    }
}

TEST(Password, NoTerminalGivesNothing)
{
    pid_t pid = fork();
    if (pid == 0) {
        setsid();   // no controlling terminal any more
        char buffer[62] = "untouched";
        int r = win_get_password(buffer, "");
        _exit(r == 0 && strcmp(buffer, "untouched") == 0 ? 0 : 1);
    }
    ASSERT_GT(pid, 0);
    int status = -1;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

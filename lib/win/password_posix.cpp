/* Password keys from the controlling terminal, in raw mode without echo. */
#include "win/password_internal.h"

#include <errno.h>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

int tty = -1;
struct termios saved;

} // namespace

int password_term_open(void)
{
    tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) return 0;
    struct termios raw;
    if (tcgetattr(tty, &saved) != 0) {
        close(tty);
        tty = -1;
        return 0;
    }
    raw = saved;
    /* Ctrl-C arrives as a key (cancel) instead of ending the program with the echo off. */
    raw.c_lflag &= ~(tcflag_t)(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(tty, TCSANOW, &raw) != 0) {
        close(tty);
        tty = -1;
        return 0;
    }
    return 1;
}

int password_term_key(void)
{
    unsigned char c;
    ssize_t n;
    while ((n = read(tty, &c, 1)) < 0 && errno == EINTR) {
    }
    if (n != 1) return -1;
    int key = c == 127 ? 8 : c == 10 ? 13 : c;
    *(volatile unsigned char *)&c = 0;
    return key;
}

void password_term_close(void)
{
    if (tty < 0) return;
    tcsetattr(tty, TCSANOW, &saved);
    close(tty);
    tty = -1;
}

/* The terminal on POSIX: a terminal understands ANSI sequences itself, so a recognised sequence is
 * passed on as written when the stream is a terminal and dropped otherwise (a file or a pipe gets
 * plain text, as a redirected stream does on Windows). There is no console to query: the cursor
 * calls fail. Password keys come from the controlling terminal in raw mode without echo. */
#include "platform/kplat.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

void kplat_console_text(FILE *stream, const char *text, size_t len)
{
    fwrite(text, 1, len, stream);
}

void kplat_console_sequence(FILE *stream, char final, int v1, int v2, const char *seq, size_t seqlen)
{
    (void)final;
    (void)v1;
    (void)v2;
    if (isatty(fileno(stream)))
        fwrite(seq, 1, seqlen, stream);
}

int kplat_console_size(FILE *stream, int32_t *rows, int32_t *columns)
{
    struct winsize ws;
    int fd = stream == stderr ? STDERR_FILENO : STDOUT_FILENO;
    if (ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0)
        return -1;
    *rows = ws.ws_row;
    *columns = ws.ws_col;
    return 0;
}

int kplat_console_cursor(FILE *, int32_t *, int32_t *)
{
    errno = ENOTTY;
    return -1;
}

int kplat_console_move(FILE *, int32_t, int32_t)
{
    errno = ENOTTY;
    return -1;
}

/* The terminal the keys come from and its settings before: one reader at a time. */
namespace {

int tty = -1;
struct termios saved;

} // namespace

int kplat_keys_open(void)
{
    tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) return -1;
    struct termios raw;
    if (tcgetattr(tty, &saved) != 0) {
        close(tty);
        tty = -1;
        return -1;
    }
    raw = saved;
    /* Ctrl-C arrives as a key (cancel) instead of ending the program with the echo off. */
    raw.c_lflag &= ~(tcflag_t)(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(tty, TCSANOW, &raw) != 0) {
        close(tty);
        tty = -1;
        return -1;
    }
    return 0;
}

int kplat_keys_next(void)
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

void kplat_keys_close(void)
{
    if (tty < 0) return;
    tcsetattr(tty, TCSANOW, &saved);
    close(tty);
    tty = -1;
}

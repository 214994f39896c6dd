/* POSIX terminal layer: a terminal understands the sequences itself, so a recognised sequence is
 * passed on as written when the stream is a terminal and dropped otherwise (a file or a pipe gets
 * plain text, as a redirected stream does on Windows). There is no console to query: the cursor
 * functions leave their results alone. */
#include <sys/ioctl.h>
#include <unistd.h>

#include "ansi/ansi_internal.h"
#include "klib/ansi.h"

void ansi_plat_text(FILE *stream, const char *text, size_t len)
{
    fwrite(text, 1, len, stream);
}

void ansi_plat_sequence(FILE *stream, char final, int v1, int v2, const char *seq, size_t seqlen)
{
    (void)final;
    (void)v1;
    (void)v2;
    if (isatty(fileno(stream)))
        fwrite(seq, 1, seqlen, stream);
}

int ansi_rows_cols(FILE *stream, int32_t *rows, int32_t *columns)
{
    *rows = -1;
    *columns = -1;
    struct winsize ws;
    int fd = stream == stderr ? STDERR_FILENO : STDOUT_FILENO;
    if (ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0)
        return 0;
    *rows = ws.ws_row;
    *columns = ws.ws_col;
    return 1;
}

void ansi_win32_get_cursor(FILE *stream, int32_t *column, int32_t *row)
{
    (void)stream;
    (void)column;
    (void)row;
}

void ansi_win32_cursor_position(FILE *stream, int32_t column, int32_t row)
{
    (void)stream;
    (void)column;
    (void)row;
}

/* ANSI-aware printing: a message is formatted into one buffer, then walked; plain text runs go to
 * the stream and each escape sequence is carried out by the platform layer (emulation on) or
 * dropped (emulation off, or a stream the platform cannot act on). */
#include "klib/ansi.h"

#include <string.h>

#include "klib/mem.h"
#include "klib/string.h"
#include "platform/kplat.h"

int ansi_on = 1;

/* The memory module's failure report, coloured and with the size in groups of three digits. */
static void mem_report(const char *name, uint64_t size, int terminated)
{
    char bytes[28];
    comma_print_u64(bytes, size);
    aprintf("\n\x1b[1m\x1b[31m\aCannot allocate enough memory for function %s.\x1b[0m\x1b[37m\n", name);
    aprintf("    \x1b[1m\x1b[31m(Needed %s bytes.)\x1b[0m\x1b[37m\n\n", bytes);
    if (terminated)
        aprintf("    \x1b[1m\x1b[31mProgram terminated.\x1b[0m\x1b[37m\n\n");
}

/* Installed when this printer is linked in, before main. */
[[maybe_unused]] static const bool mem_report_installed = (klm_mem_set_reporter(mem_report), true);

void ansi_set(int on)
{
    ansi_on = on;
}

static int is_digit(char c)
{
    return c >= '0' && c <= '9';
}

/* Reads up to three digits at *p into *value. Returns the number of digits (0 when none), or 4
 * when there are four or more, in which case *p stays at the first digit. */
static int read_number(const char **p, int *value)
{
    int n = 0;
    int v = 0;
    const char *s = *p;
    while (is_digit(s[n])) {
        if (n == 3)
            return 4;
        v = v * 10 + (s[n] - '0');
        n++;
    }
    if (n) {
        *value = v;
        *p = s + n;
    }
    return n;
}

/* Walks a formatted message, writing text and carrying out or dropping the sequences. */
static void interpret(FILE *stream, const char *buf, int emulate)
{
    const char *pending = buf;
    const char *s = buf;
    for (;;) {
        while (*s && *s != '\x1b')
            s++;
        if (!*s)
            break;
        if (s[1] != '[') {
            s++;            /* a lone escape character is ordinary text */
            continue;
        }
        const char *esc = s;
        const char *q = s + 2;
        int v[2] = {0, 0};
        int n = read_number(&q, &v[0]);
        if (n == 4) {
            s = q + 4;      /* left in the text as written */
            continue;
        }
        int have_first = n > 0;
        if (*q == ';') {
            q++;
            int m = read_number(&q, &v[have_first ? 1 : 0]);
            if (m == 4) {
                s = q + 4;
                continue;
            }
            while (*q == ';')
                q++;
        }
        if (esc > pending)
            kplat_console_text(stream, pending, static_cast<size_t>(esc - pending));
        char final = *q;
        if (!final) {
            pending = q;    /* cut off by the end of the text: dropped */
            break;
        }
        if (emulate) {
            if (strchr("ADHJKmsu", final))
                kplat_console_sequence(stream, final, v[0], v[1], esc,
                                   static_cast<size_t>(q + 1 - esc));
        } else if (final == 'D') {
            kplat_console_text(stream, "\n", 1);
        }
        s = pending = q + 1;
    }
    if (*pending)
        kplat_console_text(stream, pending, strlen(pending));
}

void ansi_write(FILE *stream, const char *text, size_t len)
{
    kplat_console_text(stream, text, len);
}

int avprintf(FILE *stream, const char *format, va_list args)
{
    /* A longer message is cut to what the buffer holds. */
    char buffer[ANSI_BUFSIZE];
    int n = vsnprintf(buffer, sizeof buffer, format, args);
    if (n < 0)
        return n;
    interpret(stream, buffer, ansi_on);
    return n;
}

int afprintf(FILE *stream, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int n = avprintf(stream, format, args);
    va_end(args);
    return n;
}

int aprintf(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int n = avprintf(stdout, format, args);
    va_end(args);
    return n;
}

int nprintf(FILE *stream, const char *format, ...)
{
    if (!stream)
        return -1;
    va_list args;
    va_start(args, format);
    int n = vfprintf(stream, format, args);
    va_end(args);
    return n;
}

int nprintf2(FILE *first, FILE *second, const char *format, ...)
{
    int n = -1;
    FILE *streams[2] = {first, second};
    for (FILE *f : streams) {
        if (!f)
            continue;
        va_list args;
        va_start(args, format);
        n = vfprintf(f, format, args);
        va_end(args);
    }
    return n;
}

int ansi_rows_cols(FILE *stream, int32_t *rows, int32_t *columns)
{
    *rows = -1;
    *columns = -1;
    return kplat_console_size(stream, rows, columns) == 0;
}

/* Without a console (POSIX, or a redirected stream) the results are left alone. */
void ansi_win32_get_cursor(FILE *stream, int32_t *column, int32_t *row)
{
    kplat_console_cursor(stream, column, row);
}

void ansi_win32_cursor_position(FILE *stream, int32_t column, int32_t row)
{
    kplat_console_move(stream, column, row);
}

/* The console on Windows: ANSI sequences become console calls on the console of standard output
 * or standard error; text runs to a console are written as UTF-16 (the C runtime's byte output
 * shows UTF-8 as mojibake there); everything else passes as bytes. Password keys come from the
 * console's key reader. */
#include "platform/kplat.h"

#include <windows.h>

#include <conio.h>
#include <string.h>

/* UTF-16 units converted per console call. */
#define CONSOLE_PIECE 8000

/* ANSI colour 0-7 (black, red, green, yellow, blue, magenta, cyan, white) to the console's
 * colour bits (blue 1, green 2, red 4). */
static const WORD translate[8] = {0, 4, 2, 6, 1, 5, 3, 7};

static int saved_col, saved_row;

/* The console handle of the stream: only standard output and standard error have one. */
static HANDLE console_of(FILE *stream, const char *who)
{
    DWORD which;
    if (stream == stdout)
        which = STD_OUTPUT_HANDLE;
    else if (stream == stderr)
        which = STD_ERROR_HANDLE;
    else
        return nullptr;
    HANDLE h = GetStdHandle(which);
    if (h == INVALID_HANDLE_VALUE) {
        static const char tail[] = ":  get handle failed.\n";
        fwrite(who, 1, strlen(who), stderr);
        fwrite(tail, 1, sizeof tail - 1, stderr);
        return nullptr;
    }
    /* Text written before the sequence must be on the console before the call acts. */
    fflush(stream);
    return h;
}

static int screen_info(HANDLE h, CONSOLE_SCREEN_BUFFER_INFO *info)
{
    return h && GetConsoleScreenBufferInfo(h, info);
}

static void move_to(HANDLE h, int column, int row)
{
    COORD c;
    c.X = static_cast<SHORT>(column);
    c.Y = static_cast<SHORT>(row);
    SetConsoleCursorPosition(h, c);
}

void kplat_console_text(FILE *stream, const char *text, size_t len)
{
    HANDLE h = nullptr;
    DWORD mode;
    if (stream == stdout)
        h = GetStdHandle(STD_OUTPUT_HANDLE);
    else if (stream == stderr)
        h = GetStdHandle(STD_ERROR_HANDLE);
    if (h && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode)) {
        fflush(stream);
        wchar_t wide[CONSOLE_PIECE];
        while (len > 0) {
            /* A piece that fits the buffer, never cut inside a character. */
            size_t n = len < CONSOLE_PIECE ? len : CONSOLE_PIECE;
            if (n < len)
                while (n > 1 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
                    n--;
            int w = MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(n), wide, CONSOLE_PIECE);
            DWORD written;
            if (w <= 0 || !WriteConsoleW(h, wide, static_cast<DWORD>(w), &written, nullptr))
                break;  /* the rest goes out as bytes */
            text += n;
            len -= n;
        }
        if (len == 0)
            return;
    }
    fwrite(text, 1, len, stream);
}

int kplat_console_cursor(FILE *stream, int32_t *column, int32_t *row)
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!screen_info(console_of(stream, "ansi_win32_get_cursor"), &info))
        return -1;
    *column = info.dwCursorPosition.X;
    *row = info.dwCursorPosition.Y;
    return 0;
}

int kplat_console_move(FILE *stream, int32_t column, int32_t row)
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    HANDLE h = console_of(stream, "ansi_win32_cursor_position");
    if (!screen_info(h, &info))
        return -1;
    move_to(h, column, row);
    return 0;
}

static void cursor_up(FILE *stream, int n)
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    HANDLE h = console_of(stream, "ansi_win32_cursor_up");
    if (!screen_info(h, &info))
        return;
    int row = info.dwCursorPosition.Y - n;
    move_to(h, info.dwCursorPosition.X, row < 0 ? 0 : row);
}

static void cursor_left(FILE *stream, int n)
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    HANDLE h = console_of(stream, "ansi_win32_cursor_left");
    if (!screen_info(h, &info))
        return;
    int col = info.dwCursorPosition.X - n;
    move_to(h, col < 0 ? 0 : col, info.dwCursorPosition.Y);
}

static void clear(FILE *stream)
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    HANDLE h = console_of(stream, "ansi_win32_clear");
    if (!screen_info(h, &info))
        return;
    COORD home = {0, 0};
    DWORD done;
    FillConsoleOutputCharacterA(h, ' ', 10000, home, &done);
    FillConsoleOutputAttribute(h, info.wAttributes, 10000, home, &done);
    SetConsoleCursorPosition(h, home);
}

static void erase_end_line(FILE *stream)
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    HANDLE h = console_of(stream, "ansi_win32_erase_end_line");
    if (!screen_info(h, &info))
        return;
    SHORT n = static_cast<SHORT>(info.srWindow.Right + 1 - info.dwCursorPosition.X);
    if (n <= 0)
        return;
    char blankline[256];
    if (n > static_cast<SHORT>(sizeof blankline - 1))
        n = sizeof blankline - 1;
    memset(blankline, ' ', static_cast<size_t>(n));
    blankline[n] = '\0';
    DWORD done;
    WriteConsoleA(h, blankline, static_cast<DWORD>(n), &done, nullptr);
    SetConsoleCursorPosition(h, info.dwCursorPosition);
}

static void setcolor(FILE *stream, int v)
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    HANDLE h = console_of(stream, "ansi_win32_setcolor");
    if (!screen_info(h, &info))
        return;
    WORD a = info.wAttributes;
    if (v == 1)
        a |= FOREGROUND_INTENSITY;
    else if (v == 0)
        a &= static_cast<WORD>(~FOREGROUND_INTENSITY);
    else if (v >= 30 && v <= 37)
        a = static_cast<WORD>((a & ~7) | translate[v - 30]);
    else if (v >= 40 && v <= 47)
        a = static_cast<WORD>((a & ~0x70) | (translate[v - 40] << 4));
    if (!SetConsoleTextAttribute(h, a)) {
        static const char msg[] = "ansi_win32_setcolor:  color set failed.\n";
        fwrite(msg, 1, sizeof msg - 1, stderr);
    }
}

void kplat_console_sequence(FILE *stream, char final, int v1, int v2, const char *seq, size_t seqlen)
{
    (void)seq;
    (void)seqlen;
    switch (final) {
    case 'A': cursor_up(stream, v1); break;
    case 'D': cursor_left(stream, v1); break;
    case 'H': kplat_console_move(stream, v2, v1); break;
    case 'J': clear(stream); break;
    case 'K': erase_end_line(stream); break;
    case 'm': setcolor(stream, v1); break;
    case 's': kplat_console_cursor(stream, &saved_col, &saved_row); break;
    case 'u': kplat_console_move(stream, saved_col, saved_row); break;
    default: break;
    }
}

int kplat_console_size(FILE *stream, int32_t *rows, int32_t *columns)
{
    HANDLE h = GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (h == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(h, &info))
        return -1;
    *rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    *columns = info.srWindow.Right - info.srWindow.Left + 1;
    return 0;
}

int kplat_keys_open(void)
{
    /* Without a console the key reader would have nothing to read. */
    HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
    if (in == INVALID_HANDLE_VALUE) return -1;
    DWORD mode;
    int ok = GetConsoleMode(in, &mode) != 0;
    CloseHandle(in);
    return ok ? 0 : -1;
}

int kplat_keys_next(void)
{
    int c = _getch();
    return c == EOF ? -1 : c;
}

void kplat_keys_close(void)
{
}

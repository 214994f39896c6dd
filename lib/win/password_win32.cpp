/* Password keys from the console. */
#include "win/password_internal.h"

#include <windows.h>
#include <conio.h>
#include <stdio.h>

int password_term_open(void)
{
    /* Without a console the key reader would have nothing to read. */
    HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
    if (in == INVALID_HANDLE_VALUE) return 0;
    DWORD mode;
    int ok = GetConsoleMode(in, &mode) != 0;
    CloseHandle(in);
    return ok;
}

int password_term_key(void)
{
    int c = _getch();
    return c == EOF ? -1 : c;
}

void password_term_close(void)
{
}

/* Finding other programs' windows and posting typed text, keys and clicks to them. Nothing here
 * waits for the target: every message is posted. */
#include "klib/ansi.h"
#include "klib/kfile.h"
#include "klib/mem.h"
#include "klib/win.h"
#include "platform/kplat.h"
#include "win/uitext_internal.h"

#include <windows.h>

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

/* Search state, for one thread at a time. */
char winname[512];      /* title pattern of win_find_window */
HWND targetwin1;        /* its hit */
char findtitle[256];    /* title prefix of win_click_button */
HWND targetwin;         /* its hit */
char childprefix[256];  /* button text prefix */
HWND targetchild;

/* PC keyboard scan codes (set 1, US layout). */
const int codea[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                       49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
const int codeb[10] = {11, 2, 3, 4, 5, 6, 7, 8, 9, 10};

/* The window's title as UTF-8, at most `units` UTF-16 units of it. */
void title_of(HWND w, char *dst, int size, int units)
{
    wchar16 wide[256];
    int n = GetWindowTextW(w, (wchar_t *)wide, units + 1);
    win__ui_narrow(dst, size, wide, n > 0 ? n : 0);
}

BOOL CALLBACK match_pattern(HWND w, LPARAM)
{
    if (targetwin1) return TRUE;
    char title[1024];
    title_of(w, title, sizeof title, 255);
    if (kfile_unix_style_match(winname, title)) targetwin1 = w;
    return TRUE;
}

bool begins_with(const char *text, const char *prefix)
{
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

BOOL CALLBACK match_prefix(HWND w, LPARAM)
{
    if (targetwin) return TRUE;
    char title[1024];
    title_of(w, title, sizeof title, 254);
    if (begins_with(title, findtitle)) targetwin = w;
    return TRUE;
}

BOOL CALLBACK match_child(HWND w, LPARAM)
{
    if (targetchild) return TRUE;
    char title[1024];
    title_of(w, title, sizeof title, 254);
    if (begins_with(title, childprefix)) targetchild = w;
    return TRUE;
}

void copy_bounded(char *dst, size_t size, const char *src)
{
    size_t n = strlen(src);
    if (n > size - 1) n = size - 1;
    memcpy(dst, src, n);
    dst[n] = '\0';
}

void post(HWND w, UINT message, WPARAM wparam, LPARAM lparam)
{
    PostMessageW(w, message, wparam, lparam);
}

} // namespace

void *win_find_window(const char *pattern)
{
    copy_bounded(winname, 256, pattern);
    targetwin1 = nullptr;
    EnumWindows(match_pattern, 0);
    return targetwin1;
}

void *win_start_app_get_win(const char *command, const char *pattern, double wait, int tries,
                            FILE *messages)
{
    /* Through the interpreter as the shell commands run (its outer quotes taken off alone, so
     * a quoted program with quoted arguments arrives whole), on our own streams. */
    char program[KFILE_PATHMAX];
    char *line = nullptr;
    int rc = kplat_shell_line(command ? command : "", program, &line);
    if (rc == -2) {
        void *p = nullptr;
        klm_mem_alloc_warn(&p, UINT64_C(1) << 32, "win_start_app_get_win", 10);
    }
    if (rc != 0) return nullptr;
    win_run_wait(program, line, nullptr, "", "");
    free(line);
    DWORD ms = wait > 0 ? (DWORD)(wait * 1000) : 0;
    for (int look = 1; look <= tries; look++) {
        HWND found = (HWND)win_find_window(pattern);
        Sleep(ms);
        if (found) return found;
        if (look >= 3) nprintf(messages, "Could not find window '%s'.\n", pattern);
    }
    return nullptr;
}

int win_click_button(const char *window_prefix, const char *button_prefix)
{
    copy_bounded(findtitle, sizeof findtitle, window_prefix);
    targetwin = nullptr;
    EnumWindows(match_prefix, 0);
    if (!targetwin) return -1;
    copy_bounded(childprefix, sizeof childprefix, button_prefix);
    targetchild = nullptr;
    EnumChildWindows(targetwin, match_child, 0);
    if (!targetchild) return -2;
    post(targetchild, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(1, 1));
    post(targetchild, WM_LBUTTONUP, 0, MAKELPARAM(1, 1));
    return 0;
}

void win_send_string(void *window, const char *text)
{
    HWND w = (HWND)window;
    const signed char *s = (const signed char *)text;
    while (*s) {
        int c = (unsigned char)*s;
        if (c == 1) {
            /* A cut-off command ends the text rather than reading past its terminator. */
            if (!s[1] || !s[2]) break;
            LPARAM at = (LPARAM)((intptr_t)s[2] * 65536 | ((intptr_t)s[1] & 0xFFFF));
            post(w, WM_LBUTTONDOWN, MK_LBUTTON, at);
            post(w, WM_NCHITTEST, 0, at);
            post(w, WM_LBUTTONUP, 0, at);
            s += 3;
            continue;
        }
        if (c == 2) {
            if (!s[1]) break;
            post(w, WM_COMMAND, (WPARAM)(((intptr_t)s[1] & 0xFFFF) | 0x10000), 0);
            s += 2;
            continue;
        }
        if (c == '\t') {
            post(w, WM_KEYDOWN, 9, 0xF0001);
            post(w, WM_CHAR, 9, 0xF0001);
        } else if (c == '.') {
            post(w, WM_CHAR, '.', 0x340001);
        } else if (c == '\n' || c == '\r') {
            post(w, WM_CHAR, 13, 0x1C0001);
        } else if (c < 128 && isalpha(c)) {
            post(w, WM_CHAR, c, (codea[toupper(c) - 'A'] << 16) | 1);
        } else if (c < 128 && isdigit(c)) {
            post(w, WM_CHAR, c, (codeb[c - '0'] << 16) | 1);
        }
        s++;
    }
}

void win_send_keystrokes(void *window, const char *text)
{
    HWND w = (HWND)window;
    for (const unsigned char *s = (const unsigned char *)text; *s; s++) {
        int c = *s, k, scan;
        if (c < 128 && isalpha(c)) {
            k = toupper(c);
            scan = codea[k - 'A'];
        } else if (c < 128 && isdigit(c)) {
            k = c;
            scan = codeb[c - '0'];
        } else {
            switch (c) {
            case '\n': case '\r': k = 13; scan = 28; c = 13; break;
            case ' ': k = 32; scan = 57; break;
            case 27: k = 27; scan = 1; break;
            case ',': k = 0xBC; scan = 51; break;
            case '.': k = 0xBE; scan = 52; break;
            case '-': k = 0xBD; scan = 12; break;
            case '/': k = 0xBF; scan = 53; break;
            default:
                aprintf("ERROR!  Do not know how to send character 0x%02X (%c).\n", c, c);
                fflush(stdout);
                exit(10);
            }
        }
        LPARAM data = ((LPARAM)scan << 16) | 1;
        post(w, WM_KEYDOWN, (WPARAM)k, data);
        post(w, WM_CHAR, (WPARAM)c, data);
        post(w, WM_KEYUP, (WPARAM)k, data | 0xC0000000);
    }
}

int win_send_key(void *window, int key_code, int character, intptr_t key_data)
{
    HWND w = (HWND)window;
    PostMessageW(w, WM_KEYDOWN, (WPARAM)key_code, key_data);
    if (character >= 0) PostMessageW(w, WM_CHAR, (WPARAM)character, key_data);
    return PostMessageW(w, WM_KEYUP, (WPARAM)key_code, key_data | 0xC0000000) != 0;
}

int win_send_close(void *window)
{
    return PostMessageW((HWND)window, WM_CLOSE, 0, 0) != 0;
}

int win_send_message(void *window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    return PostMessageW((HWND)window, message, wparam, lparam) != 0;
}

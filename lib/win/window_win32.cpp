/* Simple windows of our own, each served by its own thread and message loop. */
#include "klib/ansi.h"
#include "klib/mem.h"
#include "klib/string.h"
#include "klib/win.h"
#include "win/uitext_internal.h"
#include "win/window_internal.h"

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>

namespace {

const int maxwin = 4;

/* The calling thread fills a record before it starts the record's thread; after that the thread
 * writes only the two atomic fields (window once, in use at its end) and the caller reads them. */
struct NEWWIN {
    std::atomic<int32_t> in_use;
    int32_t x, y, width, height;
    int32_t scroll_bars;
    char title[KFILE_PATHMAX];
    WNDPROC procedure;
    std::atomic<HWND> window;
    WNDCLASSEXW wc;
    HWND created;
    HWND owner;
    HINSTANCE instance;
    MSG msg;
    DWORD thread_id;
    HANDLE thread;
    DWORD style;
    std::atomic<int32_t> failed;   /* the window could not be made; the thread has ended */
};

NEWWIN newwin[maxwin];
uint32_t callcount = 0;

/* How long win_create waits for a window, and win_destroy for its thread. */
const int create_wait_ms = 10000;
const DWORD destroy_wait_ms = 5000;

DWORD WINAPI window_thread(LPVOID parameter)
{
    NEWWIN *n = (NEWWIN *)parameter;
    n->instance = GetModuleHandleW(nullptr);
    if (n->width < 0) n->width = 640;
    if (n->height < 0) n->height = 480;

    wchar16 title[KFILE_PATHMAX];
    utf8_to_utf16(title, n->title, KFILE_PATHMAX);
    memset(&n->wc, 0, sizeof n->wc);
    n->wc.cbSize = sizeof n->wc;
    n->wc.style = CS_HREDRAW | CS_VREDRAW;
    n->wc.lpfnWndProc = n->procedure ? n->procedure : (WNDPROC)win_defcallback;
    n->wc.hInstance = n->instance;
    n->wc.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
    n->wc.lpszClassName = (const wchar_t *)title;
    /* A class of that name may be left by an earlier window with the same title. */
    RegisterClassExW(&n->wc);

    n->style = n->scroll_bars ? WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_HSCROLL : WS_OVERLAPPEDWINDOW;
    n->created = CreateWindowExW(0, (const wchar_t *)title, (const wchar_t *)title, n->style, n->x,
                                 n->y, n->width, n->height, n->owner, nullptr, n->instance, nullptr);
    if (!n->created) {
        UnregisterClassW((const wchar_t *)title, n->instance);
        n->failed = 1;
        n->in_use = 0;
        return 1;
    }
    ShowWindow(n->created, SW_SHOWNOACTIVATE);
    UpdateWindow(n->created);
    SetWindowTextW(n->created, (const wchar_t *)title);
    n->window = n->created;

    BOOL got;
    while ((got = GetMessageW(&n->msg, nullptr, 0, 0)) != 0 && got != -1) {
        TranslateMessage(&n->msg);
        DispatchMessageW(&n->msg);
    }
    /* Ended by a quit message posted to the thread rather than by the window's own destruction:
     * only this thread may destroy its window. */
    if (IsWindow(n->created)) DestroyWindow(n->created);
    UnregisterClassW((const wchar_t *)title, n->instance);
    DWORD code = got == -1 ? 1 : (DWORD)n->msg.wParam;
    n->in_use = 0;
    return code;
}

NEWWIN *record_of(HWND window)
{
    for (int i = 0; i < maxwin; i++)
        if (newwin[i].in_use && newwin[i].window == window && window) return &newwin[i];
    return nullptr;
}

} // namespace

static int fail_thread = 0;

void win__create_test_fail_thread(int on)
{
    fail_thread = on;
}

void *win_create(const char *title, int32_t x, int32_t y, int32_t width, int32_t height,
                 int scroll_bars, WIN_WINPROC procedure)
{
    if (callcount++ == 0)
        for (int i = 0; i < maxwin; i++) newwin[i].in_use = 0;
    NEWWIN *n = nullptr;
    for (int i = 0; i < maxwin && !n; i++)
        if (!newwin[i].in_use) n = &newwin[i];
    if (!n) {
        aprintf("win_create() out of NEWWIN structures!  Max = %d.\n", maxwin);
        fflush(stdout);
        exit(10);
    }
    /* The thread of an earlier window in this record has ended (it cleared in use last). */
    if (n->thread) {
        WaitForSingleObject(n->thread, destroy_wait_ms);
        CloseHandle(n->thread);
        n->thread = nullptr;
    }
    n->in_use = 1;
    n->failed = 0;
    n->x = x;
    n->y = y;
    n->width = width;
    n->height = height;
    n->scroll_bars = scroll_bars;
    size_t len = strlen(title);
    if (len > KFILE_PATHMAX - 1) len = KFILE_PATHMAX - 1;
    memcpy(n->title, title, len);
    n->title[len] = '\0';
    n->procedure = (WNDPROC)procedure;
    n->owner = GetActiveWindow();
    n->window = nullptr;
    n->created = nullptr;

    n->thread = fail_thread ? nullptr
                                       : CreateThread(nullptr, 0, window_thread, n, 0, &n->thread_id);
    if (!n->thread) {
        aprintf("Error creating new thread in win_create()!\n");
        fflush(stdout);
        exit(11);
    }
    /* Bounded: a window that cannot be made (or never appears) must not hang the caller. */
    for (int waited = 0; waited < create_wait_ms; waited += 100) {
        HWND w = n->window;
        if (w) return w;
        if (n->failed) return nullptr;
        Sleep(100);
    }
    return n->window;
}

intptr_t win_defcallback(void *window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    switch (message) {
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WM_CHAR:
        if (wparam == 27) PostQuitMessage(0);
        return 0;
    case WM_CREATE:
        return 0;
    default:
        return DefWindowProcW((HWND)window, message, wparam, lparam);
    }
}

int win_still_open(void *window)
{
    return record_of((HWND)window) ? 1 : 0;
}

int win_update(void *window)
{
    return UpdateWindow((HWND)window) != 0;
}

int win_set_foreground(void *window)
{
    return SetForegroundWindow((HWND)window) != 0;
}

void *win_activewin(void)
{
    return GetActiveWindow();
}

int win_destroy(void *window)
{
    HWND w = (HWND)window;
    if (GetWindowThreadProcessId(w, nullptr) == GetCurrentThreadId()) {
        int ok = DestroyWindow(w) != 0;
        PostQuitMessage(0);
        return ok;
    }
    /* Another thread's window: only that thread can destroy it, so one of ours is asked to leave
     * its loop (which destroys the window), and waited for within a bound. */
    NEWWIN *n = record_of(w);
    if (!n) return 0;
    PostThreadMessageW(n->thread_id, WM_QUIT, 0, 0);
    WaitForSingleObject(n->thread, destroy_wait_ms);
    return !IsWindow(w);
}

/* Threads on Windows: the handle is the platform's thread handle. */
#include "klib/win.h"

#include <windows.h>

#include <new>

namespace {
// CreateThread passes one pointer, so the start function and its parameter travel together in a
// heap block.
struct Start {
    uint32_t (*start)(void *);
    void *parameter;
};
}

static DWORD WINAPI trampoline(LPVOID p)
{
    // The copy is taken before the block is freed; from CreateThread's success on, the thread owns
    // the block.
    Start s = *(Start *)p;
    delete (Start *)p;
    return s.start(s.parameter);
}

void *win_thread_create(uint32_t (*start)(void *), void *parameter)
{
    Start *s = new (std::nothrow) Start{start, parameter};
    if (!s) return nullptr;
    HANDLE h = CreateThread(nullptr, 0, trampoline, s, 0, nullptr);
    // No thread started, so nobody else frees the block.
    if (!h) delete s;
    return h;
}

int win_thread_join(void *thread, uint32_t *exit_code)
{
    DWORD code = 0;
    int ok = WaitForSingleObject((HANDLE)thread, INFINITE) == WAIT_OBJECT_0
             && GetExitCodeThread((HANDLE)thread, &code);
    // The handle is closed whether or not the wait succeeded; the exit code is stored only on
    // success.
    CloseHandle((HANDLE)thread);
    if (ok && exit_code) *exit_code = code;
    return ok;
}

int win_thread_close(void *thread)
{
    return CloseHandle((HANDLE)thread) ? 1 : 0;
}

int win_thread_terminate(void *thread, uint32_t exit_code)
{
    // On failure the handle stays open for the caller.
    if (!TerminateThread((HANDLE)thread, exit_code)) return 0;
    CloseHandle((HANDLE)thread);
    return 1;
}

void win_thread_exit(uint32_t exit_code)
{
    ExitThread(exit_code);
}

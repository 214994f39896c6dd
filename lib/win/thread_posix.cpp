/* Threads on POSIX: the handle is a record holding a standard thread. The result lives apart,
 * shared with the thread, so that a released handle never leaves the thread writing into freed
 * memory. */
#include "klib/win.h"

#include <pthread.h>

#include <memory>
#include <new>
#include <thread>

namespace {
struct Thread {
    std::thread thread;
    std::shared_ptr<uint32_t> result;
};
/* Where the thread running here keeps its result, for win_thread_exit; null in a thread that
 * win_thread_create did not start. */
thread_local uint32_t *own_result;
}

void *win_thread_create(uint32_t (*start)(void *), void *parameter)
{
    try {
        std::unique_ptr<Thread> t(new Thread);
        t->result = std::make_shared<uint32_t>(0);
        std::shared_ptr<uint32_t> result = t->result;
        t->thread = std::thread([start, parameter, result] {
            own_result = result.get();
            *result = start(parameter);
        });
        return t.release();
    } catch (...) {   /* no memory, or no thread to be had */
        return nullptr;
    }
}

int win_thread_join(void *thread, uint32_t *exit_code)
{
    Thread *t = (Thread *)thread;
    int ok = 0;
    try {
        t->thread.join();
        ok = 1;
    } catch (...) {
        if (t->thread.joinable()) t->thread.detach();
    }
    if (ok && exit_code) *exit_code = *t->result;
    delete t;
    return ok;
}

int win_thread_close(void *thread)
{
    Thread *t = (Thread *)thread;
    if (t->thread.joinable()) t->thread.detach();
    delete t;
    return 1;
}

/* Ending a thread from outside would leave its locks held and its memory lost. */
int win_thread_terminate(void *, uint32_t)
{
    return 0;
}

void win_thread_exit(uint32_t exit_code)
{
    if (own_result) *own_result = exit_code;
    pthread_exit(nullptr);   /* unwinds the thread's frames: the result record stays alive */
}

/* The fault build's set-up (TWINLIFT_FAULTS, the same sources otherwise): at start, TWINLIFT_FAULT
 * sets entries of the platform layer's system-call table.
 *
 *   <step>:<fail|abort|pause>[:<move>]  after that step (twinlift_steps.h names them) of that move
 *       (counted from 1, default 1) the step counts as failed; or the process ends at once (status
 *       86, nothing flushed, like a kill); or it creates the file TWINLIFT_PAUSE names and waits
 *       until that file is gone (so a test can change the trees at that moment).
 *   oom:<n>           the n-th allocation fails.
 *   call:<name>:<n>   the n-th call of the system call <name> fails as the system would fail it.
 *   count             every system call is counted; at exit one line "call <name> <count>" per
 *                     call made goes to standard error.
 * The hooks allocate nothing: they run inside the allocator's own entry. */
#include "twinlift_internal.h"

#ifdef TWINLIFT_FAULTS
#include "platform/kplat.h"
#include "platform/syscall.h"
#include "twinlift_steps.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <thread>

/* What TWINLIFT_FAULT asked for; a test seam, so kept in one record of the file. */
static struct {
    int step = -1, move = 1;
    char action[8] = "";
    const char *pause = nullptr;
    char call[64] = "";
    long nth = 0, seen = 0;
    const char *names[256] = {};
    long counts[256] = {};
} fault;

static int step_fault(int step, int number)
{
    if (step != fault.step || number != fault.move) return 0;
    if (strcmp(fault.action, "abort") == 0) _Exit(86);
    if (strcmp(fault.action, "pause") == 0 && fault.pause) {
        kplat_close(kplat_file_create(KPLAT_CWD, fault.pause));
        KPLAT_STAT st;
        while (kplat_stat(fault.pause, 0, &st) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return strcmp(fault.action, "fail") == 0;
}

/* The gate of "oom" and "call": the n-th call of the one gated name fails. */
static int nth_call_fails(const char *name)
{
    return strcmp(name, fault.call) == 0 && ++fault.seen == fault.nth;
}

static int count_call(const char *name)
{
    for (int i = 0; i < 256 && fault.names[i]; i++)
        if (strcmp(fault.names[i], name) == 0) {
            fault.counts[i]++;
            break;
        }
    return 0;
}

static void print_counts(void)
{
    for (int i = 0; i < 256 && fault.names[i]; i++)
        if (fault.counts[i]) fprintf(stderr, "call %s %ld\n", fault.names[i], fault.counts[i]);
}

/* Puts every call that can fail behind the gate. */
static void gate_all(void)
{
    int i = 0;
    for (const char *n = kplat__syscall_next(nullptr); n && i < 256; n = kplat__syscall_next(n)) {
        kplat__syscall_ptr gated = kplat__syscall_gated(n);
        if (!gated) continue;
        kplat__syscall_set(n, gated);
        fault.names[i++] = n;
    }
}

void tl_install_faults(void)
{
    const char *spec = getenv("TWINLIFT_FAULT");
    if (!spec) return;
    if (strcmp(spec, "count") == 0) {
        gate_all();
        kplat__syscall_set("gate", (kplat__syscall_ptr)count_call);
        atexit(print_counts);
        return;
    }
    if (sscanf(spec, "oom:%ld", &fault.nth) == 1) {
        strcpy(fault.call, "malloc");
    } else if (sscanf(spec, "call:%63[^:]:%ld", fault.call, &fault.nth) != 2) {
        char step[32] = "";
        if (sscanf(spec, "%31[a-z-]:%7[a-z]:%d", step, fault.action, &fault.move) < 2) return;
        for (int k = 0; k < TL_STEP_COUNT; k++)
            if (strcmp(step, TL_STEP_NAMES[k]) == 0) fault.step = k;
        fault.pause = getenv("TWINLIFT_PAUSE");
        kplat__syscall_set("step", (kplat__syscall_ptr)step_fault);
        return;
    }
    kplat__syscall_set(fault.call, kplat__syscall_gated(fault.call));
    kplat__syscall_set("gate", (kplat__syscall_ptr)nth_call_fails);
}
#else
void tl_install_faults(void) {}
#endif

/* The launch ring and the launchers' shared steps; the platform halves live in launch_win32.cpp
 * and launch_posix.cpp. Not a public header. */
#ifndef WIN_LAUNCH_INTERNAL_H
#define WIN_LAUNCH_INTERNAL_H

#include <stdint.h>

#include <string>
#include <vector>

#include "klib/mem.h"
#include "platform/kplat.h"

#define LAUNCH_SLOTS 32
/* The exit code reported while a process runs (Windows' STILL_ACTIVE). */
#define LAUNCH_STILL_ACTIVE 259u
/* Command lines of the text launchers: 511 bytes and the terminator. */
#define LAUNCH_LINEMAX 512

/* The slot the next ring launch takes (moving the ring on); the platform releases what the slot
 * held before. */
int32_t win__launch_take_slot(void);
/* The slot a caller's argument names: modulo 32, a negative one the most recent launch; -1 when
 * nothing was launched yet. */
int32_t win__launch_slot_of(int32_t slot);

/* '"<program>" <arguments>' (separator "" for the redirecting launcher: a space only when there
 * are arguments) into a LAUNCH_LINEMAX buffer: 0, or -1 (the line emptied) when it does not fit
 * or the program's name holds a double quote. */
int win__launch_format_line(char *line, const char *program, const char *arguments, int always_space);

/* What one launch asks of the platform. */
struct LaunchRequest {
    const char *program;        /* the program file (UTF-8) */
    const char *line;           /* the whole command line, program name first */
    const std::vector<std::string> *args;  /* separate arguments (program name not included), or
                                            * null: POSIX splits `line` after the program */
    int inherit;                /* inherit our handles (without redirection) */
    int detached;
    const char *folder;         /* working folder, null or empty for ours */
    int show_mode;
    uint32_t creation_flags;    /* extra Windows creation flags (priority) */
    const char *in, *out, *err; /* redirection files, null or empty for none */
    int redirect;               /* the standard streams are set (redirected or ours) */
    uint32_t *wait_code;        /* non-null: wait for the process to end; its exit code here */
};

/* Starts a process for the request; with a slot >= 0 it is recorded there (the slot's stream
 * files included), otherwise nothing is kept (after the wait, when one is asked). The process
 * id, or 0. */
uint32_t win__launch_os_start(const LaunchRequest *req, int32_t slot);
/* Releases what a slot holds (before its reuse). */
void win__launch_os_release(int32_t slot);
/* Windows: records in a slot a process started by win_createprocess_utf8 (`process`, its
 * PROCESS_INFORMATION; the slot owns its handles from then on). */
void win__launch_os_adopt(int32_t slot, const void *process);

/* Opens the request's redirection files into files[0..2] (standard input, output, errors),
 * KPLAT_NOFD where none is asked, none of them inherited (the child gets copies). Input is read;
 * output and errors are emptied and then written at their end, shared with other writers, and
 * when the two name one file (by its identity, however it was spelled) files[2] is files[1].
 * -1 when one cannot be opened (a folder cannot): every entry is then KPLAT_NOFD. */
int win__launch_open_streams(const LaunchRequest *req, kplat_fd files[3]);

/* The memory module's report for an allocation that failed inside the standard library; ends
 * the program with status 10. */
static inline void win__launch_out_of_memory(const char *name)
{
    void *p = nullptr;
    klm_mem_alloc_warn(&p, UINT64_C(1) << 32, name, 10);   /* refused: reports and ends */
}

#endif

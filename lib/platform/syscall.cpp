/* The system-call table's registry: the tables of the platform files, searched by name, and the
 * entries every build shares (the allocator and the hooks). */
#include "platform/syscall.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

/* The platform files' tables; a new file adds its own here (see syscall.h). */
extern KPLAT__SYSCALL kplat__sys_os[];      /* kplat_posix.cpp / kplat_win32.cpp */
extern KPLAT__SYSCALL kplat__sys_stream[];  /* stream_posix.cpp / stream_win32.cpp */
extern KPLAT__SYSCALL kplat__sys_open[];    /* open_posix.cpp / open_win32.cpp */
extern KPLAT__SYSCALL kplat__sys_files[];   /* files_posix.cpp / files_win32.cpp */
extern KPLAT__SYSCALL kplat__sys_hold[];    /* hold_posix.cpp / hold_win32.cpp */

static int no_gate(const char *) { return 0; }
static int no_step(int, int) { return 0; }

#define COMMON_CALLS(X) X(malloc, malloc, void *, (size_t n), (n), (errno = ENOMEM, nullptr))
KPLAT__SYSCALLS(kplat__sys_common, COMMON_CALLS)

/* The hooks and the calls that cannot fail have no gated form. */
static KPLAT__SYSCALL hooks[] = {
    {"free", (kplat__syscall_ptr)free, (kplat__syscall_ptr)free, nullptr},
    {"gate", (kplat__syscall_ptr)no_gate, (kplat__syscall_ptr)no_gate, nullptr},
    {"step", (kplat__syscall_ptr)no_step, (kplat__syscall_ptr)no_step, nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};
enum { HOOK_FREE, HOOK_GATE, HOOK_STEP };

static KPLAT__SYSCALL *const tables[] = {kplat__sys_common, hooks, kplat__sys_os, kplat__sys_stream, kplat__sys_open,
                                                kplat__sys_files, kplat__sys_hold};

static KPLAT__SYSCALL *find(const char *name)
{
    if (!name) return nullptr;
    for (KPLAT__SYSCALL *t : tables)
        for (KPLAT__SYSCALL *e = t; e->name; e++)
            if (strcmp(e->name, name) == 0) return e;
    return nullptr;
}

/* A call made from several files has an entry in each of their tables, all with one type: setting
 * the name sets them all, so the call is one call to a test. */
int kplat__syscall_set(const char *name, kplat__syscall_ptr fn)
{
    if (!find(name)) return -1;
    for (KPLAT__SYSCALL *t : tables)
        for (KPLAT__SYSCALL *e = t; e->name; e++)
            if (strcmp(e->name, name) == 0) e->current = fn ? fn : e->original;
    return 0;
}

kplat__syscall_ptr kplat__syscall_get(const char *name)
{
    KPLAT__SYSCALL *e = find(name);
    return e ? e->current : nullptr;
}

kplat__syscall_ptr kplat__syscall_gated(const char *name)
{
    KPLAT__SYSCALL *e = find(name);
    return e ? e->gated : nullptr;
}

const char *kplat__syscall_next(const char *name)
{
    bool take = name == nullptr;
    for (KPLAT__SYSCALL *t : tables)
        for (KPLAT__SYSCALL *e = t; e->name; e++) {
            if (find(e->name) != e) continue;   /* a name is delivered once, at its first entry */
            if (take) return e->name;
            take = strcmp(e->name, name) == 0;
        }
    return nullptr;
}

void kplat__syscall_reset(void)
{
    for (KPLAT__SYSCALL *t : tables)
        for (KPLAT__SYSCALL *e = t; e->name; e++) e->current = e->original;
}

int kplat__syscall_gate(const char *name)
{
    return ((int (*)(const char *))hooks[HOOK_GATE].current)(name);
}

int kplat__step(int step, int number)
{
    return ((int (*)(int, int))hooks[HOOK_STEP].current)(step, number);
}

void *kplat__malloc(size_t n)
{
    return SYS(kplat__sys_common, malloc)(n);
}

void kplat__free(void *p)
{
    ((void (*)(void *))hooks[HOOK_FREE].current)(p);
}

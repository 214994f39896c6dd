/* The platform layer's system-call table: every call the layer makes to the operating system goes
 * through one entry of it, so that a test can replace any call by name, count its calls, or make
 * its n-th call fail the way the system fails it. Internal: the library's platform files, the
 * command's fault build and the tests include it; nothing else does.
 *
 * An entry is {name, current, original, gated}: the layer calls `current`, which is `original`
 * (the system's function, or a fixed-argument form of a variadic one) until a test sets it;
 * `gated` is the same call behind the "gate" hook: when the hook says so, it fails as the system
 * would (the call's failure value, errno / the last error set) without reaching the system.
 * Names are the system call's own ("openat", "CreateFileW"). Calling through the table costs one
 * indirect call, in every build.
 *
 * A platform file declares its calls in one list and its table from it:
 *
 *     #define FILE_CALLS(X)                                                                   \
 *         X(openat, open_fixed, int, (int d, const char *n, int f, mode_t m), (d, n, f, m),   \
 *           (errno = EIO, -1))                                                                 \
 *         X(read, read, ssize_t, (int fd, void *b, size_t n), (fd, b, n), (errno = EIO, -1))
 *     KPLAT__SYSCALLS(kplat__sys_example, FILE_CALLS)
 *     ... SYS(kplat__sys_example, openat)(dir, name, flags, 0) ...
 *
 * (name, implementation, return type, parameters, arguments, failure expression). A new file adds
 * its table by name to the list in syscall.cpp (one line; a file pair _posix/_win32 uses the same
 * table name, and a file that exists for one platform only gets an empty table in the other's
 * file: KPLAT__SYSCALLS_NONE). The Windows build is 64-bit only, where the system's functions and
 * these types share one calling convention. */
#ifndef PLATFORM_SYSCALL_H
#define PLATFORM_SYSCALL_H

#include <stddef.h>

/* Any function, as the table stores it (cast back to its own type before a call). */
typedef void (*kplat__syscall_ptr)(void);

typedef struct KPLAT__SYSCALL {
    const char *name;
    kplat__syscall_ptr current;
    kplat__syscall_ptr original;
    kplat__syscall_ptr gated;   /* null for a hook or a call that cannot fail */
} KPLAT__SYSCALL;

/* Sets the entry `name` to `fn` (null puts the original back): 0, or -1 for an unknown name. */
int kplat__syscall_set(const char *name, kplat__syscall_ptr fn);
/* The entry's current function; null for an unknown name. */
kplat__syscall_ptr kplat__syscall_get(const char *name);
/* The entry's gated form (see above); null for an unknown name or an entry that has none. */
kplat__syscall_ptr kplat__syscall_gated(const char *name);
/* The name after `name` (null: the first); null after the last. */
const char *kplat__syscall_next(const char *name);
/* Puts every entry back to its original. */
void kplat__syscall_reset(void);

/* Hooks, entries of the table like the calls:
 * "gate"  int (*)(const char *name): asked by every gated call before it runs; non-zero makes it
 *         fail. Default: 0.
 * "step"  int (*)(int step, int number): a program reports that it finished step `step` of its
 *         unit of work `number`; non-zero asks it to treat the step as failed. Default: 0.
 * "malloc"/"free": the allocator of the layer's own buffers (and of a program that wants its
 *         allocations failed by a test). */
int kplat__syscall_gate(const char *name);
int kplat__step(int step, int number);
void *kplat__malloc(size_t n);
void kplat__free(void *p);

/* ---- Declaring a file's table (see the top) ---- */

#define KPLAT__SYS_INDEX(name, impl, ret, params, args, fail) KPLAT__SC_##name,
#define KPLAT__SYS_TYPE(name, impl, ret, params, args, fail) typedef ret(*kplat__sc_##name##_t) params;
#define KPLAT__SYS_GATED(name, impl, ret, params, args, fail) \
    static ret kplat__gated_##name params                     \
    {                                                         \
        if (kplat__syscall_gate(#name)) return fail;          \
        return impl args;                                     \
    }
/* The static_cast checks the list's parameters against the implementation's declaration. */
#define KPLAT__SYS_ENTRY(name, impl, ret, params, args, fail)                   \
    {#name, (kplat__syscall_ptr) static_cast<kplat__sc_##name##_t>(impl),       \
     (kplat__syscall_ptr) static_cast<kplat__sc_##name##_t>(impl), (kplat__syscall_ptr)kplat__gated_##name},

/* Defines the file's table `table` (ended by an entry with a null name) from its list. */
#define KPLAT__SYSCALLS(table, LIST)                         \
    enum { LIST(KPLAT__SYS_INDEX) KPLAT__SC_COUNT };          \
    LIST(KPLAT__SYS_TYPE)                                     \
    LIST(KPLAT__SYS_GATED)                                    \
    KPLAT__SYSCALL table[] = {LIST(KPLAT__SYS_ENTRY){nullptr, nullptr, nullptr, nullptr}};

/* A file of the other platform that has no calls of its own. */
#define KPLAT__SYSCALLS_NONE(table) KPLAT__SYSCALL table[] = {{nullptr, nullptr, nullptr, nullptr}};

/* The current function of the call `name` of `table`, with its own type. */
#define SYS(table, name) ((kplat__sc_##name##_t)table[KPLAT__SC_##name].current)

#endif

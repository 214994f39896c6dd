/* System services on POSIX: names, processors, time, the environment, the account, access bits.
 * The program's own file name comes from Linux's /proc (elsewhere it stays unknown). */
#include "platform/kplat.h"

#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#if defined(__APPLE__)
const char kplat_os_name[] = "macOS";
#else
const char kplat_os_name[] = "Linux";
#endif
#if defined(__aarch64__)
const char kplat_arch_name[] = "arm64";
#elif defined(__x86_64__)
const char kplat_arch_name[] = "x64";
#else
const char kplat_arch_name[] = "x86";
#endif

int32_t kplat_cpu_count(void)
{
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf gives -1 when the count is unknown; the result is then 1, so it is never below 1.
    return n > 0 ? (int32_t)n : 1;
}

void kplat_sleep(uint32_t milliseconds)
{
    // Splits the time into seconds and nanoseconds: 2500 ms becomes 2 s and 500000000 ns.
    struct timespec t = {(time_t)(milliseconds / 1000), (long)(milliseconds % 1000) * 1000000L};
    // When a signal interrupts nanosleep, it writes the time still left into t, so the next pass
    // sleeps only the remainder.
    while (nanosleep(&t, &t) != 0) {}
}

int kplat_exe_name(char *dst)
{
    char buf[KFILE_PATHMAX + 1];
    // readlink adds no terminator and cuts silently; the buffer is one byte larger than
    // KFILE_PATHMAX so that a name that would not fit is seen.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
    dst[0] = 0;
    if (n <= 0 || n >= KFILE_PATHMAX) return -1;   /* a longer name would come back cut */
    memcpy(dst, buf, (size_t)n);
    dst[n] = 0;
    return 0;
}

int kplat_getenv_alloc(const char *name, char **value)
{
    *value = nullptr;
    const char *v = getenv(name);
    if (!v) {
        errno = ENOENT;
        return -1;
    }
    // The count includes the terminator, which memcpy copies with the text.
    size_t n = strlen(v) + 1;
    *value = (char *)malloc(n);
    if (!*value) return -1;
    memcpy(*value, v, n);
    return 0;
}

int kplat_is_program(const char *path)
{
    KPLAT_STAT st;
    char os[KFILE_PATHMAX];
    // Only a regular file counts, and only if access grants execute permission on its system path.
    return kplat_stat(path, 1, &st) == 0 && st.kind == KPLAT_FILE && kplat_os_path(os, path)
           && access(os, X_OK) == 0;
}

int kplat_windows_folder(char *dst)
{
    dst[0] = 0;
    // POSIX has no Windows folder: the result is always -1 with ENOENT and an empty dst.
    errno = ENOENT;
    return -1;
}

int kplat_shell_line(const char *command, char *program, char **line)
{
    // The caller's buffer must hold "/bin/sh" and its terminator; the line is the command as
    // given, and -2 marks out of memory apart from other failures.
    strcpy(program, "/bin/sh");
    *line = strdup(command);
    if (!*line) {
        errno = ENOMEM;
        return -2;
    }
    return 0;
}

int kplat_has_own_window(void)
{
    return 0;
}

/* `text` whole into dst (size bytes) or dst emptied. */
static int copy_whole(char *dst, int32_t size, const char *text)
{
    if (!dst || size <= 0) return 0;
    size_t n = strlen(text);
    if (n >= (size_t)size) {
        dst[0] = 0;
        return 0;
    }
    memcpy(dst, text, n + 1);
    return 1;
}

int kplat_account_names(char *user, int32_t user_size, char *domain, int32_t domain_size)
{
    long bufsize = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf may give -1 when there is no fixed limit; 16384 bytes are used then.
    if (bufsize <= 0) bufsize = 16384;
    char *buf = (char *)malloc((size_t)bufsize);
    if (!buf) return -1;
    struct passwd pw, *found = nullptr;
    struct utsname un;
    /* Whole names or none: a cut name is another account. */
    int ok = getpwuid_r(geteuid(), &pw, buf, (size_t)bufsize, &found) == 0 && found && uname(&un) == 0
             && copy_whole(user, user_size, found->pw_name) && copy_whole(domain, domain_size, un.nodename);
    free(buf);
    return ok ? 0 : -1;
}

int kplat_grant_owner_access(const char *path)
{
    char os[KFILE_PATHMAX];
    KPLAT_STAT st;
    if (kplat_stat(path, 0, &st) != 0 || !kplat_os_path(os, path)) return -1;
    if (st.kind == KPLAT_LINK) {
        errno = EMEDIUMTYPE;   /* the layer's "not of the kind asked for" */
        return -1;
    }
    // Keeps the permission, set-id and sticky bits and adds owner read and write: mode 0400
    // becomes 0600.
    mode_t mode = (st.mode & 07777) | S_IRUSR | S_IWUSR;
    return fchmodat(AT_FDCWD, os, mode, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : -1;
}

kplat_fd kplat_open_access_list(const char *)
{
    errno = ENOTSUP;
    return KPLAT_NOFD;
}

int kplat_fd_number(kplat_fd fd)
{
    // On POSIX the handle is the descriptor number itself.
    return (int)fd;
}

int kplat_close_number(int number)
{
    return close(number) == 0 ? 0 : -1;
}

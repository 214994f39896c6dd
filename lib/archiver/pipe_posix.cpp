/* The listing runs on Linux (glibc): posix_spawn with the write end of a pipe as standard
 * output, a pipe of 1 MiB (F_SETPIPE_SZ) read through a stream of our own (fopencookie).
 *
 * unzip writes its listing unbuffered, three writes a line. A reader that takes each write as it
 * comes is woken for every one of them, and the wake-ups cost both processes more than the
 * listing itself (twice the processor time of unzip writing to the null device, measured). So
 * the stream waits a moment whenever little has come, and reads the pipe in large pieces. */
#include "archiver/pipe_internal.h"
#include "platform/kplat.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <new>

extern char **environ;

static const size_t PIPE_BYTES = 1 << 20;
static const size_t STREAM_BYTES = 256 << 10;

/* The stream's read: returns once a quarter of the request has come or the pipe has ended,
 * napping 2 ms after each short read (unzip writes about 7 KB in that time). */
static ssize_t gather(void *cookie, char *buf, size_t size)
{
    int fd = *(int *)cookie;
    size_t have = 0;
    for (;;) {
        ssize_t n = read(fd, buf + have, size - have);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return have ? (ssize_t)have : -1;
        if (n == 0) return (ssize_t)have;   /* the archiver has ended */
        have += (size_t)n;
        if (have >= size / 4) return (ssize_t)have;
        struct timespec nap = {0, 2000000};
        nanosleep(&nap, nullptr);
    }
}

static int release(void *cookie)
{
    int *fd = (int *)cookie;
    int r = close(*fd);
    delete fd;
    return r;
}

/* The read end as a stream; null (the end closed) when none can be made. */
static FILE *reading_stream(int fd)
{
    int *cookie = new (std::nothrow) int(fd);
    cookie_io_functions_t io = {gather, nullptr, nullptr, release};
    FILE *f = cookie ? fopencookie(cookie, "rb", io) : nullptr;
    if (!f) {
        delete cookie;
        close(fd);
        return nullptr;
    }
    setvbuf(f, nullptr, _IOFBF, STREAM_BYTES);
    return f;
}

int archiver__pipe_start(ARCHIVER_LISTING *run, const char *program,
                         const std::vector<std::string> &args)
{
    char prog[KFILE_PATHMAX];
    if (!kplat_os_path(prog, program)) return 0;
    std::vector<char *> argv;
    argv.push_back(prog);
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return 0;
    fcntl(fds[1], F_SETPIPE_SZ, (int)PIPE_BYTES);   /* refused past the system's limit: smaller then */
    posix_spawn_file_actions_t fa;
    posix_spawnattr_t at;
    posix_spawn_file_actions_init(&fa);
    posix_spawnattr_init(&at);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);   /* a reader that stops early ends the archiver */
    posix_spawnattr_setsigmask(&at, &none);
    posix_spawnattr_setsigdefault(&at, &defaults);
    /* A session of its own: no terminal, so a password prompt reads end-of-file. */
    posix_spawnattr_setflags(&at, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclosefrom_np(&fa, 3);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, prog, &fa, &at, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&at);
    close(fds[1]);   /* the child's copy alone keeps the pipe open: its end is our end of file */
    if (rc != 0) {
        close(fds[0]);
        return 0;
    }
    FILE *f = reading_stream(fds[0]);
    if (!f) {
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
        return 0;
    }
    run->stream = f;
    run->process = (intptr_t)pid;
    return 1;
}

void archiver__pipe_end(ARCHIVER_LISTING *run)
{
    if (run->stream) fclose(run->stream);
    if (run->process > 0)
        while (waitpid((pid_t)run->process, nullptr, 0) < 0 && errno == EINTR) {}
    run->stream = nullptr;
    run->process = 0;
}

/* The listing runs on POSIX: posix_spawn with the write end of a pipe as standard output. */
#include "archiver/pipe_internal.h"
#include "platform/kplat.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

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
    FILE *f = rc == 0 ? fdopen(fds[0], "rb") : nullptr;
    if (!f) {
        close(fds[0]);
        if (rc == 0)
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

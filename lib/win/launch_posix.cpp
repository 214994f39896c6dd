/* The launchers on POSIX: posix_spawn with an argument vector, never a shell. */
#include "klib/win.h"
#include "platform/kplat.h"
#include "win/cmdline_internal.h"
#include "win/launch_internal.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <thread>

extern char **environ;

/* One remembered launch. The stream files are ours to close; the child has its own copies. */
struct Launch {
    pid_t pid;        /* 0: nothing started in this slot */
    int fds[3];       /* standard input, output, errors; -1 none (output and errors may share) */
    int ended;        /* reaped: `code` holds the exit code */
    uint32_t code;
};

static Launch ring_slots[LAUNCH_SLOTS];

/* The ring, every slot empty at first (zero would name standard input). */
static Launch *ring_at(int32_t slot)
{
    static int ready;
    if (!ready) {
        for (Launch &l : ring_slots) l = Launch{0, {-1, -1, -1}, 0, 0};
        ready = 1;
    }
    return &ring_slots[slot];
}

static void close_fds(Launch *l)
{
    for (int i = 0; i < 3; i++) {
        int fd = l->fds[i];
        if (fd < 0) continue;
        for (int j = i; j < 3; j++)
            if (l->fds[j] == fd) l->fds[j] = -1;
        close(fd);
    }
}

static uint32_t status_code(int st)
{
    return WIFEXITED(st) ? (uint32_t)WEXITSTATUS(st) : 128u + (uint32_t)WTERMSIG(st);
}

/* A child nobody will ask about again is waited for by a thread of its own, so that it leaves
 * no zombie behind. */
static void reap_later(pid_t pid)
{
    try {
        std::thread([pid] {
            int st;
            while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {}
        }).detach();
    } catch (...) {
        /* no thread: the child stays a zombie until we end; nothing else is lost */
    }
}

/* 1 ended (code stored), 0 running, -1 the query failed. */
static int poll_slot(Launch *l, int block)
{
    if (l->ended) return 1;
    if (l->pid <= 0) return -1;
    int st;
    pid_t r;
    do {
        r = waitpid(l->pid, &st, block ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == 0) return 0;
    if (r != l->pid) return -1;
    l->ended = 1;
    l->code = status_code(st);
    return 1;
}

void win__launch_os_release(int32_t slot)
{
    Launch *l = ring_at(slot);
    close_fds(l);
    if (l->pid > 0 && !l->ended && poll_slot(l, 0) == 0) reap_later(l->pid);
    *l = Launch{0, {-1, -1, -1}, 0, 0};
}

/* The arguments of a text launcher's line: what follows the quoted program name. */
static std::vector<std::string> line_arguments(const char *line)
{
    const char *p = line;
    if (*p == '"') {
        const char *q = strchr(p + 1, '"');
        p = q ? q + 1 : p + strlen(p);
    } else {
        while (*p && *p != ' ' && *p != '\t') p++;
    }
    return win__cmdline_split(p);
}

uint32_t win__launch_os_start(const LaunchRequest *req, int32_t slot)
{
    char prog[KFILE_PATHMAX], folder[KFILE_PATHMAX];
    if (!kplat_os_path(prog, req->program)) return 0;
    int has_folder = req->folder && req->folder[0];
    if (has_folder) {
        if (!kplat_os_path(folder, req->folder)) return 0;
        /* the program is named from our working folder, the child starts in another */
        if (prog[0] != '/') {
            char abs[KFILE_PATHMAX];
            if (!getcwd(abs, sizeof abs) || !kplat_path_append(abs, "/")
                || !kplat_path_append(abs, prog))
                return 0;
            memcpy(prog, abs, strlen(abs) + 1);
        }
    }

    std::vector<std::string> split;
    const std::vector<std::string> *args = req->args;
    if (!args) {
        split = line_arguments(req->line);
        args = &split;
    }
    std::vector<char *> argv;
    argv.push_back(prog);
    for (const std::string &a : *args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);

    Launch l = {0, {-1, -1, -1}, 0, 0};
    int ok = 1;
    if (req->redirect) {
        kplat_fd files[3];
        if (win__launch_open_streams(req, files) != 0) ok = 0;
        for (int i = 0; i < 3; i++) l.fds[i] = (int)files[i];   /* KPLAT_NOFD is -1: none */
    }

    posix_spawn_file_actions_t fa;
    posix_spawnattr_t at;
    posix_spawn_file_actions_init(&fa);
    posix_spawnattr_init(&at);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&at, &none);
    posix_spawnattr_setsigdefault(&at, &defaults);
    if (req->detached) flags |= POSIX_SPAWN_SETSID;   /* away from our terminal */
    posix_spawnattr_setflags(&at, flags);
    for (int i = 0; i < 3; i++)
        if (l.fds[i] >= 0) posix_spawn_file_actions_adddup2(&fa, l.fds[i], i);
    /* A redirected child gets its three streams and nothing else of ours. */
    if (req->redirect || !req->inherit) posix_spawn_file_actions_addclosefrom_np(&fa, 3);
    if (has_folder) posix_spawn_file_actions_addchdir_np(&fa, folder);

    pid_t pid = 0;
    if (ok && posix_spawn(&pid, prog, &fa, &at, argv.data(), environ) != 0) pid = 0;
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&at);
    if (ok && pid > 0 && req->wait_code) {
        l.pid = pid;
        poll_slot(&l, 1);
        *req->wait_code = l.code;
        if (!l.ended) *req->wait_code = LAUNCH_STILL_ACTIVE;
        if (slot < 0) pid = l.ended ? pid : 0;
    }
    if (!ok || pid <= 0 || slot < 0) {
        close_fds(&l);
        if (pid > 0 && !l.ended) reap_later(pid);
        return ok && pid > 0 ? (uint32_t)pid : 0;
    }
    l.pid = pid;
    *ring_at(slot) = l;
    return (uint32_t)pid;
}

int process_done_ex(int32_t slot, uint32_t *exit_code)
{
    int32_t s = win__launch_slot_of(slot);
    if (s < 0) return 1;
    int r = poll_slot(ring_at(s), 0);
    if (r == 0) {
        *exit_code = LAUNCH_STILL_ACTIVE;
        return 0;
    }
    if (r > 0) *exit_code = ring_at(s)->code;
    return 1;
}

int process_wait(int32_t slot, int32_t milliseconds, uint32_t *exit_code)
{
    int32_t s = win__launch_slot_of(slot);
    if (s < 0) return -1;
    Launch *l = ring_at(s);
    int r = poll_slot(l, milliseconds < 0);
    struct timespec start, now;
    clock_gettime(CLOCK_MONOTONIC, &start);
    while (r == 0) {
        clock_gettime(CLOCK_MONOTONIC, &now);
        int64_t spent = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
        if (spent >= milliseconds) return 0;
        struct timespec nap = {0, 2000000};
        nanosleep(&nap, nullptr);
        r = poll_slot(l, 0);
    }
    if (r > 0 && exit_code) *exit_code = l->code;
    return r;
}

int win_terminate_process(int32_t slot)
{
    int32_t s = win__launch_slot_of(slot);
    if (s < 0 || poll_slot(ring_at(s), 0) != 0) return -1;
    return kill(ring_at(s)->pid, SIGKILL) == 0 ? 0 : -2;
}

void *win_process_handle(void)
{
    return nullptr;
}

void process_close_handles(int32_t slot)
{
    if (slot >= 0 && slot < LAUNCH_SLOTS) close_fds(ring_at(slot));
}

/* Start-up and process records are Windows records: nothing to create them from here. */
int win_createprocess_utf8(const char *, const char *, int, uint32_t, const char *, void *, void *)
{
    return 0;
}

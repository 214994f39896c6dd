/* The launchers' shared part: the ring's slot numbers, command-line texts, the found-program
 * launchers. */
#include "klib/win.h"
#include "win/cmdline_internal.h"
#include "win/launch_internal.h"

#include <stdio.h>
#include <string.h>

#include <new>

#include "klib/kfile.h"

/* The slot the next ring launch takes; -1 before the first. */
static int32_t gpii = -1;

/* Opens one redirection file as the user named it (a link followed, a device served, a folder
 * refused); the status of what was opened into *st. An output file is emptied first and then
 * written at its end, shared for writing: a file that an earlier launch still writes to (or the
 * other stream of this one) is shared, never overwritten at its own position, and never makes
 * this launch fail. */
static kplat_fd open_redirection(const char *name, int output, KPLAT_STAT *st)
{
    int kind = KPLAT_O_FOLLOW | KPLAT_O_ANY;
    kplat_fd fd;
    if (output) {
        /* Windows' append-only access cannot empty a file: that is a write of its own. */
        fd = kplat_open(KPLAT_CWD, name, kind | KPLAT_O_WRITE | KPLAT_O_CREATE | KPLAT_O_TRUNC, 0666, st);
        if (fd == KPLAT_NOFD) return fd;
        kplat_close(fd);
        if (st->kind == KPLAT_DIR) return KPLAT_NOFD;
        fd = kplat_open(KPLAT_CWD, name, kind | KPLAT_O_WRITE | KPLAT_O_CREATE | KPLAT_O_APPEND, 0666, st);
    } else {
        /* Nobody else writes to the child's input while it is open (Windows). */
        fd = kplat_open(KPLAT_CWD, name, kind | KPLAT_O_READ | KPLAT_O_DENY_WRITE, 0666, st);
    }
    if (fd != KPLAT_NOFD && st->kind == KPLAT_DIR) {
        kplat_close(fd);
        return KPLAT_NOFD;
    }
    return fd;
}

int win__launch_open_streams(const LaunchRequest *req, kplat_fd files[3])
{
    const char *names[3] = {req->in, req->out, req->err};
    KPLAT_STAT st[3];
    int ok = 1;
    for (int i = 0; i < 3; i++) {
        files[i] = KPLAT_NOFD;
        if (!ok || !names[i] || !names[i][0]) continue;
        files[i] = open_redirection(names[i], i > 0, &st[i]);
        if (files[i] == KPLAT_NOFD) ok = 0;
    }
    if (!ok) {
        for (int i = 0; i < 3; i++) {
            kplat_close(files[i]);
            files[i] = KPLAT_NOFD;
        }
        return -1;
    }
    /* One file for both, however it was spelled: one handle, so one file position. */
    if (files[1] != KPLAT_NOFD && files[2] != KPLAT_NOFD && st[1].kind == KPLAT_FILE
        && st[2].kind == KPLAT_FILE && kplat_same(&st[1], &st[2])) {
        kplat_close(files[2]);
        files[2] = files[1];
    }
    return 0;
}

int32_t win__launch_take_slot(void)
{
    int32_t slot;
    if (gpii < 0) {
        slot = 0;
        gpii = 1;
    } else {
        slot = gpii;
        gpii = (gpii + 1) % LAUNCH_SLOTS;
    }
    win__launch_os_release(slot);
    return slot;
}

int32_t win__launch_slot_of(int32_t slot)
{
    if (gpii < 0) return -1;
    if (slot < 0) return (gpii + LAUNCH_SLOTS - 1) % LAUNCH_SLOTS;
    return slot % LAUNCH_SLOTS;
}

int win__launch_format_line(char *line, const char *program, const char *arguments, int always_space)
{
    if (!arguments) arguments = "";
    /* A quote inside the quoted name would end it there: the child would take the rest of the
     * name for arguments. No Windows name holds one, and no command line can carry one
     * reliably, so such a name is refused. */
    if (strchr(program, '"')) {
        line[0] = 0;
        return -1;
    }
    const char *space = (always_space || arguments[0]) ? " " : "";
    int n = snprintf(line, LAUNCH_LINEMAX, "\"%s\"%s%s", program, space, arguments);
    if (n < 0 || n >= LAUNCH_LINEMAX) {
        line[0] = 0;
        return -1;
    }
    return 0;
}

/* The found-program launchers: search, take a slot, start. */
static uint32_t launch_found(const char *name, LaunchRequest *req, int always_space,
                             const char *arguments, const char *const *argv, int32_t *slot)
{
    static char found[KFILE_PATHMAX], line[LAUNCH_LINEMAX];
    if (slot) *slot = -1;
    if (!name || !win_which(found, name)) return 0;
    req->program = found;
    uint32_t pid = 0;
    int32_t s = -1;
    try {
        std::vector<std::string> args;
        std::string wide_line;
        if (argv) {
            wide_line = "\"" + std::string(found) + "\"";
            for (const char *const *a = argv; *a; a++) {
                args.push_back(*a);
                win__cmdline_append(wide_line, *a);
            }
            req->args = &args;
            req->line = wide_line.c_str();
        } else {
            if (win__launch_format_line(line, found, arguments, always_space) != 0) return 0;
            req->line = line;
        }
        s = win__launch_take_slot();
        pid = win__launch_os_start(req, s);
    } catch (const std::bad_alloc &) {
        win__launch_out_of_memory("process_launch");
    }
    if (pid && slot) *slot = s;
    return pid;
}

uint32_t process_launch_ex(const char *name, const char *arguments, int inherit_handles,
                           int detached, const char *working_folder, int show_mode,
                           int32_t *slot)
{
    LaunchRequest req = {};
    req.inherit = inherit_handles;
    req.detached = detached;
    req.folder = working_folder;
    req.show_mode = show_mode;
    return launch_found(name, &req, 1, arguments, nullptr, slot);
}

uint32_t process_launch(const char *name, const char *arguments, int inherit_handles, int detached,
                        const char *working_folder, int show_mode)
{
    return process_launch_ex(name, arguments, inherit_handles, detached, working_folder, show_mode,
                             nullptr);
}

uint32_t process_launch_ex_ii(const char *name, const char *arguments, int, int detached,
                              const char *working_folder, int show_mode, int32_t *slot,
                              const char *input_file, const char *output_file,
                              const char *error_file)
{
    LaunchRequest req = {};
    req.detached = detached;
    req.folder = working_folder;
    req.show_mode = show_mode;
    req.in = input_file;
    req.out = output_file;
    req.err = error_file;
    req.redirect = 1;
    return launch_found(name, &req, 0, arguments, nullptr, slot);
}

uint32_t process_launch_argv(const char *name, const char *const *args, int detached,
                             const char *working_folder, int32_t *slot, const char *input_file,
                             const char *output_file, const char *error_file)
{
    static const char *const none[] = {nullptr};
    LaunchRequest req = {};
    req.detached = detached;
    req.folder = working_folder;
    req.show_mode = 1; /* SW_SHOWNORMAL */
    req.in = input_file;
    req.out = output_file;
    req.err = error_file;
    req.redirect = 1;
    return launch_found(name, &req, 0, nullptr, args ? args : none, slot);
}

int process_done(uint32_t *exit_code)
{
    return process_done_ex(-1, exit_code);
}

/* The launchers that keep no record. */
static int launch_unrecorded(const char *program, const char *arguments, int show_mode,
                             uint32_t creation_flags)
{
    char line[LAUNCH_LINEMAX];
    if (!program || win__launch_format_line(line, program, arguments, 1) != 0) return 0;
    LaunchRequest req = {};
    req.program = program;
    req.line = line;
    req.detached = 1;
    req.show_mode = show_mode;
    req.creation_flags = creation_flags;
    uint32_t pid = 0;
    try {
        pid = win__launch_os_start(&req, -1);
    } catch (const std::bad_alloc &) {
        win__launch_out_of_memory("win_launch");
    }
    return pid != 0;
}

int win_run_wait(const char *program, const char *command_line, const char *const *args,
                 const char *output_file, const char *error_file)
{
    if (!program) return -1;
    uint32_t code = 0;
    try {
        std::vector<std::string> list;
        if (args)
            for (const char *const *a = args; *a; a++) list.push_back(*a);
        LaunchRequest req = {};
        req.program = program;
        req.line = command_line ? command_line : "";
        req.args = args ? &list : nullptr;
        req.inherit = 1;
        req.redirect = 1;
        req.show_mode = 1; /* SW_SHOWNORMAL */
        req.out = output_file ? output_file : kfile_nullfile();
        req.err = error_file ? error_file : kfile_nullfile();
        req.wait_code = &code;
        if (!win__launch_os_start(&req, -1)) return -1;
    } catch (const std::bad_alloc &) {
        win__launch_out_of_memory("win_run_wait");
    }
    return (int)code;
}

int win_launch(const char *program, const char *arguments)
{
    return launch_unrecorded(program, arguments, 10 /* SW_SHOWDEFAULT */, 0);
}

int win_launch_detail(const char *program, const char *arguments, int show_mode, int priority)
{
    /* IDLE, HIGH, REALTIME, NORMAL_PRIORITY_CLASS */
    uint32_t cls = priority == 0 ? 0x40 : priority == 2 ? 0x80 : priority == 3 ? 0x100 : 0x20;
    return launch_unrecorded(program, arguments, show_mode, cls);
}

/* Restarting the running program from a private copy, so that its own file can be replaced while
 * it runs. The copy goes into a folder created exclusively for it: a name that someone else could
 * have created first is never used. */
#include "klib/win.h"
#include "klib/kfile.h"
#include "klib/mem.h"
#include "klib/string.h"
#include "platform/kplat.h"
#include "win/launch_internal.h"

#include <new>

/* 1 when `path` lies in `folder` (which ends in a separator) or below it, case ignored. */
static int lies_under(const char *path, const char *folder)
{
    size_t n = strlen(folder);
    return n > 0 && strlen(path) > n && _strnicmp(path, folder, n) == 0;
}

int win_relaunch(const char *arguments, int show_mode)
{
    char self[KFILE_PATHMAX], stem[KFILE_PATHMAX], name[KFILE_PATHMAX], dir[KFILE_PATHMAX];
    char copy[KFILE_PATHMAX];
    if (!win_full_exe_name(self)[0]) return 0;
    const char *temp = kfile_temppath(nullptr);
    if (!temp[0] || lies_under(self, temp)) return 0;   /* we are a copy already */

    const char *base = self + strlen(self);
    while (base > self && base[-1] != '\\' && base[-1] != '/') base--;
    kfile_stripext(stem, base);
    const char *user = kfile_getenv("USERNAME");
    if (user) {
        int pos = in_string(stem, user);
        if (pos > 0 && stem[pos - 1] == '_') return 0;   /* named as a copy */
    }
    int n = snprintf(name, sizeof name, "%s%s%s.exe", stem, user ? "_" : "", user ? user : "");
    if (n < 0 || n >= (int)sizeof name) return 0;

    if (!kfile_make_temp(dir, nullptr, "run", 1)) return 0;
    if (!kfile_fullname(copy, dir, name)[0] || !kfile_copy_file(copy, self, 0)) {
        if (copy[0]) kfile_remove_utf8(copy);
        kplat_rmdir(dir);
        return 0;
    }

    if (!arguments) arguments = "";
    uint64_t size = strlen(copy) + strlen(self) + strlen(arguments) + 8;
    char *line = nullptr;
    klm_mem_alloc_warn(&line, size, "win_relaunch", 10);
    snprintf(line, size, arguments[0] ? "\"%s\" \"%s\" %s" : "\"%s\" \"%s\"", copy, self, arguments);
    LaunchRequest req = {};
    req.program = copy;
    req.line = line;
    req.inherit = 1;
    req.detached = 1;
    req.show_mode = show_mode;
    uint32_t pid = 0;
    try {
        pid = win__launch_os_start(&req, -1);
    } catch (const std::bad_alloc &) {
        win__launch_out_of_memory("win_relaunch");
    }
    klm_mem_free(&line, "win_relaunch");
    return pid != 0;
}

/* Shell commands on POSIX: /bin/sh -c, the output files opened here. */
#include "klib/ksys.h"
#include "klib/kfile.h"
#include "win/launch_internal.h"

#include <new>

int ksys_shell_command(const char *command, const char *out, const char *err)
{
    if (!command) return -1;
    uint32_t code = 0;
    try {
        std::vector<std::string> args = {"-c", command};
        LaunchRequest req = {};
        req.program = "/bin/sh";
        req.line = "";
        req.args = &args;
        req.inherit = 1;
        req.redirect = 1;
        req.out = out ? out : kfile_nullfile();
        req.err = err ? err : kfile_nullfile();
        req.wait_code = &code;
        if (!launch_os_start(&req, -1)) return -1;
    } catch (const std::bad_alloc &) {
        launch_out_of_memory("ksys_shell_command");
    }
    return (int)code;
}

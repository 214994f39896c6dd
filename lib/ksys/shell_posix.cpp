/* Shell commands on POSIX: /bin/sh -c, the output files opened by the launcher. */
#include "klib/ksys.h"
#include "klib/win.h"

int ksys_shell_command(const char *command, const char *out, const char *err)
{
    if (!command) return -1;
    const char *const args[] = {"-c", command, nullptr};
    return win_run_wait("/bin/sh", "", args, out, err);
}

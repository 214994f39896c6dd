/* Shell commands on POSIX: /bin/sh -c with the command as one argument, the output files opened by
 * the launcher. */
#include "klib/ksys.h"
#include "klib/mem.h"
#include "klib/win.h"
#include "platform/kplat.h"

#include <stdlib.h>

int ksys_shell_command(const char *command, const char *out, const char *err)
{
    if (!command) return -1;
    char program[KFILE_PATHMAX];
    char *line = nullptr;
    int rc = kplat_shell_line(command, program, &line);
    if (rc == -2) {
        /* The memory module's report; ends the program with status 10. */
        void *p = nullptr;
        klm_mem_alloc_warn(&p, UINT64_C(1) << 32, "ksys_shell_command", 10);
    }
    if (rc != 0) return -1;
    const char *const args[] = {"-c", line, nullptr};
    rc = win_run_wait(program, "", args, out, err);
    free(line);
    return rc;
}

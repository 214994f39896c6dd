/* Shell commands on Windows: the interpreter named by COMSPEC (else cmd.exe of the system
 * folder) as `"<COMSPEC>" /d /s /c "<command>"`, the output files opened by the launcher. */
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
    rc = win_run_wait(program, line, nullptr, out, err);
    free(line);
    return rc;
}

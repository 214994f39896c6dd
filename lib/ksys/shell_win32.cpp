/* Shell commands on Windows: the interpreter named by COMSPEC (else cmd.exe of the system
 * folder) with /c, the output files opened by the launcher. */
#include "klib/ksys.h"
#include "klib/mem.h"
#include "klib/win.h"
#include "platform/kplat.h"

#include <windows.h>

#include <new>
#include <string>

/* The interpreter's full name as UTF-8; "" when none is known. */
static std::string interpreter(void)
{
    wchar_t w[MAX_PATH + 16];
    DWORD n = GetEnvironmentVariableW(L"COMSPEC", w, MAX_PATH);
    if (!n || n >= MAX_PATH) {
        n = GetSystemDirectoryW(w, MAX_PATH);
        if (!n || n >= MAX_PATH) return "";
        wcscat(w, L"\\cmd.exe");
    }
    char buf[(MAX_PATH + 16) * 3];
    return kplat_utf8_name(buf, (const wchar16 *)w, (int)sizeof buf) < 0 ? "" : buf;
}

int ksys_shell_command(const char *command, const char *out, const char *err)
{
    if (!command) return -1;
    try {
        std::string comspec = interpreter();
        if (comspec.empty()) return -1;
        std::string line = "\"" + comspec + "\" /c " + command;
        return win_run_wait(comspec.c_str(), line.c_str(), nullptr, out, err);
    } catch (const std::bad_alloc &) {
        /* The memory module's report for what the standard library could not allocate; ends the
         * program with status 10. */
        void *p = nullptr;
        klm_mem_alloc_warn(&p, UINT64_C(1) << 32, "ksys_shell_command", 10);
        return -1;
    }
}

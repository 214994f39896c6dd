/* Shell commands on Windows: the interpreter named by COMSPEC (else cmd.exe of the system
 * folder) with /c, the output files opened here. */
#include "klib/ksys.h"
#include "klib/kfile.h"
#include "platform/kplat.h"
#include "win/launch_internal.h"

#include <windows.h>

#include <new>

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
    uint32_t code = 0;
    try {
        std::string comspec = interpreter();
        if (comspec.empty()) return -1;
        std::string line = "\"" + comspec + "\" /c " + command;
        LaunchRequest req = {};
        req.program = comspec.c_str();
        req.line = line.c_str();
        req.inherit = 1;
        req.redirect = 1;
        req.show_mode = SW_SHOWNORMAL;
        req.out = out ? out : kfile_nullfile();
        req.err = err ? err : kfile_nullfile();
        req.wait_code = &code;
        if (!launch_os_start(&req, -1)) return -1;
    } catch (const std::bad_alloc &) {
        launch_out_of_memory("ksys_shell_command");
    }
    return (int)code;
}

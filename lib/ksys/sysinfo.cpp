/* Small questions about the machine and the running program: the computer's name, short names,
 * sleeping, years as numbers, the closing prompt of a windowed program, and the redirection that
 * discards a command's output. */
#include "klib/ksys.h"
#include "klib/ansi.h"
#include "klib/win.h"
#include "platform/kplat.h"

#include <stdio.h>
#include <string.h>

int ksys_computer_name(char *buffer, int32_t size)
{
    return kplat_computer_name(buffer, size) == 0 ? 1 : 0;
}

int32_t ksys_filename_8dot3(char *shortname, const char *longname, int32_t size)
{
    int32_t n = kplat_short_path(shortname, longname, size);
    return n < 0 ? 0 : n;
}

void ksys_sleep(int32_t seconds)
{
    /* in pieces that keep the milliseconds inside 32 bits */
    while (seconds > 0) {
        int32_t part = seconds < 1000000 ? seconds : 1000000;
        kplat_sleep((uint32_t)part * 1000u);
        seconds -= part;
    }
}

void ksys_sleep_ms(int32_t milliseconds)
{
    if (milliseconds > 0) kplat_sleep((uint32_t)milliseconds);
}

double ksys_year_double(const KTM *time)
{
    if (!time) return 0;
    return 1900.0 + time->tm_year + time->tm_mon / 12.0 + (time->tm_mday - 1) / 365.25
           + time->tm_hour / 8766.0 + time->tm_min / 525960.0 + time->tm_sec / 31557600.0;
}

void ksys_enter_to_exit(const char *message)
{
    /* A console program's window is its console, which stays with its user anyway: only a
     * program that showed windows of its own would vanish with its last words. */
    if (!win_has_own_window()) return;
    if (message && message[0]) {
        aprintf("%s", message);
    } else {
        fputs("Press <ENTER> to exit.", stdout);
    }
    fflush(stdout);
    char line[15];
    if (!fgets(line, sizeof line, stdin)) clearerr(stdin);
}

char *ksys_append_nul_redirect(char *command, int32_t size)
{
    if (!command || size <= 0) return nullptr;
    char tail[64];
    const char *null = kplat_null_device();
    snprintf(tail, sizeof tail, " 1> %s 2> %s", null, null);
    size_t used = strnlen(command, (size_t)size), add = strlen(tail);
    if (used >= (size_t)size || add >= (size_t)size - used) return nullptr;
    memcpy(command + used, tail, add + 1);
    return command + used;
}

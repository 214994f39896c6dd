#ifndef KLIB_KSYS_H
#define KLIB_KSYS_H

#include "klib/ktypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ==== System information ==== */

/* Fills each buffer that is not null (64 bytes are plenty): the operating system ("Win64" on
 * Windows), the processor architecture ("x64"), the compiler that built the library ("GCC v12.2.0")
 * and the three joined as "<os>, <arch>, <compiler>". */
void ksys_system_version(char *description, char *os, char *arch, char *compiler);

/* 1: the platform file and process interfaces of this library are present (always). */
int ksys_win32_api(void);

/* The number of logical processors (at least 1). */
int32_t ksys_num_cpus(void);
/* As win_full_exe_name. */
char *ksys_full_exe_name(char *dst);
/* As win_which. */
int ksys_which(char *fullname, const char *name);
/* As win_which_program. */
int ksys_which_program(char *fullname, const char *name);
/* As win_most_recent_in_path. */
int ksys_most_recent_in_path(char *fullname, const char *pattern);

/* Local time's offset from UTC now, in hours (positive east of Greenwich). */
double ksys_utc_offset(void);
/* The same as "+hh'mm" (minutes to the nearest quarter hour), in a buffer that the next call
 * overwrites. */
char *ksys_utc_string(void);

/* on non-zero: makes numbers print and read with a period as the decimal separator, trying the
 * locales "C", "en_US", "en_us", "English_United States", "English", "english" and the user's
 * default in turn (the numeric category only); 1 when that holds afterwards, 0 when none gives it
 * (the original locale is then back). on zero: puts the original numeric locale back; 1. */
int ksys_set_decimal_period(int on);

/* Creates the lock file exclusively: its descriptor, or -1 when it exists already (held by
 * someone, or left by a run that ended without releasing it: it is never taken over) or cannot
 * be created. */
int ksys_file_lock(const char *path);
/* Closes the descriptor and removes the lock file: 0, -1 closing failed (the file stays), -2 the
 * file could not be removed. */
int ksys_file_unlock(const char *path, int descriptor);

/* Runs the command through the command interpreter ("<COMSPEC>" /d /s /c "<command>" on
 * Windows: the command arrives whole, its own quotes kept; /bin/sh -c on POSIX) and waits for it.
 * Its standard output goes to the file out and its errors to the file err: a null name discards
 * the stream, an empty one leaves it on ours; one file for both (by its identity, however it is
 * spelled) gets both, one after the other. The names are opened here, never handed to the
 * interpreter. Returns the command's exit status (POSIX: 128 + the signal for a command ended by
 * one), or -1 when it could not be started or a file could not be opened. */
int ksys_shell_command(const char *command, const char *out, const char *err);

/* The computer's name (Windows: its NetBIOS name; POSIX: the host name) into buffer (size
 * bytes), whole or not at all: 1, or 0 (buffer emptied) when it cannot be read or does not fit. */
int ksys_computer_name(char *buffer, int32_t size);
/* The short (8.3) form of the existing path `longname` into shortname (size bytes): its length,
 * or 0 (shortname emptied) when the path does not exist or the short form does not fit; never a
 * cut name, nor the size it would need. Windows names each component by its short name where the
 * volume keeps one. POSIX has no short names: the path itself. */
int32_t ksys_filename_8dot3(char *shortname, const char *longname, int32_t size);
/* 1 while a process with this id runs and can be asked about, else 0 (0 and ids above 2^31-1
 * name none). A child of ours that has ended counts as gone even before it is collected;
 * Windows: a process that has ended counts as gone while others still hold it open. */
int ksys_wpid_status(uint32_t pid);
/* Sleeps the given seconds (not at all for 0 or fewer). */
void ksys_sleep(int32_t seconds);
/* Sleeps the given milliseconds (not at all for 0 or fewer). */
void ksys_sleep_ms(int32_t milliseconds);
/* The calendar time as a year with its fraction: 1900 + tm_year + tm_mon / 12 + (tm_mday - 1) /
 * 365.25 + tm_hour / 8766 + tm_min / 525960 + tm_sec / 31557600 (a year of 365.25 days; weekday,
 * day of year and daylight saving are not looked at). 0 for a null time. */
double ksys_year_double(const KTM *time);
/* When this process owns a window (win_has_own_window): prints message through aprintf (colour
 * sequences carried out) or, when it is null or empty, "Press <ENTER> to exit." as it is, then
 * reads one line of at most 14 characters from standard input. A process without a window (a
 * console program, and every POSIX one) does nothing. */
void ksys_enter_to_exit(const char *message);
/* Appends " 1> nul 2> nul" (POSIX: " 1> /dev/null 2> /dev/null") to the command in `command`,
 * a buffer of size bytes: a pointer to the appended part; or null, the buffer unchanged, when the
 * whole does not fit (or command is null). */
char *ksys_append_nul_redirect(char *command, int32_t size);

/* ==== end: System information ==== */

/* ==== Environment variables kept in the registry ==== */

/* Stores the variable `name` among the current user's (machine zero) or the machine's stored
 * environment variables, keeping the type already stored (an expandable value stays expandable; a
 * new one is expandable only when it holds a '%'); an empty value deletes the variable. Running
 * programs are told that the environment changed. 0, or -1 the key cannot be opened for writing
 * or the value cannot be stored or deleted. Windows-only: -1 on POSIX. */
int ksys_set_envvar(const char *name, const char *value, int machine);
/* The current user's stored variable `name` (found without regard to case, returned as stored,
 * references to other variables not expanded) into `dst`: at most size-1 bytes, cut on a
 * character boundary, always ended. 0 found, -10 the key cannot be opened or there is no such
 * variable. Windows-only: -10 on POSIX. */
int ksys_get_envvar_ex(const char *name, char *dst, int32_t size);

/* ==== end: Environment variables kept in the registry ==== */

#ifdef __cplusplus
}
#endif

#endif

#ifndef KLIB_KSYS_H
#define KLIB_KSYS_H

#include "klib/ktypes.h"

/* ==== System information ==== */

/* Fills each buffer that is not null (64 bytes are plenty): the operating system ("Win64" on
 * Windows), the processor architecture ("x64"), the compiler that built the library ("GCC v12.2.0")
 * and the three joined as "<os>, <arch>, <compiler>". */
void ksys_system_version(char *description, char *os, char *arch, char *compiler);

/* 1: the platform file and process interfaces of this library are present (always). */
int ksys_win32_api(void);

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

#endif

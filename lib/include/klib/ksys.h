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

/* ==== end: System information ==== */

#ifdef __cplusplus
}
#endif

#endif

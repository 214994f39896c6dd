/* Internal interfaces of the lookup module: the usable-candidate test and its parts. */
#ifndef LOOKUP_LOOKUP_INTERNAL_H
#define LOOKUP_LOOKUP_INTERNAL_H

#include <stdint.h>

/* The machine type (IMAGE_FILE_MACHINE_*) of the dynamic library in the file, read from its
 * header; 0 when the file is not a dynamic library (no PE header, an executable, unreadable). */
uint16_t lookup__dll_machine(const char *path);
/* The machine type of the libraries this process can load; 0 when it loads none (POSIX). */
uint16_t lookup__own_machine(void);
/* 1 when the path's extension (after the last '.' that follows the last '\\', '/' or ':') is
 * `ext`, case ignored. */
int lookup__has_ext(const char *path, const char *ext);
/* 1 when the candidate may be handed out: any file but a "dll", and a "dll" for this process's
 * machine. Nothing is loaded. */
int lookup__usable(const char *path);

#endif

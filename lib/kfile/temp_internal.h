/* Platform primitives of the temporary names (temp_win32.cpp / temp_posix.cpp). */
#ifndef KFILE_TEMP_INTERNAL_H
#define KFILE_TEMP_INTERNAL_H

#include <stdint.h>

/* The folder a temporary name goes in: `folder` itself, "." for an empty one, the temporary
 * folder for none; `dir` (KFILE_PATHMAX bytes) is left empty when the name does not fit. */
void kfile_temp_folder(char *dir, const char *folder);
/* Creates `name` exclusively: an empty file (folder 0, closed again) or a folder (folder 1).
 * 1 created; 0 the name is taken (try another); -1 any other failure. */
int kfile_temp_os_create(const char *name, int folder);
/* The platform's own unique-name service for a folder and prefix (Windows: GetTempFileName,
 * which creates the file). 1 with the full name in tname (KFILE_PATHMAX bytes); 0 refused. */
int kfile_temp_os_platform_name(char *tname, const char *folder, const char *prefix);
/* The run-time library's fallback name when the platform refused (no file is created):
 * `folder` is null when none was given. 1 with the name in tname; 0 none. */
int kfile_temp_os_runtime_name(char *tname, const char *folder, const char *prefix);
/* A generated name in the folder that nothing holds now (nothing is created); 0 none found. */
int kfile_temp_free_name(char *dst, const char *folder, const char *prefix);
/* Some bits that differ between processes and calls. */
uint64_t kfile_temp_os_seed(void);

#endif

/* Windows only: reading and writing registry values as UTF-8 text, shared by the registry
 * readers of this module and the environment variables of the system module. Not a public
 * header. */
#ifndef WIN_REGISTRY_INTERNAL_H
#define WIN_REGISTRY_INTERNAL_H

#include "klib/ktypes.h"
#include "win/text_internal.h"

#include <windows.h>

/* The key of the machine's or the current user's environment variables; *hive receives its hive. */
const char *win__env_key(int machine, HKEY *hive);
/* Opens the key (UTF-8) below an open key or hive: ERROR_SUCCESS, or the error. */
LONG win__reg_open(HKEY hive, const char *key, REGSAM access, HKEY *out);
/* The value `name` (UTF-8, found without regard to case) of an open key as UTF-8 text in a new
 * block (*text; klm_mem_free it). The data ends at the byte count the registry returns or at its
 * first zero, terminated or not; string types are converted from UTF-16, other types are taken as
 * bytes. ERROR_SUCCESS, or the error (ERROR_FILE_NOT_FOUND: no such value). */
LONG win__reg_read_text(HKEY key, const char *name, char **text);
/* Stores `value` as the value `name` of an open key (opened with KEY_QUERY_VALUE and
 * KEY_SET_VALUE). The type already stored is kept when it is a string type, so an expandable
 * value stays expandable; a new value is expandable only when its text holds a '%'.
 * ERROR_SUCCESS, or the error. */
LONG win__reg_store_text(HKEY key, const char *name, const char *value);
/* Tells running programs that the stored environment changed (waits at most a few seconds for
 * programs that do not answer). */
void win__env_changed(void);
#endif

/* The desktop folder's last resort, kept apart so that it can be checked on its own. Not a public
 * header. */
#ifndef WIN_DESKTOP_INTERNAL_H
#define WIN_DESKTOP_INTERNAL_H

#include "klib/ktypes.h"

/* The desktop inside `folder` (a profile folder): folder\Desktop when that exists, else
 * folder\Bureau when that is a folder, else folder\Desktop. Empty when the name does not fit
 * `size` bytes or a path buffer. */
void win__desktop_in_folder(char *result, int32_t size, const char *folder);

#endif

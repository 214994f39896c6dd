/* The scan's hand-over to the archive listing (recursion levels 2 and 3). Archive listing is not
 * part of the library yet: an archive met by a scan contributes no entries. */
#include "klib/filelist.h"

int64_t filelist_recursive_archive_add(FILELIST *, int64_t, const char *, const char *,
                                       const char *const *, const char *const *, int, int)
{
    return 0;
}

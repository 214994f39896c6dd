/* Working folder, temporary folder and volume queries on POSIX. */
#include <unistd.h>

#include <string.h>

#include "klib/kfile.h"
#include "klib/mem.h"

static char *wdblock; /* 4096 bytes, kept for the life of the process */

char *kfile_get_wd(void)
{
    if (!wdblock) klm_mem_alloc_warn(&wdblock, 4096, "kfile_get_wd", 10);
    if (!getcwd(wdblock, 4096)) wdblock[0] = 0;
    return wdblock;
}

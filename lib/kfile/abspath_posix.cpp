/* Working folder and environment on POSIX. */
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "kfile/kfile_internal.h"
#include "klib/kfile.h"
#include "klib/mem.h"

static char *wdblock;          /* 4096 bytes, kept for the life of the process */
static char envvalue[1024];

char *kfile_get_wd(void)
{
    if (!wdblock) klm_mem_alloc_warn(&wdblock, 4096, "kfile_get_wd", 10);
    // When getcwd fails, for example because the path is longer than 4096 bytes, an empty string
    // is returned rather than stale contents.
    if (!getcwd(wdblock, 4096)) wdblock[0] = 0;
    return wdblock;
}

int kfile_set_wd(const char *path)
{
    char p[KFILE_PATHMAX];
    // Returns 0 on success and 1 on failure. A name that kfile_os_path cannot convert counts as a
    // failure, and chdir is never attempted.
    return kfile_os_path(p, path) && chdir(p) == 0 ? 0 : 1;
}

const char *kfile_getenv(const char *name)
{
    const char *v = getenv(name);
    // An unset or empty value, or one that needs 1024 bytes or more, yields null rather than a
    // truncated copy. The next call overwrites the copy.
    if (!v || !v[0] || strlen(v) >= sizeof envvalue) return nullptr;
    memcpy(envvalue, v, strlen(v) + 1);
    return envvalue;
}

const char *kfile_nullfile(void)
{
    return "/dev/null";
}

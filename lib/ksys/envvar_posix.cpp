/* Stored environment variables are a registry of Windows; POSIX keeps no such store. */
#include "klib/ksys.h"

int ksys_set_envvar(const char *, const char *, int)
{
    return -1;
}

int ksys_get_envvar_ex(const char *, char *dst, int32_t size)
{
    if (dst && size > 0) dst[0] = 0;
    return -10;
}

/* The archiver runs on POSIX: paths with '/' only. */
#include "archiver/archiver_internal.h"
#include "platform/kplat.h"

int archiver__os_path(std::string *out, const char *path)
{
    char os[KFILE_PATHMAX];
    if (!kplat_os_path(os, path)) return -1;
    *out = os[0] == '-' ? std::string("./") + os : std::string(os);
    return 0;
}

/* The archiver runs on Windows: paths as given (the programs take either separator). */
#include "archiver/archiver_internal.h"
#include "klib/ktypes.h"

#include <string.h>

int archiver__os_path(std::string *out, const char *path)
{
    if (strlen(path) >= KFILE_PATHMAX) return -1;
    *out = path[0] == '-' ? std::string(".\\") + path : std::string(path);
    return 0;
}

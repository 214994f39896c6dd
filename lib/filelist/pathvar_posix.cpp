/* The program search path as the POSIX environment holds it. */
#include "filelist/filelist_internal.h"
#include "klib/mem.h"

#include <stdlib.h>
#include <string.h>

const char filelist_path_separator = ':';

char *filelist_path_variable_alloc(void)
{
    const char *v = getenv("PATH");
    if (!v) return nullptr;
    char *copy = nullptr;
    size_t len = strlen(v);
    if (!klm_mem_alloc_warn(&copy, len + 1, "filelist_add_path_dirs", 10)) return nullptr;
    memcpy(copy, v, len + 1);
    return copy;
}

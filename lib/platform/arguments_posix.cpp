/* The program's arguments on POSIX: argv as the system hands it over is already the truth. */
#include "platform/kplat.h"

char **kplat_arguments_alloc(int *count)
{
    *count = 0;
    return nullptr;
}

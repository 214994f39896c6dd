/* A POSIX process loads no Windows library. */
#include "lookup/lookup_internal.h"

uint16_t lookup__own_machine(void)
{
    return 0;
}

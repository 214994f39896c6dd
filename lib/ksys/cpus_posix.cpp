/* Processor count on POSIX. */
#include "klib/ksys.h"

#include <unistd.h>

int32_t ksys_num_cpus(void)
{
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? (int32_t)n : 1;
}

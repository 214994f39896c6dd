/* Processor count on Windows. */
#include "klib/ksys.h"

#include <windows.h>

// Never returns less than 1, even when the system reports zero.
int32_t ksys_num_cpus(void)
{
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    return si.dwNumberOfProcessors > 0 ? (int32_t)si.dwNumberOfProcessors : 1;
}

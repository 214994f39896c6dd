/* Date and time readers: any text completes with fields in range and no undefined behaviour. */
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "klib/string.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text((const char *)data, size);
    const char *t = text.c_str();
    KTM tm;
    structtm_from_date(&tm, t);
    if (tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_mday > 31) abort();
    structtm_from_time(&tm, t);
    structtm_from_datetime(&tm, t);
    if (tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_mday > 31) abort();
    return 0;
}

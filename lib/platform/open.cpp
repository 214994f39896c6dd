/* What the one opener shares between the platforms: fopen's modes as its flags. */
#include "platform/kplat.h"

int kplat_open_flags(const char *mode)
{
    int flags;
    switch (mode[0]) {
    case 'r': flags = KPLAT_O_READ; break;
    case 'w': flags = KPLAT_O_WRITE | KPLAT_O_CREATE | KPLAT_O_TRUNC; break;
    case 'a': flags = KPLAT_O_WRITE | KPLAT_O_CREATE | KPLAT_O_APPEND; break;
    default: return -1;
    }
    for (const char *p = mode + 1; *p; p++) {
        switch (*p) {
        case '+': flags |= KPLAT_O_READ | KPLAT_O_WRITE; break;
        case 'x':
            if (!(flags & KPLAT_O_CREATE)) return -1;   /* "rx" would promise what no open does */
            flags |= KPLAT_O_EXCL;
            break;
        case 'b':
        case 'e': break;   /* binary is the only mode; handles are never inherited unasked */
        default: return -1;
        }
    }
    return flags;
}

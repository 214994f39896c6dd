/* A POSIX program's file can be replaced while it runs: there is never a need to restart from a
 * copy. */
#include "klib/win.h"

int win_relaunch(const char *, int)
{
    return 0;
}

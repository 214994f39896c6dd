/* Program search: the system module's names for the search of the Windows-services module. */
#include "klib/ksys.h"
#include "klib/win.h"

int ksys_which(char *fullname, const char *name)
{
    return win_which(fullname, name);
}

int ksys_which_program(char *fullname, const char *name)
{
    return win_which_program(fullname, name);
}

int ksys_most_recent_in_path(char *fullname, const char *pattern)
{
    return win_most_recent_in_path(fullname, pattern);
}

char *ksys_full_exe_name(char *dst)
{
    return win_full_exe_name(dst);
}

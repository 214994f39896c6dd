/* Environment variables kept in the registry, the user's and the machine's: the system module's
 * names for the registry functions of the Windows-services module. */
#include "klib/ksys.h"
#include "klib/win.h"

int ksys_set_envvar(const char *name, const char *value, int machine)
{
    return win_set_envvar(name, value, machine);
}

int ksys_get_envvar_ex(const char *name, char *dst, int32_t size)
{
    return win_get_envvar(name, dst, size);
}

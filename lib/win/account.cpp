/* The account the calling thread runs as (Windows: its impersonation token when it has one, else
 * the process's; POSIX: the effective user, with the host name in the place of the domain, as
 * Windows names the machine for a local account). */
#include "klib/win.h"
#include "platform/kplat.h"

int win_get_user_and_domain(char *user, int32_t user_size, char *domain, int32_t domain_size)
{
    return kplat_account_names(user, user_size, domain, domain_size) == 0;
}

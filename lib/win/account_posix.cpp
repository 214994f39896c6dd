/* The account the process runs as on POSIX: the effective user's name, and the host name in the
 * place of the domain (as Windows names the machine for a local account). */
#include "klib/mem.h"
#include "klib/win.h"
#include "win/text_internal.h"

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

int win_get_user_and_domain(char *user, int32_t user_size, char *domain, int32_t domain_size)
{
    long bufsize = sysconf(_SC_GETPW_R_SIZE_MAX);
    if (bufsize <= 0) bufsize = 16384;
    char *buf = nullptr;
    klm_mem_alloc_warn(&buf, (uint64_t)bufsize, "win_get_user_and_domain", 10);
    struct passwd pw, *found = nullptr;
    struct utsname un;
    /* Whole names or none: a cut name is another account. */
    int ok = getpwuid_r(geteuid(), &pw, buf, (size_t)bufsize, &found) == 0 && found &&
             uname(&un) == 0 && win_text_copy(user, user_size, found->pw_name, 0) &&
             win_text_copy(domain, domain_size, un.nodename, 0);
    klm_mem_free(&buf, "win_get_user_and_domain");
    return ok;
}

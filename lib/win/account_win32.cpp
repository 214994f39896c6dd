/* The account the calling thread runs as: its impersonation token when it has one, else the
 * process's. */
#include "klib/mem.h"
#include "klib/win.h"
#include "platform/kplat.h"

#include <windows.h>

/* A UTF-16 name into a caller's buffer whole, or not at all (a cut name is another account). */
static int name_copy(char *dst, int32_t size, const wchar_t *name)
{
    if (!dst || size <= 0) return 0;
    if (kplat_utf8_name(dst, (const wchar16 *)name, size) >= 0) return 1;
    dst[0] = 0;
    return 0;
}

int win_get_user_and_domain(char *user, int32_t user_size, char *domain, int32_t domain_size)
{
    HANDLE token;
    if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) {
        if (GetLastError() != ERROR_NO_TOKEN) return 0;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return 0;
    }
    DWORD needed = 0;
    if (GetTokenInformation(token, TokenUser, nullptr, 0, &needed) ||
        GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
        CloseHandle(token);
        return 0;
    }
    TOKEN_USER *info = nullptr;
    klm_mem_alloc_warn(&info, needed, "win_get_user_and_domain", 10);
    int ok = 0;
    if (GetTokenInformation(token, TokenUser, info, needed, &needed)) {
        /* Account and domain names are at most 256 characters. */
        wchar_t name[257], dom[257];
        DWORD namelen = 257, domlen = 257;
        SID_NAME_USE use;
        if (LookupAccountSidW(nullptr, info->User.Sid, name, &namelen, dom, &domlen, &use))
            ok = name_copy(user, user_size, name) && name_copy(domain, domain_size, dom);
    }
    klm_mem_free(&info, "win_get_user_and_domain");
    CloseHandle(token);
    return ok;
}

/* Taking over a file's access rights before removing it. Every call acts on the object itself:
 * it is opened with the reparse-point flag, so a link is changed, never what it points to. */
#include "klib/win.h"
#include "platform/kplat.h"

#include <windows.h>

int win_grant_full_file_access(const char *path)
{
    DWORD sid[64], acl[64];   /* 256 bytes each, DWORD-aligned */
    char domain[256];
    DWORD sidsize = sizeof sid, domainsize = sizeof domain;
    SID_NAME_USE use;
    if (!LookupAccountNameA(nullptr, "Administrators", sid, &sidsize, domain, &domainsize, &use))
        return -1;
    if (!InitializeAcl((PACL)acl, sizeof acl, ACL_REVISION)) return -2;
    if (!AddAccessAllowedAce((PACL)acl, ACL_REVISION, 0xFFFFFFFF, sid)) return -3;
    SECURITY_DESCRIPTOR sd;
    if (!InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION)) return -4;
    if (!SetSecurityDescriptorDacl(&sd, TRUE, (PACL)acl, FALSE)) return -5;
    kplat_fd h = kplat_open_access_list(path);
    if (h == KPLAT_NOFD) return -6;
    BOOL ok = SetKernelObjectSecurity((HANDLE)h, DACL_SECURITY_INFORMATION, &sd);
    kplat_close(h);
    return ok ? 0 : -6;
}

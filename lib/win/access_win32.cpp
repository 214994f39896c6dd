/* Taking over a file's access rights before removing it. Every call acts on the object itself:
 * it is opened with the reparse-point flag, so a link is changed, never what it points to. */
#include "klib/win.h"
#include "platform/kplat.h"

#include <windows.h>

/* The object itself, for reading and changing its access list; INVALID_HANDLE_VALUE on failure. */
static HANDLE open_object(const char *path, DWORD access)
{
    wchar16 w[KPLAT_WPATHMAX];
    if (kplat_utf16_path(w, path, KPLAT_WPATHMAX) < 0) return INVALID_HANDLE_VALUE;
    return CreateFileW((const wchar_t *)w, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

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
    HANDLE h = open_object(path, READ_CONTROL | WRITE_DAC);
    if (h == INVALID_HANDLE_VALUE) return -6;
    BOOL ok = SetKernelObjectSecurity(h, DACL_SECURITY_INFORMATION, &sd);
    CloseHandle(h);
    return ok ? 0 : -6;
}

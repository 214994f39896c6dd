/* Taking over a file's access rights before removing it. Every call acts on the object itself:
 * it is opened with the reparse-point flag, so a link is changed, never what it points to. */
#include "klib/mem.h"
#include "klib/win.h"
#include "kfile/kfile_internal.h"
#include "win/access_internal.h"

#include <windows.h>

/* The object itself, for reading and changing its access list; INVALID_HANDLE_VALUE on failure. */
static HANDLE open_object(const char *path, DWORD access)
{
    if (strlen(path) >= KFILE_PATHMAX) return INVALID_HANDLE_VALUE;
    wchar16 *w = kfile_wide_alloc(path);
    HANDLE h = CreateFileW((const wchar_t *)w, access,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                           nullptr);
    klm_mem_free(&w, "win_grant_full_file_access");
    return h;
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

void *win_grant_full_file_access_saving(const char *path)
{
    HANDLE h = open_object(path, READ_CONTROL);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    DWORD needed = 0;
    void *saved = nullptr;
    GetKernelObjectSecurity(h, DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
    if (needed > 0) {
        klm_mem_alloc_warn(&saved, needed, "win_grant_full_file_access", 10);
        if (!GetKernelObjectSecurity(h, DACL_SECURITY_INFORMATION, saved, needed, &needed))
            klm_mem_free(&saved, "win_grant_full_file_access");
    }
    CloseHandle(h);
    /* Without a copy of the old list nothing could be put back: leave the object alone. */
    if (saved) win_grant_full_file_access(path);
    return saved;
}

void win_restore_file_access(const char *path, void *saved)
{
    if (!saved) return;
    HANDLE h = open_object(path, WRITE_DAC);
    if (h != INVALID_HANDLE_VALUE) {
        SetKernelObjectSecurity(h, DACL_SECURITY_INFORMATION, saved);
        CloseHandle(h);
    }
    klm_mem_free(&saved, "win_restore_file_access");
}

void win_forget_file_access(void *saved)
{
    klm_mem_free(&saved, "win_forget_file_access");
}

/* Network shares: connecting one when its folder cannot be reached, and the share behind a mapped
 * drive letter. User names and passwords are handed to the platform and nowhere else. */
#include "klib/kfile.h"
#include "klib/mem.h"
#include "klib/string.h"
#include "klib/win.h"
#include "platform/kplat.h"
#include "win/text_internal.h"

#include <windows.h>
#include <winnetwk.h>

#include <wctype.h>
#include <string.h>

#define ENUM_BLOCKSIZE 16384

/* Releases a copy that held a secret, wiped first. */
static void free_wiped(wchar16 **w)
{
    if (*w) SecureZeroMemory(*w, ((size_t)wide_strlen(*w) + 1) * sizeof(wchar16));
    klm_mem_free(w, "win_share_test_and_connect");
}

static DWORD connect_share(const char *share, const char *user, const char *password)
{
    wchar16 *wshare = win__wide_text_alloc(share), *wuser = win__wide_text_alloc(user);
    wchar16 *wpass = win__wide_text_alloc(password);
    DWORD rc = ERROR_NO_UNICODE_TRANSLATION;
    /* A text that did not convert must not turn into "the default account". */
    if (wshare && (wuser || !user) && (wpass || !password)) {
        NETRESOURCEW res;
        memset(&res, 0, sizeof res);
        res.dwType = RESOURCETYPE_ANY;
        res.lpRemoteName = (wchar_t *)wshare;
        rc = WNetAddConnection2W(&res, (const wchar_t *)wpass, (const wchar_t *)wuser, CONNECT_TEMPORARY);
    }
    free_wiped(&wpass);
    klm_mem_free(&wuser, "win_share_test_and_connect");
    klm_mem_free(&wshare, "win_share_test_and_connect");
    return rc;
}

int win_share_test_and_connect(const char *share, const char *subpath, const char *user,
                               const char *password, int32_t retries)
{
    char folder[KFILE_PATHMAX];
    kplat_path_copy(folder, share);
    if (folder[0]) kfile_fullname(folder, nullptr, subpath);
    if (!folder[0]) return -1;   /* a name that does not fit reaches nothing */
    int status = kfile_status(folder);
    if (status == 2) return 0;
    if (retries < 0) return status == 0 ? -1 : -2;
    for (int32_t i = 0;; i++) {
        DWORD rc = connect_share(share, user, password);
        if (rc == NO_ERROR && kfile_status(folder) == 2) return 0;
        if (i >= retries) return rc == NO_ERROR ? 999 : (int)rc;
        Sleep(1000);
    }
}

int win_getsharename(const char *path, char *result, int32_t size)
{
    if (result && size > 0) result[0] = 0;
    if (!path[0] || path[1] != ':') return -1;
    HANDLE e;
    if (WNetOpenEnumW(RESOURCE_CONNECTED, RESOURCETYPE_DISK, 0, nullptr, &e) != NO_ERROR) return -2;
    NETRESOURCEW *block = nullptr;
    klm_mem_alloc_warn(&block, ENUM_BLOCKSIZE, "win_getsharename", 10);
    int rc = -4;
    /* Every connection, however many batches they take. */
    for (;;) {
        DWORD count = (DWORD)-1, bytes = ENUM_BLOCKSIZE;
        DWORD err = WNetEnumResourceW(e, &count, block, &bytes);
        if (err == ERROR_NO_MORE_ITEMS) break;
        if (err != NO_ERROR) {
            rc = -3;
            break;
        }
        for (DWORD i = 0; i < count && rc == -4; i++) {
            const wchar_t *local = block[i].lpLocalName, *remote = block[i].lpRemoteName;
            if (!local || !local[0] || local[1] != L':' || !remote) continue;
            if (towupper(local[0]) != towupper((unsigned char)path[0])) continue;
            /* A cut share name would name another share: one that does not fit is no answer. */
            if (result && size > 0 && kplat_utf8_name(result, (const wchar16 *)remote, size) >= 0) rc = 0;
            else if (result && size > 0) result[0] = 0;
        }
        if (rc != -4) break;
    }
    klm_mem_free(&block, "win_getsharename");
    WNetCloseEnum(e);
    return rc;
}

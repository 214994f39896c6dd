/* Temporary folder and names on Windows. Names outside ASCII go to the wide calls. */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kfile/kfile_internal.h"
#include "kfile/temp_internal.h"
#include "klib/kfile.h"
#include "klib/mem.h"
#include "klib/string.h"

static char tpath[KFILE_PATHMAX];

/* UTF-16 to UTF-8 into a KFILE_PATHMAX buffer; 0 (dst emptied) when it does not fit. */
static int narrow_path(char *dst, const wchar_t *w)
{
    char buf[KFILE_PATHMAX * 3];
    utf16_to_utf8(buf, (const wchar16 *)w, (int)sizeof buf);
    return kfile_path_copy(dst, buf);
}

int kfile_temp_os_create(const char *name, int folder)
{
    wchar16 *w = kfile_wide_alloc(name);
    if (!w) return -1;
    int rc = 1;
    if (folder) {
        if (!CreateDirectoryW((const wchar_t *)w, nullptr)) rc = -1;
    } else {
        HANDLE h = CreateFileW((const wchar_t *)w, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            rc = -1;
        else
            CloseHandle(h);
    }
    if (rc < 0) {
        DWORD e = GetLastError();
        /* a name taken by a file or folder of either kind is a collision: try another */
        if (e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS
            || GetFileAttributesW((const wchar_t *)w) != INVALID_FILE_ATTRIBUTES)
            rc = 0;
    }
    klm_mem_free(&w, "kfile_temp_os_create");
    return rc;
}

int kfile_temp_os_platform_name(char *tname, const char *folder, const char *prefix)
{
    wchar16 *wf = kfile_wide_alloc(folder), *wp = kfile_wide_alloc(prefix);
    wchar_t out[MAX_PATH + 1];
    UINT u = (wf && wp) ? GetTempFileNameW((const wchar_t *)wf, (const wchar_t *)wp, 0, out) : 0;
    klm_mem_free(&wf, "kfile_tempname");
    klm_mem_free(&wp, "kfile_tempname");
    if (!u) return 0;
    if (!narrow_path(tname, out)) {
        DeleteFileW(out); /* a name we cannot hand out must not leave its file behind */
        return 0;
    }
    return 1;
}

int kfile_temp_os_runtime_name(char *tname, const char *folder, const char *prefix)
{
    char *name = nullptr;
    int from_tempnam = 1;
    /* _tempnam may move the working folder; it is put back afterwards */
    wchar_t saved[2048];
    DWORD n = GetCurrentDirectoryW(2048, saved);
    if (!folder) {
        name = _tempnam("", prefix ? prefix : "");
    } else if (!folder[0] || strcmp(folder, ".\\") == 0) {
        if (!prefix || !prefix[0]) {
            from_tempnam = 0;
            char buf[L_tmpnam + 1];
            if (tmpnam(buf)) name = _strdup(buf);
        } else {
            name = _tempnam(".\\", prefix);
        }
    } else {
        name = _tempnam(folder, prefix ? prefix : "");
    }
    if (from_tempnam && n > 0 && n < 2048) SetCurrentDirectoryW(saved);
    if (!name) return 0;
    int ok = kfile_path_copy(tname, name);
    free(name);
    if (!ok) return 0;
    for (char *c = tname; *c; c++)
        if (*c == '/') *c = '\\';
    if (strncmp(tname, ".\\", 2) == 0) memmove(tname, tname + 2, strlen(tname + 2) + 1);
    return 1;
}

uint64_t kfile_temp_os_seed(void)
{
    LARGE_INTEGER pc;
    QueryPerformanceCounter(&pc);
    return (uint64_t)pc.QuadPart ^ ((uint64_t)GetCurrentProcessId() << 40) ^ GetTickCount64();
}

char *kfile_temppath(char *dst)
{
    wchar_t w[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, w);
    tpath[0] = 0;
    if (n > 0 && n <= 255) narrow_path(tpath, w);
    if (dst) memcpy(dst, tpath, strlen(tpath) + 1);
    return tpath;
}

void kfile_temppath_from_env(char *dst)
{
    const char *v = kfile_getenv("TEMP");
    if (!v) v = kfile_getenv("TMP");
    if (!v || !kfile_path_copy(dst, v)) kfile_path_copy(dst, ".");
}

/* Stream helpers on Windows: 64-bit positions, flushing to the disk, a second descriptor, and the
 * replacing rename. */
#include "klib/mem.h"
#include "klib/string.h"
#include "kfile/kfile_internal.h"

#include <io.h>
#include <stdio.h>
#include <windows.h>

int64_t kfile_os_ftell(FILE *f) { return _ftelli64(f); }

int kfile_os_fseek(FILE *f, int64_t offset, int whence) { return _fseeki64(f, offset, whence) == 0 ? 0 : -1; }

int kfile_os_fsync(FILE *f)
{
    return fflush(f) == 0 && FlushFileBuffers((HANDLE)_get_osfhandle(_fileno(f))) ? 0 : -1;
}

void kfile_os_close_fd(int fd) { _close(fd); }

int kfile_os_dup(FILE *f) { return _dup(_fileno(f)); }

int kfile_os_replace(const char *from, const char *to)
{
    if (strlen(from) >= KFILE_PATHMAX || strlen(to) >= KFILE_PATHMAX) return -1;
    const DWORD flags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    if (utf8_is_ascii(from) && utf8_is_ascii(to)) return MoveFileExA(from, to, flags) ? 0 : -1;
    wchar16 *wf = kfile_wide_alloc(from), *wt = kfile_wide_alloc(to);
    BOOL ok = MoveFileExW((const wchar_t *)wf, (const wchar_t *)wt, flags);
    klm_mem_free(&wf, "kfile_os_replace");
    klm_mem_free(&wt, "kfile_os_replace");
    return ok ? 0 : -1;
}

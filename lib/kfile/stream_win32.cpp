/* Stream helpers on Windows: 64-bit positions, flushing to the disk, a second descriptor. */
#include "kfile/kfile_internal.h"
#include "platform/kplat.h"

#include <io.h>
#include <stdio.h>

int64_t kfile_os_ftell(FILE *f) { return _ftelli64(f); }

int kfile_os_fseek(FILE *f, int64_t offset, int whence) { return _fseeki64(f, offset, whence) == 0 ? 0 : -1; }

int kfile_os_fsync(FILE *f)
{
    return fflush(f) == 0 && kplat_fsync((kplat_fd)_get_osfhandle(_fileno(f))) == 0 ? 0 : -1;
}

void kfile_os_close_fd(int fd) { _close(fd); }

int kfile_os_dup(FILE *f) { return _dup(_fileno(f)); }

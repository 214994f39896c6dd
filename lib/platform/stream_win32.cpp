/* Stream helpers on Windows: 64-bit positions, flushing to the disk, a second descriptor. */
#include "platform/kplat.h"

#include <io.h>
#include <stdio.h>

int64_t kplat_ftell(FILE *f) { return _ftelli64(f); }

int kplat_fseek(FILE *f, int64_t offset, int whence) { return _fseeki64(f, offset, whence) == 0 ? 0 : -1; }

int kplat_stream_sync(FILE *f)
{
    return fflush(f) == 0 && kplat_fsync((kplat_fd)_get_osfhandle(_fileno(f))) == 0 ? 0 : -1;
}

void kplat_stream_close_fd(int fd) { _close(fd); }

int kplat_stream_dup_fd(FILE *f) { return _dup(_fileno(f)); }

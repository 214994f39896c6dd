/* Stream helpers on POSIX: 64-bit positions, flushing to the disk, a second descriptor. */
#include "platform/kplat.h"

#include <stdio.h>
#include <unistd.h>

int64_t kplat_ftell(FILE *f) { return (int64_t)ftello(f); }

int kplat_fseek(FILE *f, int64_t offset, int whence) { return fseeko(f, (off_t)offset, whence) == 0 ? 0 : -1; }

int kplat_stream_sync(FILE *f)
{
    return fflush(f) == 0 && kplat_fsync((kplat_fd)fileno(f)) == 0 ? 0 : -1;
}

void kplat_stream_close_fd(int fd) { close(fd); }

int kplat_stream_dup_fd(FILE *f) { return dup(fileno(f)); }

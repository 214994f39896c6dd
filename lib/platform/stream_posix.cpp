/* Stream helpers on POSIX: 64-bit positions, flushing to the disk, a second descriptor. */
#include "platform/kplat.h"
#include "platform/syscall.h"

#include <errno.h>
#include <stdio.h>
#include <unistd.h>

/* This file's system calls (platform/syscall.h). */
#define STREAM_CALLS(X)                                                                          \
    X(fflush, fflush, int, (FILE * f), (f), (errno = EIO, EOF))                                  \
    X(dup, dup, int, (int fd), (fd), (errno = EIO, -1))                                          \
    X(fseeko, fseeko, int, (FILE * f, off_t o, int w), (f, o, w), (errno = EIO, -1))
// Defines the table kplat__sys_stream that syscall.cpp lists, so fflush, dup and fseeko can be
// replaced or failed by a test; ftello and close here are called directly.
KPLAT__SYSCALLS(kplat__sys_stream, STREAM_CALLS)
#define OS(name) SYS(kplat__sys_stream, name)

int64_t kplat_ftell(FILE *f) { return (int64_t)ftello(f); }

int kplat_fseek(FILE *f, int64_t offset, int whence) { return OS(fseeko)(f, (off_t)offset, whence) == 0 ? 0 : -1; }

int kplat_stream_sync(FILE *f)
{
    // The stream's buffer is flushed before the descriptor is synced, so buffered bytes reach the
    // disk too; a failed flush skips the sync, and either failure gives -1.
    return OS(fflush)(f) == 0 && kplat_fsync((kplat_fd)fileno(f)) == 0 ? 0 : -1;
}

void kplat_stream_close_fd(int fd) { close(fd); }

int kplat_stream_dup_fd(FILE *f) { return OS(dup)(fileno(f)); }

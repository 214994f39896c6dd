/* Writing a file's bytes to a file or a device. */
#include "klib/kfile.h"
#include "klib/win.h"
#include "platform/kplat.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#define COPY_CHUNK 16384

/* All of the bytes, through short writes of devices and pipes; 0 when any are left. */
static int write_all(int fd, const char *p, size_t n)
{
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return 0;
        p += w;
        n -= (size_t)w;
    }
    return 1;
}

int win_copy_file(const char *destination, const char *source)
{
    char os[KFILE_PATHMAX];
    if (!kplat_os_path(os, destination)) return -1;
    /* The source first: a missing one must not leave a new empty destination behind. */
    FILE *in = kplat_fopen(source, "rb");
    if (!in) return -2;
    /* Opened, not created anew: a device cannot be replaced, only written to. Non-blocking, so a
     * FIFO without a reader fails instead of hanging the open. */
    int out = open(os, O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (out < 0) {
        fclose(in);
        return -1;
    }
    fcntl(out, F_SETFL, fcntl(out, F_GETFL) & ~O_NONBLOCK);
    struct stat st, ost;
    /* Windows cannot open the source again as the unshared destination; the same refusal here
     * keeps a file from being rewritten while it is read (checked on the open files). */
    if (fstat(out, &ost) != 0 || fstat(fileno(in), &st) != 0 ||
        (st.st_dev == ost.st_dev && st.st_ino == ost.st_ino)) {
        fclose(in);
        close(out);
        return -1;
    }
    int result = 0;
    off_t left = st.st_size;
    char buf[COPY_CHUNK];
    while (result == 0 && left > 0) {
        size_t chunk = left < COPY_CHUNK ? (size_t)left : COPY_CHUNK;
        if (fread(buf, 1, chunk, in) != chunk) result = -3;
        else if (!write_all(out, buf, chunk)) result = -4;
        left -= (off_t)chunk;
    }
    /* A file that was longer keeps no tail of its old bytes. */
    if (result == 0 && S_ISREG(ost.st_mode) && ftruncate(out, st.st_size) != 0)
        result = -4;
    fclose(in);
    if (close(out) != 0 && result == 0) result = -4;
    return result;
}

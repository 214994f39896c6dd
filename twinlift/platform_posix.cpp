/* The command's platform steps on POSIX that the library's platform layer does not offer:
 * positioned reads and writes, the kernel's in-place copy, one file-system sync, permission bits,
 * and the folders above a folder. */
#include "twinlift_internal.h"

#include "platform/kplat.h"

#include <algorithm>

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static int lasterr;

void tl_note_error(void)
{
    lasterr = errno;
}

const char *tl_error(void)
{
    return strerror(lasterr);
}

static bool fail(void)
{
    lasterr = errno;
    return false;
}

std::vector<std::string> tl_arguments(int argc, char **argv)
{
    return std::vector<std::string>(argv, argv + argc);
}

int tl_dir_open(const char *path, TLHANDLE *dir, TLSTAT *st)
{
    /* The user's own name for the tree: a link to a folder is followed here. */
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        lasterr = errno;
        return errno == ENOENT ? 0 : -1;
    }
    if (!tl_stat(fd, st)) {
        close(fd);
        return -1;
    }
    *dir = fd;
    return 1;
}

TLHANDLE tl_dup(TLHANDLE h)
{
    int fd = fcntl((int)h, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) fail();
    return fd < 0 ? TL_NONE : fd;
}

void tl_deny_writes(TLHANDLE *)
{
    /* POSIX has no such lock: the change time tells a written file before it is deleted. */
}

bool tl_set_mode(TLHANDLE f, uint32_t mode)
{
    /* The umask does not apply: the moved file keeps the bits it had. Set-id bits are dropped, as
     * any copy by another owner would. */
    static mode_t mask = (mode_t)-1;
    if (mask == (mode_t)-1) {
        mask = umask(0);
        umask(mask);
    }
    mode_t want = (mode_t)(mode & 01777);
    if (want == (0666 & ~mask)) return true;  /* what the creation gave it already */
    return fchmod((int)f, want) == 0 || fail();
}

int64_t tl_read_at(TLHANDLE f, void *buf, size_t n, uint64_t offset)
{
    for (;;) {
        ssize_t got = pread((int)f, buf, n, (off_t)offset);
        if (got >= 0) return got;
        if (errno != EINTR) return fail() ? 0 : -1;
    }
}

bool tl_write_at(TLHANDLE f, const void *buf, size_t n, uint64_t offset)
{
    const char *p = (const char *)buf;
    while (n > 0) {
        ssize_t put = pwrite((int)f, p, n, (off_t)offset);
        if (put < 0) {
            if (errno == EINTR) continue;
            return fail();
        }
        p += put;
        n -= (size_t)put;
        offset += (uint64_t)put;
    }
    return true;
}

/* Copies [start, end) inside the kernel; with reads and writes where it cannot. */
static bool copy_range(int to, int from, uint64_t start, uint64_t end, std::vector<char> *buf)
{
    bool kernel = true;
    while (start < end) {
        if (kernel) {
            loff_t in = (loff_t)start, out = (loff_t)start;
            ssize_t n = copy_file_range(from, &in, to, &out, (size_t)(end - start), 0);
            if (n > 0) {
                start += (uint64_t)n;
                continue;
            }
            if (n == 0) return (lasterr = EIO, false);  /* the file got shorter */
            if (errno == EINTR) continue;
            if (errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL) return fail();
            kernel = false;
        }
        size_t want = (size_t)std::min<uint64_t>(end - start, buf->size());
        int64_t got = tl_read_at(from, buf->data(), want, start);
        if (got <= 0) return got == 0 ? (lasterr = EIO, false) : false;
        if (!tl_write_at(to, buf->data(), (size_t)got, start)) return false;
        start += (uint64_t)got;
    }
    return true;
}

bool tl_copy(TLHANDLE to, TLHANDLE from, uint64_t size, std::vector<char> *buf)
{
    /* Only the data parts are copied; the holes between them stay holes. */
    uint64_t pos = 0;
    while (pos < size) {
        off_t data = lseek((int)from, (off_t)pos, SEEK_DATA);
        if (data < 0) {
            if (errno == ENXIO) break;  /* a hole up to the end */
            data = (off_t)pos;          /* no hole support: all of it is data */
        }
        if ((uint64_t)data >= size) break;
        off_t hole = lseek((int)from, data, SEEK_HOLE);
        uint64_t end = hole < 0 ? size : std::min<uint64_t>((uint64_t)hole, size);
        if (!copy_range((int)to, (int)from, (uint64_t)data, end, buf)) return false;
        pos = end;
    }
    return ftruncate((int)to, (off_t)size) == 0 || fail();
}

bool tl_truncate(TLHANDLE f, uint64_t size)
{
    return ftruncate((int)f, (off_t)size) == 0 || fail();
}

bool tl_sync_file(TLHANDLE)
{
    return true;  /* one tl_sync_volume serves the whole batch */
}

bool tl_sync_volume(TLHANDLE h)
{
    return syncfs((int)h) == 0 || fail();
}

bool tl_folder_chain(const char *path, std::vector<TLSTAT> *chain)
{
    TLHANDLE dir;
    TLSTAT st;
    if (tl_dir_open(path, &dir, &st) != 1) return false;
    chain->push_back(st);
    /* Upwards by "..": through the folders that hold this one, whatever path named it. */
    for (;;) {
        TLHANDLE up;
        TLSTAT ust;
        int r = tl_dir_open_at(dir, "..", &up, &ust);
        tl_close(&dir);
        if (r != 1) return false;
        if (tl_same_id(ust, chain->back())) {
            tl_close(&up);
            return true;
        }
        chain->push_back(ust);
        dir = up;
    }
}

uint64_t tl_run_nonce(void)
{
    struct timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return ((uint64_t)t.tv_sec * 1000000000u + (uint64_t)t.tv_nsec) ^ ((uint64_t)getpid() << 40);
}

int tl_open_rw_at(TLHANDLE dir, const char *name, TLHANDLE *f, TLSTAT *st)
{
    int fd = openat((int)dir, name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        lasterr = errno;
        return errno == ENOENT ? 0 : -1;
    }
    if (!tl_stat(fd, st) || st->kind != TL_FILE) {
        close(fd);
        return -1;
    }
    *f = fd;
    return 1;
}

/* The command's platform layer on POSIX. Every file operation is relative to an open folder and
 * never follows a link, so a folder swapped for a link during the run leads nowhere. */
#include "twinlift_internal.h"

#include <algorithm>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

static int lasterr;

const char *tl_error(void)
{
    return strerror(lasterr);
}

static int fail(int value)
{
    lasterr = errno;
    return value;
}

void tl_write(const char *text, size_t len)
{
    fwrite(text, 1, len, stdout);
}

std::vector<std::string> tl_arguments(int argc, char **argv)
{
    return std::vector<std::string>(argv, argv + argc);
}

static int kind_of(mode_t m)
{
    if (S_ISREG(m)) return TL_FILE;
    if (S_ISDIR(m)) return TL_DIR;
    if (S_ISLNK(m)) return TL_LINK;
    return TL_OTHER;
}

static void fill(TLSTAT *st, const struct stat &s)
{
    st->kind = kind_of(s.st_mode);
    st->volume = (uint64_t)s.st_dev;
    st->index = (uint64_t)s.st_ino;
    st->size = (uint64_t)s.st_size;
    st->changed = (int64_t)s.st_ctim.tv_sec * 1000000000 + s.st_ctim.tv_nsec;
    st->mode = (uint32_t)s.st_mode & 07777;
}

bool tl_same_id(const TLSTAT &a, const TLSTAT &b)
{
    return a.volume == b.volume && a.index == b.index;
}

bool tl_unchanged(const TLSTAT &was, const TLSTAT &now)
{
    return tl_same_id(was, now) && was.kind == now.kind && was.size == now.size && was.changed == now.changed;
}

static int open_dir(int parent, const char *name, int follow, TLHANDLE *dir, TLSTAT *st)
{
    int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
    if (fd < 0) return errno == ENOENT ? (lasterr = errno, 0) : fail(-1);
    struct stat s;
    if (fstat(fd, &s) != 0) {
        lasterr = errno;
        close(fd);
        return -1;
    }
    if (st) fill(st, s);
    *dir = fd;
    return 1;
}

int tl_dir_open(const char *path, TLHANDLE *dir, TLSTAT *st)
{
    return open_dir(AT_FDCWD, path, 1, dir, st);
}

int tl_dir_open_at(TLHANDLE parent, const char *name, TLHANDLE *dir, TLSTAT *st)
{
    return open_dir((int)parent, name, 0, dir, st);
}

int tl_dir_make_at(TLHANDLE parent, const char *name)
{
    if (mkdirat((int)parent, name, 0777) == 0) return 1;
    return errno == EEXIST ? 0 : fail(-1);
}

int tl_dir_remove_at(TLHANDLE parent, const char *name)
{
    return unlinkat((int)parent, name, AT_REMOVEDIR) == 0;
}

TLHANDLE tl_dup(TLHANDLE h)
{
    int fd = fcntl((int)h, F_DUPFD_CLOEXEC, 0);
    return fd < 0 ? fail(TL_NONE) : fd;
}

void tl_close(TLHANDLE *h)
{
    if (*h >= 0) close((int)*h);
    *h = TL_NONE;
}

bool tl_dir_list(TLHANDLE dir, std::vector<TLENTRY> *entries)
{
    /* A listing of its own: the handle's offset stays where it was for later listings. */
    int fd = openat((int)dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return fail(false);
    DIR *d = fdopendir(fd);
    if (!d) {
        lasterr = errno;
        close(fd);
        return false;
    }
    bool ok = true;
    for (;;) {
        errno = 0;
        struct dirent *e = readdir(d);
        if (!e) {
            if (errno) ok = fail(false);
            break;
        }
        if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
        TLENTRY t;
        t.name = e->d_name;
        t.size = 0;
        switch (e->d_type) {
        case DT_DIR: t.kind = TL_DIR; break;
        case DT_LNK: t.kind = TL_LINK; break;
        case DT_REG: case DT_UNKNOWN: t.kind = TL_FILE; break;
        default: t.kind = TL_OTHER; break;
        }
        if (t.kind == TL_FILE || e->d_type == DT_UNKNOWN) {
            struct stat s;
            if (fstatat((int)dir, e->d_name, &s, AT_SYMLINK_NOFOLLOW) != 0) continue;  /* gone */
            t.kind = kind_of(s.st_mode);
            t.size = (uint64_t)s.st_size;
        }
        entries->push_back(std::move(t));
    }
    closedir(d);
    return ok;
}

int tl_stat_at(TLHANDLE dir, const char *name, TLSTAT *st)
{
    struct stat s;
    if (fstatat((int)dir, name, &s, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? (lasterr = errno, 0) : fail(-1);
    fill(st, s);
    return 1;
}

bool tl_stat(TLHANDLE h, TLSTAT *st)
{
    struct stat s;
    if (fstat((int)h, &s) != 0) return fail(false);
    fill(st, s);
    return true;
}

int tl_open_regular_at(TLHANDLE dir, const char *name, TLHANDLE *f, TLSTAT *st)
{
    /* O_NONBLOCK: a FIFO must not stall the open; O_NOFOLLOW: a link is not a regular file. */
    int fd = openat((int)dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fail(0);
    struct stat s;
    if (fstat(fd, &s) != 0 || !S_ISREG(s.st_mode)) {
        close(fd);
        return 0;
    }
    fill(st, s);
    *f = fd;
    return 1;
}

int tl_create_new_at(TLHANDLE dir, const char *name, uint32_t mode, TLHANDLE *f)
{
    int fd = openat((int)dir, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return errno == EEXIST ? (lasterr = errno, 0) : fail(-1);
    /* The umask does not apply: the moved file keeps the bits it had. Set-id bits are dropped, as
     * any copy by another owner would. */
    if (fchmod(fd, (mode_t)(mode & 01777)) != 0) {
        lasterr = errno;
        close(fd);
        unlinkat((int)dir, name, 0);
        return -1;
    }
    *f = fd;
    return 1;
}

int64_t tl_read_at(TLHANDLE f, void *buf, size_t n, uint64_t offset)
{
    for (;;) {
        ssize_t got = pread((int)f, buf, n, (off_t)offset);
        if (got >= 0) return got;
        if (errno != EINTR) return fail(-1);
    }
}

bool tl_write_at(TLHANDLE f, const void *buf, size_t n, uint64_t offset)
{
    const char *p = (const char *)buf;
    while (n > 0) {
        ssize_t put = pwrite((int)f, p, n, (off_t)offset);
        if (put < 0) {
            if (errno == EINTR) continue;
            return fail(false);
        }
        p += put;
        n -= (size_t)put;
        offset += (uint64_t)put;
    }
    return true;
}

/* Copies [start, end) inside the kernel; falls back to reads and writes where it cannot. */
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
            if (errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL) return fail(false);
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
        off_t hole = lseek((int)from, data, SEEK_HOLE);
        uint64_t end = hole < 0 ? size : std::min<uint64_t>((uint64_t)hole, size);
        if ((uint64_t)data >= size) break;
        if (!copy_range((int)to, (int)from, (uint64_t)data, end, buf)) return false;
        pos = end;
    }
    return ftruncate((int)to, (off_t)size) == 0 || fail(false);
}

bool tl_truncate(TLHANDLE f, uint64_t size)
{
    return ftruncate((int)f, (off_t)size) == 0 || fail(false);
}

bool tl_sync_file(TLHANDLE)
{
    return true;
}

bool tl_sync_file_now(TLHANDLE f)
{
    return fdatasync((int)f) == 0 || fail(false);
}

bool tl_sync_volume(TLHANDLE h)
{
    return syncfs((int)h) == 0 || fail(false);
}

int tl_rename_new_at(TLHANDLE fromdir, const char *from, TLHANDLE, TLHANDLE todir, const char *to)
{
    if (syscall(SYS_renameat2, (int)fromdir, from, (int)todir, to, RENAME_NOREPLACE) == 0) return 1;
    if (errno == EEXIST) return (lasterr = errno, 0);
    if (errno != EINVAL && errno != ENOSYS) return fail(-1);
    /* No no-replace rename on this file system: a hard link never replaces either. */
    if (linkat((int)fromdir, from, (int)todir, to, 0) != 0) return errno == EEXIST ? (lasterr = errno, 0) : fail(-1);
    unlinkat((int)fromdir, from, 0);
    return 1;
}

int tl_unlink_checked_at(TLHANDLE dir, const char *name, const TLSTAT &was)
{
    TLSTAT now;
    int found = tl_stat_at(dir, name, &now);
    if (found < 0) return -1;
    if (found == 0 || !tl_unchanged(was, now)) return 0;
    return unlinkat((int)dir, name, 0) == 0 ? 1 : fail(-1);
}

int tl_unlink_at(TLHANDLE dir, const char *name)
{
    TLSTAT st;
    int found = tl_stat_at(dir, name, &st);
    if (found <= 0) return found == 0 ? 1 : -1;
    if (st.kind != TL_FILE) return (lasterr = EISDIR, -1);
    return unlinkat((int)dir, name, 0) == 0 || errno == ENOENT ? 1 : fail(-1);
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
        int r = open_dir((int)dir, "..", 1, &up, &ust);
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
    if (fd < 0) return errno == ENOENT ? (lasterr = errno, 0) : fail(-1);
    struct stat s;
    if (fstat(fd, &s) != 0 || !S_ISREG(s.st_mode)) {
        close(fd);
        return (lasterr = EISDIR, -1);
    }
    fill(st, s);
    *f = fd;
    return 1;
}

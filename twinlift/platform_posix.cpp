/* The command's platform layer on POSIX. */
#include "twinlift_internal.h"

#include "klib/kfile.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* The library's separators are backslashes; the system's are slashes. */
static std::string system_path(const char *path)
{
    std::string p(path);
    for (char &c : p)
        if (c == '\\') c = '/';
    return p;
}

void tl_write(const char *text, size_t len)
{
    fwrite(text, 1, len, stdout);
}

std::vector<std::string> tl_arguments(int argc, char **argv)
{
    return std::vector<std::string>(argv, argv + argc);
}

int tl_open_regular(const char *path, TLFILE *f)
{
    /* O_NONBLOCK: a FIFO must not stall the open; O_NOFOLLOW: a link is not a regular file. */
    int fd = open(system_path(path).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return 0;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return 0;
    }
    /* O_NONBLOCK stays: it changes nothing for the reads of a regular file. */
    f->handle = fd;
    f->size = (uint64_t)st.st_size;
    f->volume = (uint64_t)st.st_dev;
    f->index = (uint64_t)st.st_ino;
    return 1;
}

int64_t tl_read(TLFILE *f, void *buf, size_t n)
{
    for (;;) {
        ssize_t got = read((int)f->handle, buf, n);
        if (got >= 0) return got;
        if (errno != EINTR) return -1;
    }
}

void tl_close(TLFILE *f)
{
    if (f->handle >= 0) close((int)f->handle);
    f->handle = -1;
}

int tl_create_new(const char *path)
{
    int fd = open(system_path(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return errno == EEXIST ? 0 : -1;
    return close(fd) == 0 ? 1 : -1;
}

bool tl_canonical_folder(const char *path, std::string *canonical)
{
    char *resolved = realpath(system_path(path).c_str(), nullptr);
    if (!resolved) return false;
    struct stat st;
    bool folder = stat(resolved, &st) == 0 && S_ISDIR(st.st_mode);
    *canonical = resolved;
    free(resolved);
    return folder;
}

bool tl_path_within(const std::string &inner, const std::string &outer)
{
    if (inner.compare(0, outer.size(), outer) != 0) return false;
    if (inner.size() == outer.size()) return true;
    /* "/" is the one canonical path that ends in a separator. */
    return outer.back() == '/' || inner[outer.size()] == '/';
}

/* The floor of a merge by rename: the fewest system calls that do twinlift's job on the benchmark
 * trees, to time the command against. Each folder is listed once through a handle, sizes come from
 * fstatat, pairs of equal size are compared with read + memcmp, and an identical pair ends with the
 * first tree's file renamed into place without replacing (renameat2) and the second tree's copy
 * removed (unlinkat); emptied folders are removed on the way back up. Nothing is synced and nothing
 * is recorded. Names are paired exactly (the benchmark trees have no case differences). Leaves the
 * same result as the command.
 *
 * usage: floor <x64> <x32>   (run from their parent) */
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <unordered_map>
#include <vector>

static const size_t CHUNK = 1 << 20;
static char bufa[CHUNK], bufb[CHUNK];
static long moved, differing;

struct Item {
    std::string name;
    unsigned char type;
};

static std::vector<Item> list(int dir)
{
    std::vector<Item> out;
    int fd = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *d = fd < 0 ? nullptr : fdopendir(fd);
    if (!d) return out;
    while (struct dirent *e = readdir(d))
        if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) out.push_back({e->d_name, e->d_type});
    closedir(d);
    return out;
}

static ssize_t read_full(int fd, char *buf, size_t n)
{
    size_t got = 0;
    while (got < n) {
        ssize_t r = read(fd, buf + got, n - got);
        if (r < 0) return -1;
        if (r == 0) break;
        got += (size_t)r;
    }
    return (ssize_t)got;
}

/* 1 when the files hold the same bytes. */
static int same(int a, int b)
{
    for (;;) {
        ssize_t na = read_full(a, bufa, CHUNK), nb = read_full(b, bufb, CHUNK);
        if (na < 0 || na != nb || memcmp(bufa, bufb, (size_t)na)) return 0;
        if ((size_t)na < CHUNK) return 1;
    }
}

static void move_file(int d1, int d2, int dd, const char *name)
{
    int a = openat(d1, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC), b = openat(d2, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    int ok = a >= 0 && b >= 0 && same(a, b);
    if (a >= 0) close(a);
    if (b >= 0) close(b);
    if (!ok) {
        differing++;
        return;
    }
    moved++;
    if (renameat2(d1, name, dd, name, RENAME_NOREPLACE) == 0) unlinkat(d2, name, 0);
}

/* Removes the empty folders below `dir` (a tree-only part), deepest first. */
static void prune(int dir)
{
    for (const Item &e : list(dir)) {
        if (e.type != DT_DIR) continue;
        int sub = openat(dir, e.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0) continue;
        prune(sub);
        close(sub);
        unlinkat(dir, e.name.c_str(), AT_REMOVEDIR);
    }
}

/* A destination folder, opened (or made) only when needed. */
struct Dest {
    Dest *up;
    std::string name;
    int fd;
};

static int ensure(Dest *d)
{
    if (d->fd >= 0 || !d->up) return d->fd;
    int p = ensure(d->up);
    if (p < 0) return -1;
    mkdirat(p, d->name.c_str(), 0777);
    d->fd = openat(p, d->name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    return d->fd;
}

/* The folder `d1` of the first tree with its partner `d2` (or -1) and its destination. */
static void merge(int d1, int d2, Dest *dest)
{
    std::vector<Item> a = list(d1), b;
    std::unordered_map<std::string, unsigned char> other;
    if (d2 >= 0) {
        b = list(d2);
        for (const Item &e : b) other[e.name] = e.type;
    }
    if (dest->fd < 0 && dest->up && dest->up->fd >= 0)
        dest->fd = openat(dest->up->fd, dest->name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    for (const Item &e : a) {
        if (e.type == DT_DIR) continue;
        struct stat st;
        if (dest->fd >= 0 && fstatat(dest->fd, e.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            fprintf(stderr, "exists: %s\n", e.name.c_str());
            exit(20);
        }
        auto p = other.find(e.name);
        if (p == other.end()) continue;
        struct stat s1, s2;
        if (e.type != DT_REG || p->second != DT_REG || fstatat(d1, e.name.c_str(), &s1, AT_SYMLINK_NOFOLLOW) ||
            fstatat(d2, e.name.c_str(), &s2, AT_SYMLINK_NOFOLLOW) || s1.st_size != s2.st_size) {
            differing++;
            continue;
        }
        int dd = ensure(dest);
        if (dd >= 0) move_file(d1, d2, dd, e.name.c_str());
    }
    for (const Item &e : a) {
        if (e.type != DT_DIR) continue;
        int s1 = openat(d1, e.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (s1 < 0) continue;
        auto p = other.find(e.name);
        int s2 = p != other.end() && p->second == DT_DIR
                     ? openat(d2, e.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1;
        if (p != other.end()) p->second = 0;  /* visited with its partner */
        Dest child = {dest, e.name, -1};
        merge(s1, s2, &child);
        if (child.fd >= 0) close(child.fd);
        close(s1);
        if (s2 >= 0) {
            close(s2);
            unlinkat(d2, e.name.c_str(), AT_REMOVEDIR);
        }
        unlinkat(d1, e.name.c_str(), AT_REMOVEDIR);
    }
    for (const Item &e : b) {
        auto p = other.find(e.name);
        if (e.type != DT_DIR || p->second != DT_DIR) continue;
        int s2 = openat(d2, e.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (s2 < 0) continue;
        prune(s2);
        close(s2);
        unlinkat(d2, e.name.c_str(), AT_REMOVEDIR);
    }
}

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: floor <x64> <x32>\n");
        return 10;
    }
    int d1 = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC), d2 = open(argv[2], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int cwd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d1 < 0 || d2 < 0 || cwd < 0) return 10;
    Dest top = {nullptr, "", cwd};
    merge(d1, d2, &top);
    printf("%ld duplicate files, %ld differing files\n", moved, differing);
    return 0;
}

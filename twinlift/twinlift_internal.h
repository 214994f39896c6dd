/* The command's own platform layer: console output of UTF-8 text, UTF-8 arguments, files opened
 * for comparison, and the identity of folders. Implemented in platform_posix.cpp and
 * platform_win32.cpp. Paths are UTF-8 with either separator, as everywhere in the library. */
#ifndef TWINLIFT_INTERNAL_H
#define TWINLIFT_INTERNAL_H

#include <stddef.h>
#include <stdint.h>
#include <string>
#include <vector>

/* Writes UTF-8 text to standard output as it is (on a Windows console through the wide call, so
 * names outside ASCII show correctly). */
void tl_write(const char *text, size_t len);

/* The program's arguments as UTF-8 (on Windows taken from the wide command line, whatever the
 * ANSI code page). */
std::vector<std::string> tl_arguments(int argc, char **argv);

/* A file open for reading. */
typedef struct TLFILE {
    intptr_t handle;
    uint64_t size;      /* bytes at the time of opening */
    uint64_t volume;    /* with index: which file this is, whatever path reached it */
    uint64_t index;
} TLFILE;

/* Opens the path for reading only when it is a regular file itself: not a folder, not a link, not
 * a device or pipe (nothing that could block or lead elsewhere). 1 opened, 0 not. */
int tl_open_regular(const char *path, TLFILE *f);
/* Up to n bytes; 0 at the end; -1 on a read error. */
int64_t tl_read(TLFILE *f, void *buf, size_t n);
void tl_close(TLFILE *f);

/* Creates an empty file under the path, never replacing anything: 1 created, 0 something already
 * exists there, -1 any other failure. */
int tl_create_new(const char *path);

/* The folder's canonical absolute path (links and dot parts resolved), '/' or '\\' separated as
 * the platform writes it; false when the folder cannot be reached. */
bool tl_canonical_folder(const char *path, std::string *canonical);
/* Whether canonical path `inner` is `outer` or lies below it (case ignored where the platform
 * ignores it). */
bool tl_path_within(const std::string &inner, const std::string &outer);

#endif

/* The archiver runs' platform halves (archiver_posix.cpp, archiver_win32.cpp). Not a public
 * header. */
#ifndef ARCHIVER_ARCHIVER_INTERNAL_H
#define ARCHIVER_ARCHIVER_INTERNAL_H

#include <string>

/* The path as the archiver takes it, into *out: POSIX turns '\\' into '/'; Windows keeps it.
 * A relative path that begins with '-' gets the current folder in front ("./" or ".\"), so it
 * is never read as an option. 0, or -1 when the path does not fit a path buffer. */
int archiver__os_path(std::string *out, const char *path);

#endif

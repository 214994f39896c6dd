/* The archiver runs' platform halves (archiver_posix.cpp, archiver_win32.cpp). Not a public
 * header. */
#ifndef ARCHIVER_ARCHIVER_INTERNAL_H
#define ARCHIVER_ARCHIVER_INTERNAL_H

#include <string>

/* The path as the archiver takes it, into *out: POSIX turns '\\' into '/'; Windows keeps it.
 * A relative path that begins with '-' gets the current folder in front ("./" or ".\"), so it
 * is never read as an option. false when the path does not fit a path buffer. */
bool archiver__os_path(std::string *out, const char *path);

#endif

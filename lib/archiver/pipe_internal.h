/* The listing runs' platform halves (pipe_posix.cpp, pipe_win32.cpp). Not a public header. */
#ifndef ARCHIVER_PIPE_INTERNAL_H
#define ARCHIVER_PIPE_INTERNAL_H

#include "klib/archiver.h"

#include <string>
#include <vector>

/* Starts the program (a full path found by the program search) with the arguments, each one
 * argument, never through a command interpreter: standard input the null device, standard output
 * a pipe that run->stream reads, errors to ours, no console or terminal of ours. 1 started, 0
 * not (run untouched). */
int archiver__pipe_start(ARCHIVER_LISTING *run, const char *program,
                         const std::vector<std::string> &args);
/* Closes the stream, then waits for the program to end. */
void archiver__pipe_end(ARCHIVER_LISTING *run);

#endif

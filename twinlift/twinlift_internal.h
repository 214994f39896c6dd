/* What the command's files share: the arguments (arguments.cpp) and the
 * fault build's set-up (faults.cpp). The file operations are the library's platform layer's. */
#ifndef TWINLIFT_INTERNAL_H
#define TWINLIFT_INTERNAL_H

#include <string>
#include <vector>

/* The program's arguments as UTF-8 (on Windows taken from the wide command line, whatever the
 * ANSI code page). */
std::vector<std::string> tl_arguments(int argc, char **argv);

/* In the fault build (TWINLIFT_FAULTS), sets the platform layer's table up as TWINLIFT_FAULT asks
 * (faults.cpp says how); nothing in the command itself. */
void tl_install_faults(void);

#endif

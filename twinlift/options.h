/* The command line as people write it, and the progress line of a long run. */
#ifndef TWINLIFT_OPTIONS_H
#define TWINLIFT_OPTIONS_H

#include <stdint.h>
#include <string>
#include <vector>

/* What the command line asks for. */
enum { TL_RUN, TL_HELP, TL_VERSION, TL_USAGE };

struct TLOPTIONS {
    bool dry_run = false;
    bool quiet = false;    /* only errors and warnings */
    bool verbose = false;  /* each move and removal as it happens */
    std::string first, second;
    std::string bad;       /* TL_USAGE: what was wrong, for the message ("" too few folders) */
};

/* Reads the arguments (args[0] is the program): options anywhere before a lone "--", short ones
 * also combined ("-nq"), everything after "--" a folder. Help and version win over everything
 * else that is valid; an unknown option, fewer or more than two folders give TL_USAGE. */
int tl_parse_command_line(const std::vector<std::string> &args, TLOPTIONS *o);

/* The progress line on standard error: drawn only when standard error is a terminal and the run
 * has lasted a second, redrawn at most a few times a second, cleared before any other text and at
 * the end. */
struct TLPROGRESS {
    bool terminal = false;
    bool shared = false;   /* standard output is a terminal too: clear the line before its text */
    int columns = 80;
    int64_t start_ms = 0, drawn_ms = 0;
    size_t shown = 0;      /* characters on the line now; 0 when nothing is shown */
    uint64_t files = 0, total = 0, bytes = 0;
};

void tl_progress_start(TLPROGRESS *p, uint64_t total);
/* Counts one compared file (and its bytes) and redraws when it is time. */
void tl_progress_step(TLPROGRESS *p, uint64_t bytes);
/* Takes the line away (before other text is written, and at the end). */
void tl_progress_clear(TLPROGRESS *p);

#endif

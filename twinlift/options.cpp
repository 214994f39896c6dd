/* The command line and the progress line. */
#include "options.h"

#include "klib/ansi.h"
#include "klib/string.h"

#include <stdio.h>

#include <chrono>

int tl_parse_command_line(const std::vector<std::string> &args, TLOPTIONS *o)
{
    std::vector<std::string> folders;
    bool help = false, version = false, options_end = false;
    // Index 0 is the program name, so parsing starts at 1, and each later argument is either a
    // folder or one or more flags.
    for (size_t i = 1; i < args.size(); i++) {
        const std::string &a = args[i];
        // After "--", and for any argument shorter than two characters or not starting with '-',
        // the argument is a folder, so "-" and "" are both kept as names.
        if (options_end || a.size() < 2 || a[0] != '-') {
            folders.push_back(a);   /* "-" alone is a name too */
            continue;
        }
        // Only the first "--" reaches this test; once options_end is set, a later "--" is taken by
        // the test above as a folder.
        if (a == "--") options_end = true;
        else if (a == "--dry-run") o->dry_run = true;
        else if (a == "--quiet") o->quiet = true;
        else if (a == "--verbose") o->verbose = true;
        else if (a == "--help") help = true;
        else if (a == "--version") version = true;
        else if (a[1] == '-') {
            // A bad long option ends parsing at once, so "--bogus --help" gives TL_USAGE and the
            // --help after it is never read.
            o->bad = "unknown option " + a;
            return TL_USAGE;
        } else {
            // Each character after the dash is a flag of its own, so "-nq" sets dry_run and quiet,
            // while "-nx" sets dry_run and then stops with bad = "unknown option -x".
            for (size_t k = 1; k < a.size(); k++) {
                switch (a[k]) {
                case 'n': o->dry_run = true; break;
                case 'q': o->quiet = true; break;
                case 'v': o->verbose = true; break;
                case 'h': help = true; break;
                case 'V': version = true; break;
                default:
                    o->bad = std::string("unknown option -") + a[k];
                    return TL_USAGE;
                }
            }
        }
    }
    // Help and version are checked before the folder count, so "-h" with no folders still gives
    // TL_HELP.
    if (help) return TL_HELP;
    if (version) return TL_VERSION;
    if (folders.size() != 2) {
        // With zero or one folder, bad stays ""; with three or more, only the third is named, e.g.
        // "a third folder: c".
        o->bad = folders.size() < 2 ? "" : "a third folder: " + folders[2];
        return TL_USAGE;
    }
    o->first = folders[0];
    o->second = folders[1];
    return TL_RUN;
}

// A steady clock does not move when the wall clock is set, and only differences between its
// readings are used.
static int64_t now_ms()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

/* 1,234,567 bytes as "1.2 MB" (decimal units, as file managers show them). */
static std::string amount(double v, const char *unit)
{
    static const char *const prefixes[] = {"", "k", "M", "G", "T", "P"};
    int k = 0;
    // The loop stops at index 5 to stay inside prefixes; for example, 1,234,567 becomes 1234.567
    // at k=1 and 1.234567 at k=2, which prints as "1.2 MB".
    while (v >= 1000 && k < 5) {
        v /= 1000;
        k++;
    }
    char buf[32];
    // Values under 1000 keep no decimal, so 999 prints as "999 B".
    snprintf(buf, sizeof buf, k ? "%.1f %s%s" : "%.0f %s%s", v, prefixes[k], unit);
    return buf;
}

void tl_progress_start(TLPROGRESS *p, uint64_t total)
{
    int32_t rows, columns;
    // Nothing is drawn unless standard error is a terminal; the default 80 columns stays unless
    // the terminal reports more than 20.
    p->terminal = ansi_rows_cols(stderr, &rows, &columns) == 1;
    if (p->terminal && columns > 20) p->columns = columns;
    p->shared = ansi_rows_cols(stdout, &rows, &columns) == 1;
    p->start_ms = now_ms();
    // With drawn_ms at 0, the first draw is held back only by the one-second start delay.
    p->drawn_ms = 0;
    p->total = total;
}

void tl_progress_step(TLPROGRESS *p, uint64_t bytes)
{
    // The counts grow even when nothing is drawn.
    p->files++;
    p->bytes += bytes;
    if (!p->terminal) return;
    int64_t t = now_ms();
    // A draw needs a run of at least one second and 250 ms since the last draw, which gives at
    // most four redraws a second; this also keeps secs at 1 or more below.
    if (t - p->start_ms < 1000 || t - p->drawn_ms < 250) return;
    p->drawn_ms = t;
    char count[32], all[32];
    comma_print_u64(count, p->files);
    comma_print_u64(all, p->total);
    double secs = (double)(t - p->start_ms) / 1000.0;
    std::string line = "twinlift: " + std::string(count) + " of " + all + " files compared, " +
                       amount((double)p->bytes, "B") + ", " + amount((double)p->bytes / secs, "B/s");
    /* One line: never as wide as the terminal, or it would wrap and \r could not take it back. */
    if (line.size() >= (size_t)p->columns) line.resize((size_t)p->columns - 1);
    std::string out = "\r" + line;
    // Spaces cover the rest of a longer earlier line; for example, a 60-character line followed by
    // a 55-character line gets 5 trailing spaces.
    if (line.size() < p->shown) out += std::string(p->shown - line.size(), ' ');
    p->shown = line.size();
    ansi_write(stderr, out.data(), out.size());
    fflush(stderr);
}

void tl_progress_clear(TLPROGRESS *p)
{
    // With nothing shown, nothing is written, so repeated clears cost nothing.
    if (!p->shown) return;
    // The spaces blank the line, and the second \r leaves the cursor at column 0 for the next
    // text.
    std::string out = "\r" + std::string(p->shown, ' ') + "\r";
    p->shown = 0;
    ansi_write(stderr, out.data(), out.size());
    fflush(stderr);
}

/* twinlift <x64> <x32>: run from the folder that holds two build-output trees, moves every file
 * that both trees hold under the same relative name (case ignored) with identical bytes up one
 * level, to the same relative name under the working folder, deletes both tree copies, and then
 * removes the folders of both trees that hold no file.
 *
 * Safety rules that everything keeps (lift.cpp says how a move keeps them):
 * - Nothing is lost: a move is a rename of the first copy's own file, never replacing anything;
 *   a tree copy is deleted only on proof at that moment that the same bytes are durable at its
 *   destination, with both copies held against writers since their comparison.
 * - Nothing is overwritten: an existing destination stops the run (status 20).
 * - Act on what was checked: the trees are walked through folder handles that never follow a link,
 *   only regular files are compared, and everything done to a copy goes through its open handle.
 * - The run record is a hint for a rerun, never a proof.
 * - What could not be done is named in a message and the run ends with status 40.
 * - The clean-up removes only empty folders, deepest first; a link is never entered nor removed.
 *
 * Exit statuses: 0 done; 10 a wrong command line, or out of memory; 20 a destination exists; 30
 * the arguments or a file at the record's name were refused; 40 something could not be moved,
 * deleted or read (named above it). Only main ends the program. */
#include "run.h"

#include "klib/ansi.h"
#include "klib/kfile.h"
#include "klib/string.h"

#include "platform/syscall.h"
#include "twinlift_help.h"
#include "twinlift_internal.h"
#include "twinlift_steps.h"

#include <stdio.h>
#include <string.h>

#include <new>

/* A batch holds both copies of each pair open and held: bounded far below the descriptor limit
 * and the leases a process should hold at once. */
static const size_t BATCH_MOVES = 256;

/* ---- Allocation: through the platform layer's table, where a test build fails it ---- */

void *operator new(size_t n)
{
    void *p = kplat__malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    return p;
}
void operator delete(void *p) noexcept { kplat__free(p); }
void operator delete(void *p, size_t) noexcept { kplat__free(p); }

/* ---- Arguments ---- */

static int refuse(Run *r, const char *fmt, const char *a, const char *b)
{
    warn(r, fmt, a, b);
    return EXIT_REFUSED;
}

/* The absolute, dot-free form of a folder name, in the library's separators. */
static std::string absolute(const char *path)
{
    char buf[KFILE_PATHMAX];
    snprintf(buf, sizeof buf, "%s", path);
    kfile_make_absolute(buf);
    std::string s(buf);
    /* A path from the root of the current drive ("\\", "/") takes the working folder's drive, so
     * that it compares with the drive-qualified paths of the others. */
    const char *wd = kfile_get_wd();
    if (s.size() >= 1 && s[0] == '\\' && (s.size() == 1 || s[1] != '\\') && wd[0] && wd[1] == ':')
        s = std::string(wd, 2) + s;
    while (s.size() > 1 && s.back() == '\\') s.pop_back();
    return s;
}

static bool within(const std::string &inner, const std::string &outer)
{
    if (kfile_filename_compare(inner.substr(0, outer.size()).c_str(), outer.c_str()) != 0) return false;
    return inner.size() == outer.size() || outer.back() == '\\' || inner[outer.size()] == '\\';
}

static bool in_chain(const KPLAT_STAT &id, const std::vector<KPLAT_STAT> &chain)
{
    for (const KPLAT_STAT &c : chain)
        if (kplat_same(&c, &id)) return true;
    return false;
}

/* Refuses what would make the merge work on one tree twice or write into a tree. */
static int check_arguments(Run *r, const char *first, const char *second)
{
    const char *args[2] = {first, second};
    for (const char *arg : args) {
        size_t len = strlen(arg);
        /* A cut folder name would name another folder. */
        if (len >= KFILE_PATHMAX) return refuse(r, "twinlift: folder name too long: %s%s\n", arg, "");
        bool bad = len == 0 || strpbrk(arg, "*?") != nullptr;
        /* Where the system's separator is '/', a backslash is part of a name. */
        bad = bad || (KPLAT_SEP == '/' && strchr(arg, '\\') != nullptr);
        if (bad) return refuse(r, "twinlift: \"%s\" is not a usable folder name%s; nothing was done.\n", arg, "");
    }
    std::vector<KPLAT_STAT> chain[2];
    bool found[2];
    for (int t = 0; t < 2; t++) found[t] = folder_chain(r, args[t], &chain[t]);
    bool nested;
    if (found[0] && found[1]) {
        nested = in_chain(chain[0][0], chain[1]) || in_chain(chain[1][0], chain[0]);
    } else {
        std::string x = absolute(first), y = absolute(second);
        nested = within(x, y) || within(y, x);
    }
    if (nested) return refuse(r, "twinlift: %s and %s are the same folder, or one holds the other; nothing was done.\n", first, second);
    /* A misspelt tree is no empty tree: merging against it would still clean up the other. */
    for (int t = 0; t < 2; t++) {
        kplat_fd h;
        KPLAT_STAT st;
        int found_t = open_named_folder(r, args[t], &h, &st);
        if (found_t == 1) kplat_close(h);
        else if (found_t == 0) return refuse(r, "twinlift: %s does not exist%s; nothing was done.\n", args[t], "");
        else return refuse(r, "twinlift: %s is not a folder that can be read: %s; nothing was done.\n", args[t], noted_error(r));
    }
    std::vector<KPLAT_STAT> here;
    if (!folder_chain(r, ".", &here)) return 0;
    for (int t = 0; t < 2; t++)
        if (found[t] && in_chain(chain[t][0], here))
            return refuse(r, "twinlift: the working folder lies inside %s%s; nothing was done.\n", args[t], "");
    return 0;
}

/* ---- The merge ---- */

/* ---- The merge ---- */

/* Opens the trees and the working folder: 0, or the exit status. */
static int open_folders(Run *r)
{
    Tree *trees[2] = {&r->a, &r->b};
    const char *args[2] = {r->opt.first.c_str(), r->opt.second.c_str()};
    for (int t = 0; t < 2; t++) {
        Tree *tr = trees[t];
        tr->arg = args[t];
        tr->shown = tr->arg;
        while (tr->shown.size() > 1 && (tr->shown.back() == '/' || tr->shown.back() == '\\')) tr->shown.pop_back();
        if (open_named_folder(r, args[t], &tr->root, &tr->id) < 0) {
            warn(r, "Cannot read folder %s: %s\n", args[t], noted_error(r));
            r->unfinished++;
        }
    }
    KPLAT_STAT wst;
    if (open_named_folder(r, ".", &r->work, &wst) != 1) {
        warn(r, "Cannot read folder .: %s\n", noted_error(r));
        return EXIT_UNFINISHED;
    }
    ktree_walk_init(&r->dest, r->work);
    r->run_number = kplat_unique_number();
    return 0;
}

/* Ends the moves early: a destination exists. */
static int stop_at_existing(Run *r, std::vector<Move> *batch, const std::string &name)
{
    lift_batch(r, batch);
    record_end(r);
    say_plan(r);
    warn(r, "Yikes!  %s already exists!\n", name.c_str());
    return EXIT_EXISTS;
}

/* Compares every pair and moves the identical ones: 0, or EXIT_EXISTS. */
static int lift_pairs(Run *r)
{
    Tree &a = r->a, &b = r->b;
    int32_t duplicates = 0, differing = 0;
    size_t resume = 0;
    std::vector<Move> batch;
    int moves = 0;
    for (size_t i = 0; i < a.entries.size(); i++) {
        if (i > 0 && i % 100 == 0) {
            say(r, ".");
            if (i % 1000 == 0) say(r, "%d/%d", (int)i, (int)a.entries.size());
            fflush(stdout);
        }
        const Entry &e = a.entries[i];
        tl_progress_step(&r->progress, 0);

        /* The partner: the second list is sorted the same way, so one walk serves every entry. */
        Entry *p = nullptr;
        for (size_t j = resume; j < b.entries.size(); j++) {
            int c = string_compare_ignore_case(e.rel.c_str(), b.entries[j].rel.c_str());
            if (c == 0) p = &b.entries[j];
            if (c <= 0) break;
            resume = j + 1;
        }

        kplat_fd dir;
        KPLAT_STAT st;
        int folder = dest_folder(r, folder_part(e.rel, e.base), false, &dir);
        int taken = folder == 1 ? entry_status(r, dir, e.rel.c_str() + e.base, &st) : folder;
        if (taken == 0) taken = dest_name_taken(r, e.rel, e.base);
        if (taken < 0) {
            /* Whether the destination exists is unknown: the pair stays. */
            warn(r, "Cannot check %s: %s\n", e.rel.c_str(), noted_error(r));
            r->unfinished++;
            continue;
        }
        if (taken) return stop_at_existing(r, &batch, e.rel);
        if (!p) continue;
        if (e.kind != KPLAT_FILE || p->kind != KPLAT_FILE) {
            differing++;
            continue;
        }

        Move m;
        int same = compare_pair(r, e, *p, &m);
        if (same >= 0) r->progress.bytes += m.st1.size;
        if (same < 0) {
            warn(r, kplat_error() == KPLAT_E_BUSY ? "Left %s and %s in place: %s is open for writing.\n"
                                                   : "Cannot compare %s with %s: %s\n",
                 full_path(a, e.rel).c_str(), full_path(b, p->rel).c_str(),
                 kplat_error() == KPLAT_E_BUSY ? "a copy" : noted_error(r));
            r->unfinished++;
        }
        if (same != 1) {
            differing += same == 0;
            continue;
        }
        duplicates++;
        if (r->opt.dry_run) {
            close_move(&m);
            r->moved_files++;
            r->moved_bytes += m.st1.size;
            if (!m.linked) r->freed_bytes += m.st1.size;
            a.entries[i].moves = true;
            p->moves = true;
            r->plan.push_back("move " + e.rel);
            continue;
        }
        m.first = e.rel;
        m.second = p->rel;
        m.base1 = e.base;
        m.base2 = p->base;
        m.folder1 = e.folder;
        m.folder2 = p->folder;
        m.number = ++moves;
        if (step_fails(TL_STEP_COMPARED, m.number)) {
            warn(r, "Cannot move %s to %s: the comparison failed; both copies stay.\n", full_path(a, e.rel).c_str(),
                 e.rel.c_str());
            r->unfinished++;
            close_move(&m);
            continue;
        }
        batch.push_back(std::move(m));
        if (batch.size() >= BATCH_MOVES) {
            lift_batch(r, &batch);
            if (!r->exists.empty()) return stop_at_existing(r, &batch, r->exists);
        }
    }
    lift_batch(r, &batch);
    if (!r->exists.empty()) return stop_at_existing(r, &batch, r->exists);
    say(r, "\n%d duplicate files, %d differing files\n", duplicates, differing);
    return 0;
}

static int twinlift(Run *r)
{
    int status = check_arguments(r, r->opt.first.c_str(), r->opt.second.c_str());
    if (status) return status;
    say(r, "Merging %s and %s.\n", r->opt.first.c_str(), r->opt.second.c_str());
    if ((status = open_folders(r)) != 0 || (status = finish_recorded(r)) != 0) return status;

    for (Tree *t : {&r->a, &r->b})
        if (t->root != KPLAT_NOFD) scan(r, t);
    step_fails(TL_STEP_SCANNED, 1);
    say(r, "Total files in %s = %d.\n", r->opt.second.c_str(), (int)r->b.entries.size());
    say(r, "Total files in %s = %d.\n", r->opt.first.c_str(), (int)r->a.entries.size());
    if (!r->opt.quiet) tl_progress_start(&r->progress, r->a.entries.size());

    if ((status = lift_pairs(r)) != 0) return status;
    record_end(r);

    say(r, "Cleaning up empty folders...\n");
    fflush(stdout);
    if (r->b.root != KPLAT_NOFD) remove_empty_folders(r, &r->b);
    if (r->a.root != KPLAT_NOFD) remove_empty_folders(r, &r->a);
    ktree_walk_close(&r->dest);
    tl_progress_clear(&r->progress);
    char files[32], bytes[32], freed[32];
    comma_print_u64(files, r->moved_files);
    comma_print_u64(bytes, r->moved_bytes);
    comma_print_u64(freed, r->freed_bytes);
    const char *s = r->moved_files == 1 ? "" : "s";
    if (r->opt.dry_run) note(r, "Would move %s file%s (%s bytes) and free %s bytes.\n", files, s, bytes, freed);
    else note(r, "Moved %s file%s (%s bytes); freed %s bytes.\n", files, s, bytes, freed);
    say_plan(r);
    if (r->unfinished) {
        warn(r, "Some of the work could not be done (see above); a rerun finishes it once the cause is fixed.\n");
        return EXIT_UNFINISHED;
    }
    return 0;
}

/* The memory module's report, for what the command allocates itself. */
static int out_of_memory(Run *r)
{
    fflush(stdout);
    tl_progress_clear(&r->progress);
    fprintf(stderr, "\n\x1b[1m\x1b[31m\aCannot allocate enough memory for function twinlift.\x1b[0m\x1b[37m\n");
    fprintf(stderr, "    \x1b[1m\x1b[31mProgram terminated.\x1b[0m\x1b[37m\n\n");
    return EXIT_USAGE;
}

static const char USAGE[] =
    "usage:  twinlift <x64> <x32>\n\nMoves matching files between <x64> and <x32> up one folder (and deletes the copy).\n";

/* Runs the command line: the exit status. */
static int run_command(Run *r, int argc, char **argv)
{
    try {
        std::vector<std::string> args = tl_arguments(argc, argv);
        switch (tl_parse_command_line(args, &r->opt)) {
        case TL_HELP:
            say_always(r, "%s\n%s", USAGE, TWINLIFT_HELP);
            return 0;
        case TL_VERSION:
            say_always(r, "twinlift %s\n", TWINLIFT_VERSION);
            return 0;
        case TL_USAGE:
            if (!r->opt.bad.empty()) warn(r, "twinlift: %s\n", r->opt.bad.c_str());
            warn(r, "%s", USAGE);
            return EXIT_USAGE;
        }
        int status = twinlift(r);
        tl_progress_clear(&r->progress);
        return status;
    } catch (const std::bad_alloc &) {
        return out_of_memory(r);
    }
}

int main(int argc, char **argv)
{
    tl_install_faults();
    int status;
    {
        Run run;
        status = run_command(&run, argc, argv);
    }
    fflush(stdout);
    return status;
}

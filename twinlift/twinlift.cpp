/* twinlift <x64> <x32>: run from the folder that holds two build-output trees, moves every file
 * that both trees hold under the same relative name (case ignored) with identical bytes up one
 * level, to the same relative name under the working folder, deletes both tree copies, and then
 * removes the folders of both trees that hold no file.
 *
 * Safety rules that everything below keeps:
 * - A tree copy is deleted only after a complete copy of its bytes sits under the destination's
 *   name. The copy goes to a fresh temporary file in the destination's folder, its size is checked,
 *   and it is moved into place by a rename that never replaces anything; so a kill, a full disk or
 *   a read error leaves at worst a stray temporary file, never a short destination.
 * - Nothing is overwritten: an existing destination stops the run (status 20), and a destination
 *   that appears later makes the rename fail.
 * - A move in progress is marked by an empty file beside the destination (its name plus
 *   MARKER_SUFFIX), made before the rename and removed after both tree copies are gone. A rerun
 *   that finds a destination with its marker finishes that move instead of stopping; without the
 *   marker an existing destination is the user's file and stops the run, whatever it holds.
 * - Only regular files are compared and moved; links, folders and devices count as differing.
 * - The clean-up removes only empty folders, one by one, deepest first: a folder that holds a file
 *   (or a link) is never removed, and a link is never entered.
 * - Two arguments naming the same folder, or one tree inside the other, are refused (status 30).
 *
 * Exit statuses: 0 done; 10 too few arguments (or out of memory); 20 a destination exists;
 * 30 the arguments were refused (same or nested folders, a path too long). */
#include "klib/filelist.h"
#include "klib/kfile.h"

#include "twinlift_internal.h"
#include "twinlift_help.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

static const int EXIT_USAGE = 10;
static const int EXIT_EXISTS = 20;
static const int EXIT_REFUSED = 30;

static const char MARKER_SUFFIX[] = ".twinlift-moving";

/* Large reads: a byte per call is two orders of magnitude slower under Wine. */
static const size_t COMPARE_CHUNK = 1 << 20;

static void say(const char *fmt, ...)
{
    char small[1024];
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(small, sizeof small, fmt, ap);
    va_end(ap);
    if (n < 0) return;
    if ((size_t)n < sizeof small) {
        tl_write(small, (size_t)n);
        return;
    }
    std::string big((size_t)n + 1, '\0');
    va_start(ap, fmt);
    vsnprintf(&big[0], big.size(), fmt, ap);
    va_end(ap);
    tl_write(big.data(), (size_t)n);
}

/* ---- Test seam: fail or abort right after step k of a move ---- */

/* The steps of one move, in order. */
enum {
    STEP_PREPDIR = 1,   /* the destination's folders exist */
    STEP_TEMP,          /* a fresh temporary file in the destination's folder */
    STEP_COPY,          /* the first copy's bytes are in the temporary file, size checked */
    STEP_PLACE,         /* the temporary file is renamed to the destination */
    STEP_REMOVE_SECOND, /* the second tree's copy is deleted */
    STEP_REMOVE_FIRST   /* the first tree's copy is deleted */
};

#ifdef TWINLIFT_FAULTS
/* TWINLIFT_FAULT="<step>:<fail|abort>[:<move>]": after that step of that move (counted from 1,
 * default 1) the step is reported as failed, or the process ends at once (status 86, nothing
 * flushed, like a kill). */
static int fault_move_count;

static int fault_after(int step)
{
    const char *spec = getenv("TWINLIFT_FAULT");
    int k = 0, move = 1;
    char action[8] = "";
    if (!spec || sscanf(spec, "%d:%7[a-z]:%d", &k, action, &move) < 2) return 0;
    if (step == STEP_PREPDIR) fault_move_count++;
    if (k != step || move != fault_move_count) return 0;
    if (strcmp(action, "abort") == 0) _Exit(86);
    return strcmp(action, "fail") == 0;
}
#else
static inline int fault_after(int) { return 0; }
#endif

/* ---- Comparing ---- */

static std::vector<char> bufa, bufb;

/* Reads exactly n bytes unless the file ends first: the count, or -1 on a read error. */
static int64_t read_full(TLFILE *f, char *buf, size_t n)
{
    size_t got = 0;
    while (got < n) {
        int64_t r = tl_read(f, buf + got, n - got);
        if (r < 0) return -1;
        if (r == 0) break;
        got += (size_t)r;
    }
    return (int64_t)got;
}

/* 1 when both are regular files with the same bytes, else 0 (also when either cannot be opened
 * or read). *size gets the first file's size. */
static int same_bytes(const char *a, const char *b, uint64_t *size, TLFILE *ida = nullptr, TLFILE *idb = nullptr)
{
    TLFILE fa, fb;
    if (!tl_open_regular(a, &fa)) return 0;
    if (!tl_open_regular(b, &fb)) {
        tl_close(&fa);
        return 0;
    }
    if (ida) *ida = fa;
    if (idb) *idb = fb;
    *size = fa.size;
    int same = fa.size == fb.size;
    if (same && bufa.empty()) {
        bufa.resize(COMPARE_CHUNK);
        bufb.resize(COMPARE_CHUNK);
    }
    while (same) {
        int64_t na = read_full(&fa, bufa.data(), COMPARE_CHUNK);
        int64_t nb = read_full(&fb, bufb.data(), COMPARE_CHUNK);
        if (na < 0 || nb < 0 || na != nb || memcmp(bufa.data(), bufb.data(), (size_t)na) != 0) same = 0;
        else if (na == 0) break;
    }
    tl_close(&fa);
    tl_close(&fb);
    return same;
}

/* The size of a regular file, or -1. */
static int64_t regular_size(const char *path)
{
    TLFILE f;
    if (!tl_open_regular(path, &f)) return -1;
    int64_t size = (int64_t)f.size;
    tl_close(&f);
    return size;
}

/* ---- Moving one identical pair ---- */

/* The destination's folder part, "." when it has none (the working folder). */
static void destination_folder(char *folder, const char *destination)
{
    kfile_basepath(folder, destination);
    if (!folder[0]) strcpy(folder, ".");
}

/* The name of the destination's in-progress marker; 0 when it does not fit a path buffer. */
static int marker_name(char *marker, const char *destination)
{
    size_t n = strlen(destination);
    if (n + sizeof MARKER_SUFFIX > KFILE_PATHMAX) return 0;
    memcpy(marker, destination, n);
    memcpy(marker + n, MARKER_SUFFIX, sizeof MARKER_SUFFIX);
    return 1;
}

/* 1 when the marker is there: an empty regular file, as only this command makes it. */
static int marker_present(const char *marker)
{
    TLFILE f;
    if (!tl_open_regular(marker, &f)) return 0;
    int empty = f.size == 0;
    tl_close(&f);
    return empty;
}

/* Marks the move to `destination` as in progress; one left by an interrupted run is taken over. */
static int marker_make(char *marker, const char *destination)
{
    if (!marker_name(marker, destination)) return 0;
    int made = tl_create_new(marker);
    return made == 1 || (made == 0 && marker_present(marker));
}

/* Copies `first` to `destination` through a temporary file and a no-replace rename, then deletes
 * `second` and `first`. Returns 1 when the destination is in place. On any failure before the
 * rename, the temporary file is removed and both tree copies stay. */
static int move_pair(const char *first, const char *second, const char *destination, uint64_t size)
{
    char folder[KFILE_PATHMAX], temp[KFILE_PATHMAX] = "", marker[KFILE_PATHMAX] = "";
    int ok = kfile_prepdir(destination) == 0;
    if (fault_after(STEP_PREPDIR)) ok = 0;
    if (ok) {
        destination_folder(folder, destination);
        ok = kfile_make_temp(temp, folder, "twinlift", 0) == 1;
        if (fault_after(STEP_TEMP)) ok = 0;
    }
    int placed = 0;
    if (ok) {
        /* The copy reports its own failures; the size check guards against a short copy. It
         * appends to the fresh, empty temporary file: truncating it instead would make ext4 take
         * it for a replaced file and write it out at close, for every file moved. */
        ok = kfile_copy_file(temp, first, 1) == 1 && regular_size(temp) == (int64_t)size &&
             marker_make(marker, destination);
        if (fault_after(STEP_COPY)) ok = 0;
        if (ok) {
            placed = kfile_rename_utf8(temp, destination) == 0;
            if (fault_after(STEP_PLACE)) placed = 0;
        }
        if (!placed) {
            kfile_remove_utf8(temp);
            /* A rename that reports failure may still have happened: while a destination stands,
             * its marker stays, so a rerun can tell whether it holds this move's bytes. */
            if (marker[0] && kfile_status(destination) == 0) kfile_remove_utf8(marker);
        }
    }
    if (!placed) {
        say("Cannot move %s to %s; both copies stay.\n", first, destination);
        return 0;
    }
    kfile_remove_utf8(second);
    fault_after(STEP_REMOVE_SECOND);
    kfile_remove_utf8(first);
    fault_after(STEP_REMOVE_FIRST);
    kfile_remove_utf8(marker);
    return 1;
}

/* The destination exists. When its marker says a move to it was cut short, and it is a regular
 * file other than the first copy itself with the first copy's bytes, and the partner is gone or
 * has the same bytes too, the move is finished: the tree copies and the marker are deleted.
 * 1 when that was done, 0 when the destination must stop the run. */
static int finish_interrupted(const char *first, const char *second, const char *destination)
{
    char marker[KFILE_PATHMAX];
    if (!marker_name(marker, destination) || !marker_present(marker)) return 0;
    uint64_t size;
    TLFILE d, f;
    if (!same_bytes(destination, first, &size, &d, &f)) return 0;
    if (d.volume == f.volume && d.index == f.index) return 0;  /* the same file by another path */
    if (second) {
        TLFILE s;
        if (!same_bytes(second, first, &size, &s, nullptr)) return 0;
        if (s.volume == d.volume && s.index == d.index) return 0;
        kfile_remove_utf8(second);
    }
    kfile_remove_utf8(first);
    kfile_remove_utf8(marker);
    return 1;
}

/* ---- Clean-up ---- */

/* 1 when the folder holds no entry at all on disk (links and hidden files count as entries). */
static int folder_is_empty(const char *folder)
{
    char pattern[KFILE_PATHMAX];
    if (!kfile_fullname(pattern, folder, "*")[0]) return 0;
    KFILE k;
    int empty = 1;
    for (int more = kfile_findfirst(pattern, &k); more && empty; more = kfile_findnext(&k))
        empty = !strcmp(k.name, ".") || !strcmp(k.name, "..");
    kfile_findclose(&k);
    return empty;
}

/* Removes the folders of the tree that hold no file, deepest first. The list gives every folder
 * after its own contents, so by a folder's turn its emptied sub-folders are gone, and looking at
 * its own entries is enough. A folder is removed only when empty on disk at that moment, so a
 * file that appeared after the scan keeps its folder; links are never entered nor removed. */
static void remove_empty_folders(const char *searchpath)
{
    FILELIST tree;
    filelist_init(&tree);
    filelist_fill_from_disk_1(&tree, searchpath, FILELIST_LEVEL_TREE, FILELIST_ALL_FOLDERS);
    char folder[KFILE_PATHMAX];
    for (uint64_t i = 0; i < tree.n; i++) {
        const FLENTRY *e = &tree.entry[i];
        if ((e->attrib & (KFILE_DIR | KFILE_SYMLINK)) != KFILE_DIR) continue;
        if (!kfile_fullname(folder, tree.dir, e->name)[0]) continue;
        if (folder_is_empty(folder)) kfile_remove_dir(folder, 0);
    }
    filelist_free(&tree);
}

/* ---- The merge ---- */

/* Refuses folders that would make the merge work on one tree twice. */
static void refuse_overlapping_trees(const char *first, const char *second)
{
    std::string a, b;
    if (!tl_canonical_folder(first, &a) || !tl_canonical_folder(second, &b)) return;
    if (tl_path_within(a, b) || tl_path_within(b, a)) {
        say("twinlift: %s and %s are the same folder, or one holds the other; nothing was done.\n", first, second);
        fflush(stdout);
        exit(EXIT_REFUSED);
    }
}

static void twinlift(const char *arg1, const char *arg2)
{
    char first[KFILE_PATHMAX], second[KFILE_PATHMAX];
    char search1[KFILE_PATHMAX], search2[KFILE_PATHMAX];
    const char *args[2] = {arg1, arg2};
    char *copies[2] = {first, second}, *searches[2] = {search1, search2};
    for (int t = 0; t < 2; t++) {
        /* A cut folder name would name another folder. */
        size_t len = strlen(args[t]);
        if (len >= KFILE_PATHMAX || !kfile_fullname(searches[t], args[t], "*")[0]) {
            say("twinlift: folder name too long: %s\n", args[t]);
            fflush(stdout);
            exit(EXIT_REFUSED);
        }
        memcpy(copies[t], args[t], len + 1);
    }
    refuse_overlapping_trees(first, second);
    say("Merging %s and %s.\n", first, second);

    FILELIST fl1, fl2;
    filelist_init(&fl1);
    filelist_init(&fl2);
    filelist_fill_from_disk_1(&fl1, search1, FILELIST_LEVEL_TREE, FILELIST_FILES_ONLY);
    filelist_fill_from_disk_1(&fl2, search2, FILELIST_LEVEL_TREE, FILELIST_FILES_ONLY);
    filelist_sort_by_name(&fl1);
    filelist_sort_by_name(&fl2);
    say("Total files in %s = %d.\n", second, (int)fl2.n);
    say("Total files in %s = %d.\n", first, (int)fl1.n);

    int32_t duplicates = 0, differing = 0;
    uint64_t resume = 0;
    char path1[KFILE_PATHMAX], path2[KFILE_PATHMAX];
    for (uint64_t i = 0; i < fl1.n; i++) {
        if (i > 0 && i % 100 == 0) {
            say(".");
            if (i % 1000 == 0) say("%d/%d", (int)i, (int)fl1.n);
            fflush(stdout);
        }
        const char *destination = fl1.entry[i].name;
        if (!kfile_fullname(path1, fl1.dir, destination)[0]) continue;  /* cannot be named */

        /* The partner: the second list is sorted the same way, so one walk serves every entry. */
        const char *partner = nullptr;
        for (uint64_t j = resume; j < fl2.n; j++) {
            int c = kfile_filename_compare(destination, fl2.entry[j].name);
            if (c == 0) {
                if (kfile_fullname(path2, fl2.dir, fl2.entry[j].name)[0]) partner = path2;
                break;
            }
            if (c < 0) break;
            resume = j + 1;
        }

        if (kfile_status(destination) != 0) {
            if (finish_interrupted(path1, partner, destination)) {
                duplicates++;
                continue;
            }
            say("Yikes!  %s already exists!\n", destination);
            fflush(stdout);
            exit(EXIT_EXISTS);
        }
        if (!partner) continue;

        uint64_t size = 0;
        if (!same_bytes(path1, partner, &size)) {
            differing++;
            continue;
        }
        move_pair(path1, partner, destination, size);
        duplicates++;
    }

    say("\n%d duplicate files, %d differing files\n", duplicates, differing);
    filelist_free(&fl1);
    filelist_free(&fl2);

    say("Cleaning up empty folders...\n");
    fflush(stdout);
    remove_empty_folders(search2);
    remove_empty_folders(search1);
}

static const char USAGE[] =
    "usage:  twinlift <x64> <x32>\n\nMoves matching files between <x64> and <x32> up one folder (and deletes the copy).\n";

int main(int argc, char **argv)
{
    std::vector<std::string> args = tl_arguments(argc, argv);
    /* Options are recognised only as the whole first argument, so every other command line keeps
     * its meaning; a folder named like one is reached as "./--help". */
    if (args.size() >= 2 && args[1] == "--help") {
        say("%s\n%s", USAGE, TWINLIFT_HELP);
        fflush(stdout);
        return 0;
    }
    if (args.size() >= 2 && args[1] == "--version") {
        say("twinlift %s\n", TWINLIFT_VERSION);
        fflush(stdout);
        return 0;
    }
    if (args.size() < 3) {
        say("%s", USAGE);
        fflush(stdout);
        return EXIT_USAGE;
    }
    twinlift(args[1].c_str(), args[2].c_str());
    fflush(stdout);
    return 0;
}

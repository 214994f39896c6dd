/* twinlift <x64> <x32>: run from the folder that holds two build-output trees, moves every file
 * that both trees hold under the same relative name (case ignored) with identical bytes up one
 * level, to the same relative name under the working folder, deletes both tree copies, and then
 * removes the folders of both trees that hold no file.
 *
 * Safety rules that everything below keeps:
 * - Durable before destructive. Moves go in batches: the batch is written to the run record (a
 *   file in the working folder) and made durable; each file is copied from the very handle it was
 *   compared through into a fresh temporary file beside its destination; the copies are made
 *   durable, renamed into place by a rename that never replaces anything, the renames are made
 *   durable, and only then are the tree copies deleted. A power cut or a kill at any moment loses
 *   nothing, and a rerun reads the record to finish the batch and remove its temporary files.
 * - Nothing is overwritten: an existing destination stops the run (status 20) unless the record
 *   names it as this command's unfinished move; a destination that appears later fails the rename.
 * - Act on what was checked: the trees are walked through folder handles that never follow a link,
 *   only regular files are compared, and a tree copy is deleted only while it is still the file
 *   that was compared (same identity, size and change time).
 * - What could not be done (a copy, a deletion, a folder that could not be read) is named in a
 *   message and the run ends with status 40; the record keeps the unfinished moves for a rerun.
 * - The clean-up removes only empty folders, deepest first; a link is never entered nor removed.
 *
 * Exit statuses: 0 done; 10 too few arguments, or out of memory; 20 a destination exists; 30 the
 * arguments were refused (not a folder name, same or nested folders, a working folder inside a
 * tree, a name too long); 40 something could not be moved, deleted or read (named above it). */
#include "klib/ansi.h"
#include "klib/kfile.h"
#include "klib/string.h"

#include "platform/kplat.h"
#include "options.h"
#include "platform/syscall.h"
#include "twinlift_help.h"
#include "twinlift_internal.h"
#include "twinlift_steps.h"

#include <ctype.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

static const int EXIT_USAGE = 10;
static const int EXIT_EXISTS = 20;
static const int EXIT_REFUSED = 30;
static const int EXIT_UNFINISHED = 40;

/* The run record, in the working folder. */
static const char RECORD[] = ".twinlift-moves";
/* The next record is written under this name and renamed over the record once durable, so a cut
 * leaves the old record or the new one, never a mix of both. */
static const char RECORD_NEXT[] = ".twinlift-moves.next";
static const char RECORD_MAGIC[16] = {'t', 'w', 'i', 'n', 'l', 'i', 'f', 't', ' ', 'm', 'o', 'v', 'e', 's', '\n', 1};

/* Large reads: a byte per call is two orders of magnitude slower under Wine. A file up to this size
 * is compared whole and written from the buffer that was compared. */
static const size_t COMPARE_CHUNK = 1 << 20;

/* A batch is made durable at once, with one volume sync before its renames and one after: bounded
 * so the unwritten bytes stay few, and the first copies a batch holds open (those too large to be
 * kept in memory) stay far below the descriptor limit. */
static const size_t BATCH_FILES = 1024;
static const size_t BATCH_OPEN = 128;
static const uint64_t BATCH_BYTES = 64u << 20;
/* Files up to this size are kept from the comparison and written from memory. */
static const uint64_t KEEP_BYTES = 64 << 10;

/* What the command line asked for, and the progress line. */
static TLOPTIONS opt;
static TLPROGRESS progress;

/* Output: the run's texts and a dry run's plan on standard output (`say`, left out by --quiet
 * except the plan: `say_always`), errors and warnings on standard error (`warn`). Each first
 * takes the progress line away where it shares the terminal. */
static void emit(FILE *stream, const char *fmt, va_list ap)
{
    if (stream == stderr || progress.shared) tl_progress_clear(&progress);
    char small[1024];
    va_list again;
    va_copy(again, ap);
    int n = vsnprintf(small, sizeof small, fmt, ap);
    if (n >= 0 && (size_t)n < sizeof small) {
        ansi_write(stream, small, (size_t)n);
    } else if (n >= 0) {
        std::string big((size_t)n + 1, '\0');
        vsnprintf(&big[0], big.size(), fmt, again);
        ansi_write(stream, big.data(), (size_t)n);
    }
    va_end(again);
    if (stream == stderr) fflush(stderr);
}

static void say(const char *fmt, ...) KLIB_PRINTF(1, 2);
static void say(const char *fmt, ...)
{
    if (opt.quiet) return;
    va_list ap;
    va_start(ap, fmt);
    emit(stdout, fmt, ap);
    va_end(ap);
}

static void say_always(const char *fmt, ...) KLIB_PRINTF(1, 2);
static void say_always(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    emit(stdout, fmt, ap);
    va_end(ap);
}

/* Standard error, but not a warning: left out by --quiet. */
static void note(const char *fmt, ...) KLIB_PRINTF(1, 2);
static void note(const char *fmt, ...)
{
    if (opt.quiet) return;
    fflush(stdout);
    va_list ap;
    va_start(ap, fmt);
    emit(stderr, fmt, ap);
    va_end(ap);
}

/* A path of the library's form as this system writes it. */
static std::string native(std::string path)
{
    for (char &c : path)
        if (c == '\\') c = KPLAT_SEP;
    return path;
}

/* What the run moved (or a dry run would move), for the summary. */
static uint64_t moved_files, moved_bytes;

static void warn(const char *fmt, ...) KLIB_PRINTF(1, 2);
static void warn(const char *fmt, ...)
{
    fflush(stdout);  /* what was said before comes before it where both streams meet */
    va_list ap;
    va_start(ap, fmt);
    emit(stderr, fmt, ap);
    va_end(ap);
}

[[noreturn]] static void stop(int status)
{
    fflush(stdout);
    exit(status);
}

/* ---- Allocation and steps: through the platform layer's table, where a test build fails them ---- */

/* Every allocation of the command goes through the table's allocator, so that the fault build can
 * fail the n-th (twinlift_faults.cpp). */
void *operator new(size_t n)
{
    void *p = kplat__malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    return p;
}
void operator delete(void *p) noexcept { kplat__free(p); }
void operator delete(void *p, size_t) noexcept { kplat__free(p); }

/* Reports that step `step` (twinlift_steps.h) of move `number` is done; true when the table's
 * "step" hook asks for it to count as failed (only ever in the fault build). */
static bool step_fails(int step, int number)
{
    return kplat__step(step, number) != 0;
}

/* ---- Errors and file operations with the command's own rules ---- */

/* The cause of the last failure worth a message, kept from the moment it happened (later calls,
 * closing handles among them, may change the system's). */
static uint32_t noted_code;

/* A cause that is no failed call, in place of the code. */
static const char *noted_reason;

static void note_error(void)
{
    noted_code = kplat_error_code();
    noted_reason = nullptr;
}

static void note_reason(const char *why)
{
    noted_reason = why;
}

/* Notes the failure; false, for `return ok || noted_failure();`. */
static bool noted_failure(void)
{
    note_error();
    return false;
}

static const char *noted_error(void)
{
    if (noted_reason) return noted_reason;
    static char text[256];
    kplat_error_text(noted_code, text, sizeof text);
    return text;
}

/* Closes the handle and forgets it. */
static void drop(kplat_fd *h)
{
    kplat_close(*h);
    *h = KPLAT_NOFD;
}

/* `now` is still the file `was`, unchanged since: same identity, kind, size and change time. */
static bool unchanged_since(const KPLAT_STAT &was, const KPLAT_STAT &now)
{
    return kplat_same(&was, &now) && was.kind == now.kind && was.size == now.size && was.change_time == now.change_time;
}

/* -1 for a failure (noted), 0 when the cause is that nothing has the name. */
static int absent_or_failed(void)
{
    note_error();
    return kplat_error() == KPLAT_E_NOENT ? 0 : -1;
}

/* The status of `name` in `dir`, a link not followed: 1 found, 0 nothing has the name, -1 failure. */
static int entry_status(kplat_fd dir, const char *name, KPLAT_STAT *st)
{
    return kplat_stat_at(dir, name, st) == 0 ? 1 : absent_or_failed();
}

/* Opens the folder `name` in `parent` (never through a link) with its status: 1 opened, 0 nothing
 * has the name, -1 a link, a file or a failure. */
static int enter_folder(kplat_fd parent, const char *name, kplat_fd *dir, KPLAT_STAT *st)
{
    kplat_fd fd = kplat_dir_open(parent, name);
    if (fd == KPLAT_NOFD) return absent_or_failed();
    if (kplat_fstat(fd, st) != 0) {
        note_error();
        kplat_close(fd);
        return -1;
    }
    *dir = fd;
    return 1;
}

/* Opens a folder the user named (a link to a folder followed, here only): 1, 0 nothing there, -1. */
static int open_named_folder(const char *path, kplat_fd *dir, KPLAT_STAT *st)
{
    kplat_fd fd = kplat_dir_open_path(path, st);
    if (fd == KPLAT_NOFD) return absent_or_failed();
    *dir = fd;
    return 1;
}

/* Opens the regular file `name` in `dir` to compare and copy it; on Windows nobody may write to it
 * from now on (reopening keeps the object, so the status stands; a writer that has it open already
 * leaves the change-time check before deletion). */
static bool open_to_compare(kplat_fd dir, const char *name, kplat_fd *f, KPLAT_STAT *st)
{
    kplat_fd fd = kplat_file_open(dir, name, st);
    if (fd == KPLAT_NOFD) return noted_failure();
    kplat_deny_writes(&fd);
    *f = fd;
    return true;
}

/* Creates the file `name` in `dir` with the permission bits `mode`, never replacing anything:
 * 1 created, 0 the name is taken, -1 failure. */
static int create_new(kplat_fd dir, const char *name, uint32_t mode, kplat_fd *f)
{
    kplat_fd fd = kplat_file_create(dir, name);
    if (fd == KPLAT_NOFD) {
        note_error();
        return kplat_error() == KPLAT_E_EXIST ? 0 : -1;
    }
    if (kplat_set_mode(fd, mode) != 0) {
        note_error();
        kplat_close(fd);
        kplat_remove_at(dir, name, 0);
        return -1;
    }
    *f = fd;
    return 1;
}

/* Deletes the file `name` in `dir` only while it is still the file `was` (unchanged_since), a link
 * never followed; a read-only copy (Windows) goes too, as the user asked to move it. 1 deleted (or
 * already gone), 0 it is another file or has changed (left alone), -1 failure (noted). */
static int delete_if_unchanged(kplat_fd dir, const char *name, const KPLAT_STAT &was)
{
    KPLAT_STAT now;
    int found = entry_status(dir, name, &now);
    if (found <= 0) return found == 0 ? 1 : -1;
    if (!unchanged_since(was, now)) return 0;
    if (kplat_remove_at(dir, name, 0) == 0) return 1;
    note_error();
    if (kplat_error() != KPLAT_E_ACCESS || !now.readonly) return -1;
    uint32_t saved;
    if (kplat_make_writable_at(dir, name, &saved) != 0) return -1;
    if (entry_status(dir, name, &now) == 1 && kplat_same(&was, &now) && kplat_remove_at(dir, name, 0) == 0) return 1;
    note_error();
    kplat_restore_at(dir, name, saved);
    return -1;
}

/* Deletes the command's own file `name` in `dir` when it is a regular file: 1 deleted or not
 * there, -1 failure. */
static int delete_own_file(kplat_fd dir, const char *name)
{
    KPLAT_STAT st;
    int found = entry_status(dir, name, &st);
    if (found <= 0) return found == 0 ? 1 : -1;
    if (st.kind != KPLAT_FILE) return -1;
    if (kplat_remove_at(dir, name, 0) == 0) return 1;
    return absent_or_failed() == 0 ? 1 : -1;
}

/* The identities of the folder and of every folder above it, itself first; false when it cannot
 * be reached. */
static bool folder_chain(const char *path, std::vector<KPLAT_STAT> *chain)
{
    kplat_fd dir;
    KPLAT_STAT st;
    if (open_named_folder(path, &dir, &st) != 1) return false;
    chain->push_back(st);
    /* Upwards through the folders that hold this one now, whatever path named it. */
    for (;;) {
        kplat_fd up = kplat_dir_parent(dir);
        bool top = up == KPLAT_NOFD && kplat_error() == KPLAT_E_NOENT;
        drop(&dir);
        if (top) return true;
        if (up == KPLAT_NOFD || kplat_fstat(up, &st) != 0) {
            kplat_close(up);
            return false;
        }
        if (kplat_same(&st, &chain->back())) {
            kplat_close(up);
            return true;
        }
        chain->push_back(st);
        dir = up;
    }
}

/* ---- Durability ---- */

#ifdef TWINLIFT_NO_SYNC
/* A benchmark-only build: the same moves without waiting for stable storage, to price that wait. */
static bool sync_file(kplat_fd) { return true; }
static bool sync_file_now(kplat_fd) { return true; }
static bool sync_volume(kplat_fd) { return true; }
static bool sync_folder(kplat_fd) { return true; }
#else
/* A written file's bytes, where that is done per file (Windows); POSIX waits for sync_volume. */
static bool sync_file(kplat_fd f) { return kplat_sync_later(f) == 0 || noted_failure(); }
static bool sync_file_now(kplat_fd f) { return kplat_fsync(f) == 0 || noted_failure(); }
/* Everything written on the volume of `h` (one file-system sync on POSIX). */
static bool sync_volume(kplat_fd h) { return kplat_sync_volume(h) == 0 || noted_failure(); }
/* The entries (creations, renames) of the folder. */
static bool sync_folder(kplat_fd h) { return kplat_fsync_dir(h) == 0 || noted_failure(); }
#endif

/* ---- Folder walks ---- */

/* A chain of open folders below a root handle, reused from one lookup to the next: entries come
 * in name order, so consecutive lookups share most of their folders. */
struct Walk {
    kplat_fd root = KPLAT_NOFD;
    std::vector<std::string> names;
    std::vector<kplat_fd> handles;
};

static void walk_close(Walk *w)
{
    for (kplat_fd &h : w->handles) drop(&h);
    w->names.clear();
    w->handles.clear();
}

static std::vector<std::string> components(const std::string &folder)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start < folder.size()) {
        size_t end = folder.find('\\', start);
        if (end == std::string::npos) end = folder.size();
        if (end > start) parts.push_back(folder.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

/* The folder reached by the components from the walk's root, no link followed. With `ids` each
 * folder must still be the one seen by the scan; with `create` missing folders are made.
 * 1 open (*out, owned by the walk); 0 a folder is missing; -1 blocked or changed. */
static int walk_to(Walk *w, const std::vector<std::string> &parts, const std::vector<KPLAT_STAT> *ids, bool create,
                   kplat_fd *out)
{
    size_t keep = 0;
    while (keep < w->names.size() && keep < parts.size() && w->names[keep] == parts[keep]) keep++;
    while (w->names.size() > keep) {
        drop(&w->handles.back());
        w->handles.pop_back();
        w->names.pop_back();
    }
    for (size_t k = keep; k < parts.size(); k++) {
        kplat_fd parent = k ? w->handles[k - 1] : w->root, h = KPLAT_NOFD;
        KPLAT_STAT st;
        int r = enter_folder(parent, parts[k].c_str(), &h, &st);
        if (r == 0 && create && (kplat_mkdir_at(parent, parts[k].c_str()) == 0 || kplat_error() == KPLAT_E_EXIST))
            r = enter_folder(parent, parts[k].c_str(), &h, &st);
        if (r != 1) return r;
        if (ids && !kplat_same(&st, &(*ids)[k])) {
            note_reason("a folder changed during the run");
            drop(&h);
            return -1;
        }
        w->names.push_back(parts[k]);
        w->handles.push_back(h);
    }
    *out = parts.empty() ? w->root : w->handles.back();
    return 1;
}

/* ---- The trees ---- */

struct Folder {
    uint32_t parent;
    std::string name;   /* its own name; "" for the top */
    std::string rel;    /* relative to the tree, backslash-separated, "" for the top */
    KPLAT_STAT id;
    uint32_t held = 0;  /* dry run: what stays in it (entries, folders, names it cannot show) */
};

struct Entry {
    std::string rel;    /* relative name, backslash-separated */
    uint32_t folder;
    uint32_t base;      /* where the last component starts in rel */
    int kind;
    bool moves = false; /* dry run: the entry would be moved */
};

struct Tree {
    std::string arg, shown;  /* as given; without trailing separators, for full paths in messages */
    kplat_fd root = KPLAT_NOFD;
    KPLAT_STAT id = {};
    std::vector<Folder> folders;
    std::vector<Entry> entries;
    Walk walk;
    uint32_t open_index = UINT32_MAX;  /* the folder the walk ends in, when known */
    std::vector<std::string> gone;     /* dry run: copies an interrupted move would delete, sorted */
};

static int unfinished;  /* things named in a message that the run could not do */

/* A dry run goes through every step that reads, and replaces every step that writes by a line of
 * the plan: "move <destination>" and "remove <folder>". */
static bool dry_run;
static std::vector<std::string> plan;

static std::string full_path(const Tree &t, const std::string &rel)
{
    return t.shown + "\\" + rel;
}

/* The open folder of the tree by its index, checked to be the folder the scan saw; KPLAT_NOFD when
 * it is gone, changed or became a link. */
static kplat_fd tree_folder(Tree *t, uint32_t index)
{
    if (index == t->open_index) return index ? t->walk.handles.back() : t->walk.root;
    t->open_index = UINT32_MAX;
    std::vector<uint32_t> chain;
    for (uint32_t i = index; i != 0; i = t->folders[i].parent) chain.push_back(i);
    std::reverse(chain.begin(), chain.end());
    std::vector<std::string> parts;
    std::vector<KPLAT_STAT> ids;
    for (uint32_t i : chain) {
        parts.push_back(t->folders[i].name);
        ids.push_back(t->folders[i].id);
    }
    kplat_fd h = KPLAT_NOFD;
    if (walk_to(&t->walk, parts, &ids, false, &h) != 1) return KPLAT_NOFD;
    t->open_index = index;
    return h;
}

/* Takes one listed entry of the tree's folder `fi` (open as `dir`): a folder to list later, or an
 * entry of the tree. */
static void scan_entry(Tree *t, uint32_t fi, kplat_fd dir, KPLAT_ENTRY *e, std::vector<uint32_t> *todo)
{
    /* A name holding the library's separator cannot be told apart from a path. */
    if (strchr(e->name, '\\')) {
        t->folders[fi].held++;
        return;
    }
    std::string prefix = t->folders[fi].rel.empty() ? "" : t->folders[fi].rel + "\\";
    if (e->kind == KPLAT_DIR) {
        kplat_fd sub;
        KPLAT_STAT st;
        int r = enter_folder(dir, e->name, &sub, &st);
        if (r == 1) {
            drop(&sub);
            t->folders.push_back({fi, e->name, prefix + e->name, st});
            todo->push_back((uint32_t)t->folders.size() - 1);
            return;
        }
        if (r == 0) return;  /* gone since the listing */
        KPLAT_STAT now;
        if (entry_status(dir, e->name, &now) != 1 || now.kind == KPLAT_DIR) {
            say("Cannot read folder %s: %s\n", full_path(*t, prefix + e->name).c_str(), noted_error());
            unfinished++;
            return;
        }
        e->kind = now.kind;  /* became a link or a file: an entry, never entered */
    }
    std::string rel = prefix + e->name;
    if (std::binary_search(t->gone.begin(), t->gone.end(), rel)) return;
    t->entries.push_back({rel, fi, (uint32_t)prefix.size(), (int)e->kind});
}

/* Ends a listing however the block that holds it is left (an allocation may throw inside). */
struct ListCloser {
    KPLAT_LIST *list;
    ~ListCloser() { kplat_list_close(list); }
};

/* Lists the tree through folder handles: every entry that is not a folder, named relative to the
 * tree; folders are entered only when they are folders themselves, never through a link. */
static void scan(Tree *t)
{
    t->walk.root = t->root;
    t->folders.push_back({0, "", "", t->id});
    std::vector<uint32_t> todo = {0};
    KPLAT_ENTRY e;
    while (!todo.empty()) {
        uint32_t fi = todo.back();
        todo.pop_back();
        kplat_fd dir = tree_folder(t, fi);
        KPLAT_LIST list;
        int more = -1;
        bool no_memory = false;
        if (dir != KPLAT_NOFD && kplat_list_open(&list, dir) == 0) {
            ListCloser closer{&list};
            while ((more = kplat_list_next(&list, &e)) > 0) scan_entry(t, fi, dir, &e, &todo);
            if (more < 0) {
                no_memory = kplat_error() == KPLAT_E_NOMEM;
                note_error();
            }
        } else if (dir != KPLAT_NOFD) {
            no_memory = kplat_error() == KPLAT_E_NOMEM;
            note_error();
        }
        /* Out of memory has one answer wherever it strikes: the report and status 10. */
        if (no_memory) throw std::bad_alloc();
        if (more < 0) {
            warn("Cannot read folder %s: %s\n", full_path(*t, t->folders[fi].rel).c_str(), noted_error());
            unfinished++;
            t->folders[fi].held++;
        }
    }
    std::sort(t->entries.begin(), t->entries.end(),
              [](const Entry &a, const Entry &b) { return string_compare_ignore_case(a.rel.c_str(), b.rel.c_str()) < 0; });
}

/* Removes the tree's folders that are empty, deepest first (each folder was listed after the one
 * holding it). Removing only empty folders keeps a file or link that appeared after the scan. */
static void remove_empty_folders(Tree *t)
{
    if (dry_run) {
        /* What stays: entries not moved, and folders that keep something. */
        for (const Entry &e : t->entries)
            if (!e.moves) t->folders[e.folder].held++;
        for (size_t i = t->folders.size(); i-- > 1;) {
            if (t->folders[i].held) t->folders[t->folders[i].parent].held++;
            else plan.push_back("remove " + full_path(*t, t->folders[i].rel));
        }
        return;
    }
    for (size_t i = t->folders.size(); i-- > 1;) {
        kplat_fd parent = tree_folder(t, t->folders[i].parent);
        if (parent != KPLAT_NOFD) {
            if (kplat_remove_at(parent, t->folders[i].name.c_str(), 1) == 0) {
                if (opt.verbose) say("removed %s\n", native(full_path(*t, t->folders[i].rel)).c_str());
                continue;
            }
            note_error();
        }
        /* A folder that still holds something stays, as one that is gone does; other causes are named. */
        if (!noted_reason && (kplat_error() == KPLAT_E_NOTEMPTY || kplat_error() == KPLAT_E_NOENT)) continue;
        warn("Cannot remove folder %s: %s\n", full_path(*t, t->folders[i].rel).c_str(), noted_error());
        unfinished++;
    }
    walk_close(&t->walk);
    t->open_index = UINT32_MAX;
}

/* ---- The working folder ---- */

static kplat_fd work = KPLAT_NOFD;
static Walk dest;

static std::string folder_part(const std::string &rel, size_t base)
{
    return base ? rel.substr(0, base - 1) : std::string();
}

/* The destination's folder: 1 open; 0 missing; -1 blocked (a part is not a folder) or failed. */
static int dest_folder(const std::string &folder, bool create, kplat_fd *out)
{
    /* Entries come in name order: most lookups ask for the folder the last one reached. */
    static std::string last;
    static int known;  /* the result for `last`: 1 open, 0 missing (until a batch makes folders) */
    static bool have;
    if (create && have && known == 0) have = false;
    if (have && folder == last && (known == 1 || !create)) {
        if (known == 1) *out = dest.handles.empty() ? dest.root : dest.handles.back();
        return known;
    }
    int r = walk_to(&dest, components(folder), nullptr, create, out);
    have = r >= 0;
    known = r;
    last = folder;
    return r;
}

/* The names of one folder of the working folder, for the test whether a destination is taken in
 * the way the pairing compares names: on Linux a name differing only in case is another file to
 * the system, yet the same name to the trees' pairing and on Windows. Read again after each batch. */
struct DestNames {
    bool valid = false;
    std::string folder;
    bool blocked = false;            /* a part of the folder is something else than a folder */
    std::vector<std::string> names;  /* sorted by string_compare_ignore_case */
};
static DestNames dest_names;

static bool name_less(const std::string &x, const std::string &y)
{
    return string_compare_ignore_case(x.c_str(), y.c_str()) < 0;
}

/* The names of the open folder `dir` into *out; false when it cannot be read whole. */
static bool folder_names(kplat_fd dir, std::vector<std::pair<std::string, uint32_t>> *out)
{
    out->clear();
    KPLAT_LIST list;
    if (kplat_list_open(&list, dir) != 0) return false;
    ListCloser closer{&list};
    KPLAT_ENTRY en;
    int more;
    while ((more = kplat_list_next(&list, &en)) > 0) out->push_back({en.name, en.kind});
    return more == 0;
}

static bool dest_name_taken(const std::string &rel, size_t base)
{
    std::string folder = folder_part(rel, base);
    if (!dest_names.valid || dest_names.folder != folder) {
        dest_names = DestNames();
        dest_names.valid = true;
        dest_names.folder = folder;
        kplat_fd h = kplat_dup(work);
        std::vector<std::pair<std::string, uint32_t>> list;
        bool found = h != KPLAT_NOFD;
        for (const std::string &part : components(folder)) {
            if (!found || !folder_names(h, &list)) {
                found = false;
                break;
            }
            const std::pair<std::string, uint32_t> *hit = nullptr;
            for (const auto &en : list)
                if (string_compare_ignore_case(en.first.c_str(), part.c_str()) == 0 && (!hit || en.first == part)) hit = &en;
            kplat_fd sub = hit && hit->second == KPLAT_DIR ? kplat_dir_open(h, hit->first.c_str()) : KPLAT_NOFD;
            found = sub != KPLAT_NOFD;
            dest_names.blocked = hit && !found;
            kplat_close(h);
            h = sub;
        }
        if (found && folder_names(h, &list))
            for (const auto &en : list) dest_names.names.push_back(en.first);
        kplat_close(h);
        std::sort(dest_names.names.begin(), dest_names.names.end(), name_less);
    }
    return dest_names.blocked ||
           std::binary_search(dest_names.names.begin(), dest_names.names.end(), rel.substr(base), name_less);
}

/* ---- The run record ---- */

/* One move of a batch, as the record keeps it and as the batch carries it out. */
struct Move {
    std::string dest;        /* destination, relative to the working folder = the first copy's name */
    std::string second;      /* the second copy's relative name */
    std::string temp;        /* the temporary file's name in the destination's folder */
    uint32_t base = 0;       /* start of the last component of dest */
    uint32_t folder1 = 0, folder2 = 0;
    KPLAT_STAT st1 = {}, st2 = {};
    kplat_fd file1 = KPLAT_NOFD, tempfile = KPLAT_NOFD;
    std::vector<char> bytes; /* the first copy's bytes when they fitted the comparison buffer */
    bool whole = false;
    bool written = false;    /* the temporary file holds the bytes, durable or as durable as the
                              * batch's volume sync will make it */
    int number = 0;          /* counted from 1 over the run */
    bool placed = false;
};

static bool recorded;  /* the working folder holds this run's record (or one it took over) */
static std::vector<Move> carry;  /* unfinished moves the record keeps across runs */
static uint64_t nonce;
static int temps_made;

static void put32(std::string *out, uint32_t v)
{
    for (int i = 0; i < 4; i++) out->push_back((char)(v >> (8 * i)));
}

static void put64(std::string *out, uint64_t v)
{
    for (int i = 0; i < 8; i++) out->push_back((char)(v >> (8 * i)));
}

static uint64_t get_le(const std::string &in, size_t at, int bytes)
{
    uint64_t v = 0;
    for (int i = 0; i < bytes; i++) v |= (uint64_t)(unsigned char)in[at + i] << (8 * i);
    return v;
}

static void put_move(std::string *out, const Move &m)
{
    for (const std::string *s : {&m.dest, &m.second, &m.temp}) {
        put32(out, (uint32_t)s->size());
        out->append(*s);
    }
}

/* FNV-1a: tells a record written whole from one cut short by a power failure. */
static uint64_t checksum(const std::string &bytes)
{
    uint64_t h = 14695981039346656037u;
    for (char c : bytes) h = (h ^ (unsigned char)c) * 1099511628211u;
    return h;
}

/* Rewrites the record: the trees, the carried moves and the batch, made durable. The new content
 * goes over the old before the file is cut to it; the count in the header says how many moves
 * follow, so a run killed in between leaves no half-old move behind. */
static int64_t read_full(kplat_fd f, char *buf, size_t n, uint64_t offset);

/* 1 when the file `name` in the working folder is a record (a file of ours, whatever its state),
 * 0 when nothing has the name, -1 when something else has it. */
static int ours_at(const char *name)
{
    kplat_fd f;
    KPLAT_STAT st;
    int r = open_to_compare(work, name, &f, &st) ? 1 : 0;
    if (r != 1) {
        KPLAT_STAT any;
        return entry_status(work, name, &any) == 0 ? 0 : -1;
    }
    /* A record cut while it was created holds the start of the header, nothing, or (after a power
     * cut) zeros. */
    char head[sizeof RECORD_MAGIC];
    size_t n = (size_t)std::min<uint64_t>(st.size, sizeof head);
    bool read = read_full(f, head, n, 0) == (int64_t)n;
    drop(&f);
    bool zeros = std::all_of(head, head + n, [](char c) { return c == 0; });
    return read && (memcmp(head, RECORD_MAGIC, n) == 0 || zeros) ? 1 : -1;
}

/* Replaces the record by one that lists the carried moves and the batch's: written in full under
 * RECORD_NEXT, made durable, renamed over the record, and the rename made durable. */
static bool record_write(const Tree &a, const Tree &b, const std::vector<Move> &batch)
{
    std::string out(RECORD_MAGIC, sizeof RECORD_MAGIC);
    for (const Tree *t : {&a, &b}) {
        put64(&out, t->id.volume);
        put64(&out, t->id.index);
    }
    put32(&out, (uint32_t)(carry.size() + batch.size()));
    std::string body;
    for (const Move &m : carry) put_move(&body, m);
    for (const Move &m : batch) put_move(&body, m);
    put64(&out, checksum(body));
    out += body;
    /* A next record left by a cut run is ours to replace; anything else under the name stays. */
    if (ours_at(RECORD_NEXT) == 1) delete_own_file(work, RECORD_NEXT);
    kplat_fd f;
    if (create_new(work, RECORD_NEXT, 0600, &f) != 1) return false;
    bool ok = (kplat_write_at(f, out.data(), out.size(), 0) == 0 || noted_failure()) && sync_file_now(f);
    drop(&f);
    ok = ok && (kplat_rename_at(work, RECORD_NEXT, work, RECORD, 1) == 0 || noted_failure()) && sync_folder(work);
    if (!ok) delete_own_file(work, RECORD_NEXT);
    recorded = recorded || ok;
    return ok;
}

/* Ends the record: removed when nothing is left to finish, else cut to the unfinished moves. */
static void record_end(const Tree &a, const Tree &b)
{
    if (!recorded || dry_run) return;
    if (carry.empty()) {
        delete_own_file(work, RECORD);
        if (ours_at(RECORD_NEXT) == 1) delete_own_file(work, RECORD_NEXT);
    } else {
        std::vector<Move> none;
        record_write(a, b, none);
    }
}

/* A name this command records: components below a folder, none empty, "." or "..". */
static bool relative_name(const std::string &rel)
{
    if (rel.empty() || rel.find('/') != std::string::npos) return false;
    for (const std::string &part : components(rel))
        if (part == "." || part == "..") return false;
    return rel.front() != '\\' && rel.back() != '\\' && rel.find("\\\\") == std::string::npos;
}

static const char TEMP_PREFIX[] = ".twinlift-";

/* The name of a temporary file as this command makes them: only such a name is ever deleted on
 * the record's word. */
static bool temp_name(const std::string &name)
{
    const size_t n = sizeof TEMP_PREFIX - 1;
    if (name.size() < n + 18 || name.compare(0, n, TEMP_PREFIX) != 0 || name[n + 16] != '-') return false;
    for (size_t i = n; i < name.size(); i++)
        if (i != n + 16 && !isxdigit((unsigned char)name[i])) return false;
    return true;
}

/* The record's moves; false when the file is not a record of this command. A record whose
 * rewrite a power failure cut short gives no moves: its batch had placed nothing yet. */
static bool record_parse(const std::string &in, uint64_t ids[4], std::vector<Move> *moves)
{
    size_t head = sizeof RECORD_MAGIC + 44;
    ids[0] = ids[1] = ids[2] = ids[3] = 0;
    /* Zeros only: its bytes were lost to a power cut while it was made, before any move was placed. */
    if (in.find_first_not_of('\0') == std::string::npos) return true;
    if (in.size() < head) {
        /* Cut short while being created: what there is must be the start of the header. */
        size_t n = std::min(in.size(), sizeof RECORD_MAGIC);
        if (memcmp(in.data(), RECORD_MAGIC, n) != 0) return false;
        ids[0] = ids[1] = ids[2] = ids[3] = 0;
        return true;
    }
    if (memcmp(in.data(), RECORD_MAGIC, sizeof RECORD_MAGIC) != 0) return false;
    for (int i = 0; i < 4; i++) ids[i] = get_le(in, sizeof RECORD_MAGIC + 8 * (size_t)i, 8);
    uint64_t count = get_le(in, sizeof RECORD_MAGIC + 32, 4);
    size_t at = head;
    std::vector<Move> found;
    for (uint64_t k = 0; k < count; k++) {
        Move m;
        std::string *fields[3] = {&m.dest, &m.second, &m.temp};
        for (std::string *field : fields) {
            if (in.size() - at < 4) return true;
            uint64_t n = get_le(in, at, 4);
            if (in.size() - at - 4 < n) return true;
            field->assign(in, at + 4, (size_t)n);
            at += 4 + (size_t)n;
        }
        if (!relative_name(m.dest) || !relative_name(m.second) || !temp_name(m.temp)) return true;
        size_t cut = m.dest.rfind('\\');
        m.base = cut == std::string::npos ? 0 : (uint32_t)cut + 1;
        found.push_back(std::move(m));
    }
    /* Beyond `at` may lie the tail of a longer record (earlier versions rewrote it in place). */
    if (get_le(in, sizeof RECORD_MAGIC + 36, 8) == checksum(in.substr(head, at - head))) *moves = std::move(found);
    return true;
}

/* ---- Comparing ---- */

static std::vector<char> bufa, bufb;

/* Reads exactly n bytes from the offset unless the file ends first: the count, or -1. */
static int64_t read_full(kplat_fd f, char *buf, size_t n, uint64_t offset)
{
    size_t got = 0;
    while (got < n) {
        int64_t r = kplat_read_at(f, buf + got, n - got, offset + got);
        if (r < 0) {
            note_error();
            return -1;
        }
        if (r == 0) break;
        got += (size_t)r;
    }
    return (int64_t)got;
}

/* 1 when the two open files hold the same bytes (and exactly `size` of them), 0 when they do not,
 * -1 when one could not be read (noted). */
static int same_bytes(kplat_fd a, kplat_fd b, uint64_t size)
{
    if (bufa.empty()) {
        bufa.resize(COMPARE_CHUNK);
        bufb.resize(COMPARE_CHUNK);
    }
    /* Exactly `size` bytes, one read per chunk: a file that grows or shrinks after its status
     * was taken changes its size or change time, and the check before its deletion keeps it. */
    for (uint64_t at = 0; at < size; at += COMPARE_CHUNK) {
        size_t want = (size_t)std::min<uint64_t>(COMPARE_CHUNK, size - at);
        int64_t na = read_full(a, bufa.data(), want, at), nb = read_full(b, bufb.data(), want, at);
        if (na < 0 || nb < 0) return -1;
        if (na != (int64_t)want || nb != (int64_t)want || memcmp(bufa.data(), bufb.data(), want) != 0) return 0;
    }
    return 1;
}

/* -1 after a failed open (noted), 0 when the file is gone or no longer a regular file. */
static int gone_or_failed(void)
{
    return kplat_error() == KPLAT_E_NOENT || kplat_error() == KPLAT_E_TYPE ? 0 : -1;
}

/* Compares the pair `e` of tree `a` and `p` of tree `b`, sizes first (a pair of different sizes is
 * never opened): 1 the same bytes (m->file1 stays open, m->st1 and m->st2 hold what was compared);
 * 0 they differ, or one is gone or no longer a regular file; -1 a check failed (noted). */
static int compare_pair(Tree *a, const Entry &e, Tree *b, const Entry &p, Move *m)
{
    const char *name1 = e.rel.c_str() + e.base, *name2 = p.rel.c_str() + p.base;
    kplat_fd d1 = tree_folder(a, e.folder);
    int r = d1 == KPLAT_NOFD ? -1 : entry_status(d1, name1, &m->st1);
    kplat_fd d2 = r == 1 ? tree_folder(b, p.folder) : KPLAT_NOFD;
    if (r == 1) r = d2 == KPLAT_NOFD ? -1 : entry_status(d2, name2, &m->st2);
    if (r != 1 || m->st1.size != m->st2.size) return r == 1 ? 0 : r;
    kplat_fd f2 = KPLAT_NOFD;
    d1 = tree_folder(a, e.folder);
    if (d1 == KPLAT_NOFD) return -1;
    if (!open_to_compare(d1, name1, &m->file1, &m->st1)) return gone_or_failed();
    d2 = tree_folder(b, p.folder);
    r = d2 == KPLAT_NOFD ? -1 : open_to_compare(d2, name2, &f2, &m->st2) ? 1 : gone_or_failed();
    if (r == 1)
        r = m->st1.size == m->st2.size && !kplat_same(&m->st1, &m->st2) ? same_bytes(m->file1, f2, m->st1.size) : 0;
    drop(&f2);
    if (r != 1) drop(&m->file1);
    return r;
}

/* ---- Moving a batch of identical pairs ---- */

static void close_move(Move *m)
{
    drop(&m->file1);
    drop(&m->tempfile);
}

static void say_cannot_move(const Tree &a, const Move &m)
{
    warn("Cannot move %s to %s; both copies stay.\n", full_path(a, m.dest).c_str(), m.dest.c_str());
    unfinished++;
}

/* Deletes a tree copy when it is still the file that was compared. true when it is gone. */
static bool delete_copy(Tree *t, uint32_t folder, const std::string &rel, const KPLAT_STAT &was, int step, int number)
{
    kplat_fd dir = tree_folder(t, folder);
    const char *name = rel.c_str() + (rel.rfind('\\') == std::string::npos ? 0 : rel.rfind('\\') + 1);
    int r = dir == KPLAT_NOFD ? -1 : delete_if_unchanged(dir, name, was);
    if (step_fails(step, number)) r = -1;
    if (r == 1) return true;
    if (r == 0) warn("Left %s in place: it changed during the run.\n", full_path(*t, rel).c_str());
    else warn("Cannot delete %s: %s\n", full_path(*t, rel).c_str(), dir == KPLAT_NOFD ? "its folder changed" : noted_error());
    unfinished++;
    return false;
}

/* Carries out a batch: record, copies, durable copies, renames, durable renames, deletions. */
static void flush(Tree *a, Tree *b, std::vector<Move> *batch)
{
    if (batch->empty()) return;
    dest_names.valid = false;  /* the batch adds names */
    if (!record_write(*a, *b, *batch)) {
        warn("Cannot write %s: %s\n", RECORD, noted_error());
        for (Move &m : *batch) {
            say_cannot_move(*a, m);
            close_move(&m);
        }
        batch->clear();
        return;
    }
    std::vector<kplat_fd> volumes;  /* one folder per volume that received copies */
    std::vector<KPLAT_STAT> volume_ids;
    for (Move &m : *batch) {
        kplat_fd dir = KPLAT_NOFD;
        bool ok = dest_folder(folder_part(m.dest, m.base), true, &dir) == 1;
        if (step_fails(TL_STEP_PREPDIR, m.number)) ok = false;
        if (ok) {
            ok = create_new(dir, m.temp.c_str(), m.st1.mode, &m.tempfile) == 1;
            if (step_fails(TL_STEP_TEMP, m.number)) ok = false;
        }
        if (ok) {
            ok = (m.whole ? kplat_write_at(m.tempfile, m.bytes.data(), (size_t)m.st1.size, 0)
                          : kplat_copy_data(m.tempfile, m.file1, m.st1.size, bufa.data(), bufa.size())) == 0 ||
                 noted_failure();
            /* The moved file keeps its date: set after the last write, which would change it. */
            ok = ok && (kplat_set_times(m.tempfile, nullptr, nullptr, &m.st1.write_time) == 0 || noted_failure());
            KPLAT_STAT st;
            ok = ok && (kplat_fstat(m.tempfile, &st) == 0 || noted_failure()) && st.size == m.st1.size && sync_file(m.tempfile);
            if (step_fails(TL_STEP_COPY, m.number)) ok = false;
            m.written = ok;
            KPLAT_STAT dst;
            if (ok && kplat_fstat(dir, &dst) == 0) {
                bool known = false;
                for (const KPLAT_STAT &v : volume_ids) known = known || v.volume == dst.volume;
                if (!known) {
                    volume_ids.push_back(dst);
                    volumes.push_back(kplat_dup(dir));
                }
            }
        }
        drop(&m.file1);
        m.bytes.clear();
        m.bytes.shrink_to_fit();
        /* Renamed by name in its folder later: a batch holds no descriptor per copy. */
        bool made = m.tempfile != KPLAT_NOFD;
        drop(&m.tempfile);
        if (!ok) {
            /* A temporary file that stays is left to a rerun, through the record. */
            if (made && delete_own_file(dir, m.temp.c_str()) != 1) carry.push_back(m);
            say_cannot_move(*a, m);
        }
    }
    bool durable = true;
    for (kplat_fd v : volumes) durable = sync_volume(v) && durable;
    for (Move &m : *batch) {
        if (!m.written) continue;
        kplat_fd dir = KPLAT_NOFD;
        const char *base = m.dest.c_str() + m.base;
        /* The folder is looked up even when the copies are not durable: their temporary files go. */
        bool found = dest_folder(folder_part(m.dest, m.base), false, &dir) == 1;
        bool placed = durable && found && (kplat_rename_at(dir, m.temp.c_str(), dir, base, 0) == 0 || noted_failure());
        if (step_fails(TL_STEP_PLACE, m.number)) placed = false;
        if (placed) {
            m.placed = true;
            continue;
        }
        say_cannot_move(*a, m);
        /* A rename reported as failed may still have happened, and a temporary file that could not
         * be removed is still there: the record keeps the move, so a rerun can tell whether the
         * destination holds its bytes and removes the temporary file. */
        KPLAT_STAT st;
        if (!found || delete_own_file(dir, m.temp.c_str()) != 1 || entry_status(dir, base, &st) != 0) carry.push_back(m);
    }
    for (kplat_fd v : volumes) durable = sync_volume(v) && durable;
    for (kplat_fd &v : volumes) drop(&v);
    for (Move &m : *batch) {
        if (!m.placed) continue;
        if (!durable) {
            warn("Cannot make %s durable: %s; both copies stay.\n", m.dest.c_str(), noted_error());
            unfinished++;
            carry.push_back(m);
            continue;
        }
        bool gone2 = delete_copy(b, m.folder2, m.second, m.st2, TL_STEP_REMOVE_SECOND, m.number);
        bool gone1 = delete_copy(a, m.folder1, m.dest, m.st1, TL_STEP_REMOVE_FIRST, m.number);
        if (!gone1 || !gone2) {
            carry.push_back(m);
            continue;
        }
        moved_files++;
        moved_bytes += m.st1.size;
        if (opt.verbose) say("moved %s\n", native(m.dest).c_str());
    }
    batch->clear();
}

/* ---- Finishing the moves of an interrupted run ---- */

/* 1 when the tree copy `rel` (if still there) holds the destination's bytes: it is then deleted
 * once the destination is durable; 0 when it is another file and stays. */
static int recover_copy(Tree *t, const std::string &rel, kplat_fd d, const KPLAT_STAT &dst, std::vector<std::pair<Tree *, std::pair<std::string, KPLAT_STAT>>> *doomed)
{
    std::vector<std::string> parts = components(rel);
    std::string name = parts.back();
    parts.pop_back();
    kplat_fd dir = KPLAT_NOFD;
    t->open_index = UINT32_MAX;
    if (walk_to(&t->walk, parts, nullptr, false, &dir) != 1) return 1;  /* gone with its folder */
    kplat_fd f;
    KPLAT_STAT st;
    KPLAT_STAT any;
    if (entry_status(dir, name.c_str(), &any) == 0) return 1;
    if (!open_to_compare(dir, name.c_str(), &f, &st)) return 0;
    int same = !kplat_same(&st, &dst) && st.size == dst.size && same_bytes(f, d, dst.size) == 1;
    drop(&f);
    if (same) doomed->push_back({t, {rel, st}});
    return same;
}

/* Reads the record an interrupted run left: removes its temporary files, and for each move whose
 * destination holds the bytes of the tree copies still there, deletes those copies once the
 * destination is durable. Moves that cannot be finished stay in the record. */
static void recover(Tree *a, Tree *b)
{
    kplat_fd f = KPLAT_NOFD;
    KPLAT_STAT st;
    /* 1 a file to read, -1 something else has the name. */
    int r = open_to_compare(work, RECORD, &f, &st) ? 1 : -1;
    if (r != 1) {
        KPLAT_STAT any;
        int found = entry_status(work, RECORD, &any);
        if (found == 0) return;
        if (found < 0 || any.kind == KPLAT_FILE) r = 0;
    }
    std::string in;
    uint64_t ids[4];
    std::vector<Move> moves;
    if (r == 1) {
        in.resize((size_t)st.size);
        if (read_full(f, &in[0], in.size(), 0) != (int64_t)in.size()) r = 0;
    }
    drop(&f);
    /* A record that cannot be read may hold unfinished moves: the run must not replace it. */
    if (r == 0) {
        say("Cannot read %s: %s\n", RECORD, noted_error());
        stop(EXIT_UNFINISHED);
    }
    if (r != 1 || !record_parse(in, ids, &moves)) {
        warn("Yikes!  %s already exists!\n", RECORD);
        stop(EXIT_EXISTS);
    }
    recorded = true;
    /* The trees by their folders' index numbers alone: a volume's device number can change when it
     * is mounted again (after the very power cut the record is for). A copy is deleted only when it
     * holds the destination's bytes, so a mistaken match costs nothing. */
    bool ours = moves.empty() || (ids[1] == a->id.index && ids[3] == b->id.index);
    if (!ours) {
        warn("twinlift: %s holds unfinished moves between two other folders; finish that run first.\n", RECORD);
        stop(EXIT_EXISTS);
    }
    a->walk.root = a->root;
    b->walk.root = b->root;
    std::vector<std::pair<Tree *, std::pair<std::string, KPLAT_STAT>>> doomed;
    std::vector<kplat_fd> volumes;
    for (Move &m : moves) {
        kplat_fd dir = KPLAT_NOFD;
        if (dest_folder(folder_part(m.dest, m.base), false, &dir) != 1) continue;
        if (!dry_run) delete_own_file(dir, m.temp.c_str());
        kplat_fd d;
        KPLAT_STAT dst;
        if (!open_to_compare(dir, m.dest.c_str() + m.base, &d, &dst)) continue;
        if (a->root != KPLAT_NOFD && b->root != KPLAT_NOFD && recover_copy(b, m.second, d, dst, &doomed))
            recover_copy(a, m.dest, d, dst, &doomed);
        if (volumes.empty() && !dry_run) volumes.push_back(kplat_dup(dir));
        if (!dry_run) sync_file_now(d);
        drop(&d);
    }
    if (dry_run) {
        /* The copies stay on disk: the scan leaves them out, as it would after their deletion. */
        for (auto &x : doomed) {
            x.first->gone.push_back(x.second.first);
            if (x.first == a) plan.push_back("move " + x.second.first);
        }
        for (Tree *t : {a, b}) std::sort(t->gone.begin(), t->gone.end());
        doomed.clear();
    }
    bool durable = true;
    for (kplat_fd &v : volumes) {
        durable = sync_volume(v) && durable;
        drop(&v);
    }
    for (auto &x : doomed) {
        Tree *t = x.first;
        const std::string &rel = x.second.first;
        std::vector<std::string> parts = components(rel);
        std::string name = parts.back();
        parts.pop_back();
        kplat_fd dir = KPLAT_NOFD;
        t->open_index = UINT32_MAX;
        int gone = durable && walk_to(&t->walk, parts, nullptr, false, &dir) == 1
                       ? delete_if_unchanged(dir, name.c_str(), x.second.second) : -1;
        if (gone == 1) continue;
        warn("Cannot delete %s: %s\n", full_path(*t, rel).c_str(), durable ? noted_error() : "the destination is not durable");
        unfinished++;
        for (Move &m : moves)
            if ((t == a && m.dest == rel) || (t == b && m.second == rel)) carry.push_back(m);
    }
    walk_close(&a->walk);
    walk_close(&b->walk);
    a->open_index = b->open_index = UINT32_MAX;
}

/* The dry run's plan, once the run has gone as far as it would. */
static void say_plan()
{
    for (const std::string &line : plan) say_always("%s\n", native(line).c_str());
    plan.clear();
}

/* ---- Arguments ---- */

static void refuse(const char *fmt, const char *a, const char *b)
{
    warn(fmt, a, b);
    stop(EXIT_REFUSED);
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
static void check_arguments(const char *first, const char *second)
{
    const char *args[2] = {first, second};
    for (const char *arg : args) {
        size_t len = strlen(arg);
        /* A cut folder name would name another folder. */
        if (len >= KFILE_PATHMAX) refuse("twinlift: folder name too long: %s%s\n", arg, "");
        bool bad = len == 0 || strpbrk(arg, "*?") != nullptr;
        /* Where the system's separator is '/', a backslash is part of a name. */
        bad = bad || (KPLAT_SEP == '/' && strchr(arg, '\\') != nullptr);
        if (bad) refuse("twinlift: \"%s\" is not a usable folder name%s; nothing was done.\n", arg, "");
    }
    std::vector<KPLAT_STAT> chain[2];
    bool found[2];
    for (int t = 0; t < 2; t++) found[t] = folder_chain(args[t], &chain[t]);
    bool nested;
    if (found[0] && found[1]) {
        nested = in_chain(chain[0][0], chain[1]) || in_chain(chain[1][0], chain[0]);
    } else {
        std::string x = absolute(first), y = absolute(second);
        nested = within(x, y) || within(y, x);
    }
    if (nested) refuse("twinlift: %s and %s are the same folder, or one holds the other; nothing was done.\n", first, second);
    /* A misspelt tree is no empty tree: merging against it would still clean up the other. */
    for (int t = 0; t < 2; t++) {
        kplat_fd h;
        KPLAT_STAT st;
        int r = open_named_folder(args[t], &h, &st);
        if (r == 1) kplat_close(h);
        else if (r == 0) refuse("twinlift: %s does not exist%s; nothing was done.\n", args[t], "");
        else refuse("twinlift: %s is not a folder that can be read: %s; nothing was done.\n", args[t], noted_error());
    }
    std::vector<KPLAT_STAT> here;
    if (!folder_chain(".", &here)) return;
    for (int t = 0; t < 2; t++)
        if (found[t] && in_chain(chain[t][0], here))
            refuse("twinlift: the working folder lies inside %s%s; nothing was done.\n", args[t], "");
}

/* ---- The merge ---- */

static int twinlift(const char *arg1, const char *arg2)
{
    check_arguments(arg1, arg2);
    say("Merging %s and %s.\n", arg1, arg2);

    Tree a, b;
    Tree *trees[2] = {&a, &b};
    const char *args[2] = {arg1, arg2};
    for (int t = 0; t < 2; t++) {
        Tree *tr = trees[t];
        tr->arg = args[t];
        tr->shown = tr->arg;
        while (tr->shown.size() > 1 && (tr->shown.back() == '/' || tr->shown.back() == '\\')) tr->shown.pop_back();
        int r = open_named_folder(args[t], &tr->root, &tr->id);
        if (r < 0) {
            warn("Cannot read folder %s: %s\n", args[t], noted_error());
            unfinished++;
        }
    }
    KPLAT_STAT wst;
    if (open_named_folder(".", &work, &wst) != 1) {
        warn("Cannot read folder .: %s\n", noted_error());
        stop(EXIT_UNFINISHED);
    }
    dest.root = work;
    nonce = kplat_unique_number();
    recover(&a, &b);

    for (Tree *t : trees)
        if (t->root != KPLAT_NOFD) scan(t);
    step_fails(TL_STEP_SCANNED, 1);
    say("Total files in %s = %d.\n", arg2, (int)b.entries.size());
    say("Total files in %s = %d.\n", arg1, (int)a.entries.size());
    if (!opt.quiet) tl_progress_start(&progress, a.entries.size());

    int32_t duplicates = 0, differing = 0;
    size_t resume = 0;
    std::vector<Move> batch;
    uint64_t batch_bytes = 0;
    size_t batch_open = 0;
    int moves = 0;
    for (size_t i = 0; i < a.entries.size(); i++) {
        if (i > 0 && i % 100 == 0) {
            say(".");
            if (i % 1000 == 0) say("%d/%d", (int)i, (int)a.entries.size());
            fflush(stdout);
        }
        const Entry &e = a.entries[i];
        tl_progress_step(&progress, 0);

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
        int taken = dest_folder(folder_part(e.rel, e.base), false, &dir) == 1 ? entry_status(dir, e.rel.c_str() + e.base, &st) : 0;
        if (taken < 0) {
            /* Whether the destination exists is unknown: the pair stays. */
            warn("Cannot check %s: %s\n", e.rel.c_str(), noted_error());
            unfinished++;
            continue;
        }
        if (taken || dest_name_taken(e.rel, e.base)) {
            flush(&a, &b, &batch);
            record_end(a, b);
            say_plan();
            warn("Yikes!  %s already exists!\n", e.rel.c_str());
            return EXIT_EXISTS;
        }
        if (!p) continue;
        if (e.kind != KPLAT_FILE || p->kind != KPLAT_FILE) {
            differing++;
            continue;
        }

        Move m;
        int same = compare_pair(&a, e, &b, *p, &m);
        if (same >= 0) progress.bytes += m.st1.size;
        if (same < 0) {
            warn("Cannot compare %s with %s: %s\n", full_path(a, e.rel).c_str(), full_path(b, p->rel).c_str(), noted_error());
            unfinished++;
        }
        if (same != 1) {
            differing += same == 0;
            continue;
        }
        duplicates++;
        if (dry_run) {
            drop(&m.file1);
            moved_files++;
            moved_bytes += m.st1.size;
            a.entries[i].moves = true;
            p->moves = true;
            plan.push_back("move " + e.rel);
            continue;
        }
        m.dest = e.rel;
        m.second = p->rel;
        m.base = e.base;
        m.folder1 = e.folder;
        m.folder2 = p->folder;
        m.number = ++moves;
        char temp[64];
        snprintf(temp, sizeof temp, "%s%016llx-%d", TEMP_PREFIX, (unsigned long long)nonce, ++temps_made);
        m.temp = temp;
        if (m.st1.size <= KEEP_BYTES) {
            /* The comparison read it whole: the copy is written from those bytes. */
            m.bytes.assign(bufa.data(), bufa.data() + m.st1.size);
            m.whole = true;
            drop(&m.file1);
        }
        batch_bytes += m.st1.size;
        batch_open += m.file1 != KPLAT_NOFD;
        batch.push_back(std::move(m));
        if (batch.size() >= BATCH_FILES || batch_bytes >= BATCH_BYTES || batch_open >= BATCH_OPEN) {
            flush(&a, &b, &batch);
            batch_bytes = 0;
            batch_open = 0;
        }
    }
    flush(&a, &b, &batch);

    say("\n%d duplicate files, %d differing files\n", duplicates, differing);
    record_end(a, b);

    say("Cleaning up empty folders...\n");
    fflush(stdout);
    if (b.root != KPLAT_NOFD) remove_empty_folders(&b);
    if (a.root != KPLAT_NOFD) remove_empty_folders(&a);
    walk_close(&dest);
    tl_progress_clear(&progress);
    char files[32], bytes[32];
    comma_print_u64(files, moved_files);
    comma_print_u64(bytes, moved_bytes);
    if (dry_run) note("Would move %s file%s (%s bytes) and free %s bytes.\n", files, moved_files == 1 ? "" : "s", bytes, bytes);
    else note("Moved %s file%s (%s bytes); freed %s bytes.\n", files, moved_files == 1 ? "" : "s", bytes, bytes);
    say_plan();
    if (unfinished) {
        warn("Some of the work could not be done (see above); a rerun finishes it once the cause is fixed.\n");
        return EXIT_UNFINISHED;
    }
    return 0;
}

/* The memory module's report, for what the command allocates itself. */
static void out_of_memory(void)
{
    fflush(stdout);
    tl_progress_clear(&progress);
    fprintf(stderr, "\n\x1b[1m\x1b[31m\aCannot allocate enough memory for function twinlift.\x1b[0m\x1b[37m\n");
    fprintf(stderr, "    \x1b[1m\x1b[31mProgram terminated.\x1b[0m\x1b[37m\n\n");
    stop(EXIT_USAGE);
}

static const char USAGE[] =
    "usage:  twinlift <x64> <x32>\n\nMoves matching files between <x64> and <x32> up one folder (and deletes the copy).\n";

int main(int argc, char **argv)
{
    tl_install_faults();
    try {
        std::vector<std::string> args = tl_arguments(argc, argv);
        switch (tl_parse_command_line(args, &opt)) {
        case TL_HELP:
            say_always("%s\n%s", USAGE, TWINLIFT_HELP);
            stop(0);
        case TL_VERSION:
            say_always("twinlift %s\n", TWINLIFT_VERSION);
            stop(0);
        case TL_USAGE:
            if (!opt.bad.empty()) warn("twinlift: %s\n", opt.bad.c_str());
            warn("%s", USAGE);
            stop(EXIT_USAGE);
        }
        dry_run = opt.dry_run;
        int status = twinlift(opt.first.c_str(), opt.second.c_str());
        tl_progress_clear(&progress);
        fflush(stdout);
        return status;
    } catch (const std::bad_alloc &) {
        out_of_memory();
    }
    return EXIT_USAGE;
}

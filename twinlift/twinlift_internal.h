/* The command's file operations: console output of UTF-8 text, UTF-8 arguments, and the steps of
 * a merge, all relative to folder handles so that what was checked is what is acted on. The steps
 * are built on the library's platform layer (platform.cpp); the console and the arguments are in
 * platform_posix.cpp and platform_win32.cpp. Names given to the `_at` calls are single components
 * (no separator); paths are UTF-8. */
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

/* Text of the last failed call of this layer. */
const char *tl_error(void);
/* Keeps the cause of the system call that just failed for tl_error. */
void tl_note_error(void);

enum { TL_ABSENT = 0, TL_FILE, TL_DIR, TL_LINK, TL_OTHER };

/* What a name or handle is: kind, identity (volume and index: which file this is, whatever name
 * reached it), size, change time (moves with any write or attribute change), permission bits (or
 * attributes) and whether it is read-only. */
typedef struct TLSTAT {
    int kind;
    uint64_t volume, index, size;
    int64_t changed;
    uint64_t written;   /* last write, file time */
    uint32_t mode;
    bool readonly;
} TLSTAT;

/* 1 when both name the same file or folder. */
bool tl_same_id(const TLSTAT &a, const TLSTAT &b);
/* 1 when `now` is still the file `was`, unchanged since: same identity, size and change time. */
bool tl_unchanged(const TLSTAT &was, const TLSTAT &now);

/* An open folder or file; -1 when none. */
typedef intptr_t TLHANDLE;
static const TLHANDLE TL_NONE = -1;

/* Opens a folder by path, as the user named it (a link to a folder is followed here, and only
 * here). 1 opened; 0 nothing there; -1 not a folder or not reachable. */
int tl_dir_open(const char *path, TLHANDLE *dir, TLSTAT *st);
/* Opens the folder `name` inside `parent` without following a link: 1 opened; 0 nothing there;
 * -1 a link, a file, or a failure. */
int tl_dir_open_at(TLHANDLE parent, const char *name, TLHANDLE *dir, TLSTAT *st);
/* Creates the folder `name` inside `parent`: 1 created, 0 something is there, -1 failure. */
int tl_dir_make_at(TLHANDLE parent, const char *name);
/* Removes the folder `name` inside `parent` when it is an empty folder (never a link). 1 removed,
 * 0 not. */
int tl_dir_remove_at(TLHANDLE parent, const char *name);
TLHANDLE tl_dup(TLHANDLE h);
void tl_close(TLHANDLE *h);

/* One entry of a folder listing. */
struct TLENTRY {
    std::string name;
    int kind;
};
/* Every entry of the folder (not "." or ".."). false when it cannot be read. */
bool tl_dir_list(TLHANDLE dir, std::vector<TLENTRY> *entries);

/* Status of `name` inside `dir`, a link not followed. 1 found, 0 nothing there, -1 failure. */
int tl_stat_at(TLHANDLE dir, const char *name, TLSTAT *st);

/* Opens `name` inside `dir` for reading only when it is a regular file itself (not a link, a
 * folder, a device or a pipe); on Windows nobody may write to it while it is open. 1 opened,
 * 0 not. */
int tl_open_regular_at(TLHANDLE dir, const char *name, TLHANDLE *f, TLSTAT *st);
/* Creates the file `name` inside `dir` for writing, never replacing anything: 1 created, 0 the
 * name is taken, -1 failure. `mode` gives the permission bits where the platform has them. */
int tl_create_new_at(TLHANDLE dir, const char *name, uint32_t mode, TLHANDLE *f);
/* Up to n bytes from the offset; 0 at the end; -1 on a read error. */
int64_t tl_read_at(TLHANDLE f, void *buf, size_t n, uint64_t offset);
/* All n bytes at the offset; false on failure. */
bool tl_write_at(TLHANDLE f, const void *buf, size_t n, uint64_t offset);
/* Copies the first `size` bytes of `from` into the empty file `to`, inside the kernel where it
 * can, holes kept as holes where the file system allows. false on failure. */
bool tl_copy(TLHANDLE to, TLHANDLE from, uint64_t size, std::vector<char> *buf);
/* Status of an open file or folder. */
bool tl_stat(TLHANDLE h, TLSTAT *st);
/* Gives the open file the last-write time `written` (as TLSTAT carries it). */
bool tl_set_written(TLHANDLE f, uint64_t written);

/* Makes a written file's bytes durable where that is done per file (Windows); POSIX leaves it to
 * tl_sync_volume. false on failure. */
bool tl_sync_file(TLHANDLE f);
/* Makes the file's bytes durable, whatever the platform. */
bool tl_sync_file_now(TLHANDLE f);
/* Makes everything written on the volume of `h` durable (one file-system sync on POSIX; the
 * folder's entries on Windows). false on failure. */
bool tl_sync_volume(TLHANDLE h);

/* Renames `from` (inside `fromdir`, open as `f` on platforms that rename by handle) to `to`
 * inside `todir`, never replacing anything: 1 done, 0 the name is taken, -1 failure. */
int tl_rename_new_at(TLHANDLE fromdir, const char *from, TLHANDLE f, TLHANDLE todir, const char *to);
/* Renames `from` over `to` (both files), replacing it in one step. false on failure. */
bool tl_rename_replace_at(TLHANDLE fromdir, const char *from, TLHANDLE todir, const char *to);
/* Makes the entries of the folder (creations, renames) durable. false on failure. */
bool tl_sync_folder(TLHANDLE dir);
/* Deletes the file `name` inside `dir` only when it is still the file `was` (tl_unchanged), a
 * link never followed. On Windows a read-only file is deleted too, as the user asked for it. 1
 * deleted (or already gone), 0 it is another file or has changed (left alone), -1 failure
 * (tl_error says why). */
int tl_unlink_checked_at(TLHANDLE dir, const char *name, const TLSTAT &was);
/* Deletes the file `name` inside `dir` when it is a regular file. 1 deleted or not there, -1
 * failure. */
int tl_unlink_at(TLHANDLE dir, const char *name);

/* The identities of the folder and of every folder above it, itself first; false when it cannot
 * be reached. */
bool tl_folder_chain(const char *path, std::vector<TLSTAT> *chain);

/* A number that differs between runs, for names no earlier run used. */
uint64_t tl_run_nonce(void);

#endif

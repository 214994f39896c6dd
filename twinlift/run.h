/* One run of the command: everything it knows lives in `struct Run`, passed to every step; the
 * steps are split by concern (output.cpp, trees.cpp, record.cpp, lift.cpp, twinlift.cpp). */
#ifndef TWINLIFT_RUN_H
#define TWINLIFT_RUN_H

#include "klib/ansi.h"
#include "klib/ktree.h"
#include "options.h"
#include "platform/kplat.h"

#include <stdint.h>

#include <string>
#include <vector>

enum { EXIT_USAGE = 10, EXIT_EXISTS = 20, EXIT_REFUSED = 30, EXIT_UNFINISHED = 40 };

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
    KTREE_WALK walk = {};                /* entries come in name order: lookups share folders */
    uint32_t open_index = UINT32_MAX;  /* the folder the walk ends in, when known */
    std::vector<std::string> gone;     /* dry run: copies an interrupted move would delete, sorted */
};

/* One identical pair on its way up. Both copies stay open and held against writers from their
 * comparison until the decision to delete them. */
struct Move {
    std::string first, second; /* the copies' names in the trees; the destination is `first` */
    uint32_t base1 = 0, base2 = 0;   /* where the last component starts */
    uint32_t folder1 = 0, folder2 = 0;
    KPLAT_STAT st1 = {}, st2 = {};   /* as compared */
    kplat_fd file1 = KPLAT_NOFD, file2 = KPLAT_NOFD;
    int held1 = 0, held2 = 0;        /* kplat_hold: 1 held, 0 to be checked again */
    bool linked = false;             /* one file in both trees (a hard link) */
    int number = 0;                  /* counted from 1 over the run */
    enum { WAITING, RENAMED, COPIED, DONE, FAILED } state = WAITING;
    kplat_fd made = KPLAT_NOFD;      /* across volumes: the copy made at the destination */
    KPLAT_STAT made_st = {};
};

/* The names of one folder of the working folder, for the test whether a destination is taken in
 * the way the pairing compares names. */
struct DestNames {
    bool valid = false;
    std::string folder;
    int blocked = 0;                 /* 1 a part is no folder; -1 a part cannot be read */
    kplat_fd dir = KPLAT_NOFD;       /* the folder, open */
    std::vector<std::string> names;  /* sorted by string_compare_ignore_case */
};

struct Run {
    TLOPTIONS opt;
    TLPROGRESS progress;
    Tree a, b;
    kplat_fd work = KPLAT_NOFD;      /* the working folder */
    KTREE_WALK dest = {};              /* folders below it */
    std::string dest_last;           /* the last destination folder looked up, and its result */
    int dest_known = 0;
    bool dest_have = false;
    DestNames dest_names;

    uint64_t run_number = 0;         /* in the record and in this run's temporary names */
    int temps_made = 0;
    bool recorded = false;           /* the working folder holds a record this run wrote or took over */
    std::vector<Move> carry;         /* moves left unfinished, kept in the record for a rerun */
    std::string exists;              /* a destination that appeared: the run stops after the batch */

    int unfinished = 0;              /* things named in a message that the run could not do */
    std::vector<std::string> plan;   /* dry run: "move <destination>", "remove <folder>" */
    uint64_t moved_files = 0, moved_bytes = 0, freed_bytes = 0;

    uint32_t noted_code = 0;         /* the cause of the last failure worth a message */
    const char *noted_reason = nullptr;
    char noted_text[256] = "";       /* its text, for one message at a time */
    std::vector<char> bufa, bufb;    /* comparison buffers */
};

/* output.cpp */
void say(Run *r, const char *fmt, ...) KLIB_PRINTF(2, 3);
void say_always(Run *r, const char *fmt, ...) KLIB_PRINTF(2, 3);
void note(Run *r, const char *fmt, ...) KLIB_PRINTF(2, 3);
void warn(Run *r, const char *fmt, ...) KLIB_PRINTF(2, 3);
std::string native(std::string path);
std::string full_path(const Tree &t, const std::string &rel);
void note_error(Run *r);
void note_reason(Run *r, const char *why);
bool noted_failure(Run *r);
const char *noted_error(Run *r);
bool step_fails(int step, int number);
void say_plan(Run *r);

/* trees.cpp */
void drop(kplat_fd *h);
int entry_status(Run *r, kplat_fd dir, const char *name, KPLAT_STAT *st);
int open_named_folder(Run *r, const char *path, kplat_fd *dir, KPLAT_STAT *st);
bool folder_chain(Run *r, const char *path, std::vector<KPLAT_STAT> *chain);
int walk_to(Run *r, KTREE_WALK *w, const std::string &folder, const std::vector<KTREE_ID> *ids, bool create,
            kplat_fd *out);
kplat_fd tree_folder(Run *r, Tree *t, uint32_t index);
void scan(Run *r, Tree *t);
void remove_empty_folders(Run *r, Tree *t);
std::string folder_part(const std::string &rel, size_t base);
int dest_folder(Run *r, const std::string &folder, bool create, kplat_fd *out);
int dest_name_taken(Run *r, const std::string &rel, size_t base);
void dest_names_forget(Run *r);
int64_t read_full(Run *r, kplat_fd f, char *buf, size_t n, uint64_t offset);
int delete_own_file(Run *r, kplat_fd dir, const char *name);

/* record.cpp */
extern const char RECORD[], RECORD_NEXT[];
bool record_write(Run *r, const std::vector<Move> &batch);
void record_end(Run *r);
int record_read(Run *r, std::vector<Move> *moves, uint64_t *run_number);

/* lift.cpp */
int compare_pair(Run *r, const Entry &e, const Entry &p, Move *m);
void lift_batch(Run *r, std::vector<Move> *batch);
void close_move(Move *m);
int finish_recorded(Run *r);

#endif

/* The program search's shared steps (which.cpp) and its platform halves. Not a public header. */
#ifndef WIN_WHICH_INTERNAL_H
#define WIN_WHICH_INTERNAL_H

#include <stddef.h>

#include <string>

/* The PATH variable as UTF-8 into *path ("" when unset or not valid text): 0, or -1 when there
 * was no memory for it. */
int win__which_search_path(std::string *path);

/* Takes the next folder from a list of folders separated by `sep`, from *position on: blanks and
 * separators are skipped, the folder is cleaned (clean_line) and a pair of surrounding quotes
 * removed. 1 with the folder in dst (size bytes; a folder that does not fit is passed over), 0 at
 * the end of the list or at an entry that is empty after cleaning. */
int win__which_nextdir(char *dst, size_t size, const char *list, size_t *position, char sep);

/* name without a pair of surrounding double quotes, into dst (KFILE_PATHMAX bytes): 0, or -1 when
 * it does not fit or is empty. */
int win__which_unquote(char *dst, const char *name);

/* 1 when the folder is an absolute path (POSIX: it starts with '/'; Windows: 'X:\' or '\\'). */
int win__which_absolute(const char *folder);
/* 1 when the folder holds the program `name` (a bare name) as a file that can be started, its
 * full name then in fullname (KFILE_PATHMAX bytes). POSIX: an executable regular file of that
 * name. Windows: name.com or name.exe (or the name itself when it ends in one of them), never a
 * .bat or .cmd, which only a command interpreter runs. */
int win__which_program_in(char *fullname, const char *folder, const char *name);

#endif

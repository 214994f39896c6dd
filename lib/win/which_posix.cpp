/* Program search as a POSIX shell does it: a name with a separator is taken as it is, any other
 * is looked for in the folders of PATH. Only executable regular files count; the working folder
 * is searched only when PATH names it. */
#include "klib/win.h"
#include "klib/kfile.h"
#include "platform/kplat.h"
#include "win/which_internal.h"

#include <string.h>

/* A program is named by the user (or PATH): a link to it is followed, as the shell does. */
static int is_program(const char *path)
{
    return kplat_is_program(path);
}

int win_which(char *fullname, const char *name)
{
    static char wname[KFILE_PATHMAX], folder[4096];
    char cand[KFILE_PATHMAX];
    fullname[0] = 0;
    if (win__which_unquote(wname, name) != 0) return 0;
    if (strpbrk(wname, "/\\")) {
        if (!is_program(wname)) return 0;
        memcpy(fullname, wname, strlen(wname) + 1);
        return 1;
    }
    std::string path;
    if (win__which_search_path(&path) != 0) return 0;
    size_t pos = 0;
    while (win__which_nextdir(folder, sizeof folder, path.c_str(), &pos, KPLAT_PATH_LIST_SEP)) {
        if (kfile_fullname(cand, folder, wname)[0] && is_program(cand)) {
            memcpy(fullname, cand, strlen(cand) + 1);
            return 8;
        }
    }
    return 0;
}

int win__which_absolute(const char *folder)
{
    return folder[0] == '/';
}

int win__which_program_in(char *fullname, const char *folder, const char *name)
{
    char cand[KFILE_PATHMAX];
    if (!kfile_fullname(cand, folder, name)[0] || !is_program(cand)) return 0;
    memcpy(fullname, cand, strlen(cand) + 1);
    return 1;
}

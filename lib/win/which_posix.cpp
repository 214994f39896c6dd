/* Program search as a POSIX shell does it: a name with a separator is taken as it is, any other
 * is looked for in the folders of PATH. Only executable regular files count; the working folder
 * is searched only when PATH names it. */
#include "klib/win.h"
#include "klib/kfile.h"
#include "platform/kplat.h"
#include "win/which_internal.h"

#include <stdlib.h>
#include <string.h>

#include <sys/stat.h>
#include <unistd.h>

const char which_path_separator = ':';

std::string which_os_search_path(void)
{
    const char *p = getenv("PATH");
    return p ? p : "";
}

static int is_program(const char *path)
{
    char os[KFILE_PATHMAX];
    struct stat st;
    return kplat_os_path(os, path) && stat(os, &st) == 0 && S_ISREG(st.st_mode)
           && access(os, X_OK) == 0;
}

int win_which(char *fullname, const char *name)
{
    static char wname[KFILE_PATHMAX], folder[4096];
    char cand[KFILE_PATHMAX];
    fullname[0] = 0;
    if (!which_unquote(wname, name)) return 0;
    if (strpbrk(wname, "/\\")) {
        if (!is_program(wname)) return 0;
        memcpy(fullname, wname, strlen(wname) + 1);
        return 1;
    }
    std::string path;
    if (!which_search_path(&path)) return 0;
    size_t pos = 0;
    while (which_nextdir(folder, sizeof folder, path.c_str(), &pos, which_path_separator)) {
        if (kfile_fullname(cand, folder, wname)[0] && is_program(cand)) {
            memcpy(fullname, cand, strlen(cand) + 1);
            return 8;
        }
    }
    return 0;
}

int which_os_absolute(const char *folder)
{
    return folder[0] == '/';
}

int which_os_program_in(char *fullname, const char *folder, const char *name)
{
    char cand[KFILE_PATHMAX];
    if (!kfile_fullname(cand, folder, name)[0] || !is_program(cand)) return 0;
    memcpy(fullname, cand, strlen(cand) + 1);
    return 1;
}

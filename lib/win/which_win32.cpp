/* Program search as the Windows command interpreter does it: the working folder first, then
 * each folder of PATH, each with the extensions .com, .exe and .bat before the bare name. */
#include "klib/win.h"
#include "klib/kfile.h"
#include "platform/kplat.h"
#include "win/which_internal.h"

#include <string.h>

static const char *const exts[] = {".com", ".exe", ".bat", ""};

/* 1 when folder (null: the working folder) + name + ext is an existing plain file; its name
 * then goes to fullname. */
static int try_one(char *fullname, const char *folder, const char *name, const char *ext)
{
    char cand[KFILE_PATHMAX];
    if (folder) {
        if (!kfile_fullname(cand, folder, name)[0]) return 0;
    } else if (!kplat_path_copy(cand, name)) {
        return 0;
    }
    if (!kplat_path_append(cand, ext) || kfile_status(cand) != 1) return 0;
    memcpy(fullname, cand, strlen(cand) + 1);
    return 1;
}

int win_which(char *fullname, const char *name)
{
    static char wname[KFILE_PATHMAX], folder[4096];
    fullname[0] = 0;
    if (win__which_unquote(wname, name) != 0) return 0;
    size_t n = strlen(wname);
    int has_ext = n > 4 && (_stricmp(wname + n - 4, ".com") == 0 || _stricmp(wname + n - 4, ".exe") == 0
                            || _stricmp(wname + n - 4, ".bat") == 0);
    int first = has_ext ? 3 : 0;
    for (int i = first; i < 4; i++)
        if (try_one(fullname, nullptr, wname, exts[i])) return i == 3 ? 1 : 2 + i;
    std::string path;
    if (win__which_search_path(&path) != 0) return 0;
    size_t pos = 0;
    while (win__which_nextdir(folder, sizeof folder, path.c_str(), &pos, KPLAT_PATH_LIST_SEP))
        for (int i = first; i < 4; i++)
            if (try_one(fullname, folder, wname, exts[i])) return 5 + i;
    return 0;
}

int win__which_absolute(const char *folder)
{
    auto sep = [](char c) { return c == '\\' || c == '/'; };
    if (sep(folder[0])) return sep(folder[1]);
    return ((folder[0] | 0x20) >= 'a' && (folder[0] | 0x20) <= 'z') && folder[1] == ':'
           && sep(folder[2]);
}

int win__which_program_in(char *fullname, const char *folder, const char *name)
{
    size_t n = strlen(name);
    if (n > 4 && (_stricmp(name + n - 4, ".com") == 0 || _stricmp(name + n - 4, ".exe") == 0))
        return try_one(fullname, folder, name, "");
    return try_one(fullname, folder, name, ".com") || try_one(fullname, folder, name, ".exe");
}

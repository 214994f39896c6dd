/* The user's desktop folder by the XDG rules: XDG_DESKTOP_DIR in user-dirs.dirs of the user's
 * configuration folder, else Desktop in the home folder. */
#include "klib/kfile.h"
#include "klib/win.h"
#include "platform/kplat.h"
#include "win/text_internal.h"

#include <pwd.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* The home folder into a path buffer; empty when unknown or too long. */
static void home_folder(char *home)
{
    const char *env = getenv("HOME");
    struct passwd *pw;
    if (env && env[0]) kplat_path_copy(home, env);
    else if ((pw = getpwuid(geteuid())) && pw->pw_dir) kplat_path_copy(home, pw->pw_dir);
    else home[0] = 0;
}

/* The folder named by one line `XDG_DESKTOP_DIR="$HOME/..."` or `XDG_DESKTOP_DIR="/..."` into
 * `dir` (a path buffer); 0 for any other line or form (the file names folders in those two ways
 * only) and for a folder that does not fit. */
static int desktop_line(const char *line, const char *home, char *dir)
{
    const char *p = line + strspn(line, " \t");
    static const char key[] = "XDG_DESKTOP_DIR";
    if (strncmp(p, key, sizeof key - 1) != 0) return 0;
    p += sizeof key - 1;
    p += strspn(p, " \t");
    if (*p++ != '=') return 0;
    p += strspn(p, " \t");
    if (*p++ != '"') return 0;
    size_t n = 0;
    if (strncmp(p, "$HOME", 5) == 0 && (p[5] == '/' || p[5] == '"')) {
        n = strlen(home);
        memcpy(dir, home, n);
        p += 5;
    } else if (*p != '/') {
        return 0;
    }
    for (; *p && *p != '"'; p++) {
        if (*p == '\\' && p[1]) p++;   /* shell quoting: \" \\ \$ \` */
        if (n + 1 >= KFILE_PATHMAX) return 0;
        dir[n++] = *p;
    }
    if (*p != '"') return 0;
    while (n > 1 && dir[n - 1] == '/') n--;
    dir[n] = 0;
    return 1;
}

void win_get_desktop_directory(char *result, int32_t size)
{
    char home[KFILE_PATHMAX], dirs[KFILE_PATHMAX], desktop[KFILE_PATHMAX], dir[KFILE_PATHMAX];
    home_folder(home);
    const char *config = getenv("XDG_CONFIG_HOME");
    /* A relative XDG_CONFIG_HOME is invalid and ignored. */
    int ok = config && config[0] == '/' ? kplat_path_copy(dirs, config)
                                        : kplat_path_copy(dirs, home) && kplat_path_append(dirs, "/.config");
    ok = ok && kplat_path_append(dirs, "/user-dirs.dirs");
    kplat_path_copy(desktop, home);
    if (desktop[0]) kplat_path_append(desktop, "/Desktop");
    /* The user's own configuration: a link to it (dotfiles kept elsewhere) is followed. */
    FILE *f = ok ? kplat_fopen_follow(dirs, "r") : nullptr;
    if (f) {
        char line[4096];
        int starts = 1;   /* the piece read begins a line */
        while (fgets(line, sizeof line, f)) {
            /* The last setting counts, as when a shell reads the file. */
            if (starts && desktop_line(line, home, dir)) strcpy(desktop, dir);
            starts = strchr(line, '\n') != nullptr;
        }
        fclose(f);
    }
    win__text_copy(result, size, desktop, 0);
}

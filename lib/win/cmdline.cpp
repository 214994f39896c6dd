/* Windows command-line quoting. The child's run-time rebuilds its argument vector from the one
 * line it is given; the rules here are the inverse of its parser, so every argument survives. */
#include "win/cmdline_internal.h"

#include <string.h>

void win__cmdline_append(std::string &line, const char *arg)
{
    if (!line.empty()) line += ' ';
    if (arg[0] && !strpbrk(arg, " \t\n\v\"")) {
        line += arg;   /* backslashes are literal unless a quote follows */
        return;
    }
    line += '"';
    size_t slashes = 0;
    for (const char *p = arg; *p; p++) {
        if (*p == '\\') {
            slashes++;
            continue;
        }
        if (*p == '"') {
            line.append(slashes * 2 + 1, '\\');
        } else {
            line.append(slashes, '\\');
        }
        slashes = 0;
        line += *p;
    }
    line.append(slashes * 2, '\\');   /* they come before the closing quote */
    line += '"';
}

std::vector<std::string> win__cmdline_split(const char *line)
{
    std::vector<std::string> args;
    const char *p = line;
    for (;;) {
        while (*p == ' ' || *p == '\t') p++;
        if (!*p) break;
        std::string arg;
        bool quoted = false;
        while (*p && (quoted || (*p != ' ' && *p != '\t'))) {
            if (*p == '\\') {
                size_t n = 0;
                while (*p == '\\') {
                    n++;
                    p++;
                }
                if (*p == '"') {
                    arg.append(n / 2, '\\');
                    if (n % 2) {
                        arg += '"';
                        p++;
                    }
                } else {
                    arg.append(n, '\\');
                }
                continue;
            }
            if (*p == '"') {
                if (quoted && p[1] == '"') {
                    arg += '"';
                    p += 2;
                    continue;
                }
                quoted = !quoted;
                p++;
                continue;
            }
            arg += *p++;
        }
        args.push_back(arg);
    }
    return args;
}

/* Windows command lines built from separate arguments and split back into them. Not a public
 * header. */
#ifndef WIN_CMDLINE_INTERNAL_H
#define WIN_CMDLINE_INTERNAL_H

#include <string>
#include <vector>

/* Appends one argument to the line, quoted so that CommandLineToArgvW and the C run-time give it
 * back exactly: an empty argument, or one holding a blank or a double quote, goes in double
 * quotes; backslashes before a quote (embedded, or the closing one) are doubled and an embedded
 * quote is escaped. A separating space is put first unless the line is empty. */
void win__cmdline_append(std::string &line, const char *arg);

/* Splits the arguments of a command line (all of it: the program name, if any, must have been
 * taken off) by the rules the run-time's parser follows: blanks separate; a double quote opens or
 * closes a quoted part ("" inside one is a literal quote); 2n backslashes before a quote give n
 * and the quote acts, 2n+1 give n and a literal quote; other backslashes are literal. */
std::vector<std::string> win__cmdline_split(const char *line);

#endif

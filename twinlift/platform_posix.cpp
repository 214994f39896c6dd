/* The command's console and arguments on POSIX: UTF-8 as they come. */
#include "twinlift_internal.h"

#include <stdio.h>

void tl_write(const char *text, size_t len)
{
    fwrite(text, 1, len, stdout);
}

std::vector<std::string> tl_arguments(int argc, char **argv)
{
    return std::vector<std::string>(argv, argv + argc);
}

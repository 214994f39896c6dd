/* The command's arguments as UTF-8: the platform's own record of them where argv falls short
 * (Windows' wide command line), else argv as it comes. */
#include "twinlift_internal.h"
#include "platform/kplat.h"

#include <stdlib.h>

std::vector<std::string> tl_arguments(int argc, char **argv)
{
    int n = 0;
    char **args = kplat_arguments_alloc(&n);
    if (!args) return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> out(args, args + n);
    free(args);
    return out;
}

/* The command's arguments on POSIX: UTF-8 as they come. */
#include "twinlift_internal.h"

#include <stdio.h>

std::vector<std::string> tl_arguments(int argc, char **argv)
{
    return std::vector<std::string>(argv, argv + argc);
}

# Turns the command's help source into the C string that `--help` prints:
#   -D HELP=<help.txt> -D HEADER=<out.h> -D VERSION=<x.y.z>
# (The manual page, twinlift/twinlift.1.in, is written by hand.)
cmake_minimum_required(VERSION 3.25)
file(READ "${HELP}" text)
string(REPLACE "@VERSION@" "${VERSION}" text "${text}")

# ---- C string, one source line per text line.
set(c "${text}")
string(REPLACE "\\" "\\\\" c "${c}")
string(REPLACE "\"" "\\\"" c "${c}")
string(REPLACE "\n" "\\n\"\n    \"" c "${c}")
file(WRITE "${HEADER}.tmp"
  "/* Generated from help.txt by cmake/twinlift_help.cmake: edit that file, not this one. */\n"
  "static const char TWINLIFT_HELP[] =\n    \"${c}\";\n")
file(COPY_FILE "${HEADER}.tmp" "${HEADER}" ONLY_IF_DIFFERENT)
file(REMOVE "${HEADER}.tmp")

# Turns the command's one help source into the two texts that must never disagree:
#   -D HELP=<help.txt> -D HEADER=<out.h> -D MANPAGE=<out.1> -D VERSION=<x.y.z>
# The header holds the text as a C string for `--help`; the manual page is the same text in roff,
# a section per heading (a line starting in column 1), every other line kept as it stands.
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

# ---- Manual page.
string(TIMESTAMP year "%Y" UTC)
string(CONCAT man ".TH TWINLIFT 1 \"${year}\" \"twinlift ${VERSION}\" \"User Commands\"\n"
  ".SH NAME\ntwinlift \\- move the files two build trees share up one folder\n"
  ".SH SYNOPSIS\n.B twinlift\n.I x64 x32\n.br\n.B twinlift \\-\\-dry\\-run\n.I x64 x32\n.br\n"
  ".B twinlift \\-\\-help\n.br\n.B twinlift \\-\\-version\n")
string(REPLACE ";" "\\;" lines "${text}")
string(REPLACE "\n" ";" lines "${lines}")
set(in_block FALSE)
foreach(line IN LISTS lines)
  string(REPLACE "\\" "\\e" line "${line}")
  string(REPLACE "-" "\\-" line "${line}")
  if(line MATCHES "^[A-Z][A-Z ]+$")
    if(in_block)
      string(APPEND man ".fi\n")
    endif()
    string(APPEND man ".SH ${line}\n.nf\n")
    set(in_block TRUE)
  elseif(line STREQUAL "")
    string(APPEND man "\n")
  else()
    # A line starting with a dot or quote would be read as a request.
    string(REGEX REPLACE "^([.'])" "\\\\&\\1" line "${line}")
    string(APPEND man "${line}\n")
  endif()
endforeach()
if(in_block)
  string(APPEND man ".fi\n")
endif()
file(WRITE "${MANPAGE}.tmp" "${man}")
file(COPY_FILE "${MANPAGE}.tmp" "${MANPAGE}" ONLY_IF_DIFFERENT)
file(REMOVE "${MANPAGE}.tmp")

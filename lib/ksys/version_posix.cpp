/*
 * Fixes the system and processor names at build time from predefined macros; an unrecognised
 * processor counts as x86.
 */
#include "ksys/ksys_internal.h"

#if defined(__APPLE__)
const char ksys_os_name[] = "macOS";
#else
const char ksys_os_name[] = "Linux";
#endif
#if defined(__aarch64__)
const char ksys_arch_name[] = "arm64";
#elif defined(__x86_64__)
const char ksys_arch_name[] = "x64";
#else
const char ksys_arch_name[] = "x86";
#endif

/*
 * Fixes the names at build time: ARM64 builds say arm64, all others x64.
 */
#include "ksys/ksys_internal.h"

const char ksys_os_name[] = "Win64";
#if defined(__aarch64__) || defined(_M_ARM64)
const char ksys_arch_name[] = "arm64";
#else
const char ksys_arch_name[] = "x64";
#endif

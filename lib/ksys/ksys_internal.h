/* Internal to the system-information module: names fixed by the platform layer. */
#ifndef KLIB_KSYS_INTERNAL_H
#define KLIB_KSYS_INTERNAL_H

extern const char ksys_os_name[];    /* "Win64", "Linux", ... */
extern const char ksys_arch_name[];  /* "x64", "arm64", ... */

/* The offset in hours as "+hh'mm" (minutes to the nearest quarter hour) into dst (32 bytes). */
char *ksys_utc_text(char *dst, double offset);

#endif

/* Internal to the system-information module. */
#ifndef KLIB_KSYS_INTERNAL_H
#define KLIB_KSYS_INTERNAL_H

/* The offset in hours as "+hh'mm" (minutes to the nearest quarter hour) into dst (32 bytes). */
char *ksys__utc_text(char *dst, double offset);

#endif

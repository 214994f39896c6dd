/* Internal to the console-output module: what the interpreter asks of the platform layer. */
#ifndef KLIB_ANSI_INTERNAL_H
#define KLIB_ANSI_INTERNAL_H

#include <stddef.h>
#include <stdio.h>

/* Writes a run of plain text (UTF-8) to the stream. */
void ansi_plat_text(FILE *stream, const char *text, size_t len);
/* Carries out one recognised sequence (final character A, D, H, J, K, m, s or u, values v1 and
 * v2, the sequence's own text `seq` of `seqlen` bytes) with emulation on. */
void ansi_plat_sequence(FILE *stream, char final, int v1, int v2, const char *seq, size_t seqlen);

#endif

/* Internal interfaces of the kfile module: the search's folder filter and the test seams. Not a
 * public header. Paths in fixed buffers and every system call go through the platform layer. */
#ifndef KFILE_KFILE_INTERNAL_H
#define KFILE_KFILE_INTERNAL_H

#include "klib/kfile.h"
#include "platform/kplat.h"

#include <stdio.h>
#include <string.h>

/* kfile_findfirst; with `dirs_only` the search passes over every match that is not a folder
 * (kfile_findnext keeps to that), without the cost of filling it. */
int kfile__findfirst_ex(const char *pattern, KFILE *f, int dirs_only);

/* Test seams: `hook` is called after each completed pass of kfile_secure_delete (null: nothing);
 * the dry-run removal log goes to `name` instead of "/rmdir.log" (null: back to that). */
void kfile__test_secure_delete_hook(void (*hook)(const char *path, int pass));
void kfile__test_rmdirlog_name(const char *name);

#endif

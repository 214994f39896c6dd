/* Memory with diagnostics: fresh, resized and released blocks, with one coloured failure report.
 *
 * The caller's block variable is read and written with memcpy, so any object pointer type may
 * stand behind the `void *pblock` argument without breaking aliasing rules. */
#include "klib/mem.h"

#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "mem/mem_internal.h"
#include "platform/kplat.h"

static int failmask;

void mem__test_fail(int which)
{
    failmask = which;
}

void klm_mem_init(void) {}
void klm_mem_close(void) {}

static void *get_block(const void *pblock)
{
    void *p;
    memcpy(&p, pblock, sizeof p);
    return p;
}

static void set_block(void *pblock, void *p)
{
    memcpy(pblock, &p, sizeof p);
}

/* Blocks are limited to 32-bit sizes: a larger request fails like an exhausted heap rather than
 * being cut to a smaller block the caller would then overrun. */
static void *fresh(uint64_t size)
{
    if (size > UINT32_MAX || (failmask & KLM_FAIL_ALLOC)) {
        kplat_mem_set_oom();
        return nullptr;
    }
    return kplat_mem_alloc(static_cast<uint32_t>(size));
}

static void *resize(void *p, uint64_t size)
{
    if (size > UINT32_MAX || (failmask & KLM_FAIL_RESIZE)) {
        kplat_mem_set_oom();
        return nullptr;
    }
    return kplat_mem_realloc(p, static_cast<uint32_t>(size));
}

/* The report without the console: the same text, without colours. The size is grouped here, as
 * the text module's comma_print_u64 does, because that module allocates through this one. */
static void plain_report(const char *name, uint64_t size, int terminated)
{
    char digits[24], bytes[32];
    int n = snprintf(digits, sizeof digits, "%" PRIu64, size), k = 0;
    for (int i = 0; i < n; i++) {
        if (i > 0 && (n - i) % 3 == 0) bytes[k++] = ',';
        bytes[k++] = digits[i];
    }
    bytes[k] = 0;
    printf("\n\aCannot allocate enough memory for function %s.\n    (Needed %s bytes.)\n\n", name,
           bytes);
    if (terminated)
        printf("    Program terminated.\n\n");
}

static klm_mem_reporter reporter = plain_report;

void klm_mem_set_reporter(klm_mem_reporter r)
{
    reporter = r ? r : plain_report;
}

/* The allocation-failure report; ends the program when exitstatus is non-zero. */
static void report(uint64_t size, const char *name, int exitstatus)
{
    reporter(name ? name : "", size, exitstatus != 0);
    if (exitstatus)
        exit(exitstatus);
}

int klm_mem_alloc(void *pblock, uint64_t size, const char *name)
{
    (void)name;
    void *p = fresh(size);
    set_block(pblock, p);
    return p != nullptr;
}

int klm_mem_alloc_warn(void *pblock, uint64_t size, const char *name, int exitstatus)
{
    if (klm_mem_alloc(pblock, size, name))
        return 1;
    report(size, name, exitstatus);
    return 0;
}

/* The plain resize; `warn` selects the failure report. */
static int realloc_plain(void *pblock, uint64_t size, const char *name, int warn, int exitstatus)
{
    void *old = get_block(pblock);
    if (!old) {
        void *p = fresh(size);
        set_block(pblock, p);
        if (p)
            return 1;
    } else {
        void *p = resize(old, size);
        if (p) {
            set_block(pblock, p);
            return 1;
        }
        char error[256];
        kplat_error_text(kplat_error_code(), error, sizeof error);
        printf("%s fails:\n    %s\n", kplat_mem_resize_name, error);
        printf("    Function:  %s\n", name ? name : "");
        printf("    Mem size requested:  %" PRIu64 "\n", size);
        p = fresh(size);
        if (p) {
            printf("!! DIRTY REALLOC in klm_mem_realloc !!\n");
            uint64_t keep = kplat_mem_size(old);
            memcpy(p, old, keep < size ? keep : size);
            kplat_mem_free(old);
            set_block(pblock, p);
            return 1;
        }
    }
    if (warn)
        report(size, name, exitstatus);
    return 0;
}

int klm_mem_realloc(void *pblock, uint64_t size, const char *name)
{
    return realloc_plain(pblock, size, name, 0, 0);
}

int klm_mem_realloc_warn(void *pblock, uint64_t size, const char *name, int exitstatus)
{
    return realloc_plain(pblock, size, name, 1, exitstatus);
}

int klm_mem_realloc_robust(void *pblock, uint64_t size, int32_t validlen)
{
    void *old = get_block(pblock);
    if (!old || validlen <= 0) {
        /* The old value may be stale: neither read nor released. */
        void *p = fresh(size);
        set_block(pblock, p);
        return p != nullptr;
    }
    void *p = resize(old, size);
    if (p) {
        set_block(pblock, p);
        return 1;
    }
    p = fresh(size);
    if (!p)
        return 0;
    /* Never read past the old block, whatever the caller claims is valid. */
    uint64_t keep = static_cast<uint64_t>(validlen);
    uint64_t held = kplat_mem_size(old);
    if (keep > held)
        keep = held;
    memcpy(p, old, keep < size ? keep : size);
    kplat_mem_free(old);
    set_block(pblock, p);
    return 1;
}

int klm_mem_realloc_robust_warn(void *pblock, uint64_t size, int32_t validlen, const char *name,
                                int exitstatus)
{
    if (klm_mem_realloc_robust(pblock, size, validlen))
        return 1;
    report(size, name, exitstatus);
    return 0;
}

void klm_mem_free(void *pblock, const char *name)
{
    (void)name;
    void *p = get_block(pblock);
    if (p) {
        kplat_mem_free(p);
        set_block(pblock, nullptr);
    }
}

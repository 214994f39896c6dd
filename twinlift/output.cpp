/* What the run says: its texts and a dry run's plan on standard output (`say`, left out by
 * --quiet except the plan: `say_always`), errors and warnings on standard error (`warn`); the
 * cause of a failure kept for its message; the steps the fault build can fail. */
#include "run.h"

#include "platform/syscall.h"

#include <stdarg.h>
#include <stdio.h>

/* Each text first takes the progress line away where it shares the terminal. */
static void emit(Run *r, FILE *stream, const char *fmt, va_list ap)
{
    if (stream == stderr || r->progress.shared) tl_progress_clear(&r->progress);
    char small[1024];
    va_list again;
    va_copy(again, ap);
    int n = vsnprintf(small, sizeof small, fmt, ap);
    if (n >= 0 && (size_t)n < sizeof small) {
        ansi_write(stream, small, (size_t)n);
    } else if (n >= 0) {
        std::string big((size_t)n + 1, '\0');
        vsnprintf(&big[0], big.size(), fmt, again);
        ansi_write(stream, big.data(), (size_t)n);
    }
    va_end(again);
    if (stream == stderr) fflush(stderr);
}

void say(Run *r, const char *fmt, ...)
{
    if (r->opt.quiet) return;
    va_list ap;
    va_start(ap, fmt);
    emit(r, stdout, fmt, ap);
    va_end(ap);
}

void say_always(Run *r, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    emit(r, stdout, fmt, ap);
    va_end(ap);
}

/* Standard error, but not a warning: left out by --quiet. */
void note(Run *r, const char *fmt, ...)
{
    if (r->opt.quiet) return;
    fflush(stdout);
    va_list ap;
    va_start(ap, fmt);
    emit(r, stderr, fmt, ap);
    va_end(ap);
}

void warn(Run *r, const char *fmt, ...)
{
    fflush(stdout);  /* what was said before comes before it where both streams meet */
    va_list ap;
    va_start(ap, fmt);
    emit(r, stderr, fmt, ap);
    va_end(ap);
}

/* A path of the library's form as this system writes it. */
std::string native(std::string path)
{
    for (char &c : path)
        if (c == '\\') c = KPLAT_SEP;
    return path;
}

std::string full_path(const Tree &t, const std::string &rel)
{
    return t.shown + "\\" + rel;
}

/* Later calls, closing handles among them, may change the system's code: it is kept at once. */
void note_error(Run *r)
{
    r->noted_code = kplat_error_code();
    r->noted_reason = nullptr;
}

void note_reason(Run *r, const char *why)
{
    r->noted_reason = why;
}

/* Notes the failure; false, for `return ok || noted_failure(r);`. */
bool noted_failure(Run *r)
{
    note_error(r);
    return false;
}

const char *noted_error(Run *r)
{
    if (r->noted_reason) return r->noted_reason;
    kplat_error_text(r->noted_code, r->noted_text, sizeof r->noted_text);
    return r->noted_text;
}

/* Reports that step `step` (twinlift_steps.h) of move `number` is done; true when the table's
 * "step" hook asks for it to count as failed (only ever in the fault build). */
bool step_fails(int step, int number)
{
    return kplat__step(step, number) != 0;
}

/* The dry run's plan, once the run has gone as far as it would. */
void say_plan(Run *r)
{
    for (const std::string &line : r->plan) say_always(r, "%s\n", native(line).c_str());
    r->plan.clear();
}

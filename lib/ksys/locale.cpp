/* A numeric locale whose decimal separator is the period. Only LC_NUMERIC is ever changed. */
#include "klib/ksys.h"

#include <locale.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static char orglocale[256];
static int sys_setlocale;
static const char *const localenames[] = {"C", "en_US", "en_us", "English_United States", "English",
                                          "english", ""};

static int period_works(void)
{
    char text[32];
    snprintf(text, sizeof text, "%5.2f", 12.34);
    return text[2] == '.' && fabs(strtod("12.34", nullptr) - 12.34) < 0.01;
}

int ksys_set_decimal_period(int on)
{
    if (!on) {
        if (sys_setlocale) setlocale(LC_NUMERIC, orglocale);
        return 1;
    }
    if (period_works()) return 1;
    if (!sys_setlocale) {
        const char *now = setlocale(LC_NUMERIC, nullptr);
        if (!now) now = "";
        /* a cut name would be another locale, or none: then nothing is changed */
        if (strlen(now) >= sizeof orglocale) return 0;
        strcpy(orglocale, now);
        sys_setlocale = 1;
    }
    for (const char *name : localenames)
        if (setlocale(LC_NUMERIC, name) && period_works()) return 1;
    setlocale(LC_NUMERIC, orglocale);
    return 0;
}

/* The local time zone's offset from UTC, as a number and as text. */
#include "klib/ksys.h"
#include "klib/kfile.h"
#include "ksys/ksys_internal.h"

#include <math.h>
#include <stdio.h>
#include <time.h>

static char utctext[32];

double ksys_utc_offset(void)
{
    /* Both breakdowns of one moment are compared field by field. Converting the UTC breakdown
     * back with the local-time rules would take its daylight-saving flag (always off) at its
     * word and come out an hour short all summer. */
    time_t now = time(nullptr);
    struct tm l, u;
    localtime_r(&now, &l);
    gmtime_r(&now, &u);
    KTM kl, ku;
    ktm_from_tm(&kl, &l);
    ktm_from_tm(&ku, &u);
    double days = (double)kfile_days_since_jan_1_1900(&kl) - kfile_days_since_jan_1_1900(&ku);
    double secs = days * 86400 + (l.tm_hour - u.tm_hour) * 3600.0 + (l.tm_min - u.tm_min) * 60.0
                  + (l.tm_sec - u.tm_sec);
    return secs / 3600;
}

char *ksys__utc_text(char *dst, double offset)
{
    char sign = offset < 0 ? '-' : '+';
    double m = fabs(offset);
    int hours = (int)(m + 0.000001);
    int minutes = ((int)((m - hours) * 60) + 8) / 15 * 15;
    if (minutes >= 60) {   /* rounded up to the next hour */
        hours++;
        minutes -= 60;
    }
    snprintf(dst, 32, "%c%02d'%02d", sign, hours % 24, minutes);
    return dst;
}

char *ksys_utc_string(void)
{
    return ksys__utc_text(utctext, ksys_utc_offset());
}

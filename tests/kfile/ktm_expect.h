/* Field-by-field comparison of calendar records, for the date tests. */
#ifndef TESTS_KFILE_KTM_EXPECT_H
#define TESTS_KFILE_KTM_EXPECT_H

#include <gtest/gtest.h>

#include "klib/ktypes.h"

/* Date and time of day; weekday, day of the year and the daylight flag are not compared. */
static inline void expect_fields(const KTM &t, const KTM &want)
{
    EXPECT_EQ(t.tm_year, want.tm_year);
    EXPECT_EQ(t.tm_mon, want.tm_mon);
    EXPECT_EQ(t.tm_mday, want.tm_mday);
    EXPECT_EQ(t.tm_hour, want.tm_hour);
    EXPECT_EQ(t.tm_min, want.tm_min);
    EXPECT_EQ(t.tm_sec, want.tm_sec);
}

#endif

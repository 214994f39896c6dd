/*
 * Tests calendar arithmetic on KTM records: stepping by hours, days and fractional seconds,
 * counting days per month, per year and since 1900, and comparing and subtracting dates. Each case
 * builds its records with date(), applies one library call to a copy, and checks the result with
 * expect_date. Weekday and day of the year start at -1 when unknown, so each expected record shows
 * which of the two the library is meant to fill in.
 */
#include <gtest/gtest.h>

#include "klib/kfile.h"
#include "ktm_expect.h"

// Takes a 1-based month and a full year, and stores month minus one and years since 1900, as
// struct tm does; date(2024, 2, 29) holds tm_mon 1 and tm_year 124. Weekday and day of the year
// default to -1, and the daylight flag is always -1.
static KTM date(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int wday = -1, int yday = -1)
{
    // The initializer order must follow KTM's field order: seconds, minutes, hours, day, month,
    // year, weekday, day of the year, daylight flag.
    KTM t = {s, mi, h, d, mo - 1, y - 1900, wday, yday, -1};
    return t;
}

// Unlike expect_fields alone, this also requires weekday and day of the year to match exactly, so
// an expected -1 means the library must have left that field unknown.
static void expect_date(const KTM &t, const KTM &want)
{
    expect_fields(t, want);
    EXPECT_EQ(t.tm_wday, want.tm_wday);
    EXPECT_EQ(t.tm_yday, want.tm_yday);
}

// Hour steps across month, leap-day and year boundaries; weekday and day of the year follow
// when known, and the change of year sets the day of the year.
TEST(Calendar, HourSteps)
{
    struct Case {
        KTM from;
        int hours;
        KTM want;
    } cases[] = {
        {date(2023, 2, 28, 23), 1, date(2023, 3, 1, 0)},
        {date(2024, 2, 28, 23), 1, date(2024, 2, 29, 0)},
        {date(2023, 12, 31, 23, 0, 0, 0, 364), 1, date(2024, 1, 1, 0, 0, 0, 1, 0)},
        {date(2023, 12, 31, 23), 1, date(2024, 1, 1, 0, 0, 0, -1, 0)},
        {date(2024, 3, 1, 0), -1, date(2024, 2, 29, 23)},
        {date(2024, 1, 1, 0, 0, 0, 1, 0), -1, date(2023, 12, 31, 23, 0, 0, 0, 364)},
        {date(2025, 1, 1, 0), -1, date(2024, 12, 31, 23, 0, 0, -1, 365)},
        {date(1900, 2, 28, 12), 24, date(1900, 3, 1, 12)},
        {date(2000, 2, 28, 12), 24, date(2000, 2, 29, 12)},
        {date(2024, 6, 15, 10, 0, 0, 6, 166), 24 * 10 + 3, date(2024, 6, 25, 13, 0, 0, 2, 176)},
        {date(2024, 6, 15, 10), -24 * 100, date(2024, 3, 7, 10)}, // -1 survives without New Year
        {date(2024, 6, 15, 10), 0, date(2024, 6, 15, 10)},
    };
    // Each case works on a copy, so the table stays intact. For example, 2023-12-31 23:00 with
    // weekday 0 and day 364 plus one hour gives 2024-01-01 with weekday 1 and day 0; with an
    // unknown weekday the day of the year still becomes 0 but the weekday stays -1.
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.from.tm_year + 1900 << "-" << c.from.tm_mon + 1 << "-"
                                        << c.from.tm_mday << " " << c.hours << "h");
        KTM t = c.from;
        kfile_date_add_hours(&t, c.hours);
        expect_date(t, c.want);
    }
    // 2024 is a leap year, so December 31 is day 365; the next day is day 0 with the weekday
    // moving from 2 to 3, and stepping back restores both.
    KTM t = date(2024, 12, 31, 5, 0, 0, 2, 365);
    kfile_increment_day(&t);
    expect_date(t, date(2025, 1, 1, 5, 0, 0, 3, 0));
    kfile_decrement_day(&t);
    expect_date(t, date(2024, 12, 31, 5, 0, 0, 2, 365));
}

// The remainder below one hour is rounded to the nearest second, halves away from zero.
TEST(Calendar, AddSeconds)
{
    struct Case {
        KTM from;
        double secs;
        KTM want;
    } cases[] = {
        {date(2024, 1, 1, 10, 20, 30), 90061.4, date(2024, 1, 2, 11, 21, 31)},
        {date(2024, 1, 1, 10, 20, 30), -0.4, date(2024, 1, 1, 10, 20, 30)},
        {date(2024, 1, 1, 10, 20, 30), -0.6, date(2024, 1, 1, 10, 20, 29)},
        {date(2024, 1, 1, 10, 20, 30), 59.6, date(2024, 1, 1, 10, 21, 30)},
        {date(2024, 1, 1, 10, 20, 30), 0.5, date(2024, 1, 1, 10, 20, 31)},
        {date(2024, 1, 1, 10, 20, 30), -0.5, date(2024, 1, 1, 10, 20, 29)},
        {date(2024, 12, 31, 23, 59, 59), 1, date(2025, 1, 1, 0, 0, 0, -1, 0)},
        {date(2024, 1, 1, 0, 0, 0), -1, date(2023, 12, 31, 23, 59, 59, -1, 364)},
        {date(2024, 3, 1, 0, 30, 0), -3599, date(2024, 2, 29, 23, 30, 1)},
        {date(2024, 3, 1, 0, 30, 0), -86400 * 2 - 7200, date(2024, 2, 27, 22, 30, 0)},
    };
    // 90061.4 s is 86400 + 3600 + 61 plus 0.4; added to 10:20:30 it gives the next day at
    // 11:21:31, with the 0.4 rounded away, while -0.6 rounds to a whole second back.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.secs);
        KTM t = c.from;
        kfile_date_add_seconds(&t, c.secs);
        expect_date(t, c.want);
    }
}

TEST(Calendar, DayCountsAndComparison)
{
    // The cast makes the temporary from date() an lvalue so its address can be taken; the
    // temporary lives to the end of the full expression.
    EXPECT_EQ(kfile_days_in_month(&(const KTM &)date(1900, 2, 1)), 28);
    EXPECT_EQ(kfile_days_in_month(&(const KTM &)date(2000, 2, 1)), 29);
    EXPECT_EQ(kfile_days_in_month(&(const KTM &)date(2023, 4, 1)), 30);
    // The century rule: 1900 and 2100 are not leap years, 2000 is.
    EXPECT_EQ(kfile_days_in_year(2100), 365);
    EXPECT_EQ(kfile_days_in_year(2000), 366);
    EXPECT_EQ(kfile_leap_year(2024), 1);
    EXPECT_EQ(kfile_leap_year(1900), 0);

    // The count starts at 0 on 1900-01-01, so 1901-01-01 is 365. A date before 1900 is expected to
    // give 0, not a negative count.
    struct Case {
        KTM d;
        int days;
    } cases[] = {
        {date(1900, 1, 1), 0},      {date(1901, 1, 1), 365},    {date(1970, 1, 1), 25567},
        {date(2000, 1, 1), 36524},  {date(2024, 12, 31), 45655}, {date(2100, 3, 1), 73108},
        {date(2200, 3, 1), 109632}, {date(1900, 12, 31), 364},   {date(1899, 6, 1), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.d.tm_year + 1900);
        EXPECT_EQ(kfile_days_since_jan_1_1900(&c.d), c.days);
    }

    // a and b differ only in weekday, day of the year and daylight flag, and comparing them gives
    // 0, so those fields take no part in the order.
    KTM a = date(2024, 5, 6, 7, 8, 9, 1, 126), b = date(2024, 5, 6, 7, 8, 9, 4, 3);
    b.tm_isdst = 1;
    EXPECT_EQ(kfile_datecomp(&a, &b), 0);
    b.tm_sec = 10;
    EXPECT_EQ(kfile_datecomp(&a, &b), -1);
    EXPECT_EQ(kfile_datecomp(&b, &a), 1);
    b = date(2023, 12, 31, 23, 59, 59);
    EXPECT_EQ(kfile_datecomp(&a, &b), 1);

    KTM x = date(2024, 1, 10, 12), y = date(2024, 1, 9, 12);
    // The difference is x minus y in seconds, and computing it also fills in x's day of the year:
    // January 10 is day 9, counting from 0.
    EXPECT_EQ(kfile_date_diff(&x, &y), 86400.0);
    EXPECT_EQ(x.tm_yday, 9); // normalised in place
}

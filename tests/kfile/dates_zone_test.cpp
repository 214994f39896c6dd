// Dates across both halves of the year. These run in whatever zone the process has; the build
// runs them again with TZ set to UTC and to a zone with daylight saving time, and in the system's
// own zone with daylight saving time (the zone must be in the environment when the program
// starts: that is when Wine takes it).
#include <gtest/gtest.h>

#include <string>

#include "klib/kfile.h"
#include "ktm_expect.h"
#include "klib/win.h"
#include "ktest.h"
#include "kfile/filetime_internal.h"

static const time_t winter_now = 1705320000; // 2024-01-15 12:00 UTC
static const time_t summer_now = 1719835200; // 2024-07-01 12:00 UTC

struct ClockReset {
    ~ClockReset() { kfile__set_clock(0); }
};

static KTM local_of(time_t t)
{
    struct tm lt;
    localtime_r(&t, &lt);
    KTM k;
    ktm_from_tm(&k, &lt);
    return k;
}


static bool zone_has_dst()
{
    return local_of(winter_now).tm_isdst != local_of(summer_now).tm_isdst;
}

// Whichever half of the year it is now, a disk date is the wall-clock time of the file's own
// moment, and writing it back gives the same moment; the uncorrected conversion is an hour off
// for a date from the other half of the year.
TEST(FileTimeZone, CorrectionAcrossHalvesOfTheYear)
{
    ClockReset reset;
    const time_t moments[] = {1719828000 /* 2024-07-01 10:00 UTC */, 1705312800 /* 2024-01-15 10:00 UTC */,
                              1711846800 /* 2024-03-31 01:00 UTC, after the spring change */};
    for (time_t now : {winter_now, summer_now}) {
        kfile__set_clock(now);
        EXPECT_EQ(kfile__dst_now(), local_of(now).tm_isdst > 0);
        for (time_t m : moments) {
            SCOPED_TRACE(testing::Message() << "now " << now << " moment " << m);
            KFILETIME ft, back;
            ft = kplat_ft_make(kplat_filetime_from_unix(m, 0));
            KTM want = local_of(m), got;
            win_file_windate_to_tm(&got, &ft, "C:\\x.txt");
            expect_fields(got, want);
            EXPECT_EQ(got.tm_isdst, want.tm_isdst);
            ASSERT_TRUE(win_tm_to_file_windate(&back, &got, "C:\\x.txt"));
            EXPECT_EQ(kplat_filetime_to_unix(kplat_ft_value(&back), nullptr), (int64_t)m);

            // The bias in force now, uncorrected, and the correction on its own.
            KTM plain;
            win_windate_to_tm(&plain, &ft);
            int off = (want.tm_isdst > 0) != (local_of(now).tm_isdst > 0);
            struct tm t1, t2;
            ktm_to_tm(&t1, &plain);
            ktm_to_tm(&t2, &got);
            t1.tm_isdst = t2.tm_isdst = 0;
            EXPECT_EQ(difftime(mktime(&t2), mktime(&t1)), (want.tm_isdst > 0 ? 3600.0 : -3600.0) * off);
            win_ntfs_date_to_proper_date(&plain);
            expect_fields(plain, want);
            win_proper_date_to_ntfs_date(&plain);
            win_ntfs_date_to_proper_date(&plain);
            expect_fields(plain, want);
        }
    }
}

// Dates set with the library on real files read back unchanged under either half of the year,
// and land on disk at the moment the C library gives for that wall-clock time.
TEST(FileTimeZone, FileDatesRoundTrip)
{
    ClockReset reset;
    ktest::TempDir td;
    std::string f = td / "dated.txt";
    ktest::write_file(f, "x");
    const KTM dates[] = {
        {0, 0, 12, 1, 6, 124, -1, -1, -1},   // 2024-07-01 12:00
        {30, 45, 23, 15, 0, 124, -1, -1, -1}, // 2024-01-15 23:45:30
        {0, 30, 0, 31, 9, 123, -1, -1, -1},   // 2023-10-31 00:30
    };
    for (time_t set_now : {winter_now, summer_now}) {
        for (const KTM &d : dates) {
            SCOPED_TRACE(testing::Message() << "set at " << set_now << ": " << d.tm_mon + 1 << "/" << d.tm_mday);
            kfile__set_clock(set_now);
            kfile_set_mod_date(f.c_str(), &d);
            struct tm c;
            ktm_to_tm(&c, &d);
            time_t moment = mktime(&c);
            KFILETIME acc, cre, wri;
            ASSERT_EQ(win_getfiletimes(&acc, &cre, &wri, f.c_str()), -1);
            EXPECT_EQ(kplat_filetime_to_unix(kplat_ft_value(&wri), nullptr), (int64_t)moment);
            for (time_t read_now : {winter_now, summer_now}) {
                kfile__set_clock(read_now);
                KTM got;
                ASSERT_EQ(kfile_date(f.c_str(), &got), 1);
                expect_fields(got, d);
                EXPECT_EQ(kfile_saved_during_daylight_savings(f.c_str()), c.tm_isdst > 0);
            }
        }
    }
}

static bool zone_is_central_european()
{
    return local_of(winter_now).tm_hour == 13 && local_of(summer_now).tm_hour == 14;
}

// The hours around both changes of 2024 in Central European time, read in either half of the
// year: the hour after the spring change (in the gap when read in winter) and both passes of the
// repeated autumn hour (ambiguous when read in summer). The expected wall-clock times are written
// out, not asked of the C library whose rules are under test.
TEST(FileTimeZone, EdgeHoursOfTheChanges)
{
    if (!zone_is_central_european()) GTEST_SKIP() << "needs Central European time";
#ifdef _WIN32
    // The run-time reading a TZ variable keeps the months of the rule but changes at an hour of
    // its own; the system zone (the build's other run) follows the rule.
    if (getenv("TZ")) GTEST_SKIP() << "the run-time's own TZ rules";
#endif
    ClockReset reset;
    struct Case {
        time_t moment;
        int mon, mday, hour, min, isdst;
    };
    const Case cases[] = {
        {1711845000, 2, 31, 1, 30, 0},  // 00:30 UTC: the last standard half hour before spring
        {1711846800, 2, 31, 3, 0, 1},   // 01:00 UTC: the change itself
        {1711848600, 2, 31, 3, 30, 1},  // 01:30 UTC: the hour after the change
        {1729985400, 9, 27, 1, 30, 1},  // 23:30 UTC the day before: summer time
        {1729989000, 9, 27, 2, 30, 1},  // 00:30 UTC: first pass of the repeated hour
        {1729992600, 9, 27, 2, 30, 0},  // 01:30 UTC: second pass
        {1729996200, 9, 27, 3, 30, 0},  // 02:30 UTC: standard time
    };
    for (time_t now : {winter_now, summer_now}) {
        kfile__set_clock(now);
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << "now " << now << " moment " << c.moment);
            KFILETIME ft, back;
            ft = kplat_ft_make(kplat_filetime_from_unix(c.moment, 0));
            KTM got;
            win_file_windate_to_tm(&got, &ft, "C:\\x.txt");
            KTM want = {0, c.min, c.hour, c.mday, c.mon, 124, -1, -1, c.isdst};
            expect_fields(got, want);
            EXPECT_EQ(got.tm_isdst, c.isdst);
            ASSERT_TRUE(win_tm_to_file_windate(&back, &got, "C:\\x.txt"));
            EXPECT_EQ(kplat_filetime_to_unix(kplat_ft_value(&back), nullptr), (int64_t)c.moment);
        }
    }
}

// In the zone with daylight saving time the correction must actually have had work to do.
TEST(FileTimeZone, ZoneAsConfigured)
{
    const char *tz = getenv("TZ");
    if (!tz || std::string(tz).find("CEST") == std::string::npos) GTEST_SKIP() << "zone not set";
    EXPECT_TRUE(zone_has_dst());
    EXPECT_EQ(local_of(summer_now).tm_hour, 14);
    EXPECT_EQ(local_of(winter_now).tm_hour, 13);
}

#include <gtest/gtest.h>

#include <string.h>

#include "klib/kfile.h"
#include "klib/win.h"
#include "kfile/filetime_internal.h"

static KFILETIME local_ft(int y, int mo, int d, int h, int mi, int s)
{
    KPLAT_SYSTIME st;
    memset(&st, 0, sizeof st);
    st.wYear = (uint16_t)y;
    st.wMonth = (uint16_t)mo;
    st.wDay = (uint16_t)d;
    st.wHour = (uint16_t)h;
    st.wMinute = (uint16_t)mi;
    st.wSecond = (uint16_t)s;
    uint64_t ft = 0;
    EXPECT_EQ(kplat_ft_from_systime(&st, &ft), 0);
    return kplat_ft_make(ft);
}

static void expect_fields(const KTM &tm, int y, int mo, int d, int h, int mi, int s)
{
    EXPECT_EQ(tm.tm_year + 1900, y);
    EXPECT_EQ(tm.tm_mon + 1, mo);
    EXPECT_EQ(tm.tm_mday, d);
    EXPECT_EQ(tm.tm_hour, h);
    EXPECT_EQ(tm.tm_min, mi);
    EXPECT_EQ(tm.tm_sec, s);
}

// Dates outside 1975-2036 are repaired, not refused; only the late ones are reported, and only
// while the warning is switched on.
TEST(FileTime, RepairsOutOfRangeYears)
{
    KTM tm;
    KFILETIME late = local_ft(2040, 5, 6, 7, 8, 9);
    testing::internal::CaptureStdout();
    win_windate_to_tm_direct(&tm, &late);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Warning:  File date beyond 2036 in win_windate_to_tm_direct()!\n");
    expect_fields(tm, 2036, 5, 6, 7, 8, 9);
    EXPECT_EQ(tm.tm_wday, 2); // 6 May 2036 is a Tuesday
    EXPECT_EQ(tm.tm_yday, 126);

    win_set_windate_warn(0);
    testing::internal::CaptureStdout();
    win_windate_to_tm_direct(&tm, &late);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    win_set_windate_warn(1);

    KFILETIME early = local_ft(1970, 7, 1, 12, 30, 0);
    win_windate_to_tm_direct(&tm, &early);
    expect_fields(tm, 1975, 7, 1, 12, 30, 0);
    EXPECT_EQ(tm.tm_wday, 2); // 1 July 1975 was a Tuesday
}

// The disk conversion shows the wall-clock time of the file's own moment.
TEST(FileTime, DiskDateIsLocalTimeOfTheMoment)
{
    const time_t moments[] = {1718971200 /* 2024-06-21 12:00 UTC */, 1705320000 /* 2024-01-15 12:00 UTC */};
    for (time_t t : moments) {
        KFILETIME ft;
        ft = kplat_ft_make(kplat_filetime_from_unix(t, 0));
        KTM tm;
        win_file_windate_to_tm(&tm, &ft, "C:\\x");
        struct tm lt;
        localtime_r(&t, &lt);
        expect_fields(tm, lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec);
        EXPECT_EQ(tm.tm_isdst, lt.tm_isdst);
    }
}

// The days the platform takes as dates, the leap rule included: a refused date is a failed
// conversion, not a moved one. Wine takes 29 February of every year and years after 30827,
// which Windows refuses; those are checked on the POSIX build only.
TEST(FileTime, PlatformCalendarRange)
{
    struct Case { int y, mo, d; bool ok, wine_takes; };
    const Case cases[] = {
        {2024, 2, 29, true, true},   {2023, 2, 29, false, true},  {2000, 2, 29, true, true},
        {1900, 2, 29, false, true},  {2100, 2, 29, false, true},  {2024, 2, 30, false, false},
        {2024, 4, 31, false, false}, {2024, 12, 31, true, true},  {2024, 1, 32, false, false},
        {2024, 13, 1, false, false}, {2024, 0, 1, false, false},  {2024, 1, 0, false, false},
        {1601, 1, 1, true, true},    {1600, 12, 31, false, false}, {30827, 12, 31, true, true},
        {30828, 1, 1, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.y << "-" << c.mo << "-" << c.d);
#ifdef _WIN32
        if (c.wine_takes != c.ok) continue;
#endif
        KPLAT_SYSTIME st;
        memset(&st, 0, sizeof st);
        st.wYear = (uint16_t)c.y;
        st.wMonth = (uint16_t)c.mo;
        st.wDay = (uint16_t)c.d;
        uint64_t ft;
        EXPECT_EQ(kplat_ft_from_systime(&st, &ft) == 0, c.ok);
        if (!c.ok) continue;
        KPLAT_SYSTIME back;
        ASSERT_EQ(kplat_ft_to_systime(ft, &back), 0);
        EXPECT_EQ(back.wYear, c.y);
        EXPECT_EQ(back.wMonth, c.mo);
        EXPECT_EQ(back.wDay, c.d);
    }
}

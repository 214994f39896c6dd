#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "klib/string.h"
#include "string/datetext_internal.h"

/* The time zone under test comes from TZ. On Windows the C run-time parses TZ itself and only
 * understands the "EST5EDT" form, while Wine takes the system zone from the host's TZ: for a
 * zone name such as Europe/Berlin the run-time is left to the system zone, which then follows
 * the same TZ. */
static const std::string test_zone = getenv("TZ") ? getenv("TZ") : "";
#ifdef _WIN32
static const bool tz_for_runtime = [] {
    if (test_zone.find('/') != std::string::npos) _putenv("TZ=");
    _tzset();
    return true;
}();
#endif

namespace {

/* Which zone the run is in, for the few daylight-saving expectations. */
int zone_has_dst()
{
    const char *tz = test_zone.c_str();
    if (!strcmp(tz, "UTC") || !strcmp(tz, "UTC0")) return 0;
    if (!strcmp(tz, "Europe/Berlin") || !strcmp(tz, "America/New_York")) return 1;
    return -1;  // unknown: not checked
}

struct YearSeam {
    explicit YearSeam(int32_t y) { string__datetext_set_current_year(y); }
    ~YearSeam() { string__datetext_set_current_year(0); }
};

std::string show(const KTM &t)
{
    char buf[128];
    snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d wday %d yday %d dst %d",
             (int)t.tm_year + 1900, (int)t.tm_mon + 1, (int)t.tm_mday, (int)t.tm_hour,
             (int)t.tm_min, (int)t.tm_sec, (int)t.tm_wday, (int)t.tm_yday, (int)t.tm_isdst);
    return buf;
}

std::string date(const char *text)
{
    KTM t;
    memset(&t, 0x7F, sizeof t);
    structtm_from_date(&t, text);
    return show(t);
}

std::string datetime(const char *text)
{
    KTM t;
    memset(&t, 0x7F, sizeof t);
    structtm_from_datetime(&t, text);
    return show(t);
}

} // namespace

TEST(DateText, DateForms)
{
    YearSeam seam(2024);
    struct Case { const char *text, *ymd; };
    const Case cases[] = {
        {"25/12/2019", "2019-12-25"}, {"12/25/2019", "2019-12-25"}, {"2019-12-25", "2019-12-25"},
        {"Dec 25, 2019", "2019-12-25"}, {"25 Dec 2019", "2019-12-25"}, {"2019 Dec 25", "2019-12-25"},
        {"december 25 2019", "2019-12-25"}, {"25.DEC.2019", "2019-12-25"},
        {"05/06/2019", "2019-05-06"},                  // month first when both could be a month
        {"2019 13 5", "2019-05-13"}, {"2019 5 13", "2019-05-13"}, {"2019\\5\\13", "2019-05-13"},
        {"2019 Dec", "2019-12-01"}, {"25 Dec", "1900-12-25"}, {"2019 25 Dec", "2019-12-25"},
        {"2019", "2019-01-01"}, {"Mar", "1900-03-01"}, {"7", "1900-07-01"}, {"20", "1900-01-20"},
        {"January", "1900-01-01"}, {"Ja", "1900-01-01"}, {"", "1900-01-01"},
        {"no date here", "1900-01-01"},
        {"31 4 2019", "2019-05-01"},                   // normalised
        {"99", "1999-01-01"}, {"85", "1985-01-01"}, {"12/25/20", "2020-12-25"},
        {"1 40 2019", "2019-01-01"},                   // day out of range becomes 1
        {"13 13 2019", "2019-01-13"},                  // month index 12 becomes 0, not next year
        {"2019 12 0", "2019-12-01"}, {"25 12 xyz", "1900-12-25"},
        {"2019                           12 25", "2019-01-01"},  // only 31 characters read
        {"+2019 +12 +25", "2019-12-25"},
        {"99999999999 1 1", "2147483647-01-01"},     // saturates; beyond the conversion window
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        std::string got = date(c.text);
        if (strcmp(c.ymd, "2147483647-01-01") == 0) {
            EXPECT_EQ(got.substr(0, 10), "2147483647");
        } else {
            EXPECT_EQ(got.substr(0, 19), std::string(c.ymd) + " 00:00:00");
        }
    }
}

TEST(DateText, NormalisedFieldsAndConversionWindow)
{
    // Converted: weekday, day of year and daylight flag filled in.
    EXPECT_EQ(date("25 Dec 2019"), "2019-12-25 00:00:00 wday 3 yday 358 dst 0");
    std::string july = date("2019-07-04");
    EXPECT_EQ(july.substr(0, 38), "2019-07-04 00:00:00 wday 4 yday 184 ds");
    if (zone_has_dst() >= 0) {
        EXPECT_EQ(july.substr(38), std::string("t ") + (zone_has_dst() ? "1" : "0"));
    }
    EXPECT_EQ(date("2 Jan 1970"), "1970-01-02 00:00:00 wday 5 yday 1 dst 0");
    EXPECT_EQ(date("31 Dec 3000").substr(0, 38), "3000-12-31 00:00:00 wday 3 yday 364 ds");

    // Local midnight of 1 January 1970 is before 1970 UTC east of Greenwich only.
    const char *tz = test_zone.c_str();
    if (!strcmp(tz, "Europe/Berlin")) {
        EXPECT_EQ(date("1 1 1970"), "1970-01-01 00:00:00 wday 0 yday 0 dst 0");
    } else if (!strcmp(tz, "UTC") || !strcmp(tz, "America/New_York")) {
        EXPECT_EQ(date("1 1 1970"), "1970-01-01 00:00:00 wday 4 yday 0 dst 0");
    }

    // Not convertible (years outside 1970-3000, or before 1970 UTC): fields as read, no carry,
    // flags 0.
    struct Case { const char *text, *shown; };
    const Case cases[] = {
        {"Mar", "1900-03-01 00:00:00 wday 0 yday 0 dst 0"},
        {"20", "1900-01-20 00:00:00 wday 0 yday 0 dst 0"},
        {"31 12 1969", "1969-12-31 00:00:00 wday 0 yday 0 dst 0"},
        {"31 2 1950", "1950-02-31 00:00:00 wday 0 yday 0 dst 0"},
        {"2 1 3001", "3001-02-01 00:00:00 wday 0 yday 0 dst 0"},
        {"1 1 3001", "3001-01-01 00:00:00 wday 0 yday 0 dst 0"},  // after 3000 UTC only in the west
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(date(c.text), c.shown);
    }
}

TEST(DateText, TwoDigitYearWindow)
{
    struct Case { int32_t now; const char *text; int year; };
    const Case cases[] = {
        {2024, "1/1/29", 2029}, {2024, "1/1/30", 1930}, {2024, "1/1/00", 2000},
        {2026, "1/1/31", 2031}, {2026, "1/1/32", 1932}, {2026, "1/1/99", 1999},
        {2000, "1/1/05", 2005}, {2000, "1/1/06", 1906},
        {2097, "1/1/99", 2099}, {2097, "1/1/00", 2000},
        {2099, "1/1/04", 2004}, {2099, "1/1/99", 2099}, {2024, "1/1/x", 1900},
        {2026, "1/1/100", 100}, {2026, "1/1/1999", 1999},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.now) + " " + c.text);
        YearSeam seam(c.now);
        KTM t = {};
        structtm_from_date(&t, c.text);
        EXPECT_EQ(t.tm_year + 1900, c.year);
        EXPECT_EQ(t.tm_mon, 0);
        EXPECT_EQ(t.tm_mday, 1);
    }
    // Without the seam the rule reads the clock: this year's own two digits are this year.
    time_t now = time(nullptr);
    int year = localtime(&now)->tm_year + 1900;
    char text[16];
    snprintf(text, sizeof text, "1/1/%02d", year % 100);
    KTM t = {};
    structtm_from_date(&t, text);
    EXPECT_EQ(t.tm_year + 1900, year);
}

TEST(DateText, TimeOfDay)
{
    struct Case { const char *text; int h, m, s; };
    const Case cases[] = {
        {"0:00 am", 0, 0, 0}, {"12:15 am", 0, 15, 0}, {"12:15 pm", 12, 15, 0},
        {"7:05:30 PM", 19, 5, 30}, {"10:30", 10, 30, 0}, {"10", 10, 0, 0}, {"", 0, 0, 0},
        {"25:61:99.9", 25, 61, 99}, {"13 pm", 13, 0, 0}, {"11pm", 23, 0, 0},
        {"12 am pm", 0, 0, 0}, {"1:2:3e99", 1, 2, INT32_MAX}, {"1:2:-3e99", 1, 2, INT32_MIN},
        {"99999999999:5", INT32_MAX, 5, 0}, {"x 10:30", 0, 0, 0},
        {"1:2:                           33", 1, 2, 0},  // only 31 characters read
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        KTM t;
        memset(&t, 0x11, sizeof t);
        structtm_from_time(&t, c.text);
        EXPECT_EQ(t.tm_hour, c.h);
        EXPECT_EQ(t.tm_min, c.m);
        EXPECT_EQ(t.tm_sec, c.s);
        EXPECT_EQ(t.tm_mday, 0x11111111) << "date fields untouched";
        EXPECT_EQ(t.tm_isdst, 0x11111111);
    }
}

TEST(DateText, DateAndTime)
{
    struct Case { const char *text, *shown; };
    const Case cases[] = {
        {"2019-12-25 10:30:15", "2019-12-25 10:30:15 wday 3 yday 358 dst 0"},
        {"10:30:15 2019-12-25", "2019-12-25 10:30:15 wday 3 yday 358 dst 0"},
        {"Dec 25 2019 10:30 pm", "2019-12-25 22:30:00 wday 3 yday 358 dst 0"},
        {"Dec 25, 2019 10:30PM", "2019-12-25 22:30:00 wday 3 yday 358 dst 0"},
        {"  25/12/2019\t23:59  \r\n", "2019-12-25 23:59:00 wday 3 yday 358 dst 0"},
        {"Dec 25, 2019", "2019-12-25 00:00:00 wday 3 yday 358 dst 0"},
        {"2019-12-25 25:70", "2019-12-25 25:70:00 wday 3 yday 358 dst 0"},  // time not normalised
        {"10:30", "1900-01-01 10:30:00 wday 0 yday 0 dst 0"},
        {"1950-06-01 10:20", "1950-06-01 10:20:00 wday 0 yday 0 dst 0"},
        {"", "1900-01-01 00:00:00 wday 0 yday 0 dst 0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(datetime(c.text), c.shown);
    }
    // Only the first 63 characters are read.
    std::string text = "2019-12-25" + std::string(60, ' ') + "10:30";
    EXPECT_EQ(datetime(text.c_str()), "2019-12-25 00:00:00 wday 3 yday 358 dst 0");
}

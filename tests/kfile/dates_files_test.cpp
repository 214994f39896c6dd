#include <gtest/gtest.h>

#include <string>

#include "klib/kfile.h"
#include "ktm_expect.h"
#include "klib/win.h"
#include "ktest.h"
#include "kfile/filetime_internal.h"

static KTM date(int y, int mo, int d, int h, int mi = 0, int s = 0)
{
    KTM t = {s, mi, h, d, mo - 1, y - 1900, -1, -1, -1};
    return t;
}


// File times beyond the accepted range are repaired on the way in: 2040 is shown as 2036 with
// one warning per conversion (none once switched off), 1970 as 1975.
TEST(FileDates, OutOfRangeFileTimes)
{
    ktest::TempDir td;
    std::string f = td / "f.txt";
    ktest::write_file(f, "x");
    KFILETIME ft;
    KTM t;

    win_filetime_from_unix(&ft, 2222596800, 0); // 2040-06-06 12:00 UTC
    ASSERT_EQ(win_setfiletimes(&ft, &ft, &ft, f.c_str()), -1);
    testing::internal::CaptureStdout();
    ASSERT_EQ(kfile_date(f.c_str(), &t), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Warning:  File date beyond 2036 in win_windate_to_tm_direct()!\n");
    EXPECT_EQ(t.tm_year + 1900, 2036);
    EXPECT_EQ(t.tm_mon, 5);
    EXPECT_EQ(t.tm_mday, 6);
    win_set_windate_warn(0);
    testing::internal::CaptureStdout();
    ASSERT_EQ(kfile_date(f.c_str(), &t), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    win_set_windate_warn(1);

    win_filetime_from_unix(&ft, 15638400 + 43200, 0); // 1970-07-01 12:00 UTC
    ASSERT_EQ(win_setfiletimes(&ft, &ft, &ft, f.c_str()), -1);
    ASSERT_EQ(kfile_date(f.c_str(), &t), 1);
    EXPECT_EQ(t.tm_year + 1900, 1975);
    EXPECT_EQ(t.tm_mon, 6);
    EXPECT_EQ(t.tm_mday, 1);
}

TEST(FileDates, NewerAndAge)
{
    ktest::TempDir td;
    std::string a = td / "a", b = td / "b", missing = td / "none";
    ktest::write_file(a, "a");
    ktest::write_file(b, "b");
    KTM older = date(2020, 3, 4, 5, 6, 7), newer = date(2021, 3, 4, 5, 6, 7);
    kfile_set_mod_date(a.c_str(), &newer);
    kfile_set_mod_date(b.c_str(), &older);
    EXPECT_EQ(kfile_newer(a.c_str(), b.c_str()), 2);
    EXPECT_EQ(kfile_newer(b.c_str(), a.c_str()), 0);
    EXPECT_EQ(kfile_newer(a.c_str(), a.c_str()), 0);
    EXPECT_EQ(kfile_newer(a.c_str(), missing.c_str()), 1);
    EXPECT_EQ(kfile_newer(missing.c_str(), a.c_str()), 0);

    EXPECT_EQ(kfile_file_age_secs(missing.c_str()), -1);
    KTM future = date(2035, 1, 1, 0);
    kfile_set_mod_date(b.c_str(), &future);
    EXPECT_EQ(kfile_file_age_secs(b.c_str()), 0);
    double age = kfile_file_age_secs(a.c_str());
    EXPECT_GT(age, 86400.0 * 365 * 4);
    EXPECT_LT(age, 86400.0 * 365 * 20);
}

// Setting a date: a missing file is created (empty) and dated; a folder can be dated; a name
// outside ASCII is found as it is, with no stray file under another name; a refused date is a
// failure, not the close result.
TEST(FileDates, SettingDates)
{
    ktest::TempDir td;
    KTM want = date(2022, 8, 9, 10, 11, 12), got;

    std::string created = td / "new.txt";
    win_set_mod_filetime(created.c_str(), &want);
    ASSERT_TRUE(ktest::exists(created));
    EXPECT_EQ(ktest::read_file(created), "");
    ASSERT_EQ(kfile_date(created.c_str(), &got), 1);
    expect_fields(got, want);

    std::string dir = td / "sub";
    ktest::make_dirs(dir);
    ktest::write_file(dir + "/inner.txt", "x");
    win_set_mod_filetime(dir.c_str(), &want);
    // A trailing separator still names the folder itself, not what it holds.
    for (const std::string &p : {dir, dir + "/", dir + "\\"}) {
        SCOPED_TRACE(p);
        KTM d = {};
        ASSERT_EQ(kfile_date(p.c_str(), &d), 1);
        expect_fields(d, want);
    }

    std::string uni = td / "u\xc3\xa9\xe2\x82\xac";
    ktest::make_dirs(uni);
    std::string uf = uni + "/d\xc3\xa9.txt";
    ktest::write_file(uf, "data");
    EXPECT_EQ(win_set_filetime(uf.c_str(), &want), 1);
    win_set_mod_filetime(uf.c_str(), &want);
    ASSERT_EQ(kfile_date(uf.c_str(), &got), 1);
    expect_fields(got, want);
    EXPECT_EQ(ktest::read_file(uf), "data");
    KFILETIME acc, cre, wri;
    EXPECT_EQ(win_getfiletimes(&acc, &cre, &wri, uf.c_str()), -1);
    KFILE k;
    int count = 0;
    for (int more = kfile_findfirst((uni + "/*").c_str(), &k); more; more = kfile_findnext(&k))
        if (k.name[0] != '.') count++;
    EXPECT_EQ(count, 1);

    KTM bad = want;
    bad.tm_year = 2000000000;
    EXPECT_EQ(win_set_filetime(uf.c_str(), &bad), 0);
    EXPECT_EQ(win_set_filetime((td / "no/such/dir/f").c_str(), &want), -1);
    EXPECT_EQ(win_getfiletimes(&acc, &cre, &wri, (td / "none").c_str()), 0);
    EXPECT_EQ(win_setfiletimes(&acc, &cre, &wri, (td / "none").c_str()), 0);
    EXPECT_FALSE(ktest::exists(td / "none"));
}

// A folder's date is its own, whatever its name: wildcard characters (possible on POSIX) are not
// a pattern, and a sibling whose name differs only in case is another folder.
TEST(FileDates, FolderDatesByExactName)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows names hold no wildcards and no case siblings";
#endif
    ktest::TempDir td;
    KTM mine = date(2021, 3, 4, 5, 6, 7), other = date(2019, 1, 2, 3, 4, 5), got;
    struct Case { const char *name, *sibling; } cases[] = {
        {"star*", "star-x"}, {"q?", "qq"}, {"Case", "case"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string dir = td / c.name, sib = td / c.sibling;
        ktest::make_dirs(dir);
        ktest::make_dirs(sib);
        win_set_mod_filetime(dir.c_str(), &mine);
        win_set_mod_filetime(sib.c_str(), &other);
        ASSERT_EQ(kfile_date(dir.c_str(), &got), 1);
        expect_fields(got, mine);
    }
}

TEST(FileDates, UnreadableDates)
{
    ktest::TempDir td;
    KTM t = date(2001, 1, 1, 1), keep = t;
    EXPECT_EQ(kfile_date((td / "missing").c_str(), &t), 0);
    expect_fields(t, keep);
    // A root is listed by no parent: it has no date (not that of whatever it holds).
    EXPECT_EQ(kfile_date(kfile_get_wd()[1] == ':' ? "C:\\" : "/", &t), 0);
    expect_fields(t, keep);
}

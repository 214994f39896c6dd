// Writing a file's bytes to another file (the same call serves devices and ports).
#include "klib/win.h"
#include "ktest.h"

#include <gtest/gtest.h>

#include <string>

TEST(CopyFile, DestinationHoldsTheSourceBytes)
{
    ktest::TempDir t;
    std::string big;
    for (int i = 0; big.size() < 3 * 16384 + 100; i++) big += (char)(i * 7);
    struct Case {
        const char *what;
        std::string source;
        const char *old;   // the destination before, null for none
    } cases[] = {
        {"new destination", "hello", nullptr},
        {"longer old file loses its tail", "short", "a much longer old content"},
        {"shorter old file", "the new and longer content", "old"},
        {"empty source", "", "old bytes"},
        {"several chunks", big, "x"},
    };
    int i = 0;
    for (const Case &c : cases) {
        const std::string src = t / ("src \xc3\xa9" + std::to_string(i)), dst = t / ("dst\xc3\xa9" + std::to_string(i));
        i++;
        ktest::write_file(src, c.source);
        if (c.old) ktest::write_file(dst, c.old);
        EXPECT_EQ(win_copy_file(dst.c_str(), src.c_str()), 0) << c.what;
        EXPECT_EQ(ktest::read_file(dst), c.source) << c.what;
        EXPECT_EQ(ktest::read_file(src), c.source) << c.what;
    }
}

TEST(CopyFile, FailuresLeaveFilesAlone)
{
    ktest::TempDir t;
    const std::string src = t / "src", dst = t / "dst";
    ktest::write_file(src, "source bytes");
    // A missing source creates no destination.
    EXPECT_EQ(win_copy_file(dst.c_str(), (t / "missing").c_str()), -2);
    EXPECT_FALSE(ktest::exists(dst));
    // A file copied onto itself is refused and stays as it was.
    EXPECT_EQ(win_copy_file(src.c_str(), src.c_str()), -1);
    EXPECT_EQ(ktest::read_file(src), "source bytes");
    // A folder is no destination; neither is a name no path buffer holds.
    EXPECT_EQ(win_copy_file(t.path().c_str(), src.c_str()), -1);
    EXPECT_EQ(win_copy_file((t / std::string(600, 'n')).c_str(), src.c_str()), -1);
}

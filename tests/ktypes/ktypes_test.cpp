#include <gtest/gtest.h>

#include <cstddef>

#include "klib/ktypes.h"

// The file-list entry and the list-file image depend on this exact layout.
TEST(Ktypes, CalendarRecordLayout)
{
    EXPECT_EQ(sizeof(KTM), 36u);
    EXPECT_EQ(offsetof(KTM, tm_sec), 0u);
    EXPECT_EQ(offsetof(KTM, tm_year), 20u);
    EXPECT_EQ(offsetof(KTM, tm_isdst), 32u);
    EXPECT_EQ(sizeof(wchar16), 2u);
}

// The program's log: lines are numbered from the start, read back from a given number on, and only the most
// recent ones are kept.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "platform/Log.h"

TEST(Log, LinesReadBackFromTheirNumberAndOnlyTheRecentOnesAreKept) {
    const size_t start = GetLogLineCount();
    WriteLog("first");
    WriteLog("second");
    EXPECT_EQ(GetLogLineCount(), start + 2);
    EXPECT_EQ(GetLogLines(start), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(GetLogLines(start + 1), std::vector<std::string>{"second"});
    EXPECT_TRUE(GetLogLines(start + 2).empty());
    EXPECT_TRUE(GetLogLines(start + 100).empty());

    // Past the cap the oldest lines go; asking from a number no longer kept gives the oldest kept.
    for (size_t i = 0; i < kKeptLogLines; ++i)
        WriteLog("line " + std::to_string(i));
    const std::vector<std::string> kept = GetLogLines(start);
    ASSERT_EQ(kept.size(), kKeptLogLines);
    EXPECT_EQ(kept.front(), "line 0");
    EXPECT_EQ(kept.back(), "line " + std::to_string(kKeptLogLines - 1));
}

#include <gtest/gtest.h>

#include "score/model/SymbolGroupCode.h"

TEST(SymbolGroupCode, RestsAreCountedFromEitherEnd) {
    struct Case {
        const char* code;
        int leading;
        int trailing;
    };
    for (const Case& c : {Case{"e0e0D0", 2, 0}, Case{"D0E1e0", 0, 1}, Case{"e0f1e0", 3, 3}, Case{"", 0, 0},
                          // A last odd character is no code.
                          Case{"D0e", 0, 0}}) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(CountLeadingRests(c.code), c.leading);
        EXPECT_EQ(CountTrailingRests(c.code), c.trailing);
    }
}

TEST(SymbolGroupCode, GroupsAreDescribedInWords) {
    EXPECT_EQ(DescribeSymbolGroup("D0"), "quarter note");
    EXPECT_EQ(DescribeSymbolGroup("D0D0E1e0"), "quarter notes, eighth dotted note and eighth rest");
    // Two codes are joined by "and" alone; any number of dots is one word; the odd last character goes.
    EXPECT_EQ(DescribeSymbolGroup("f0F2F2x"), "sixteenth dotted notes and sixteenth rest");
    EXPECT_EQ(DescribeSymbolGroup(""), "");
}

TEST(SymbolGroupCode, ScaledSizeTruncates) {
    CScaledSize size;
    size.Set(200, 101, 150);
    EXPECT_EQ(size.scaledWidth, 300);
    EXPECT_EQ(size.scaledHeight, 151);
    EXPECT_EQ(size.width, 200);
    EXPECT_EQ(size.height, 101);
}

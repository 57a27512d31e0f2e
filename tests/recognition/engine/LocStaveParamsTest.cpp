// The stave parameters the localisers share: running means, the weighted size, set-up errors and buffers.
#include <gtest/gtest.h>

#include "recognition/engine/LocExc.h"
#include "recognition/engine/LocStaveParams.h"
#include "recognition/engine/PageBitmap.h"
#include "recognition/engine/Stave.h"

namespace {
// Builds a stave whose lines start at rows 300 to 380 and drop 10 rows with each further section,
// so two sections give a slope of 10 / 1000.
TStave FiveLineStave(int sections) {
    TStave stave;
    stave.spacing = 20;
    stave.leftEnd = 100;
    stave.rightEnd = 1100;
    stave.sectionCount = sections;
    for (int s = 0; s < sections; ++s) {
        stave.sections[size_t(s)].lineCount = 5;
        // Spreads the sections evenly from 100 to 1100. The max keeps a single section from
        // dividing by zero and puts it at x 100.
        stave.sections[size_t(s)].x = 100 + 1000 * s / std::max(sections - 1, 1);
        for (int i = 0; i < 5; ++i)
            stave.sections[size_t(s)].y[size_t(i)] = 300 + 20 * i + 10 * s;
    }
    return stave;
}
} // namespace

TEST(LocStaveParams, MeansAndWeightedSize) {
    CLocStaveParams params;
    TStave stave = FiveLineStave(2);
    TPageBitmap page;
    page.width = 2000;
    page.height = 3000;
    params.Init(&stave, &page, 10, 12, 7);
    EXPECT_EQ(params.GetStaveHeight(), 80);
    EXPECT_EQ(params.GetSizeValue(), 7);
    EXPECT_DOUBLE_EQ(params.GetSlope(), 10.0 / 1000.0);
    // These calls depend on each other, since the mean carries over: 11 still leaves it at 10, and
    // 14 then lifts it to 11.
    EXPECT_EQ(params.AddFirstHeadWidth(10), 10);
    EXPECT_EQ(params.AddFirstHeadWidth(11), 10);
    EXPECT_EQ(params.AddFirstHeadWidth(14), 11);
    const int before = params.GetWeightedSize();
    // A refused size returns 0 and must leave the stored value as it was.
    EXPECT_EQ(params.AddWeightedSize(50, 4), 0);
    EXPECT_EQ(params.GetWeightedSize(), before);
    params.ResetWeightedSize(6);
    // The reset size 6 counts once, the new 9 three times, and the 2 rounds to nearest: 35 / 4 =
    // 8.
    EXPECT_EQ(params.AddWeightedSize(9, 1), (6 + 27 + 2) / 4);
    // The clipped right and bottom are the last column and row, so even 3000, equal to the page
    // height, becomes 2999.
    const TShortRect clipped = params.ClipToPage(TShortRect{-5, -1, 2500, 3000});
    EXPECT_EQ(clipped.left, 0);
    EXPECT_EQ(clipped.top, 0);
    EXPECT_EQ(clipped.right, 1999);
    EXPECT_EQ(clipped.bottom, 2999);
}

TEST(LocStaveParams, SetUpAndBufferErrorsThrow) {
    CLocStaveParams params;
    TStave one = FiveLineStave(1);
    try {
        params.Init(&one, nullptr, 10, 12, 7);
        FAIL() << "a stave of one section has no slope";
    } catch (const CLocExc_BadStaveParamsCut&) {
        // The height and means were set before the test.
        EXPECT_EQ(params.GetStaveHeight(), 80);
        EXPECT_EQ(params.GetFirstHeadMean(), 10);
        EXPECT_EQ(params.GetSecondHeadMean(), 12);
    }
    int x = 0, y = 0;
    EXPECT_THROW(params.GetStaveOrigin(x, y), CLocExc_BadStaveParamsCut);
    // Index 0 is in range, but no buffer table has been set yet, which is a different error from a
    // bad number.
    EXPECT_THROW(params.GetTrBuf(0), CLocExc_BadStaveParamsTrBuf);
    std::array<int16_t*, CLocStaveParams::kTrBufCount> buffers{};
    params.SetTrBufs(&buffers);
    for (int n : {11, -1}) {
        try {
            params.GetTrBuf(n);
            FAIL() << n;
        } catch (const CLocExc_BadStaveParamsTrBufNum& e) {
            EXPECT_EQ(e.GetNumber(), n);
            EXPECT_EQ(e.GetText(), "CLocExc_BadStaveParamsTrBufNum(" + std::to_string(n) + ")");
        }
    }
    // Only the index is checked: entry 10 is the last one, and its null pointer is returned
    // without a throw.
    EXPECT_NO_THROW(params.GetTrBuf(10));
}

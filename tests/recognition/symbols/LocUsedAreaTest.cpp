#include <gtest/gtest.h>

#include <memory>

#include "image/PageImage.h"
#include "recognition/engine/PageBitmap.h"
#include "recognition/engine/PixelRect.h"
#include "recognition/engine/RleImage.h"
#include "recognition/engine/StaveTable.h"
#include "recognition/symbols/LocUsedArea.h"

namespace {

constexpr int kWidth = 128;
constexpr int kHeight = 80;

// A 1-bit working page in the recognisers' normal form, all ink at the start (every bit clear), with its
// run-length page and a used-area mask over it.
struct CMaskPage {
    CMaskPage() : rle(&bitmap, &sixth, &unit) {
        SetPageBitmapSize(bitmap, kWidth, kHeight);
        EXPECT_EQ(AllocImage(&page, kHeight, kWidth, kImageBilevel), kImageOk);
    }

    bool Paper(int x, int y) const { return (GetImageRow(&page, y)[x >> 3] & (0x80 >> (x & 7))) != 0; }
    // Columns [x0, x1) of row y all paper (or all ink).
    bool RowIs(int y, int x0, int x1, bool paper) const {
        for (int x = x0; x < x1; ++x)
            if (Paper(x, y) != paper)
                return false;
        return true;
    }

    TPageBitmap bitmap;
    int sixth = 33;
    int unit = 2;
    CRleImage rle;
    PageImage page;
    CLocUsedArea mask{&rle};
};

// One stave with `sections` measured sections spread from x 10 to x 110 and `lines` level lines 8 pixels
// apart from y 20; the line-width value 10 gives line bands reaching one row above and below each line.
TStaveTable MakeStaveTable(int sections, int lines) {
    TStaveTable table;
    table.staveCount = 1;
    TStave& stave = table.staves[0];
    stave.spacing = 8;
    stave.lineBandLevel = 10;
    stave.sectionCount = sections;
    for (int k = 0; k < sections; ++k) {
        TStaveLines& section = stave.sections[size_t(k)];
        section.x = sections > 1 ? 10 + k * 100 / (sections - 1) : 10;
        section.lineCount = lines;
        for (int i = 0; i < lines; ++i)
            section.y[size_t(i)] = 20 + 8 * i;
    }
    stave.leftEnd = stave.sections[0].x;
    stave.rightEnd = stave.LastSection().x;
    return table;
}

} // namespace

TEST(LocUsedArea, RowRunSetsItsBitsMostSignificantFirst) {
    CMaskPage p;
    TStaveTable noStaves;
    p.mask.Init(&p.page, noStaves, 3);
    ASSERT_EQ(p.mask.GetState(), 1);
    p.mask.PaintRow(5, 3, 13);
    const uint8_t* row = GetImageRow(&p.page, 5);
    EXPECT_EQ(row[0], 0x1F); // pixels 3 .. 7: the low five bits
    EXPECT_EQ(row[1], 0xF8); // pixels 8 .. 12: the high five bits
    EXPECT_EQ(row[2], 0x00);
    EXPECT_TRUE(p.RowIs(4, 0, kWidth, false));
    EXPECT_TRUE(p.RowIs(6, 0, kWidth, false));
    // Runs crossing the page's edges are clamped; rows outside it are ignored.
    p.mask.PaintRow(7, -20, 4);
    p.mask.PaintRow(8, kWidth - 3, kWidth + 50);
    p.mask.PaintRow(-1, 0, kWidth);
    p.mask.PaintRow(kHeight, 0, kWidth);
    EXPECT_TRUE(p.RowIs(7, 0, 4, true));
    EXPECT_TRUE(p.RowIs(7, 4, kWidth, false));
    EXPECT_TRUE(p.RowIs(8, kWidth - 3, kWidth, true));
    EXPECT_TRUE(p.RowIs(8, 0, kWidth - 3, false));
}

TEST(LocUsedArea, LineBandsFollowEachSectionsOwnLines) {
    struct Case {
        int sections;
        int lines;
        size_t bands;
    };
    // 8 pieces per stretch between consecutive sections, one set per line.
    for (const Case& c : {Case{3, 5, 80}, Case{2, 6, 48}, Case{2, 1, 8}, Case{1, 5, 0}, Case{9, 5, 320}}) {
        SCOPED_TRACE(testing::Message() << c.sections << " sections, " << c.lines << " lines");
        CMaskPage p;
        p.mask.Init(&p.page, MakeStaveTable(c.sections, c.lines), 3);
        EXPECT_EQ(p.mask.GetLineBands().size(), c.bands);
    }
    // Two sections 100 pixels apart: pieces 12 or 13 wide, so runs are painted at most 10 pixels at a time.
    CMaskPage p;
    p.mask.Init(&p.page, MakeStaveTable(2, 5), 3);
    ASSERT_EQ(p.mask.GetLineBands().size(), 40u);
    const CLocUsedArea::TLineBand first = p.mask.GetLineBands()[0];
    EXPECT_EQ(first, (CLocUsedArea::TLineBand{10, 19, 22, 21}));
    EXPECT_EQ(p.mask.GetStep(), 10);
}

TEST(LocUsedArea, ModeZeroSparesTheLinesModeOnePaintsThemAndClearDrawsThemBack) {
    CMaskPage p;
    p.mask.Init(&p.page, MakeStaveTable(3, 5), 3);
    ASSERT_EQ(p.mask.GetMode(), 0);
    // Across the top line (y 20, band rows 19 .. 21) from x 30 to 50.
    p.mask.AddRect(TPixelRect{30, 15, 50, 25});
    for (int y = 15; y < 25; ++y) {
        SCOPED_TRACE(y);
        EXPECT_TRUE(p.RowIs(y, 30, 50, y < 19 || y > 21));
        EXPECT_TRUE(p.RowIs(y, 0, 30, false));
        EXPECT_TRUE(p.RowIs(y, 50, kWidth, false));
    }
    // A rectangle that starts left of the stave keeps painting up to the first band.
    p.mask.AddRect(TPixelRect{0, 28, 20, 29});
    EXPECT_TRUE(p.RowIs(28, 0, 10, true));
    EXPECT_TRUE(p.RowIs(28, 10, 20, false));

    p.mask.SetMode(1);
    p.mask.AddRect(TPixelRect{30, 15, 50, 25});
    EXPECT_TRUE(p.RowIs(20, 30, 50, true));
    p.mask.ClearLineBands();
    for (int y = 15; y < 25; ++y) {
        SCOPED_TRACE(y);
        EXPECT_TRUE(p.RowIs(y, 30, 50, y < 19 || y > 21));
    }
    // The bands are drawn back along the whole stave, also where nothing was painted.
    EXPECT_TRUE(p.RowIs(20, 10, 110, false));
}

TEST(LocUsedArea, SlopedBandPaintsBetweenItsEdges) {
    CMaskPage p;
    TStaveTable noStaves;
    p.mask.Init(&p.page, noStaves, 3);
    // A level band is a rectangle: rows 10 .. 19, columns 5 .. 14.
    p.mask.AddSlopedBand(5, 10, 20, 15, 10, 20);
    for (int y = 8; y < 22; ++y) {
        SCOPED_TRACE(y);
        const bool inside = y >= 10 && y < 20;
        EXPECT_TRUE(p.RowIs(y, 5, 15, inside));
        EXPECT_TRUE(p.RowIs(y, 0, 5, false));
        EXPECT_TRUE(p.RowIs(y, 15, kWidth, false));
    }
    // A rising beam 4 rows thick: its top edge falls from row 40 at x 20 to row 30 at x 60. Each painted row
    // stays inside the columns of the band and the rows between the edges.
    p.mask.AddSlopedBand(20, 40, 44, 60, 30, 34);
    for (int y = 28; y < 46; ++y) {
        SCOPED_TRACE(y);
        EXPECT_TRUE(p.RowIs(y, 0, 20, false));
        EXPECT_TRUE(p.RowIs(y, 60, kWidth, false));
        if (y < 30 || y >= 44) {
            EXPECT_TRUE(p.RowIs(y, 0, kWidth, false));
        }
    }
    EXPECT_TRUE(p.Paper(58, 31));
    EXPECT_TRUE(p.Paper(22, 42));
    EXPECT_FALSE(p.Paper(22, 31));
    // Bands reaching past the page paint only the page's part.
    p.mask.AddSlopedBand(-50, -10, 5, kWidth + 50, kHeight - 2, kHeight + 40);
}

TEST(LocUsedArea, RebuildShowsThePaintedPageInTheRunTables) {
    CMaskPage p;
    p.mask.Init(&p.page, MakeStaveTable(3, 5), 3);
    p.mask.SetMode(1);
    p.mask.AddRect(TPixelRect{0, 0, kWidth, kHeight});
    p.mask.ClearLineBands();
    ASSERT_TRUE(p.mask.Rebuild());
    ASSERT_TRUE(p.rle.IsBuilt());
    int x = 50, end = 0;
    EXPECT_EQ(p.rle.GetRowRun(x, end, 20), 0); // the top line is ink again
    EXPECT_EQ(x, 10);
    EXPECT_EQ(end, 110);
    x = 50;
    EXPECT_EQ(p.rle.GetRowRun(x, end, 16), 1); // the rest of the page is paper
    EXPECT_EQ(x, 0);
    EXPECT_EQ(end, kWidth);
}

TEST(LocUsedArea, CopySwapAndRestoreKeepTheUntouchedPage) {
    CMaskPage p;
    p.mask.Init(&p.page, MakeStaveTable(3, 5), 3);
    std::unique_ptr<PageImage> untouched = p.mask.CopyPage();
    ASSERT_TRUE(untouched);
    p.mask.SetMode(1);
    p.mask.AddRect(TPixelRect{0, 0, kWidth, kHeight});
    // Restoring a rectangle brings back its pixels only.
    p.mask.RestoreRect(TPixelRect{3, 4, 13, 6}, *untouched);
    EXPECT_TRUE(p.RowIs(4, 3, 13, false));
    EXPECT_TRUE(p.RowIs(5, 3, 13, false));
    EXPECT_TRUE(p.RowIs(4, 0, 3, true));
    EXPECT_TRUE(p.RowIs(4, 13, kWidth, true));
    EXPECT_TRUE(p.RowIs(6, 0, kWidth, true));
    // Swapping puts the untouched block in and hands the cleaned one back; swapping again undoes it.
    const double angle = p.page.angle = 0.25;
    ASSERT_TRUE(p.mask.SwapPage(*untouched));
    EXPECT_TRUE(p.RowIs(30, 0, kWidth, false));
    EXPECT_EQ(p.page.angle, angle);
    p.mask.PaintRow(30, 0, 8);
    EXPECT_TRUE(p.RowIs(30, 0, 8, true));
    ASSERT_TRUE(p.mask.SwapPage(*untouched));
    EXPECT_TRUE(p.RowIs(30, 0, kWidth, true));
    // A block of another size is refused.
    PageImage other;
    ASSERT_EQ(AllocImage(&other, kHeight, kWidth + 1, kImageBilevel), kImageOk);
    EXPECT_FALSE(p.mask.SwapPage(other));
}

TEST(LocUsedArea, PagesThatAreNotOneBitLeaveTheMaskUnbound) {
    CMaskPage p;
    PageImage grey;
    ASSERT_EQ(AllocImage(&grey, kHeight, kWidth, kImageGrey), kImageOk);
    p.mask.Init(&grey, MakeStaveTable(3, 5), 3);
    EXPECT_EQ(p.mask.GetState(), 0);
    p.mask.AddRect(TPixelRect{0, 0, kWidth, kHeight});
    EXPECT_EQ(GetImageRow(&grey, 0)[0], 0);
    EXPECT_FALSE(p.mask.Rebuild());
    EXPECT_FALSE(p.mask.CopyPage());
    // Reset after a bound page unbinds it as well.
    p.mask.Init(&p.page, MakeStaveTable(3, 5), 3);
    EXPECT_EQ(p.mask.GetState(), 1);
    p.mask.Reset();
    EXPECT_EQ(p.mask.GetState(), 0);
    EXPECT_TRUE(p.mask.GetLineBands().empty());
    p.mask.PaintRow(0, 0, kWidth);
    EXPECT_TRUE(p.RowIs(0, 0, kWidth, false));
}

TEST(LocUsedArea, SectionsAtOneXGiveBandsThatCoverNothing) {
    // Outside input: both sections of a stave measured at the same x.
    CMaskPage p;
    TStaveTable table = MakeStaveTable(2, 5);
    table.staves[0].sections[1].x = table.staves[0].sections[0].x;
    p.mask.Init(&p.page, table, 3);
    EXPECT_EQ(p.mask.GetLineBands().size(), 40u);
    EXPECT_EQ(p.mask.GetStep(), 65535);
    p.mask.AddRect(TPixelRect{0, 0, kWidth, kHeight});
    EXPECT_TRUE(p.RowIs(20, 0, kWidth, true));
}

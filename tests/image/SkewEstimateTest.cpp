#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "image/ImageSlot.h"
#include "image/PageImage.h"
#include "image/SkewEstimate.h"

namespace {

// A 1-bit page in the slots' normal form (set bits are paper), on which staff lines are drawn as clear bits.
class CStaffPage {
public:
    CStaffPage(int width, int height) : m_width(width), m_height(height) {
        EXPECT_EQ(NewSlotImage(height, width, 0, nullptr, &m_slot), kImageOk);
    }
    ~CStaffPage() { FreeSlot(&m_slot); }

    // A line over columns [x0, x1), its first row at top + rise per 100 columns, thickness rows thick.
    void Line(int x0, int x1, double top, double risePer100, int thickness) {
        for (int x = x0; x < x1; ++x) {
            const int y0 = int(std::lround(top + (x - x0) * risePer100 / 100.0));
            for (int y = y0; y < y0 + thickness; ++y) {
                if (y >= 0 && y < m_height && x >= 0 && x < m_width)
                    GetImageRow(*m_slot, y)[x >> 3] &= uint8_t(~(0x80 >> (x & 7)));
            }
        }
    }
    // Staves of lineCount lines, spacing apart, across the page's middle half and beyond.
    void Staves(int count, int lineCount, int spacing, double risePer100, int thickness = 3) {
        for (int s = 0; s < count; ++s)
            for (int line = 0; line < lineCount; ++line)
                Line(m_width / 8, m_width - m_width / 8, 200 + s * 8 * spacing + line * spacing, risePer100,
                     thickness);
    }
    ImageSlot Slot() const { return m_slot; }

private:
    int m_width, m_height;
    ImageSlot m_slot = nullptr;
};

} // namespace

TEST(SkewEstimate, AngleOfSlopedStaffLinesAndTheirSpacing) {
    const struct {
        double risePer100;
        double degrees;
    } cases[] = {{1.0, -0.573}, {-1.0, 0.573}, {0.0, 0.0}, {-3.5, 2.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.risePer100);
        CStaffPage page(1600, 2000);
        page.Staves(6, 5, 23, c.risePer100);
        int spacing = -1;
        EXPECT_NEAR(EstimateSkewAndSpacing(page.Slot(), 1, &spacing, 300), c.degrees, 0.05);
        EXPECT_EQ(spacing, 23);
    }
}

TEST(SkewEstimate, PagesWithoutEnoughStavesGiveNoAngle) {
    int spacing = -1;
    {
        // A blank page: the band walks down to the bottom without a line.
        CStaffPage page(1200, 1600);
        EXPECT_EQ(EstimateSkewAndSpacing(page.Slot(), 1, &spacing, 300), 0.0);
        EXPECT_EQ(spacing, 0);
    }
    {
        // Staves crossing only two strips, and a pair of long lines 40 rows apart lower down: no angle, and
        // the spacing is the last gap of the last strip with two line centres.
        CStaffPage page(1200, 1600);
        for (int line = 0; line < 5; ++line)
            page.Line(296, 330, 300 + 23 * line, 0, 3);
        page.Line(100, 1100, 700, 0, 3);
        page.Line(100, 1100, 740, 0, 3);
        EXPECT_EQ(EstimateSkewAndSpacing(page.Slot(), 1, &spacing, 300), 0.0);
        EXPECT_EQ(spacing, 40);
    }
    {
        // Four lines are no staff.
        CStaffPage page(1600, 2000);
        page.Staves(6, 4, 23, 1.0);
        EXPECT_EQ(EstimateSkewAndSpacing(page.Slot(), 1, &spacing, 300), 0.0);
    }
    {
        // An empty slot and a grey image give nothing.
        ImageSlot empty = nullptr;
        EXPECT_EQ(EstimateSkewAndSpacing(empty, 1, &spacing, 300), 0.0);
        EXPECT_EQ(spacing, 0);
        CStaffPage page(200, 200);
        ASSERT_EQ(ConvertSlotToGrey(page.Slot()), kImageOk);
        spacing = -1;
        EXPECT_EQ(EstimateSkewAndSpacing(page.Slot(), 1, &spacing, 300), 0.0);
        EXPECT_EQ(spacing, 0);
    }
}

TEST(SkewEstimate, ThickestLineFollowsTheResolution) {
    // resolution / 5 + 1 rows: 61 at 300 dpi, 21 at 100 dpi. A staff of lines one row thicker has no line
    // centres at all, so no strip counts and the spacing stays 0.
    const struct {
        int dpi, thickness, spacing;
        int expected;
    } cases[] = {{300, 61, 100, 100}, {300, 62, 100, 0}, {100, 21, 40, 40}, {100, 22, 40, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.thickness);
        CStaffPage page(1600, 2000);
        for (int line = 0; line < 5; ++line)
            page.Line(0, 1600, 300 + line * c.spacing, 0, c.thickness);
        int spacing = -1;
        EstimateSkewAndSpacing(page.Slot(), 1, &spacing, c.dpi);
        EXPECT_EQ(spacing, c.expected);
    }
}

TEST(SkewEstimate, StripInkAndNearestCandidate) {
    CStaffPage page(64, 8);
    page.Line(0, 64, 2, 0, 1);
    page.Line(20, 22, 3, 0, 1);
    int counts[4] = {};
    // Whole bytes from the left edge: columns 16 to 31 of a strip from 16 to 35.
    CountStripInk(TStripRect{16, 1, 35, 5}, counts, GetImageRow(*page.Slot(), 0),
                  (*page.Slot())->bytesPerRow);
    EXPECT_EQ(counts[0], 0);
    EXPECT_EQ(counts[1], 16);
    EXPECT_EQ(counts[2], 2);

    const TStripPoint candidates[] = {{0, 100}, {0, 120}, {0, 140}};
    TStripPoint point{5, 110};
    EXPECT_EQ(NearestCandidate(candidates, 3, point), 10);
    EXPECT_EQ(point.y, 100); // the first of two at the same distance
}

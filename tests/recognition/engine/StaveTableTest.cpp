/*
 * Checks the row arithmetic of a stave's lines, the interpolation of those rows between a stave's
 * sections, and a barline table of fixed capacity. The stave tests build small sections with a
 * shared helper, then ask for rows by line number, by half-step position or by x. The
 * interpolation test edits one stave as it goes, so its later expectations depend on the earlier
 * edits. The barline test likewise fills one table and goes on working with it.
 */
#include <gtest/gtest.h>

#include "recognition/engine/BarlineTable.h"
#include "recognition/engine/StaveTable.h"

namespace {

// The caller must pass no more rows than the y array holds, since the count is taken from the list
// as it is.
TStaveLines Lines(int x, std::initializer_list<int> ys) {
    TStaveLines lines;
    lines.x = x;
    lines.lineCount = int(ys.size());
    int i = 0;
    for (int y : ys)
        lines.y[size_t(i++)] = y;
    return lines;
}

} // namespace

TEST(StaveLines, LinesAndStepsBeyondTheStave) {
    // Row 131 makes the bottom gap 9 and the top gap 10, so the results show which gap is carried
    // past each end.
    const TStaveLines lines = Lines(0, {100, 110, 120, 131, 140});
    EXPECT_EQ(lines.GetLineY(2), 120);
    EXPECT_EQ(lines.GetLineY(-1), 91); // one bottom gap above the top line
    EXPECT_EQ(lines.GetLineY(5), 150); // one top gap below the bottom line
    EXPECT_EQ(lines.GetLineY(-4), 60); // a whole stave height above
    EXPECT_EQ(lines.GetLineY(8), 180);
    // Halfway between 91 and 100 is 95.5, which is cut to 95.
    EXPECT_EQ(lines.GetPositionY(-1), 95); // between line -1 and the top line
    EXPECT_EQ(lines.GetPositionY(9), 145); // half a gap below the bottom line
    EXPECT_EQ(lines.GetPositionY(4), 120);

    const TStaveLines one = Lines(0, {77});
    for (int i : {-3, 0, 1, 9})
        EXPECT_EQ(one.GetPositionY(i), 77);
}

TEST(StaveLines, NearestPosition) {
    const TStaveLines lines = Lines(0, {100, 110, 120, 130, 140});
    EXPECT_EQ(lines.GetNearestPosition(104), 1);
    EXPECT_EQ(lines.GetNearestPosition(96), -1);
    EXPECT_EQ(lines.GetNearestPosition(100), 0);
    EXPECT_EQ(lines.GetNearestPosition(141), 8);
    EXPECT_EQ(lines.GetNearestPosition(70), -6);
    // The top two lines share a row, so the top gap is zero; position 0 is expected however far
    // away y lies.
    const TStaveLines flat = Lines(0, {100, 100, 120});
    for (int y : {0, 100, 400})
        EXPECT_EQ(flat.GetNearestPosition(y), 0);
}

TEST(StaveTable, InterpolatesBetweenSections) {
    TStave stave;
    stave.leftEnd = 100;
    stave.rightEnd = 500;
    stave.sectionCount = 3;
    stave.sections[0] = Lines(100, {200, 210, 220, 230, 240});
    stave.sections[1] = Lines(300, {204, 214, 224, 234, 244});
    stave.sections[2] = Lines(500, {196, 206, 216, 226, 236});
    stave.sections[0].lastWord = 9;

    TStaveLines lines;
    lines.x = 300; // exactly at the middle section
    EXPECT_EQ(InterpolateStaveLines(lines, stave), 1);
    EXPECT_EQ(lines.y[0], 204);
    lines.x = 200;
    EXPECT_EQ(InterpolateStaveLines(lines, stave), 1);
    EXPECT_EQ(lines.y[4], 242);
    // Only section 0 was given 9, so this word comes from the section on the left.
    EXPECT_EQ(lines.lastWord, 9);
    lines.x = 499;
    EXPECT_EQ(InterpolateStaveLines(lines, stave), 1);
    EXPECT_EQ(lines.y[0], 197); // 204 - 8 * 199 / 200, truncated towards zero
    // Left of the first section the result is 0, yet the rows are still filled, from the nearest
    // end section.
    lines.x = 50;
    EXPECT_EQ(InterpolateStaveLines(lines, stave), 0);
    EXPECT_EQ(lines.y[0], 200);
    lines.x = 900;
    EXPECT_EQ(InterpolateStaveLines(lines, stave), 0);
    EXPECT_EQ(lines.y[0], 196);

    // Two sections at one x (before unordered sections are dropped) give the left one's rows.
    stave.sections[1].x = 100;
    lines.x = 100;
    stave.leftEnd = 99;
    EXPECT_EQ(InterpolateStaveLines(lines, stave), 1);
    EXPECT_EQ(lines.y[0], 200);

    // The model answers for the current stave and follows the table's address.
    TStaveTable table;
    TStaveTable* address = nullptr;
    // The model gets the address of the pointer, so it can be built while the table is still null.
    CStaveLineModel model(&address);
    EXPECT_EQ(model.GetLinesAt(lines), 0);
    address = &table;
    table.staves[2] = stave;
    table.currentStave = 2;
    lines.x = 400;
    EXPECT_EQ(model.GetLinesAt(lines), 1);
    // Section 1 now stands at x 100, so the row is 204 - 8 * 300 / 400 = 198.
    EXPECT_EQ(lines.y[0], 198);
}

TEST(BarlineTable, RefusesAppendsAtCapacityAndStaysIntact) {
    TBarlineTable table;
    EXPECT_EQ(table.Count(), 0);
    for (int i = 0; i < TBarlineTable::kCapacity; ++i)
        ASSERT_TRUE(table.Append(TBarline{int16_t(i), 0, int16_t(i + 1), 10, BarlineKind::Thin}));
    EXPECT_EQ(table.Count(), 149);
    EXPECT_TRUE(table.IsFull());
    EXPECT_FALSE(table.Append(TBarline{500, 0, 501, 10, 1}));
    EXPECT_FALSE(table.Insert(1, TBarline{500, 0, 501, 10, 1}));
    EXPECT_EQ(table.Count(), 149);
    // Indexes start at 1: the barline appended with left 148 is number 149.
    EXPECT_EQ(table[149].left, 148);
    EXPECT_EQ(table[1].left, 0);

    EXPECT_TRUE(table.Remove(1));
    EXPECT_EQ(table[1].left, 1);
    // Removing one entry made room, so this insert succeeds and pushes the old first entry to
    // index 2.
    EXPECT_TRUE(table.Insert(1, TBarline{-5, 0, -4, 10, 2}));
    EXPECT_EQ(table[1].left, -5);
    EXPECT_EQ(table[2].left, 1);
    EXPECT_FALSE(table.Remove(150));
    EXPECT_FALSE(table.Remove(0));
    table.Counter(1) = 7;
    EXPECT_EQ(table.Counter(1), 7);
    EXPECT_EQ(table.Count(), 149);
}

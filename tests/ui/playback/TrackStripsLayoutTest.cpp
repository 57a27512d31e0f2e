// The track strips' arithmetic without a window: the row template's columns and row step, where each
// control of a row lies, the row numbers, the colour bands behind the rows, and the scroll steps of the
// window and of the volume and pan sliders.

#include <gtest/gtest.h>

#include "ui/playback/TrPlLayout.h"

namespace {

using L = CTrPlLayout;

TEST(TrackStripsLayoutTest, TheTemplateRowMeasuresIntoColumnsAndARowStep) {
    std::array<STrPlRect, L::kKinds> row{};
    for (int kind = 0; kind < L::kKinds; ++kind)
        row[size_t(kind)] = {10 + 20 * kind, 6, 10 + 20 * kind + 15 + kind, 26};
    const CTrPlLayout layout = L::Measure(row);
    for (int kind = 0; kind < L::kKinds; ++kind)
        EXPECT_EQ(layout.entries[size_t(kind)], (STrPlEntry{kind, kind, 20 * kind, 15 + kind})) << kind;
    // The first row spans control 0 to the right edge of control 15.
    EXPECT_EQ(layout.firstRow, (STrPlRect{10, 6, 10 + 300 + 30, 26}));
    // b + b / 4 with b the bottom of control 15 (26 + 6), in whole pixels.
    EXPECT_EQ(layout.rowStep, 32);
    EXPECT_EQ(layout.NextRowTop(0), 6);
    EXPECT_EQ(layout.NextRowTop(3), 6 + 3 * 32);
    // Another spacing.
    EXPECT_EQ(L::Measure(row, 1, 2).rowStep, 39);

    // Our template: every column lies inside the row, left to right, the name column shared by the label,
    // the edit and the staff-name list.
    const CTrPlLayout ours = L::Measure(L::TemplateRow());
    EXPECT_EQ(ours.rowStep, 22 + 22 / 4);
    for (int kind = 1; kind < L::kKinds; ++kind) {
        const STrPlEntry& entry = ours.entries[size_t(kind)];
        EXPECT_GT(entry.width, 0) << kind;
        EXPECT_LE(entry.x + entry.width, ours.firstRow.Width()) << kind;
        if (kind != L::KindNameEdit && kind != L::KindStaffName) {
            const STrPlEntry& before = ours.entries[size_t(kind - 1)];
            EXPECT_GE(entry.x, before.x + before.width) << kind;
        }
    }
    EXPECT_EQ(ours.entries[L::KindNameEdit].x, ours.entries[L::KindNameLabel].x);
    EXPECT_EQ(ours.entries[L::KindStaffName].x, ours.entries[L::KindNameLabel].x);
}

TEST(TrackStripsLayoutTest, EachKindOfControlHasItsPlaceInTheRow) {
    // A row 20 high: combo fields 16 high, sliders (140 + 4) / 8 = 18, both centred on the row's centre 110.
    const STrPlRect row{100, 100, 900, 120};
    struct SCase {
        int kind;
        int x, width;
        STrPlRect expected;
    } cases[] = {
        {L::KindNumber, 0, 24, {100, 102, 124, 122}},      // a text 2 pixels down
        {L::KindChannelBox, 30, 20, {130, 100, 150, 120}}, // the full row height
        {L::KindNameEdit, 60, 100, {160, 102, 260, 122}},  // at the name label's place
        {L::KindStaffName, 60, 100, {160, 102, 260, 118}}, // 4 × 20 / 5 = 16
        {L::KindLock, 200, 16, {300, 102, 316, 118}},      // a 16-pixel square in the middle
        {L::KindMute, 220, 30, {325, 100, 345, 120}},      // wider than high: a 20-pixel square
        {L::KindVolume, 300, 90, {400, 101, 490, 119}},    // 18 high
        {L::KindPanText, 400, 24, {500, 102, 524, 122}},   // 2 pixels down
        {L::KindTransposition, 500, 40, {600, 102, 640, 118}},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(L::ControlRect(row, {c.kind, c.kind, c.x, c.width}), c.expected) << c.kind;
    EXPECT_EQ(L::ComboHeight(18), 14);
    EXPECT_EQ(L::SliderHeight(18), 16);
}

TEST(TrackStripsLayoutTest, RowsAreNumberedByTrackAndWithThreePartsByPartToo) {
    EXPECT_EQ(L::RowNumberText(0, 1, 1), "1");
    EXPECT_EQ(L::RowNumberText(1, 2, 2), "2");
    EXPECT_EQ(L::RowNumberText(0, 1, 3), "1:1");
    EXPECT_EQ(L::RowNumberText(0, 2, 3), "1:2");
    EXPECT_EQ(L::RowNumberText(1, 1, 3), "2:1");
    EXPECT_EQ(L::RowNumberText(11, 0, 12), "12:0");
}

TEST(TrackStripsLayoutTest, RowsOfOneTrackShareABandAndBandsAlternate) {
    const STrPlRect client{0, 0, 500, 300};
    int a = 0, b = 0, c = 0;
    // Rows 18 high every 27 pixels from 4: four of track a, one of b, two of c.
    std::vector<STrPlRowPlace> rows;
    const void* tracks[] = {&a, &a, &a, &a, &b, &c, &c};
    for (int i = 0; i < 7; ++i)
        rows.push_back({tracks[i], {6, 4 + 27 * i, 700, 22 + 27 * i}});
    const STrPlBackground background = L::ComputeBackground(rows, client, 0);
    ASSERT_EQ(background.bands.size(), 3u);
    // Band a from the content's top to (bottom of row 3 + 2 × top of row 4) / 3 = (103 + 2 × 112) / 3 = 109.
    EXPECT_EQ(background.bands[0].rect, (STrPlRect{0, 0, 500, 109}));
    EXPECT_EQ(background.bands[1].rect, (STrPlRect{0, 109, 500, (130 + 2 * 139) / 3}));
    // The last band reaches below its last row by the last meeting gap (136 - 130 = 6).
    EXPECT_EQ(background.bands[2].rect, (STrPlRect{0, 136, 500, 184 + 6}));
    EXPECT_EQ(background.bands[0].brush, 0);
    EXPECT_EQ(background.bands[1].brush, 1);
    EXPECT_EQ(background.bands[2].brush, 0);
    EXPECT_EQ(background.rowBrush, (std::vector<int>{0, 0, 0, 0, 1, 0, 0}));
    // Below: the brush the last band did not use.
    EXPECT_EQ(background.rest, (STrPlRect{0, 190, 500, 300}));
    EXPECT_EQ(background.restBrush, 1);

    // One track: one light band 5 pixels below its last row, dark below; scrolled content moves the band.
    rows.resize(4);
    const STrPlBackground one = L::ComputeBackground(rows, client, -27);
    ASSERT_EQ(one.bands.size(), 1u);
    EXPECT_EQ(one.bands[0].rect, (STrPlRect{0, -27, 500, 103 + 5}));
    EXPECT_EQ(one.restBrush, 1);

    // No rows: the whole client area in the dark brush.
    const STrPlBackground none = L::ComputeBackground({}, client, 0);
    EXPECT_TRUE(none.bands.empty());
    EXPECT_EQ(none.rest, client);
    EXPECT_EQ(none.restBrush, 1);
}

TEST(TrackStripsLayoutTest, TheWindowScrollsByRowsDownAndByTensOfPixelsAcross) {
    // Vertical: row step 27, maximum 200.
    struct SCase {
        int code, pos, current, expected;
    };
    const SCase vertical[] = {
        {L::LineDown, 0, 0, 27},    {L::LineUp, 0, 27, 0},
        {L::LineUp, 0, 10, 0},      {L::PageDown, 0, 0, 135},
        {L::PageDown, 0, 100, 200}, {L::PageUp, 0, 150, 15},
        {L::Top, 0, 150, 0},        {L::Bottom, 0, 0, 200},
        {L::ThumbTrack, 77, 0, 77}, {L::ThumbPosition, 500, 0, 200},
        {L::EndScroll, 5, 40, 40},
    };
    for (const SCase& c : vertical)
        EXPECT_EQ(L::VerticalScrollTarget(c.code, c.pos, c.current, 200, 27), c.expected) << c.code;
    // Nothing to scroll when everything fits.
    EXPECT_EQ(L::VerticalScrollTarget(L::LineDown, 0, 0, 0, 27), 0);

    const SCase horizontal[] = {
        {L::LineDown, 0, 0, 10},
        {L::LineUp, 0, 5, 0},
        {L::PageDown, 0, 0, 100},
        {L::PageUp, 0, 150, 50},
        {L::Bottom, 0, 0, 234},
        {L::Top, 0, 90, 0},
        // The thumb moves in whole steps of 10 from where the content stands.
        {L::ThumbTrack, 37, 0, 30},
        {L::ThumbTrack, 37, 30, 30},
        {L::ThumbPosition, 12, 40, 20},
        {L::ThumbTrack, 234, 0, 230},
    };
    for (const SCase& c : horizontal)
        EXPECT_EQ(L::HorizontalScrollTarget(c.code, c.pos, c.current, 234), c.expected)
            << c.code << " " << c.pos << " " << c.current;
    EXPECT_EQ(L::ScrollMaximum(300, 200), 100);
    EXPECT_EQ(L::ScrollMaximum(100, 200), 0);
}

TEST(TrackStripsLayoutTest, VolumeAndPanStepWithinTheirRangeAndCommitOnlySomeCodesWhileStopped) {
    struct SCase {
        int code, pos, current, expected;
        bool commits;
    } cases[] = {
        {L::LineUp, 0, 0, 0, true},          {L::LineUp, 0, 64, 63, true},
        {L::LineDown, 0, 127, 127, true},    {L::LineDown, 0, 64, 65, true},
        {L::PageUp, 0, 5, 0, false},         {L::PageDown, 0, 120, 127, false},
        {L::PageDown, 0, 100, 110, false},   {L::ThumbTrack, 90, 0, 90, false},
        {L::ThumbPosition, 91, 0, 91, true}, {L::ThumbPosition, 300, 0, 127, true},
        {L::Top, 0, 64, 0, false},           {L::Bottom, 0, 64, 127, false},
        {L::EndScroll, 0, 64, 64, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(L::SliderValue(c.code, c.pos, c.current), c.expected) << c.code << " " << c.current;
        EXPECT_EQ(L::CommitsWhenStopped(c.code), c.commits) << c.code;
    }
}

} // namespace

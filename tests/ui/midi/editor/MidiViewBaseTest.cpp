// The MIDI view base: layout of rows and cells, coordinates, zoom and drawing, on a small view with one row
// per track.

#include <QColor>
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MidiViewTestTools.h"
#include "midi/model/MidiHints.h"
#include "midi/playback/PlayHighlight.h"
#include "platform/RecordingDrawContext.h"

namespace {

class MidiViewBaseTest : public ::testing::Test {
protected:
    void Open(const std::vector<int>& barsPerSystem, int tracks = 3) {
        part = document.AddPart(tracks, barsPerSystem);
        view.SetDocument(&document);
        ShowView(view, 600, 300);
        view.OnInitialUpdate();
    }
    QColor Pixel(const QImage& image, int x, int y) const { return image.pixelColor(x, y); }

    CMidiViewTestDocument document;
    CTestMidiView view;
    CMidiPart* part = nullptr;
};

TEST_F(MidiViewBaseTest, AViewWithoutPartDrawsOnlyTheWhiteRulerAndHeaderColumnWithTheirFrames) {
    view.SetDocument(&document);
    ShowView(view, 400, 200);
    view.OnInitialUpdate();
    ASSERT_EQ(view.GetPart(), nullptr);
    CRecordingDrawContext dc;
    view.Paint(dc);
    EXPECT_EQ(dc.CountOf(DrawCall::Kind::TextOut), 0u);
    EXPECT_EQ(dc.CountOf(DrawCall::Kind::Line), 0u);
    for (const DrawCall& call : dc.CallsOf(DrawCall::Kind::FillRect)) {
        const bool empty = call.rect.right <= call.rect.left || call.rect.bottom <= call.rect.top;
        EXPECT_TRUE(empty || call.brush == MakeColorRef(255, 255, 255))
            << call.rect.left << "," << call.rect.top;
    }
    EXPECT_EQ(dc.CountOf(DrawCall::Kind::FrameRect), 3u);
    const QImage image = PaintView(view);
    EXPECT_EQ(Pixel(image, 200, 100), QColor(255, 255, 255));
    EXPECT_EQ(Pixel(image, 10, 100), QColor(255, 255, 255));
}

TEST_F(MidiViewBaseTest, ASystemOfThreeBarsGivesThreeCellsPerRowSharingOneMeasureAndTheRulerCountsOn) {
    Open({3});
    ASSERT_EQ(view.GetPart(), part);
    const auto& rows = view.GetRows();
    ASSERT_EQ(rows.size(), 3u);
    for (int row = 0; row < 3; ++row) {
        ASSERT_EQ(rows[size_t(row)].size(), 3u);
        for (int bar = 0; bar < 3; ++bar) {
            const CMidiMeasureRect& cell = *rows[size_t(row)][size_t(bar)];
            EXPECT_EQ(cell.GetMeasure(), part->GetSystem(0)->GetMeasure(row));
            EXPECT_EQ(cell.left, bar * 480);
            EXPECT_EQ(cell.right, bar * 480 + 480);
            EXPECT_EQ(cell.top, row * 100);
            EXPECT_EQ(cell.bottom, row * 100 + 100);
        }
    }
    // 480 ticks at 0.175 pixels are 84 pixels: the ruler numbers the three bars and goes on past them.
    CRecordingDrawContext dc;
    view.Paint(dc);
    const int visibleBars = (view.GetClientWidth() - view.GetHeaderWidth()) / 84 + 1;
    ASSERT_GT(visibleBars, 4);
    for (int number = 1; number <= visibleBars; ++number)
        EXPECT_EQ(dc.TextCalls(Utf8ToCodePoints(std::to_string(number))).size(), 1u) << number;
    const auto four = dc.TextCalls(U"4");
    ASSERT_EQ(four.size(), 1u);
    // Recorded in the ruler's coordinates: document pixels across.
    EXPECT_NEAR(four[0].rect.left, 84 * 3 + 42, 1);
    SavePicture(PaintView(view), "midi-view-three-bars.png");
}

} // namespace

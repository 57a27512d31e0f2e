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

// Opens a small MIDI view on a test document and checks its cells, ruler, zoom, position lines and
// hovered note. Open builds the part first, then attaches the document, shows the view and runs
// its initial update, so the layout already has systems to work on. Drawing is checked in two
// ways: a recording context lists the draw calls, and a painted image gives the pixels that
// result. The document is declared before the view, so the view is destroyed first.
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
    // Empty and inverted rectangles cover no pixels, so their brush colour does not matter; any
    // other fill has to be white.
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
            // A measure belongs to one track and one system, not to one bar. The three cells of a
            // row therefore point at the same measure and differ only in the 480 ticks they cut
            // out of it: bar 1 covers 480 to 960.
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
    // The integer division counts the whole bars that fit beside the header, and the added one
    // stands for the bar after them, which is cut off at the right edge: 500 pixels would give 5 +
    // 1 = 6.
    const int visibleBars = (view.GetClientWidth() - view.GetHeaderWidth()) / 84 + 1;
    ASSERT_GT(visibleBars, 4);
    for (int number = 1; number <= visibleBars; ++number)
        EXPECT_EQ(dc.TextCalls(Utf8ToCodePoints(std::to_string(number))).size(), 1u) << number;
    // The part ends after bar 3, at 252 pixels, so bar 4 exists only in the ruler. Its number is
    // expected half a bar further on, at 252 + 42 = 294.
    const auto four = dc.TextCalls(U"4");
    ASSERT_EQ(four.size(), 1u);
    // Recorded in the ruler's coordinates: document pixels across.
    EXPECT_NEAR(four[0].rect.left, 84 * 3 + 42, 1);
    SavePicture(PaintView(view), "midi-view-three-bars.png");
}

} // namespace

namespace {

TEST_F(MidiViewBaseTest, SizesAndZoomsAreKeptInsideTheirLimits) {
    Open({4});
    // Sizes below the minimum, negative ones included, are raised to 5 instead of being refused.
    view.SetRulerHeight(3);
    view.SetHeaderWidth(-10);
    EXPECT_EQ(view.GetRulerHeight(), 5);
    EXPECT_EQ(view.GetHeaderWidth(), 5);
    // The first two cases go past the limits at either end: 0.01 to 400 across and 0.1 to 100
    // down. The third lies inside them and must come through unchanged.
    const struct {
        double x, y, expectedX, expectedY;
    } cases[] = {{0.001, 0.01, 0.01, 0.1}, {1000, 500, 400, 100}, {2, 3, 2, 3}};
    for (const auto& c : cases) {
        view.SetZoom(c.x, c.y);
        EXPECT_DOUBLE_EQ(view.GetZoomX(), c.expectedX);
        EXPECT_DOUBLE_EQ(view.GetZoomY(), c.expectedY);
    }
}

TEST_F(MidiViewBaseTest, ZoomingInTwiceAndOutTwiceComesBackToTheSamePlace) {
    // Sixty bars and twelve rows leave plenty of room around the scrolled position, so the scroll
    // limits do not push the centre away while zooming.
    Open({60}, 12);
    view.SetZoom(0.5, 1.0);
    view.ScrollHorz(5, 3000);
    view.ScrollVert(5, 200);
    const DcRect area = view.GetDataArea();
    const QPoint centre((area.left + area.right) / 2, (area.top + area.bottom) / 2);
    const QPoint before = view.ClientToDoc(centre);
    view.ZoomIn();
    EXPECT_DOUBLE_EQ(view.GetZoomX(), 1.0);
    // At zoom 0.5 one pixel spans two ticks, so converting a client point to ticks and back can be
    // off by that much.
    EXPECT_NEAR(view.ClientToDoc(centre).x(), before.x(), 2);
    view.ZoomIn();
    view.ZoomOut();
    view.ZoomOut();
    EXPECT_DOUBLE_EQ(view.GetZoomX(), 0.5);
    EXPECT_DOUBLE_EQ(view.GetZoomY(), 1.0);
    const QPoint after = view.ClientToDoc(centre);
    EXPECT_NEAR(after.x(), before.x(), 2);
    EXPECT_NEAR(after.y(), before.y(), 2);
}

TEST_F(MidiViewBaseTest, TheStartPositionIsARedLineAndThePlayPositionFollowsPlayback) {
    Open({2, 3});
    document.midi.SetPlayStartTime(0);
    CRecordingDrawContext dc;
    view.Paint(dc);
    const DcPen red{MakeColorRef(255, 0, 0), 0, PenStyle::Solid};
    // The checks inside the loop would pass if no red line were drawn at all; the count makes sure
    // there is exactly one.
    int redLines = 0;
    for (const DrawCall& line : dc.CallsOf(DrawCall::Kind::Line))
        if (line.pen == red) {
            ++redLines;
            EXPECT_EQ(line.rect.left, view.GetRows()[0][0]->left);
            EXPECT_EQ(line.rect.right, 0);
        }
    EXPECT_EQ(redLines, 1);
    QImage image = PaintView(view);
    EXPECT_EQ(Pixel(image, view.GetHeaderWidth(), view.GetRulerHeight() + 40), QColor(255, 0, 0));

    CPlayTimeHint hint;
    hint.midi = &document.midi;
    // There is one position per part, in ticks from the start of the part. The first system holds
    // 2 bars, or 960 ticks, so 1000 lies 40 ticks into the second system.
    hint.partPositions = {1000};
    hint.playing = true;
    document.UpdateMidiViews(kHintPlayTime, &hint);
    EXPECT_EQ(view.GetPlayPosition(), 1000);
    image = PaintView(view);
    const int lineX = view.DocToClient(QPoint(1000, 0)).x();
    // Drawn by exclusive or: green on white, its inverse mixed with the data background.
    const QColor onBackground(31, 191, 175);
    // The inverse of (0, 160, 128) is (255, 95, 127). Combined by exclusive or with a background
    // of (224, 224, 208) it gives (31, 191, 175), so a change of either colour changes this value.
    // The next check looks at the ruler, where the ground is white.
    EXPECT_EQ(Pixel(image, lineX, view.GetRulerHeight() + 40), onBackground);
    EXPECT_EQ(Pixel(image, lineX, 2), QColor(0, 160, 128));
    SavePicture(image, "midi-view-play-position.png");
    // Stopped: nothing plays, so the reset takes the line away.
    document.UpdateMidiViews(kHintTransportReset, nullptr);
    // A play position of -1 means that there is none. It cannot be mistaken for tick 0, which is a
    // real position.
    EXPECT_EQ(view.GetPlayPosition(), -1);
    image = PaintView(view);
    EXPECT_NE(Pixel(image, lineX, view.GetRulerHeight() + 40), onBackground);
}

TEST_F(MidiViewBaseTest, ARemovedPartGivesWayToTheNextOneAndAHoveredNoteStaysHovered) {
    Open({2});
    CMidiPart* second = document.AddPart(2, {1});
    CMidiNote* note = document.AddNote(part, 1, 100, 200);
    // The note was added after the view had built its cells, so they must be rebuilt before
    // FindRect can find a bar for it.
    view.OnUpdate(nullptr, kHintMidiRebuild, nullptr);
    CMidiRect* rect = view.FindRect(note);
    ASSERT_NE(rect, nullptr);
    // The note bar of track 1 lies 20 to 80 units into the second row.
    view.OnSetCursor(view.DocToClient(QPoint(150, 150)));
    EXPECT_EQ(view.GetHoverItem(), rect);
    // After the rebuild the hovered item is compared by its note, not with the earlier rect
    // pointer, which need not outlive the rebuild. A highlight count of 1 shows that hovering was
    // carried over without being counted twice.
    view.OnUpdate(nullptr, kHintMidiRebuild, nullptr);
    ASSERT_NE(view.GetHoverItem(), nullptr);
    EXPECT_EQ(view.GetHoverItem()->GetEvent(), note);
    EXPECT_EQ(view.GetHoverItem()->GetHighlightCount(), 1);
    // Resetting the returned owner destroys the part, so neither part nor note may be used from
    // here on. The view has to have let go of both by itself, as the test sends it no update.
    document.midi.RemovePart(part).reset();
    EXPECT_EQ(view.GetPart(), second);
    EXPECT_EQ(view.GetRows().size(), 2u);
}

} // namespace

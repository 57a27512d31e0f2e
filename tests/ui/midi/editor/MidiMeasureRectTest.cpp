// Measure cells and the rectangles of their events: hits, tie chains, the repeat sign and clean-up.

#include <QFontDatabase>
#include <memory>

#include <gtest/gtest.h>

#include "MidiViewTestTools.h"
#include "platform/RecordingDrawContext.h"

namespace {

// Puts one note in each of three bars, wraps each in a view cell holding one rectangle, and checks
// what cells and rectangles do together. A test calls Cell to build what it needs, then reaches
// the rectangles through RectOf, links them into chains, draws into a recorder or an image, or
// deletes cells. The view is shared: it maps a note to its rectangle, and the tests read that map
// before and after a cell goes.
class MidiMeasureRectTest : public ::testing::Test {
protected:
    void SetUp() override {
        part = document.AddPart(2, {1, 1, 1});
        view.SetDocument(&document);
        for (int i = 0; i < 3; ++i)
            notes[i] = document.AddNote(part, 1, 480 * i, 480);
    }
    // A cell of the view for bar i with one rectangle for note i.
    CMidiMeasureRect& Cell(int i) {
        auto cell = std::make_unique<CMidiMeasureRect>(part->GetSystem(i)->GetMeasure(1), &view, 480 * i, 0,
                                                       480 * i + 480, 100);
        // The rectangle's ticks count from the cell's left edge, so 0 to 480 fills the bar
        // whichever bar it is.
        cell->AddRect(std::make_unique<CMidiRect>(notes[i], 0, 20, 480, 80));
        cells.push_back(std::move(cell));
        // The cells live on the heap, so this reference stays valid when a later call makes the
        // vector grow.
        return *cells.back();
    }
    // The index is the order of the Cell calls, not the bar: after a lone Cell(1) its rectangle is
    // RectOf(0).
    CMidiRect* RectOf(int i) { return cells[size_t(i)]->GetRects()[0].get(); }

    CMidiViewTestDocument document;
    CTestMidiView view;
    CMidiPart* part = nullptr;
    CMidiNote* notes[3] = {};
    // Declared last so that the cells are destroyed first, while the view and the document they
    // point to still exist.
    std::vector<std::unique_ptr<CMidiMeasureRect>> cells;
};

TEST_F(MidiMeasureRectTest, AHitOnTheRightOrBottomEdgeCounts) {
    CMidiMeasureRect& cell = Cell(1);
    CMidiRect* rect = cell.GetRects()[0].get();
    EXPECT_EQ(rect->GetCell(), &cell);
    EXPECT_EQ(view.FindRect(notes[1]), rect);
    // At 0.5 pixels per tick and 1 pixel per unit the cell starts at x 240; the rectangle covers 240-480
    // across and 20-80 down.
    const struct {
        int32_t x, y;
        bool hit;
    } cases[] = {{480, 50, true},  {360, 80, true},  {240, 20, true},
                 {481, 50, false}, {360, 81, false}, {239, 50, false}};
    for (const auto& c : cases)
        EXPECT_EQ(cell.HitTest(c.x, c.y, 0.5, 1.0) == rect, c.hit) << c.x << "," << c.y;
    // The cell ends at tick 960, which is x 480 at this scale, and its right edge belongs to it as
    // well.
    EXPECT_TRUE(cell.Contains(480, 100, 0.5, 1.0));
    EXPECT_FALSE(cell.Contains(481, 100, 0.5, 1.0));
}

TEST_F(MidiMeasureRectTest, ATieChainHighlightsAsOneAndNeverCountsBelowZero) {
    Cell(0);
    Cell(1);
    Cell(2);
    RectOf(0)->SetNextPiece(RectOf(1));
    // One link is set from its left piece and the other from its right, so each setter has to fill
    // in the opposite side too.
    RectOf(2)->SetPreviousPiece(RectOf(1));
    EXPECT_EQ(RectOf(1)->GetPreviousPiece(), RectOf(0));
    EXPECT_EQ(RectOf(1)->GetNextPiece(), RectOf(2));
    RectOf(1)->Highlight(true);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(RectOf(i)->GetHighlightCount(), 1) << i;
    CRecordingDrawContext dc;
    cells[0]->Draw(dc, 1.0, 1.0);
    ASSERT_EQ(dc.CountOf(DrawCall::Kind::FillRect), 1u);
    EXPECT_EQ(dc.CallsOf(DrawCall::Kind::FillRect)[0].brush, MakeColorRef(0, 255, 0));
    RectOf(1)->Highlight(false);
    // A second switch-off at count 0 must leave 0; at -1 the next highlight would only bring the
    // piece back to 0.
    RectOf(1)->Highlight(false);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(RectOf(i)->GetHighlightCount(), 0) << i;
    // The chain's bounds run from the first piece to the last.
    const DcRect bounds = RectOf(1)->GetBounds();
    EXPECT_EQ(bounds, (DcRect{0, 20, 1440, 80}));
    // A ring is walked once.
    RectOf(2)->SetNextPiece(RectOf(0));
    // Each piece must gain exactly one, so the walk has to stop on returning to its starting
    // piece.
    RectOf(0)->Highlight(true);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(RectOf(i)->GetHighlightCount(), 1) << i;
}

TEST_F(MidiMeasureRectTest, RelinkingLeavesNoOneSidedLink) {
    Cell(0);
    Cell(1);
    Cell(2);
    RectOf(0)->SetNextPiece(RectOf(2));
    // Piece 2 can have only one previous piece, so taking it over must also clear piece 0's next
    // link.
    RectOf(1)->SetNextPiece(RectOf(2));
    EXPECT_EQ(RectOf(0)->GetNextPiece(), nullptr);
    EXPECT_EQ(RectOf(2)->GetPreviousPiece(), RectOf(1));
}

TEST_F(MidiMeasureRectTest, ACellOfARepeatedMeasureShowsOnlyTheSign) {
    static const int font = QFontDatabase::addApplicationFont(QUILLORA_MUSIC_FONT);
    ASSERT_GE(font, 0);
    CMidiMeasureRect& cell = Cell(1);
    cell.GetMeasure()->SetRepeatLast(true);
    CRecordingDrawContext dc;
    cell.Draw(dc, 0.5, 1.0);
    EXPECT_EQ(dc.CountOf(DrawCall::Kind::FillRect), 0u);
    ASSERT_EQ(dc.CountOf(DrawCall::Kind::TextOut), 1u);
    const DrawCall sign = dc.CallsOf(DrawCall::Kind::TextOut)[0];
    // The sign is placed at the middle of the cell: half of its 240 pixels across and half of its
    // 100 down.
    EXPECT_EQ(sign.rect.left, 240 + 120);
    EXPECT_EQ(sign.rect.top, 50);

    QImage image(500, 120, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the image is saved.
        QPainter painter(&image);
        CQtDrawContext qt(painter, false);
        cell.Draw(qt, 0.5, 1.0);
        cell.GetMeasure()->SetRepeatLast(false);
        Cell(0).Draw(qt, 0.5, 1.0);
    }
    SavePicture(image, "midi-cell-repeat-sign.png");
}

TEST_F(MidiMeasureRectTest, DeletingACellUnlinksItsPiecesAndClearsTheEventRecords) {
    Cell(0);
    Cell(1);
    Cell(2);
    RectOf(0)->SetNextPiece(RectOf(1));
    RectOf(1)->SetNextPiece(RectOf(2));
    // Deleting the middle cell clears both neighbours' links to it and does not join pieces 0 and
    // 2 to each other.
    cells[1].reset();
    EXPECT_EQ(RectOf(0)->GetNextPiece(), nullptr);
    EXPECT_EQ(RectOf(2)->GetPreviousPiece(), nullptr);
    EXPECT_EQ(view.FindRect(notes[1]), nullptr);
    EXPECT_EQ(view.FindRect(notes[0]), RectOf(0));
    // An event destroyed under a cell leaves a rectangle that no longer names it.
    notes[2]->DeleteFromMeasure();
    EXPECT_EQ(RectOf(2)->GetEvent(), nullptr);
    // Clearing must also cope with a rectangle whose event is already null.
    cells[2]->ClearRects();
    EXPECT_TRUE(cells[2]->GetRects().empty());
}

} // namespace

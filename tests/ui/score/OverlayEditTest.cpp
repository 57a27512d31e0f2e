// The editor's velocity and tempo drags on the layout fixture, as undo steps through a real transaction, and
// a picture of a staff with the velocity overlay on for a person to look at.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include <QFontDatabase>
#include <QImage>
#include <QPainter>

#include "platform/RecordingDrawContext.h"
#include "platform/qt/QtDrawContext.h"
#include "score/layout/LayoutEditor.h"
#include "score/layout/OverlayMark.h"
#include "score/layout/PageTemplate.h"
#include "score/layout/PainterSettings.h"
#include "score/layout/ScorePage.h"
#include "score/layout/StaffLine.h"
#include "score/layout/SystemLine.h"
#include "score/model/TempoMarkChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/structure/ScoreFile.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "tests/score/layout/OverlayLayoutEditor.h"
#include "tests/score/spanning/SpanningDrawingFixture.h"
#include "tests/score/structure/ScoreBytes.h"
#include "tests/ui/score/QuietEditorView.h"
#include "ui/score/PaletteManager.h"
#include "ui/score/ScoreEditor.h"

namespace {

namespace fs = std::filesystem;

// Staff position words on the editor's current staff.
constexpr int32_t Word(int32_t step) {
    // The step is biased by 0x8000, so steps below zero stay positive in the low sixteen bits:
    // Word(0) is 0x88000, Word(20) is 0x88014 and Word(-1) is 0x87FFF.
    return 0x80000 | (0x8000 + step);
}

// An undo label for the test's own groups.
constexpr uint32_t kLabel = 63503;

// Member order matters: the transaction and the editor hold pointers to the members above them, so
// those must be constructed first and destroyed last.
struct OverlayEditFixture : ::testing::Test {
    FixtureScore fixture;
    COperationHistory history;
    COperationTransaction transaction{&fixture, &history, &fixture.counter};
    CQuietEditorView view;
    CPaletteManager palette;
    CScoreEditor editor{fixture.score.get(), &transaction, &view};
    CStaffLine* treble = nullptr;

    // Brings the editor to the state a real drag starts from: laid out, drawn once, in select mode
    // and with a current staff line. The tests call the drag methods directly, so nothing else
    // sets this up.
    void SetUp() override {
        history.SetOwner(&fixture);
        editor.SetPalette(&palette);
        editor.SetZoom(100);
        ASSERT_TRUE(editor.RefreshLayoutState());
        CRecordingDrawContext screen;
        // Drawn before the painter's page records are read below, since the pointer position is
        // worked out from them.
        editor.DrawScore(screen, tagLayoutRect{});
        palette.SetToolMode(CPaletteManager::ModeSelect);
        // The mode is set on the shared palette manager as well as on the fixture's own.
        CPaletteManager::Get().SetToolMode(CPaletteManager::ModeSelect);
        // The pointer over the first staff makes it the editor's current staff line.
        const PainterStaffRecord& staff = editor.GetPainter().GetPages()[0].staffs[0];
        // Aims at the middle of the staff both ways; a staff from 100 to 140 on the page gives y
        // 120.
        editor.OnMouseMove(staff.originX + staff.width / 2, (staff.topPageY + staff.bottomPageY) / 2, 0);
        treble = fixture.score->GetPage(0)->GetLine(0)->GetStaffLine(0);
        // Ties the editor's current line to the one whose marks the tests inspect; with another
        // line current, the later checks would look at the wrong staff.
        ASSERT_EQ(editor.GetCurrentStaffLine(), treble);
    }
    // The shared manager outlives the test, so select mode would leak into later tests; the
    // fixture's own palette needs no reset.
    void TearDown() override { CPaletteManager::Get().SetToolMode(CPaletteManager::ModeInsert); }
    // Sums the measure widths to give the right-hand end of a drag over the whole line; a line
    // without measures gives 0.
    int32_t LineWidth() const {
        int32_t width = 0;
        for (const CMeasure* measure : treble->GetMeasures())
            width += measure->GetWidth();
        return width;
    }
};

TEST_F(OverlayEditFixture, AVelocityDragIsOneUndoStepOfStoredVelocities) {
    const std::vector<uint8_t> before = SaveScoreBytes(*fixture.score);
    // Without a horizontal move nothing changes.
    EXPECT_FALSE(editor.SetVelocitiesAlongLine(500, Word(0), 500, Word(20)));
    // Both drags below fall between this Begin and End, which is why the history must hold one
    // step afterwards.
    transaction.Begin(kLabel);
    // Across the whole line above the scale's top: every chord there sounds at 127.
    EXPECT_TRUE(editor.SetVelocitiesAlongLine(0, Word(20), LineWidth(), Word(20)));
    // The same drag again finds every velocity already at its target and reports no change.
    EXPECT_FALSE(editor.SetVelocitiesAlongLine(0, Word(20), LineWidth(), Word(20)));
    transaction.End();
    // Without this check an empty mark list would let the loop below pass without testing
    // anything.
    ASSERT_FALSE(treble->GetVelocityMarks().empty());
    // The marks are indices into the line's pool; the chunk behind each record must be a vertical
    // event to have a velocity.
    for (int32_t index : treble->GetVelocityMarks()) {
        const auto* event =
            dynamic_cast<const CVerticalEventChunk*>(treble->GetVelocityMarkPool()->GetRecord(index)->chunk);
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(event->GetAverageVelocity(), 127);
    }
    ASSERT_EQ(history.GetCount(), 1);
    const std::vector<uint8_t> after = SaveScoreBytes(*fixture.score);
    // Shows that the drag reached the saved data; otherwise the undo comparison would hold
    // trivially.
    EXPECT_NE(after, before);
    history.Undo();
    EXPECT_EQ(SaveScoreBytes(*fixture.score), before);
    history.Redo();
    EXPECT_EQ(SaveScoreBytes(*fixture.score), after);
}

TEST_F(OverlayEditFixture, ATempoDragRemovesTheMarksItPassesAndRebuildsTheGraph) {
    // Has no history, so inserting the mark leaves no undo step and the count of 1 below belongs
    // to the drag alone.
    COperationTransaction direct(&fixture, nullptr, &fixture.counter);
    CTempoMarkChunk* mark = InsertTempoMark(&direct, fixture.Measure(1, 0), 0x2000, ++fixture.counter);
    ASSERT_NE(mark, nullptr);
    mark->SetTempo(4, 0, 90, false);
    treble->BuildTempoMarks();
    ASSERT_EQ(treble->GetTempoMarks().size(), 1u);
    const int32_t x = treble->GetTempoMarkPool()->GetRecord(treble->GetTempoMarks()[0])->left;
    // Taken with the mark already in place, so undo has to restore the mark to match these bytes.
    const std::vector<uint8_t> before = SaveScoreBytes(*fixture.score);
    transaction.Begin(kLabel);
    // A stretch that ends just before the mark keeps it; one that reaches it removes it.
    EXPECT_FALSE(editor.SetTempoAlongLine(0, x - 1, Word(4)));
    EXPECT_TRUE(editor.SetTempoAlongLine(x - 1, x, Word(4)));
    transaction.End();
    // The test does not call BuildTempoMarks again; the drag itself must leave the list rebuilt
    // and without the removed mark.
    EXPECT_TRUE(treble->AreTempoMarksBuilt());
    EXPECT_TRUE(treble->GetTempoMarks().empty());
    ASSERT_EQ(history.GetCount(), 1);
    history.Undo();
    EXPECT_EQ(SaveScoreBytes(*fixture.score), before);
}

TEST(VelocityOverlayPicture, ShowsGreenBarsOverTheStaves) {
    // Static, so the font is registered once per process even when the test is repeated.
    static const int font = QFontDatabase::addApplicationFont(QUILLORA_MUSIC_FONT);
    (void)font;
    ChordDrawingFixture fixture;
    RegisterScoreColourSettings(fixture.settings);
    // A crescendo over the first line, and a few chords set louder or softer by hand.
    CHairpinChunkData* crescendo =
        CreateHairpin(nullptr, fixture.Measure(0, 0), 0x1000, fixture.Measure(2, 0), 0x7000,
                      CDynamicsChunkData::kTypeLouder);
    ASSERT_NE(crescendo, nullptr);
    crescendo->SetBeginVelocity(40);
    crescendo->SetEndVelocity(110);
    crescendo->SetBasePitch(0x087FFB00);
    COperationTransaction direct(&fixture, nullptr, &fixture.counter);
    // Runs on across the measures, so the velocities cycle 30, 55, 80, 105 and then 30 again
    // without restarting at a barline. Chunks that are not vertical events do not advance it.
    int n = 0;
    for (int column = 0; column < 3; ++column) {
        CMeasure* measure = fixture.Measure(column, 1);
        for (int i = 0; i < measure->GetChunkCount(); ++i)
            if (auto* event = dynamic_cast<CVerticalEventChunk*>(measure->GetChunk(i)))
                event->SetVelocityWithUndo(&direct, 30 + 25 * (n++ % 4));
    }
    fixture.Refresh();
    const double zoom = 2.2;
    CScorePainter painter;
    painter.GetFontCache().SetDocument(&fixture);
    painter.SetZoom(zoom);
    painter.SetProgramSettings(&fixture.settings);
    fixture.score->CollectPageLayouts(painter, kLayoutSingle);
    // Template units times zoom over 100 give pixels, plus 8 spare: a width of 10000 would become
    // 228.
    QImage page(int(CPageTemplate::kLetterWidth * zoom / 100) + 8,
                int(CPageTemplate::kLetterHeight * zoom / 100) + 8, QImage::Format_RGB32);
    // A new QImage has undefined contents, so it is filled before drawing.
    page.fill(Qt::white);
    OverlayLayoutEditor editor;
    editor.velocity = true;
    {
        // The inner block ends the QPainter before the image is copied from.
        QPainter qp(&page);
        CQtDrawContext dc(qp, false);
        painter.Begin(&dc, false, false);
        fixture.score->GetPage(0)->Draw(painter, 0, true, &editor);
        painter.End();
    }
    // The first printed system.
    const CSystemLine* line = fixture.score->GetPage(0)->GetLine(0);
    // The painter is begun again on a throwaway context, so staff records can be looked up without
    // touching the picture.
    CRecordingDrawContext unused;
    painter.Begin(&unused, false, false);
    painter.SetCurrentStaffLine(line->GetStaffLine(0));
    // Leaves 200 pixels above the first staff, stopping at the page edge: a topY of 150 gives 0.
    const int top = std::max(0, painter.GetCurrentStaffRecord()->topY - 200);
    painter.SetCurrentStaffLine(line->GetStaffLine(line->GetStaffLineCount() - 1));
    // Four spaces reach the bottom line of a five-line staff, and 70 pixels are added below: topY
    // 500 with spacing 10 gives 610, limited to the page height.
    const int bottom = std::min(page.height(), painter.GetCurrentStaffRecord()->topY +
                                                   4 * painter.GetCurrentStaffRecord()->spacing + 70);
    const QImage shot = page.copy(0, top, page.width(), bottom - top);
    const fs::path png = fs::path(QUILLORA_BUILD_DIR) / "velocity-overlay.png";
    ASSERT_TRUE(shot.save(QString::fromStdString(png.string())));
    std::printf("velocity overlay: %s\n", png.c_str());
    // Counts exact matches only. Format_RGB32 pixels read back fully opaque, as qRgb builds them,
    // so the comparison works; a pixel blended with another colour is not counted.
    int green = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            green += shot.pixel(x, y) == qRgb(0x00, 0xAA, 0x00) ? 1 : 0;
    EXPECT_GT(green, 100);
}

} // namespace

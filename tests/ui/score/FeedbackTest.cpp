// The editor's pointer feedback on the layout fixture: the ghost note of the insertion preview drawn by
// exclusive or into a back buffer, the stem-direction bits, the controller display, the tempo words' speeds
// and the one-click actions (picking a tool up, toggling a symbol's hidden state).

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/RecordingDrawContext.h"
#include "platform/qt/QtDrawContext.h"
#include "score/layout/ChunkHitRect.h"
#include "score/layout/LayoutRect.h"
#include "score/layout/NoteInsertPreview.h"
#include "score/layout/PainterSettings.h"
#include "score/layout/ScorePage.h"
#include "score/layout/StaffLine.h"
#include "score/layout/SystemLine.h"
#include "score/model/NoteChunk.h"
#include "score/model/PropertiesOwner.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/structure/ScoreFile.h"
#include "score/structure/Staff.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "tests/score/layout/FixtureScore.h"
#include "tests/score/structure/ScoreBytes.h"
#include "tests/ui/score/ImageDirectDC.h"
#include "ui/score/PaletteManager.h"
#include "ui/score/ScoreEditor.h"
#include "ui/score/ScoreEditorView.h"

#include <QImage>
#include <QPainter>

namespace {

constexpr uint32_t kQuarterTool = 16402;
constexpr uint32_t kClusterTool = 16409;
constexpr uint32_t kDotTool = 16432;
constexpr double kZoom = 2.0;

class CTempoSettings : public IPropertiesOwner {
public:
    CTempoSettings() {
        CreatePreferenceSet(false);
        RegisterScoreColourSettings(*this);
        // The tempo words' speeds are program settings.
        CreateSettingSet(false);
        for (int32_t id = 1053; id <= 1060; ++id)
            AddInt(id, false, 60 + id - 1053);
        AddInt(1067, false, 100);
    }
};

// A view whose back buffer is a picture of a window onto the canvas: direct drawing goes into it through the
// Qt backend, as the score view's does. It records the commands it is sent and posted and its cursor
// refreshes.
class CBufferView : public IScoreEditorView {
public:
    QImage buffer{800, 400, QImage::Format_RGB32};
    DcPoint origin;
    bool preview = false;
    int cursorRefreshes = 0;
    std::vector<uint32_t> sent;
    std::vector<uint32_t> posted;
    CTempoSettings settings;

    CBufferView() { buffer.fill(Qt::white); }
    bool IsImagePane() const override { return false; }
    bool IsInPrintPreview() const override { return preview; }
    IDrawContext* GetDirectDC() override { return m_direct.Open(buffer, origin); }
    void ReleaseDirectDC(IDrawContext*) override { m_direct.Close(); }
    void ShowPointerPosition(int32_t, int32_t) override {}
    void UpdateAllViews() override {}
    IPropertiesOwner* GetProgramSettings() const override { return const_cast<CTempoSettings*>(&settings); }
    int32_t GetDocumentSettingInt(int32_t) const override { return 0; }
    bool IsMidiPlaying() const override { return false; }
    void ScrollView(int32_t, int32_t) override {}
    void SendCommand(uint32_t id) override { sent.push_back(id); }
    void PostCommand(uint32_t id) override { posted.push_back(id); }
    void RefreshCursor() override { ++cursorRefreshes; }

    // A fresh picture of the score under the window, as a repaint draws it.
    void Repaint(CScoreEditor& editor) {
        buffer.fill(Qt::white);
        IDrawContext* dc = GetDirectDC();
        editor.DrawScore(*dc, tagLayoutRect{});
        ReleaseDirectDC(dc);
    }

private:
    CImageDirectDC m_direct;
};

struct FeedbackFixture : ::testing::Test {
    FixtureScore fixture;
    COperationHistory history;
    COperationTransaction transaction{&fixture, &history, &fixture.counter};
    CBufferView view;
    CPaletteManager palette;
    CScoreEditor editor{fixture.score.get(), &transaction, &view};

    void SetUp() override {
        history.SetOwner(&fixture);
        editor.SetPalette(&palette);
        editor.SetZoom(kZoom);
        ASSERT_TRUE(editor.RefreshLayoutState());
        CRecordingDrawContext screen;
        editor.DrawScore(screen, tagLayoutRect{});
        palette.SetToolMode(CPaletteManager::ModeInsert);
        palette.SetCurrentTool(kQuarterTool);
        // The window shows the middle of the first printed system's treble staff.
        const auto [x, y] = Device(Middle(0));
        view.origin = DcPoint{400 - x, 200 - y};
    }
    const PainterStaffRecord& Staff(size_t i) { return editor.GetPainter().GetPages()[0].staffs[i]; }
    // The middle of staff i of page 0: x in page units, y in device pixels.
    std::pair<int32_t, int32_t> Middle(size_t i) {
        const PainterStaffRecord& staff = Staff(i);
        return {staff.originX + staff.width / 2,
                staff.topY + (staff.topCode - staff.bottomCode) * staff.spacing / 4};
    }
    // Device pixels of a point given as page-unit x and device y.
    std::pair<int32_t, int32_t> Device(std::pair<int32_t, int32_t> point) {
        return {editor.GetPainter().Dev(point.first), point.second};
    }
    // The device y of a step of staff i (0 the bottom line).
    int32_t StepY(size_t i, int32_t step) {
        const PainterStaffRecord& staff = Staff(i);
        return staff.topY + (staff.topCode - (0x8000 + step)) * staff.spacing / 2;
    }
    // Moves the pointer as the view does: the preview first, then the hit tests and the stem bits.
    void MoveTo(int32_t canvasX, int32_t canvasY) { editor.OnMouseMove(canvasX, canvasY, 0); }
};

// ---- The preview itself

TEST_F(FeedbackFixture, TheGhostToggles_StaysNearTheStaffAndSkipsAsTold) {
    const CStaffLine* line = fixture.score->GetPage(0)->GetLine(0)->GetStaffLine(0);
    const QImage clean = view.buffer;
    CNoteInsertPreview preview(&editor.GetPainter());
    const int32_t x = Middle(0).first;
    auto drawFirst = [&](int32_t y) {
        preview.SetFirstPoint(x, y);
        IDrawContext* dc = view.GetDirectDC();
        preview.ShowFirst(dc, line->GetLeftX(), line, false);
        view.ReleaseDirectDC(dc);
    };
    preview.SetEnabled(true);
    preview.SetFirstSkip(0);
    // Two draws of the same point leave the picture as it was; one draw changes it.
    drawFirst(StepY(0, 9));
    EXPECT_NE(view.buffer, clean);
    drawFirst(StepY(0, 9));
    EXPECT_EQ(view.buffer, clean);
    // Both points with one pair of ShowBoth calls.
    preview.SetSecondPoint(x + 2000, StepY(0, -5));
    for (int i = 0; i < 2; ++i) {
        IDrawContext* dc = view.GetDirectDC();
        preview.ShowBoth(dc, line->GetLeftX(), line, false);
        view.ReleaseDirectDC(dc);
    }
    EXPECT_EQ(view.buffer, clean);
    EXPECT_EQ(preview.GetLastPosition(), 0x80000 | (0x8000 - 5));

    // Eleven steps above the top line are drawn (with ledger lines), twelve are not; so below the bottom.
    struct Case {
        int32_t step;
        bool drawn;
    } cases[] = {{8 + 11, true}, {8 + 12, false}, {-11, true}, {-12, false}};
    for (const Case& c : cases) {
        drawFirst(StepY(0, c.step));
        EXPECT_EQ(view.buffer != clean, c.drawn) << c.step;
        drawFirst(StepY(0, c.step));
    }
    EXPECT_EQ(view.buffer, clean);

    // With the first skip counter at 3 the next three draws of the first point are skipped, then it draws.
    preview.SetFirstSkip(3);
    for (int i = 0; i < 3; ++i) {
        drawFirst(StepY(0, 4));
        EXPECT_EQ(view.buffer, clean) << i;
        EXPECT_EQ(preview.GetFirstSkip(), 2 - i);
    }
    drawFirst(StepY(0, 4));
    EXPECT_NE(view.buffer, clean);
    drawFirst(StepY(0, 4));
    // A disabled preview draws nothing and keeps its counters.
    preview.SetEnabled(false);
    preview.SetFirstSkip(1);
    drawFirst(StepY(0, 4));
    EXPECT_EQ(view.buffer, clean);
    EXPECT_EQ(preview.GetFirstSkip(), 1);
}

TEST_F(FeedbackFixture, OnATablatureStaffTheGhostStaysOnTheLines) {
    COperationTransaction direct{&fixture, nullptr, &fixture.counter};
    ASSERT_TRUE(fixture.Grid()->GetStaff(0)->ConvertToTablature(&direct, 6, nullptr, false, nullptr));
    fixture.score->Relayout(nullptr);
    ASSERT_TRUE(editor.RefreshLayoutState());
    const CStaffLine* line = fixture.score->GetPage(0)->GetLine(0)->GetStaffLine(0);
    ASSERT_TRUE(line->IsTablature());
    const auto [x, y] = Device(Middle(0));
    view.origin = DcPoint{400 - x, 200 - y};
    const QImage clean = view.buffer;
    const PainterStaffRecord& staff = Staff(0);
    CNoteInsertPreview preview(&editor.GetPainter());
    preview.SetEnabled(true);
    preview.SetFirstSkip(0);
    const int32_t lines = (staff.topCode - staff.bottomCode) / 2 + 1;
    ASSERT_EQ(lines, 6);
    // On the top and the bottom line a ghost shows; a line's spacing beyond either, none.
    struct Case {
        int32_t y;
        bool drawn;
    } cases[] = {{staff.topY, true},
                 {staff.topY - staff.spacing, false},
                 {staff.topY + (lines - 1) * staff.spacing, true},
                 {staff.topY + lines * staff.spacing, false}};
    for (const Case& c : cases) {
        preview.SetFirstPoint(Middle(0).first, c.y);
        for (int i = 0; i < 2; ++i) {
            IDrawContext* dc = view.GetDirectDC();
            preview.ShowFirst(dc, line->GetLeftX(), line, true);
            view.ReleaseDirectDC(dc);
            if (i == 0) {
                EXPECT_EQ(view.buffer != clean, c.drawn) << c.y;
            }
        }
    }
    EXPECT_EQ(view.buffer, clean);
}

// ---- The preview as the pointer moves

TEST_F(FeedbackFixture, TheGhostFollowsThePointerAndLeavesNothingBehind) {
    view.Repaint(editor);
    const QImage clean = view.buffer;
    const auto [x, y] = Device(Middle(0));
    MoveTo(x, y);
    MoveTo(x + 10, StepY(0, 6));
    ASSERT_TRUE(editor.GetInsertionPreview().IsEnabled());
    EXPECT_NE(view.buffer, clean);
    // The ghost's position is the one note insertion uses.
    EXPECT_EQ(editor.GetInsertionPreview().GetLastPosition(), 0x80000 | 0x8006);
    // A repaint draws the ghost again where it stands, and the next moves still take it away whole.
    view.Repaint(editor);
    MoveTo(x + 30, StepY(0, 2));
    MoveTo(x + 40, StepY(0, 3));
    // Off the canvas: no ghost, and the picture is the clean one.
    MoveTo(-1, -1);
    EXPECT_FALSE(editor.GetInsertionPreview().IsEnabled());
    EXPECT_EQ(view.buffer, clean);
    // Another mode or a tool that is not a note value shows no ghost.
    palette.SetToolMode(CPaletteManager::ModeSelect);
    MoveTo(x, y);
    EXPECT_FALSE(editor.GetInsertionPreview().IsEnabled());
    palette.SetToolMode(CPaletteManager::ModeInsert);
    palette.SetCurrentTool(16456); // Barline
    MoveTo(x, y);
    EXPECT_FALSE(editor.GetInsertionPreview().IsEnabled());
    EXPECT_EQ(view.buffer, clean);
}

TEST_F(FeedbackFixture, OverAChordTheGhostSnapsAndClusterNeedsAChord) {
    CMeasure* measure = fixture.Measure(0, 0);
    CStemChunk* chord = nullptr;
    for (int i = 0; i < measure->GetChunkCount() && chord == nullptr; ++i) {
        if (measure->GetChunk(i)->GetTag() == MakeTag("vert"))
            chord = dynamic_cast<CStemChunk*>(
                static_cast<CVerticalEventChunk*>(measure->GetChunk(i))->GetVoiceChunk(0));
    }
    ASSERT_NE(chord, nullptr);
    CChunkHitRect* record = chord->GetFirstHitRect();
    ASSERT_NE(record, nullptr);
    CStaffLine* line = record->GetStaffLine();
    const auto [x, y] = Device(Middle(0));
    // The window shows the chord.
    const int32_t chordX = editor.GetPainter().Dev(line->GetLeftX() + record->GetX1());
    view.origin = DcPoint{400 - chordX, 200 - y};
    view.Repaint(editor);
    const QImage clean = view.buffer;

    // The chord under the pointer: the ghost stands 4 units left of its record.
    editor.MakeHitCurrent(record);
    editor.UpdateInsertionPreview(x, y);
    ASSERT_TRUE(editor.GetInsertionPreview().IsEnabled());
    EXPECT_EQ(editor.GetInsertionPreview().GetFirstX(), line->GetLeftX() + record->GetX1() - 4);
    EXPECT_NE(view.buffer, clean);

    // Cluster checked and nothing under the pointer: no ghost, and the one shown goes.
    palette.SetCurrentTool(kClusterTool);
    ASSERT_TRUE(palette.IsToolChecked(kClusterTool));
    ASSERT_TRUE(editor.RefreshLayoutState()); // drops the hit record
    ASSERT_EQ(editor.GetCurrentHitRect(), nullptr);
    editor.UpdateInsertionPreview(x, y);
    EXPECT_FALSE(editor.GetInsertionPreview().IsEnabled());
    EXPECT_EQ(editor.GetInsertionPreview().GetFirstSkip(), 1);
    EXPECT_EQ(view.buffer, clean);
    // Back over the chord the ghost shows again.
    editor.MakeHitCurrent(record);
    editor.UpdateInsertionPreview(x, y);
    EXPECT_TRUE(editor.GetInsertionPreview().IsEnabled());
    EXPECT_NE(view.buffer, clean);
}

// ---- Stem bits

TEST_F(FeedbackFixture, StemBitsFollowThePointerAndRefreshTheCursorOnlyOnAChange) {
    const int32_t x = Device(Middle(0)).first;
    struct Case {
        uint32_t invert;
        int32_t step;
        bool down;
        int refreshes;
    } cases[] = {
        {0, 5, false, 0}, // the starting word already has the bit clear
        {0, 4, true, 1},   {0, 4, true, 1},  {0, -3, true, 1}, {0, 5, false, 2},
        {0, 12, false, 2}, {1, 12, true, 3}, {1, 4, false, 4},
    };
    MoveTo(x, StepY(0, 4)); // finds the staff line
    palette.SetModeFlags(CPaletteManager::StemDirectionDown | CPaletteManager::StemDirectionInvert, 0);
    view.cursorRefreshes = 0;
    for (const Case& c : cases) {
        palette.SetModeFlags(CPaletteManager::StemDirectionInvert, c.invert);
        editor.UpdateStemBits(StepY(0, c.step));
        EXPECT_EQ((palette.GetToolMode() & CPaletteManager::StemDirectionDown) != 0, c.down)
            << c.invert << " " << c.step;
        EXPECT_EQ(view.cursorRefreshes, c.refreshes) << c.invert << " " << c.step;
    }
    // Zoom and Hand leave the bits alone.
    palette.SetToolMode(CPaletteManager::ModeZoom);
    editor.UpdateStemBits(StepY(0, 0));
    EXPECT_EQ(palette.GetToolMode(), CPaletteManager::ModeZoom);
}

// ---- Controller display and tempo words

TEST_F(FeedbackFixture, ControllerDisplayDecidesWhatMayBeEdited) {
    struct Case {
        bool tempo;
        int32_t display;
        bool velocityEditing, tempoEditing;
    } cases[] = {{false, 1, true, false},
                 {false, 0, false, false},
                 {true, 1, false, true},
                 {true, 0, false, false},
                 {false, 1, true, false}};
    for (const Case& c : cases) {
        if (c.tempo)
            editor.ShowTempo();
        else
            editor.ShowVelocity();
        editor.SetControllerDisplay(c.display);
        EXPECT_EQ(editor.GetControllerDisplay(), c.display);
        EXPECT_EQ(editor.IsVelocityEditing(), c.velocityEditing) << c.tempo << c.display;
        EXPECT_EQ(editor.IsTempoEditing(), c.tempoEditing) << c.tempo << c.display;
    }
    EXPECT_EQ(view.cursorRefreshes, 5);
    // With a graph to edit there is no ghost.
    editor.SetControllerDisplay(1);
    const auto [x, y] = Device(Middle(0));
    MoveTo(x, y);
    EXPECT_FALSE(editor.GetInsertionPreview().IsEnabled());
}

// Filled View and Line View park the tools; Invisible brings them back (the palette's tool-state save).
TEST_F(FeedbackFixture, FlowFilledAndLineViewParkTheTools) {
    palette.SetToolMode(CPaletteManager::ModeInsert);
    palette.SetCurrentTool(kQuarterTool);
    for (int32_t display : {2, 3}) {
        editor.SetControllerDisplay(display);
        EXPECT_EQ(palette.GetToolMode() & CPaletteManager::ExclusiveModes, 0u) << display;
        EXPECT_FALSE(palette.IsToolChecked(kQuarterTool)) << display;
        editor.SetControllerDisplay(0);
        EXPECT_EQ(palette.GetToolMode() & CPaletteManager::ExclusiveModes, CPaletteManager::ModeInsert);
        EXPECT_TRUE(palette.IsToolChecked(kQuarterTool)) << display;
    }
    // From one parked display to the other and back: the tools saved first come back.
    editor.SetControllerDisplay(2);
    editor.SetControllerDisplay(3);
    editor.SetControllerDisplay(1);
    EXPECT_EQ(palette.GetToolMode() & CPaletteManager::ExclusiveModes, CPaletteManager::ModeInsert);
    EXPECT_TRUE(palette.IsToolChecked(kQuarterTool));
}

// Switching between Invisible and Background parks nothing and restores nothing: the tools stay as chosen.
TEST_F(FeedbackFixture, InvisibleAndBackgroundLeaveTheToolsAlone) {
    palette.SetCurrentTool(16456);
    editor.SetControllerDisplay(1);
    editor.SetControllerDisplay(0);
    EXPECT_TRUE(palette.IsToolChecked(16456));
    EXPECT_EQ(palette.GetToolMode() & CPaletteManager::ExclusiveModes, CPaletteManager::ModeInsert);
}

TEST_F(FeedbackFixture, TempoWordsRememberTheirSpeeds) {
    EXPECT_EQ(editor.GetTempoWordBpm(1), 60);
    EXPECT_EQ(editor.GetTempoWordBpm(8), 67);
    EXPECT_EQ(editor.GetTempoWordBpm(9), 100);
    for (int32_t kind : {0, 10, -1})
        EXPECT_EQ(editor.GetTempoWordBpm(kind), 120) << kind;
    editor.SetTempoWordBpm(3, 72);
    editor.SetTempoWordBpm(9, 0x10000 + 88); // stored in 16 bits
    editor.SetTempoWordBpm(10, 50);          // no such word: ignored
    EXPECT_EQ(editor.GetTempoWordBpm(3), 72);
    EXPECT_EQ(view.settings.GetSettingInt(1055), 72);
    EXPECT_EQ(editor.GetTempoWordBpm(9), 88);
    EXPECT_EQ(editor.GetTempoWordBpm(10), 120);
    // A speed of 0 is no speed.
    editor.SetTempoWordBpm(2, 0);
    EXPECT_EQ(editor.GetTempoWordBpm(2), 120);
}

// ---- One-click actions

// The dotted half chord of bar 2 on the treble staff, found through its event.
CStemChunk* DottedChord(FixtureScore& fixture) {
    CMeasure* measure = fixture.Measure(1, 0);
    for (int i = 0; i < measure->GetChunkCount(); ++i) {
        if (measure->GetChunk(i)->GetTag() != MakeTag("vert"))
            continue;
        auto* event = static_cast<CVerticalEventChunk*>(measure->GetChunk(i));
        if (auto* chord = dynamic_cast<CStemChunk*>(event->GetVoiceChunk(0)))
            return chord;
    }
    return nullptr;
}

TEST_F(FeedbackFixture, ControlClickOnADottedChordPicksItsValueAndPostsDot) {
    CStemChunk* chord = DottedChord(fixture);
    ASSERT_NE(chord, nullptr);
    ASSERT_EQ(chord->GetDots(), 1);
    CChunkHitRect* record = chord->GetFirstHitRect();
    ASSERT_NE(record, nullptr);
    palette.SetToolState(kDotTool, palette.GetToolState(kDotTool) | CPaletteManager::ToolSelected);
    editor.MakeHitCurrent(record);
    editor.PickUpTool(editor.MakePointerRecord(0, 0));
    const uint32_t valueTool = 16399 + uint32_t(chord->GetNoteValue());
    EXPECT_EQ(view.sent, std::vector<uint32_t>{valueTool});
    // The dot, then the head shape of the chord's one head.
    EXPECT_EQ(view.posted, (std::vector<uint32_t>{kDotTool, chord->GetHeadCommandId(0)}));
    // Every tool lost its checked bit before the view chose the picked one; picking is over.
    EXPECT_EQ(palette.FirstSelected(CPaletteManager::kFirstTool, CPaletteManager::kLastTool), 0u);
    EXPECT_EQ(palette.GetToolMode() & CPaletteManager::Restoring, 0u);

    // Without a symbol under the pointer the measure counts: a plain one picks nothing, one that repeats the
    // last posts Repeat last measure, a multi-measure rest sends its tool with its count remembered.
    editor.RefreshLayoutState();
    ASSERT_EQ(editor.GetCurrentHitRect(), nullptr);
    CStaffLine* line = editor.GetCurrentStaffLine();
    ASSERT_EQ(line, record->GetStaffLine());
    auto pointIn = [&](int column) {
        const int32_t x = line->GetLeftX() + line->GetMeasureX(fixture.Measure(column, 0)) + 200;
        return SPointerRecord{0, 0, x, 0};
    };
    fixture.Measure(1, 0)->SetRepeatLast(true);
    fixture.Grid()->GetSystem(2)->SetMultiRestCount(4);
    struct Case {
        int column;
        std::vector<uint32_t> sent, posted;
    } cases[] = {{0, {}, {}}, {1, {}, {16473}}, {2, {16431}, {}}};
    for (const Case& c : cases) {
        view.sent.clear();
        view.posted.clear();
        editor.PickUpTool(pointIn(c.column));
        EXPECT_EQ(view.sent, c.sent) << c.column;
        EXPECT_EQ(view.posted, c.posted) << c.column;
    }
    EXPECT_EQ(palette.GetCustomValue(CPaletteManager::MultiRestCount), 4);
}

TEST_F(FeedbackFixture, ToggleHiddenIsOneUndoStepOnTheChord) {
    CStemChunk* chord = DottedChord(fixture);
    ASSERT_NE(chord, nullptr);
    const std::vector<uint8_t> before = SaveScoreBytes(*fixture.score);
    palette.SetToolMode(CPaletteManager::ModeInsert | CPaletteManager::HiddenSymbols);
    palette.SetCurrentTool(0);
    // In print preview nothing changes.
    view.preview = true;
    editor.MakeHitCurrent(chord->GetFirstHitRect());
    editor.ToggleHidden();
    EXPECT_FALSE(chord->IsHidden());
    view.preview = false;
    // A head toggles its chord.
    CNoteChunk* head = chord->GetNoteAt(0);
    ASSERT_NE(head->GetFirstHitRect(), nullptr);
    editor.MakeHitCurrent(head->GetFirstHitRect());
    editor.ToggleHidden();
    EXPECT_TRUE(chord->IsHidden());
    EXPECT_EQ(history.CountUndoable(), 1);
    const std::vector<uint8_t> after = SaveScoreBytes(*fixture.score);
    EXPECT_NE(after, before);
    history.Undo();
    EXPECT_FALSE(chord->IsHidden());
    EXPECT_EQ(SaveScoreBytes(*fixture.score), before);
    history.Redo();
    EXPECT_EQ(SaveScoreBytes(*fixture.score), after);
}

} // namespace

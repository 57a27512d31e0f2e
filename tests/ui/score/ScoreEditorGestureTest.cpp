// The score editor's drags and releases on the layout fixture, through a view stand-in with a client
// rectangle, a scroll position and timers, and a real transaction with its history.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <set>

#include "app/SelectionRect.h"
#include "platform/RecordingDrawContext.h"
#include "score/layout/ChunkHitRect.h"
#include "score/layout/ChunkPlacement.h"
#include "score/layout/ChunkPlacementPool.h"
#include "score/layout/LayoutRect.h"
#include "score/layout/ScorePage.h"
#include "score/layout/StaffLine.h"
#include "score/layout/SystemLine.h"
#include "score/model/RestChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/structure/ScoreFile.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "tests/score/layout/FixtureScore.h"
#include "tests/score/structure/ScoreBytes.h"
#include "ui/score/PaletteManager.h"
#include "ui/score/ScoreEditor.h"
#include "ui/score/ScoreEditorView.h"
#include "ui/score/ScoreSelection.h"

namespace {

class CGestureView : public IScoreEditorView {
public:
    bool preview = false;
    bool playing = false;
    tagLayoutRect client{0, 0, 800, 600};
    int32_t scrollX = 0;
    int32_t scrollY = 0;
    int32_t maxX = 100000;
    int32_t maxY = 100000;
    std::set<int> timers;
    std::vector<std::pair<int32_t, int32_t>> scrolls;
    std::vector<tagLayoutRect> zoomRects;
    std::vector<std::tuple<double, int32_t, int32_t>> zoomPoints;
    int updates = 0;
    CRecordingDrawContext dc;
    IPropertiesOwner settings;

    bool IsImagePane() const override { return false; }
    bool IsInPrintPreview() const override { return preview; }
    IDrawContext* GetDirectDC() override { return &dc; }
    void ReleaseDirectDC(IDrawContext*) override {}
    void ShowPointerPosition(int32_t, int32_t) override {}
    void UpdateAllViews() override { ++updates; }
    IPropertiesOwner* GetProgramSettings() const override { return nullptr; }
    int32_t GetDocumentSettingInt(int32_t) const override { return 0; }
    bool IsMidiPlaying() const override { return playing; }
    void ScrollView(int32_t x, int32_t y) override {
        scrolls.emplace_back(x, y);
        scrollX = x;
        scrollY = y;
    }
    tagLayoutRect GetClientRect() const override { return client; }
    void GetCanvasScroll(int32_t& x, int32_t& y) const override {
        x = scrollX;
        y = scrollY;
    }
    void GetCanvasMaxScroll(int32_t& x, int32_t& y) const override {
        x = maxX;
        y = maxY;
    }
    void StartTimer(int id, int) override { timers.insert(id); }
    void StopTimer(int id) override { timers.erase(id); }
    void ZoomToRectangle(int32_t l, int32_t t, int32_t r, int32_t b) override {
        zoomRects.push_back({l, t, r, b});
    }
    void ZoomAboutPoint(double factor, int32_t x, int32_t y) override {
        zoomPoints.emplace_back(factor, x, y);
    }
};

struct GestureFixture : ::testing::Test {
    FixtureScore fixture;
    COperationHistory history;
    COperationTransaction transaction{&fixture, &history, &fixture.counter};
    CGestureView view;
    CPaletteManager palette;
    CScoreEditor editor{fixture.score.get(), &transaction, &view};

    void SetUp() override {
        history.SetOwner(&fixture);
        editor.SetPalette(&palette);
        editor.SetZoom(100);
        ASSERT_TRUE(editor.RefreshLayoutState());
        // The view draws before the first press: the staff lines hold their items.
        CRecordingDrawContext screen;
        editor.DrawScore(screen, tagLayoutRect{});
        SetMode(CPaletteManager::ModeSelect);
    }
    void TearDown() override { CPaletteManager::Get().SetToolMode(CPaletteManager::ModeInsert); }
    // The editor reads its palette; the hit tests read the program's.
    void SetMode(uint32_t mode) {
        palette.SetToolMode(mode);
        CPaletteManager::Get().SetToolMode(mode);
    }
    // The middle of staff i of page 0, in canvas pixels at zoom 100.
    std::pair<int32_t, int32_t> StaffMiddle(size_t i) {
        const PainterStaffRecord& staff = editor.GetPainter().GetPages()[0].staffs[i];
        return {staff.originX + staff.width / 2, (staff.topPageY + staff.bottomPageY) / 2};
    }
};

TEST_F(GestureFixture, ADragOutsideTheWindowRunsTheAutoScrollTimer) {
    SetMode(CPaletteManager::ModeZoom);
    const auto [x, y] = StaffMiddle(0);
    view.scrollX = x - 200;
    view.scrollY = y - 200;
    editor.OnLButtonDown(x, y, CScoreEditor::kLeftButtonFlag);
    ASSERT_EQ(editor.GetDragState(), CScoreEditor::DragZoomRectangle);
    struct Case {
        int32_t clientX, clientY;
        bool scrolls;
    } cases[] = {
        {100, 1, false}, // the top edge + 1 is inside
        {100, 0, true},    {-1, 100, true},  {801, 100, true},
        {100, 598, false}, {100, 599, true}, {400, 300, false},
    };
    for (const Case& c : cases) {
        editor.OnMouseMove(view.scrollX + c.clientX, view.scrollY + c.clientY, CScoreEditor::kLeftButtonFlag);
        EXPECT_EQ(view.timers.count(CScoreEditor::kAutoScrollTimer), c.scrolls ? 1u : 0u)
            << c.clientX << "," << c.clientY;
    }
    // The band's corner never leaves the client rectangle.
    editor.OnMouseMove(view.scrollX - 500, view.scrollY + 100, CScoreEditor::kLeftButtonFlag);
    EXPECT_EQ(editor.GetRubberBand()->GetEndPoint().deviceX, view.scrollX + 1);

    // 30 pixels left of the window: half of it per tick, the band's corner following.
    const int32_t startX = view.scrollX;
    editor.OnMouseMove(startX - 30, view.scrollY + 100, CScoreEditor::kLeftButtonFlag);
    editor.OnEditorTimer(CScoreEditor::kAutoScrollTimer);
    ASSERT_EQ(view.scrolls.size(), 1u);
    EXPECT_EQ(view.scrolls.back(), std::make_pair(startX - 15, view.scrollY));
    EXPECT_EQ(editor.GetLastPointer().canvasX, startX - 45);
    EXPECT_EQ(editor.GetLastPointer().logicalX, startX - 45);
    // At scroll position 0 nothing scrolls.
    view.scrollX = 0;
    editor.OnMouseMove(-30, view.scrollY + 100, CScoreEditor::kLeftButtonFlag);
    editor.OnEditorTimer(CScoreEditor::kAutoScrollTimer);
    EXPECT_EQ(view.scrolls.size(), 1u);

    // The release stops the timer and hands the band to the view's zoom.
    editor.OnLButtonUp(editor.MakePointerRecord(-30, view.scrollY + 100));
    EXPECT_EQ(view.timers.count(CScoreEditor::kAutoScrollTimer), 0u);
    EXPECT_EQ(view.zoomRects.size(), 1u);
    EXPECT_EQ(editor.GetDragState(), 0);
}

TEST_F(GestureFixture, ZoomModeHandsTheBandOrThePointToTheView) {
    SetMode(CPaletteManager::ModeZoom);
    const auto [x, y] = StaffMiddle(2);
    view.scrollX = x - 100;
    view.scrollY = y - 100;
    editor.OnLButtonDown(x, y, CScoreEditor::kLeftButtonFlag);
    editor.OnMouseMove(x + 100, y + 60, CScoreEditor::kLeftButtonFlag);
    editor.OnLButtonUp(editor.MakePointerRecord(x + 100, y + 60));
    ASSERT_EQ(view.zoomRects.size(), 1u);
    EXPECT_EQ(view.zoomRects[0].left, x);
    EXPECT_EQ(view.zoomRects[0].top, y);
    EXPECT_EQ(view.zoomRects[0].right, x + 100);
    EXPECT_EQ(view.zoomRects[0].bottom, y + 60);
    // A right press and release zoom out by 1/√2 about the point.
    editor.OnRButtonDown(x, y, CScoreEditor::kRightButtonFlag);
    EXPECT_EQ(editor.GetDragState(), CScoreEditor::DragZoomOut);
    editor.SetZoom(200);
    editor.OnRButtonUp(x, y);
    ASSERT_EQ(view.zoomPoints.size(), 1u);
    EXPECT_DOUBLE_EQ(std::get<0>(view.zoomPoints[0]), 0.7071067811865475);
    EXPECT_EQ(std::get<1>(view.zoomPoints[0]), x / 2);
    EXPECT_EQ(std::get<2>(view.zoomPoints[0]), y / 2);
    EXPECT_EQ(editor.GetDragState(), 0);
}

// The quarter rest of the first bar's treble staff, with its nudge handle.
struct NudgeFixture : GestureFixture {
    CStaffLine* line = nullptr;
    CRestChunk* rest = nullptr;
    CChunkPlacement* handle = nullptr;

    void SetUp() override {
        GestureFixture::SetUp();
        SetMode(CPaletteManager::ModeNudge);
        line = fixture.score->GetPage(0)->GetLine(0)->GetStaffLine(0);
        CMeasure* measure = fixture.Measure(0, 0);
        for (int i = 0; i < measure->GetChunkCount() && rest == nullptr; ++i)
            if (auto* event = dynamic_cast<CVerticalEventChunk*>(measure->GetChunk(i)))
                rest = dynamic_cast<CRestChunk*>(event->GetVoiceChunk(0));
        ASSERT_NE(rest, nullptr);
        line->BuildHandles();
        for (int32_t index : line->GetHandles())
            if (CChunkPlacement* h = line->GetHandlePool()->GetRecord(index); h && h->GetChunk() == rest)
                handle = h;
        ASSERT_NE(handle, nullptr);
    }
    // Where the handle shows on the canvas.
    std::pair<int32_t, int32_t> HandlePoint() {
        CScorePainter& painter = editor.GetPainter();
        painter.SetCurrentStaffLine(line);
        painter.PushOrigin();
        painter.UseStaffOrigin();
        const std::pair<int32_t, int32_t> point{painter.DevX(handle->GetX()),
                                                painter.PosCodeToY(handle->GetY())};
        painter.PopOrigin();
        return point;
    }
};

TEST_F(NudgeFixture, ADragMovesTheSymbolAsOneUndoStep) {
    const std::vector<uint8_t> before = SaveScoreBytes(*fixture.score);
    const int32_t position = rest->GetPositionWord();
    const auto [x, y] = HandlePoint();
    const int32_t spacing = editor.GetPainter().GetPages()[0].staffs[0].spacing;
    editor.OnLButtonDown(x, y, CScoreEditor::kLeftButtonFlag);
    ASSERT_EQ(editor.GetDragState(), CScoreEditor::DragNudge);
    EXPECT_EQ(transaction.GetDepth(), 1);
    EXPECT_TRUE(editor.OnMouseMove(x, y - spacing, CScoreEditor::kLeftButtonFlag));
    EXPECT_TRUE(editor.OnMouseMove(x, y - 2 * spacing, CScoreEditor::kLeftButtonFlag));
    editor.OnLButtonUp(editor.MakePointerRecord(x, y - 2 * spacing));
    EXPECT_EQ(editor.GetDragState(), 0);
    EXPECT_EQ(transaction.GetDepth(), 0);
    EXPECT_EQ(rest->GetPositionWord(), position + 4); // two spaces up
    ASSERT_EQ(history.GetCount(), 1);
    ASSERT_NE(history.GetCurrent(), nullptr);
    EXPECT_EQ(history.GetCurrent()->GetLabel(), 44090u);
    const std::vector<uint8_t> after = SaveScoreBytes(*fixture.score);
    EXPECT_NE(after, before);
    history.Undo();
    EXPECT_EQ(SaveScoreBytes(*fixture.score), before);
    history.Redo();
    EXPECT_EQ(SaveScoreBytes(*fixture.score), after);
}

TEST_F(NudgeFixture, PressesThatMustNotNudgeOpenNoGroup) {
    const auto [x, y] = HandlePoint();
    // Paper beside every handle.
    editor.OnLButtonDown(x + 3, y + 40, CScoreEditor::kLeftButtonFlag);
    EXPECT_EQ(editor.GetDragState(), 0);
    EXPECT_EQ(transaction.GetDepth(), 0);
    // While the sequence plays, a press on the handle does nothing either.
    view.playing = true;
    editor.OnLButtonDown(x, y, CScoreEditor::kLeftButtonFlag);
    EXPECT_EQ(editor.GetDragState(), 0);
    EXPECT_EQ(transaction.GetDepth(), 0);
    // Selection still works while playing; print preview turns it off.
    SetMode(CPaletteManager::ModeSelect);
    editor.OnLButtonDown(x, y, CScoreEditor::kLeftButtonFlag);
    EXPECT_EQ(editor.GetDragState(), CScoreEditor::DragSymbolSelection);
    editor.OnLButtonUp(editor.MakePointerRecord(x, y));
    view.preview = true;
    editor.OnLButtonDown(x, y, CScoreEditor::kLeftButtonFlag);
    editor.OnRButtonDown(x, y, CScoreEditor::kRightButtonFlag);
    EXPECT_EQ(editor.GetDragState(), 0);
    EXPECT_EQ(history.GetCount(), 0);
}

// A symbol whose one handle goes away when it is moved (its move rebuilds the line without it).
class CVanishingChunk : public CMeasureChunk {
public:
    CVanishingChunk() : CMeasureChunk(MakeTag("prob"), 950) {}
    void PlaceInStaffLine(CChunkPlacementPool& pool, std::vector<int32_t>& placements,
                          const CChunkHitRect* item) override {
        const int32_t index = pool.Allocate();
        pool.GetRecord(index)->Set(item ? item->GetAnchor() : 0, 0x880400, 1, this, 6);
        placements.push_back(index);
    }
    void HandleEditAction(CChunkPlacement*, int32_t, int32_t, COperationTransaction*) override {
        ++moves;
        if (line != nullptr)
            line->ClearHandles();
    }
    bool IsConfinedToMeasure() const override { return false; }
    CStaffLine* line = nullptr;
    int moves = 0;
};

TEST_F(NudgeFixture, ANudgeWhosePlacementGoesEndsAsARelease) {
    CVanishingChunk chunk;
    chunk.line = line;
    CChunkHitRectPool& pool = fixture.score->GetHitRectPool();
    const int32_t index = pool.Allocate();
    const int32_t x = line->GetMeasure(0)->GetWidth() / 2;
    pool.GetRecord(index)->Set(&chunk, x - 100, 0x8800000, x + 100, 0x8800800, x);
    line->AddItem(index);
    line->BuildHandles();
    handle = line->FindHandleByKey({chunk.GetSymbolId(), 1, 6});
    ASSERT_NE(handle, nullptr);
    const auto [px, py] = HandlePoint();
    editor.OnLButtonDown(px, py, CScoreEditor::kLeftButtonFlag);
    ASSERT_EQ(editor.GetDragState(), CScoreEditor::DragNudge);
    ASSERT_EQ(transaction.GetDepth(), 1);
    // The move takes the placement away: the nudge ends there as a release would, and the pointer goes on as
    // a hover.
    EXPECT_FALSE(editor.OnMouseMove(px + 20, py, CScoreEditor::kLeftButtonFlag));
    EXPECT_EQ(chunk.moves, 1);
    EXPECT_EQ(editor.GetDragState(), 0);
    EXPECT_EQ(transaction.GetDepth(), 0);
    // Further moves find nothing to nudge.
    editor.OnMouseMove(px + 40, py, CScoreEditor::kLeftButtonFlag);
    EXPECT_EQ(chunk.moves, 1);
    // The release laid the part out again: the staff line the chunk knew is gone.
    chunk.line = nullptr;
}

TEST_F(GestureFixture, EveryReleaseClosesEveryOpenLevel) {
    const auto [x, y] = StaffMiddle(1);
    for (int button = 0; button < 2; ++button) {
        transaction.Begin(44090);
        transaction.Begin(44130);
        ASSERT_EQ(transaction.GetDepth(), 2);
        if (button == 0)
            editor.OnLButtonUp(editor.MakePointerRecord(x, y));
        else
            editor.OnRButtonUp(x, y);
        EXPECT_EQ(transaction.GetDepth(), 0) << button;
    }
}

TEST_F(GestureFixture, LeavingTheWindowDropsTheHighlight) {
    CMeasure* measure = fixture.Measure(0, 0);
    CRestChunk* rest = nullptr;
    for (int i = 0; i < measure->GetChunkCount() && rest == nullptr; ++i)
        if (auto* event = dynamic_cast<CVerticalEventChunk*>(measure->GetChunk(i)))
            rest = dynamic_cast<CRestChunk*>(event->GetVoiceChunk(0));
    ASSERT_NE(rest, nullptr);
    const CChunkHitRect* record = rest->GetFirstHitRect();
    ASSERT_NE(record, nullptr);
    const PainterStaffRecord& staff = editor.GetPainter().GetPages()[0].staffs[0];
    editor.OnMouseMove(staff.originX + (record->GetX1() + record->GetX2()) / 2,
                       staff.topY + 2 * staff.spacing, 0);
    ASSERT_NE(editor.GetCurrentHitRect(), nullptr);
    EXPECT_TRUE(rest->IsHighlighted());
    editor.OnMouseLeave();
    EXPECT_EQ(editor.GetCurrentHitRect(), nullptr);
    EXPECT_FALSE(rest->IsHighlighted());
}

TEST_F(GestureFixture, ExtremePointerPositionsClampInEveryDragState) {
    const auto [x, y] = StaffMiddle(0);
    const int32_t far[] = {INT32_MIN, -1, (1 << 30) + 7, INT32_MAX};
    struct Case {
        uint32_t mode;
        bool right;
        int32_t state;
    } cases[] = {
        {CPaletteManager::ModeSelect, false, CScoreEditor::DragSymbolSelection},
        {CPaletteManager::ModeSelect, true, CScoreEditor::DragMeasureSelection},
        {CPaletteManager::ModeZoom, false, CScoreEditor::DragZoomRectangle},
        {CPaletteManager::ModeZoom, true, CScoreEditor::DragZoomOut},
        {CPaletteManager::ModeInsert, false, CScoreEditor::DragNone},
    };
    for (const Case& c : cases) {
        SetMode(c.mode);
        view.scrollX = 0;
        view.scrollY = 0;
        if (c.right)
            editor.OnRButtonDown(x, y, CScoreEditor::kRightButtonFlag);
        else
            editor.OnLButtonDown(x, y, CScoreEditor::kLeftButtonFlag);
        ASSERT_EQ(editor.GetDragState(), c.state) << c.mode;
        for (int32_t px : far)
            for (int32_t py : far) {
                editor.OnMouseMove(px, py, CScoreEditor::kLeftButtonFlag);
                editor.OnEditorTimer(CScoreEditor::kAutoScrollTimer);
                if (const CSelectionRect* band = editor.GetRubberBand();
                    band && c.state != CScoreEditor::DragNone && c.state != CScoreEditor::DragZoomOut) {
                    const SSelectionPoint corner = band->GetEndPoint();
                    EXPECT_GE(int64_t(corner.deviceX) - view.scrollX, view.client.left + 1);
                    EXPECT_LE(int64_t(corner.deviceX) - view.scrollX, view.client.right - 2);
                    EXPECT_GE(int64_t(corner.deviceY) - view.scrollY, view.client.top + 1);
                    EXPECT_LE(int64_t(corner.deviceY) - view.scrollY, view.client.bottom - 2);
                }
            }
        if (c.right)
            editor.OnRButtonUp(INT32_MAX, INT32_MIN);
        else
            editor.OnLButtonUp(editor.MakePointerRecord(INT32_MIN, INT32_MAX));
        EXPECT_EQ(editor.GetDragState(), 0);
        EXPECT_EQ(editor.MapToPageImage(INT32_MIN, INT32_MAX, view.scrollX, view.scrollY), -1);
    }
}

} // namespace

// ---- Select mode: the rubber band over the fixture's first page

struct SelectDragFixture : GestureFixture {
    void SetUp() override {
        GestureFixture::SetUp();
        // A window as large as the page at zoom 100, so that the band's corner is never held back at its
        // edge.
        view.client = tagLayoutRect{0, 0, 1000000, 1000000};
    }
    // The first chord or rest of a bar of one staff.
    CChunk* FirstSymbol(int column, int staff) {
        CMeasure* measure = fixture.Measure(column, staff);
        for (int i = 0; i < measure->GetChunkCount(); ++i)
            if (auto* event = dynamic_cast<CVerticalEventChunk*>(measure->GetChunk(i)))
                return event->GetVoiceChunk(0);
        return nullptr;
    }
    const PainterStaffRecord& Staff(size_t i) { return editor.GetPainter().GetPages()[0].staffs[i]; }
    // The canvas x of the end of the first bar of the page's printed systems.
    int32_t EndOfFirstBar() {
        return Staff(0).originX +
               fixture.score->GetPage(0)->GetLine(0)->GetStaffLine(0)->GetMeasure(0)->GetWidth();
    }
    // The band is read before its corner follows the pointer, so a drag that stops at a point moves there
    // twice before the selection in progress holds all of the band.
    void DragTo(int32_t x, int32_t y, uint32_t flags = CScoreEditor::kLeftButtonFlag) {
        editor.OnMouseMove(x, y, flags);
        editor.OnMouseMove(x, y, flags);
    }
    int SelectedMeasureCount() {
        int count = 0;
        for (int c = 0; c < FixtureScore::kColumns; ++c)
            for (int s = 0; s < 2; ++s)
                count += fixture.Measure(c, s)->IsMeasureSelected() ? 1 : 0;
        return count;
    }
};

TEST_F(SelectDragFixture, DraggingHighlightsWhatEntersTheBandAndUnhighlightsWhatLeavesIt) {
    CChunk* treble = FirstSymbol(0, 0);
    CChunk* bass = FirstSymbol(0, 1);
    CChunk* nextBar = FirstSymbol(1, 0);
    ASSERT_TRUE(treble && bass && nextBar);
    const int32_t x0 = Staff(0).originX + 1;
    const int32_t y0 = Staff(0).topY - 8 * Staff(0).spacing;
    editor.OnLButtonDown(x0, y0, CScoreEditor::kLeftButtonFlag);
    ASSERT_EQ(editor.GetDragState(), CScoreEditor::DragSymbolSelection);
    struct Step {
        int32_t x, y;
        bool treble, bass;
    } steps[] = {
        {EndOfFirstBar() - 1, Staff(1).topY + 6 * Staff(1).spacing, true, true},  // both staves of bar 1
        {EndOfFirstBar() - 1, Staff(0).topY + 6 * Staff(0).spacing, true, false}, // the treble only
        {EndOfFirstBar() - 1, Staff(1).topY + 6 * Staff(1).spacing, true, true},  // back in
        {x0, y0, false, false},                                                   // back to the anchor
    };
    for (const Step& step : steps) {
        DragTo(step.x, step.y);
        EXPECT_EQ(treble->IsHighlighted(), step.treble) << step.y;
        EXPECT_EQ(bass->IsHighlighted(), step.bass) << step.y;
        EXPECT_FALSE(nextBar->IsHighlighted());
        // Highlighting is not selecting.
        EXPECT_FALSE(treble->IsSelected());
    }
    editor.OnLButtonUp(editor.MakePointerRecord(x0, y0));
    EXPECT_EQ(editor.GetSelection(), nullptr);
    EXPECT_EQ(editor.GetDragState(), 0);
}

// A left release takes the band as symbols, a right release as whole measures; a left release ends a measure
// drag without taking it.
TEST_F(SelectDragFixture, ReleasesTakeTheBandAsSymbolsOrMeasures) {
    CChunk* treble = FirstSymbol(0, 0);
    CChunk* bass = FirstSymbol(0, 1);
    ASSERT_TRUE(treble && bass);
    const int32_t x0 = Staff(0).originX + 1;
    const int32_t y0 = Staff(0).topY - 8 * Staff(0).spacing;
    const int32_t x1 = EndOfFirstBar() - 1;
    const int32_t y1 = Staff(1).topY + 6 * Staff(1).spacing;
    struct Case {
        bool rightPress, rightRelease;
        CScoreSelection::Kind kind; // KindNew: nothing taken
    } cases[] = {
        {false, false, CScoreSelection::KindSymbols},
        {false, true, CScoreSelection::KindMeasures},
        {true, true, CScoreSelection::KindMeasures},
        {true, false, CScoreSelection::KindNew},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rightPress << c.rightRelease);
        editor.ResetSelectionState(true);
        const uint32_t button = c.rightPress ? CScoreEditor::kRightButtonFlag : CScoreEditor::kLeftButtonFlag;
        if (c.rightPress)
            editor.OnRButtonDown(x0, y0, button);
        else
            editor.OnLButtonDown(x0, y0, button);
        DragTo(x1, y1, button);
        // A left drag highlights the symbols in the band, a right drag its whole measures.
        EXPECT_EQ(treble->IsHighlighted(), !c.rightPress);
        EXPECT_EQ(fixture.Measure(0, 1)->IsMeasureHighlighted(), c.rightPress);
        if (c.rightRelease)
            editor.OnRButtonUp(x1, y1);
        else
            editor.OnLButtonUp(editor.MakePointerRecord(x1, y1));
        EXPECT_EQ(editor.GetDragState(), 0);
        EXPECT_EQ(editor.GetSelectionInProgress(), nullptr);
        // Either way the band's highlight goes at the release.
        EXPECT_FALSE(treble->IsHighlighted());
        EXPECT_FALSE(fixture.Measure(0, 0)->IsMeasureHighlighted());
        const CScoreSelection* selection = editor.GetSelection();
        if (c.kind == CScoreSelection::KindNew) {
            EXPECT_EQ(selection, nullptr);
            EXPECT_EQ(SelectedMeasureCount(), 0);
            EXPECT_FALSE(treble->IsSelected());
            continue;
        }
        ASSERT_NE(selection, nullptr);
        EXPECT_EQ(selection->GetKind(), c.kind);
        if (c.kind == CScoreSelection::KindSymbols) {
            EXPECT_TRUE(treble->IsSelected());
            EXPECT_TRUE(bass->IsSelected());
            EXPECT_TRUE(selection->GetMeasures().empty());
            EXPECT_EQ(SelectedMeasureCount(), 0);
            // The band stays for the next press.
            EXPECT_NE(editor.GetRubberBand(), nullptr);
            // The selected flags are the lasting record: a reload before a repaint finds both chords again.
            editor.ReloadSelectionFromMarks();
            ASSERT_NE(editor.GetSelection(), nullptr);
            const std::vector<CScoreObject*>& objects = editor.GetSelection()->GetObjects();
            EXPECT_NE(std::find(objects.begin(), objects.end(), treble), objects.end());
            EXPECT_NE(std::find(objects.begin(), objects.end(), bass), objects.end());
        } else {
            // The two staves' first bars, whole.
            EXPECT_TRUE(selection->GetPlacedChunks().empty());
            EXPECT_EQ(selection->GetMeasures(),
                      (std::vector<CMeasure*>{fixture.Measure(0, 0), fixture.Measure(0, 1)}));
            EXPECT_EQ(SelectedMeasureCount(), 2);
            EXPECT_EQ(editor.GetRubberBand(), nullptr);
        }
    }
}

TEST_F(SelectDragFixture, ARightPressUpdatesTheViewsOnceOnTimer4) {
    const auto [x, y] = StaffMiddle(0);
    editor.OnRButtonDown(x, y, CScoreEditor::kRightButtonFlag);
    EXPECT_EQ(editor.GetDragState(), CScoreEditor::DragMeasureSelection);
    EXPECT_EQ(view.timers.count(CScoreEditor::kMeasureSelectionTimer), 1u);
    const int updates = view.updates;
    editor.OnEditorTimer(CScoreEditor::kMeasureSelectionTimer);
    EXPECT_EQ(view.updates, updates + 1);
    EXPECT_EQ(view.timers.count(CScoreEditor::kMeasureSelectionTimer), 0u);
    // The right release stops it too.
    DragTo(x + 10, y, CScoreEditor::kRightButtonFlag);
    EXPECT_EQ(view.timers.count(CScoreEditor::kMeasureSelectionTimer), 1u);
    editor.OnRButtonUp(x + 10, y);
    EXPECT_EQ(view.timers.count(CScoreEditor::kMeasureSelectionTimer), 0u);
}

// A band over the first two printed systems, both staves, across the whole line.
TEST_F(SelectDragFixture, ABandOverTwoSystemsSelectsTheirFourStaffLinesAndAPressRebuildsIt) {
    const int32_t x0 = Staff(0).originX + 1;
    const int32_t y0 = Staff(0).topY - 8 * Staff(0).spacing;
    const int32_t x1 = Staff(0).originX + Staff(0).width - 1;
    const int32_t y1 = Staff(3).topY + 6 * Staff(3).spacing;
    editor.OnLButtonDown(x0, y0, CScoreEditor::kLeftButtonFlag);
    DragTo(x1, y1);
    editor.OnLButtonUp(editor.MakePointerRecord(x1, y1));
    ASSERT_NE(editor.GetSelection(), nullptr);
    std::set<const CStaffLine*> lines;
    for (const CChunkHitRect* record : editor.GetSelection()->GetPlacedChunks())
        lines.insert(record->GetStaffLine());
    EXPECT_EQ(lines.size(), 4u);
    // Three bars to a printed system: bars 1 to 6 of both staves, and not bar 7.
    auto selectedBars = [&] {
        std::vector<bool> selected;
        for (int column = 0; column < 7; ++column)
            for (int staff = 0; staff < 2; ++staff)
                selected.push_back(FirstSymbol(column, staff)->IsSelected());
        return selected;
    };
    std::vector<bool> expected(14, true);
    expected[12] = expected[13] = false;
    EXPECT_EQ(selectedBars(), expected);

    // Select All marks every measure; a press without Ctrl drops that and selects again what the band's
    // rectangle holds.
    editor.SelectAllInPart();
    EXPECT_EQ(SelectedMeasureCount(), 2 * FixtureScore::kColumns);
    const auto [x, y] = StaffMiddle(4);
    editor.OnLButtonDown(x, y, CScoreEditor::kLeftButtonFlag);
    EXPECT_EQ(SelectedMeasureCount(), 0);
    ASSERT_NE(editor.GetSelection(), nullptr);
    EXPECT_EQ(editor.GetSelection()->GetKind(), CScoreSelection::KindSymbols);
    EXPECT_EQ(selectedBars(), expected);
    editor.OnLButtonUp(editor.MakePointerRecord(x, y));

    // A Ctrl press picks the tool up instead and leaves the selection as it is.
    editor.SelectAllInPart();
    editor.OnLButtonDown(x, y, CScoreEditor::kLeftButtonFlag | CScoreEditor::kControlKeyFlag);
    EXPECT_EQ(editor.GetDragState(), 0);
    EXPECT_EQ(SelectedMeasureCount(), 2 * FixtureScore::kColumns);

    // A right press, with Ctrl or without, replaces the selection by the measures under the pointer.
    for (const uint32_t ctrl : {0u, CScoreEditor::kControlKeyFlag}) {
        editor.SelectAllInPart();
        editor.OnRButtonDown(x, y, CScoreEditor::kRightButtonFlag | ctrl);
        ASSERT_NE(editor.GetSelection(), nullptr) << ctrl;
        EXPECT_EQ(SelectedMeasureCount(), 1) << ctrl;
        editor.OnRButtonUp(x, y);
    }
}

// A relayout rebuilds the hit records: the band's records are dropped, and the selection is taken again from
// the objects' selected flags.
TEST_F(SelectDragFixture, ARelayoutLeavesNoSelectionPointingIntoTheOldLayout) {
    CChunk* treble = FirstSymbol(0, 0);
    const int32_t x0 = Staff(0).originX + 1;
    const int32_t y0 = Staff(0).topY - 8 * Staff(0).spacing;
    const int32_t x1 = EndOfFirstBar() - 1;
    const int32_t y1 = Staff(0).topY + 6 * Staff(0).spacing;
    editor.OnLButtonDown(x0, y0, CScoreEditor::kLeftButtonFlag);
    DragTo(x1, y1);
    editor.OnLButtonUp(editor.MakePointerRecord(x1, y1));
    ASSERT_NE(editor.GetSelection(), nullptr);
    ASSERT_FALSE(editor.GetSelection()->GetPlacedChunks().empty());
    const int32_t left = editor.GetSelection()->GetLeft();

    // Mid-drag, a relayout drops the selection in progress too.
    editor.OnLButtonDown(x0, y0, CScoreEditor::kLeftButtonFlag);
    DragTo(x1, y1);
    ASSERT_NE(editor.GetSelectionInProgress(), nullptr);
    fixture.score->GetPart(0)->Relayout();
    editor.CheckLayoutGeneration();
    EXPECT_EQ(editor.GetSelectionInProgress(), nullptr);
    ASSERT_NE(editor.GetSelection(), nullptr);
    EXPECT_TRUE(editor.GetSelection()->GetPlacedChunks().empty());
    // Each marked object once, the time signature that every column shares included.
    const std::vector<CScoreObject*>& objects = editor.GetSelection()->GetObjects();
    EXPECT_EQ(std::count(objects.begin(), objects.end(), treble), 1);
    EXPECT_EQ(std::set<CScoreObject*>(objects.begin(), objects.end()).size(), objects.size());
    EXPECT_EQ(editor.GetSelection()->GetLeft(), left);
    // The drag goes on over the new layout once the view has drawn it.
    CRecordingDrawContext screen;
    editor.DrawScore(screen, tagLayoutRect{});
    DragTo(x1, y1);
    editor.OnLButtonUp(editor.MakePointerRecord(x1, y1));
    ASSERT_NE(editor.GetSelection(), nullptr);
    EXPECT_TRUE(treble->IsSelected());
}

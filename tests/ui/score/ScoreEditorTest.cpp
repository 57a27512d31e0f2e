// The score editor on the layout fixture (three pages of eight, eight and four printed systems of two staff
// lines), through a view stand-in that draws on the recording backend.

#include "ui/score/ScoreEditor.h"

#include <gtest/gtest.h>

#include "platform/RecordingDrawContext.h"
#include "platform/qt/KeyboardState.h"
#include "score/layout/ChunkHitRect.h"
#include "score/layout/ChunkHitRectPool.h"
#include "score/layout/LayoutRect.h"
#include "score/layout/PainterSettings.h"
#include "score/layout/ScorePage.h"
#include "score/layout/StaffLine.h"
#include "score/layout/SystemLine.h"
#include "score/model/MeasureChunk.h"
#include "score/model/RemovedObjectList.h"
#include "tests/score/layout/FixtureScore.h"
#include "ui/score/PaletteManager.h"
#include "ui/score/ScoreEditorView.h"

namespace {

class CProgramSettings : public IPropertiesOwner {
public:
    CProgramSettings() {
        CreatePreferenceSet(false);
        AddBool(65, false, true);
        AddBool(1539, false, false);
        AddDword(160, false, 3);
    }
};

class CFakeEditorView : public IScoreEditorView {
public:
    bool imagePane = false;
    bool preview = false;
    int directContexts = 0;
    int updates = 0;
    int32_t shownX = -1;
    int32_t shownY = -1;
    CProgramSettings settings;
    CRecordingDrawContext dc;

    bool IsImagePane() const override { return imagePane; }
    bool IsInPrintPreview() const override { return preview; }
    IDrawContext* GetDirectDC() override {
        ++directContexts;
        return &dc;
    }
    void ReleaseDirectDC(IDrawContext*) override {}
    void ShowPointerPosition(int32_t x, int32_t y) override {
        shownX = x;
        shownY = y;
    }
    void UpdateAllViews() override { ++updates; }
    IPropertiesOwner* GetProgramSettings() const override { return const_cast<CProgramSettings*>(&settings); }
    int32_t GetDocumentSettingInt(int32_t) const override { return 0; }
    bool IsMidiPlaying() const override { return false; }
    void ScrollView(int32_t x, int32_t y) override { scrolls.emplace_back(x, y); }
    std::vector<std::pair<int32_t, int32_t>> scrolls;
};

struct EditorFixture : ::testing::Test {
    FixtureScore fixture;
    CFakeEditorView view;
    CScoreEditor editor{fixture.score.get(), nullptr, &view};
};

TEST_F(EditorFixture, ConvertsCanvasPointsToPageUnits) {
    struct Case {
        double zoom;
        int32_t x, y, logicalX, logicalY;
    } cases[] = {
        {200, 300, 120, 150, 60},
        {33.3, 100, 0, 300, 0},
        {3.0, -10, 10, -333, 333}, // toward zero on both sides
    };
    for (const Case& c : cases) {
        editor.SetZoom(c.zoom);
        const SPointerRecord pointer = editor.MakePointerRecord(c.x, c.y);
        EXPECT_EQ(pointer.logicalX, c.logicalX) << c.zoom;
        EXPECT_EQ(pointer.logicalY, c.logicalY) << c.zoom;
        EXPECT_EQ(view.shownX, c.logicalX);
        EXPECT_EQ(view.shownY, c.logicalY);
        EXPECT_EQ(editor.GetLayoutGenerationSeen(), 0u);
    }
}

TEST_F(EditorFixture, RefreshClampsIndicesToTheLayout) {
    editor.SetIndices(5, 12, 7);
    ASSERT_TRUE(editor.RefreshLayoutState());
    EXPECT_EQ(editor.GetPageIndex(), 2);
    CScorePage* last = fixture.score->GetPage(2);
    EXPECT_EQ(editor.GetCurrentPage(), last);
    EXPECT_EQ(editor.GetSystemIndex(), last->GetLineCount() - 1);
    EXPECT_EQ(editor.GetCurrentSystemLine(), last->GetLine(last->GetLineCount() - 1));
    EXPECT_EQ(editor.GetStaffIndex(), 1);
    EXPECT_EQ(editor.GetCurrentStaffLine(), editor.GetCurrentSystemLine()->GetStaffLine(1));
    EXPECT_EQ(editor.GetLayoutGenerationSeen(), uint32_t(fixture.score->GetLayoutGeneration()));
    EXPECT_TRUE(editor.IsLastPage());
    EXPECT_EQ(editor.GetPageCount(), 3);
    EXPECT_EQ(editor.GetCurrentPageNumberIndex(), 2);
    EXPECT_EQ(editor.GetCurrentPageSize(),
              std::make_pair(CPageTemplate::kLetterWidth, CPageTemplate::kLetterHeight));
    EXPECT_NE(editor.GetCurrentPageName(), "?");
    // Indices are only ever lowered: a page index of -1 stays without a page.
    editor.SetIndices(-1, 0, 0);
    EXPECT_FALSE(editor.RefreshLayoutState());
    EXPECT_EQ(editor.GetPageIndex(), -1);
}

TEST_F(EditorFixture, ReFindsTheLastSystemAfterItsPageLostOne) {
    CScorePage* last = fixture.score->GetPage(2);
    const int lines = last->GetLineCount();
    editor.SetIndices(2, lines - 1, 1);
    ASSERT_TRUE(editor.RefreshLayoutState());
    // Take the last printed system's three columns out and lay the part out again: every layout object the
    // editor pointed at is freed (the sanitizer build would catch any later use).
    CSystemManager* grid = fixture.Grid();
    RemovedObjectList removed;
    std::vector<std::unique_ptr<CSystem>> taken;
    for (int i = 0; i < 3; ++i)
        taken.push_back(grid->RemoveSystem(grid->GetLastSystem(), true, &removed));
    fixture.score->Relayout(nullptr);
    CRecordingDrawContext dc;
    editor.DrawScore(dc, tagLayoutRect{0, 0, 100000, 100000});
    CScorePage* page = fixture.score->GetPage(2);
    ASSERT_EQ(page->GetLineCount(), lines - 1);
    EXPECT_EQ(editor.GetSystemIndex(), lines - 2);
    EXPECT_EQ(editor.GetCurrentSystemLine(), page->GetLine(lines - 2));
    EXPECT_EQ(editor.GetCurrentStaffLine(), page->GetLine(lines - 2)->GetStaffLine(1));
    EXPECT_EQ(editor.GetCurrentHitRect(), nullptr);
}

TEST_F(EditorFixture, PageCommands) {
    ASSERT_TRUE(editor.RefreshLayoutState());
    const uint32_t seen = editor.GetLayoutGenerationSeen();
    editor.PreviousPage();
    EXPECT_EQ(editor.GetPageIndex(), 0);
    EXPECT_EQ(editor.GetLayoutGenerationSeen(), seen);
    editor.NextPage();
    EXPECT_EQ(editor.GetLayoutGenerationSeen(), 0u);
    editor.NextPage();
    editor.NextPage();
    EXPECT_EQ(editor.GetCurrentPage(), fixture.score->GetPage(2));
    EXPECT_EQ(editor.GetPageIndex(), 2);
    editor.PreviousPage();
    EXPECT_EQ(editor.GetPageIndex(), 1);
    EXPECT_FALSE(editor.IsLastPage());
    editor.SetZoom(50);
    EXPECT_TRUE(editor.IsLayoutCurrent());
    const auto origin = editor.GetCurrentPageOrigin();
    const auto corner = editor.GetCurrentPageCorner(false);
    EXPECT_EQ(origin.second, int32_t(corner.second * 50 / 100));
    EXPECT_GT(corner.second, 0);
    const auto extent = editor.GetCanvasExtent();
    EXPECT_EQ(extent.second, int32_t(editor.GetPainter().GetCanvasBottom() * 50 / 100.0));
    EXPECT_EQ(editor.GetPartCount(), 1);
    EXPECT_FALSE(editor.HasSeveralParts());
}

TEST_F(EditorFixture, PageHitTestFollowsThePointer) {
    editor.SetZoom(100);
    ASSERT_TRUE(editor.RefreshLayoutState());
    const auto corner = editor.GetCurrentPageCorner(false);
    const PainterPageRecord& second = editor.GetPainter().GetPages()[1];
    EXPECT_TRUE(editor.HitTestPage(editor.MakePointerRecord(second.left + 10, second.top + 10)));
    EXPECT_EQ(editor.GetPageIndex(), 1);
    EXPECT_EQ(editor.GetCurrentPage(), fixture.score->GetPage(1));
    // The same page again, and a point outside every page, change nothing.
    EXPECT_FALSE(editor.HitTestPage(editor.MakePointerRecord(second.left + 20, second.top + 20)));
    EXPECT_FALSE(editor.HitTestPage(editor.MakePointerRecord(corner.first - 100, corner.second - 100)));
    EXPECT_EQ(editor.GetPageIndex(), 1);
}

TEST(ScoreEditor, AScoreWithoutPagesGivesNeutralAnswers) {
    CGridTestDocument document;
    CFakeEditorView view;
    CScoreEditor editor(document.score.get(), nullptr, &view);
    EXPECT_FALSE(editor.RefreshLayoutState());
    EXPECT_EQ(editor.GetPageIndex(), -1);
    EXPECT_EQ(editor.GetCurrentPageSize(), std::make_pair(0, 0));
    EXPECT_EQ(editor.GetCurrentPageName(), "?");
    EXPECT_EQ(editor.GetCurrentPageCorner(true), std::make_pair(0, 0));
    EXPECT_EQ(editor.GetPageCount(), 0);
    EXPECT_EQ(editor.GetPartCount(), 0);
    CRecordingDrawContext dc;
    editor.DrawScore(dc, tagLayoutRect{0, 0, 100, 100});
    EXPECT_TRUE(editor.OnLButtonDown(10, 10, 0));
    editor.OnRButtonDown(10, 10, 0);
    EXPECT_EQ(editor.GetCurrentStaffLine(), nullptr);
    EXPECT_EQ(editor.GetDragState(), 0);
}

TEST_F(EditorFixture, PrinterOutputIsMonochromeUnlessPrintColoursIsOn) {
    CRecordingDrawContext printer;
    printer.SetPrinting(true);
    editor.DrawScore(printer, tagLayoutRect{0, 0, 100000, 100000});
    EXPECT_TRUE(editor.GetPainter().IsMonochrome());
    view.settings.SetPreferenceBool(1539, true);
    editor.DrawScore(printer, tagLayoutRect{0, 0, 100000, 100000});
    EXPECT_FALSE(editor.GetPainter().IsMonochrome());
    view.settings.SetPreferenceBool(1539, false);
    CRecordingDrawContext screen;
    editor.DrawScore(screen, tagLayoutRect{0, 0, 100000, 100000});
    EXPECT_FALSE(editor.GetPainter().IsMonochrome());
    // In print preview the screen shows the printed form.
    view.preview = true;
    editor.DrawScore(screen, tagLayoutRect{0, 0, 100000, 100000});
    EXPECT_TRUE(editor.GetPainter().IsMonochrome());
}

TEST_F(EditorFixture, ImagePaneHitTestChangesNothing) {
    view.imagePane = true;
    ASSERT_TRUE(editor.RefreshLayoutState());
    CStaffLine* before = editor.GetCurrentStaffLine();
    const uint32_t seen = editor.GetLayoutGenerationSeen();
    EXPECT_FALSE(editor.HitTestStaffLineAndSymbol(editor.MakePointerRecord(500, 500), false, 0));
    EXPECT_EQ(editor.GetCurrentStaffLine(), before);
    EXPECT_EQ(editor.GetLayoutGenerationSeen(), seen);
    editor.RefreshDrawingCache();
    EXPECT_EQ(editor.GetDrawingCache().size(), 1u);
}

// The palette manager is the program's one; each hit test starts from Insert mode without tools.
struct HitTestFixture : EditorFixture {
    void SetUp() override {
        CPaletteManager::Get().SetToolMode(CPaletteManager::ModeInsert);
        CPaletteManager::Get().SetToolState(16409, 0);
        editor.SetZoom(100);
        ASSERT_TRUE(editor.RefreshLayoutState());
    }
    void TearDown() override {
        CPaletteManager::Get().SetToolMode(CPaletteManager::ModeInsert);
        CPaletteManager::Get().SetToolState(16409, 0);
    }
    // The middle of staff i of page 0 (two staves to a printed system), in canvas pixels at zoom 100.
    std::pair<int32_t, int32_t> StaffMiddle(size_t i) {
        const PainterStaffRecord& staff = editor.GetPainter().GetPages()[0].staffs[i];
        return {staff.originX + staff.width / 2, (staff.topPageY + staff.bottomPageY) / 2};
    }
};

TEST_F(HitTestFixture, APressFindsTheStaffLineUnderThePointer) {
    const auto [x, y] = StaffMiddle(7); // bass staff of the fourth printed system
    EXPECT_TRUE(editor.OnLButtonDown(x, y, 0));
    CScorePage* page = fixture.score->GetPage(0);
    EXPECT_EQ(editor.GetSystemIndex(), 3);
    EXPECT_EQ(editor.GetStaffIndex(), 1);
    EXPECT_EQ(editor.GetCurrentStaffLine(), page->GetLine(3)->GetStaffLine(1));
    EXPECT_EQ(editor.GetDragState(), 0);

    // Blank paper in the margin beside a printed system: no staff line contains it, the current one stays.
    const PainterStaffRecord& lower = editor.GetPainter().GetPages()[0].staffs[1];
    const PainterStaffRecord& next = editor.GetPainter().GetPages()[0].staffs[8];
    EXPECT_FALSE(editor.HitTestStaffLineAndSymbol(editor.MakePointerRecord(lower.originX / 2, lower.topPageY),
                                                  false, 0));
    EXPECT_EQ(editor.GetCurrentStaffLine(), page->GetLine(3)->GetStaffLine(1));
    EXPECT_EQ(editor.GetCurrentHitRect(), nullptr);
    // Asking for the nearest staff finds one from the margin too.
    EXPECT_TRUE(editor.HitTestStaffLineAndSymbol(
        editor.MakePointerRecord(lower.originX / 2, next.topPageY + 10), true, 0));
    EXPECT_EQ(editor.GetCurrentStaffLine(), page->GetLine(4)->GetStaffLine(0));
}

TEST_F(HitTestFixture, StaffLockKeepsTheStaffLine) {
    const auto [x, y] = StaffMiddle(2);
    editor.OnLButtonDown(x, y, 0);
    CStaffLine* locked = editor.GetCurrentStaffLine();
    ASSERT_NE(locked, nullptr);
    // The Shift latch holds while Shift is down.
    const CPaletteManager::ShiftReader shift = CPaletteManager::Get().SetShiftReader([] { return true; });
    CPaletteManager::Get().SetToolMode(CPaletteManager::ModeInsert | CPaletteManager::StaffLatch);
    const auto [x2, y2] = StaffMiddle(9);
    editor.OnLButtonDown(x2, y2, 0);
    EXPECT_EQ(editor.GetCurrentStaffLine(), locked);
    CPaletteManager::Get().SetShiftReader(shift);
    CPaletteManager::Get().SetToolMode(CPaletteManager::ModeInsert);
    CPaletteManager::Get().SetCapsLockState(true);
    editor.OnLButtonDown(x2, y2, 0);
    EXPECT_EQ(editor.GetCurrentStaffLine(), locked);
    CPaletteManager::Get().SetCapsLockState(false);
    editor.OnLButtonDown(x2, y2, 0);
    EXPECT_NE(editor.GetCurrentStaffLine(), locked);
}

// Caps Lock is read from the window system where it can be (XKB on X11); offscreen it cannot, and the state
// tracked from the key's presses counts.
TEST(PaletteManagerCapsLock, WindowSystemStateWinsOverTheTrackedOne) {
    bool on = false;
    EXPECT_FALSE(ReadCapsLockState(on)); // the offscreen platform has no keyboard state
    CPaletteManager manager;
    EXPECT_FALSE(manager.IsStaffLocked());
    manager.OnCapsLockKey();
    EXPECT_TRUE(manager.IsCapsLockOn());
    EXPECT_TRUE(manager.IsStaffLocked());
    static bool s_reported = false;
    manager.SetCapsLockReader([](bool& state) {
        state = s_reported;
        return true;
    });
    EXPECT_FALSE(manager.IsStaffLocked());
    s_reported = true;
    manager.OnCapsLockKey(); // tracked off, reported on
    EXPECT_TRUE(manager.IsStaffLocked());
    manager.SetCapsLockReader([](bool&) { return false; });
    EXPECT_FALSE(manager.IsStaffLocked());
    manager.SetShiftReader([] { return true; }); // the Shift latch holds while Shift is down
    manager.SetToolMode(CPaletteManager::ModeInsert | CPaletteManager::StaffLatch);
    EXPECT_TRUE(manager.IsStaffLocked());
}

TEST_F(HitTestFixture, ClusterToolKeepsTheHighlightWhenThePointerLeavesTheSymbol) {
    const auto [x, y] = StaffMiddle(4);
    editor.OnLButtonDown(x, y, 0);
    CChunkHitRect record;
    record.SetStaffLine(editor.GetCurrentStaffLine());
    struct Case {
        uint32_t mode;
        uint8_t clusterState;
        bool kept;
    } cases[] = {
        {CPaletteManager::ModeInsert, 0x60, true},
        {CPaletteManager::ModeInsert, 0x20, false},
        {CPaletteManager::ModeSelect, 0x60, false},
        {CPaletteManager::ModeInsert, 0, false},
    };
    for (const Case& c : cases) {
        editor.MakeHitCurrent(&record);
        CPaletteManager::Get().SetToolMode(c.mode);
        CPaletteManager::Get().SetToolState(16409, c.clusterState);
        editor.HitTestStaffLineAndSymbol(editor.MakePointerRecord(x + 10, y), false, 0);
        EXPECT_EQ(editor.GetCurrentHitRect() == &record, c.kept)
            << std::hex << c.mode << " " << int(c.clusterState);
    }
    // A staff line of another printed system drops the old record before anything else, Cluster or not.
    CPaletteManager::Get().SetToolMode(CPaletteManager::ModeInsert);
    CPaletteManager::Get().SetToolState(16409, 0x60);
    editor.MakeHitCurrent(&record);
    const int before = view.directContexts;
    const auto [x2, y2] = StaffMiddle(10);
    EXPECT_TRUE(editor.HitTestStaffLineAndSymbol(editor.MakePointerRecord(x2, y2), false, 0));
    EXPECT_EQ(editor.GetCurrentHitRect(), nullptr);
    EXPECT_GT(view.directContexts, before);
}

// A symbol that records how the editor draws and filters it.
class CProbeChunk : public CMeasureChunk {
public:
    CProbeChunk() : CMeasureChunk(MakeTag("prob"), 900) {}
    bool Draw(CScorePainter& /*painter*/, const CChunkHitRect* /*item*/, uint32_t flags,
              int32_t /*extra*/) override {
        drawn.push_back(flags);
        return true;
    }
    bool MatchesCommand(const CChunkHitRect* /*area*/, uint32_t mode, uint32_t command,
                        uint32_t extra) const override {
        seen = {mode, command, extra};
        return matches;
    }
    std::vector<uint32_t> drawn;
    mutable std::vector<uint32_t> seen;
    bool matches = true;
};

// A note-head-sized record placed by hand in the middle of a staff line, over the whole staff height (fine
// position codes of the own staff, steps 0 to 8).
struct SymbolHitFixture : HitTestFixture {
    CProbeChunk head;
    CChunkHitRect* record = nullptr;
    std::pair<int32_t, int32_t> middle;

    void SetUp() override {
        HitTestFixture::SetUp();
        CPaletteManager::Get().SetToolMode(CPaletteManager::ModeSelect);
        middle = StaffMiddle(2);
        CStaffLine* line = fixture.score->GetPage(0)->GetLine(1)->GetStaffLine(0);
        CChunkHitRectPool& pool = fixture.score->GetHitRectPool();
        const int32_t index = pool.Allocate();
        record = pool.GetRecord(index);
        const int32_t x = middle.first - line->GetLeftX();
        record->Set(&head, x - 200, 0x8800000, x + 200, 0x8800800, x - 200);
        line->AddItem(index);
    }
};

TEST_F(SymbolHitFixture, APressOverASymbolHighlightsItsRecord) {
    CPaletteManager::Get().SetToolMode(CPaletteManager::ModeSelect | 0x1);
    EXPECT_TRUE(editor.OnLButtonDown(middle.first, middle.second, 0));
    EXPECT_EQ(editor.GetCurrentHitRect(), record);
    EXPECT_TRUE(head.IsHighlighted());
    // Drawn once, highlighted and at full strength on the current staff line, on the view's own context.
    EXPECT_EQ(head.drawn, std::vector<uint32_t>{0x2 | 0x8});
    // The filter sees the masked mode word, the current tool and the pass-through word.
    ASSERT_EQ(head.seen.size(), 3u);
    EXPECT_EQ(head.seen[0], CPaletteManager::ModeSelect);
    EXPECT_EQ(head.seen[1], CPaletteManager::Get().GetCurrentTool());
    editor.HitTestStaffLineAndSymbol(editor.MakePointerRecord(middle.first, middle.second), false, 7);
    EXPECT_EQ(head.seen[2], 7u);

    // Beside the record the same staff line finds nothing: the highlight goes.
    head.drawn.clear();
    EXPECT_FALSE(editor.HitTestStaffLineAndSymbol(editor.MakePointerRecord(middle.first + 400, middle.second),
                                                  false, 0));
    EXPECT_EQ(editor.GetCurrentHitRect(), nullptr);
    EXPECT_FALSE(head.IsHighlighted());
    // Painted over ten times in the background, then drawn plain.
    std::vector<uint32_t> expected(10, 0x20 | 0x8);
    expected.push_back(0x8);
    EXPECT_EQ(head.drawn, expected);

    // A symbol that refuses the tool is not hit.
    head.matches = false;
    editor.HitTestStaffLineAndSymbol(editor.MakePointerRecord(middle.first, middle.second), false, 0);
    EXPECT_EQ(editor.GetCurrentHitRect(), nullptr);
}

TEST_F(SymbolHitFixture, AnotherSystemOrBlankPaperDropsTheHighlight) {
    editor.OnLButtonDown(middle.first, middle.second, 0);
    ASSERT_EQ(editor.GetCurrentHitRect(), record);
    // Blank paper between two printed systems finds no symbol.
    const PainterStaffRecord& above = editor.GetPainter().GetPages()[0].staffs[3];
    const PainterStaffRecord& below = editor.GetPainter().GetPages()[0].staffs[4];
    editor.HitTestStaffLineAndSymbol(
        editor.MakePointerRecord(middle.first, (above.bottomPageY + below.topPageY) / 2), false, 0);
    EXPECT_EQ(editor.GetCurrentHitRect(), nullptr);
    EXPECT_FALSE(head.IsHighlighted());

    // A staff line of another printed system: the old record is drawn plain, faded now that its staff is
    // no longer the active one.
    editor.OnLButtonDown(middle.first, middle.second, 0);
    ASSERT_EQ(editor.GetCurrentHitRect(), record);
    head.drawn.clear();
    const auto [x, y] = StaffMiddle(10);
    EXPECT_TRUE(editor.OnLButtonDown(x, y, 0));
    EXPECT_EQ(editor.GetCurrentHitRect(), nullptr);
    EXPECT_FALSE(head.IsHighlighted());
    ASSERT_FALSE(head.drawn.empty());
    // Each press in Select mode selects again what the band's previous rectangle (a point on the head)
    // holds, so the head draws selected (0x1); the highlight and strength bits are what matters here.
    constexpr uint32_t kSelected = 0x1;
    EXPECT_EQ(head.drawn.back() & ~kSelected, 0u);

    // Without "Show active staff" every placement draws at full strength.
    view.settings.SetPreferenceBool(65, false);
    editor.OnLButtonDown(middle.first, middle.second, 0);
    EXPECT_EQ(head.drawn.back() & ~kSelected, 0x2u | 0x8u);
}

// Presses over the fixture's own chords and rests (bar 1 of the first printed system: a C-E-G chord with its
// stem up, then a quarter rest), with the score colours registered so that the highlight shows.
struct RealSymbolHitFixture : HitTestFixture {
    CStemChunk* chord = nullptr;
    CRestChunk* rest = nullptr;

    void SetUp() override {
        RegisterScoreColourSettings(view.settings);
        HitTestFixture::SetUp();
        // The view draws before the first press: the staff lines hold their items and know their places.
        CRecordingDrawContext screen;
        editor.DrawScore(screen, tagLayoutRect{});
        CMeasure* measure = fixture.Measure(0, 0);
        for (int i = 0; i < measure->GetChunkCount(); ++i) {
            if (measure->GetChunk(i)->GetTag() != MakeTag("vert"))
                continue;
            CDurationChunk* voice = static_cast<CVerticalEventChunk*>(measure->GetChunk(i))->GetVoiceChunk(0);
            if (!chord && voice->GetTag() == CStemChunk::kTag)
                chord = static_cast<CStemChunk*>(voice);
            if (!rest && voice->GetTag() == CRestChunk::kTag)
                rest = static_cast<CRestChunk*>(voice);
        }
        ASSERT_NE(chord, nullptr);
        ASSERT_NE(rest, nullptr);
        ASSERT_EQ(chord->GetNoteCount(), 3);
    }
    // The canvas point at the middle of a chunk's first hit record and on a staff step (zoom 100, first
    // page).
    std::pair<int32_t, int32_t> PointOn(const CChunk& chunk, int32_t step) {
        const CChunkHitRect* record = chunk.GetFirstHitRect();
        EXPECT_NE(record, nullptr);
        const PainterStaffRecord& staff = editor.GetPainter().GetPages()[0].staffs[0];
        return {staff.originX + (record->GetX1() + record->GetX2()) / 2,
                staff.topY + (8 - step) * staff.spacing / 2};
    }
    // The colours in which the head glyphs at a canvas y were drawn on the view since the last clear.
    std::vector<ColorRef> HeadColoursAt(int32_t y) {
        std::vector<ColorRef> colours;
        const int32_t sp = editor.GetPainter().GetPages()[0].staffs[0].spacing;
        for (const DrawCall& call : view.dc.CallsOf(DrawCall::Kind::TextOut))
            if (call.rect.top == y + (sp + 1) / 2 + 1)
                colours.push_back(call.textColour);
        return colours;
    }
};

TEST_F(RealSymbolHitFixture, SelectModeFindsTheChordOverItsHeadAndRedrawsItHighlighted) {
    CPaletteManager::Get().SetToolMode(CPaletteManager::ModeSelect);
    CNoteChunk* middleHead = chord->GetNoteAt(1); // E, on the bottom line
    const auto [x, y] = PointOn(*middleHead, 0);
    view.dc.ClearCalls();
    // The pointer over the head (a press in Select mode goes on to clear the part's highlights for the band).
    editor.OnMouseMove(x, y, 0);
    // The head refuses Select mode; the chord's area around it takes the pointer.
    ASSERT_NE(editor.GetCurrentHitRect(), nullptr);
    EXPECT_EQ(editor.GetCurrentHitRect()->GetChunk(), chord);
    EXPECT_TRUE(chord->IsHighlighted());
    EXPECT_TRUE(middleHead->IsHighlighted());
    // The chord was redrawn whole: its three heads in the highlight colour.
    const ColorRef highlight = editor.GetPainter().GetTableColour(10);
    for (int step : {-2, 0, 2}) {
        const int32_t headY = PointOn(*chord->GetNoteAt(0), step).second;
        EXPECT_EQ(HeadColoursAt(headY), std::vector<ColorRef>{highlight}) << step;
    }

    // The rest beside it: the chord goes plain, the rest is highlighted.
    const auto [rx, ry] = PointOn(*rest, 4);
    view.dc.ClearCalls();
    editor.HitTestStaffLineAndSymbol(editor.MakePointerRecord(rx, ry), false, 0);
    ASSERT_NE(editor.GetCurrentHitRect(), nullptr);
    EXPECT_EQ(editor.GetCurrentHitRect()->GetChunk(), rest);
    EXPECT_FALSE(chord->IsHighlighted());
    EXPECT_TRUE(rest->IsHighlighted());
    // The old heads were painted over in the background ten times, then drawn plain once.
    const std::vector<ColorRef> colours = HeadColoursAt(y);
    ASSERT_EQ(colours.size(), 11u);
    EXPECT_EQ(colours.front(), editor.GetPainter().GetTableColour(12));
    EXPECT_NE(colours.back(), highlight);

    // Paper between the chord and the rest on the top line holds no symbol: nothing stays highlighted.
    editor.HitTestStaffLineAndSymbol(editor.MakePointerRecord((x + rx) / 2, PointOn(*rest, 8).second), false,
                                     0);
    EXPECT_EQ(editor.GetCurrentHitRect(), nullptr);
    EXPECT_FALSE(rest->IsHighlighted());
}

TEST_F(RealSymbolHitFixture, AnAccidentalToolHitsTheHeadItselfAndRedrawsOnlyThatHead) {
    CPaletteManager::Get().SetToolMode(CPaletteManager::ModeInsert);
    CPaletteManager::Get().SetCurrentTool(16416); // Sharp
    CNoteChunk* top = chord->GetNoteAt(2);        // G, on the second line
    const auto [x, y] = PointOn(*top, 2);
    view.dc.ClearCalls();
    editor.HitTestStaffLineAndSymbol(editor.MakePointerRecord(x, y), false, 0);
    CPaletteManager::Get().SetCurrentTool(0);
    ASSERT_NE(editor.GetCurrentHitRect(), nullptr);
    EXPECT_EQ(editor.GetCurrentHitRect()->GetChunk(), top);
    EXPECT_TRUE(top->IsHighlighted());
    EXPECT_FALSE(chord->GetNoteAt(0)->IsHighlighted());
    EXPECT_EQ(HeadColoursAt(y), std::vector<ColorRef>{editor.GetPainter().GetTableColour(10)});
    EXPECT_TRUE(HeadColoursAt(PointOn(*top, -2).second).empty());
}

} // namespace

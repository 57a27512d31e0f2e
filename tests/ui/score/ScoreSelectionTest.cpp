// The score selection's operations and queries, and the editor's selections over a laid-out part of three
// staves.

#include "ui/score/ScoreSelection.h"

#include <set>

#include <gtest/gtest.h>

#include "app/SelectionRect.h"
#include "platform/RecordingDrawContext.h"
#include "score/layout/ChunkHitRect.h"
#include "score/layout/ChunkHitRectPool.h"
#include "score/layout/LayoutRect.h"
#include "score/layout/ScorePage.h"
#include "score/layout/StaffLine.h"
#include "score/layout/SystemLine.h"
#include "score/model/RestChunk.h"
#include "tests/score/layout/FixtureScore.h"
#include "tests/ui/score/QuietEditorView.h"
#include "ui/score/PaletteManager.h"
#include "ui/score/ScoreEditor.h"
#include "ui/score/ScoreEditorView.h"

namespace {

// ---- The selection on its own, over a grid of four staves and eight columns

struct GridSelection : ::testing::Test {
    CGridTestDocument document;
    // AddPart takes the staff count before the column count, the reverse of Measure(column, row),
    // so Measure(7, 3) is the last measure of the last staff.
    CPart* part = document.AddPart(1, 4, 8);

    // The measure-number queries read what this pass assigns. Numbers start at one, so column 1
    // carries number 2 and column 6 number 7, while system indexes stay zero-based.
    GridSelection() { document.Grid()->RenumberMeasures(); }
    CMeasure* Measure(int column, int row) const { return document.Measure(column, row); }
};

// Two chords of one vertical event, in the given voices.
struct TwoChords {
    CVerticalEventChunk event{1};
    // Both pointers are borrowed: the event takes the chords over, so they are valid only as long
    // as this object lives.
    CStemChunk* first = nullptr;
    CStemChunk* second = nullptr;
    TwoChords(int32_t voiceA, int32_t voiceB) {
        first = Take(2, voiceA);
        second = Take(3, voiceB);
    }
    CStemChunk* Take(int32_t id, int32_t voice) {
        auto chord = std::make_unique<CStemChunk>(id, CDurationChunk::kQuarter, 0);
        // The address has to be read before release() empties the unique_ptr, because the chord is
        // still needed after the event has taken it.
        CStemChunk* taken = chord.get();
        // The call gets a variable of its own, so that voice still holds the requested value for
        // SetVoiceIndex whatever happens to the slot argument.
        int32_t slot = voice;
        EXPECT_TRUE(event.TakeVoiceChunk(chord.release(), slot));
        taken->SetVoiceIndex(voice);
        return taken;
    }
};

// GetCommonVoice has two distinct negative answers: -2 when there are no objects at all, and -1
// when the objects disagree. A voice index is returned only if every object shares it, so {1, 1,
// 1} gives 1 and {3, 3, 0} gives -1.
TEST(ScoreSelection, CommonVoiceOfTheObjects) {
    CScoreSelection none;
    EXPECT_EQ(none.GetCommonVoice(), -2);

    struct Case {
        std::vector<int32_t> voices;
        int32_t common;
    } cases[] = {{{2}, 2}, {{1, 1, 1}, 1}, {{0, 1}, -1}, {{3, 3, 0}, -1}};
    for (const Case& c : cases) {
        // Each chord gets an event of its own, so that a repeated voice such as {1, 1, 1} doesn't
        // compete for one voice slot. The events are declared before the selection and therefore
        // outlive the pointers it holds.
        std::vector<std::unique_ptr<CVerticalEventChunk>> events;
        CScoreSelection selection;
        for (int32_t voice : c.voices) {
            events.push_back(std::make_unique<CVerticalEventChunk>(10));
            auto chord = std::make_unique<CStemChunk>(11, CDurationChunk::kQuarter, 0);
            chord->SetVoiceIndex(voice);
            selection.AddObject(chord.get());
            int32_t slot = voice;
            ASSERT_TRUE(events.back()->TakeVoiceChunk(chord.release(), slot));
        }
        EXPECT_EQ(selection.GetCommonVoice(), c.common) << c.voices.size();
    }
    // An object without a voice differs from a voiced one.
    TwoChords chords(0, 1);
    CScoreSelection mixed;
    mixed.AddObject(chords.first);
    // The event itself goes in as the object without a voice. The chord alone would answer 0, so
    // the -1 shows that such an object is counted rather than skipped.
    mixed.AddObject(&chords.event);
    EXPECT_EQ(mixed.GetCommonVoice(), -1);
}

// The two added measures serve as opposite corners, columns 4 to 6 by staves 1 to 3. Widening
// fills in the rest, turning two measures into a block of nine.
TEST_F(GridSelection, WideningMakesABlockOfWholeMeasures) {
    CScoreSelection selection;
    // With no measures there is no rectangle to build, and -1 reports that.
    EXPECT_EQ(selection.WidenToMeasureRectangle(*document.Grid()), -1);
    selection.AddMeasure(Measure(4, 1));
    selection.AddMeasure(Measure(6, 3));
    EXPECT_EQ(selection.WidenToMeasureRectangle(*document.Grid()), 1);
    // Staff by staff, each staff's measures in column order.
    std::vector<CMeasure*> expected;
    for (int row = 1; row <= 3; ++row)
        for (int column = 4; column <= 6; ++column)
            expected.push_back(Measure(column, row));
    EXPECT_EQ(selection.GetMeasures(), expected);
    // All 32 measures of the grid are visited, so a highlight spilling outside the block fails as
    // surely as a missing one inside it. Row 3 is the last staff, which is why the test for inside
    // needs no upper row limit.
    for (int column = 0; column < 8; ++column) {
        for (int row = 0; row < 4; ++row) {
            const bool inside = row >= 1 && column >= 4 && column <= 6;
            EXPECT_EQ(Measure(column, row)->IsMeasureHighlighted(), inside) << column << ' ' << row;
        }
    }
    EXPECT_EQ(selection.GetFirstSystemIndex(), 4);
    EXPECT_EQ(selection.GetLastSystemIndex(), 6);
}

// Placed symbols and measures are subtracted by pointer, and what remains keeps its order. Objects
// are not carried over at all: chords.first is missing from the other selection, yet the result
// has no objects.
TEST_F(GridSelection, DifferenceKeepsPlacedSymbolsAndMeasuresNotObjects) {
    CChunkHitRect records[3];
    TwoChords chords(0, 1);
    CScoreSelection mine;
    CScoreSelection other;
    for (CChunkHitRect& record : records)
        mine.AddPlacedChunk(&record);
    mine.AddMeasure(Measure(0, 0));
    mine.AddMeasure(Measure(1, 0));
    mine.AddObject(chords.first);
    other.AddPlacedChunk(&records[1]);
    other.AddMeasure(Measure(0, 0));
    other.AddObject(chords.second);

    const std::unique_ptr<CScoreSelection> difference = mine.Difference(other);
    EXPECT_EQ(difference->GetPlacedChunks(), (std::vector<CChunkHitRect*>{&records[0], &records[2]}));
    EXPECT_EQ(difference->GetMeasures(), std::vector<CMeasure*>{Measure(1, 0)});
    EXPECT_TRUE(difference->GetObjects().empty());
    // Nothing left over gives an empty selection.
    EXPECT_TRUE(mine.Difference(mine)->IsEmpty());
}

TEST_F(GridSelection, MeasureQueries) {
    CScoreSelection empty;
    // The empty answers suit a minimum and a maximum search: the largest int32_t for the first
    // number and -1 for the last, so a caller has to check for them before using either as a
    // measure number.
    EXPECT_EQ(empty.GetFirstMeasureNumber(), 0x7fffffff);
    EXPECT_EQ(empty.GetLastMeasureNumber(), -1);
    EXPECT_EQ(empty.GetFirstMeasure(-1), nullptr);
    EXPECT_EQ(empty.GetFirstSystemIndex(), -1);

    CScoreSelection selection;
    selection.AddMeasure(Measure(5, 2));
    // A null measure is accepted into the list, so the queries below have to get past it as well
    // as SelectAll.
    selection.AddMeasure(nullptr);
    selection.AddMeasure(Measure(1, 3));
    selection.AddMeasure(Measure(3, 2));
    selection.AddMeasure(Measure(2, 0));
    selection.AddMeasure(Measure(6, 0));
    // Staff 2 only, even though staves 0 and 3 lie further left.
    EXPECT_EQ(selection.GetFirstMeasure(2), Measure(3, 2));
    // With -1 for any staff, the upper staff wins before the left column: Measure(2, 0) comes
    // ahead of Measure(1, 3), although column 1 lies further left.
    EXPECT_EQ(selection.GetFirstMeasure(-1), Measure(2, 0));
    EXPECT_EQ(selection.GetFirstMeasure(1), nullptr);
    // Unlike GetFirstMeasure(-1), this looks at the columns of all staves. Measure(1, 3) supplies
    // the lowest number, 2, and Measure(6, 0) the highest, 7.
    EXPECT_EQ(selection.GetFirstMeasureNumber(), 2);
    EXPECT_EQ(selection.GetLastMeasureNumber(), 7);
    EXPECT_TRUE(selection.ContainsMeasure(Measure(1, 3)));
    // Membership is a matter of the exact measure: the same column on another staff doesn't count.
    EXPECT_FALSE(selection.ContainsMeasure(Measure(1, 2)));

    // Applying marks the measures and selects the objects; the null entry is skipped.
    TwoChords chords(0, 1);
    selection.AddObject(chords.second);
    selection.SelectAll();
    EXPECT_TRUE(Measure(5, 2)->IsMeasureSelected());
    EXPECT_TRUE(Measure(1, 3)->IsMeasureSelected());
    EXPECT_FALSE(Measure(1, 2)->IsMeasureSelected());
    EXPECT_TRUE(chords.second->IsSelected());
    EXPECT_FALSE(chords.first->IsSelected());
}

TEST_F(GridSelection, MeasuresOfTheObjects) {
    int32_t id = 5000;
    FixtureScore::AddSymbol(*Measure(2, 1), {1, 0x1000, CDurationChunk::kQuarter, 0, {4}, false, 0}, id);
    // The empty step list makes this symbol a rest, placed in the same measure as the chord before
    // it.
    FixtureScore::AddSymbol(*Measure(2, 1), {1, 0x3000, CDurationChunk::kQuarter, 0, {}, false, 0}, id);
    FixtureScore::AddSymbol(*Measure(5, 0), {0, 0x1000, CDurationChunk::kHalf, 0, {2, 6}, false, 0}, id);
    // Steps through the measure's vertical events from the start and returns the voice 0 entry of
    // the one at the zero-based index. The measure must hold more than that many events, since the
    // result of each step is used without a null check.
    auto chordOf = [](CMeasure* measure, int event) {
        auto* vertical = static_cast<CVerticalEventChunk*>(measure->FindNextChunk(nullptr, 0));
        for (int i = 0; i < event; ++i)
            vertical = static_cast<CVerticalEventChunk*>(measure->FindNextChunk(vertical, 0));
        return vertical->GetVoiceChunk(0);
    };
    CDurationChunk* chord = chordOf(Measure(2, 1), 0);
    CDurationChunk* rest = chordOf(Measure(2, 1), 1);
    // The half-note chord has two notes, and index 1 is the second of them. A note head has to be
    // traced through its chord to reach the measure.
    auto* head = static_cast<CStemChunk*>(chordOf(Measure(5, 0), 0))->GetNoteAt(1);
    ASSERT_NE(chord, nullptr);
    ASSERT_NE(rest, nullptr);
    ASSERT_NE(head, nullptr);

    CScoreSelection selection;
    selection.AddMeasure(Measure(7, 3));
    // Objects without a measure of their own keep the list as it was.
    selection.AddObject(Measure(0, 0));
    // Measure(0, 0) was added as an object, not to the measure list, and leads to no measure. With
    // nothing collected, the list keeps Measure(7, 3) instead of being emptied.
    selection.CollectMeasuresOfObjects();
    EXPECT_EQ(selection.GetMeasures(), std::vector<CMeasure*>{Measure(7, 3)});
    // A chord, a rest of the same measure and a note head, whose chord stands in another.
    selection.AddObject(chord);
    selection.AddObject(rest);
    selection.AddObject(head);
    // Now that objects do lead to measures, the result replaces the list and Measure(7, 3)
    // disappears. The chord and the rest share Measure(2, 1), which is listed once. It stands
    // before Measure(5, 0), so the list isn't ordered staff by staff as it is after widening.
    selection.CollectMeasuresOfObjects();
    EXPECT_EQ(selection.GetMeasures(), (std::vector<CMeasure*>{Measure(2, 1), Measure(5, 0)}));
}

TEST(ScoreSelection, ForgettingTheRubberBandKeepsItsCorners) {
    CSelectionRect band;
    band.Begin(10, 20, 1000, 2000);
    // The drag ends above where it began, from y 20 to y 5. The selection reports the corners as
    // dragged, without sorting them, so top is 20 and bottom is 5.
    band.MoveTo(70, 5, 7000, 500);
    CScoreSelection selection;
    EXPECT_EQ(selection.SetRubberBand(&band), &band);
    EXPECT_EQ(selection.GetRubberBand(), &band);
    const int32_t corners[] = {10, 20, 70, 5};
    // The same check runs with the band attached and again after it is detached. The second run
    // passes only if the selection holds the corners itself.
    auto check = [&] {
        EXPECT_EQ(selection.GetLeft(), corners[0]);
        EXPECT_EQ(selection.GetTop(), corners[1]);
        EXPECT_EQ(selection.GetRight(), corners[2]);
        EXPECT_EQ(selection.GetBottom(), corners[3]);
    };
    check();
    EXPECT_EQ(selection.SetRubberBand(nullptr), nullptr);
    EXPECT_EQ(selection.GetRubberBand(), nullptr);
    check();
}

// ---- The editor's selections over a laid-out part

class CSelectionView : public CQuietEditorView {
public:
    // Being a member, the context stays valid for as long as the view does, so the pointer handed
    // out by GetDirectDC never refers to a temporary.
    CRecordingDrawContext dc;
    IDrawContext* GetDirectDC() override { return &dc; }
};

// One part of three staves (treble, bass, bass) and twelve columns of the layout fixture's bars, three to a
// printed system, laid out, drawn at zoom 100 so that every staff line holds its items.
struct ThreeStaffScore : CGridTestDocument {
    static constexpr int kColumns = 12;
    static constexpr int kStaves = 3;

    ThreeStaffScore() {
        CPart* part = AddPart(1, kStaves, kColumns);
        CSystemManager* grid = part->GetSystemManager();
        int32_t id = 800000;
        for (int c = 0; c < kColumns; ++c) {
            CSystem* system = grid->GetSystem(c);
            // Widths, visibility and staff distances have to be in place before the editor lays
            // the score out, since the tests work with the resulting positions.
            system->SetWidthValue(FixtureScore::kColumnWidth);
            for (int s = 0; s < kStaves; ++s) {
                CMeasure* measure = system->GetMeasure(s);
                measure->SetVisibleDirect(true);
                measure->SetParamDirect(CMeasure::ParamDistanceAbove, FixtureScore::kSpaceAbove);
                measure->SetParamDirect(CMeasure::ParamDistanceBelow, FixtureScore::kSpaceBelow);
            }
            for (FixtureScore::Symbol symbol : FixtureScore::Pattern(c)) {
                FixtureScore::AddSymbol(*system->GetMeasure(symbol.staff), symbol, id);
                // The pattern's symbols for staff 1 are added a second time to staff 2, which
                // gives the third staff the same music as the second.
                if (symbol.staff == 1)
                    FixtureScore::AddSymbol(*system->GetMeasure(2), symbol, id);
            }
        }
        AddClef(*grid->GetSystem(0)->GetMeasure(0), ++id, 0, CClefChunk::KindTreble);
        AddClef(*grid->GetSystem(0)->GetMeasure(1), ++id, 0, CClefChunk::KindBass);
        AddClef(*grid->GetSystem(0)->GetMeasure(2), ++id, 0, CClefChunk::KindBass);
        grid->RenumberMeasures();
        score->SetViewArrangement(1);
    }
};

struct EditorSelection : ::testing::Test {
    // The editor is built with pointers to the score and the view, so both are declared before it
    // and are destroyed after it.
    ThreeStaffScore fixture;
    CSelectionView view;
    CScoreEditor editor{fixture.score.get(), nullptr, &view};
    CPart* part = fixture.score->GetPart(0);

    void SetUp() override {
        editor.SetZoom(100);
        ASSERT_TRUE(editor.RefreshLayoutState());
        CRecordingDrawContext dc;
        // The clip rectangle is far larger than the page so that no staff line is left out of the
        // drawing. The rectangle tests look up the items this pass stores, and would find none
        // without it.
        editor.DrawScore(dc, tagLayoutRect{0, 0, 1000000, 1000000});
        // The rectangle test reaches for the third printed system to place its lower edge, so
        // fewer lines would make its GetLine(2) invalid.
        ASSERT_GE(fixture.score->GetPage(0)->GetLineCount(), 3);
    }
    CScorePage* Page() const { return fixture.score->GetPage(0); }
    // The canvas y of a step of a staff line's staff.
    int32_t StepY(const CStaffLine* staffLine, int32_t step) {
        // The conversion depends on the painter's current staff line, so that is set first. It
        // stays set afterwards: each call leaves the painter on the last line asked about.
        editor.GetPainter().SetCurrentStaffLine(staffLine);
        return editor.GetPainter().StaffPosToY(0x88000 + step);
    }
    int MeasureCount() const {
        const CSystemManager* grid = part->GetSystemManager();
        return grid->GetStaffCount() * grid->GetSystemCount();
    }
    // Counts the marks on the measures themselves rather than the selection's list, so it also
    // notices marks left behind by an earlier selection.
    int SelectedMeasureCount() const {
        int count = 0;
        const CSystemManager* grid = part->GetSystemManager();
        for (int c = 0; c < grid->GetSystemCount(); ++c)
            for (int s = 0; s < grid->GetStaffCount(); ++s)
                count += grid->GetSystem(c)->GetMeasure(s)->IsMeasureSelected() ? 1 : 0;
        return count;
    }
};

TEST_F(EditorSelection, ARectangleOverTwoPrintedSystemsSelectsTheSymbolsOfTheirSixStaffLines) {
    CSystemLine* first = Page()->GetLine(0);
    CSystemLine* second = Page()->GetLine(1);
    CSystemLine* third = Page()->GetLine(2);
    ASSERT_EQ(first->GetStaffLineCount(), 3);
    ASSERT_EQ(second->GetStaffLineCount(), 3);
    const CStaffLine* top = first->GetFirstStaffLine();
    // From well above the first system's top staff to halfway between the second and third systems, across
    // the whole page.
    const int32_t y1 = StepY(top, 24);
    // The lower edge is the midpoint between a point 12 steps below the second system's last staff
    // and one 20 steps above the third system's first, which keeps it clear of the symbols of
    // both.
    const int32_t y2 = (StepY(second->GetLastStaffLine(), -12) + StepY(third->GetFirstStaffLine(), 20)) / 2;
    const int32_t x1 = top->GetLeftX() - 2000;
    const int32_t x2 = top->GetRunningX() + 2000;
    CScoreSelection selection;
    selection.SetRectangle(x1, y1, x2, y2);
    // The false result doesn't mean that nothing was found: the selection is filled all the same,
    // as the checks below show.
    EXPECT_FALSE(editor.SelectSymbolsInRect(selection, CPaletteManager::ModeSelect, 0, 0));

    // The expected records are gathered independently of the rectangle search, by passing every
    // main item of the six staff lines through the same filter.
    std::set<const CChunkHitRect*> expected;
    std::set<const CStaffLine*> lines;
    for (const CSystemLine* line : {first, second}) {
        for (int s = 0; s < line->GetStaffLineCount(); ++s) {
            const CStaffLine* staffLine = line->GetStaffLine(s);
            for (int32_t index : staffLine->GetMainItems()) {
                const CChunkHitRect* record = staffLine->GetHitPool()->GetRecord(index);
                if (record->MatchesFilter(CPaletteManager::ModeSelect, 0, 0))
                    expected.insert(record);
            }
        }
    }
    for (const CChunkHitRect* record : selection.GetPlacedChunks())
        lines.insert(record->GetStaffLine());
    EXPECT_EQ(lines.size(), 6u);
    for (const CStaffLine* staffLine : lines)
        EXPECT_TRUE(staffLine->GetSystemLine() == first || staffLine->GetSystemLine() == second);
    EXPECT_EQ(std::set<const CChunkHitRect*>(selection.GetPlacedChunks().begin(),
                                             selection.GetPlacedChunks().end()),
              expected);
    // The sets above hide repeats, so comparing the plain sizes shows that no symbol was placed in
    // the selection twice.
    EXPECT_EQ(selection.GetPlacedChunks().size(), expected.size());

    // Filtering by the palette's Select mode (its other bits masked off) keeps the chunk of every placed
    // symbol, and only those.
    CPaletteManager palette;
    palette.SetToolMode(CPaletteManager::ModeSelect | CPaletteManager::AutoBeaming);
    // This chord belongs to no placed symbol, so filtering has to drop it from the objects.
    TwoChords stray(0, 1);
    selection.AddObject(stray.first);
    selection.FilterByTool(palette);
    std::vector<CScoreObject*> chunks;
    for (const CChunkHitRect* record : selection.GetPlacedChunks())
        chunks.push_back(record->GetChunk());
    // The comparison is of vectors, so the objects must follow the placed symbols one for one and
    // in the same order.
    EXPECT_EQ(selection.GetObjects(), chunks);

    // Taken as a measure selection, the same rectangle covers the three staves of both systems' columns.
    CScoreSelection measures;
    measures.SetRectangle(x1, y1, x2, y2);
    EXPECT_FALSE(editor.SelectMeasuresInRect(measures));
    // Two printed systems of three columns each make six columns, times three staves: 18 measures,
    // with system indexes 0 to 5.
    EXPECT_EQ(measures.GetMeasures().size(), 3u * 6u);
    EXPECT_EQ(measures.GetFirstSystemIndex(), 0);
    EXPECT_EQ(measures.GetLastSystemIndex(), 5);
}

TEST_F(EditorSelection, SelectAllTakesEveryStaffMeasureAndVoiceOfThePart) {
    editor.SelectAllInPart();
    CScoreSelection* selection = editor.GetSelection();
    ASSERT_NE(selection, nullptr);
    EXPECT_EQ(selection->GetKind(), CScoreSelection::KindMeasures);
    EXPECT_EQ(int(selection->GetMeasures().size()), MeasureCount());
    // The list and the marks are kept separately, so both are compared with the full count of 3
    // staves by 12 columns, 36.
    EXPECT_EQ(SelectedMeasureCount(), MeasureCount());
    // The part reports every measure whole, so every voice of every staff is in the selection.
    std::vector<CScoreObject*> marked;
    part->CollectSelection(marked);
    EXPECT_EQ(int(marked.size()), MeasureCount());
    // Its rectangle is the current page's.
    const tagLayoutRect page = editor.GetPainter().GetPageDeviceRect(editor.GetPageIndex());
    EXPECT_EQ(selection->GetLeft(), page.left);
    EXPECT_EQ(selection->GetBottom(), page.bottom);

    // Reloading from the marks keeps the measures and the rectangle.
    editor.ReloadSelectionFromMarks();
    ASSERT_NE(editor.GetSelection(), nullptr);
    EXPECT_EQ(int(editor.GetSelection()->GetMeasures().size()), MeasureCount());
    EXPECT_EQ(editor.GetSelection()->GetBottom(), page.bottom);
    // A copy holds the same, and outlives the editor's.
    const std::unique_ptr<CScoreSelection> copy = editor.CopySelection();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetMeasures(), editor.GetSelection()->GetMeasures());

    // Dropping it clears the marks; reloading then finds nothing.
    editor.ResetSelectionState(true);
    EXPECT_EQ(editor.GetSelection(), nullptr);
    EXPECT_EQ(SelectedMeasureCount(), 0);
    // The marks are the only source for a reload, so once they are cleared it can't bring the old
    // selection back.
    editor.ReloadSelectionFromMarks();
    EXPECT_EQ(editor.GetSelection(), nullptr);
    EXPECT_EQ(copy->GetMeasures().size(), size_t(MeasureCount()));
}

TEST_F(EditorSelection, ARebuildOverNothingLeavesNoSelection) {
    // Starting from a full selection makes the empty result meaningful: the rebuild has to remove
    // both the selection and its 36 marks.
    editor.SelectAllInPart();
    ASSERT_NE(editor.GetSelection(), nullptr);
    // Without a band the rectangle is the canvas corner, beside every page.
    editor.RebuildSelection(true, true);
    EXPECT_EQ(editor.GetSelection(), nullptr);
    EXPECT_EQ(SelectedMeasureCount(), 0);
}

TEST_F(EditorSelection, MeasureRangeForOneStaffAndForAllStaves) {
    // Both ends of a range are included, so 2 to 4 on staff 1 is one row of three columns. A staff
    // of -1 means all staves: 5 to 6 gives three rows of two. With -1 for both ends the range is
    // the whole staff, twelve columns.
    struct Case {
        int32_t first, last, staff;
        int rows, columns;
    } cases[] = {{2, 4, 1, 1, 3}, {5, 6, -1, 3, 2}, {-1, -1, 2, 1, ThreeStaffScore::kColumns}};
    for (const Case& c : cases) {
        CScoreSelection* selection = editor.SelectMeasureRange(c.first, c.last, c.staff);
        ASSERT_NE(selection, nullptr);
        // The returned pointer is the editor's own selection, not a copy, so it shouldn't be kept
        // past the next selection call.
        EXPECT_EQ(selection, editor.GetSelection());
        EXPECT_EQ(selection->GetKind(), CScoreSelection::KindMeasures);
        std::vector<CMeasure*> expected;
        const int firstRow = c.staff < 0 ? 0 : c.staff;
        const int firstColumn = c.first < 0 ? 0 : c.first;
        for (int row = firstRow; row < firstRow + c.rows; ++row)
            for (int column = firstColumn; column < firstColumn + c.columns; ++column)
                expected.push_back(fixture.Measure(column, row));
        EXPECT_EQ(selection->GetMeasures(), expected) << c.first << ' ' << c.staff;
        for (CMeasure* measure : expected) {
            EXPECT_TRUE(measure->IsMeasureSelected());
            EXPECT_TRUE(measure->IsMeasureHighlighted());
        }
        // The range replaces the one before.
        EXPECT_EQ(SelectedMeasureCount(), int(expected.size()));
    }
    // Columns beyond the part select nothing.
    EXPECT_EQ(editor.SelectMeasureRange(40, 50, -1), nullptr);
    EXPECT_EQ(editor.GetSelection(), nullptr);
}

} // namespace

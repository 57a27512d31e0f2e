// The editor's tool actions at a point, the removals and changes of one symbol and the score-wide controller
// commands, driven as the user drives them: presses through the editor's entry points on a laid-out score,
// each edit compared through the saved score bytes before, after, after undo and after redo.
//
// Tests named Flow* need the insertion operations of the editor that another part of the work fills.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/MessageBox.h"
#include "platform/RecordingDrawContext.h"
#include "score/layout/ChunkHitRect.h"
#include "score/layout/LayoutRect.h"
#include "score/layout/StaffLine.h"
#include "score/layout/SystemLine.h"
#include "score/model/BarlineChunk.h"
#include "score/model/ClefChunk.h"
#include "score/model/KeySignatureChunk.h"
#include "score/model/NoteChunk.h"
#include "score/model/RestChunk.h"
#include "score/model/StemArticulations.h"
#include "score/model/StemChunk.h"
#include "score/model/TempoMarkChunk.h"
#include "score/model/TimeSignatureChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/spanning/TupletChunkData.h"
#include "score/undo/OpMeasureChunkIns.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "tests/platform/RecordingAnswerer.h"
#include "tests/score/structure/ScoreBytes.h"
#include "tests/ui/score/QuietEditorView.h"
#include "tests/ui/score/TestScoreBuilders.h"
#include "ui/score/PaletteManager.h"
#include "ui/score/ScoreEditor.h"
#include "ui/score/ScoreSelection.h"

namespace {

// Width handed to AddTestPart for each column. Press points are computed from the laid-out
// measures and not from this number, so changing it moves the points along with the layout.
constexpr int32_t kColumnWidth = 20000;
constexpr int32_t kSpace = 5000;
// Staff-position code of step 0 (the bottom line).
constexpr int32_t kStep = 0x88000;

// Counts the UpdateAllViews calls the editor makes, so a test can tell that a command refreshed
// the views exactly once, or not at all when there was nothing to change.
class CCountingView : public CQuietEditorView {
public:
    int updates = 0;
    void UpdateAllViews() override { ++updates; }
};

// One part of one treble staff in 4/4 and four columns, every measure shown, laid out with its editor on the
// first printed system. A real transaction and history record every edit.
struct ToolScore : CGridTestDocument {
    // Declared before the transaction that takes its address. ExpectOneStep and ExpectNothing read
    // their undo step counts from here.
    COperationHistory history;
    COperationTransaction transaction{this, &history, &counter};
    // Has no history, so fixture edits made through it leave no undo step. Tests use it for beams
    // and velocities that must exist before the edit under test, which keeps CountUndoable
    // unaffected by the preparation.
    COperationTransaction direct{this, nullptr, &counter};
    CCountingView view;
    CPaletteManager palette;
    std::unique_ptr<CScoreEditor> editor;
    // Running id for the chunks of the fixture. Tests that build chunks by hand take ++id, so
    // their ids do not repeat one another.
    int32_t id = 800000;

    // Only builds the document. Layout and editor wait for Open, so a test can still add chords,
    // marks and barline kinds in between. Preference 8253 starts out on: it is the one that allows
    // the auto tuplet offer.
    ToolScore() {
        history.SetOwner(this);
        settings.AddBool(8253, false, true);
        AddTestPart(*score, id, {0}, 4, kColumnWidth, kSpace);
    }
    // The editor holds raw pointers to the score, the transaction, the view and the palette, so it
    // goes first, while all of them are still alive.
    ~ToolScore() override { editor.reset(); }

    // Call this once the fixture has its content and before PointAt, Press or any use of the
    // editor, because the editor is null until then. Times are computed and the view arrangement
    // is set before the layout state is refreshed.
    void Open() {
        score->ComputeEventTimes();
        score->SetViewArrangement(1);
        editor = std::make_unique<CScoreEditor>(score.get(), &transaction, &view);
        editor->SetPalette(&palette);
        editor->SetZoom(100);
        editor->SetIndices(0, 0, 0);
        // The assertion returns from Open alone, so on failure the test body carries on with a
        // score that was neither drawn nor put in insert mode. The first failure reported is then
        // the one to look at.
        ASSERT_TRUE(editor->RefreshLayoutState());
        // The view draws before the first press: the staff lines hold their items.
        CRecordingDrawContext screen;
        editor->DrawScore(screen, tagLayoutRect{});
        palette.SetToolMode(CPaletteManager::ModeInsert);
        // The shared palette instance outlives the test and may hold a mode set by an earlier one,
        // so both it and the fixture's own palette are put into insert mode.
        CPaletteManager::Get().SetToolMode(CPaletteManager::ModeInsert);
    }

    // Without an event the chord gets an event of its own at the position. With the event of
    // another chord it joins that event as a further voice, which is how the tests build two
    // voices at one moment.
    CStemChunk* AddChord(CMeasure* measure, int32_t position, int code, std::vector<int32_t> steps,
                         int32_t voice = 0, CVerticalEventChunk* event = nullptr) {
        return AddTestChord(id, measure, position, code, steps, voice, false, event);
    }
    // Counts the vertical events in the first staff's measure of the column. Tests compare this
    // number after a removal because a chord or event pointer may no longer be usable then.
    int CountEvents(int column) const {
        int count = 0;
        for (int i = 0; i < Measure(column, 0)->GetChunkCount(); ++i)
            count += Measure(column, 0)->GetChunk(i)->GetTag() == MakeTag("vert");
        return count;
    }
    // Same walk as CountEvents for a tag of the caller's choice, used for tuplet starts and tempo
    // marks.
    int CountChunks(int column, uint32_t tag) const {
        int count = 0;
        for (int i = 0; i < Measure(column, 0)->GetChunkCount(); ++i)
            count += Measure(column, 0)->GetChunk(i)->GetTag() == tag;
        return count;
    }

    // The canvas point on the current staff line at the step, in the measure of the column at the fraction
    // of its width (zoom 100: canvas and logical units agree).
    std::pair<int32_t, int32_t> PointAt(int column, int32_t step, double fraction = 0.5) {
        CStaffLine* line = editor->GetCurrentStaffLine();
        CMeasure* measure = Measure(column, 0);
        CScorePainter& painter = editor->GetPainter();
        // The conversion from staff position to y works on the painter's current staff line, so
        // the line has to be set before StaffPosToY is called.
        painter.SetCurrentStaffLine(line);
        // Steps count lines and spaces upwards from the bottom line: with five lines, step 4 is
        // the middle line, step 8 the top line, and negative steps lie below the staff.
        const int32_t y = painter.StaffPosToY(kStep + step);
        // The fraction covers only the content after the leading width. Fraction 0 is the first
        // content position and 0.5 the middle of the content, so a press does not land on the clef
        // or signatures at the measure's start.
        const int32_t x = line->GetLeftX() + line->GetMeasureX(measure) +
                          int32_t(measure->GetLeadingWidth() + fraction * measure->GetContentWidth());
        int32_t offset = 0;
        // Guards the arithmetic above: the editor must resolve x to the same measure, or the press
        // would edit a different column than the test believes. The offset is an output the tests
        // do not need.
        EXPECT_EQ(editor->FindMeasureAt(x, offset), measure);
        return {x, y};
    }
    // Sends a full click. Right presses differ only in the button-down call and its flag; both
    // kinds end in the same button-up call, which completes the gesture in the editor.
    void Press(std::pair<int32_t, int32_t> point, bool right = false) {
        if (right)
            editor->OnRButtonDown(point.first, point.second, CScoreEditor::kRightButtonFlag);
        else
            editor->OnLButtonDown(point.first, point.second, CScoreEditor::kLeftButtonFlag);
        editor->OnLButtonUp(editor->MakePointerRecord(point.first, point.second));
    }
    // The saved form of the whole score serves as its fingerprint, so a comparison also catches
    // side effects in parts of the score that a test does not look at.
    std::vector<uint8_t> Bytes() { return SaveScoreBytes(*score); }
    // Gives 0 when the history has no current operation, so a missing step shows up as a label
    // mismatch instead of a null access.
    uint32_t LastLabel() const { return history.GetCurrent() ? history.GetCurrent()->GetLabel() : 0; }

    // Runs the edit; it must leave one undo step with the label whose undo restores the bytes before it and
    // whose redo restores the bytes after it. The check runs on the edited state.
    void ExpectOneStep(uint32_t label, const std::function<void()>& edit,
                       const std::function<void()>& check = {}) {
        const std::vector<uint8_t> before = Bytes();
        const int steps = history.CountUndoable();
        edit();
        // Exactly one step is required. An edit split over two transactions, or one that opened
        // none, stops here, before Undo could act on some unrelated earlier step.
        ASSERT_EQ(history.CountUndoable(), steps + 1);
        EXPECT_EQ(LastLabel(), label);
        const std::vector<uint8_t> after = Bytes();
        // A step that was recorded without changing the saved score also counts as a failure.
        EXPECT_NE(after, before);
        // The check comes before Undo because it may use chunk pointers taken from the fixture,
        // and undo and redo can replace objects the edit removed or created.
        if (check)
            check();
        ASSERT_EQ(history.Undo(), 1);
        EXPECT_EQ(Bytes(), before);
        // Redo leaves the score in its edited state, so several ExpectOneStep calls can follow
        // each other in one test, each starting from the result of the one before.
        ASSERT_EQ(history.Redo(), 1);
        EXPECT_EQ(Bytes(), after);
    }
    // The counterpart of ExpectOneStep for refused edits. Looking at both the step count and the
    // bytes catches an empty undo step as well as a change made without one.
    void ExpectNothing(const std::function<void()>& edit) {
        const std::vector<uint8_t> before = Bytes();
        const int steps = history.CountUndoable();
        edit();
        EXPECT_EQ(history.CountUndoable(), steps);
        EXPECT_EQ(Bytes(), before);
    }
};

// PositionFraction gives the place within the measure's content in units of 1/32768. By default,
// positions at or before the start of the content are raised to 1, so callers never receive 0 or a
// negative fraction.
TEST(ToolActions, PositionFractionIsNeverBelowOne) {
    ToolScore s;
    s.Open();
    const CMeasure& measure = *s.Measure(1, 0);
    const int32_t lead = measure.GetLeadingWidth();
    const int32_t content = measure.GetContentWidth();
    ASSERT_GT(content, 0);
    EXPECT_EQ(CScoreEditor::PositionFraction(measure, lead), 1);
    EXPECT_EQ(CScoreEditor::PositionFraction(measure, lead - 50), 1);
    // With the last argument false the lower limit is off, and a position 50 units before the
    // content gives a negative fraction, cut towards zero by the integer division.
    EXPECT_EQ(CScoreEditor::PositionFraction(measure, lead - 50, false), (-50 * 32768) / content);
    // Half of an even content width gives 16384. For an odd width, content / 2 is already rounded
    // down, so the result is slightly smaller. The product is formed in 64 bits so that wide
    // measures cannot overflow it.
    EXPECT_EQ(CScoreEditor::PositionFraction(measure, lead + content / 2),
              (content / 2) * int64_t{32768} / content);
}

// Each case starts from a fresh score in 4/4, so the undo comparison always begins from the same
// meter. The press in column 1 must set the meter of that system and leave system 0 alone.
TEST(ToolActions, TimeSignatureToolsSetTheMeterOfThePressedSystem) {
    const struct {
        uint32_t tool;
        int32_t numerator, denominator;
    } cases[] = {{16474, 4, 0}, {16475, 2, 0}, {16478, 3, 4}, {16481, 6, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool);
        ToolScore s;
        s.Open();
        s.palette.SetCurrentTool(c.tool);
        const auto point = s.PointAt(1, 4);
        s.ExpectOneStep(
            44068, [&] { s.Press(point); },
            [&] {
                const CTimeSignatureChunk* time = s.Grid()->GetSystem(1)->GetTimeSignature();
                ASSERT_NE(time, nullptr);
                EXPECT_EQ(time->GetNumerator(), c.numerator);
                EXPECT_EQ(time->GetDenominator(), c.denominator);
                // The columns before keep their meter.
                EXPECT_EQ(s.Grid()->GetSystem(0)->GetTimeSignature()->GetDenominator(), 4);
            });
    }
}

// Count and kind are checked as a pair: tools 16490 and 16483 both give count 1, and 16489 and
// 16496 both give count 7, so only the kind tells the two of a pair apart.
TEST(ToolActions, KeySignatureToolsGiveCountAndKind) {
    const struct {
        uint32_t tool;
        int32_t count;
        uint8_t kind;
    } cases[] = {{16490, 1, 32}, {16489, 7, 128}, {16496, 7, 32}, {16483, 1, 128}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool);
        ToolScore s;
        s.Open();
        s.palette.SetCurrentTool(c.tool);
        const auto point = s.PointAt(2, 4);
        s.ExpectOneStep(
            44069, [&] { s.Press(point); },
            [&] {
                const CKeySignatureChunk* key = s.Measure(2, 0)->GetKeySignature();
                ASSERT_NE(key, nullptr);
                EXPECT_EQ(key->GetCount(), c.count);
                EXPECT_EQ(key->GetKind(), c.kind);
            });
    }
    // C major on a measure that has sharps takes them away.
    ToolScore s;
    s.Open();
    s.palette.SetCurrentTool(16485);
    // This press only prepares the key and is left outside ExpectOneStep, so the step measured
    // below is the removal alone.
    s.Press(s.PointAt(2, 4));
    s.palette.SetCurrentTool(16482);
    // The measure still returns a key signature afterwards, now with count 0. Code that looks for
    // C major has to test the count and not just for null.
    s.ExpectOneStep(
        44069, [&] { s.Press(s.PointAt(2, 4)); },
        [&] { EXPECT_EQ(s.Measure(2, 0)->GetKeySignature()->GetCount(), 0); });
}

// One point lies beyond each of the four canvas edges, and the fifth has a valid x but sits 80
// steps below the bottom line. Every tool in the list must ignore all five.
TEST(ToolActions, PressesOutsideTheScoreInsertNothing) {
    ToolScore s;
    s.Open();
    const auto inside = s.PointAt(1, 4);
    const auto [width, height] = s.editor->GetCanvasExtent();
    const std::pair<int32_t, int32_t> points[] = {{-5, inside.second},
                                                  {inside.first, -5},
                                                  {width + 10, inside.second},
                                                  {inside.first, height + 10},
                                                  {inside.first, s.PointAt(1, -80).second}};
    for (const uint32_t tool : {16474u, 16490u, 16456u, 16403u}) {
        s.palette.SetCurrentTool(tool);
        for (const auto& point : points) {
            SCOPED_TRACE(testing::Message() << tool << " at " << point.first << "," << point.second);
            s.ExpectNothing([&] { s.Press(point); });
        }
    }
}

// Step 12 is four steps above the top line. The right button with the text tool must neither
// change the score nor leave a text editor open, while the left button at the same point opens one
// in the next test.
TEST(ToolActions, ARightPressWithTheTextToolOpensNoEditor) {
    ToolScore s;
    s.Open();
    s.palette.SetCurrentTool(16529);
    s.ExpectNothing([&] { s.Press(s.PointAt(1, 12), true); });
    EXPECT_FALSE(s.editor->HasOpenTextEditor());
}

TEST(ToolActions, FlowALeftPressWithTheTextToolOpensAnEditor) {
    ToolScore s;
    s.Open();
    s.palette.SetCurrentTool(16529);
    s.Press(s.PointAt(1, 12));
    EXPECT_TRUE(s.editor->HasOpenTextEditor());
}

TEST(ToolActions, FlowNotePressRange) {
    // 11 steps above the top line (step 8) inserts, 12 does not; the same below the bottom line.
    const struct {
        // The limits follow from the staff: 8 + 11 = 19 is the last step that inserts above it,
        // and 0 - 11 = -11 the last one below.
        int32_t step;
        bool inserts;
    } cases[] = {{19, true}, {20, false}, {-11, true}, {-12, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        ToolScore s;
        s.Open();
        s.palette.SetCurrentTool(16403);
        const auto point = s.PointAt(1, c.step);
        // The press lies on the staff line (its area reaches past the note range).
        CStaffLine* line = s.editor->GetCurrentStaffLine();
        // Checked for refused steps too, so that a refusal at 20 or -12 comes from the note range
        // and not from the press missing the staff line.
        EXPECT_EQ(
            line->GetSystemLine()->FindStaffLineAt(s.editor->GetPainter(), point.first, point.second, false),
            line);
        if (c.inserts)
            s.ExpectOneStep(
                44009, [&] { s.Press(point); }, [&] { EXPECT_EQ(s.CountEvents(1), 1); });
        else
            s.ExpectNothing([&] { s.Press(point); });
    }
}

// With both dot tools ticked the new note gets two dots, not the three that adding one and two
// would give.
TEST(ToolActions, FlowDotAndDoubleDotGiveTwoDots) {
    ToolScore s;
    s.Open();
    s.palette.SetCurrentTool(16403);
    s.palette.SetToolState(16432, CPaletteManager::ToolCheckedBits);
    s.palette.SetToolState(16433, CPaletteManager::ToolCheckedBits);
    s.Press(s.PointAt(1, 4));
    ASSERT_EQ(s.CountEvents(1), 1);
    // Column 1 was empty, so the inserted event is expected as the measure's first chunk. The cast
    // gives null if something else stands there, and the assertion below then ends the test.
    auto* event = dynamic_cast<CVerticalEventChunk*>(s.Measure(1, 0)->GetChunk(0));
    ASSERT_NE(event, nullptr);
    ASSERT_NE(event->GetVoiceChunk(0), nullptr);
    EXPECT_EQ(dynamic_cast<CDurationChunk*>(event->GetVoiceChunk(0))->GetDots(), 2);
}

// Removing the last head removes its chord, and removing the last voice removes its event. The
// three blocks stop this chain at different points: nothing left, another voice left, another head
// left.
TEST(ToolActions, DeletingTheOnlyHeadDeletesTheChordAndItsLoneEvent) {
    // Alone in its event: chord and event go.
    {
        ToolScore s;
        CStemChunk* chord = s.AddChord(s.Measure(1, 0), 0x2000, CDurationChunk::kQuarter, {4});
        s.Open();
        s.ExpectOneStep(
            44008, [&] { s.editor->DeleteNotehead(chord->GetNoteAt(0)); },
            [&] { EXPECT_EQ(s.CountEvents(1), 0); });
    }
    // With a second voice the event stays with that voice.
    {
        ToolScore s;
        CStemChunk* upper = s.AddChord(s.Measure(1, 0), 0x2000, CDurationChunk::kQuarter, {6});
        // Passing the first chord's event puts the voice 1 chord into the same event, so the
        // deletion of the upper chord must not take the event with it.
        s.AddChord(s.Measure(1, 0), 0, CDurationChunk::kQuarter, {0}, 1, upper->GetVerticalEvent());
        s.Open();
        s.ExpectOneStep(
            44008, [&] { s.editor->DeleteNotehead(upper->GetNoteAt(0)); },
            [&] {
                ASSERT_EQ(s.CountEvents(1), 1);
                auto* event = dynamic_cast<CVerticalEventChunk*>(s.Measure(1, 0)->GetChunk(0));
                EXPECT_EQ(event->CountVoices(false), 1);
            });
    }
    // One head of two: the chord keeps the other.
    {
        ToolScore s;
        CStemChunk* chord = s.AddChord(s.Measure(1, 0), 0x2000, CDurationChunk::kQuarter, {2, 4});
        s.Open();
        s.ExpectOneStep(
            44008, [&] { s.editor->DeleteNotehead(chord->GetNoteAt(0)); },
            [&] {
                ASSERT_EQ(s.CountEvents(1), 1);
                auto* event = dynamic_cast<CVerticalEventChunk*>(s.Measure(1, 0)->GetChunk(0));
                EXPECT_EQ(dynamic_cast<CStemChunk*>(event->GetVoiceChunk(0))->GetNoteCount(), 1);
            });
    }
}

// The same deletion runs with both answers: Cancel must leave score and history untouched, while
// Ok removes the barline and merges two columns, taking the count from 4 to 3.
TEST(ToolActions, DeletingABarlineAtASystemEndAsksFirst) {
    for (const int answer : {MessageBoxResult::Cancel, MessageBoxResult::Ok}) {
        SCOPED_TRACE(answer);
        ToolScore s;
        s.AddChord(s.Measure(1, 0), 0x2000, CDurationChunk::kQuarter, {4});
        s.Open();
        CBarlineChunk* barline = s.Grid()->GetSystem(1)->GetRightBarline();
        ASSERT_NE(barline, nullptr);
        CChunkHitRect record;
        record.SetRect(barline, 0, 0, 10, 10, 0);
        // This flag sets the record apart from the one at the end of the test, which carries none
        // and gets no question.
        record.SetFlags(0x8);
        // The answerer has to exist before the edit runs, since it supplies the reply and keeps
        // the question texts for the checks below.
        CRecordingAnswerer answerer(answer);
        if (answer == MessageBoxResult::Cancel) {
            s.ExpectNothing([&] { s.editor->DeleteBarline(&record); });
        } else {
            s.ExpectOneStep(
                44049, [&] { s.editor->DeleteBarline(&record); },
                [&] { EXPECT_EQ(s.Grid()->GetSystemCount(), 3); });
        }
        ASSERT_EQ(answerer.questions.size(), 1u);
        EXPECT_NE(answerer.texts[0].find("Removing a barline at the end of a system"), std::string::npos);
    }
    // A barline inside a printed line is deleted without a question.
    ToolScore s;
    s.Open();
    CChunkHitRect record;
    record.SetRect(s.Grid()->GetSystem(0)->GetRightBarline(), 0, 0, 10, 10, 0);
    // It would answer Cancel. If the editor did ask here, the deletion would be dropped and the
    // step check would fail along with the empty question list.
    CRecordingAnswerer answerer(MessageBoxResult::Cancel);
    s.ExpectOneStep(
        44049, [&] { s.editor->DeleteBarline(&record); }, [&] { EXPECT_EQ(s.Grid()->GetSystemCount(), 3); });
    EXPECT_TRUE(answerer.questions.empty());
}

// Several tools can share one slot: 16443 and 16446 both clear the tremolo strokes, 16549 and
// 16550 the bow, and 16516 and 16517 the sforzato.
TEST(ToolActions, RemoveArticulationClearsTheSlotOfTheTool) {
    const struct {
        uint32_t tool;
        int slot;
    } cases[] = {{16434, CStemArticulations::Staccato},
                 {16437, CStemArticulations::Accent},
                 {16438, CStemArticulations::SoftAccent},
                 {16548, CStemArticulations::Turn},
                 {16435, CStemArticulations::Tenuto},
                 {16441, CStemArticulations::Mordent},
                 {16442, CStemArticulations::InvertedMordent},
                 {16443, CStemArticulations::TremoloStrokes},
                 {16446, CStemArticulations::TremoloStrokes},
                 {16549, CStemArticulations::Bow},
                 {16550, CStemArticulations::Bow},
                 {16516, CStemArticulations::Sforzato},
                 {16517, CStemArticulations::Sforzato}};
    // Pins the numeric values of these slots. Should they be renumbered, the test stops here and
    // not with a confusing mismatch in the loop.
    ASSERT_EQ(CStemArticulations::SoftAccent, 2);
    ASSERT_EQ(CStemArticulations::Mordent, 5);
    ASSERT_EQ(CStemArticulations::InvertedMordent, 6);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool);
        ToolScore s;
        CStemChunk* chord = s.AddChord(s.Measure(1, 0), 0x2000, CDurationChunk::kQuarter, {4});
        CStemArticulations all;
        // Every slot up to Sforzato is filled, so the check can show that the tool's slot became 0
        // and that all its neighbours kept their 1.
        for (int field = 0; field <= CStemArticulations::Sforzato; ++field)
            all.Set(field, 1);
        chord->SetArticulations(all);
        s.Open();
        s.ExpectOneStep(
            44042, [&] { s.editor->RemoveArticulation(chord, c.tool); },
            [&] {
                for (int field = 0; field <= CStemArticulations::Sforzato; ++field)
                    EXPECT_EQ(chord->GetArticulations().Get(field), field == c.slot ? 0 : 1) << field;
            });
    }
    // A tool that names no slot changes nothing.
    ToolScore s;
    CStemChunk* chord = s.AddChord(s.Measure(1, 0), 0x2000, CDurationChunk::kQuarter, {4});
    s.Open();
    // Tool 16439 is the fermata tool. The fermata is a field of the chord and not an articulation
    // slot, and DeleteByGroup removes it under a label of its own.
    s.ExpectNothing([&] { s.editor->RemoveArticulation(chord, 16439); });
}

TEST(ToolActions, RepeatLastAndMultiRestAreRemovedOnlyFromTheStaff) {
    // Five lines: from one step below the first line to 2 x 5 - 1 steps above it.
    const struct {
        int32_t step;
        bool removes;
    } cases[] = {{-2, false}, {-1, true}, {4, true}, {9, true}, {10, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        ToolScore s;
        // Both marks are set directly on the model before Open, so they belong to the starting
        // state and do not appear in the undo history.
        s.Measure(1, 0)->SetRepeatLast(true);
        s.Grid()->GetSystem(2)->SetMultiRestCount(3);
        s.Open();
        // Both x values are taken before the first removal, so the second one does not depend on
        // what that edit does to the layout.
        const int32_t xRepeat = s.PointAt(1, 4).first;
        const int32_t xRest = s.PointAt(2, 4).first;
        if (c.removes) {
            s.ExpectOneStep(
                44087, [&] { s.editor->RemoveRepeatLast(xRepeat, kStep + c.step); },
                [&] { EXPECT_FALSE(s.Measure(1, 0)->IsRepeatLast()); });
            // Starts from the redone state of the first removal, so its undo must bring back the
            // multi-rest but not the repeat mark.
            s.ExpectOneStep(
                44089, [&] { s.editor->RemoveMultiRest(xRest, kStep + c.step); },
                [&] { EXPECT_EQ(s.Grid()->GetSystem(2)->GetMultiRestCount(), 0); });
        } else {
            s.ExpectNothing([&] { s.editor->RemoveRepeatLast(xRepeat, kStep + c.step); });
            s.ExpectNothing([&] { s.editor->RemoveMultiRest(xRest, kStep + c.step); });
        }
    }
    // A measure without the mark, and an x outside every measure, open no group.
    ToolScore s;
    s.Open();
    s.ExpectNothing([&] { s.editor->RemoveRepeatLast(s.PointAt(1, 4).first, kStep + 4); });
    s.ExpectNothing([&] { s.editor->RemoveMultiRest(-100, kStep + 4); });
}

// Delete-by-group presses on a hit symbol: the tool and the symbol choose the removal and its label.
TEST(ToolActions, DeleteByGroupRemovesByToolAndSymbol) {
    // The table is built before any score exists and each case gets a new one, so a case cannot
    // hold chunk pointers. It holds functions that receive the chord and the rest of the current
    // fixture.
    struct Case {
        const char* name;
        uint32_t tool;
        uint32_t label;
        // Which object of the fixture the press hits.
        std::function<CScoreObject*(CStemChunk*, CRestChunk*)> target;
        std::function<void(ToolScore&, CStemChunk*, CRestChunk*)> check;
    };
    const std::vector<Case> cases = {
        {"a note value deletes the chord and its lone event", 16403, 44011,
         [](CStemChunk* chord, CRestChunk*) { return chord; },
         [](ToolScore& s, CStemChunk*, CRestChunk*) { EXPECT_EQ(s.CountEvents(1), 1); }},
        {"no tool deletes the rest", 0, 44015, [](CStemChunk*, CRestChunk* rest) { return rest; },
         [](ToolScore& s, CStemChunk*, CRestChunk*) { EXPECT_EQ(s.CountEvents(1), 1); }},
        {"fermata", 16439, 44161, [](CStemChunk* chord, CRestChunk*) { return chord; },
         [](ToolScore&, CStemChunk* chord, CRestChunk*) { EXPECT_EQ(chord->GetFermata(), 0); }},
        {"dot takes one dot", 16432, 44085, [](CStemChunk* chord, CRestChunk*) { return chord; },
         [](ToolScore&, CStemChunk* chord, CRestChunk*) { EXPECT_EQ(chord->GetDots(), 1); }},
        {"double dot takes two, not below none", 16433, 44085,
         [](CStemChunk*, CRestChunk* rest) { return rest; },
         [](ToolScore&, CStemChunk*, CRestChunk* rest) { EXPECT_EQ(rest->GetDots(), 0); }},
        {"staccato", 16434, 44042, [](CStemChunk* chord, CRestChunk*) { return chord; },
         [](ToolScore&, CStemChunk* chord, CRestChunk*) {
             EXPECT_EQ(chord->GetArticulations().Get(CStemArticulations::Staccato), 0);
             EXPECT_NE(chord->GetArticulations().Get(CStemArticulations::Accent), 0);
         }},
        {"sharp removes the head's accidental", 16416, 44046,
         [](CStemChunk* chord, CRestChunk*) { return chord->GetNoteAt(0); },
         [](ToolScore&, CStemChunk* chord, CRestChunk*) {
             EXPECT_EQ(chord->GetNoteAt(0)->GetAccidentalFlags(), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ToolScore s;
        // The chord carries everything the cases remove: two dots, a fermata, an accidental and
        // two articulations. The dot case leaves 2 - 1 = 1 dot, and the staccato case must leave
        // the accent in place.
        CStemChunk* chord = s.AddChord(s.Measure(1, 0), 0x1000, CDurationChunk::kQuarter, {4});
        chord->SetDots(2);
        chord->SetFermata(-1);
        chord->GetNoteAt(0)->SetAccidentalFlags(0x80);
        CStemArticulations articulations;
        articulations.Set(CStemArticulations::Staccato, 0xFF);
        articulations.Set(CStemArticulations::Accent, 1);
        chord->SetArticulations(articulations);
        // The rest gets its own event, away from the chord's. Each symbol is then alone in its
        // event, and deleting either one brings the count of events from 2 to 1.
        auto event = std::make_unique<CVerticalEventChunk>(++s.id);
        event->SetMeasurePosition(0x5000);
        // The double dot case needs a rest that already has a dot. Taking two from it must stop at
        // 0 and still change the saved bytes.
        auto rest = std::make_unique<CRestChunk>(++s.id, CDurationChunk::kQuarter, 1);
        // Kept because the unique pointer gives up the rest below. From then on the event holds
        // the rest and the measure holds the event, and this pointer only observes.
        CRestChunk* restChunk = rest.get();
        int32_t slot = 0;
        ASSERT_TRUE(event->TakeVoiceChunk(rest.release(), slot));
        s.Measure(1, 0)->AddChunk(event.release());
        s.Open();
        // Has to come after Open, which puts both palettes into insert mode.
        s.palette.SetToolMode(CPaletteManager::ModeDeleteByGroup);
        CPaletteManager::Get().SetToolMode(CPaletteManager::ModeDeleteByGroup);
        s.palette.SetCurrentTool(c.tool);
        // Hit records exist only for a laid-out score, so the lookup follows Open. A missing
        // record means that the symbol was not laid out as something that can be hit.
        CChunkHitRect* record = s.editor->FindHitRecord(c.target(chord, restChunk));
        ASSERT_NE(record, nullptr);
        const auto point = s.PointAt(1, 4);
        s.ExpectOneStep(
            c.label,
            [&] {
                // The current hit decides which symbol is removed. The pointer position is the
                // same in every case, so without this call the cases could not reach different
                // symbols.
                s.editor->MakeHitCurrent(record);
                s.editor->DeleteByGroup(s.editor->MakePointerRecord(point.first, point.second));
            },
            [&] { c.check(s, chord, restChunk); });
        // The shared palette instance lives on after this score, so the delete mode is taken back
        // before the next case or test.
        CPaletteManager::Get().SetToolMode(CPaletteManager::ModeInsert);
    }
}

TEST(ToolActions, BarlineAndClefToolsByPress) {
    // A barline tool in the middle of a measure splits its column with a barline of the tool's kind.
    {
        ToolScore s;
        s.Open();
        s.palette.SetCurrentTool(16457);
        // The split turns four columns into five. The new barline closes the left half, so it is
        // found as the right barline of column 1.
        s.ExpectOneStep(
            44012, [&] { s.Press(s.PointAt(1, 4)); },
            [&] {
                ASSERT_EQ(s.Grid()->GetSystemCount(), 5);
                EXPECT_EQ(s.Grid()->GetSystem(1)->GetRightBarline()->GetType(), 2);
            });
    }
    // The kind of a barline changes; a line-end barline that starts a repeat keeps its repeat.
    const struct {
        // Type 4 shows the rule. Inside a line, asking for 2 simply gives 2. At a line end the
        // repeat start is kept: asking for 3 gives the combined type 8, and asking for 1 leaves 4.
        // In the same way 7 asked for 1 at a line end falls back to 4.
        int32_t present, kind;
        bool lineEnd;
        int32_t result;
    } kinds[] = {{1, 3, false, 3}, {4, 3, true, 8}, {7, 1, true, 4}, {4, 2, false, 2}, {4, 1, true, 4}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(testing::Message() << k.present << " to " << k.kind);
        ToolScore s;
        CBarlineChunk* barline = s.Grid()->GetSystem(1)->GetRightBarline();
        barline->SetParam(CBarlineChunk::ParamType, k.present);
        s.Open();
        // When the outcome equals the present type, as with 4 asked for 1 at a line end, there
        // must be no undo step at all.
        if (k.result == k.present)
            s.ExpectNothing([&] { s.editor->ChangeBarlineKind(barline, k.kind, k.lineEnd); });
        else
            s.ExpectOneStep(
                44117, [&] { s.editor->ChangeBarlineKind(barline, k.kind, k.lineEnd); },
                [&] { EXPECT_EQ(barline->GetType(), k.result); });
    }
    // The bass clef tool gives the measure its own clef of kind 2.
    ToolScore s;
    s.Open();
    s.palette.SetCurrentTool(16448);
    // The new clef belongs to measure 2 alone; the treble clef at the start of the staff must stay
    // as it was.
    s.ExpectOneStep(
        44070, [&] { s.Press(s.PointAt(2, 4)); },
        [&] {
            ASSERT_NE(s.Measure(2, 0)->FindStartClefChunk(), nullptr);
            EXPECT_EQ(s.Measure(2, 0)->FindStartClefChunk()->GetKind(), 2);
            EXPECT_EQ(s.Measure(0, 0)->FindStartClefChunk()->GetKind(), CClefChunk::KindTreble);
        });
}

// Two measures of two beamed groups of three eighths each.
struct TupletScore : ToolScore {
    // Ordered by measure, then by group: 0 and 1 lie in the first measure, 2 and 3 in the second.
    // The tests rely on this order to pick groups on either side of the barline.
    std::vector<std::vector<CDurationChunk*>> groups;

    // Positions run evenly through a measure: the first group stands at 0x400, 0x1400 and 0x2400,
    // the second at 0x3400, 0x4400 and 0x5400. Open comes last because the layout must already see
    // the beamed chords.
    TupletScore() {
        for (int column = 0; column < 2; ++column) {
            for (int group = 0; group < 2; ++group) {
                std::vector<CDurationChunk*> chords;
                for (int i = 0; i < 3; ++i)
                    chords.push_back(AddChord(Measure(column, 0), 0x400 + (group * 3 + i) * 0x1000,
                                              CDurationChunk::kEighth, {4}));
                // Beamed through the transaction without history, so the tests begin with no undo
                // steps.
                Measure(column, 0)->BeamChords(&direct, chords);
                groups.push_back(chords);
            }
        }
        Open();
    }
    int CountTuplets() const {
        return CountChunks(0, CTupletChunkData::kStartTag) + CountChunks(1, CTupletChunkData::kStartTag);
    }
    // Selects the chords of one group and applies the triplet tool as a single command. Any offer
    // of auto tuplets is made within this call, so an answerer must be in place beforehand.
    void Triplet(const std::vector<CDurationChunk*>& chords) {
        CScoreSelection selection;
        for (CDurationChunk* chord : chords)
            selection.AddObject(chord);
        editor->InsertTuplet(selection, 16499, 0, 0, false);
    }
};

// The selection joins the last eighth of the first measure to the first eighth of the second. They
// are neighbours in time, but the barline between them rules out a tuplet.
TEST(ToolActions, ATupletOverTwoMeasuresIsNotCreated) {
    TupletScore s;
    CScoreSelection selection;
    selection.AddObject(s.groups[1][2]);
    selection.AddObject(s.groups[2][0]);
    s.ExpectNothing([&] { s.editor->InsertTuplet(selection, 16499, 0, 0, false); });
    EXPECT_EQ(s.CountTuplets(), 0);
}

TEST(ToolActions, ASecondIdenticalTupletOffersAutoTuplets) {
    TupletScore s;
    CRecordingAnswerer answerer(MessageBoxResult::Yes);
    s.ExpectOneStep(
        44081, [&] { s.Triplet(s.groups[0]); }, [&] { EXPECT_EQ(s.CountTuplets(), 1); });
    EXPECT_TRUE(answerer.questions.empty());
    // The first triplet raised no question; the second one, equal to it, does. With Yes the count
    // goes from 2 to 4, because both groups of the second measure are filled as well.
    s.Triplet(s.groups[1]);
    ASSERT_EQ(answerer.questions.size(), 1u);
    EXPECT_NE(answerer.texts[0].find("adding triplets to groups of 3 symbols"), std::string::npos)
        << answerer.texts[0];
    EXPECT_EQ(answerer.questions[0].caption, "Auto tuplets");
    // Yes puts triplets over the similar groups of the second measure as well.
    EXPECT_EQ(s.CountTuplets(), 4);
    EXPECT_EQ(s.LastLabel(), 44081u);
    // Accepting the offer leaves the preference on, so later offers remain possible.
    EXPECT_TRUE(s.settings.GetPreferenceBool(8253));
}

// No together with a ticked box switches preference 8253 off. The answer itself only declines this
// one offer; it is the tick that silences the later ones.
TEST(ToolActions, ATickedBoxWithNoStopsTheOffers) {
    TupletScore s;
    struct CTickingAnswerer : CRecordingAnswerer {
        CTickingAnswerer() : CRecordingAnswerer(MessageBoxResult::No) {}
        SUiAnswer Answer(const SUiQuestion& question) override {
            // The base class call still records the question, which the test counts afterwards;
            // only the check state of its answer is replaced.
            SUiAnswer answer = CRecordingAnswerer::Answer(question);
            answer.checkState = 1;
            return answer;
        }
    } answerer;
    s.Triplet(s.groups[0]);
    s.Triplet(s.groups[1]);
    ASSERT_EQ(answerer.questions.size(), 1u);
    // Just the two triplets that were requested exist, since No adds none.
    EXPECT_EQ(s.CountTuplets(), 2);
    EXPECT_FALSE(s.settings.GetPreferenceBool(8253));
    // Offers stay off.
    s.Triplet(s.groups[2]);
    EXPECT_EQ(answerer.questions.size(), 1u);
}

TEST(ToolActions, NormaliseVelocityPassesTheFactorOfTheCommand) {
    // 33141 is 40 %: in a measure of 40 and 100 (middle 70), 40 + trunc(0.4 x 30 + 0.5) = 52 and
    // 100 + trunc(0.4 x -30 + 0.5) = 89.
    ToolScore s;
    CStemChunk* low = s.AddChord(s.Measure(1, 0), 0x1000, CDurationChunk::kQuarter, {4});
    CStemChunk* high = s.AddChord(s.Measure(1, 0), 0x5000, CDurationChunk::kQuarter, {4});
    // Set without history, so that the normalising command below is the first undo step.
    low->GetVerticalEvent()->SetVelocityWithUndo(&s.direct, 40);
    high->GetVerticalEvent()->SetVelocityWithUndo(&s.direct, 100);
    s.Open();
    // Truncation towards zero after adding 0.5 makes the two sides differ: the low value moves up
    // by 12, but the high one moves down by only 11, because -11.5 is cut to -11.
    s.ExpectOneStep(
        44130, [&] { s.editor->NormaliseVelocity(33141); },
        [&] {
            EXPECT_EQ(low->GetVerticalEvent()->GetAverageVelocity(), 52);
            EXPECT_EQ(high->GetVerticalEvent()->GetAverageVelocity(), 89);
        });
    // ExpectOneStep has also run an undo and a redo by now, so a count of 1 means that only the
    // command itself updates the views through this object.
    EXPECT_EQ(s.view.updates, 1);
    // Reset brings every event back to 85.
    s.ExpectOneStep(
        44130, [&] { s.editor->ResetVelocity(); },
        [&] {
            EXPECT_EQ(low->GetVerticalEvent()->GetAverageVelocity(), 85);
            EXPECT_EQ(high->GetVerticalEvent()->GetAverageVelocity(), 85);
        });
    EXPECT_EQ(s.view.updates, 2);
    // Nothing left to change: no step and no update.
    s.ExpectNothing([&] { s.editor->ResetVelocity(); });
    EXPECT_EQ(s.view.updates, 2);
}

TEST(ToolActions, ResetAndNormaliseTempoWorkOnTheTempoGraph) {
    // Marks of the tempo graph (not displayed) at 60 and 180 bpm and a displayed metronome mark at 100.
    ToolScore s;
    // The chunk is created under a new id and then looked up by that id, because its tempo is set
    // on the concrete mark type.
    const auto addMark = [&](int32_t position, int32_t bpm, bool displayed) {
        CreateMeasureChunk(CTempoMarkChunk::kTag, ++s.id, s.Measure(1, 0), position, 0);
        auto* mark = dynamic_cast<CTempoMarkChunk*>(s.Measure(1, 0)->FindChunkById(s.id));
        mark->SetTempo(4, 0, bpm, displayed);
        return mark;
    };
    CTempoMarkChunk* slow = addMark(0x1000, 60, false);
    CTempoMarkChunk* fast = addMark(0x5000, 180, false);
    // The displayed mark stands between the two graph marks in time. It is the one that must
    // survive the reset at the end of the test.
    addMark(0x3000, 100, true);
    s.Open();
    // 33145 is 40 %: the middle of 60 and 180 is 120; 60 + trunc(24.5) = 84, 180 + trunc(-23.5) = 157.
    s.ExpectOneStep(
        63503, [&] { s.editor->NormaliseTempo(33145); },
        [&] {
            // GetTempo fills all three values, though only the tempo is compared.
            int32_t beat = 0, dots = 0, bpm = 0;
            slow->GetTempo(beat, dots, bpm);
            EXPECT_EQ(bpm, 84);
            fast->GetTempo(beat, dots, bpm);
            EXPECT_EQ(bpm, 157);
        });
    EXPECT_EQ(s.view.updates, 1);
    // Reset removes the graph's marks and keeps the displayed one.
    s.ExpectOneStep(
        63503, [&] { s.editor->ResetTempo(); },
        [&] { EXPECT_EQ(s.CountChunks(1, CTempoMarkChunk::kTag), 1); });
    EXPECT_EQ(s.view.updates, 2);
}

} // namespace

// The editor's insertion operations on a laid-out score with a real transaction and history: what each one
// creates, that it is one undo step with its label, and that undo and redo give back the saved score bytes
// from before and after.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "score/layout/ChunkHitRect.h"
#include "score/layout/StaffLine.h"
#include "score/model/DynaSymbolChunk.h"
#include "score/model/MeasureSimplePosChunk.h"
#include "score/model/RestChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/TempoMarkChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/spanning/All8ChunkData.h"
#include "score/spanning/BeamChunkData.h"
#include "score/spanning/DynamicsChunkData.h"
#include "score/spanning/LongTremoloChunkData.h"
#include "score/structure/Staff.h"
#include "score/undo/OpSimpleMeasureChunkIns.h"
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

// Bits 16 and up hold 8 here and the low 16 bits hold 0x8000 plus the step, so steps below the
// bottom line stay positive codes: step 4 is 0x88004 and step -5 is 0x87ffb.
constexpr int32_t kStep = 0x88000;       // staff-position code of step 0 on the current staff
// The same code shifted left by 8 bits, so one step is 256 units and the low byte can hold a
// fraction of a step. Step 14 is 0x8800e00 and step -6 is 0x87ffa00.
constexpr int32_t kWordStep = 0x8800000; // fine position word of step 0
// The ids fall from left to right, so the order of a beam's parts can't be read off the numeric
// order of the tools.
constexpr uint32_t kLeftBeam = 16412;
constexpr uint32_t kMiddleBeam = 16411;
constexpr uint32_t kRightBeam = 16410;

// One staff of two 4/4 measures on the grid test document, laid out, with the editor of a quiet view on it
// and a palette of the test's own in Insert mode (Auto-Beaming off, so that beams come from the tools only).
struct InsertScore : CGridTestDocument {
    // Declared before the transaction, which takes its address, and so also destroyed after it.
    COperationHistory history;
    COperationTransaction transaction{this, &history, &counter};
    CQuietEditorView view;
    CPaletteManager palette;
    std::unique_ptr<CScoreEditor> editor;
    // Running number for the ids of the objects a test creates. Code that needs an id of its own
    // increments it first, as the forte test does, to keep clear of the numbers already given out.
    int32_t id = 800000;

    // Builds the document only. The editor comes later, in Open, so that a test can add its chords
    // before the score is timed and laid out.
    InsertScore() {
        history.SetOwner(this);
        AddTestPart(*score, id, {0}, 2, 20000, 1500);
        palette.SetToolMode(CPaletteManager::ModeInsert);
    }
    // Drops the editor while everything it was given pointers to still exists: palette, view,
    // transaction and history. Left to the order of declaration, band would be destroyed before
    // the editor.
    ~InsertScore() override { editor.reset(); }

    // Call this once the starting content is in place and before anything that uses the editor,
    // such as XAt. It returns void because a fatal gtest assertion needs that; a failed layout
    // leaves Open alone, and the test itself goes on.
    void Open() {
        // Times and arrangement are set before the editor exists, because RefreshLayoutState at
        // the end works on the score as it stands then.
        score->ComputeEventTimes();
        score->SetViewArrangement(1);
        editor = std::make_unique<CScoreEditor>(score.get(), &transaction, &view);
        editor->SetPalette(&palette);
        editor->SetIndices(0, 0, 0);
        ASSERT_TRUE(editor->RefreshLayoutState());
    }

    // An event at the position with a chord (heads on the steps) in the voice slot, or in the event given.
    CStemChunk* AddChord(CMeasure* measure, int32_t position, int code, std::vector<int32_t> steps,
                         int32_t voice = 0, CVerticalEventChunk* event = nullptr) {
        return AddTestChord(id, measure, position, code, steps, voice, false, event);
    }

    // A logical x in the measure of the current staff line whose position fraction is about the given one.
    int32_t XAt(CMeasure* target, int32_t fraction) const {
        // Searches by trial instead of inverting the layout: it tries x from 0 to 79980 in steps
        // of 20 and keeps the one whose fraction lies nearest. The result is therefore
        // approximate, and tests should not expect the exact fraction back.
        int32_t best = -1;
        int32_t bestDistance = 0x7fffffff;
        for (int32_t x = 0; x < 80000; x += 20) {
            int32_t inMeasure = 0;
            // The call also fills inMeasure, the offset that PositionFraction needs, so it has to
            // come before the distance is computed.
            if (editor->FindMeasureAt(x, inMeasure) != target)
                continue;
            const int32_t distance = std::abs(CScoreEditor::PositionFraction(*target, inMeasure) - fraction);
            // The strict comparison keeps the leftmost x when several are equally near.
            if (distance < bestDistance) {
                bestDistance = distance;
                best = x;
            }
        }
        // If no x falls in the target measure, best is still -1. The failure is recorded here, but
        // the caller carries on with -1.
        EXPECT_GE(best, 0);
        return best;
    }

    // Collects the vertical events in the measure's chunk order and leaves out other chunks, such
    // as slur markers and dynamics. Checks call it again after each edit instead of keeping
    // pointers, so they also hold if an edit, undo or redo puts new objects in place.
    std::vector<CVerticalEventChunk*> Events(int column) const {
        std::vector<CVerticalEventChunk*> events;
        for (int i = 0; i < Measure(column, 0)->GetChunkCount(); ++i) {
            if (auto* event = dynamic_cast<CVerticalEventChunk*>(Measure(column, 0)->GetChunk(i)))
                events.push_back(event);
        }
        return events;
    }
    std::vector<CMeasureChunk*> ChunksOfTag(int column, uint32_t tag) const {
        std::vector<CMeasureChunk*> found;
        for (int i = 0; i < Measure(column, 0)->GetChunkCount(); ++i) {
            if (Measure(column, 0)->GetChunk(i)->GetTag() == tag)
                found.push_back(Measure(column, 0)->GetChunk(i));
        }
        return found;
    }
    CStaff* Staff() const { return Grid()->GetStaff(0); }
    std::vector<uint8_t> Bytes() { return SaveScoreBytes(*score); }
    // Gives 0 when the history has no current operation, so an expected label also proves that a
    // step was recorded.
    uint32_t LastLabel() const { return history.GetCurrent() ? history.GetCurrent()->GetLabel() : 0; }

    // A selection of the chords, as the state-5 release hands it over, with a band dragged up or down.
    std::unique_ptr<CScoreSelection> SelectChords(const std::vector<CStemChunk*>& chords, bool upward) {
        // The caller owns the selection, but the selection gets only a raw pointer to the band,
        // which the fixture owns. A second call replaces the band, so finish with one selection
        // before making the next, and let none outlive the fixture.
        auto selection = std::make_unique<CScoreSelection>();
        for (CStemChunk* chord : chords)
            selection->AddObject(chord);
        band = std::make_unique<CSelectionRect>();
        // Document y grows downwards: a drag from 1000 to 0 goes up, one from 0 to 1000 goes down.
        band->Anchor().docY = upward ? 1000 : 0;
        band->Moving().docY = upward ? 0 : 1000;
        band->Anchor().deviceY = band->Anchor().docY;
        band->Moving().deviceY = band->Moving().docY;
        // Has to follow the four assignments, since the direction is worked out from the two end
        // points.
        band->UpdateDirection();
        selection->SetRubberBand(band.get());
        return selection;
    }
    std::unique_ptr<CSelectionRect> band;
};

// An edit that must leave the score and the history as they were.
void ExpectNothing(InsertScore& s, const std::function<void()>& edit) {
    // The bytes are taken before the edit and compared afterwards, so a change that leaves no
    // trace in the history is caught too.
    const std::vector<uint8_t> before = s.Bytes();
    edit();
    // An absolute count, not a difference: the helper fits only a score on which no undoable edit
    // has been made yet.
    EXPECT_EQ(s.history.CountUndoable(), 0);
    // An edit that gives up halfway must still have closed each group it opened; otherwise later
    // edits would end up inside that group.
    EXPECT_EQ(s.transaction.GetDepth(), 0);
    EXPECT_EQ(s.Bytes(), before);
}

TEST(Insertions, NoteAtPointWithTwoDotsAndTheFractionAtLeastOne) {
    InsertScore s;
    s.Open();
    // The point handed to InsertNoteAtPoint lies 9/8 of a line space to the right of the wanted
    // position, so XAt's result is moved by that much. With a line spacing of 160 the shift is
    // 180.
    const int32_t x =
        s.XAt(s.Measure(0, 0), 0x4000) + s.editor->GetCurrentStaffLine()->GetLineSpacing() * 9 / 8;
    ExpectOneStep(
        s, 44009,
        [&] {
            EXPECT_EQ(
                s.editor->InsertNoteAtPoint(x, CDurationChunk::kQuarter, kStep + 4, 2, false, false, false),
                0);
        },
        [&] {
            // A fatal check, because the lines after it index the first event.
            ASSERT_EQ(s.Events(0).size(), 1u);
            auto* chord = dynamic_cast<CStemChunk*>(s.Events(0)[0]->GetVoiceChunk(0));
            ASSERT_NE(chord, nullptr);
            EXPECT_EQ(chord->GetDots(), 2);
            EXPECT_EQ(chord->GetNoteCount(), 1);
            EXPECT_EQ(chord->GetLowestPosition(), kStep + 4);
            // Only the sign is tested: XAt is approximate, so the exact position isn't fixed here.
            EXPECT_GT(s.Events(0)[0]->GetPosition(), 0);
        });

    // A press left of the content computes a fraction of 0 or less: the event is still made in the measure.
    InsertScore t;
    t.Open();
    int32_t left = -1;
    // Stops at the first x that lies in the first measure and yet has a fraction of 0 or less.
    // FindMeasureAt must stand first in the condition, as it fills the inMeasure that
    // PositionFraction reads.
    for (int32_t probe = 0; probe < 80000 && left < 0; probe += 20) {
        int32_t inMeasure = 0;
        if (t.editor->FindMeasureAt(probe, inMeasure) == t.Measure(0, 0) &&
            CScoreEditor::PositionFraction(*t.Measure(0, 0), inMeasure, false) <= 0)
            left = probe;
    }
    // Without such an x the test would no longer exercise the lower bound, so it ends here.
    ASSERT_GE(left, 0);
    const int32_t shift = t.editor->GetCurrentStaffLine()->GetLineSpacing() * 9 / 8;
    EXPECT_EQ(t.editor->InsertNoteAtPoint(left + shift, CDurationChunk::kQuarter, kStep + 4, 0, false, false,
                                          false),
              0);
    ASSERT_EQ(t.Events(0).size(), 1u);
    // Position 1 is the lowest an inserted event may take: a fraction of 0 or below is raised to
    // it, and the note is not refused.
    EXPECT_GE(t.Events(0)[0]->GetPosition(), 1);
}

TEST(Insertions, AFifthVoiceInAFullEventIsNotCreated) {
    InsertScore s;
    // Creates the event that the other voices join. They pass that event along, so the position 0
    // in their calls places nothing; their heads stand on steps 2, 4 and 6.
    CStemChunk* first = s.AddChord(s.Measure(0, 0), 0x2000, CDurationChunk::kQuarter, {0});
    for (int32_t voice = 1; voice < 4; ++voice)
        s.AddChord(s.Measure(0, 0), 0, CDurationChunk::kQuarter, {2 * voice}, voice,
                   first->GetVerticalEvent());
    s.Open();
    ExpectNothing(s, [&] {
        // The result -1 means that nothing was created. Step 9 is free in this event, so it is the
        // lack of a voice slot that stops the note, not a head already standing there.
        EXPECT_EQ(s.editor->InsertNoteInVertical(first->GetVerticalEvent(), CDurationChunk::kQuarter,
                                                 kStep + 9, 0, false, false),
                  -1);
        // Rests use the same four slots as chords, so a full event refuses them as well.
        EXPECT_EQ(s.editor->InsertRestInVertical(first->GetVerticalEvent(), CDurationChunk::kQuarter,
                                                 kStep + 4, 0, false, false),
                  -1);
    });
}

TEST(Insertions, RestInVerticalTakesTheStaffPositionBesideAnotherVoice) {
    InsertScore s;
    CStemChunk* chord = s.AddChord(s.Measure(0, 0), 0x2000, CDurationChunk::kQuarter, {6});
    s.Open();
    ExpectOneStep(
        s, 44014,
        [&] {
            // The chord already holds one voice, and the rest goes into the next: the result is 1,
            // where a note in an empty measure gives 0.
            EXPECT_EQ(s.editor->InsertRestInVertical(chord->GetVerticalEvent(), CDurationChunk::kQuarter,
                                                     kStep + 1, 1, false, false),
                      1);
        },
        [&] {
            // The at call throws if the event is gone, which fails the test instead of reading
            // past the end of the vector.
            CVerticalEventChunk* event = s.Events(0).at(0);
            EXPECT_EQ(event->CountVoices(false), 2);
            CRestChunk* rest = nullptr;
            // Looks through all four slots and stops at the first rest, so the check doesn't
            // depend on which slot the rest was given.
            for (int slot = 0; slot < 4 && !rest; ++slot)
                rest = dynamic_cast<CRestChunk*>(event->GetVoiceChunk(slot));
            ASSERT_NE(rest, nullptr);
            EXPECT_EQ(rest->GetDots(), 1);
            // Beside another voice the rest keeps the step it was asked for, here step 1, and does
            // not fall back to a standard place.
            EXPECT_EQ(rest->GetPositionWord(), kStep + 1);
        });
}

TEST(Insertions, SpanningSymbolsNeedEnoughChords) {
    // A slur over one chord is not created.
    {
        InsertScore s;
        CStemChunk* chord = s.AddChord(s.Measure(0, 0), 0x2000, CDurationChunk::kQuarter, {4});
        s.Open();
        auto selection = s.SelectChords({chord}, false);
        // The staff's list of long chunks is checked as well as the bytes, so a half-made slur
        // can't stay behind in memory.
        ExpectNothing(s, [&] { s.editor->InsertSlur(*selection, false); });
        EXPECT_EQ(s.Staff()->GetLongChunkCount(), 0);
    }
    // An ottava over one chord is.
    {
        InsertScore s;
        CStemChunk* chord = s.AddChord(s.Measure(0, 0), 0x2000, CDurationChunk::kQuarter, {4});
        s.Open();
        auto selection = s.SelectChords({chord}, false);
        // One chord is enough for an ottava. Its height is a fine position word: 4 + 3 = 7 lies
        // under the bound of 14, so the result is 0x8800000 + 14 * 256 = 0x8800e00.
        ExpectOneStep(
            s, 44072, [&] { s.editor->InsertOttava(*selection, 16546, false); },
            [&] {
                ASSERT_EQ(s.Staff()->GetLongChunkCount(), 1);
                auto* ottava = dynamic_cast<CAll8ChunkData*>(s.Staff()->GetLongChunk(0));
                ASSERT_NE(ottava, nullptr);
                // Above the notes: step 4 + 3 steps, raised to the bound at step 14.
                EXPECT_EQ(ottava->GetBasePitch(), 0x8800e00);
            });
    }
    // A slur over two chords is, with its markers one position outside the chords' events.
    {
        InsertScore s;
        CStemChunk* a = s.AddChord(s.Measure(0, 0), 0x2000, CDurationChunk::kQuarter, {4});
        CStemChunk* b = s.AddChord(s.Measure(0, 0), 0x4000, CDurationChunk::kQuarter, {6});
        s.Open();
        // The later chord is handed over first on purpose: the slur has to start at the earlier
        // one whatever the order of the selection.
        auto selection = s.SelectChords({b, a}, false);
        ExpectOneStep(
            s, 44054, [&] { s.editor->InsertSlur(*selection, false); },
            [&] {
                ASSERT_EQ(s.Staff()->GetLongChunkCount(), 1);
                // A slur is stored in two places: one long chunk on the staff, and a start and an
                // end marker among the measure's chunks. The markers stand at 0x1fff and 0x4001,
                // so they enclose both events.
                const std::vector<CMeasureChunk*> starts = s.ChunksOfTag(0, MakeTag("slu["));
                const std::vector<CMeasureChunk*> ends = s.ChunksOfTag(0, MakeTag("slu]"));
                ASSERT_EQ(starts.size(), 1u);
                ASSERT_EQ(ends.size(), 1u);
                EXPECT_EQ(starts[0]->GetPosition(), 0x2000 - 1);
                EXPECT_EQ(ends[0]->GetPosition(), 0x4000 + 1);
            });
    }
}

TEST(Insertions, UpwardHairpinStopsAtStepMinusSix) {
    InsertScore s;
    CStemChunk* a = s.AddChord(s.Measure(0, 0), 0x2000, CDurationChunk::kQuarter, {2, 6});
    CStemChunk* b = s.AddChord(s.Measure(0, 0), 0x4000, CDurationChunk::kQuarter, {4});
    s.Open();
    // The lowest head of all the selected chords counts, which is step 2 of the first chord, not
    // its upper head on step 6 or the second chord's step 4.
    auto selection = s.SelectChords({a, b}, true);
    ExpectOneStep(
        s, 44062, [&] { s.editor->InsertHairpin(*selection, 16504, true); },
        [&] {
            ASSERT_EQ(s.Staff()->GetLongChunkCount(), 1);
            // Expected height: 2 - 5 = -3 is still too close to the staff, so it drops to -6, and
            // 0x8800000 - 6 * 256 = 0x87ffa00. The last argument of InsertHairpin makes the symbol
            // hidden.
            CLongChunkData* hairpin = s.Staff()->GetLongChunk(0);
            EXPECT_EQ(hairpin->GetTag(), MakeTag("dyn-"));
            // Step 2 less five steps would be step -3; the bound is step -6.
            EXPECT_EQ(hairpin->GetBasePitch(), 0x87ffa00);
            EXPECT_TRUE(hairpin->IsHidden());
        });
}

TEST(Insertions, TempoPointsMapStepsToBeatsPerMinute) {
    // Steps -7 to 15 map linearly to 30 to 200 beats per minute, by 30 + (step + 7) * 256 / 33 in
    // whole numbers. Step 4 gives 2816 / 33 = 85, so 115; step 15 gives 5632 / 33 = 170, so 200.
    // One step beyond either end creates nothing.
    struct Case {
        int32_t step;
        int32_t bpm; // 0: nothing created
    };
    for (const Case c :
         {Case{-7, 30}, Case{15, 200}, Case{4, 30 + 11 * 256 / 33}, Case{16, 0}, Case{-8, 0}}) {
        SCOPED_TRACE(c.step);
        InsertScore s;
        s.Open();
        const int32_t x = s.XAt(s.Measure(0, 0), 0x4000);
        // The tempo drawing's own group.
        s.transaction.Begin(63503);
        // The caller holds the group open around this call, as one drawing gesture may add several
        // points. The step therefore carries the group's label, which the last check of the loop
        // looks for.
        s.editor->InsertTempoPoint(x, kWordStep + c.step * 256);
        s.transaction.End();
        const std::vector<CMeasureChunk*> marks = s.ChunksOfTag(0, CTempoMarkChunk::kTag);
        if (c.bpm == 0) {
            EXPECT_TRUE(marks.empty());
            // A group that closes without any change must leave no empty undo step behind.
            EXPECT_EQ(s.history.CountUndoable(), 0);
            continue;
        }
        ASSERT_EQ(marks.size(), 1u);
        auto* mark = dynamic_cast<CTempoMarkChunk*>(marks[0]);
        ASSERT_NE(mark, nullptr);
        int32_t beat = 0, dots = 0, bpm = 0;
        mark->GetTempo(beat, dots, bpm);
        EXPECT_EQ(beat, 4);
        EXPECT_EQ(bpm, c.bpm);
        EXPECT_TRUE(mark->IsHidden());
        EXPECT_EQ(s.LastLabel(), 63503u);
    }
}

TEST(Insertions, ForteOnPppReplacesItInPlace) {
    InsertScore s;
    s.AddChord(s.Measure(0, 0), 0x2000, CDurationChunk::kQuarter, {4});
    const int32_t pppId = ++s.id;
    // Kind 3 at position 0x3000 is the mark to be replaced. It is made directly in the measure,
    // outside the transaction, so it adds nothing to the history.
    ASSERT_TRUE(CreateSimpleMeasureChunk(s.Measure(0, 0), CDynaSymbolChunk::kTag, 3, pppId, 0x3000));
    auto* ppp = dynamic_cast<CMeasureSimplePosChunk*>(s.Measure(0, 0)->FindChunkById(pppId));
    ASSERT_NE(ppp, nullptr);
    // The extra 40 puts the mark between two steps. A replacement that rounded its height to a
    // whole step would then fail the comparison of pitches.
    ppp->SetPitch(kWordStep - 5 * 256 + 40);
    s.Open();
    // Both values are copied before the edit, since the old mark may not be there to ask
    // afterwards.
    const int32_t position = ppp->GetPosition();
    const int32_t pitch = ppp->GetPitch();
    // The hit record of the mark under the pointer; until dynamics lay out their own, one made here.
    CChunkHitRect own;
    // The record made here lives in the test's own scope, so it stays valid for the whole
    // insertion that receives it.
    CChunkHitRect* hit = s.editor->FindHitRecord(ppp);
    if (hit == nullptr) {
        own.SetRect(ppp, 0, 0, 1, 1, 0);
        hit = &own;
    }
    const int32_t x = s.XAt(s.Measure(0, 0), 0x6000);

    // Forte at another x: the hit mark's place and height win.
    ExpectOneStep(
        s, 44024, [&] { s.editor->InsertMark(x, 16513, kWordStep + 12 * 256, false, hit); },
        [&] {
            const std::vector<CMeasureChunk*> now = s.ChunksOfTag(0, CDynaSymbolChunk::kTag);
            // Exactly one mark may remain: two would mean that the forte was added beside the old
            // one.
            ASSERT_EQ(now.size(), 1u);
            auto* forte = dynamic_cast<CDynaSymbolChunk*>(now[0]);
            ASSERT_NE(forte, nullptr);
            EXPECT_EQ(forte->GetKind(), 8);
            EXPECT_EQ(forte->GetPosition(), position);
            EXPECT_EQ(forte->GetPitch(), pitch);
        });
}

TEST(Insertions, BeamToolsBuildOneBeamOverThreeNewChords) {
    InsertScore s;
    s.Open();
    const int32_t shift = s.editor->GetCurrentStaffLine()->GetLineSpacing() * 9 / 8;
    const uint32_t tools[] = {kLeftBeam, kMiddleBeam, kRightBeam};
    const int32_t fractions[] = {0x1000, 0x3000, 0x5000};
    // The tool states are written anew before each note, with one beam tool checked and the other
    // two merely enabled. Whatever the palette switched after the previous note is overwritten, so
    // the notes get left, middle and right in turn.
    for (int i = 0; i < 3; ++i) {
        for (uint32_t tool : tools)
            s.palette.SetToolState(tool, tool == tools[i] ? CPaletteManager::ToolCheckedBits
                                                          : CPaletteManager::ToolEnabled);
        s.editor->InsertNoteAtPoint(s.XAt(s.Measure(0, 0), fractions[i]) + shift, CDurationChunk::kEighth,
                                    kStep + 4, 0, false, false, false);
    }
    // Joining a beam belongs to the step that inserts the note, so three notes make three steps
    // and not more.
    ASSERT_EQ(s.history.CountUndoable(), 3);
    const std::vector<CVerticalEventChunk*> events = s.Events(0);
    ASSERT_EQ(events.size(), 3u);
    // The beam of the first chord is the reference; comparing pointers proves that all three share
    // one beam and don't merely have one each.
    CBeamChunkData* beam = events[0]->GetVoiceChunk(0)->GetBeam();
    ASSERT_NE(beam, nullptr);
    for (CVerticalEventChunk* event : events)
        EXPECT_EQ(event->GetVoiceChunk(0)->GetBeam(), beam);
    // Undo all three steps: back to the empty measure.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(s.history.Undo(), 1);
    // The beam's construction has to be undone along with the notes, back through the step that
    // began it.
    EXPECT_TRUE(s.Events(0).empty());
}

// The palette hands Left Beam over to Right Beam after the first chord (SelectTool's beam radio).
TEST(Insertions, FlowLeftBeamSwitchesToRightBeam) {
    InsertScore s;
    s.Open();
    // SelectTool is used here instead of SetToolState because the choice has to pass through the
    // palette's own radio logic, which the test is about.
    s.palette.SelectTool(16404); // Note 1/8
    s.palette.SelectTool(kLeftBeam);
    // Makes sure the starting state was reached; otherwise the checks after the note could pass
    // without any switch having taken place.
    ASSERT_TRUE(s.palette.IsToolChecked(kLeftBeam));
    const int32_t shift = s.editor->GetCurrentStaffLine()->GetLineSpacing() * 9 / 8;
    s.editor->InsertNoteAtPoint(s.XAt(s.Measure(0, 0), 0x1000) + shift, CDurationChunk::kEighth, kStep + 4, 0,
                                false, false, false);
    EXPECT_TRUE(s.palette.IsToolChecked(kRightBeam));
    EXPECT_FALSE(s.palette.IsToolChecked(kLeftBeam));
}

TEST(Insertions, TremoloJoinsAChordToTheNextOfItsVoice) {
    // On the last chord of its voice nothing is created.
    {
        InsertScore s;
        s.AddChord(s.Measure(0, 0), 0x2000, CDurationChunk::kHalf, {4});
        // The chord in the first measure comes earlier in the same voice. It shows that the search
        // for a partner runs forward only and does not turn back.
        CStemChunk* last = s.AddChord(s.Measure(1, 0), 0x2000, CDurationChunk::kHalf, {4});
        s.Open();
        ExpectNothing(s, [&] { s.editor->InsertTremolo(last, 2); });
    }
    {
        InsertScore s;
        CStemChunk* a = s.AddChord(s.Measure(0, 0), 0x2000, CDurationChunk::kHalf, {4});
        CStemChunk* b = s.AddChord(s.Measure(0, 0), 0x5000, CDurationChunk::kHalf, {6});
        s.Open();
        // The chord is compared by id, noted before the edit, so the check doesn't rely on the
        // chord object staying the same through undo and redo.
        const int32_t aId = a->GetId();
        ExpectOneStep(
            s, 44192, [&] { s.editor->InsertTremolo(a, 3); },
            [&] {
                ASSERT_EQ(s.Staff()->GetLongChunkCount(), 1);
                auto* tremolo = dynamic_cast<CLongTremoloChunkData*>(s.Staff()->GetLongChunk(0));
                ASSERT_NE(tremolo, nullptr);
                EXPECT_EQ(tremolo->GetStrokes(), 3);
                ASSERT_NE(tremolo->GetFirstChord(), nullptr);
                EXPECT_EQ(tremolo->GetFirstChord()->GetId(), aId);
                EXPECT_NE(tremolo->GetSecondChord(), nullptr);
            });
        (void)b;
    }
}

TEST(Insertions, ChordChangesAreOneStepEach) {
    struct Case {
        std::string name;
        uint32_t label;
        std::function<void(CScoreEditor&, CStemChunk&)> run;
        std::function<void(CStemChunk&)> check;
    };
    // Each case gives the label of its undo step, the edit and what must hold afterwards. A
    // fermata is stored with a sign, 1 below and -1 above, and the staccato case shows only that
    // some articulation was set, by comparing with an empty set.
    const std::vector<Case> cases = {
        {"dot tool adds a dot", 44085, [](CScoreEditor& e, CStemChunk& c) { e.SetDots(&c, 1); },
         [](CStemChunk& c) { EXPECT_EQ(c.GetDots(), 1); }},
        {"fermata below is positive", 44162, [](CScoreEditor& e, CStemChunk& c) { e.SetFermata(&c, true); },
         [](CStemChunk& c) { EXPECT_EQ(c.GetFermata(), 1); }},
        {"fermata above is negative", 44162, [](CScoreEditor& e, CStemChunk& c) { e.SetFermata(&c, false); },
         [](CStemChunk& c) { EXPECT_EQ(c.GetFermata(), -1); }},
        {"staccato above", 44041, [](CScoreEditor& e, CStemChunk& c) { e.SetArticulation(&c, 16434, -1); },
         [](CStemChunk& c) { EXPECT_NE(c.GetArticulations(), CStemArticulations()); }},
        {"a head added on a new step", 44007,
         [](CScoreEditor& e, CStemChunk& c) {
             // Same value, but step 8 where the chord has only step 4: ChangeChord adds a second
             // head.
             e.ChangeChord(&c, CDurationChunk::kQuarter, kStep + 8, 0, false, false);
         },
         [](CStemChunk& c) { EXPECT_EQ(c.GetNoteCount(), 2); }},
        {"a new value changes the chord", 44158,
         [](CScoreEditor& e, CStemChunk& c) {
             // Same step as the existing head, but another value and a dot: now ChangeChord
             // changes the whole chord, under a label of its own.
             e.ChangeChord(&c, CDurationChunk::kHalf, kStep + 4, 1, false, false);
         },
         [](CStemChunk& c) {
             EXPECT_EQ(c.GetNoteValue(), CDurationChunk::kHalf);
             EXPECT_EQ(c.GetDots(), 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new score for each case, because ExpectOneStep is meant to see this one edit and not
        // what an earlier case left in the history.
        InsertScore s;
        CStemChunk* chord = s.AddChord(s.Measure(0, 0), 0x2000, CDurationChunk::kQuarter, {4});
        s.Open();
        ExpectOneStep(
            s, c.label, [&] { c.run(*s.editor, *chord); },
            [&] {
                // The chord is fetched through its event again, so the check looks at what the
                // measure holds now and not at the pointer from before the edit.
                auto* now = dynamic_cast<CStemChunk*>(s.Events(0).at(0)->GetVoiceChunk(0));
                ASSERT_NE(now, nullptr);
                c.check(*now);
            });
    }
}

TEST(Insertions, CancelledDialogsLeaveTheScore) {
    InsertScore s;
    s.Open();
    // Answers the dialogs for as long as it is in scope, so it must exist before the edits run: 0
    // stands for Cancel, 1 for OK.
    CRecordingAnswerer cancel(0);
    const int32_t x = s.XAt(s.Measure(0, 0), 0x4000);
    // Both dialogs are cancelled in one go. The null argument asks for a new expression instead of
    // the editing of an existing one.
    ExpectNothing(s, [&] {
        s.editor->InsertTempoMark(x, false);
        s.editor->InsertOrEditExpression(x, nullptr);
    });
}

// The tempo mark through the tempo dialog answered OK with its first values.
TEST(Insertions, FlowTempoMarkThroughTheDialog) {
    InsertScore s;
    s.Open();
    CRecordingAnswerer ok(1);
    const int32_t x = s.XAt(s.Measure(0, 0), 0x4000);
    ExpectOneStep(
        s, 44096, [&] { s.editor->InsertTempoMark(x, false); },
        [&] {
            const std::vector<CMeasureChunk*> marks = s.ChunksOfTag(0, CTempoMarkChunk::kTag);
            ASSERT_EQ(marks.size(), 1u);
            int32_t beat = 0, dots = 0, bpm = 0;
            dynamic_cast<CTempoMarkChunk*>(marks[0])->GetTempo(beat, dots, bpm);
            // Only a usable speed is required; the dialog's first value is not fixed by this test.
            EXPECT_GT(bpm, 0);
        });
}

} // namespace

namespace {

TEST(Insertions, MarksTextsAndJumpsAreOneStepEach) {
    struct Case {
        std::string name;
        uint32_t label;
        std::function<void(InsertScore&, int32_t x)> run;
        std::function<void(InsertScore&)> check;
    };
    // These edits work on a measure or a barline and not on a chord, so the functions receive the
    // whole fixture and an x. The jump case leaves the x unused, since its target is the barline
    // itself.
    const std::vector<Case> cases = {
        {"'a tempo' word", 44185,
         [](InsertScore& s, int32_t x) {
             // The height goes in as a fine position word and must come back unchanged. The true
             // before the null hit record makes the word hidden.
             s.editor->InsertMark(x, 16562, kWordStep + 10 * 256, true, nullptr);
         },
         [](InsertScore& s) {
             const std::vector<CMeasureChunk*> words = s.ChunksOfTag(0, MakeTag("temp"));
             ASSERT_EQ(words.size(), 1u);
             EXPECT_EQ(words[0]->GetPitch(), kWordStep + 10 * 256);
             EXPECT_TRUE(words[0]->IsHidden());
         }},
        {"text of two lines", 44125,
         [](InsertScore& s, int32_t x) {
             // Both lines go into a single text chunk, so the count stays at one.
             s.editor->InsertText(x, kWordStep + 11 * 256, {"Ab", "cd"});
         },
         [](InsertScore& s) {
             const std::vector<CMeasureChunk*> texts = s.ChunksOfTag(0, MakeTag("text"));
             ASSERT_EQ(texts.size(), 1u);
             EXPECT_EQ(texts[0]->GetPitch(), kWordStep + 11 * 256);
         }},
        {"jump on the right barline", 44083,
         [](InsertScore& s, int32_t) {
             s.editor->InsertJump(s.Grid()->GetSystem(0)->GetRightBarline(), 16464, false);
         },
         [](InsertScore& s) { EXPECT_EQ(s.Grid()->GetSystem(0)->GetRightBarline()->GetJumpCount(), 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InsertScore s;
        s.Open();
        const int32_t x = s.XAt(s.Measure(0, 0), 0x4000);
        ExpectOneStep(
            s, c.label, [&] { c.run(s, x); }, [&] { c.check(s); });
    }
}

TEST(Insertions, NothingWithoutATargetOrATool) {
    InsertScore s;
    CStemChunk* last = s.AddChord(s.Measure(1, 0), 0x2000, CDurationChunk::kQuarter, {4});
    s.Open();
    const int32_t x = s.XAt(s.Measure(0, 0), 0x4000);
    // All these calls share one comparison, so a failure tells that one of them changed the score
    // but not which.
    ExpectNothing(s, [&] {
        // A tool that is no mark tool, and a point left of every measure.
        s.editor->InsertMark(x, 16400, kWordStep, false, nullptr);
        s.editor->InsertMark(-5000, 16508, kWordStep, false, nullptr);
        s.editor->InsertText(-5000, kWordStep, {"x"});
        // Value and step are valid here and in the rest's call, so only the x outside the measures
        // can turn them away.
        s.editor->InsertNoteAtPoint(-5000, CDurationChunk::kQuarter, kStep + 4, 0, false, false, false);
        s.editor->InsertRestAtPoint(-5000, CDurationChunk::kQuarter, kStep + 4, 0, false, false);
        // Null targets.
        s.editor->InsertTremolo(nullptr, 1);
        s.editor->SetDots(nullptr, 1);
        s.editor->InsertJump(nullptr, 16462, false);
        (void)last;
    });
}

} // namespace

namespace {

TEST(Insertions, GraceNoteHasAHalfStemAndHighNotesPointDown) {
    InsertScore s;
    s.Open();
    // Also used for the second score further down, which is built the same way and so has the same
    // line spacing.
    const int32_t spacing = s.editor->GetCurrentStaffLine()->GetLineSpacing();
    // A grace note low on the staff: its stem keeps up at half the chord's length.
    ExpectOneStep(
        s, 44009,
        [&] {
            // A grace note is shifted by 9/16 of a line space, half of an ordinary note's 9/8:
            // with a spacing of 160 that is 90 instead of 180.
            s.editor->InsertNoteAtPoint(s.XAt(s.Measure(0, 0), 0x2000) + spacing * 9 / 16,
                                        CDurationChunk::kEighth, kStep + 2, 0, false, true, false);
        },
        [&] {
            ASSERT_EQ(s.Events(0).size(), 1u);
            EXPECT_TRUE(s.Events(0)[0]->IsGrace());
            auto* chord = dynamic_cast<CStemChunk*>(s.Events(0)[0]->GetVoiceChunk(0));
            ASSERT_NE(chord, nullptr);
            EXPECT_EQ(chord->GetStemLengthRaw(), CStemChunk::kDefaultStemLength / 2);
        });
    // An ordinary note above the middle line turns its stem down.
    InsertScore t;
    t.Open();
    // The bottom line is step 0 and the top line step 8, so the middle line is step 4. Step 7 lies
    // above it, and the stem turns down with no stem direction asked for.
    t.editor->InsertNoteAtPoint(t.XAt(t.Measure(0, 0), 0x4000) + spacing * 9 / 8, CDurationChunk::kQuarter,
                                kStep + 7, 0, false, false, false);
    ASSERT_EQ(t.Events(0).size(), 1u);
    auto* chord = dynamic_cast<CStemChunk*>(t.Events(0)[0]->GetVoiceChunk(0));
    ASSERT_NE(chord, nullptr);
    EXPECT_TRUE(chord->IsStemDown());
}

} // namespace

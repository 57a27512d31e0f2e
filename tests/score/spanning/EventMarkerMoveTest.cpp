// The markers of the symbols that start or end at a vertical event follow the event when it moves: slurs,
// tuplets, octave lines and trills of its chords, each undone exactly.
#include <gtest/gtest.h>

#include "score/spanning/All8ChunkData.h"
#include "score/spanning/SlurChunkData.h"
#include "score/spanning/TrillChunkData.h"
#include "score/undo/MultiOperation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "tests/score/spanning/SpanningTestScore.h"

namespace {

class EventMarkerMoves : public CSpanningEditScore {
protected:
    void SetUp() override {
        BuildGrid(2);
        history.SetOwner(&document);
        first = AddEvent(Measure(0), 0x2000);
        AddChord(first, 0, 6);
        second = AddEvent(Measure(0), 0x4000);
        AddChord(second, 0, 6);
    }

    CVerticalEventChunk* first = nullptr;
    CVerticalEventChunk* second = nullptr;
};

TEST_F(EventMarkerMoves, TheEndOfATwoChordSlurGoesJustAfterItsLastEventAndUndoPutsItBack) {
    CSlurChunkData* slur = CreateSlurWithUndo(nullptr, Measure(0), 0x1000, Measure(0), 0x6000);
    ASSERT_NE(slur, nullptr);
    ASSERT_EQ(slur->GetChordCount(), 2);
    transaction.Begin(0);
    second->MoveMarkersToEventWithUndo(&transaction);
    first->MoveMarkersToEventWithUndo(&transaction);
    transaction.End();
    EXPECT_EQ(slur->GetEnd()->GetPosition(), 0x4000 + 1);
    EXPECT_EQ(slur->GetStart()->GetPosition(), 0x2000 - 1);
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(slur->GetEnd()->GetPosition(), 0x6000);
    EXPECT_EQ(slur->GetStart()->GetPosition(), 0x1000);
    ASSERT_EQ(history.Redo(), 1);
    EXPECT_EQ(slur->GetEnd()->GetPosition(), 0x4001);
}

TEST_F(EventMarkerMoves, MovingTheEventTakesItsMarkersAlongAndLeavesMarkersOfOtherMeasures) {
    CTupletChunkData* tuplet = Span(Measure(0), 0x1000, Measure(0), 0x5000);
    ASSERT_EQ(tuplet->GetChunkCount(), 2);
    CAll8ChunkData* octave = CreateOctaveLine(nullptr, Measure(0), 0x1800, Measure(1), 0x1000, 5);
    ASSERT_NE(octave, nullptr);
    ASSERT_FALSE(octave->GetChords().empty());
    EXPECT_EQ(octave->GetChords().front()->GetVerticalEvent(), first);

    transaction.Begin(0);
    second->SetPositionWithUndo(&transaction, 0x3000);
    first->SetPositionWithUndo(&transaction, 0x2800);
    transaction.End();
    EXPECT_EQ(second->GetPosition(), 0x3000);
    // The tuplet's end follows its last event, its start its first; the octave line starts at the first
    // event and keeps its end in the next measure.
    EXPECT_EQ(tuplet->GetEnd()->GetPosition(), 0x3001);
    EXPECT_EQ(tuplet->GetStart()->GetPosition(), 0x27FF);
    EXPECT_EQ(octave->GetStart()->GetPosition(), 0x27FF);
    EXPECT_EQ(octave->GetEnd()->GetMeasure(), Measure(1));
    EXPECT_EQ(octave->GetEnd()->GetPosition(), 0x1000);
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(tuplet->GetEnd()->GetPosition(), 0x5000);
    EXPECT_EQ(tuplet->GetStart()->GetPosition(), 0x1000);
    EXPECT_EQ(octave->GetStart()->GetPosition(), 0x1800);
    EXPECT_EQ(second->GetPosition(), 0x4000);
}

TEST_F(EventMarkerMoves, WithTheKeepRuleAMarkerBeyondThePositionStays) {
    CTupletChunkData* tuplet = Span(Measure(0), 0x1000, Measure(0), 0x5000);
    transaction.Begin(0);
    // Keep: the end lies after the position and stays; force without keep moves a marker of another
    // measure.
    second->MoveEndMarkersWithUndo(&transaction, 0x4001, false, true);
    transaction.End();
    EXPECT_EQ(tuplet->GetEnd()->GetPosition(), 0x5000);
    transaction.Begin(0);
    second->MoveEndMarkersWithUndo(&transaction, 0x6000, false, true);
    transaction.End();
    EXPECT_EQ(tuplet->GetEnd()->GetPosition(), 0x6000);
}

} // namespace

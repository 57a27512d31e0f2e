// Operations on chords and their note heads: head insertion, deletion, moves and parameters, articulation
// records and stem lengths, each undone and redone exactly on a real score.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "UndoTestDocument.h"
#include "score/model/NoteChunk.h"
#include "score/model/RestChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/spanning/TieChunkData.h"
#include "score/undo/MultiOperation.h"
#include "score/undo/OpNoteHeadChgStem.h"
#include "score/undo/OpNoteParam.h"
#include "score/undo/OpStemHeight.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"

namespace {

constexpr uint32_t kStem = MakeTag("stem");
constexpr uint32_t kRest = MakeTag("rest");

// Packs a staff step into the position word the heads store: the step is offset by 0x8000 in the
// low 16 bits, with bit 0x80000 set above them. Step(0) gives 0x88000 and Step(4) gives 0x88004; a
// step of -1 gives 0x87FFF. Steps from -0x8000 to 0x7FFF stay clear of the upper bit.
int32_t Step(int32_t step) {
    return 0x80000 | (0x8000 + step);
}

// Everything the operations here change, chunk by chunk and head by head, as text that compares whole.
std::string Snapshot(CMeasure* measure) {
    std::ostringstream out;
    for (int i = 0; i < measure->GetChunkCount(); ++i) {
        // Chunks of other kinds fail the cast and are skipped, so a change to one of them would
        // not show in the text.
        auto* event = dynamic_cast<CVerticalEventChunk*>(measure->GetChunk(i));
        if (!event)
            continue;
        out << "event " << event->GetId() << "\n";
        for (int v = 0; v < CVerticalEventChunk::kVoiceCount; ++v) {
            // An empty slot writes nothing, so a deleted chord or rest shows up as a missing line.
            const CDurationChunk* chunk = event->GetVoiceChunk(v);
            if (!chunk)
                continue;
            // The ids are part of the text, so an object that undo re-creates has to come back
            // under its old id to compare equal.
            out << "  slot " << v << ": " << chunk->GetId() << " value " << chunk->GetNoteValue() << " dots "
                << chunk->GetDots() << " fermata " << chunk->GetFermata() << "/"
                << chunk->GetFermataPercentage() << (chunk->IsHidden() ? " hidden" : "");
            if (const auto* rest = dynamic_cast<const CRestChunk*>(chunk))
                out << " word " << rest->GetPositionWord();
            if (const auto* chord = dynamic_cast<const CStemChunk*>(chunk)) {
                out << " stem " << chord->GetStemLengthRaw() << " articulations";
                // The cast to int prints a number; a bare uint8_t would go to the stream as a
                // character, and 0xFE would not read as 254.
                for (uint8_t byte : chord->GetArticulations().GetBytes())
                    out << " " << int(byte);
                for (int h = 0; h < chord->GetNoteCount(); ++h) {
                    const CNoteChunk* head = chord->GetNoteAt(h);
                    out << "\n    head " << head->GetId() << " word " << head->GetPositionWord()
                        << " accidental " << int(head->GetAccidentalFlags()) << " velocity "
                        << head->GetVelocity() << " shape " << head->GetHeadShape() << " side "
                        << int(head->GetHeadSide());
                    // Checks the link back from head to chord whenever a snapshot is taken, since
                    // the text itself does not show it. A failure is recorded without stopping the
                    // test.
                    EXPECT_EQ(head->GetStem(), chord);
                }
            }
            out << "\n";
        }
    }
    return out.str();
}

// Two half-note chords in one measure: the first with three heads, the second empty so that heads
// can be inserted into it or moved to it. Edits through the transaction member are recorded in the
// history; those through a local transaction without a history are set-up that undo does not
// reach.
class ChordOperations : public ::testing::Test {
protected:
    void SetUp() override {
        document.AddPart(100, 1, 1);
        history.SetOwner(&document);
        measure = document.Measure(0, 0);
        // With no history given, the set-up is applied without being recorded, so the first Undo()
        // in a test meets the test's own edit.
        COperationTransaction build(&document, nullptr, &document.counter);
        first = CVerticalEventChunk::InsertVerticalEvent(&build, measure, 4000);
        second = CVerticalEventChunk::InsertVerticalEvent(&build, measure, 20000);
        // A fatal failure here leaves SetUp before the null pointer is used, and the test body is
        // then not run.
        ASSERT_TRUE(first && second);
        chord =
            dynamic_cast<CStemChunk*>(CStemChunk::InsertStemChunk(&build, first, 0, CDurationChunk::kHalf));
        other =
            dynamic_cast<CStemChunk*>(CStemChunk::InsertStemChunk(&build, second, 0, CDurationChunk::kHalf));
        ASSERT_TRUE(chord && other);
        low = CNoteChunk::InsertNoteChunk(&build, chord, Step(0));
        middle = CNoteChunk::InsertNoteChunk(&build, chord, Step(1));
        high = CNoteChunk::InsertNoteChunk(&build, chord, Step(4));
        ASSERT_TRUE(low && middle && high);
        // Gives each head a different kind of value, so that a restored or moved head which lost
        // its values can be told from the original. Later tests count on the sharp, the velocity
        // 100 and the shape 3.
        low->SetAccidentalWithUndo(&build, CNoteChunk::kSharp);
        middle->SetVelocityWithUndo(&build, 100);
        high->SetHeadShapeWithUndo(&build, 3);
    }

    std::string State() const { return Snapshot(measure); }
    // Finds a head by id, because after an undone deletion the old pointer may no longer name the
    // head in the chord. Gives null when the chord has no such head.
    CNoteChunk* Head(CStemChunk* in, int32_t id) const {
        return dynamic_cast<CNoteChunk*>(in->FindChildById(id));
    }
    // Runs the edit inside one group, then checks undo, redo and undo again against the states before and
    // after it.
    template <class TEdit> void RoundTrip(TEdit edit) {
        // Ends with the edit undone, so a test that wants to look at the edited state has to call
        // Redo() first.
        const std::string before = State();
        transaction.Begin(0);
        // An ASSERT that fails inside the edit returns from the lambda alone, so End() still
        // closes the group.
        edit();
        transaction.End();
        const std::string after = State();
        // Without this check an edit that did nothing would pass all the comparisons below.
        EXPECT_NE(after, before) << "the edit changed nothing";
        ASSERT_EQ(history.Undo(), 1);
        EXPECT_EQ(State(), before);
        ASSERT_EQ(history.Redo(), 1);
        EXPECT_EQ(State(), after);
        ASSERT_EQ(history.Undo(), 1);
        EXPECT_EQ(State(), before);
    }
    // The chord that stands in the event's first slot now (undo re-creates chords).
    CStemChunk* ChordOf(CVerticalEventChunk* event) const {
        return dynamic_cast<CStemChunk*>(event->GetVoiceChunk(0));
    }

    // The order of these three members matters: the transaction holds the addresses of the
    // document and the history, so it is built after them and destroyed before them.
    CUndoTestDocument document;
    COperationHistory history;
    COperationTransaction transaction{&document, &history, &document.counter};
    CMeasure* measure = nullptr;
    CVerticalEventChunk* first = nullptr;
    CVerticalEventChunk* second = nullptr;
    CStemChunk* chord = nullptr;
    CStemChunk* other = nullptr;
    CNoteChunk* low = nullptr;
    CNoteChunk* middle = nullptr;
    CNoteChunk* high = nullptr;
};

} // namespace

TEST_F(ChordOperations, InsertingAHeadPlacesItWhereItWasAsked) {
    int32_t id = 0;
    RoundTrip([&] {
        CNoteChunk* added = CNoteChunk::InsertNoteChunk(&transaction, other, Step(6));
        ASSERT_NE(added, nullptr);
        // Keeps the id and not the pointer, because undo takes the head away again and redo may
        // build a new object.
        id = added->GetId();
    });
    ASSERT_EQ(history.Redo(), 1);
    CNoteChunk* added = Head(other, id);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->GetPositionWord(), Step(6));
}

TEST_F(ChordOperations, DeletingAHeadRestoresItsValues) {
    const int32_t id = middle->GetId();
    // A filter of 0 removes the whole head, unlike the accidental filter further down.
    RoundTrip([&] { EXPECT_TRUE(middle->DeleteWithUndo(&transaction, 0)); });
    CNoteChunk* restored = Head(chord, id);
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->GetVelocity(), 100);
    EXPECT_EQ(restored->GetPositionWord(), Step(1));
    // With the accidental filter only the accidental goes.
    RoundTrip([&] {
        EXPECT_TRUE(Head(chord, low->GetId())->DeleteWithUndo(&transaction, CNoteChunk::kAreaAccidental));
    });
    EXPECT_EQ(Head(chord, low->GetId())->GetAccidentalFlags(), CNoteChunk::kSharp);
}

TEST_F(ChordOperations, DeletingAChordBringsBackItsHeadsArticulationsAndStem) {
    CStemArticulations articulations;
    articulations.Set(CStemArticulations::Staccato, 1);
    articulations.Set(CStemArticulations::Bow, 0xFE);
    // Applied without a history, so that the one group to undo holds the deletion alone. Undoing
    // it must bring back these values, not the chord's defaults.
    COperationTransaction direct(&document, nullptr, &document.counter);
    chord->SetArticulationsWithUndo(&direct, articulations);
    chord->SetStemLengthWithUndo(&direct, -2300);
    chord->SetDotsWithUndo(&direct, 1, false);
    RoundTrip([&] { EXPECT_TRUE(chord->DeleteWithUndo(&transaction, 0)); });
    // The chord is read from its slot again, as the fixture's pointer may name the deleted object.
    CStemChunk* restored = ChordOf(first);
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->GetNoteCount(), 3);
    EXPECT_EQ(restored->GetArticulations(), articulations);
    EXPECT_EQ(restored->GetStemLengthRaw(), -2300);
    EXPECT_EQ(restored->GetDots(), 1);
}

TEST_F(ChordOperations, DeletingARestAndUndoingKeepsItsDotsAndFermata) {
    COperationTransaction direct(&document, nullptr, &document.counter);
    // Goes into slot 1, since slot 0 of this event already holds the other chord.
    CRestChunk* rest = CRestChunk::InsertRestChunk(&direct, second, 1, CDurationChunk::kQuarter);
    ASSERT_NE(rest, nullptr);
    const int32_t id = rest->GetId();
    rest->SetDotsWithUndo(&direct, 2, false);
    rest->SetFermataWithUndo(&direct, -1);
    RoundTrip([&] { EXPECT_TRUE(rest->DeleteWithUndo(&transaction, 0)); });
    auto* restored = dynamic_cast<CRestChunk*>(second->FindChildById(id));
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->GetDots(), 2);
    EXPECT_EQ(restored->GetFermata(), -1);
    EXPECT_EQ(restored->GetTag(), kRest);
}

TEST_F(ChordOperations, MovingAHeadToAnotherChordAndBack) {
    const int32_t id = high->GetId();
    RoundTrip([&] { high->MoveToStemWithUndo(&transaction, other); });
    // Compares pointers: moving there and back hands over the same head object and does not build
    // a copy.
    EXPECT_EQ(Head(chord, id), high);
    EXPECT_EQ(Head(other, id), nullptr);
    ASSERT_EQ(history.Redo(), 1);
    CNoteChunk* moved = Head(other, id);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->GetHeadShape(), 3);
}

TEST_F(ChordOperations, NoteParametersFoldOnlyForTheSameIndex) {
    transaction.Begin(0);
    middle->SetVelocityWithUndo(&transaction, 90);
    middle->SetVelocityWithUndo(&transaction, 80);
    middle->SetPositionWithUndo(&transaction, Step(2), false);
    middle->SetPositionWithUndo(&transaction, Step(3), true);
    // Three operations remain of four edits. The velocities 90 and 80 fold into one, while the two
    // position edits differ in their last argument and stay apart.
    EXPECT_EQ(transaction.GetOpenGroup()->GetChildCount(), 3u);
    transaction.End();
    EXPECT_EQ(middle->GetVelocity(), 80);
    EXPECT_EQ(middle->GetPositionWord(), Step(3));
    ASSERT_EQ(history.Undo(), 1);
    // The folded operation must keep the oldest value, so undo gives 100 and not the 90 in
    // between. The position goes back from Step(3) through Step(2) to Step(1), which needs the
    // operations undone in reverse order.
    EXPECT_EQ(middle->GetVelocity(), 100);
    EXPECT_EQ(middle->GetPositionWord(), Step(1));
}

TEST_F(ChordOperations, AStemDragLeavesOneOperation) {
    transaction.Begin(0);
    for (int i = 1; i <= 10; ++i)
        chord->SetStemLengthWithUndo(&transaction, 1792 + 100 * i);
    // Ten steps from 1892 to 2792 fold into one operation, which must run from the length before
    // the drag, 1792, to the last one.
    ASSERT_EQ(transaction.GetOpenGroup()->GetChildCount(), 1u);
    transaction.End();
    EXPECT_EQ(chord->GetStemLengthRaw(), 2792);
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(chord->GetStemLengthRaw(), 1792);
    ASSERT_EQ(history.Redo(), 1);
    EXPECT_EQ(chord->GetStemLengthRaw(), 2792);
}

TEST_F(ChordOperations, ArticulationsAndChordParameters) {
    RoundTrip([&] {
        // Works on a copy of the current set and writes the whole set back, so the articulations
        // not named here keep their values.
        CStemArticulations changed = chord->GetArticulations();
        changed.Set(CStemArticulations::Mordent, 0xFF);
        changed.Set(CStemArticulations::TremoloStrokes, 3);
        chord->SetArticulationsWithUndo(&transaction, changed);
        chord->SetParamWithUndo(&transaction, CStemChunk::ParamTenutoPercentage, 0x80 | 40);
    });
    RoundTrip([&] { chord->SetStemLengthWithUndo(&transaction, -1792); });
}

TEST_F(ChordOperations, AnAccidentalFollowsTheTieChain) {
    COperationTransaction direct(&document, nullptr, &document.counter);
    CNoteChunk* tiedTo = CNoteChunk::InsertNoteChunk(&direct, other, Step(0));
    ASSERT_NE(tiedTo, nullptr);
    // The tie is a local object, so it is gone before the fixture destroys the heads it refers to.
    CTieChunkData tie(5000);
    tie.AddNote(low);
    tie.AddNote(tiedTo);
    EXPECT_EQ(tiedTo->GetMidiPitch(false), 65); // E4 sharp, from the head it is tied to
    RoundTrip([&] { low->SetAccidentalWithUndo(&transaction, CNoteChunk::kFlat); });
    EXPECT_EQ(tiedTo->GetMidiPitch(false), 65);
    ASSERT_EQ(history.Redo(), 1);
    EXPECT_EQ(tiedTo->GetMidiPitch(false), 63);
    // The tied head takes its pitch from the chain, 65 with the sharp and 63 with the flat around
    // E4 at 64, while its own accidental stays unset. That is why the pitch is checked apart from
    // the snapshot.
    EXPECT_EQ(tiedTo->GetAccidentalFlags(), CNoteChunk::kAccidentalNone);
}

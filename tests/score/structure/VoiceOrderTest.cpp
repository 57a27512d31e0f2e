// Voice order: the analysis proposes, for one vertical event, the order of its four voices that continues
// the voices before it; events and measures apply it with undo.
#include <gtest/gtest.h>

#include <memory>

#include "GridTestDocument.h"
#include "score/model/NoteChunk.h"
#include "score/model/RestChunk.h"
#include "score/model/StaffSelector.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/model/VoicesAnalysis.h"
#include "score/spanning/TieChunkData.h"
#include "score/spanning/TupletChunkData.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"

namespace {

using Order = CVoicesAnalysis::Order;

// Packs a staff step as a position word: the selector goes in the high bits and the step, offset
// by 0x8000, in the low 16. Step(2) therefore ends in 0x8002, and negative steps down to -0x8000
// fit without a borrow into the selector. Steps() below undoes the packing.
int32_t Step(int32_t step) {
    return kStaffSelectorOwn | (0x8000 + step);
}

// The fixture has one part with one staff and two columns. Most tests stay in column 0; the second
// column is there for the test that lets a reorder run on into the next measure.
class VoiceOrder : public ::testing::Test {
protected:
    VoiceOrder() { document.AddPart(1, 1, 2); }

    CMeasure& MeasureOf(int column) { return *document.Measure(column, 0); }

    // The measure takes the event over when the attach succeeds, so the pointer is released after
    // that call and the caller gets a plain, non-owning one.
    CVerticalEventChunk* AddEvent(int column, int32_t position) {
        auto event = std::make_unique<CVerticalEventChunk>(TakeNextObjectId(&document.counter));
        event->SetMeasurePosition(position);
        EXPECT_TRUE(event->AttachToMeasure(&MeasureOf(column)));
        return event.release();
    }

    // A quarter chord with one head at the staff step in the voice, stem up unless down.
    CStemChunk* AddChord(CVerticalEventChunk* event, int32_t voice, int32_t step, bool down = false) {
        auto chord =
            std::make_unique<CStemChunk>(TakeNextObjectId(&document.counter), CDurationChunk::kQuarter, 0);
        // The voice is set before the attach, so the chord already carries its number when the
        // event receives it. The stem length follows once the head is there; its sign alone tells
        // up (1000) from down (-1000).
        chord->SetVoiceIndex(voice);
        EXPECT_TRUE(chord->AttachToVerticalEvent(event));
        CStemChunk* added = chord.release();
        EXPECT_TRUE(added->AddNote(new CNoteChunk(TakeNextObjectId(&document.counter), Step(step), 0)));
        added->SetStemLength(down ? -1000 : 1000);
        return added;
    }

    // Voice by voice, the staff step of the chord there (-1 for an empty voice).
    static std::array<int32_t, 4> Steps(const CVerticalEventChunk* event) {
        // The mask drops the staff selector and the subtraction removes the offset, so a low word
        // of 0x8009 reads as 9. A voice holding something other than a stem chord also gives -1,
        // so chords in these tests keep to steps of 0 and above.
        std::array<int32_t, 4> steps{};
        for (int i = 0; i < 4; ++i) {
            const auto* chord = dynamic_cast<const CStemChunk*>(event->GetVoiceChunk(i));
            steps[size_t(i)] = chord ? (chord->GetHighestPosition() & 0xFFFF) - 0x8000 : -1;
        }
        return steps;
    }

    CGridTestDocument document;
};

} // namespace

// An order lists, for each new voice, the voice its chunk comes from. Here the chord at step 8
// stands in voice 1 and must move to voice 0, hence {1, 0, 2, 3}; the empty voices 2 and 3 keep
// their places.
TEST_F(VoiceOrder, FirstEventIsOrderedByPitchTheHighestFirst) {
    CVerticalEventChunk* event = AddEvent(0, 0);
    AddChord(event, 0, 2);
    AddChord(event, 1, 8);
    Order order{};
    CVoicesAnalysis analysis;
    EXPECT_EQ(analysis.FindVoiceOrder(event, order), 1);
    EXPECT_EQ(order, (Order{1, 0, 2, 3}));
}

TEST_F(VoiceOrder, EqualTopsPutTheStemDownChordFirstAndPermanentVoicesStay) {
    CVerticalEventChunk* event = AddEvent(0, 0);
    AddChord(event, 0, 4);
    AddChord(event, 1, 4, true);
    // At step 9 this is the highest chord, so pitch alone would put it first. Its permanent voice
    // keeps it at index 2, and just the two chords at step 4 compete for voices 0 and 1.
    CStemChunk* pinned = AddChord(event, 2, 9);
    pinned->SetPermanentVoice(2);
    Order order{};
    CVoicesAnalysis::DefaultOrder(event, order);
    EXPECT_EQ(order, (Order{1, 0, 2, 3}));
}

// ReorderVoicesWithUndo returns whether it changed the event, so the false for the middle event
// and the true for the last are part of what is checked. The null transaction applies the change
// directly, with nothing recorded.
TEST_F(VoiceOrder, VoicesFollowTheVoicesBeforeThemByPitch) {
    CVerticalEventChunk* first = AddEvent(0, 0);
    AddChord(first, 0, 8);
    AddChord(first, 1, 0, true);
    // Continuing as before: nothing to do.
    CVerticalEventChunk* same = AddEvent(0, 0x2000);
    AddChord(same, 0, 7);
    AddChord(same, 1, 1, true);
    EXPECT_FALSE(same->ReorderVoicesWithUndo(nullptr, false));
    EXPECT_EQ(Steps(same), (std::array<int32_t, 4>{7, 1, -1, -1}));
    // The high line arrives in voice 1 and the low one in voice 0: they change places.
    CVerticalEventChunk* crossed = AddEvent(0, 0x4000);
    AddChord(crossed, 0, 2, true);
    AddChord(crossed, 1, 9);
    EXPECT_TRUE(crossed->ReorderVoicesWithUndo(nullptr, false));
    EXPECT_EQ(Steps(crossed), (std::array<int32_t, 4>{9, 2, -1, -1}));
}

TEST_F(VoiceOrder, PermanentVoicesAndTiesHoldAgainstThePitch) {
    CVerticalEventChunk* first = AddEvent(0, 0);
    AddChord(first, 0, 8);
    CStemChunk* low = AddChord(first, 1, 0, true);
    CVerticalEventChunk* next = AddEvent(0, 0x4000);
    // Pitch would swap these two, since step 9 in voice 1 lies above step 1 in voice 0. The
    // permanent voice keeps entry 0 at 0.
    CStemChunk* pinned = AddChord(next, 0, 1, true);
    pinned->SetPermanentVoice(0);
    AddChord(next, 1, 9);
    Order order{};
    CVoicesAnalysis analysis;
    analysis.FindVoiceOrder(next, order);
    EXPECT_EQ(order[0], 0);

    // A chord tied from the low voice stays in the low voice's number, wherever its pitch lies.
    CVerticalEventChunk* tied = AddEvent(0, 0x6000);
    CStemChunk* continued = AddChord(tied, 0, 0, true);
    AddChord(tied, 1, 9);
    // The tie joins this chord to the low one of the first event, reaching back past the event at
    // 0x4000, whose own low chord still stands in voice 0. The tie is a local, so it is destroyed
    // before the fixture's document and the notes it refers to.
    CTieChunkData tie(TakeNextObjectId(&document.counter));
    tie.AddNote(low->GetNoteAt(0));
    tie.AddNote(continued->GetNoteAt(0));
    analysis.FindVoiceOrder(tied, order);
    EXPECT_EQ(order[1], 0) << "the tied chord (voice 0 now) must become voice 1";
    // The tied chord must be missing from every other slot of the candidates, not merely lose on
    // cost: the tie limits which orders are tried at all. GetSlot can give null for an empty slot,
    // hence the test before the chunk is read.
    for (const auto& candidate : analysis.GetCandidates()) {
        for (int i = 0; i < 4; ++i) {
            const tagVoiceSlot* slot = candidate->GetSlot(i);
            if (slot && slot->chunk == continued) {
                EXPECT_EQ(i, 1);
            }
        }
    }
}

TEST_F(VoiceOrder, CostOfCandidates) {
    CVerticalEventChunk* before = AddEvent(0, 0);
    AddChord(before, 0, 8);
    CVerticalEventChunk* event = AddEvent(0, 0x4000);
    AddChord(event, 0, 8);
    AddChord(event, 1, 2);
    CVoicesStruct reference;
    ASSERT_TRUE(CVoicesAnalysis::FillFromPrevious(event, reference));
    // One voice before, two now: the reference's only end ranks 3 in the sorted ends, less one.
    ASSERT_NE(reference.GetSlot(0), nullptr);
    EXPECT_EQ(reference.GetSlot(0)->rank, 2);
    Order defaults{};
    // The higher chord is already in voice 0, so the default order is the identity and the first
    // candidate below pays nothing for differing from it.
    CVoicesAnalysis::DefaultOrder(event, defaults);
    EXPECT_EQ(defaults, (Order{0, 1, 2, 3}));

    CVoicesStruct identity;
    identity.Fill(event);
    // Slot 0 matches (same stem, no gap, rank 2); slots 1..3 are empty in the reference.
    EXPECT_EQ(CVoicesAnalysis::Cost(identity, reference, defaults), (0 + 10 * 2) * 1000 * 10 + 3 * 10000000);
    // Swapped: slot 0 gets the low chord, six steps below the reference (gap 6 words², capped at 999), and
    // both occupied slots differ from the default order.
    const Order swapped{1, 0, 2, 3};
    CVoicesStruct other;
    other.Fill(event, &swapped);
    // Both words carry the same selector, so it cancels and the difference is 6 steps, squared 36,
    // well under the cap. The cost becomes (20000 + 36) * 10 + 30000000 + 2 = 30200362, which is
    // 362 more than the unswapped candidate.
    const int64_t gap = std::min<int64_t>(int64_t(Step(8) - Step(2)) * (Step(8) - Step(2)), 999);
    EXPECT_EQ(CVoicesAnalysis::Cost(other, reference, defaults),
              ((0 + 20) * 1000 + gap) * 10 + 3 * 10000000 + 2);
}

TEST_F(VoiceOrder, RecordedReorderIsUndone) {
    CVerticalEventChunk* first = AddEvent(0, 0);
    AddChord(first, 0, 8);
    AddChord(first, 1, 0, true);
    CVerticalEventChunk* crossed = AddEvent(0, 0x4000);
    AddChord(crossed, 0, 1, true);
    AddChord(crossed, 1, 9);
    COperationHistory history;
    COperationTransaction transaction(&document, &history, &document.counter);
    // The reorder has to run between Begin and End to form one group, which the single Undo and
    // Redo below then take back and repeat as a whole.
    transaction.Begin(44001);
    EXPECT_TRUE(crossed->ReorderVoicesWithUndo(&transaction, true));
    transaction.End();
    EXPECT_EQ(Steps(crossed), (std::array<int32_t, 4>{9, 1, -1, -1}));
    history.Undo();
    EXPECT_EQ(Steps(crossed), (std::array<int32_t, 4>{1, 9, -1, -1}));
    history.Redo();
    EXPECT_EQ(Steps(crossed), (std::array<int32_t, 4>{9, 1, -1, -1}));
}

TEST_F(VoiceOrder, MeasureReordersTheFollowingMeasuresUnlessToldNot) {
    CVerticalEventChunk* crossed[2];
    for (int column = 0; column < 2; ++column) {
        CVerticalEventChunk* first = AddEvent(column, 0);
        AddChord(first, 0, 8);
        AddChord(first, 1, 0, true);
        crossed[column] = AddEvent(column, 0x4000);
        AddChord(crossed[column], 0, 1, true);
        AddChord(crossed[column], 1, 9);
    }
    // Reads the event afresh at each call, so the same helper shows the state before and after the
    // second pass.
    auto crossedIn = [&crossed](int column) { return Steps(crossed[column]); };

    MeasureOf(0).ReorderOwnVoices(nullptr);
    EXPECT_EQ(crossedIn(0), (std::array<int32_t, 4>{9, 1, -1, -1}));
    EXPECT_EQ(crossedIn(1), (std::array<int32_t, 4>{1, 9, -1, -1}));

    // Column 0 is in order by now, yet the pass must still go on to column 1: a measure with
    // nothing to change does not end the walk.
    MeasureOf(0).ReorderVoices(nullptr, false, false);
    EXPECT_EQ(crossedIn(1), (std::array<int32_t, 4>{9, 1, -1, -1}));
}

TEST_F(VoiceOrder, ATupletOfOneVoiceFollowsItsFirstChunk) {
    CVerticalEventChunk* first = AddEvent(0, 0);
    AddChord(first, 0, 8);
    AddChord(first, 1, 0, true);
    CVerticalEventChunk* crossed = AddEvent(0, 0x4000);
    CStemChunk* low = AddChord(crossed, 0, 1, true);
    AddChord(crossed, 1, 9);
    // The span from 0x3000 to 0x5000 takes in the event at 0x4000 and leaves out the one at 0. The
    // voice is set before the chunk list is rebuilt, so the list holds the low chord of voice 0 as
    // its first chunk.
    CTupletChunkData* tuplet = CreateTuplet(nullptr, &MeasureOf(0), 0x3000, &MeasureOf(0), 0x5000);
    ASSERT_NE(tuplet, nullptr);
    tuplet->SetVoice(0);
    tuplet->RebuildChunkList();
    ASSERT_EQ(tuplet->GetFirstChunk(), low);

    EXPECT_TRUE(crossed->ReorderVoicesWithUndo(nullptr, true));
    EXPECT_EQ(low->GetVoice(), 1);
    // The tuplet's voice must change along with the chord's. Left at 0, it would name the voice
    // that now holds the high chord.
    EXPECT_EQ(tuplet->GetVoice(), 1);
    EXPECT_EQ(tuplet->GetFirstChunk(), low);
}

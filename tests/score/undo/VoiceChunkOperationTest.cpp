// Operations on the chords and rests of vertical events: insert, move, voice changes, parameters and deletion
// of chunks and events, each undone and redone exactly on a real score.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "UndoTestDocument.h"
#include "score/model/RestChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/TabulatureStemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/undo/MultiOperation.h"
#include "score/undo/OpDurationChunkChangeVe.h"
#include "score/undo/OpRestBasePitch.h"
#include "score/undo/OpStemDel.h"
#include "score/undo/OpStemIns.h"
#include "score/undo/OpVeReorderVoices.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"

namespace {

// The tags choose which kind of chunk an insert makes. A tag the insert does not know, such as
// "note" in a test below, is refused.
constexpr uint32_t kStem = MakeTag("stem");
constexpr uint32_t kRest = MakeTag("rest");
constexpr uint32_t kTablature = MakeTag("tstm");

// Everything the operations here can change, event by event in measure order, as text that compares whole and
// shows what differs.
using ScoreState = std::string;

// Only ids and values are written, never addresses. An event or chunk that undo makes anew
// therefore compares equal to the old one, but only if it comes back under its old id.
ScoreState Snapshot(const std::vector<CMeasure*>& measures) {
    std::ostringstream out;
    for (CMeasure* measure : measures) {
        out << "measure " << measure->GetId() << "\n";
        for (int i = 0; i < measure->GetChunkCount(); ++i) {
            auto* event = dynamic_cast<CVerticalEventChunk*>(measure->GetChunk(i));
            if (!event)
                continue;
            out << "  event " << event->GetId() << " at " << event->GetPosition()
                << (event->IsGrace() ? " grace" : "");
            for (int line = 0; line < event->GetLyricCount(); ++line) {
                // An empty entry is written as "-", still with its separator and line, so an undo
                // that leaves either of them changed fails the comparison even where no text is
                // left.
                const CVeLyric entry = event->GetLyric(line);
                out << " [" << line << ":" << (entry.IsEmpty() ? "-" : entry.GetText()) << "/"
                    << entry.GetSeparator() << "/" << entry.GetLine() << "]";
            }
            out << "\n";
            for (int v = 0; v < CVerticalEventChunk::kVoiceCount; ++v) {
                // Empty slots are skipped, but each line carries its slot number, so two chunks
                // that trade places give a different text.
                const CDurationChunk* chunk = event->GetVoiceChunk(v);
                if (!chunk)
                    continue;
                // Only rests have a position word. For a chord the cast gives null and 0 is
                // written, which keeps the lines in one form.
                const auto* rest = dynamic_cast<const CRestChunk*>(chunk);
                // The stream goes back to decimal right after the tag; otherwise every later
                // number, ids and positions included, would come out in hexadecimal.
                out << "    slot " << v << ": " << chunk->GetId() << " tag " << std::hex << chunk->GetTag()
                    << std::dec << " value " << chunk->GetNoteValue() << " dots " << chunk->GetDots()
                    << " layout " << int(chunk->GetLayoutVoice()) << " fermata " << chunk->GetFermata() << "/"
                    << chunk->GetFermataPercentage() << " pinned " << chunk->GetPermanentVoice()
                    << (chunk->IsHidden() ? " hidden" : "") << " word "
                    << (rest ? rest->GetPositionWord() : 0) << "\n";
                // Each snapshot also checks the links back from chunk to event and slot. Text
                // alone would not show a chunk that stands in the right slot but still names its
                // former event or voice.
                EXPECT_EQ(chunk->GetVerticalEvent(), event);
                EXPECT_EQ(chunk->GetVoice(), v);
            }
        }
    }
    return out.str();
}

// The tests start from three events. The first, at 4000, has chord 900 in slot 0 and rest 901 in
// slot 2, so its slots 1 and 3 are free. The second, at 20000, has rest 902 in slot 0. The third,
// at 8000 in the other measure, is empty.
class VoiceChunkOperations : public ::testing::Test {
protected:
    void SetUp() override {
        document.AddPart(100, 2, 2);
        history.SetOwner(&document);
        measure = document.Measure(0, 0);
        other = document.Measure(1, 0);
        // With no history given, the set-up is carried out but not recorded. The history is thus
        // empty when a test begins, and the first undo reverses the test's own group.
        COperationTransaction build(&document, nullptr, &document.counter);
        first = CVerticalEventChunk::InsertVerticalEvent(&build, measure, 4000);
        second = CVerticalEventChunk::InsertVerticalEvent(&build, measure, 20000);
        third = CVerticalEventChunk::InsertVerticalEvent(&build, other, 8000);
        ASSERT_TRUE(first && second && third);
        // Voice -1 asks for the first free slot, which is 0 in an empty event. The last argument
        // is the id by which the tests find the chunk again.
        int32_t voice = -1;
        ASSERT_TRUE(InsertDurationChunk(first, voice, kStem, CDurationChunk::kQuarter, 900));
        voice = 2;
        ASSERT_TRUE(InsertDurationChunk(first, voice, kRest, CDurationChunk::kHalf, 901));
        voice = 0;
        ASSERT_TRUE(InsertDurationChunk(second, voice, kRest, CDurationChunk::kEighth, 902));
    }

    ScoreState State() const { return Snapshot({measure, other}); }
    // Chunks are looked up by id each time because undo and redo may replace the object. The
    // answer is null when the event has no such child, which the tests use to show that a chunk is
    // gone.
    CDurationChunk* Chunk(CVerticalEventChunk* event, int32_t id) const {
        return dynamic_cast<CDurationChunk*>(event->FindChildById(id));
    }
    // Runs the edit inside one group, then checks undo, redo and undo again against the states before and
    // after it.
    template <class TEdit> void RoundTrip(TEdit edit) {
        // The measures and their events are read through the fixture's pointers, so an edit must
        // leave both measures alive.
        const ScoreState before = State();
        // However many operations the edit adds, they form one group, so a single undo has to take
        // all of them back.
        transaction.Begin(0);
        edit();
        transaction.End();
        const ScoreState after = State();
        // Without this check an edit with no visible effect would pass the comparisons below,
        // since both states would be the same text.
        EXPECT_NE(after, before) << "the edit changed nothing";
        ASSERT_EQ(history.Undo(), 1);
        EXPECT_EQ(State(), before);
        ASSERT_EQ(history.Redo(), 1);
        EXPECT_EQ(State(), after);
        // The second undo works on what redo built, not on the objects of the first run. It also
        // leaves the edit undone, so a test that wants to look at the edited score must call Redo
        // first.
        ASSERT_EQ(history.Undo(), 1);
        EXPECT_EQ(State(), before);
    }

    CUndoTestDocument document;
    COperationHistory history;
    // The transaction takes the addresses of the document and the history, so it is declared after
    // both and is destroyed before them.
    COperationTransaction transaction{&document, &history, &document.counter};
    CMeasure* measure = nullptr;
    CMeasure* other = nullptr;
    CVerticalEventChunk* first = nullptr;
    CVerticalEventChunk* second = nullptr;
    CVerticalEventChunk* third = nullptr;
};

} // namespace

TEST_F(VoiceChunkOperations, InsertChordsRestsAndTablatureChords) {
    RoundTrip([&] {
        // Slots 0 and 2 of the first event are taken, so -1 resolves to 1. The third event is
        // empty and shows that a given slot, here 3, is used even when lower ones are free.
        EXPECT_TRUE(transaction.Add(std::make_unique<COpStemIns>(first, -1, kStem, 5, 910)));
        EXPECT_TRUE(transaction.Add(std::make_unique<COpStemIns>(third, 3, kRest, 2, 911)));
        EXPECT_TRUE(transaction.Add(std::make_unique<COpStemIns>(third, -1, kTablature, 4, 912)));
    });
    ASSERT_EQ(history.Redo(), 1);
    EXPECT_EQ(Chunk(first, 910)->GetVoice(), 1); // the first free slot
    EXPECT_EQ(Chunk(third, 911)->GetVoice(), 3);
    EXPECT_NE(dynamic_cast<CTabulatureStemChunk*>(Chunk(third, 912)), nullptr);
    EXPECT_EQ(Chunk(third, 912)->GetNoteValue(), 4);
}

TEST_F(VoiceChunkOperations, InsertRecordsTheSlotTheChunkReallyTook) {
    // Slot -1 resolves to slot 1 of the first event; undo must delete that chunk and nothing else.
    transaction.Begin(0);
    auto insert = std::make_unique<COpStemIns>(first, -1, kRest, 4, 920);
    // The transaction takes ownership of the operation. The plain pointer is kept so that the slot
    // can be read back while the group holds the operation.
    COpStemIns* kept = insert.get();
    ASSERT_TRUE(transaction.Add(std::move(insert)));
    // The operation was built with -1 and now holds 1. Had it kept -1, its inverse could not tell
    // which slot to empty.
    EXPECT_EQ(kept->GetVoice(), 1);
    transaction.End();
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(Chunk(first, 920), nullptr);
    EXPECT_NE(Chunk(first, 900), nullptr);
    EXPECT_NE(Chunk(first, 901), nullptr);
}

TEST_F(VoiceChunkOperations, RefusedAndUnknownInsertsRecordNothing) {
    // Two rests at the first free slot fill slots 1 and 3, so the first event has no room left.
    for (int i = 0; i < 2; ++i) {
        int32_t voice = -1;
        ASSERT_TRUE(InsertDurationChunk(first, voice, kRest, 4, 930 + i));
    }
    const ScoreState before = State();
    transaction.Begin(0);
    // Three different reasons to refuse: the first event is full, slot 0 of the second holds rest
    // 902, and slot 1 of the second is free but the tag is unknown.
    EXPECT_FALSE(transaction.Add(std::make_unique<COpStemIns>(first, -1, kStem, 4, 940)));
    EXPECT_FALSE(transaction.Add(std::make_unique<COpStemIns>(second, 0, kStem, 4, 941)));
    EXPECT_FALSE(transaction.Add(std::make_unique<COpStemIns>(second, 1, MakeTag("note"), 4, 942)));
    EXPECT_EQ(transaction.GetOpenGroup()->GetChildCount(), 0u);
    transaction.End();
    // A group that ends without operations does not enter the history, so the user gets no undo
    // step that does nothing.
    EXPECT_EQ(history.GetCount(), 0);
    EXPECT_EQ(State(), before);
}

TEST_F(VoiceChunkOperations, DeleteRestAndChordRestoresTheirValues) {
    auto* rest = static_cast<CRestChunk*>(Chunk(first, 901));
    CDurationChunk* chord = Chunk(first, 900);
    // These changes go through a transaction without history. The group under test then holds the
    // two deletions alone, and undo has to restore the values from what the deletions recorded.
    COperationTransaction direct(&document, nullptr, &document.counter);
    rest->SetDotsWithUndo(&direct, 2, false);
    rest->SetFermataWithUndo(&direct, 1);
    rest->SetPositionWithUndo(&direct, 0x88007);
    rest->SetHiddenWithUndo(&direct, true);
    chord->SetParamWithUndo(&direct, CDurationChunk::ParamFermataPercentage, 80);
    chord->SetPermanentVoiceWithUndo(&direct, 0);

    RoundTrip([&] {
        // Area 0 deletes the chunk itself; the next test passes a named area, which takes away
        // only the fermata.
        EXPECT_TRUE(rest->DeleteWithUndo(&transaction, 0));
        EXPECT_TRUE(chord->DeleteWithUndo(&transaction, 0));
    });
    // The bare insert brings back no dots; the recorded values bring back the rest.
    auto* restored = static_cast<CRestChunk*>(Chunk(first, 901));
    // RoundTrip ends undone, so the rest is there again without a redo. It is fetched anew, since
    // the earlier pointer was to the rest that was deleted.
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->GetDots(), 2);
    EXPECT_EQ(restored->GetPositionWord(), 0x88007);
    EXPECT_TRUE(restored->IsHidden());
}

TEST_F(VoiceChunkOperations, DeletingTheFermataAreaKeepsTheRest) {
    auto* rest = static_cast<CRestChunk*>(Chunk(first, 901));
    COperationTransaction direct(&document, nullptr, &document.counter);
    rest->SetFermataWithUndo(&direct, -1);
    RoundTrip([&] { EXPECT_TRUE(rest->DeleteWithUndo(&transaction, CRestChunk::kAreaAbove)); });
    EXPECT_EQ(Chunk(first, 901)->GetFermata(), -1);
}

TEST_F(VoiceChunkOperations, MoveToAnotherEventAndBack) {
    CDurationChunk* chord = Chunk(first, 900);
    // The third event is empty, so the chord lands in slot 0 there and keeps its id 900.
    RoundTrip([&] { EXPECT_TRUE(chord->MoveToVerticalEventWithUndo(&transaction, third)); });
    ASSERT_EQ(history.Redo(), 1);
    CDurationChunk* moved = Chunk(third, 900);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->GetVoice(), 0);
    EXPECT_EQ(Chunk(first, 900), nullptr);
}

TEST_F(VoiceChunkOperations, AMoveIntoAFullEventIsRefusedAndLosesNothing) {
    // Four rests, 950 to 953, take slots 0 to 3, so the target has no slot for the chord.
    for (int i = 0; i < 4; ++i) {
        int32_t voice = -1;
        ASSERT_TRUE(InsertDurationChunk(third, voice, kRest, 4, 950 + i));
    }
    const ScoreState before = State();
    CDurationChunk* chord = Chunk(first, 900);
    transaction.Begin(0);
    EXPECT_FALSE(chord->MoveToVerticalEventWithUndo(&transaction, third));
    // The operation itself, asked for a taken slot, puts the chunk back where it stood.
    EXPECT_FALSE(transaction.Add(std::make_unique<COpDurationChunkChangeVe>(third, chord, 1)));
    transaction.End();
    EXPECT_EQ(State(), before);
    // The address is compared, not just the id: a refused move must leave the very same object in
    // place, so pointers held by callers stay good.
    EXPECT_EQ(Chunk(first, 900), chord);
    EXPECT_EQ(chord->GetVoice(), 0);
}

TEST_F(VoiceChunkOperations, VoiceChangeExchangesSlotsAndPinsTheVoice) {
    CDurationChunk* chord = Chunk(first, 900);
    CDurationChunk* rest = Chunk(first, 901);
    COperationTransaction direct(&document, nullptr, &document.counter);
    // The rest is pinned to slot 2, where it stands. The chord's change to voice 2 then pushes it
    // to slot 0, and the pin, now 2 against 0, has to be dropped.
    rest->SetPermanentVoiceWithUndo(&direct, 2);
    RoundTrip([&] { chord->SetVoiceWithUndo(&transaction, 2); });
    ASSERT_EQ(history.Redo(), 1);
    EXPECT_EQ(first->GetVoiceChunk(2)->GetId(), 900);
    EXPECT_EQ(first->GetVoiceChunk(0)->GetId(), 901);
    EXPECT_EQ(first->GetVoiceChunk(2)->GetPermanentVoice(), 2);
    EXPECT_EQ(first->GetVoiceChunk(0)->GetPermanentVoice(), -1); // its pin no longer matched its slot
}

TEST_F(VoiceChunkOperations, ParametersAndRestPositionWithUndo) {
    auto* rest = static_cast<CRestChunk*>(Chunk(second, 902));
    // These edits change the rest in place and do not replace it, so the pointer is still good
    // after undo and redo. The rest began as an eighth, so the quarter is a real change.
    RoundTrip([&] {
        rest->SetDotsWithUndo(&transaction, 1, true);
        rest->SetDurationValueWithUndo(&transaction, CDurationChunk::kQuarter);
        rest->SetLayoutVoiceWithUndo(&transaction, 3);
        rest->SetHiddenWithUndo(&transaction, true);
        // A drag: three steps fold into one operation.
        rest->SetPositionWithUndo(&transaction, 0x88005);
        rest->SetPositionWithUndo(&transaction, 0x88006);
        rest->SetPositionWithUndo(&transaction, 0x88007);
    });
    ASSERT_EQ(history.Redo(), 1);
    const COperation* group = history.GetCurrent();
    ASSERT_NE(group, nullptr);
    int pitchOperations = 0;
    // The group also holds the operations for dots, value, layout voice and hiding, so only the
    // children of the position type are counted. Redo of the single folded one must land on the
    // last step, 0x88007.
    for (size_t i = 0; i < static_cast<const CMultiOperation*>(group)->GetChildCount(); ++i) {
        if (dynamic_cast<const COpRestBasePitch*>(static_cast<const CMultiOperation*>(group)->GetChild(i)))
            ++pitchOperations;
    }
    EXPECT_EQ(pitchOperations, 1);
    EXPECT_EQ(rest->GetPositionWord(), 0x88007);
}

TEST_F(VoiceChunkOperations, ReorderVoicesIsUndoneByTheInversePermutation) {
    // This order is not its own inverse, so a mix-up of the two directions shows. The inverse has
    // i at place order[i]: order[0] is 2, so place 2 gets 0; place 0 gets 1, place 1 gets 2, and 3
    // stays, which gives {1, 2, 0, 3}.
    const COpVeReorderVoices::Order order{2, 0, 1, 3};
    COpVeReorderVoices operation(first, order);
    auto inverse = operation.CreateInverse();
    EXPECT_EQ(static_cast<COpVeReorderVoices&>(*inverse).GetOrder(), (COpVeReorderVoices::Order{1, 2, 0, 3}));
    RoundTrip([&] { EXPECT_TRUE(transaction.Add(std::make_unique<COpVeReorderVoices>(first, order))); });
}

TEST_F(VoiceChunkOperations, DeletingAnEventRestoresItsVoicesGraceAndLyrics) {
    COperationTransaction direct(&document, nullptr, &document.counter);
    first->SetGraceWithUndo(&direct, true);
    first->SetLyricWithUndo(&direct, 0, CVeLyric("Glo", '-', 0));
    first->SetLyricWithUndo(&direct, 2, CVeLyric("ri", ' ', 2));
    Chunk(first, 900)->SetDotsWithUndo(&direct, 1, false);
    // The id is read before the deletion, because the event's pointer must not be used once the
    // event has been deleted.
    const int32_t id = first->GetId();
    RoundTrip([&] { EXPECT_TRUE(first->DeleteWithUndo(&transaction, 0)); });
    // Undo re-created the event under its id.
    EXPECT_NE(measure->FindChunkById(id), nullptr);
    ASSERT_EQ(history.Redo(), 1);
    EXPECT_EQ(measure->FindChunkById(id), nullptr);
}

TEST_F(VoiceChunkOperations, InsertEventWithAndWithoutHistory) {
    RoundTrip([&] {
        // Set-up made its events without history; this one is recorded. The snapshot holds the
        // event's id, so redo must give the new event the same id again.
        CVerticalEventChunk* event = CVerticalEventChunk::InsertVerticalEvent(&transaction, other, 16000);
        ASSERT_NE(event, nullptr);
        EXPECT_TRUE(transaction.Add(std::make_unique<COpStemIns>(event, -1, kStem, 4, 961)));
    });
}

TEST_F(VoiceChunkOperations, OperationsOnADeletedMeasureFailInsteadOfTouchingIt) {
    CDurationChunk* chord = Chunk(first, 900);
    auto del = std::make_unique<COpStemDel>(chord);
    // The operation is run by hand and not through a transaction, so the test has to give it the
    // document in which it looks up its targets.
    del->SetDocument(&document);
    auto insertBack = del->CreateInverse();
    // As the group would, forget the objects found when the operation was built.
    del->ResetTargets();
    // The measure's whole system goes: every path through it fails to resolve.
    document.score->GetPart(0)->GetSystemManager()->GetSystem(0)->TakeMeasure(0).reset();
    // The chord, its event and the measure are destroyed by now. Both operations must answer
    // false, and the test itself takes no snapshot, as that would read the dead measure.
    EXPECT_FALSE(del->Execute());
    EXPECT_FALSE(insertBack->Execute());
}

TEST_F(VoiceChunkOperations, PasteMakesANewEventWithVoicesGraceAndLyrics) {
    COperationTransaction direct(&document, nullptr, &document.counter);
    second->SetGraceWithUndo(&direct, true);
    second->SetLyricWithUndo(&direct, 1, CVeLyric("ah", '_', 1));
    auto* rest = static_cast<CRestChunk*>(Chunk(second, 902));
    rest->SetDotsWithUndo(&direct, 1, false);
    rest->SetPositionWithUndo(&direct, 0x88002);
    PasteMap pasted;
    // The copies' ids are kept, not their pointers: RoundTrip undoes the paste, and the redo that
    // follows may make other objects under the same ids.
    int32_t copyId = 0;
    int32_t restCopyId = 0;
    // 20000 + 21000 runs past the end of the first measure: the copy lands in the next one at 8232.
    RoundTrip([&] {
        second->PasteCopy(measure, &transaction, pasted, 0, 21000);
        ASSERT_NE(pasted[second->GetId()], nullptr);
        ASSERT_NE(pasted[902], nullptr);
        copyId = pasted[second->GetId()]->GetId();
        restCopyId = pasted[902]->GetId();
    });
    ASSERT_EQ(history.Redo(), 1);
    auto* copy = dynamic_cast<CVerticalEventChunk*>(other->FindChunkById(copyId));
    ASSERT_NE(copy, nullptr);
    // 41000 less one measure of 32768 is 8232. That is 232 units after the third event, far enough
    // for the copy to be an event of its own.
    EXPECT_EQ(copy->GetPosition(), 20000 + 21000 - 0x8000);
    EXPECT_TRUE(copy->IsGrace());
    EXPECT_EQ(copy->GetLyric(1), second->GetLyric(1));
    auto* restCopy = dynamic_cast<CRestChunk*>(copy->GetVoiceChunk(0));
    ASSERT_NE(restCopy, nullptr);
    EXPECT_EQ(restCopy->GetId(), restCopyId);
    EXPECT_NE(restCopyId, 902);
    EXPECT_EQ(restCopy->GetDots(), 1);
    EXPECT_EQ(restCopy->GetPositionWord(), 0x88002);
    EXPECT_EQ(restCopy->GetNoteValue(), CDurationChunk::kEighth);

    // Past the staff's last measure nothing is pasted.
    PasteMap none;
    // 20000 + 98304 is 118304, which lies more than three whole measures past the start of the
    // first. The map stays empty, so a caller can tell that nothing was made.
    second->PasteCopy(measure, &direct, none, 0, 3 * 0x8000);
    EXPECT_TRUE(none.empty());
}

TEST_F(VoiceChunkOperations, APasteOntoAnEventJoinsItsVoices) {
    // The case depends on this: with a gap of 10 or less, an event at 8010 could stand beside the
    // one at 8000 and nothing would be joined.
    ASSERT_GT(other->GetMinimumGap(), 10);
    PasteMap pasted;
    const int chunksBefore = other->GetChunkCount();
    // Lands 10 units after the third event, within a head span of it.
    RoundTrip([&] { second->PasteCopy(other, &transaction, pasted, 0, 8010 - 20000); });
    ASSERT_EQ(history.Redo(), 1);
    // No new event was made for the source, so it has no entry in the map. A caller must not
    // expect one for each event it pastes.
    EXPECT_EQ(pasted.count(second->GetId()), 0u);
    EXPECT_EQ(other->GetChunkCount(), chunksBefore);
    ASSERT_NE(third->GetVoiceChunk(0), nullptr);
    EXPECT_EQ(third->GetVoiceChunk(0)->GetTag(), kRest);
}

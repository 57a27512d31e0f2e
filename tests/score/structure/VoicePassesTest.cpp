// Edits and queries over the selected voices of a vertical event, and the measure passes that hand the
// chunk list to the selection, search MIDI-event chunks and visit the events' voices.
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GridTestDocument.h"
#include "score/model/MidiChunk.h"
#include "score/model/NoteChunk.h"
#include "score/model/StemArticulations.h"
#include "score/model/StemChunk.h"
#include "score/model/TabulatureStemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"

namespace {

using A = CStemArticulations;

// The low 16 bits hold the step offset by 0x8000 and the selector bit lies above them, so Step(2)
// is 0x88002. Moving a head by two steps changes the word by 2, which the shift case relies on.
int32_t Step(int32_t step) {
    return 0x80000 | (0x8000 + step);
}

// One measure with an event at 8000: a chord of two heads in voice 0 (selected) and a chord of one head in
// voice 1 (not selected).
class VoicePasses : public ::testing::Test {
protected:
    // Everything here is built through the direct transaction, which has no history, so undo in a
    // test reaches that test's own edits and not the setup. A failed ASSERT in SetUp keeps the
    // test body from running, so tests can use the pointers unchecked.
    void SetUp() override {
        document.AddPart(1, 1, 1);
        history.SetOwner(&document);
        measure = document.Measure(0, 0);
        event = CVerticalEventChunk::InsertVerticalEvent(&direct, measure, 8000);
        ASSERT_NE(event, nullptr);
        upper = AddChord(event, 0, {0, 2});
        lower = AddChord(event, 1, {0});
        ASSERT_NE(upper, nullptr);
        ASSERT_NE(lower, nullptr);
        upper->Select();
    }
    CStemChunk* AddChord(CVerticalEventChunk* target, int32_t voice, std::initializer_list<int32_t> steps) {
        auto* chord = dynamic_cast<CStemChunk*>(
            CStemChunk::InsertStemChunk(&direct, target, voice, CDurationChunk::kQuarter));
        for (int32_t step : steps)
            EXPECT_NE(CNoteChunk::InsertNoteChunk(&direct, chord, Step(step)), nullptr);
        return chord;
    }
    // A chord's stem, partial-beam side, articulations, slurs and heads (position word and shape).
    static std::string State(const CStemChunk* chord) {
        // A chord is compared as text, so a failing check prints which property differs. What is
        // not written here, such as selection, goes unnoticed by the comparisons.
        std::ostringstream out;
        out << "stem " << chord->GetStemLengthRaw() << " side " << chord->GetHalfBeamSide() << " art";
        // The bytes are widened to int because a stream would print a uint8_t as a character.
        for (uint8_t byte : chord->GetArticulations().GetBytes())
            out << ' ' << int(byte);
        out << " slurs " << chord->GetSlurCount();
        for (int h = 0; h < chord->GetNoteCount(); ++h)
            out << " head " << chord->GetNoteAt(h)->GetPositionWord() << '/'
                << chord->GetNoteAt(h)->GetHeadShape();
        return out.str();
    }
    std::string State() const { return "upper " + State(upper) + "\nlower " + State(lower); }
    // State 1, the edit in one group, state 2; undo gives state 1, redo state 2.
    void RoundTrip(const std::function<void(COperationTransaction*)>& edit, std::string& before,
                   std::string& after) {
        // The edit is left in force at the end, after the redo, so a caller can check its result
        // directly and must undo it before starting from the old state again. The snapshots cover
        // both chords, so an undo that disturbs the unselected one fails too.
        before = State();
        transaction.Begin(1);
        edit(&transaction);
        transaction.End();
        after = State();
        ASSERT_EQ(history.Undo(), 1);
        EXPECT_EQ(State(), before);
        ASSERT_EQ(history.Redo(), 1);
        EXPECT_EQ(State(), after);
    }

    // The document is declared first because the members below point to it: members are destroyed
    // in reverse order, so the history and both transactions go before it.
    CGridTestDocument document;
    COperationHistory history;
    COperationTransaction transaction{&document, &history, &document.counter};
    // Same document and id counter as above but no history: for building a test's content without
    // leaving an undo step.
    COperationTransaction direct{&document, nullptr, &document.counter};
    CMeasure* measure = nullptr;
    CVerticalEventChunk* event = nullptr;
    CStemChunk* upper = nullptr;
    CStemChunk* lower = nullptr;
};

} // namespace

// Each edit of the selection changes the selected chord only, reaches it through the pass the editor's
// command runs, and one undo restores the event.
TEST_F(VoicePasses, SelectedVoiceEditsChangeOnlyTheSelectedChordWithUndo) {
    struct Case {
        const char* name;
        std::function<void(COperationTransaction*)> edit;
        std::function<void()> check;
    };
    // Taken once, before the loop. The checks may compare with these values in any case because
    // each turn of the loop ends with an undo.
    const int32_t firstWord = upper->GetNoteAt(0)->GetPositionWord();
    const int32_t side = upper->GetHalfBeamSide();
    const Case cases[] = {
        {"shift", [&](COperationTransaction* t) { measure->ShiftSelectedPitches(t, 2, 0); },
         [&] { EXPECT_EQ(std::abs(upper->GetNoteAt(0)->GetPositionWord() - firstWord), 2); }},
        {"half beam", [&](COperationTransaction* t) { measure->ToggleSelectedChordFlag(t); },
         [&] { EXPECT_EQ(upper->GetHalfBeamSide(), side == 0 ? 1 : 0); }},
        {"articulation", [&](COperationTransaction* t) { measure->ChangeSelectedArticulation(t, 1, false); },
         [&] { EXPECT_EQ(upper->GetArticulations().Get(A::Staccato), 1); }},
        {"head shape", [&](COperationTransaction* t) { measure->SetSelectedHeadShapes(t, 3); },
         [&] {
             for (int h = 0; h < upper->GetNoteCount(); ++h)
                 EXPECT_EQ(upper->GetNoteAt(h)->GetHeadShape(), 3);
         }},
        {"reset articulations",
         [&](COperationTransaction* t) {
             // An ASSERT returns from the lambda alone, not from the test. The edit would then
             // change nothing, and the comparison of before and after reports it.
             ASSERT_NE(measure->GetPart(), nullptr);
             measure->GetPart()->DeleteSelectedArticulations(t);
         },
         [&] { EXPECT_EQ(upper->GetArticulations(), A()); }},
    };
    // Both chords carry a staccato, so resetting has something to take away.
    A staccato;
    staccato.Set(A::Staccato, 1);
    for (CStemChunk* chord : {upper, lower})
        chord->SetArticulations(staccato);
    // The selected chord loses its staccato again, so the articulation case has one to add. The
    // unselected chord keeps its own throughout, which shows up a reset that reaches too far.
    upper->SetArticulations(A());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set outside the recorded group and before the first snapshot, so the undo of the reset
        // must bring this staccato back.
        if (std::string(c.name) == "reset articulations")
            upper->SetArticulations(staccato);
        const std::string lowerBefore = State(lower);
        std::string before, after;
        RoundTrip(c.edit, before, after);
        // Without this an edit that does nothing would pass the round trip, since undo and redo
        // would trivially reproduce the same state.
        EXPECT_NE(before, after);
        c.check();
        EXPECT_EQ(State(lower), lowerBefore);
        // RoundTrip ends with the edit redone; this takes it back so that the next case starts
        // from the original chords.
        ASSERT_EQ(history.Undo(), 1);
    }
}

TEST_F(VoicePasses, FlipOddVoiceStemsTurnsVoicesOneAndThreeWithUndo) {
    const int32_t upperStem = upper->GetStemLengthRaw();
    const int32_t lowerStem = lower->GetStemLengthRaw();
    // A zero stem would equal its own negation and the flip could not be seen.
    ASSERT_NE(lowerStem, 0);
    std::string before, after;
    // Voices count from 0, so the chord in voice 1 turns and the one in voice 0 does not.
    // Selection plays no part: the chord that turns is the unselected one.
    RoundTrip([&](COperationTransaction* t) { measure->FlipOddVoiceStems(t); }, before, after);
    EXPECT_EQ(upper->GetStemLengthRaw(), upperStem);
    EXPECT_EQ(lower->GetStemLengthRaw(), -lowerStem);
}

TEST_F(VoicePasses, NoteQueriesCountGroupAndFindTablatureChords) {
    EXPECT_EQ(event->CountNotes(), 3);
    EXPECT_FALSE(event->HasTablatureChord());

    // Heads on one step in two voices share a pitch: one group holding voice 0's head before voice 1's.
    std::vector<CVerticalEventChunk::PitchGroup> set;
    event->CollectNoteSet(set);
    ASSERT_EQ(set.size(), 2u);
    EXPECT_LT(set[0].pitch, set[1].pitch);
    // The groups come sorted by pitch. The one with two heads is picked by its size, so the test
    // does not depend on whether step 0 or step 2 has the lower pitch.
    const CVerticalEventChunk::PitchGroup& shared = set[0].notes.size() == 2 ? set[0] : set[1];
    ASSERT_EQ(shared.notes.size(), 2u);
    EXPECT_EQ(shared.notes[0]->GetStem(), upper);
    EXPECT_EQ(shared.notes[1]->GetStem(), lower);

    std::vector<std::vector<CNoteBaseChunk*>> records;
    // There is one record per event, in order of position: three heads from the event at 8000,
    // both voices together, then the single head from 20000.
    CVerticalEventChunk* second = CVerticalEventChunk::InsertVerticalEvent(&direct, measure, 20000);
    AddChord(second, 0, {4});
    measure->CollectEventNotes(records);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].size(), 3u);
    EXPECT_EQ(records[1].size(), 1u);

    // A tablature chord answers the tablature query; its fret numbers are no note heads.
    auto* tab = new CTabulatureStemChunk(TakeNextObjectId(&document.counter));
    // Voices 0 and 1 are taken by the two chords, so the tablature chord goes into a free one.
    int32_t voice = 2;
    ASSERT_TRUE(event->TakeVoiceChunk(tab, voice));
    EXPECT_TRUE(event->HasTablatureChord());
    EXPECT_EQ(event->CountNotes(), 3);
}

TEST_F(VoicePasses, SelectionListsHoldTheSelectedVoicesOrTheWholeMeasure) {
    CMeasureChunk* text = AddTagged(*measure, MakeTag("text"), 9001, 12000);
    CMeasureChunk* other = AddTagged(*measure, MakeTag("brth"), 9002, 16000);
    text->Select();

    std::vector<CScoreObject*> voices;
    // This call lists both voices whatever their selection; the one after it leaves out the
    // unselected lower chord.
    event->AddVoicesToSelection(voices);
    EXPECT_EQ(voices, (std::vector<CScoreObject*>{upper, lower}));
    voices.clear();
    event->AddSelectedVoicesToSelection(voices);
    EXPECT_EQ(voices, (std::vector<CScoreObject*>{upper}));

    std::vector<CScoreObject*> selected;
    measure->AddSelectedToSelection(selected);
    // The event's voices come before the text because the event stands at 8000 and the text at
    // 12000. The event itself is not listed, nor is the unselected chunk at 16000.
    EXPECT_EQ(selected, (std::vector<CScoreObject*>{upper, text}));

    // A measure selected as a whole lists everything it holds, then itself.
    measure->SelectMeasure();
    std::vector<CScoreObject*> whole;
    measure->AddSelectedToSelection(whole);
    std::vector<CScoreObject*> expected;
    // The list starts with the time signature if the measure has one, so the expectation is built
    // to hold in both cases.
    if (CScoreObject* timeSignature = measure->GetTimeSignature())
        expected.push_back(timeSignature);
    expected.insert(expected.end(), {upper, lower, text, other, measure});
    EXPECT_EQ(whole, expected);
}

TEST_F(VoicePasses, SelectVoiceSymbolsSelectsTheVoicesAndWithoutEventsOnlyTheOtherChunks) {
    CMeasureChunk* text = AddTagged(*measure, MakeTag("text"), 9001, 12000);
    const int32_t second[] = {1};
    // The list holds voice indices and the next argument their count. The upper chord was selected
    // in SetUp and must lose that here: the call replaces the selection instead of adding to it.
    measure->SelectVoiceSymbols(second, 1, true, true);
    EXPECT_TRUE(lower->IsInSelection());
    EXPECT_FALSE(upper->IsInSelection());
    EXPECT_TRUE(event->IsInSelection());
    EXPECT_FALSE(text->IsInSelection());

    // Voice 3 is empty, and with the last argument false the pass turns to the chunks outside the
    // events. The chord and event selected a moment ago must be released while the text becomes
    // selected.
    const int32_t none[] = {3};
    measure->SelectVoiceSymbols(none, 1, true, false);
    EXPECT_FALSE(lower->IsInSelection());
    EXPECT_FALSE(event->IsInSelection());
    EXPECT_TRUE(text->IsInSelection());
}

TEST(MeasureMidiSearch, FindsMidiChunksOfTheTagAndKeyInListOrder) {
    CGridTestDocument document;
    document.AddPart(1, 1, 1);
    CMeasure* measure = document.Measure(0, 0);
    // The data is read, changed in one field and written back, so the chunk's other values stay as
    // constructed. Chunks are added in rising position, so order of insertion and order of
    // position agree.
    auto add = [&](CMidiChunk* chunk, int32_t position, int32_t key) {
        tagMidiChunkData data = chunk->GetData();
        data.first = key;
        chunk->SetData(data);
        chunk->SetMeasurePosition(position);
        measure->AddChunk(chunk);
        return chunk;
    };
    AddTagged(*measure, CKeyPressureChunk::kTag, 50, 1000); // same tag, no MIDI-event chunk
    CMidiChunk* a = add(new CKeyPressureChunk(51), 2000, 60);
    CMidiChunk* b = add(new CKeyPressureChunk(52), 3000, 62);
    CMidiChunk* c = add(new CKeyPressureChunk(53), 4000, 60);
    add(new CChanPressureChunk(54), 5000, 60);

    // A key of -1 matches whatever key a chunk has, so the first MIDI chunk of the tag is found;
    // with 62 the search passes over the first one, whose key is 60.
    EXPECT_EQ(measure->FindFirstMidiChunk(CKeyPressureChunk::kTag, -1), a);
    EXPECT_EQ(measure->FindFirstMidiChunk(CKeyPressureChunk::kTag, 62), b);
    // The search goes on behind the chunk given: a has key 60 itself but is not returned, b is
    // skipped for its key 62, and c is found.
    EXPECT_EQ(measure->FindMidiChunk(a, CKeyPressureChunk::kTag, 60), c);
    // A channel pressure chunk with key 60 still follows c, so the null shows that the tag must
    // match even when the key is left open.
    EXPECT_EQ(measure->FindMidiChunk(c, CKeyPressureChunk::kTag, -1), nullptr);
    EXPECT_EQ(measure->FindFirstMidiChunk(CKeyPressureChunk::kTag, 64), nullptr);
    EXPECT_EQ(measure->FindFirstMidiChunk(MakeTag("ctrl"), -1), nullptr);
}

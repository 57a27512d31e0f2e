// Chord edits of the editor and the palettes: articulation changes and area deletions, the palette command
// ids, head moves by steps and staves and the split into two voices, each undone exactly.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "UndoTestDocument.h"
#include "platform/StringTable.h"
#include "score/model/NoteChunk.h"
#include "score/model/ObjectFactory.h"
#include "score/model/PasteAssociationsMap.h"
#include "score/model/RestChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "score/spanning/BeamChunkData.h"
#include "score/spanning/TieChunkData.h"
#include "score/structure/Score.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"

namespace {

using A = CStemArticulations;

// The step sits in the low word, offset by 0x8000, and the selector is set in the bits above it.
// Step(2) is 0x88002 and Step(2, 0x10000) is 0x18002. The offset keeps small negative steps in the
// low word too: -1 gives 0x7FFF, so the selector bits stay untouched.
int32_t Step(int32_t step, int32_t selector = 0x80000) {
    return selector | (0x8000 + step);
}

// Holds one part with one event at position 4000 and a quarter chord without heads in voice 0.
// Tests prepare the chord through direct, run the edit under test through transaction, and then
// step through history.
class ChordEditing : public ::testing::Test {
protected:
    // A fatal assertion here keeps the test body from running, so tests can use event and chord
    // without checking them again.
    void SetUp() override {
        document.AddPart(100, 1, 1);
        history.SetOwner(&document);
        measure = document.Measure(0, 0);
        event = CVerticalEventChunk::InsertVerticalEvent(&direct, measure, 4000);
        ASSERT_NE(event, nullptr);
        chord = dynamic_cast<CStemChunk*>(
            CStemChunk::InsertStemChunk(&direct, event, 0, CDurationChunk::kQuarter));
        ASSERT_NE(chord, nullptr);
    }
    // Returns void because the ASSERT macros leave the function with a plain return. A failure
    // inside ends only this helper, not the test that called it.
    void AddHeads(std::initializer_list<int32_t> steps) {
        for (int32_t step : steps)
            ASSERT_NE(CNoteChunk::InsertNoteChunk(&direct, chord, Step(step)), nullptr);
    }
    // Every chord of the event with its stem, dots, fermata, articulations and head words.
    std::string State() const {
        // The text includes object ids, so an undo that rebuilt a chord or head under a new id
        // would show as a difference. It leaves out ties, beams, head shapes and the event's
        // position; tests that touch those compare them separately.
        std::ostringstream out;
        for (int v = 0; v < CVerticalEventChunk::kVoiceCount; ++v) {
            // The cast gives null for an empty slot and also for a slot holding something other
            // than a chord, such as a rest, so neither adds a line.
            const auto* in = dynamic_cast<const CStemChunk*>(event->GetVoiceChunk(v));
            if (!in)
                continue;
            out << "slot " << v << " id " << in->GetId() << " stem " << in->GetStemLengthRaw() << " dots "
                << in->GetDots() << " fermata " << in->GetFermata() << " art";
            // The conversion to int prints numbers, since a uint8_t would be streamed as a
            // character. A stored -1 appears as 255.
            for (uint8_t byte : in->GetArticulations().GetBytes())
                out << " " << int(byte);
            for (int h = 0; h < in->GetNoteCount(); ++h)
                out << " head " << in->GetNoteAt(h)->GetId() << "@" << in->GetNoteAt(h)->GetPositionWord();
            out << "\n";
        }
        return out.str();
    }
    // The edit in one group, then undo, redo and undo again against the states before and after it.
    template <class TEdit> std::string RoundTrip(TEdit edit) {
        // The edit must go through transaction, because changes made through direct are not in the
        // history and the undo would not take them back. The sequence ends on the redo, so the
        // caller finds the edit in place and calls Undo once more if it needs the earlier state.
        const std::string before = State();
        transaction.Begin(0);
        edit();
        transaction.End();
        const std::string after = State();
        EXPECT_EQ(history.Undo(), 1);
        EXPECT_EQ(State(), before);
        EXPECT_EQ(history.Redo(), 1);
        EXPECT_EQ(State(), after);
        return after;
    }
    // Looks up what voice 0 holds now, whereas the chord member is the pointer taken in SetUp.
    // Null when the slot is empty or holds no chord.
    CStemChunk* Chord() const { return dynamic_cast<CStemChunk*>(event->GetVoiceChunk(0)); }

    // Declared ahead of the two transactions, which are built from the addresses of the document,
    // its counter and the history, so these outlive them when the fixture is destroyed.
    CUndoTestDocument document;
    COperationHistory history;
    COperationTransaction transaction{&document, &history, &document.counter};
    // Has no history, so preparation done through it adds no undo step and a single Undo reaches
    // the edit under test. It shares the document's counter with transaction.
    COperationTransaction direct{&document, nullptr, &document.counter};
    CMeasure* measure = nullptr;
    CVerticalEventChunk* event = nullptr;
    CStemChunk* chord = nullptr;
};

} // namespace

// Starts from a value with an inverted mordent, both ornament accidentals and a staccato. Code 13
// must set the turn and clear the other ornament fields, while the staccato, which is no ornament,
// stays.
TEST(ChordArticulationCodes, EachCodeChangesItsFieldAndTheOrnamentsExcludeEachOther) {
    A ornamented;
    ornamented.Set(A::InvertedMordent, 1);
    ornamented.Set(A::UpperOrnamentAccidental, 0x80);
    ornamented.Set(A::LowerOrnamentAccidental, 0x20);
    ornamented.Set(A::Staccato, 1);
    A turn = CStemChunk::ChangedArticulations(ornamented, 13, true);
    // GetPlacement reads the field as signed, so above is -1 and below is 1; Get returns the raw
    // byte, where the same -1 is 0xFF.
    EXPECT_EQ(turn.GetPlacement(A::Turn), -1);
    EXPECT_EQ(turn.Get(A::Mordent), 0);
    EXPECT_EQ(turn.Get(A::InvertedMordent), 0);
    EXPECT_EQ(turn.Get(A::UpperOrnamentAccidental), 0);
    EXPECT_EQ(turn.Get(A::LowerOrnamentAccidental), 0);
    EXPECT_EQ(turn.GetPlacement(A::Staccato), 1);

    struct Case {
        int32_t code;
        bool above;
        int field;
        uint8_t value;
    };
    // For marks with a side, the flag picks the byte: code 2 above stores 0xFF in Tenuto, code 1
    // below stores 1 in Staccato. The tremolo, bow and sforzato rows hold a value that goes with
    // the code instead: code 8 stores 4 strokes, and code 9 stores 0xFF in Bow although above is
    // false.
    const Case cases[] = {
        {1, false, A::Staccato, 1},     {2, true, A::Tenuto, 0xFF},      {3, false, A::Accent, 1},
        {4, true, A::SoftAccent, 0xFF}, {5, true, A::TremoloStrokes, 1}, {8, false, A::TremoloStrokes, 4},
        {9, false, A::Bow, 0xFF},       {10, true, A::Bow, 0xFE},        {11, true, A::Sforzato, 2},
        {12, true, A::Sforzato, 1},     {14, false, A::Mordent, 1},      {15, true, A::InvertedMordent, 0xFF},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty value, so the byte read back can come only from this
        // code.
        const A changed = CStemChunk::ChangedArticulations(A(), c.code, c.above);
        EXPECT_EQ(changed.Get(c.field), c.value) << "code " << c.code;
    }
    // Codes 0 and 16 lie just outside the tested range and return their input unchanged. The input
    // carries marks, so a result that was merely empty would fail.
    EXPECT_EQ(CStemChunk::ChangedArticulations(ornamented, 16, true), ornamented);
    EXPECT_EQ(CStemChunk::ChangedArticulations(ornamented, 0, false), ornamented);
}

// Code 3 with above set stores -1 in the accent.
TEST_F(ChordEditing, ChangingAnArticulationIsOneUndoStep) {
    AddHeads({0});
    const std::string after = RoundTrip([&] { chord->ChangeArticulationWithUndo(&transaction, 3, true); });
    EXPECT_EQ(Chord()->GetArticulations().GetPlacement(A::Accent), -1);
    // Ties the field to its place in the byte array: the first byte is 0 and the second is 255,
    // the accent's -1 seen as unsigned.
    EXPECT_NE(after.find(" art 0 255 "), std::string::npos);
}

// Staccato, bow and fermata lie above the chord and the accent below, so each deletion has
// something to remove and something it must leave alone.
TEST_F(ChordEditing, DeletingAnAreaClearsOnlyThatSide) {
    AddHeads({0, 2});
    A marked;
    marked.Set(A::Staccato, 0xFF);
    marked.Set(A::Accent, 1);
    marked.Set(A::Bow, 0xFF);
    chord->SetArticulationsWithUndo(&direct, marked);
    chord->SetFermataWithUndo(&direct, -1);

    // An area deletion takes the marks on that side and the fermata if it lies there, but no
    // heads: the note count is still 2 afterwards.
    RoundTrip([&] { EXPECT_TRUE(chord->DeleteWithUndo(&transaction, CStemChunk::kAreaAbove)); });
    A onlyAccent;
    onlyAccent.Set(A::Accent, 1);
    EXPECT_EQ(Chord()->GetArticulations(), onlyAccent);
    EXPECT_EQ(Chord()->GetFermata(), 0);
    EXPECT_EQ(Chord()->GetNoteCount(), 2);
    // RoundTrip left the first deletion applied, so this undo brings all the marks back before the
    // other side is tried.
    ASSERT_EQ(history.Undo(), 1);

    RoundTrip([&] { EXPECT_TRUE(chord->DeleteWithUndo(&transaction, CStemChunk::kAreaBelow)); });
    // Only the accent had the value 1, so the expected result is the prepared set without it. The
    // fermata at -1 belongs to the upper side and remains.
    A above = marked;
    above.Set(A::Accent, 0);
    EXPECT_EQ(Chord()->GetArticulations(), above);
    EXPECT_EQ(Chord()->GetFermata(), -1);
}

// The ids depend on the area asked for, with 0 for the chord itself, and an answer of 0 means that
// no command applies.
TEST_F(ChordEditing, PaletteCommandIdsFollowTheAreaAndTheChord) {
    AddHeads({0});
    EXPECT_EQ(chord->GetPaletteCommandId(0), 16403u);
    // Two dots have an id of their own, while one and three dots share the other.
    for (int dots : {1, 2, 3}) {
        chord->SetDotsWithUndo(&direct, dots, false);
        EXPECT_EQ(chord->GetDotsCommandId(0), dots == 2 ? 16433u : 16432u) << dots << " dots";
    }
    EXPECT_EQ(chord->GetDotsCommandId(CStemChunk::kAreaAbove), 0u);
    A marked;
    marked.Set(A::Mordent, 1);
    marked.Set(A::Tenuto, 1);
    marked.Set(A::Bow, 0xFE);
    chord->SetArticulationsWithUndo(&direct, marked);
    // The chord still has the three dots from the loop above, yet once it carries articulations
    // the dots query answers 0.
    EXPECT_EQ(chord->GetDotsCommandId(0), 0u);
    // Tenuto and mordent are both below, so the query has to choose one. The bow value 0xFE counts
    // as above and does not compete here.
    EXPECT_EQ(chord->GetPaletteCommandId(CStemChunk::kAreaBelow), 16435u); // tenuto before mordent
    EXPECT_EQ(chord->GetPaletteCommandId(CStemChunk::kAreaAbove), 16550u); // up bow
    chord->SetFermataWithUndo(&direct, 1);
    // With the articulations cleared, the fermata below is the only mark left, so the lower area
    // answers with it and the upper area has nothing.
    chord->SetArticulationsWithUndo(&direct, A());
    EXPECT_EQ(chord->GetPaletteCommandId(CStemChunk::kAreaBelow), 16439u);
    EXPECT_EQ(chord->GetPaletteCommandId(CStemChunk::kAreaAbove), 0u);
    EXPECT_EQ(chord->GetSecondCommandId(0), 0u); // unbeamed
    EXPECT_EQ(chord->GetGraceCommandId(0), 0u);
    chord->GetLowestNote()->SetHeadShapeWithUndo(&direct, 2);
    EXPECT_EQ(chord->GetHeadCommandId(0), 16570u);
    // The new head starts with shape 0 while the first has shape 2, so the heads no longer agree
    // on a shape and the query answers 0.
    AddHeads({4});
    EXPECT_EQ(chord->GetHeadCommandId(0), 0u);
}

// Three heads cannot be halved, so the first call must leave the state as it was. With a fourth
// head, the heads at steps 0, 2, 4 and 6 split into 4 and 6, which stay in voice 0, and 0 and 2,
// which go to voice 1.
TEST_F(ChordEditing, SplittingMovesTheLowerHalfToANewStemDownChord) {
    AddHeads({0, 2, 4});
    const std::string odd = State();
    chord->SplitIntoTwoVoicesWithUndo(&transaction);
    EXPECT_EQ(State(), odd);

    AddHeads({6});
    // The dot is set before the split so that the check below can tell whether the new chord takes
    // over the dots as well as the note value.
    chord->SetDotsWithUndo(&direct, 1, false);
    RoundTrip([&] { chord->SplitIntoTwoVoicesWithUndo(&transaction); });
    const auto* upper = dynamic_cast<CStemChunk*>(event->GetVoiceChunk(0));
    const auto* lower = dynamic_cast<CStemChunk*>(event->GetVoiceChunk(1));
    ASSERT_TRUE(upper && lower);
    ASSERT_EQ(upper->GetNoteCount(), 2);
    ASSERT_EQ(lower->GetNoteCount(), 2);
    EXPECT_EQ(upper->GetLowestNote()->GetPositionWord(), Step(4));
    EXPECT_EQ(lower->GetHighestNote()->GetPositionWord(), Step(2));
    EXPECT_FALSE(upper->IsStemDown());
    EXPECT_TRUE(lower->IsStemDown());
    EXPECT_EQ(lower->GetDots(), 1);
    EXPECT_EQ(lower->GetNoteValue(), CDurationChunk::kQuarter);
}

// The two amounts are independent: the first moves the step in the low word, the second changes
// the selector bits. Shifting by 2 and 1 takes steps 0 and 3 to 2 and 5 and turns the selector
// 0x80000 into 0x10000.
TEST_F(ChordEditing, ShiftingMovesHeadsByStepsAndStaves) {
    AddHeads({0, 3});
    RoundTrip([&] { chord->ShiftPitchWithUndo(&transaction, 2, 1); });
    EXPECT_EQ(Chord()->GetLowestNote()->GetPositionWord(), Step(2, 0x10000));
    EXPECT_EQ(Chord()->GetHighestNote()->GetPositionWord(), Step(5, 0x10000));
    // Starts from the shifted chord that RoundTrip left in place: step 2 less 1 gives 1, and two
    // staves the other way turn 0x10000 into 0x200000.
    RoundTrip([&] { Chord()->ShiftPitchWithUndo(&transaction, -1, -2); });
    EXPECT_EQ(Chord()->GetLowestNote()->GetPositionWord(), Step(1, 0x200000));
}

// The chord has heads at steps 0, 2 and 4 and its neighbour at 0, 4 and 6. Only 0 and 4 occur in
// both, so two ties are expected.
TEST_F(ChordEditing, TyingAllHeadsIsOneStepAndUntyingRemovesEveryTie) {
    AddHeads({0, 2, 4});
    auto* next = CVerticalEventChunk::InsertVerticalEvent(&direct, measure, 20000);
    ASSERT_NE(next, nullptr);
    auto* target =
        dynamic_cast<CStemChunk*>(CStemChunk::InsertStemChunk(&direct, next, 0, CDurationChunk::kQuarter));
    ASSERT_NE(target, nullptr);
    for (int32_t step : {0, 4, 6})
        ASSERT_NE(CNoteChunk::InsertNoteChunk(&direct, target, Step(step)), nullptr);
    EXPECT_TRUE(chord->HasTieableNote());
    EXPECT_FALSE(chord->HasTiedNote());
    EXPECT_EQ(chord->GetNoteAt(1)->FindNoteToTieTo(), nullptr); // step 2 has no partner

    // Each opens its own group, which the undo list shows by its label.
    const auto lastLabel = [&] {
        std::vector<std::string> rows;
        history.FillList(rows, COperationHistory::UndoCommand);
        // The front row is the latest step, so the label must be read right after the call it
        // belongs to.
        return rows.empty() ? std::string() : rows.front();
    };
    // Called without Begin and End, since this call opens and closes its own labelled group; so
    // does the untying below.
    chord->TieAllNotesWithUndo(&transaction, false);
    EXPECT_EQ(lastLabel(), "Insert multiple tie");
    const auto tiedCount = [&] {
        int count = 0;
        // Counts heads with an outgoing tie, which is side 1; side 0 is the incoming one. The
        // comparison is evaluated before the addition, so each head adds 0 or 1.
        for (int h = 0; h < chord->GetNoteCount(); ++h)
            count += chord->GetNoteAt(h)->GetTie(1) != nullptr;
        return count;
    };
    EXPECT_EQ(tiedCount(), 2);
    EXPECT_TRUE(chord->HasTiedNote());
    EXPECT_FALSE(chord->HasTieableNote()); // the targets now have incoming ties
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(tiedCount(), 0);
    ASSERT_EQ(history.Redo(), 1);
    EXPECT_EQ(tiedCount(), 2);

    chord->UntieAllNotesWithUndo(&transaction);
    EXPECT_EQ(lastLabel(), "Delete multiple tie");
    EXPECT_EQ(tiedCount(), 0);
    // A single undo brings back both ties, which shows that they were removed in one group.
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(tiedCount(), 2);
}

// The tie deletions and the recognition's clef tidy-up each show their own text in the undo list.
TEST(UndoLabels, TieDeletionsAndTheClefTidyUpHaveTheirOwnTexts) {
    // The two multiple tie texts are also the ones the tying test reads from the undo list, so
    // changing either text affects both tests.
    const std::pair<uint32_t, const char*> labels[] = {
        {CTieChunkData::kLabelDeleteTie, "Delete tie"},
        {CStemChunk::kLabelInsertMultipleTie, "Insert multiple tie"},
        {CStemChunk::kLabelDeleteMultipleTie, "Delete multiple tie"},
        {CScore::kLabelRemoveUselessClefs, "Remove useless clefs"},
    };
    for (const auto& [id, text] : labels)
        EXPECT_EQ(LoadString(id), text) << id;
}

// The chords stand at 4000, 12000 and 20000. The first call starts the beam, and the other two
// must join that same beam object rather than make their own.
TEST_F(ChordEditing, ThreeEnteredChordsBeamedAsFirstMiddleAndLastShareOneBeam) {
    AddHeads({0});
    CStemChunk* chords[3] = {chord, nullptr, nullptr};
    for (int i = 1; i < 3; ++i) {
        auto* next = CVerticalEventChunk::InsertVerticalEvent(&direct, measure, 4000 + 8000 * i);
        ASSERT_NE(next, nullptr);
        chords[i] =
            dynamic_cast<CStemChunk*>(CStemChunk::InsertStemChunk(&direct, next, 0, CDurationChunk::kEighth));
        ASSERT_NE(chords[i], nullptr);
        ASSERT_NE(CNoteChunk::InsertNoteChunk(&direct, chords[i], Step(2 * i)), nullptr);
    }
    // The three calls share one group, so the single undo below removes the whole beam.
    transaction.Begin(0);
    chords[0]->BeamAsFirstWithUndo(&transaction);
    chords[1]->BeamAsMiddleWithUndo(&transaction);
    chords[2]->BeamAsLastWithUndo(&transaction);
    transaction.End();
    CBeamChunkData* beam = chords[0]->GetBeam();
    ASSERT_NE(beam, nullptr);
    EXPECT_EQ(chords[1]->GetBeam(), beam);
    EXPECT_EQ(chords[2]->GetBeam(), beam);
    EXPECT_EQ(beam->GetFirstStem(), chords[0]);
    EXPECT_EQ(beam->GetLastStem(), chords[2]);
    // The second command id tells the chord's place in the beam, with one id each for first,
    // middle and last. A chord without a beam answers 0, as the palette test checks.
    EXPECT_EQ(chords[0]->GetSecondCommandId(0), 16410u);
    EXPECT_EQ(chords[1]->GetSecondCommandId(0), 16411u);
    EXPECT_EQ(chords[2]->GetSecondCommandId(0), 16412u);
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(chords[0]->GetBeam(), nullptr);
    EXPECT_EQ(chords[2]->GetBeam(), nullptr);
}

TEST_F(ChordEditing, EventsMergeOnlyWithinFourVoicesAndWithoutASharedBeam) {
    AddHeads({0});
    // An event with a chord of the same value in each of the voices asked for, the first ones beamed with
    // the fixture's chord when shareBeam is set.
    const auto makeEvent = [&](int32_t position, int voices) {
        // Fills voices 0 to voices - 1 with an eighth chord, each with one head at the step equal
        // to its voice number. It makes no beams; the test adds those later. Since it returns a
        // pointer it cannot use the ASSERT macros, so a failed insertion comes back as null for
        // the caller to check.
        auto* made = CVerticalEventChunk::InsertVerticalEvent(&direct, measure, position);
        for (int v = 0; made && v < voices; ++v) {
            auto* in = dynamic_cast<CStemChunk*>(
                CStemChunk::InsertStemChunk(&direct, made, v, CDurationChunk::kEighth));
            if (in)
                CNoteChunk::InsertNoteChunk(&direct, in, Step(v));
        }
        return made;
    };
    CVerticalEventChunk* two = makeEvent(12000, 2);
    CVerticalEventChunk* three = makeEvent(20000, 3);
    ASSERT_TRUE(two && three);
    // Voice 0 is occupied in both events and the merge is still allowed, so it is the total number
    // of voices that counts, not whether the slots overlap.
    EXPECT_TRUE(event->CanMergeWith(*three)); // 1 + 3 voices, no beams
    EXPECT_FALSE(two->CanMergeWith(*three));  // 2 + 3 voices
    // Adds a second voice without heads. It brings the total with the two-voice event to exactly
    // four, which still passes, and later serves as the empty chord to delete.
    ASSERT_NE(CStemChunk::InsertStemChunk(&direct, event, 1, CDurationChunk::kEighth), nullptr);
    EXPECT_TRUE(event->CanMergeWith(*two));
    auto* beamed = dynamic_cast<CStemChunk*>(two->GetVoiceChunk(0));
    ASSERT_NE(beamed, nullptr);
    chord->BeamAsFirstWithUndo(&direct);
    beamed->BeamAsLastWithUndo(&direct);
    ASSERT_NE(chord->GetBeam(), nullptr);
    ASSERT_EQ(beamed->GetBeam(), chord->GetBeam());
    // Four voices were accepted a moment ago, so the refusal can come only from the beam that now
    // joins the two events.
    EXPECT_FALSE(event->CanMergeWith(*two)); // 2 + 2 voices sharing a beam

    // The empty chord in voice 1 goes; the velocity is the mean of the heads, 0 without heads.
    EXPECT_GT(event->GetAverageVelocity(), 0);
    RoundTrip([&] { event->DeleteEmptyChordsWithUndo(&transaction); });
    EXPECT_EQ(event->GetVoiceChunk(1), nullptr);
    EXPECT_NE(event->GetVoiceChunk(0), nullptr);
    RoundTrip([&] { event->DeleteAllVoicesWithUndo(&transaction); });
    // The event itself survives the loss of its voices and can be queried and filled again.
    EXPECT_EQ(event->CountVoices(false), 0);
    EXPECT_EQ(event->GetAverageVelocity(), 0);
    // An event holding rests alone has no heads to average either.
    for (int v : {0, 2})
        ASSERT_NE(CRestChunk::InsertRestChunk(&direct, event, v, CDurationChunk::kQuarter), nullptr);
    // Rests count as voices, although they add nothing to the average velocity.
    EXPECT_EQ(event->CountVoices(false), 2);
    EXPECT_EQ(event->GetAverageVelocity(), 0);
}

TEST_F(ChordEditing, HeadShapesGoToTheHeadsThatMatchTheModel) {
    AddHeads({0, 2});
    auto* next = CVerticalEventChunk::InsertVerticalEvent(&direct, measure, 20000);
    auto* other =
        dynamic_cast<CStemChunk*>(CStemChunk::InsertStemChunk(&direct, next, 0, CDurationChunk::kQuarter));
    ASSERT_NE(other, nullptr);
    CNoteChunk* model = CNoteChunk::InsertNoteChunk(&direct, other, Step(2));
    ASSERT_NE(model, nullptr);
    // State prints no head shapes, so they are read here directly, lowest head first.
    const auto shapes = [&] {
        return std::vector<int32_t>{Chord()->GetNoteAt(0)->GetHeadShape(),
                                    Chord()->GetNoteAt(1)->GetHeadShape()};
    };
    // The model head is at step 2 in a chord of the same value and dots, so only the second head
    // takes shape 3 and the one at step 0 keeps 0.
    RoundTrip([&] { chord->SetHeadShapeOfMatchingNotesWithUndo(&transaction, model, 3); });
    EXPECT_EQ(shapes(), (std::vector<int32_t>{0, 3}));
    // A model chord with other dots, or a model head with another accidental, matches nothing.
    other->SetDotsWithUndo(&direct, 1, false);
    chord->SetHeadShapeOfMatchingNotesWithUndo(&direct, model, 4);
    // The dots are put back first, so that in the next call the accidental is the only difference.
    other->SetDotsWithUndo(&direct, 0, false);
    model->SetAccidentalWithUndo(&direct, CNoteChunk::kSharp);
    chord->SetHeadShapeOfMatchingNotesWithUndo(&direct, model, 4);
    EXPECT_EQ(shapes(), (std::vector<int32_t>{0, 3}));
    // Without a model every head.
    RoundTrip([&] { chord->SetHeadShapeOfMatchingNotesWithUndo(&transaction, nullptr, 1); });
    EXPECT_EQ(shapes(), (std::vector<int32_t>{1, 1}));
}

TEST_F(ChordEditing, RetyingAfterAMoveReanchorsOrDeletesTheTies) {
    AddHeads({0});
    // Chords at 4000 (the fixture's), 12000 and 20000 on the same step; the first tied to the second.
    CStemChunk* chords[3] = {chord, nullptr, nullptr};
    CVerticalEventChunk* events[3] = {event, nullptr, nullptr};
    for (int i = 1; i < 3; ++i) {
        events[i] = CVerticalEventChunk::InsertVerticalEvent(&direct, measure, 4000 + 8000 * i);
        chords[i] = dynamic_cast<CStemChunk*>(
            CStemChunk::InsertStemChunk(&direct, events[i], 0, CDurationChunk::kQuarter));
        ASSERT_NE(chords[i], nullptr);
        ASSERT_NE(CNoteChunk::InsertNoteChunk(&direct, chords[i], Step(0)), nullptr);
    }
    ASSERT_NE(chord->GetLowestNote()->TieToNext(&direct, false), nullptr);
    // Which chord's head each chord's head is tied to (-1 for none).
    const auto ties = [&] {
        // The index stands for the chord object, not its place in time, so the numbers keep their
        // meaning after a chord has moved. {1, -1, -1} reads as the first chord tied to the second
        // and no other ties.
        std::vector<int> to;
        for (CStemChunk* in : chords) {
            const CNoteChunk* end = in->GetLowestNote()->GetTiedToHead();
            int index = -1;
            // A head without a tie, or tied to a chord outside the three, leaves the index at -1.
            for (int i = 0; i < 3; ++i)
                index = end && end->GetStemChunk() == chords[i] ? i : index;
            to.push_back(index);
        }
        return to;
    };
    ASSERT_EQ(ties(), (std::vector<int>{1, -1, -1}));

    // Moved between the second and the third chord, the first chord's tie runs backwards: it takes the
    // third chord's head instead.
    const auto moved = [&](int32_t position) {
        // The move and the retying form one group, so one undo restores the position and the tie
        // together.
        transaction.Begin(0);
        event->SetPositionWithUndo(&transaction, position);
        chord->RetieNotesWithUndo(&transaction);
        transaction.End();
    };
    // The tie ran from 4000 to 12000. With its start at 16000, the next head on the same step is
    // the one at 20000.
    moved(16000);
    EXPECT_EQ(ties(), (std::vector<int>{2, -1, -1}));
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(event->GetPosition(), 4000);
    EXPECT_EQ(ties(), (std::vector<int>{1, -1, -1}));
    ASSERT_EQ(history.Redo(), 1);
    EXPECT_EQ(ties(), (std::vector<int>{2, -1, -1}));
    // Returns to the original layout with the tie from first to second, which the next move starts
    // from.
    ASSERT_EQ(history.Undo(), 1);

    // Moved past every chord, there is nothing to tie to: the tie goes, and comes back with undo.
    moved(28000);
    EXPECT_EQ(ties(), (std::vector<int>{-1, -1, -1}));
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(ties(), (std::vector<int>{1, -1, -1}));

    // The second chord moved before the first: its incoming tie has no head before it and goes.
    transaction.Begin(0);
    events[1]->SetPositionWithUndo(&transaction, 2000);
    // Called on the chord at the receiving end, so retying looks at incoming ties as well. The
    // first chord now follows at 4000 on the same step, yet no new tie is made in place of the
    // deleted one.
    chords[1]->RetieNotesWithUndo(&transaction);
    transaction.End();
    EXPECT_EQ(ties(), (std::vector<int>{-1, -1, -1}));
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(ties(), (std::vector<int>{1, -1, -1}));
}

// Every property is given a distinct value before the paste, so one that was not copied would show
// up in the comparison.
TEST_F(ChordEditing, APastedChordKeepsItsPropertiesAndSavesAsItLoads) {
    AddHeads({0, 3});
    A marked;
    marked.Set(A::Staccato, 1);
    marked.Set(A::Accent, 0xFF);
    marked.Set(A::Mordent, 1);
    marked.Set(A::Bow, 0xFE);
    chord->SetArticulationsWithUndo(&direct, marked);
    chord->SetStemLengthWithUndo(&direct, -2200);
    chord->SetLayoutVoiceWithUndo(&direct, 5);
    chord->SetFermataWithUndo(&direct, -1);
    chord->SetParamWithUndo(&direct, CDurationChunk::ParamFermataPercentage, 80);
    chord->SetDotsWithUndo(&direct, 2, false);
    chord->GetHighestNote()->SetAccidentalWithUndo(&direct, CNoteChunk::kFlat);
    chord->GetHighestNote()->SetHeadShapeWithUndo(&direct, 2);
    chord->GetHighestNote()->SetVelocityWithUndo(&direct, 100);

    CMeasure* target = measure;
    CPasteAssociationsMap map;
    transaction.Begin(0);
    event->PasteCopy(target, &transaction, map, 0, 16000);
    transaction.End();
    // The map leads from an original's id to its copy, and it has entries for the event, the chord
    // and each head.
    auto* copyEvent = dynamic_cast<CVerticalEventChunk*>(map.FindCopy(event->GetId()));
    ASSERT_NE(copyEvent, nullptr);
    auto* copy = dynamic_cast<CStemChunk*>(copyEvent->GetVoiceChunk(0));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(map.FindCopy(chord->GetId()), copy);
    EXPECT_EQ(copy->GetArticulations(), marked);
    EXPECT_EQ(copy->GetStemLengthRaw(), -2200);
    EXPECT_EQ(copy->GetLayoutVoice(), 5);
    EXPECT_EQ(copy->GetFermata(), -1);
    EXPECT_EQ(copy->GetFermataPercentage(), 80);
    EXPECT_EQ(copy->GetDots(), 2);
    ASSERT_EQ(copy->GetNoteCount(), 2);
    for (int h = 0; h < 2; ++h) {
        const CNoteChunk* from = chord->GetNoteAt(h);
        const CNoteChunk* to = copy->GetNoteAt(h);
        EXPECT_EQ(to->GetPositionWord(), from->GetPositionWord());
        EXPECT_EQ(to->GetAccidentalFlags(), from->GetAccidentalFlags());
        EXPECT_EQ(to->GetHeadShape(), from->GetHeadShape());
        EXPECT_EQ(to->GetVelocity(), from->GetVelocity());
        EXPECT_EQ(map.FindCopy(from->GetId()), to);
    }

    // The copy's records read back and write the same bytes again (the loaded event, outside any measure,
    // writes its measure id as 0).
    CZudWriter saved;
    copyEvent->Save(saved, false);
    ASSERT_FALSE(saved.Failed());
    CZudReader reader(saved, nullptr);
    ScoreObjectList list;
    ASSERT_TRUE(ReadScoreObjectList(list, reader));
    // References can be resolved only after the whole list is read and indexed by id, since a
    // record may refer to an object that comes later in the list.
    ScoreObjectIdMap ids;
    BuildObjectIdMap(list, ids);
    ResolveObjectReferences(list, ids);
    CVerticalEventChunk* loaded = nullptr;
    for (CScoreObject* object : list)
        if (object->GetId() == copyEvent->GetId())
            loaded = dynamic_cast<CVerticalEventChunk*>(object);
    ASSERT_NE(loaded, nullptr);
    CZudWriter again;
    loaded->Save(again, false);
    std::vector<uint8_t> expected(saved.Data(), saved.Data() + saved.Size());
    // Clears the four bytes at offsets 10 to 13, the measure id, in the expected data only. All
    // other bytes must match as they are.
    std::fill(expected.begin() + 10, expected.begin() + 14, 0);
    EXPECT_EQ(std::vector<uint8_t>(again.Data(), again.Data() + again.Size()), expected);
    // The loaded event was never put into a measure that would own it, so the test deletes it.
    delete loaded;

    // One undo step takes the whole paste away.
    const int32_t copyId = copyEvent->GetId();
    // The id was read beforehand, because the copy's pointer must not be relied on once the paste
    // has been undone.
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(target->FindChunkById(copyId), nullptr);
}

TEST_F(ChordEditing, SelectedVoicesAreDeletedAndTheEventGoesWithTheLast) {
    AddHeads({0});
    auto* second =
        dynamic_cast<CStemChunk*>(CStemChunk::InsertStemChunk(&direct, event, 2, CDurationChunk::kQuarter));
    ASSERT_NE(second, nullptr);
    ASSERT_NE(CNoteChunk::InsertNoteChunk(&direct, second, Step(4)), nullptr);

    const int32_t two[] = {2, 3};
    // Voice 3 is empty and is passed over. Selecting a voice marks its chord and the event, but
    // not the chord in voice 0.
    event->SelectVoices(two, 2, true);
    EXPECT_TRUE(second->IsInSelection());
    EXPECT_FALSE(chord->IsInSelection());
    EXPECT_TRUE(event->IsInSelection());
    const int32_t none[] = {1};
    // The new list replaces the earlier selection. Voice 1 is empty, so nothing is selected any
    // more, the event included.
    event->SelectVoices(none, 1, true);
    EXPECT_FALSE(second->IsInSelection());
    EXPECT_FALSE(event->IsInSelection());

    // One of two selected: the other's slot is answered; undo brings the chord back.
    second->Select();
    const std::string before = State();
    // 99 is neither of the answers expected below, so a value that was never assigned cannot pass.
    int32_t left = 99;
    transaction.Begin(0);
    left = event->DeleteSelectedWithUndo(&transaction);
    transaction.End();
    // The return value is the slot of a voice that remains, here voice 0, or -1 when none is left
    // and the event has gone too.
    EXPECT_EQ(left, 0);
    EXPECT_EQ(event->GetVoiceChunk(2), nullptr);
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(State(), before);

    // Every voice selected: the event itself goes, and comes back with undo.
    const int32_t eventId = event->GetId();
    for (int v : {0, 2})
        event->GetVoiceChunk(v)->Select();
    transaction.Begin(0);
    left = event->DeleteSelectedWithUndo(&transaction);
    transaction.End();
    EXPECT_EQ(left, -1);
    EXPECT_EQ(measure->FindChunkById(eventId), nullptr);
    ASSERT_EQ(history.Undo(), 1);
    // The event had left the measure, so it is fetched again by its id. State reads through this
    // member and needs it to be current.
    event = dynamic_cast<CVerticalEventChunk*>(measure->FindChunkById(eventId));
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(State(), before);
}

// Only the fixture's chord is selected. The second chord is there to show that the measure's
// passes leave unselected chords alone.
TEST_F(ChordEditing, MeasurePassesReachTheSelectedChordsAndRepairTies) {
    AddHeads({0, 2});
    auto* next = CVerticalEventChunk::InsertVerticalEvent(&direct, measure, 20000);
    auto* other =
        dynamic_cast<CStemChunk*>(CStemChunk::InsertStemChunk(&direct, next, 0, CDurationChunk::kQuarter));
    ASSERT_NE(other, nullptr);
    ASSERT_NE(CNoteChunk::InsertNoteChunk(&direct, other, Step(0)), nullptr);
    chord->Select();

    RoundTrip([&] { measure->ChangeSelectedArticulation(&transaction, 1, true); });
    EXPECT_EQ(Chord()->GetArticulations().GetPlacement(A::Staccato), -1);
    EXPECT_EQ(other->GetArticulations().Get(A::Staccato), 0);
    RoundTrip([&] { measure->ShiftSelectedPitches(&transaction, 1, 0); });
    EXPECT_EQ(Chord()->GetLowestNote()->GetPositionWord(), Step(1));
    EXPECT_EQ(other->GetLowestNote()->GetPositionWord(), Step(0));
    // Puts the low head back on step 0, where it can be tied to the other chord's only head.
    ASSERT_EQ(history.Undo(), 1);

    // A tie that runs backwards after a move is repaired by the pass: nothing follows the chord, so it goes.
    ASSERT_NE(chord->GetLowestNote()->TieToNext(&direct, false), nullptr);
    // The move goes through direct and stays outside the undo step, so the undo below restores the
    // tie alone while the chord remains at 28000.
    event->SetPositionWithUndo(&direct, 28000);
    transaction.Begin(0);
    measure->RepairTies(&transaction);
    transaction.End();
    EXPECT_EQ(Chord()->GetLowestNote()->GetTie(1), nullptr);
    // Removing a tie must detach it at both ends, so the receiving head is checked as well as the
    // one it started from.
    EXPECT_EQ(other->GetLowestNote()->GetTie(0), nullptr);
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_NE(other->GetLowestNote()->GetTie(0), nullptr);
}

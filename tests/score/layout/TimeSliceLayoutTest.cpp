// Chords, rests and accidentals of one time slice laid out against each other.

#include <initializer_list>
#include <memory>
#include <utility>

#include <gtest/gtest.h>

#include "score/layout/TimeSliceLayout.h"
#include "score/model/NoteChunk.h"
#include "score/model/RestChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"

namespace {

// Position word of a step on the own staff (step 0 = bottom line).
constexpr int32_t Step(int32_t step) {
    // The step is added, not or-ed in, so steps below the bottom line borrow from the bits above:
    // Step(4) is 0x88004 and Step(-2) is 0x87FFE.
    return 0x88000 + step;
}

// Each test gets a fresh event with id 1. Chunk ids are incremented before use, so the first chunk
// added through the helpers gets id 11.
struct TimeSlice : testing::Test {
    CVerticalEventChunk event{1};
    int32_t nextId = 10;

    // A chord in the slot with heads at the steps (each with its accidental flags), stem up or down.
    CStemChunk* AddChord(int32_t slot, std::initializer_list<std::pair<int32_t, uint8_t>> heads,
                         bool stemDown, int noteValue = CDurationChunk::kQuarter) {
        // The chord is completed before the event takes it, because taking a chunk already lays
        // out the slice: several tests read column shifts without calling ArrangeVoices. Heads or
        // a stem direction set afterwards would miss that layout.
        auto owned = std::make_unique<CStemChunk>(++nextId, noteValue, 0);
        CStemChunk* chord = owned.get();
        // The sign of the stem length carries the direction, and a negative length points down.
        if (stemDown)
            chord->SetStemLength(-CStemChunk::kDefaultStemLength);
        for (const auto& [step, flags] : heads) {
            CNoteChunk* head = chord->CreateNote(++nextId);
            head->SetAccidentalFlags(flags);
            head->SetPosition(Step(step), true);
        }
        chord->UpdateNotes();
        // Ownership passes to the event here, so the returned raw pointer is for use only while
        // the event holds the chord. EXPECT is used because ASSERT cannot return from a function
        // with a result.
        EXPECT_TRUE(event.TakeVoiceChunk(owned.release(), slot));
        return chord;
    }
    CRestChunk* AddRest(int32_t slot, int32_t step, int noteValue = CDurationChunk::kQuarter) {
        auto owned = std::make_unique<CRestChunk>(++nextId, noteValue);
        CRestChunk* rest = owned.get();
        rest->SetPosition(Step(step));
        EXPECT_TRUE(event.TakeVoiceChunk(owned.release(), slot));
        return rest;
    }
};

TEST_F(TimeSlice, SingleChordWithoutDisplacedHeadsStaysAtZero) {
    CStemChunk* chord = AddChord(0, {{2, 0}, {4, 0}, {6, 0}}, false);
    // The stale shift of 7 proves that arranging writes the 0 instead of just leaving a new
    // chord's value.
    chord->SetColumnShift(7);
    event.ArrangeVoices();
    EXPECT_EQ(chord->GetColumnShift(), 0);
}

TEST_F(TimeSlice, LaterVoiceMovesRightOfTheHeadsAStepAway) {
    CStemChunk* upper = AddChord(0, {{5, 0}}, false);
    CStemChunk* lower = AddChord(1, {{4, 0}}, true);
    EXPECT_EQ(upper->GetColumnShift(), 0);
    // The heads at steps 5 and 4 would overlap in one column, so the chord in slot 1 gives way by
    // 4 columns while slot 0 stays.
    EXPECT_EQ(lower->GetColumnShift(), 4);
    // Voices far apart share the column.
    CVerticalEventChunk apart(2);
    // Heads at steps 10 and -2 lie twelve steps apart, and their stems point away from each other.
    auto high = std::make_unique<CStemChunk>(50, CDurationChunk::kQuarter, 0);
    high->CreateNote(51)->SetPosition(Step(10), true);
    auto low = std::make_unique<CStemChunk>(52, CDurationChunk::kQuarter, 0);
    low->SetStemLength(-CStemChunk::kDefaultStemLength);
    low->CreateNote(53)->SetPosition(Step(-2), true);
    int32_t slot = 0;
    CStemChunk* lowChord = low.get();
    ASSERT_TRUE(apart.TakeVoiceChunk(high.release(), slot));
    slot = 1;
    ASSERT_TRUE(apart.TakeVoiceChunk(low.release(), slot));
    EXPECT_EQ(lowChord->GetColumnShift(), 0);
}

TEST_F(TimeSlice, RestOverlappingAChordStandsAtItsRightEdge) {
    CStemChunk* chord = AddChord(0, {{4, 0}}, false);
    CRestChunk* rest = AddRest(1, 4);
    EXPECT_EQ(chord->GetColumnShift(), 0);
    // The rest shares step 4 with the head and moves by 4 columns, as far as a chord that gives
    // way to a single head.
    EXPECT_EQ(rest->GetColumnShift(), 4);
    // An unbeamed flag reaches further: the rest beside it stands past the flag.
    CVerticalEventChunk flagged(3);
    auto eighth = std::make_unique<CStemChunk>(60, CDurationChunk::kEighth, 0);
    eighth->CreateNote(61)->SetPosition(Step(0), true);
    auto other = std::make_unique<CRestChunk>(62, CDurationChunk::kQuarter);
    other->SetPosition(Step(5));
    CRestChunk* beside = other.get();
    int32_t slot = 0;
    ASSERT_TRUE(flagged.TakeVoiceChunk(eighth.release(), slot));
    slot = 1;
    ASSERT_TRUE(flagged.TakeVoiceChunk(other.release(), slot));
    // The rest is five steps above the head, yet it moves 6 columns, two more than beside the
    // quarter chord.
    EXPECT_EQ(beside->GetColumnShift(), 6);
}

TEST_F(TimeSlice, AccidentalsAThirdApartTakeSuccessiveColumnsAndFarApartShareOne) {
    // Columns count leftwards from the heads as negative numbers. Sharps at steps 2 and 4 cover -1
    // to 5 and 1 to 7, so they overlap and the lower one goes 4 columns further left, from -1 to
    // -5. At steps 0 and 10 they cover -3 to 3 and 7 to 13, so both fit at -1.
    struct Case {
        int32_t lowStep;
        int32_t highStep;
        int32_t lowColumn;
        int32_t highColumn;
    };
    // A sharp reaches three steps above and below its head and is 4 columns wide.
    for (const Case& c : {Case{2, 4, -5, -1}, Case{0, 10, -1, -1}}) {
        CVerticalEventChunk slice(4);
        auto owned = std::make_unique<CStemChunk>(70, CDurationChunk::kQuarter, 0);
        CStemChunk* chord = owned.get();
        for (int32_t step : {c.lowStep, c.highStep}) {
            CNoteChunk* head = chord->CreateNote(71 + step);
            head->SetAccidentalFlags(CNoteChunk::kSharp);
            head->SetPosition(Step(step), true);
        }
        int32_t slot = 0;
        ASSERT_TRUE(slice.TakeVoiceChunk(owned.release(), slot));
        SCOPED_TRACE(c.highStep);
        EXPECT_EQ(chord->GetNoteAt(0)->GetAccidentalColumn(), c.lowColumn);
        EXPECT_EQ(chord->GetNoteAt(1)->GetAccidentalColumn(), c.highColumn);
    }
}

TEST_F(TimeSlice, StemDownChordBeforeACollidingStemUpChordIsLaidOutAfterIt) {
    CStemChunk* down = AddChord(0, {{4, 0}}, true);
    CStemChunk* up = AddChord(1, {{5, 0}}, false);
    // Slot order alone would put the stem-down chord first. Without this precondition the item
    // order checked below would not show a swap.
    ASSERT_LT(down->GetLayoutVoice(), up->GetLayoutVoice());
    CTimeSliceLayout layout(&event);
    layout.Prepare();
    ASSERT_EQ(layout.GetItems().size(), 2u);
    EXPECT_EQ(layout.GetItems()[0], up);
    EXPECT_EQ(layout.GetItems()[1], down);
    event.ArrangeVoices();
    EXPECT_EQ(up->GetColumnShift(), 0);
    EXPECT_EQ(down->GetColumnShift(), 4);
    // Chords of the same direction never collide.
    EXPECT_TRUE(down->CollidesWith(*up));
    EXPECT_FALSE(up->CollidesWith(*up));
}

TEST_F(TimeSlice, SliceWithoutRangeKeepsOffsetsOfZero) {
    // A chord without heads: the range cannot be set.
    auto empty = std::make_unique<CStemChunk>(80, CDurationChunk::kQuarter, 0);
    CStemChunk* bare = empty.get();
    int32_t slot = 0;
    ASSERT_TRUE(event.TakeVoiceChunk(empty.release(), slot));
    CRestChunk* rest = AddRest(1, 4);
    // The preset 9 shows that shifts are cleared even when the slice gets no range.
    rest->SetColumnShift(9);
    event.ArrangeVoices();
    EXPECT_EQ(bare->GetColumnShift(), 0);
    EXPECT_EQ(rest->GetColumnShift(), 0);
    // Items on another staff stand outside the skyline and keep 0 as well.
    CVerticalEventChunk far(5);
    auto owned = std::make_unique<CRestChunk>(81, CDurationChunk::kQuarter);
    // This is step 4 with the selector of the staff above; on the own staff the word would be
    // 0x88004.
    owned->SetPosition(0x208004);
    CRestChunk* above = owned.get();
    slot = 0;
    ASSERT_TRUE(far.TakeVoiceChunk(owned.release(), slot));
    EXPECT_EQ(above->GetColumnShift(), 0);
    CTimeSliceLayout layout(&far);
    layout.Prepare();
    // With its only item on another staff the slice has no range, which ties the 0 above to this
    // case.
    EXPECT_FALSE(layout.SetRange());
}

} // namespace

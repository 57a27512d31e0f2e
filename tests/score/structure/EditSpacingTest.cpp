// Spacing after edits: a recorded edit that changes a column's time slices respaces that column when its
// outermost group ends, inside the group, so undo and redo give the saved bytes back exactly.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "GridTestDocument.h"
#include "score/model/NoteChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/model/ZudWriter.h"
#include "score/structure/ScoreFile.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"

namespace {

// Bits of InsertNoteAt for a thirty-second note and for a quarter.
constexpr uint32_t kThirtySecondBits = 0x10;
constexpr uint32_t kQuarterBits = 0x80;
constexpr int kSlots = 32;

// One staff of two columns (no time signature: each measure lasts a whole note) with an undo history.
struct SpacingFixture {
    SpacingFixture() {
        document.AddPart(1, 1, 2);
        history.SetOwner(&document);
    }
    CSystem* Column(int column = 0) const { return document.Grid()->GetSystem(column); }
    CMeasure* Measure(int column = 0) const { return document.Measure(column, 0); }
    std::vector<uint8_t> Saved() const {
        CZudWriter writer;
        EXPECT_TRUE(CScoreFile::SaveZud(*document.score, writer, false));
        return WrittenBytes(writer);
    }
    template <typename Edit> void Run(Edit edit) {
        transaction.Begin(1);
        edit(&transaction);
        transaction.End();
    }

    CGridTestDocument document;
    COperationHistory history;
    COperationTransaction transaction{&document, &history, &document.counter};
};

// A head in voice 0 at slot k of kSlots (a thirty-second note each).
CNoteChunk* InsertThirtySecond(CMeasure& measure, COperationTransaction* transaction, int slot) {
    return measure.InsertNoteAt(transaction, 72, double(slot) / kSlots, kThirtySecondBits, 0);
}

// The onset and position of every vertical event, in list order.
struct EventPlace {
    int32_t onset;
    int32_t position;
    bool operator==(const EventPlace&) const = default;
};
std::vector<EventPlace> EventPlaces(const CMeasure& measure) {
    std::vector<EventPlace> places;
    for (int i = 0; i < measure.GetChunkCount(); ++i) {
        if (const auto* event = dynamic_cast<const CVerticalEventChunk*>(measure.GetChunk(i)))
            places.push_back({event->GetOnset(), event->GetPosition()});
    }
    return places;
}

} // namespace

TEST(EditSpacing, AFilledColumnWidensAsRespacingGivesAndUndoAndRedoRestoreTheBytes) {
    // The reference: the same notes entered by batch code (no history), which respaces nothing by itself,
    // then the column respaced by hand.
    SpacingFixture reference;
    COperationTransaction direct(&reference.document, nullptr, &reference.document.counter);
    for (int slot = 0; slot < kSlots; ++slot)
        ASSERT_NE(InsertThirtySecond(*reference.Measure(), &direct, slot), nullptr);
    EXPECT_EQ(reference.Column()->GetStoredWidth(), CSystem::kDefaultWidth);
    ASSERT_TRUE(reference.Column()->Respace(&direct));
    const int32_t respacedWidth = reference.Column()->GetStoredWidth();
    ASSERT_GT(respacedWidth, CSystem::kDefaultWidth);

    SpacingFixture f;
    const std::vector<uint8_t> before = f.Saved();
    f.Run([&](COperationTransaction* t) {
        for (int slot = 0; slot < kSlots; ++slot)
            ASSERT_NE(InsertThirtySecond(*f.Measure(), t, slot), nullptr);
        // Inside the group nothing is spaced yet.
        EXPECT_EQ(f.Column()->GetStoredWidth(), CSystem::kDefaultWidth);
    });
    EXPECT_EQ(f.Column()->GetStoredWidth(), respacedWidth);
    EXPECT_EQ(EventPlaces(*f.Measure()), EventPlaces(*reference.Measure()));
    // The untouched column keeps its width.
    EXPECT_EQ(f.Column(1)->GetStoredWidth(), CSystem::kDefaultWidth);
    const std::vector<uint8_t> after = f.Saved();
    EXPECT_NE(after, before);

    ASSERT_EQ(f.history.Undo(), 1);
    EXPECT_EQ(f.Column()->GetStoredWidth(), CSystem::kDefaultWidth);
    EXPECT_EQ(f.Saved(), before);
    ASSERT_EQ(f.history.Redo(), 1);
    EXPECT_EQ(f.Column()->GetStoredWidth(), respacedWidth);
    EXPECT_EQ(f.Saved(), after);
    ASSERT_EQ(f.history.Undo(), 1);
    EXPECT_EQ(f.Saved(), before);
}

TEST(EditSpacing, NotesEnteredOneGroupAtATimeStayInTimeOrderInASpacedColumn) {
    // Each insertion lands in a column the edit before has respaced, where positions no longer follow time
    // linearly; the slots are filled out of order (0, 16, 8, 24, 4, ...) so that most land between two
    // spaced events.
    SpacingFixture f;
    const std::vector<uint8_t> empty = f.Saved();
    std::vector<std::vector<uint8_t>> states;
    for (int step = 0; step < kSlots; ++step) {
        int slot = 0;
        for (int bit = 0; bit < 5; ++bit)
            slot |= ((step >> bit) & 1) << (4 - bit);
        f.Run(
            [&](COperationTransaction* t) { ASSERT_NE(InsertThirtySecond(*f.Measure(), t, slot), nullptr); });
        states.push_back(f.Saved());
    }
    const std::vector<EventPlace> places = EventPlaces(*f.Measure());
    ASSERT_EQ(places.size(), size_t(kSlots));
    const int32_t step = f.Measure()->GetMeasureDuration() / kSlots;
    for (size_t i = 0; i < places.size(); ++i) {
        EXPECT_EQ(places[i].onset, int32_t(i) * step) << i;
        if (i > 0) {
            EXPECT_GT(places[i].position, places[i - 1].position) << i;
        }
    }
    EXPECT_GT(f.Column()->GetStoredWidth(), CSystem::kDefaultWidth);
    // Every undo gives the bytes of the step before.
    for (int i = kSlots - 1; i >= 0; --i) {
        EXPECT_EQ(f.Saved(), states[size_t(i)]) << i;
        ASSERT_EQ(f.history.Undo(), 1);
    }
    EXPECT_EQ(f.Saved(), empty);
}

TEST(EditSpacing, WhatTheUserPlacedByHandStays) {
    SpacingFixture f;
    f.Run([&](COperationTransaction* t) {
        for (int slot = 0; slot < 4; ++slot)
            ASSERT_NE(f.Measure()->InsertNoteAt(t, 72, slot / 4.0, kQuarterBits, 0), nullptr);
    });
    CVerticalEventChunk* third =
        f.Measure()->FindVerticalAtTime(2 * f.Measure()->GetMeasureDuration() / 4, false);
    ASSERT_NE(third, nullptr);
    const int32_t spaced = third->GetPosition();

    // A moved event and a column made wider by hand are what the user asked for.
    const int32_t moved = spaced + 600;
    const int32_t wide = 3 * CSystem::kDefaultWidth;
    f.Run([&](COperationTransaction* t) {
        third->SetPositionWithUndo(t, moved);
        f.Column()->Resize(t, wide);
    });
    EXPECT_EQ(third->GetPosition(), moved);
    EXPECT_EQ(f.Column()->GetStoredWidth(), wide);

    // A later note in the column respaces its time slices but never narrows the column.
    f.Run([&](COperationTransaction* t) {
        ASSERT_NE(f.Measure()->InsertNoteAt(t, 76, 0.0, kQuarterBits, 0), nullptr);
    });
    EXPECT_EQ(f.Column()->GetStoredWidth(), wide);
}

TEST(EditSpacing, OnlyChangesOfWhatTheColumnHoldsRespaceAndOnlyWithAutomaticSpacingOn) {
    // Four quarters entered by batch code stand where the insertion put them, unspaced.
    SpacingFixture f;
    COperationTransaction direct(&f.document, nullptr, &f.document.counter);
    std::vector<CNoteChunk*> heads;
    for (int slot = 0; slot < 4; ++slot) {
        heads.push_back(f.Measure()->InsertNoteAt(&direct, 72, slot / 4.0, kQuarterBits, 0));
        ASSERT_NE(heads.back(), nullptr);
    }
    const std::vector<EventPlace> unspaced = EventPlaces(*f.Measure());

    // A head moved to another line changes no time slice: nothing is respaced.
    f.Run([&](COperationTransaction* t) {
        heads[1]->SetPositionWithUndo(t, heads[1]->GetPositionWord() + 2, false);
    });
    EXPECT_EQ(EventPlaces(*f.Measure()), unspaced);

    // With automatic spacing off (as for a recognised page) a new note leaves the other events in place.
    f.document.score->SetAutoSpacing(false);
    f.Run([&](COperationTransaction* t) {
        ASSERT_NE(f.Measure()->InsertNoteAt(t, 76, 0.0, kQuarterBits, 0), nullptr);
    });
    EXPECT_EQ(EventPlaces(*f.Measure()), unspaced);
    EXPECT_EQ(f.Column()->GetStoredWidth(), CSystem::kDefaultWidth);

    // A written accidental takes room: with automatic spacing on, the column is respaced, and undo puts the
    // events back.
    f.document.score->SetAutoSpacing(true);
    const std::vector<uint8_t> before = f.Saved();
    f.Run([&](COperationTransaction* t) { heads[2]->SetAccidentalWithUndo(t, CNoteChunk::kSharp); });
    EXPECT_NE(EventPlaces(*f.Measure()), unspaced);
    ASSERT_EQ(f.history.Undo(), 1);
    EXPECT_EQ(EventPlaces(*f.Measure()), unspaced);
    EXPECT_EQ(f.Saved(), before);
}

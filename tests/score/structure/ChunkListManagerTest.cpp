/*
 * Checks the lists that pick chunks of one kind out of a mixed selection, then sort them, narrow
 * them to a staff or vertical event and report their ranges. Chunks are first placed in a measure
 * through a vertical event, since sorting reads column and position from there. The narrowing
 * calls change the list itself and return how many chunks remain, so a later check works on what
 * the earlier one left.
 */
#include <memory>

#include <gtest/gtest.h>

#include "GridTestDocument.h"
#include "score/model/ChunkListManager.h"
#include "score/model/NoteChunk.h"
#include "score/model/RestChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"

namespace {

// A vertical event at the position holding the chunk in voice 0, attached to the measure.
CVerticalEventChunk* AddEventWith(CMeasure& measure, int32_t id, int32_t position, CDurationChunk* chunk) {
    auto event = std::make_unique<CVerticalEventChunk>(id);
    event->SetMeasurePosition(position);
    int32_t voice = 0;
    chunk->SetVoiceIndex(0);
    EXPECT_TRUE(event->TakeVoiceChunk(chunk, voice));
    // The plain pointer is taken before release(), which leaves the unique_ptr empty as the
    // measure receives the event.
    CVerticalEventChunk* added = event.get();
    measure.AddChunk(event.release());
    return added;
}

} // namespace

TEST(ChunkListManagers, CollectTakesOnlyTheirKinds) {
    CGridTestDocument document;
    document.AddPart(1, 1, 1);
    CMeasure* measure = document.Measure(0, 0);
    auto* chord = new CStemChunk(11);
    auto* rest = new CRestChunk(12);
    AddEventWith(*measure, 1, 0x1000, chord);
    AddEventWith(*measure, 2, 0x2000, rest);
    auto* note = new CNoteChunk(13, 0x88000);
    ASSERT_TRUE(chord->AddNote(note));

    const ScoreObjectList selection{measure, chord, rest, note};
    CDurationChunkListManager durations;
    EXPECT_EQ(durations.Collect(selection), 2);
    CStemListManager stems;
    EXPECT_EQ(stems.Collect(selection), 1);
    CNoteChunkListManager notes;
    EXPECT_EQ(notes.Collect(selection), 1);
    // The note belongs to the chord's event, not the rest's, so nothing remains.
    EXPECT_EQ(notes.KeepOnlyVerticalEvent(rest->GetVerticalEvent()), 0);
    CVeListManager events;
    // The chunks' events are not themselves in the selection, and they are not collected in the
    // chunks' place.
    EXPECT_EQ(events.Collect(selection), 0);
}

TEST(ChunkListManagers, KeepOnlyStaffAndStableSort) {
    CGridTestDocument document;
    document.AddPart(1, 2, 2);
    auto* late = new CStemChunk(21);
    auto* early = new CStemChunk(22);
    auto* tieA = new CStemChunk(23);
    auto* tieB = new CRestChunk(24);
    auto* detached = new CStemChunk(25);
    // This chord is never put in a measure, so the test frees it itself, after the lists declared
    // later are gone.
    std::unique_ptr<CStemChunk> ownsDetached(detached);
    // Its position is the lowest of all, yet it must sort last because its column comes first in
    // the comparison.
    AddEventWith(*document.Measure(1, 0), 1, 0x1000, late);
    AddEventWith(*document.Measure(0, 0), 2, 0x6000, early);
    // Equal keys: one event per chunk at the same column and position.
    AddEventWith(*document.Measure(0, 0), 3, 0x3000, tieA);
    AddEventWith(*document.Measure(0, 0), 4, 0x3000, tieB);

    CDurationChunkListManager list;
    list.Collect({late, tieB, early, tieA, detached});
    list.Sort();
    ASSERT_EQ(list.GetCount(), 5);
    // Without a vertical event a chunk sorts first; tieB stays before tieA as collected.
    EXPECT_EQ(list.GetFirst(), detached);
    EXPECT_EQ(list.GetAt(1), tieB);
    EXPECT_EQ(list.GetAt(2), tieA);
    EXPECT_EQ(list.GetAt(3), early);
    EXPECT_EQ(list.GetLast(), late);

    // The placed chunks all stand on staff 0 and the detached one on none, so the list is emptied
    // for the extent check below.
    EXPECT_EQ(list.KeepOnlyStaff(document.Grid()->GetStaff(1)), 0);
    int32_t upper = 1;
    int32_t lower = 1;
    list.GetVerticalExtent(upper, lower);
    EXPECT_EQ(upper, 0);
    EXPECT_EQ(lower, 0x7FFFFFFF);

    CDurationChunkListManager onFirst;
    onFirst.Collect({late, detached, early});
    EXPECT_EQ(onFirst.KeepOnlyStaff(document.Grid()->GetStaff(0)), 2);
    // Filtering keeps the collected order; this list was never sorted.
    EXPECT_EQ(onFirst.GetFirst(), late);

    CNoteChunkListManager notes;
    // The starting values differ from the expected ones, so an empty list has to write both. It
    // leaves lowest above highest.
    int32_t lowest = 0;
    int32_t highest = 1;
    notes.GetPositionRange(lowest, highest);
    EXPECT_EQ(lowest, 0x7FFFFFFF);
    EXPECT_EQ(highest, 0);
}

// Vertical events: voice slots, the position check, the palette filter, lyric lines and the record with its
// voices.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "score/layout/ChunkHitRect.h"
#include "score/layout/ChunkHitRectPool.h"
#include "score/layout/ChunkPlacement.h"
#include "score/layout/ChunkPlacementPool.h"
#include "score/model/ClefChunk.h"
#include "score/model/NoteChunk.h"
#include "score/model/ObjectFactory.h"
#include "score/model/RestChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "score/spanning/TieChunkData.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"

namespace {

// Palette tools and the insert mode of the palette manager.
constexpr uint32_t kModeInsert = 0x10;
constexpr uint32_t kToolQuarter = 16403;
// The order of the ids matters: the grace filter test treats 16404 to 16406 as one range and
// checks the neighbours on both sides.
constexpr uint32_t kToolEighth = 16404;
constexpr uint32_t kToolThirtySecond = 16406;
constexpr uint32_t kToolSixtyFourth = 16407;
constexpr uint32_t kToolQuarterRest = 16425;
constexpr uint32_t kToolLyric = 16530;

// Creates a duration chunk and lets the event take it into the slot; the chunk, or null when refused.
template <class TChunk> TChunk* Put(CVerticalEventChunk& event, int32_t id, int32_t voice, int code = 4) {
    auto chunk = std::make_unique<TChunk>(id, code, 0);
    // Must come before the attach, which reads the voice as the wanted slot. With -1 the event
    // picks the first free slot.
    chunk->SetVoiceIndex(voice);
    // On refusal the unique_ptr still owns the chunk and destroys it, so the caller has nothing to
    // clean up.
    if (!chunk->AttachToVerticalEvent(&event))
        return nullptr;
    // The event owns the chunk from here on; the returned pointer is only for looking at it.
    return chunk.release();
}

// An event with a new vertical event added to a measure at a position; the measure owns it.
CVerticalEventChunk* AddEvent(CMeasure& measure, int32_t id, int32_t position) {
    auto event = std::make_unique<CVerticalEventChunk>(id);
    // Set before the attach, so the measure receives the event at its final position.
    event->SetMeasurePosition(position);
    if (!event->AttachToMeasure(&measure))
        return nullptr;
    return event.release();
}

// A part of one staff in one system of the default width, for the tests that need a measure's geometry.
class CLaidOutMeasure {
public:
    // The steps depend on each other: the grid must exist before a staff can be created in it, and
    // the staff before Populate, which is given the grid's staves to fill the system.
    CLaidOutMeasure() {
        m_part.CreateGrid(&m_counter);
        CSystemManager* grid = m_part.GetSystemManager();
        grid->CreateStaff(0, 0, 0);
        auto system = std::make_unique<CSystem>(TakeNextObjectId(&m_counter), 0, grid, -1);
        grid->SetSystemAt(0, std::move(system))->Populate(grid, grid->GetStaves(), 0, 10668);
    }
    CMeasure& Get() { return *m_part.GetSystemManager()->GetSystem(0)->GetMeasure(0); }

private:
    // Starts at 100, above the ids the tests give their own chunks, so the grid's objects do not
    // collide with them. It is declared before the part because CreateGrid is handed its address,
    // and it outlives the part.
    ObjectIdCounter m_counter{100};
    CPart m_part{1};
};

} // namespace

TEST(VerticalEventVoices, AFifthChunkIsRefusedAndTheFourStayAsTheyWere) {
    CVerticalEventChunk event(1);
    CStemChunk* chords[4];
    for (int i = 0; i < 4; ++i)
        chords[i] = Put<CStemChunk>(event, 10 + i, -1);
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(chords[i], nullptr);
        EXPECT_EQ(event.GetVoiceChunk(i), chords[i]);
        EXPECT_EQ(chords[i]->GetVoice(), i);
    }
    EXPECT_EQ(event.FindFreeVoice(), -1);

    // A refused chunk must be left untouched, with no event and voice -1, and it still belongs to
    // the unique_ptr.
    auto fifth = std::make_unique<CRestChunk>(20, 4, 0);
    EXPECT_FALSE(fifth->AttachToVerticalEvent(&event));
    EXPECT_EQ(fifth->GetVerticalEvent(), nullptr);
    EXPECT_EQ(fifth->GetVoice(), -1);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(event.GetVoiceChunk(i), chords[i]);
    // With all four slots taken there is no room for a note or a rest, so the palette filter
    // refuses both tools.
    EXPECT_FALSE(event.MatchesCommand(nullptr, kModeInsert, kToolQuarter, 0));
    EXPECT_FALSE(event.MatchesCommand(nullptr, kModeInsert, kToolQuarterRest, 0));
}

TEST(VerticalEventVoices, TakenSlotsAndOwnersAreRefused) {
    CVerticalEventChunk event(1);
    CVerticalEventChunk other(2);
    CRestChunk* rest = Put<CRestChunk>(event, 10, 2);
    ASSERT_NE(rest, nullptr);
    // Slot 2 holds the rest. A wanted slot that is taken is refused, although slots 0, 1 and 3 are
    // free.
    EXPECT_EQ(Put<CStemChunk>(event, 11, 2), nullptr);
    // A chunk held by one event is not taken by another.
    EXPECT_FALSE(rest->AttachToVerticalEvent(&other));
    EXPECT_EQ(rest->GetVerticalEvent(), &event);
    EXPECT_FALSE(other.HasVoices());
    EXPECT_EQ(event.CountVoices(false), 1);
    // With true the rest is left out of the count.
    EXPECT_EQ(event.CountVoices(true), 0);
}

TEST(VerticalEventVoices, PlaceExchangesAndReorderPermutes) {
    CVerticalEventChunk event(1);
    CStemChunk* a = Put<CStemChunk>(event, 10, 0);
    CRestChunk* b = Put<CRestChunk>(event, 11, 2);
    ASSERT_TRUE(a && b);
    // The arguments are the chunk, its new slot and its present slot. Whatever stands in the new
    // slot moves to the old one, so b goes from 2 to 0.
    EXPECT_TRUE(event.PlaceVoiceChunk(a, 2, 0));
    EXPECT_EQ(event.GetVoiceChunk(2), a);
    EXPECT_EQ(event.GetVoiceChunk(0), b);
    EXPECT_EQ(a->GetVoice(), 2);
    EXPECT_EQ(b->GetVoice(), 0);
    EXPECT_TRUE(event.PlaceVoiceChunk(a, 3, 2)); // into an empty slot
    EXPECT_EQ(event.GetVoiceChunk(2), nullptr);
    // The slots are 0 to 3, so 4 is refused and nothing moves.
    EXPECT_FALSE(event.PlaceVoiceChunk(a, 4, 3));
    EXPECT_FALSE(event.PlaceVoiceChunk(a, 1, 0)); // slot 0 does not hold it

    // New slot i takes old slot order[i].
    EXPECT_TRUE(event.ReorderVoices({3, 2, 1, 0}));
    EXPECT_EQ(event.GetVoiceChunk(0), a);
    EXPECT_EQ(event.GetVoiceChunk(3), b);
    EXPECT_EQ(a->GetVoice(), 0);
    EXPECT_EQ(b->GetVoice(), 3);
    // An order must name each of the four slots once. {0, 0, 1, 2} would put one chunk in two
    // slots and drop slot 3; {0, 1, 2, 4} names a slot that does not exist. Both leave the slots
    // as they were.
    EXPECT_FALSE(event.ReorderVoices({0, 0, 1, 2}));
    EXPECT_FALSE(event.ReorderVoices({0, 1, 2, 4}));
    EXPECT_EQ(event.GetVoiceChunk(0), a);

    // Null starts the walk at the first taken slot. Slots 1 and 2 are empty and are passed over,
    // and null marks the end.
    EXPECT_EQ(event.GetNextVoiceChunk(nullptr), a);
    EXPECT_EQ(event.GetNextVoiceChunk(a), b);
    EXPECT_EQ(event.GetNextVoiceChunk(b), nullptr);
    EXPECT_EQ(event.GetLongestDuration(true), 43008);
    // A slot outside 0 to 3 has the duration 0.
    EXPECT_EQ(event.GetVoiceDuration(5, true), 0);
}

TEST(VerticalEventVoices, DetachHandsTheChunkToTheCaller) {
    CVerticalEventChunk event(1);
    CStemChunk* chord = Put<CStemChunk>(event, 10, 1);
    ASSERT_NE(chord, nullptr);
    // The returned pointer carries the ownership, so the chunk lives on in held after the event
    // has let it go.
    std::unique_ptr<CDurationChunk> held = chord->DetachFromVerticalEvent();
    EXPECT_EQ(held.get(), chord);
    EXPECT_EQ(chord->GetVerticalEvent(), nullptr);
    EXPECT_EQ(chord->GetVoice(), -1);
    EXPECT_FALSE(event.HasContent());
    // A chunk that belongs to no event has nothing to hand over and returns null.
    EXPECT_EQ(chord->DetachFromVerticalEvent(), nullptr);
}

TEST(VerticalEventFilter, GraceEventsTakeOnlyShortNoteToolsAndNoRestsOrLyrics) {
    CVerticalEventChunk event(1);
    event.SetGrace(true);
    for (uint32_t tool = 16400; tool <= 16408; ++tool) {
        // Only the eighth, the sixteenth between them and the thirty-second are allowed: of the
        // ids 16400 to 16408 that is 16404, 16405 and 16406.
        const bool expected = tool >= kToolEighth && tool <= kToolThirtySecond;
        EXPECT_EQ(event.MatchesCommand(nullptr, kModeInsert, tool, 0), expected) << tool;
    }
    EXPECT_FALSE(event.MatchesCommand(nullptr, kModeInsert, kToolQuarterRest, 0));
    EXPECT_FALSE(event.MatchesCommand(nullptr, kModeInsert, kToolLyric, 0));

    event.SetGrace(false);
    // The same tool was refused above while the event was a grace event, so the limit comes from
    // the grace flag alone.
    EXPECT_TRUE(event.MatchesCommand(nullptr, kModeInsert, kToolSixtyFourth, 0));
    EXPECT_TRUE(event.MatchesCommand(nullptr, kModeInsert, kToolQuarterRest, 0));
    EXPECT_TRUE(event.MatchesCommand(nullptr, kModeInsert, kToolLyric, 0));
    // The tool fits, but the set bit in the last argument makes the filter refuse it.
    EXPECT_FALSE(event.MatchesCommand(nullptr, kModeInsert, kToolQuarter, 0x1));
    EXPECT_TRUE(event.MatchesCommand(nullptr, 0x1000, 0, 0));
    EXPECT_FALSE(event.MatchesCommand(nullptr, 0x40, kToolQuarter, 0));
}

TEST(VerticalEventPosition, NeverZeroAndKeepsTheGapToItsNeighbours) {
    CLaidOutMeasure grid;
    CMeasure& measure = grid.Get();
    CVerticalEventChunk* first = AddEvent(measure, 2, 4000);
    CVerticalEventChunk* second = AddEvent(measure, 3, 20000);
    ASSERT_TRUE(first && second);
    auto clef = std::make_unique<CClefChunk>(4);
    ASSERT_TRUE(clef->AttachToMeasure(&measure)); // a clef at position 0 limits nothing
    clef.release();
    const int32_t span = measure.GetMinimumGap();
    ASSERT_GT(span, 100);
    // Events must stay five quarters of the minimum gap apart; a minimum of 400 would require 500.
    const int32_t gap = span + span / 4;

    int32_t accepted = -1;
    EXPECT_FALSE(first->CheckPosition(0, accepted));
    // The nearest allowed position is written even when the answer is false, so a caller can move
    // the event there. 0 and negative values both become 1.
    EXPECT_EQ(accepted, 1);
    EXPECT_FALSE(first->CheckPosition(-300, accepted));
    EXPECT_EQ(accepted, 1);

    // Right into the gap of the next event: stops at next − gap.
    EXPECT_FALSE(first->CheckPosition(19999, accepted));
    // The limit never lies behind the event's present position. With a gap of 17000, 20000 - 17000
    // = 3000 would push the event back from 4000, so it stays at 4000.
    EXPECT_EQ(accepted, std::max(4000, 20000 - gap));
    // Left into the gap of the previous one: stops at previous + gap.
    EXPECT_FALSE(second->CheckPosition(4001, accepted));
    // The mirror case: the limit is not allowed to push the second event to the right of its
    // present position 20000.
    EXPECT_EQ(accepted, std::min(20000, 4000 + gap));
    // Free moves and the unchanged position are accepted.
    EXPECT_TRUE(first->CheckPosition(4000, accepted));
    // No event follows the second one, so nothing limits a move to the right here.
    EXPECT_TRUE(second->CheckPosition(30000, accepted));
    EXPECT_EQ(accepted, 30000);
}

TEST(VerticalEventLyrics, SetLyricGrowsOnlyForTextAndDropsTrailingEmptyLines) {
    CVerticalEventChunk event(1);
    EXPECT_TRUE(event.SetLyric(CVeLyric(), 5));
    EXPECT_EQ(event.GetLyricCount(), 0);

    EXPECT_TRUE(event.SetLyric(CVeLyric("la", '-', 3), 3));
    ASSERT_EQ(event.GetLyricCount(), 4);
    for (int line = 0; line < 3; ++line)
        EXPECT_TRUE(event.GetLyric(line).IsEmpty());
    EXPECT_EQ(event.GetLyric(3).GetText(), "la");
    EXPECT_EQ(event.CountNonEmptyLyrics(), 1);
    // Reading past the last line gives an empty lyric and does not extend the list.
    EXPECT_TRUE(event.GetLyric(10).IsEmpty());

    event.SetLyric(CVeLyric("do", ' ', 1), 1);
    event.SetLyric(CVeLyric(), 3);
    EXPECT_EQ(event.GetLyricCount(), 2); // line 3 and the empty line 2 before it are gone
    event.SetLyric(CVeLyric(), 1);
    EXPECT_EQ(event.GetLyricCount(), 0);

    // The record holds at most 255 lines.
    EXPECT_FALSE(event.SetLyric(CVeLyric("x", ' ', 255), 255));
    // A negative line number is refused as well.
    EXPECT_FALSE(event.SetLyric(CVeLyric("x", ' ', 0), -1));
}

TEST(VerticalEventLyrics, MergeJoinsTextsAndTakesTheOtherSeparator) {
    CVeLyric a("A", '-', 0);
    // The text of the other lyric is appended, and its separator wins because it now follows the
    // joined text.
    EXPECT_TRUE(a.Merge(CVeLyric("B", ' ', 0)));
    EXPECT_EQ(a.GetText(), "AB");
    EXPECT_EQ(a.GetSeparator(), ' ');
    CVeLyric empty;
    // The result tells whether there is any text after the merge, so two empty lyrics give false.
    EXPECT_FALSE(empty.Merge(CVeLyric()));
    EXPECT_TRUE(empty.Merge(CVeLyric("C", '_', 0)));
    EXPECT_EQ(empty, CVeLyric("C", '_', 0));
    // Merging an empty lyric still returns true, because a already holds text, and that text is
    // unchanged.
    EXPECT_TRUE(a.Merge(CVeLyric()));
    EXPECT_EQ(a.GetText(), "AB");
}

TEST(VerticalEventRecord, RoundTripWithVoicesAndLyrics) {
    CVerticalEventChunk event(0x21);
    event.SetMeasurePosition(0x1234);
    event.SetGrace(true);
    CStemChunk* chord = Put<CStemChunk>(event, 0x31, 1);
    CRestChunk* rest = Put<CRestChunk>(event, 0x32, 3);
    ASSERT_TRUE(chord && rest);
    event.SetLyric(CVeLyric("Ah", '-', 0), 0);
    event.SetLyric(CVeLyric("men", ' ', 2), 2);

    CZudWriter writer;
    // With false the whole event is saved, whatever is selected; the selection copy is tested
    // separately below.
    event.Save(writer, false);
    ASSERT_FALSE(writer.Failed());
    CZudReader reader(writer, nullptr);

    // The event's record, then one record per voice chunk in slot order.
    std::vector<std::unique_ptr<CScoreObject>> objects;
    const uint32_t tags[] = {MakeTag("vert"), MakeTag("stem"), MakeTag("rest")};
    for (uint32_t tag : tags) {
        // Taken before the tag, because the stored length counts the record from its first byte,
        // header included.
        const size_t start = reader.GetPosition();
        ASSERT_EQ(reader.ReadU32(), tag);
        const uint16_t length = reader.ReadU16();
        const int32_t id = int32_t(reader.ReadU32());
        std::unique_ptr<CScoreObject> object;
        if (tag == MakeTag("vert"))
            object = std::make_unique<CVerticalEventChunk>(id);
        else if (tag == MakeTag("stem"))
            object = std::make_unique<CStemChunk>(id, 0, 0);
        else
            object = std::make_unique<CRestChunk>(id, 0, 0);
        object->Read(reader);
        // Read must consume its record to the last byte. One byte too few or too many would make
        // the next tag unreadable.
        EXPECT_EQ(reader.GetPosition(), start + length);
        objects.push_back(std::move(object));
    }
    EXPECT_FALSE(reader.Overrun());
    EXPECT_TRUE(reader.AtEnd());

    auto* copy = static_cast<CVerticalEventChunk*>(objects[0].get());
    ScoreObjectIdMap ids;
    // The map holds plain pointers, so the objects vector must keep the objects alive until every
    // reference is resolved.
    for (auto& object : objects)
        ids[object->GetId()] = object.get();
    // Chunks resolve first here: they wait for the event to place them.
    objects[1]->ResolvePendingReferences(ids);
    EXPECT_EQ(static_cast<CDurationChunk*>(objects[1].get())->GetVerticalEvent(), nullptr);
    // The event now takes both chunks into the slots its record names. Resolving the rest
    // afterwards must not disturb that, so either order works.
    copy->ResolvePendingReferences(ids);
    objects[2]->ResolvePendingReferences(ids);
    // Without the two releases the vector and the event would both delete the chunks.
    objects[1].release(); // owned by the copy now
    objects[2].release();

    EXPECT_EQ(copy->GetPosition(), 0x1234);
    EXPECT_TRUE(copy->IsGrace());
    ASSERT_NE(copy->GetVoiceChunk(1), nullptr);
    ASSERT_NE(copy->GetVoiceChunk(3), nullptr);
    EXPECT_EQ(copy->GetVoiceChunk(1)->GetId(), 0x31);
    EXPECT_EQ(copy->GetVoiceChunk(3)->GetTag(), MakeTag("rest"));
    EXPECT_EQ(copy->GetVoiceChunk(3)->GetVerticalEvent(), copy);
    EXPECT_EQ(copy->GetVoiceChunk(3)->GetVoice(), 3);
    ASSERT_EQ(copy->GetLyricCount(), 3);
    EXPECT_EQ(copy->GetLyric(0), event.GetLyric(0));
    EXPECT_TRUE(copy->GetLyric(1).IsEmpty());
    EXPECT_EQ(copy->GetLyric(2), event.GetLyric(2));
}

TEST(VerticalEventRecord, SelectionCopyZeroesUnselectedVoices) {
    CVerticalEventChunk event(0x21);
    CStemChunk* chord = Put<CStemChunk>(event, 0x31, 0);
    CRestChunk* rest = Put<CRestChunk>(event, 0x32, 1);
    ASSERT_TRUE(chord && rest);
    rest->Select();
    // The event is not selected itself; it reports true because one of its voices is.
    EXPECT_TRUE(event.UpdateInSelection());
    EXPECT_TRUE(event.HasSelection(MakeTag("rest")));
    EXPECT_FALSE(event.HasSelection(MakeTag("stem")));

    CZudWriter writer;
    event.Save(writer, true);
    CZudReader reader(writer, nullptr);
    reader.Skip(CZudWriter::kRecordHeaderSize + 8 + 1); // header, measure-chunk body, grace
    // The four slot ids follow. The chord's slot is written as 0, so the copy does not name a
    // chunk whose record is left out, and the rest keeps slot 1.
    EXPECT_EQ(reader.ReadU32(), 0u);
    EXPECT_EQ(reader.ReadU32(), 0x32u);
    EXPECT_EQ(reader.ReadU32(), 0u);
    EXPECT_EQ(reader.ReadU32(), 0u);
    EXPECT_EQ(reader.ReadU32(), 0u); // no arpeggio
    EXPECT_EQ(reader.ReadU8(), 0u);  // no lyrics
    // Only the selected rest's record follows.
    EXPECT_EQ(reader.ReadU32(), MakeTag("rest"));
}

TEST(VerticalEventRecord, EachChunkGoesIntoOneSlotOfTheEventItNames) {
    CVerticalEventChunk event(5);
    // Has to run before the pending ids are set below, since it prepares the event for receiving
    // them.
    event.PrepareReferences();
    // A damaged record names chunk 40 in two slots and chunk 41, whose own record names another event.
    event.SetPendingVoiceId(40, 0);
    event.SetPendingVoiceId(40, 2);
    event.SetPendingVoiceId(41, 3);
    CStemChunk named(40, 4, 0);
    // Both sides must agree: the event names chunk 40, and chunk 40 names event 5. The stranger
    // names event 6, so slot 3 stays empty although the event asks for it.
    named.SetPendingOwnerId(5);
    CStemChunk stranger(41, 4, 0);
    stranger.SetPendingOwnerId(6);

    event.ResolveReference(&named);
    // The second call finds the chunk already placed, so slot 2, which names it too, stays empty.
    event.ResolveReference(&named);
    event.ResolveReference(&stranger);
    EXPECT_EQ(event.GetVoiceChunk(0), &named);
    EXPECT_EQ(event.GetVoiceChunk(2), nullptr);
    EXPECT_EQ(event.GetVoiceChunk(3), nullptr);
    EXPECT_EQ(stranger.GetVerticalEvent(), nullptr);

    // A second event naming the same chunk does not take it.
    CVerticalEventChunk twin(5);
    twin.PrepareReferences();
    twin.SetPendingVoiceId(40, 1);
    twin.ResolveReference(&named);
    EXPECT_FALSE(twin.HasVoices());

    // The stack-held chunk leaves before the event dies.
    event.RemoveVoiceChunk(&named).release();
}

TEST(VerticalEventMeasure, EmptyEventsGoAndNeighboursAreFound) {
    CMeasure measure(1);
    CVerticalEventChunk* a = AddEvent(measure, 2, 1000);
    CVerticalEventChunk* grace = AddEvent(measure, 3, 2000);
    CVerticalEventChunk* b = AddEvent(measure, 4, 3000);
    ASSERT_TRUE(a && grace && b);
    grace->SetGrace(true);
    ASSERT_NE(Put<CRestChunk>(*b, 10, -1), nullptr);
    // The second flag decides about grace events: with false the next event is the grace event at
    // 2000, with true it is passed over and b is found.
    EXPECT_EQ(a->GetNextVe(true, false), grace);
    EXPECT_EQ(a->GetNextVe(true, true), b);
    EXPECT_EQ(b->GetPreviousVe(true, true), a);
    EXPECT_EQ(b->GetNextVe(false, false), nullptr);

    // The rest in a voice slot is enough to keep the event.
    EXPECT_FALSE(b->RemoveIfEmpty(nullptr));
    // A syllable keeps an event without voices.
    grace->SetLyric(CVeLyric("la", ' ', 0), 0);
    EXPECT_FALSE(grace->RemoveIfEmpty(nullptr));
    // This one has neither voices nor lyrics and leaves the measure, so it is checked by its id
    // and the pointer a is not used again.
    EXPECT_TRUE(a->RemoveIfEmpty(nullptr));
    EXPECT_EQ(measure.FindChunkById(2), nullptr);
    EXPECT_EQ(measure.GetChunkCount(), 2);
}

TEST(VerticalEventLayout, HitRecordIsAColumnWideAndTheHandlesAreLinked) {
    // The pools outlive the chunks that hold their records, as the score's pools do.
    CChunkHitRectPool hitPool;
    CChunkPlacementPool placementPool;
    CLaidOutMeasure grid;
    CMeasure& measure = grid.Get();
    CVerticalEventChunk* event = AddEvent(measure, 2, 0x4000);
    ASSERT_NE(event, nullptr);
    // Position 0x4000 is half-way across the measure's content, which begins after the leading
    // width.
    const int32_t x = 500 + measure.GetLeadingWidth() + measure.GetContentWidth() / 2;
    std::vector<int32_t> hits;
    event->BuildHitRects(hitPool, 500, 160, hits);
    event->SetGrace(true);
    // Built a second time into the same list without clearing it, so the normal and the grace
    // record can be compared side by side.
    event->BuildHitRects(hitPool, 500, 160, hits);
    ASSERT_EQ(hits.size(), 2u);
    const CChunkHitRect* normal = hitPool.GetRecord(hits[0]);
    const CChunkHitRect* grace = hitPool.GetRecord(hits[1]);
    EXPECT_EQ(normal->GetAnchor(), x);
    EXPECT_EQ(normal->GetX1(), x - 1);
    // The box starts one unit left of the anchor. Its width comes from the head width passed in:
    // 160 × 9 / 8 = 180, and half of that, 90, for a grace event.
    EXPECT_EQ(normal->GetX2(), x - 1 + 180); // 9/8 of the head width
    EXPECT_EQ(grace->GetX2(), x - 1 + 90);
    EXPECT_EQ(normal->GetChunk(), event);
    // The event keeps both records until it is destroyed, so the pool must still exist then.
    EXPECT_EQ(event->GetHitRects().size(), 2u);

    std::vector<int32_t> handles;
    // Adds two handles, an upper and a lower one, taking x from the anchor of the hit record.
    event->PlaceInStaffLine(placementPool, handles, normal);
    ASSERT_EQ(handles.size(), 2u);
    const CChunkPlacement* above = placementPool.GetRecord(handles[0]);
    EXPECT_EQ(above->GetX(), x);
    EXPECT_EQ(above->GetY(), 0x801200);
    EXPECT_EQ(placementPool.GetRecord(handles[1])->GetY(), 0x7ff600);
    // The upper handle stores the index of the lower one, so the pair can be found from it.
    EXPECT_EQ(above->GetLinkedIndex(), handles[1]);
    EXPECT_EQ(above->GetPoint(), 1);
}

TEST(VerticalEventRecord, LoadedChunksNoEventTakesAreFreed) {
    CVerticalEventChunk event(0x21);
    ASSERT_NE(Put<CStemChunk>(event, 0x31, 0), nullptr);
    ASSERT_NE(Put<CRestChunk>(event, 0x32, 2), nullptr);
    CRestChunk orphan(0x33, 4, 0); // names event 0x22, which does not name it
    CVerticalEventChunk other(0x22);
    // Attached only so that its record names event 0x22 as owner.
    ASSERT_TRUE(orphan.AttachToVerticalEvent(&other));
    CZudWriter writer;
    event.Save(writer, false);
    orphan.Save(writer, false);
    // Both objects are on the stack. The chunk must leave the event before the event is destroyed,
    // and release() keeps the returned unique_ptr from deleting it.
    other.RemoveVoiceChunk(&orphan).release();

    CZudReader reader(writer, nullptr);
    ScoreObjectList list;
    ASSERT_TRUE(ReadScoreObjectList(list, reader));
    // The event, its two voices and the orphan; each record becomes an object of its own.
    ASSERT_EQ(list.size(), 4u);
    ScoreObjectIdMap ids;
    // Built before the references are resolved, because resolving looks up the stored ids in this
    // map.
    BuildObjectIdMap(list, ids);
    ResolveObjectReferences(list, ids);
    // The event stands where a measure would hold it.
    auto* copy = dynamic_cast<CVerticalEventChunk*>(list[0]);
    ASSERT_NE(copy, nullptr);
    // Without the claim the event would count as unowned and be freed in the next step together
    // with the orphan.
    copy->Claim();
    FreeUnclaimedObjects(list);
    // The event and its two voices remain. The orphan names an event that is not in the list, so
    // no owner took it.
    EXPECT_EQ(list.size(), 3u);
    EXPECT_EQ(copy->CountVoices(false), 2);
    EXPECT_EQ(copy->GetVoiceChunk(2)->GetId(), 0x32);
    EXPECT_EQ(copy->GetVoiceChunk(2)->GetVerticalEvent(), copy);
    // The list holds plain pointers, so the event is deleted by hand, and the voices it owns go
    // with it.
    delete copy;
}

TEST(VerticalEventTiming, TakingAChunkAndChangingItsDotsRetimeTheMeasure) {
    CLaidOutMeasure grid;
    CMeasure& measure = grid.Get();
    CVerticalEventChunk* first = AddEvent(measure, 2, 1000);
    CVerticalEventChunk* second = AddEvent(measure, 3, 20000);
    ASSERT_TRUE(first && second);
    CStemChunk* chord = Put<CStemChunk>(*first, 10, 0);
    ASSERT_NE(chord, nullptr);
    ASSERT_NE(Put<CRestChunk>(*second, 11, 0), nullptr);
    // The second event starts when the quarter of the first has sounded.
    EXPECT_EQ(second->GetOnset(), 43008);

    chord->SetDots(1);
    // A dot adds half the value: 43008 + 21504 = 64512.
    EXPECT_EQ(second->GetOnset(), 64512);
    // The same change through the general parameter setter must retime the measure just as SetDots
    // does.
    chord->SetParam(CDurationChunk::ParamDots, 0);
    EXPECT_EQ(second->GetOnset(), 43008);
}

TEST(VerticalEventVoices, AVoiceChangeTakesTheWholeTieChainAlong) {
    CVerticalEventChunk first(1), second(2), third(3);
    CStemChunk* a = Put<CStemChunk>(first, 10, 0);
    CStemChunk* b = Put<CStemChunk>(second, 20, 0);
    CStemChunk* c = Put<CStemChunk>(third, 30, 0);
    ASSERT_TRUE(a && b && c);
    CNoteChunk* headA = a->CreateNote(11);
    CNoteChunk* headB = b->CreateNote(21);
    CNoteChunk* headC = c->CreateNote(31);
    // a -> b -> c, and c back to a: the walk must end on the loop.
    CTieChunkData ab(40), bc(41), ca(42);
    ab.AddNote(headA);
    ab.AddNote(headB);
    bc.AddNote(headB);
    bc.AddNote(headC);
    ca.AddNote(headC);
    ca.AddNote(headA);

    // Started from the middle chord, so the change has to reach a backwards and c forwards along
    // the ties.
    b->SetVoiceWithUndo(nullptr, 2);
    for (CStemChunk* chord : {a, b, c}) {
        EXPECT_EQ(chord->GetVoice(), 2);
        // The permanent voice must change together with the current one in every chord of the
        // chain.
        EXPECT_EQ(chord->GetPermanentVoice(), 2);
    }
    // The slots in the events must follow too, not just the voice numbers stored in the chords.
    EXPECT_EQ(first.GetVoiceChunk(2), a);
    EXPECT_EQ(third.GetVoiceChunk(2), c);
}

TEST(VerticalEventTiming, ExchangingAndRemovingVoicesRetimeTheMeasure) {
    CLaidOutMeasure grid;
    CMeasure& measure = grid.Get();
    CVerticalEventChunk* first = AddEvent(measure, 2, 1000);
    CVerticalEventChunk* second = AddEvent(measure, 3, 20000);
    ASSERT_TRUE(first && second);
    // Voice 0 holds a half of 86016 units and voice 1 a quarter of 43008, so the second event's
    // onset shows which of the two its rest follows.
    CStemChunk* half = Put<CStemChunk>(*first, 10, 0, CDurationChunk::kHalf);
    ASSERT_NE(half, nullptr);
    ASSERT_NE(Put<CStemChunk>(*first, 11, 1), nullptr);
    ASSERT_NE(Put<CRestChunk>(*second, 12, 1), nullptr);
    // The rest in voice 1 follows the quarter of voice 1.
    EXPECT_EQ(second->GetOnset(), 43008);

    // The half note moves into voice 1 and the quarter into voice 0.
    ASSERT_TRUE(first->PlaceVoiceChunk(half, 1, 0));
    // The rest in voice 1 now follows the half note. An onset left at 43008 would mean that the
    // exchange did not retime the measure.
    EXPECT_EQ(second->GetOnset(), 86016);

    // Without the first event's voice 1 the rest waits for the earliest end of the first event.
    std::unique_ptr<CDurationChunk> removed = half->DetachFromVerticalEvent();
    ASSERT_EQ(removed.get(), half);
    // Only the quarter is left in the first event, now in voice 0, and it ends at 43008.
    EXPECT_EQ(second->GetOnset(), 43008);
}

TEST(VerticalEventTiming, RenumberingTheVoicesRetimesTheMeasure) {
    CLaidOutMeasure grid;
    CMeasure& measure = grid.Get();
    CVerticalEventChunk* first = AddEvent(measure, 2, 1000);
    CVerticalEventChunk* second = AddEvent(measure, 3, 20000);
    ASSERT_TRUE(first && second);
    ASSERT_NE(Put<CStemChunk>(*first, 10, 0, CDurationChunk::kHalf), nullptr);
    ASSERT_NE(Put<CStemChunk>(*first, 11, 1), nullptr);
    ASSERT_NE(Put<CRestChunk>(*second, 12, 1), nullptr);
    EXPECT_EQ(second->GetOnset(), 43008);
    // Slots 0 and 1 change places, so the half note ends up in voice 1 ahead of the rest. The
    // result is the same as with PlaceVoiceChunk, but reordering has to trigger the retiming on
    // its own.
    ASSERT_TRUE(first->ReorderVoices({1, 0, 2, 3}));
    EXPECT_EQ(second->GetOnset(), 86016);
}

TEST(VerticalEventTiming, ChangingANoteValueRetimesTheMeasure) {
    CLaidOutMeasure grid;
    CMeasure& measure = grid.Get();
    CVerticalEventChunk* first = AddEvent(measure, 2, 1000);
    CVerticalEventChunk* second = AddEvent(measure, 3, 20000);
    ASSERT_TRUE(first && second);
    CStemChunk* chord = Put<CStemChunk>(*first, 10, 0);
    ASSERT_NE(chord, nullptr);
    ASSERT_NE(Put<CRestChunk>(*second, 11, 0), nullptr);
    // Turns the quarter into a half, so the next event moves from 43008 to 2 × 43008 = 86016.
    chord->SetParam(CDurationChunk::ParamNoteValue, CDurationChunk::kHalf);
    EXPECT_EQ(second->GetOnset(), 86016);
}

TEST(VerticalEventLyrics, LineZeroPlaysItsTextWithTheWordSeparatorOnly) {
    // A blank separator ends a word and is added to the text. "-" and "_" mean that the word or
    // its sound goes on, so they are left out, and a text that is just "_" plays as nothing.
    EXPECT_EQ(CVeLyric("love", ' ', 0).GetPlaybackText(), "love ");
    EXPECT_EQ(CVeLyric("lo", '-', 0).GetPlaybackText(), "lo");
    EXPECT_EQ(CVeLyric("ah", '_', 0).GetPlaybackText(), "ah");
    EXPECT_EQ(CVeLyric("_", ' ', 0).GetPlaybackText(), "");
    EXPECT_EQ(CVeLyric().GetPlaybackText(), "");

    // Deleting line 0 of two lines leaves the former line 1, numbered 0; inserting moves it back.
    CVerticalEventChunk event(1);
    event.SetLyricTextWithUndo(nullptr, 0, "one", ' ');
    event.SetLyricTextWithUndo(nullptr, 1, "two", '-');
    event.DeleteLyricLineWithUndo(nullptr, 0);
    ASSERT_EQ(event.GetLyricCount(), 1);
    EXPECT_EQ(event.GetLyric(0), CVeLyric("two", '-', 0));
    event.DeleteLyricLineWithUndo(nullptr, 4);
    EXPECT_EQ(event.GetLyricCount(), 1);
    event.InsertLyricLineWithUndo(nullptr, 0);
    ASSERT_EQ(event.GetLyricCount(), 2);
    EXPECT_TRUE(event.GetLyric(0).IsEmpty());
    EXPECT_EQ(event.GetLyric(1), CVeLyric("two", '-', 1));
}

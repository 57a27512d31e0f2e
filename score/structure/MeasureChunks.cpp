// CMeasure: the chunk list, its searches and its passes.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "midi/model/MidiMeasure.h"
#include "score/model/ClefChunk.h"
#include "score/model/DurationChunk.h"
#include "score/model/KeySignatureChunk.h"
#include "score/model/MeasureChunk.h"
#include "score/model/NoteChunk.h"
#include "score/model/RestChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Staff.h"

namespace {

// Keeps the chunks of one measure in an owning list sorted by position, and builds searches,
// selection queries and edits on that order. Adding and removing run as a handshake: the measure
// asks the chunk to attach or detach, the chunk calls back, and the inner call changes the list.
// Both mark the pitch context stale, and vertical events and clefs also ask for new spacing. The
// searches return plain pointers that the measure still owns. Chords and rests are not in the list
// themselves but sit in the voice slots of vertical events, so voice searches go through those
// events.
constexpr uint32_t kTagClef = MakeTag("clef");
constexpr uint32_t kTagMeta = MakeTag("meta");
constexpr uint32_t kTagVertical = MakeTag("vert");

// Tag 0 stands for any kind of chunk, so searches built on this helper accept 0 as a wildcard.
bool Matches(const CMeasureChunk& chunk, uint32_t tag) {
    return tag == 0 || chunk.GetTag() == tag;
}

// Null passes through as null, so the result of FindNextChunk or FindPrevChunk can be handed in
// unchecked.
CVerticalEventChunk* AsVertical(CMeasureChunk* chunk) {
    return chunk && chunk->GetTag() == kTagVertical ? dynamic_cast<CVerticalEventChunk*>(chunk) : nullptr;
}

// Vertical events and clefs decide where the column's time slices stand (a clef inside the measure takes
// room before the next one); the other chunks follow them.
bool ShapesTimeSlices(const CMeasureChunk& chunk) {
    return chunk.GetTag() == kTagVertical || chunk.GetTag() == kTagClef;
}

// Whole-note rests have note-value code 2.
constexpr int kWholeNoteValue = 2;

} // namespace

// An index outside the list, negative ones included, gives null, so the -1 of a failed
// IndexOfChunk can be passed on without a test.
CMeasureChunk* CMeasure::GetChunk(int i) const {
    if (i < 0 || size_t(i) >= m_chunks.size())
        return nullptr;
    return m_chunks[size_t(i)].get();
}

// The copy keeps its order and length while the measure changes, but it owns nothing: a chunk
// deleted during a walk leaves a dangling pointer in it.
std::vector<CMeasureChunk*> CMeasure::CopyChunkList() const {
    std::vector<CMeasureChunk*> chunks;
    chunks.reserve(m_chunks.size());
    for (const auto& chunk : m_chunks)
        chunks.push_back(chunk.get());
    return chunks;
}

std::vector<CVerticalEventChunk*> CMeasure::CopyVerticalEvents() const {
    std::vector<CVerticalEventChunk*> events;
    for (const auto& chunk : m_chunks) {
        if (auto* event = dynamic_cast<CVerticalEventChunk*>(chunk.get()))
            events.push_back(event);
    }
    return events;
}

// Only addresses are compared and the chunk is never read, so the question may be asked about a
// pointer whose chunk is already gone. Null is never found.
int CMeasure::IndexOfChunk(const CMeasureChunk* chunk) const {
    for (size_t i = 0; i < m_chunks.size(); ++i) {
        if (chunk && m_chunks[i].get() == chunk)
            return int(i);
    }
    return -1;
}

bool CMeasure::AddChunk(CMeasureChunk* chunk) {
    if (!chunk)
        return false;
    // A chunk that does not link here yet attaches itself: it sets its link, leaves the measure it was in and
    // calls back, and that inner call appends it. Only a chunk that already links here is appended directly.
    if (chunk->AttachToMeasure(this))
        return true;
    // A chunk already in the list must not be appended again: two unique_ptrs would then own it
    // and delete it twice.
    if (chunk->GetMeasure() != this || IndexOfChunk(chunk) >= 0)
        return true;
    m_chunks.emplace_back(chunk);
    MarkPitchContextStale();
    // The new chunk stands last at this point. The stable sort moves it behind those of equal
    // position: positions 10, 20, 20 with a new 10 become 10, new 10, 20, 20.
    SortChunks();
    if (ShapesTimeSlices(*chunk))
        RequestRespace();
    return true;
}

bool CMeasure::RemoveChunk(CMeasureChunk* chunk, bool destroy, RemovedObjectList* removed) {
    if (!chunk)
        return false;
    // A chunk that still links here detaches itself and calls back; the inner call does the work.
    if (chunk->DetachFromMeasure(this, destroy, removed))
        return true;
    // The inner call arrives here once the chunk no longer links to this measure. A chunk that
    // isn't in the list gives false and changes nothing.
    const int index = IndexOfChunk(chunk);
    if (index < 0)
        return false;
    // Ownership moves out of the list before the erase, which would otherwise delete the chunk
    // while its tag and address are still needed below.
    std::unique_ptr<CMeasureChunk> owned = std::move(m_chunks[size_t(index)]);
    m_chunks.erase(m_chunks.begin() + index);
    MarkPitchContextStale();
    // The tag is read now because owned is empty after the reset or release below.
    const bool wasClef = owned->GetTag() == kTagClef;
    if (ShapesTimeSlices(*owned))
        RequestRespace();
    // Noted before owned lets go of the address. When destroy is set, the chunk behind that
    // address no longer exists once this call returns.
    if (removed)
        removed->push_back(owned.get());
    if (destroy)
        owned.reset();
    else
        (void)owned.release(); // the caller owns it now
    // The staff relinks only after the clef has left the list, so it no longer meets the removed
    // clef here.
    if (wasClef && m_staff)
        m_staff->RelinkClefs();
    return true;
}

// Chunks of equal position keep their mutual order, which CountEarlierAtPosition and
// PlaceAtPosition depend on. A list already in order returns early, so the pitch context isn't
// marked stale for nothing.
void CMeasure::SortChunks() {
    auto before = [](const std::unique_ptr<CMeasureChunk>& a, const std::unique_ptr<CMeasureChunk>& b) {
        return a->GetPosition() < b->GetPosition();
    };
    if (std::is_sorted(m_chunks.begin(), m_chunks.end(), before))
        return;
    std::stable_sort(m_chunks.begin(), m_chunks.end(), before);
    // The pass walks the columns in list order.
    MarkPitchContextStale();
}

// Gives a chunk's rank among the saved chunks at its own position, in the form PlaceAtPosition
// takes to put it back. With a, a derived d, b and c all at position 10, the rank of c is 2. A
// chunk that isn't in the list gives -1.
int CMeasure::CountEarlierAtPosition(const CMeasureChunk* chunk) const {
    const int index = IndexOfChunk(chunk);
    if (index < 0)
        return -1;
    // Derived chunks are made again from other objects, wherever they come to stand: only the saved ones
    // count.
    int earlier = 0;
    // The index is tested and then lowered, so the body starts at the chunk just before and ends
    // at 0. The sorted order lets the walk stop at the first different position.
    for (int i = index; i-- > 0 && m_chunks[size_t(i)]->GetPosition() == chunk->GetPosition();) {
        if (!m_chunks[size_t(i)]->IsDerived())
            ++earlier;
    }
    return earlier;
}

// Moves a chunk within the run of chunks that share its position, and tells whether its place
// changed. A chunk not in the list, or a negative rank such as a failed CountEarlierAtPosition
// returns, leaves the list alone.
bool CMeasure::PlaceAtPosition(CMeasureChunk* chunk, int earlier) {
    const int index = IndexOfChunk(chunk);
    if (index < 0 || earlier < 0)
        return false;
    // The run of chunks at the position, the chunk taken out of it.
    std::unique_ptr<CMeasureChunk> held = std::move(m_chunks[size_t(index)]);
    m_chunks.erase(m_chunks.begin() + index);
    size_t first = 0;
    while (first < m_chunks.size() && m_chunks[first]->GetPosition() < held->GetPosition())
        ++first;
    // Behind the earlier-th saved chunk of the run (derived ones are not counted).
    size_t at = first;
    // With a, a derived d, b and c at one position, placing c at rank 1 passes a and stops, so c
    // lands before d and the order is a, c, d, b. A rank larger than the run ends behind its last
    // chunk, so the list stays sorted.
    for (int passed = 0;
         passed < earlier && at < m_chunks.size() && m_chunks[at]->GetPosition() == held->GetPosition();
         ++at) {
        if (!m_chunks[at]->IsDerived())
            ++passed;
    }
    m_chunks.insert(m_chunks.begin() + std::ptrdiff_t(at), std::move(held));
    // The chunk was taken out before the search, so at is its final index and can be compared with
    // the old one. Nothing is marked stale here; RefreshOrderDependents does that.
    return at != size_t(index);
}

void CMeasure::RefreshOrderDependents() {
    // The pitch context settles at the end of the edit (or when read).
    MarkPitchContextStale();
    ComputeEventTimes(false);
    if (CMidiMeasure* partner = GetMidiMeasure())
        partner->ApplyChanges(true);
}

void CMeasure::DetachAllChunks(RemovedObjectList* removed, bool clearVisible) {
    // Each removal shifts the list, so the front is read afresh every round. A refused removal
    // ends the loop, which would otherwise ask for the same chunk forever, and leaves the
    // remaining chunks in place.
    while (!m_chunks.empty()) {
        CMeasureChunk* first = m_chunks.front().get();
        if (!RemoveChunk(first, true, removed))
            break;
    }
    if (m_repeatLast)
        SetRepeatLast(false);
    if (clearVisible)
        m_visible = false;
}

void CMeasure::MoveAllChunksTo(CMeasure* other) {
    if (!other || other == this)
        return;
    // The list lets go of the chunks first, so that at no moment two measures own one chunk.
    std::vector<std::unique_ptr<CMeasureChunk>> chunks = std::move(m_chunks);
    m_chunks.clear();
    MarkPitchContextStale();
    for (std::unique_ptr<CMeasureChunk>& chunk : chunks) {
        // With its link cleared the chunk has no old measure to leave when it attaches to the
        // other one, and so doesn't call back here. The released pointer then belongs to the other
        // measure's list.
        chunk->m_measure = nullptr;
        other->AddChunk(chunk.release());
    }
    // The chunks left without RemoveChunk, which would have relinked the clefs, so it is made up
    // for here after the last move. When both measures share a staff, it is relinked once.
    if (m_staff)
        m_staff->RelinkClefs();
    if (other->m_staff && other->m_staff != m_staff)
        other->m_staff->RelinkClefs();
}

void CMeasure::DeleteAllVerticals(COperationTransaction* transaction) {
    std::vector<CMeasureChunk*> verticals;
    CollectVerticals(verticals);
    for (CMeasureChunk* vertical : verticals) {
        // Deleting one event could take a later one from the list too. The lookup compares
        // addresses only, so a pointer gone stale is skipped without being read.
        if (IndexOfChunk(vertical) >= 0)
            vertical->DeleteWithUndo(transaction, 0);
    }
}

void CMeasure::CollectWithChunks(std::vector<CScoreObject*>& list) const {
    for (const std::unique_ptr<CMeasureChunk>& chunk : m_chunks)
        list.push_back(chunk.get());
    // The measure follows its own chunks, so a walk over the list meets the contents before their
    // container.
    list.push_back(const_cast<CMeasure*>(this));
}

void CMeasure::CollectVerticals(std::vector<CMeasureChunk*>& list) const {
    for (const std::unique_ptr<CMeasureChunk>& chunk : m_chunks) {
        if (chunk->GetTag() == kTagVertical)
            list.push_back(chunk.get());
    }
}

void CMeasure::CountChunkTags(std::map<uint32_t, int>& counts) const {
    for (const std::unique_ptr<CMeasureChunk>& chunk : m_chunks)
        ++counts[chunk->GetTag()];
    // The key signature is not in the chunk list and is counted only in its first measure. Adding
    // up the counts of several measures therefore doesn't count it again in each measure it
    // covers.
    if (m_keySignature && m_keySignature->IsFirstMeasure(this))
        ++counts[MakeTag("kysg")];
}

int CMeasure::CountVerticals() const {
    return int(
        std::count_if(m_chunks.begin(), m_chunks.end(), [](const std::unique_ptr<CMeasureChunk>& chunk) {
            return chunk->GetTag() == kTagVertical;
        }));
}

// The search starts behind the given chunk, or at the front for null. A chunk that isn't in the
// list gives null instead of a restart, so a loop that feeds each result back in comes to an end.
CMeasureChunk* CMeasure::FindNextChunk(const CMeasureChunk* after, uint32_t tag) const {
    size_t start = 0;
    if (after) {
        const int index = IndexOfChunk(after);
        if (index < 0)
            return nullptr;
        start = size_t(index) + 1;
    }
    for (size_t i = start; i < m_chunks.size(); ++i) {
        if (Matches(*m_chunks[i], tag))
            return m_chunks[i].get();
    }
    return nullptr;
}

CMeasureChunk* CMeasure::FindPrevChunk(const CMeasureChunk* before, uint32_t tag) const {
    // A signed index is needed because the walk runs down past 0: searching before the first chunk
    // starts at -1 and finds nothing, as does an empty list.
    int start = int(m_chunks.size()) - 1;
    if (before) {
        const int index = IndexOfChunk(before);
        if (index < 0)
            return nullptr;
        start = index - 1;
    }
    for (int i = start; i >= 0; --i) {
        if (Matches(*m_chunks[size_t(i)], tag))
            return m_chunks[size_t(i)].get();
    }
    return nullptr;
}

// Only the listed chunks are asked whether they are selected. Unlike HasSelectedChunk, this
// doesn't ask vertical events about their voice chunks, nor the key signature.
CMeasureChunk* CMeasure::FindFirstSelectedChunk(uint32_t tag) const {
    for (const std::unique_ptr<CMeasureChunk>& chunk : m_chunks) {
        if (Matches(*chunk, tag) && chunk->IsSelected())
            return chunk.get();
    }
    return nullptr;
}

// Clefs are passed over even when their own tag is asked for, so that tag finds nothing.
CMeasureChunk* CMeasure::FindFirstNonClefChunk(uint32_t tag) const {
    for (const std::unique_ptr<CMeasureChunk>& chunk : m_chunks) {
        if (Matches(*chunk, tag) && chunk->GetTag() != kTagClef)
            return chunk.get();
    }
    return nullptr;
}

// The key signature stands outside the chunk list and is asked first. Chunks in the voice slots of
// vertical events are not searched.
CChunk* CMeasure::FindChunkById(int32_t id) const {
    if (m_keySignature && m_keySignature->GetId() == id)
        return m_keySignature;
    for (const std::unique_ptr<CMeasureChunk>& chunk : m_chunks) {
        if (chunk->GetId() == id)
            return chunk.get();
    }
    return nullptr;
}

// A negative direction admits events at or before the position, a positive one those at or after
// it, and 0 both. With events at 100, 200 and 300 and position 260, direction 0 gives 300 and -1
// gives 200. On equal distances the earlier event wins: position 250 gives 200.
CMeasureChunk* CMeasure::FindNearestVerticalEvent(int32_t position, int direction) const {
    CMeasureChunk* best = nullptr;
    int64_t bestDistance = INT32_MAX;
    for (const std::unique_ptr<CMeasureChunk>& chunk : m_chunks) {
        if (chunk->GetTag() != kTagVertical)
            continue;
        const int32_t at = chunk->GetPosition();
        if ((direction < 0 && at > position) || (direction > 0 && at < position))
            continue;
        // The difference is taken in 64 bits, since two far-apart 32-bit positions could overflow.
        const int64_t distance = std::llabs(int64_t(at) - position);
        if (distance < bestDistance) {
            best = chunk.get();
            bestDistance = distance;
        } else if (distance > bestDistance) {
            // The list is sorted by position, so once the distance grows no later event can be
            // nearer.
            break;
        }
    }
    return best;
}

// The tag is compared exactly; 0 is no wildcard here, unlike in the searches that use Matches.
bool CMeasure::HasChunkWithTag(uint32_t tag) const {
    return std::any_of(m_chunks.begin(), m_chunks.end(),
                       [tag](const std::unique_ptr<CMeasureChunk>& chunk) { return chunk->GetTag() == tag; });
}

bool CMeasure::HasSelectedChunk(uint32_t tag) const {
    for (const std::unique_ptr<CMeasureChunk>& chunk : m_chunks) {
        if (chunk->IsSelected() && Matches(*chunk, tag))
            return true;
        // A vertical event answers for its voice chunks.
        if (chunk->GetTag() == kTagVertical && chunk->HasSelection(tag))
            return true;
    }
    return m_keySignature && m_keySignature->IsSelected();
}

// Clefs, meta chunks and long chunks with their ends don't count as content, so a measure holding
// only these is empty, as is one with no chunks. The key signature isn't looked at.
bool CMeasure::IsEmpty() const {
    return std::all_of(m_chunks.begin(), m_chunks.end(), [](const std::unique_ptr<CMeasureChunk>& chunk) {
        return chunk->GetTag() == kTagClef || chunk->GetTag() == kTagMeta || chunk->IsLongChunkEnd() ||
               chunk->IsLongChunk();
    });
}

// The key signature and the measure's own selection lie outside the chunk list, so each needs its
// own call.
void CMeasure::DeselectAll() {
    for (const std::unique_ptr<CMeasureChunk>& chunk : m_chunks)
        chunk->Deselect();
    if (m_keySignature)
        m_keySignature->Deselect();
    DeselectMeasure();
}

void CMeasure::ClearAllHighlights() {
    for (const std::unique_ptr<CMeasureChunk>& chunk : m_chunks)
        chunk->ClearHighlightDeep();
    if (m_keySignature)
        m_keySignature->ClearHighlight();
    ClearMeasureHighlight();
}

// INT32_MAX means that no chunk qualified, so test for it before using the result as a pitch.
int32_t CMeasure::GetLowestPitch(uint32_t tag, bool selectedOnly) const {
    int32_t lowest = INT32_MAX;
    for (const std::unique_ptr<CMeasureChunk>& chunk : m_chunks) {
        if (Matches(*chunk, tag) && (!selectedOnly || chunk->IsSelected()))
            lowest = std::min(lowest, chunk->GetPitch());
    }
    return lowest;
}

void CMeasure::SetPitchOfChunks(COperationTransaction* transaction, uint32_t tag, bool selectedOnly,
                                int32_t pitch) {
    // The chunks are gathered first: a change must not disturb the walk.
    std::vector<CMeasureChunk*> targets;
    for (const std::unique_ptr<CMeasureChunk>& chunk : m_chunks) {
        if (Matches(*chunk, tag) && (!selectedOnly || chunk->IsSelected()))
            targets.push_back(chunk.get());
    }
    for (CMeasureChunk* chunk : targets)
        chunk->SetPitchWithUndo(transaction, pitch);
}

void CMeasure::SetRestAndChordParam(COperationTransaction* transaction, int32_t index, int32_t value,
                                    bool chords, bool rests) {
    std::vector<CDurationChunk*> targets;
    for (const std::unique_ptr<CMeasureChunk>& chunk : m_chunks) {
        const CVerticalEventChunk* event = AsVertical(chunk.get());
        // The event test sits in the loop condition, so a chunk that is no vertical event simply
        // gets no rounds.
        for (int32_t slot = 0; event && slot < CVerticalEventChunk::kVoiceCount; ++slot) {
            CDurationChunk* voice = event->GetVoiceChunk(slot);
            // Whether the voice chunk can hold notes decides which flag applies to it: chords for
            // those that can, rests for the others. With both flags false nothing is changed.
            if (voice && (voice->CanHoldNotes() ? chords : rests))
                targets.push_back(voice);
        }
    }
    for (CDurationChunk* voice : targets)
        voice->SetParamWithUndo(transaction, index, value);
}

// What gets toggled is the half-beam side. The event picks out its selected chords itself; this
// pass only skips events without a selection.
void CMeasure::ToggleSelectedChordFlag(COperationTransaction* transaction) {
    for (CMeasureChunk* chunk : CopyChunkList()) {
        CVerticalEventChunk* event = AsVertical(chunk);
        if (event && event->HasSelection(0))
            event->ToggleHalfBeamSideOfSelectedWithUndo(transaction);
    }
}

void CMeasure::DeleteLyricLine(COperationTransaction* transaction, int line) {
    // This walks the live list, not a copy, so the event's lyric edit must not add or remove
    // chunks of this measure.
    for (const std::unique_ptr<CMeasureChunk>& chunk : m_chunks) {
        if (CVerticalEventChunk* event = AsVertical(chunk.get()))
            event->DeleteLyricLineWithUndo(transaction, line);
    }
}

void CMeasure::InsertLyricLine(COperationTransaction* transaction, int line) {
    for (const std::unique_ptr<CMeasureChunk>& chunk : m_chunks) {
        CVerticalEventChunk* event = AsVertical(chunk.get());
        // Events without that line have nothing to move.
        if (event && line < event->GetLyricCount())
            event->InsertLyricLineWithUndo(transaction, line);
    }
}

namespace {

// The chords (chunks with note heads) of the vertical events.
std::vector<CStemChunk*> CollectChords(const std::vector<std::unique_ptr<CMeasureChunk>>& chunks) {
    std::vector<CStemChunk*> chords;
    for (const std::unique_ptr<CMeasureChunk>& chunk : chunks) {
        const CVerticalEventChunk* event = AsVertical(chunk.get());
        for (int32_t slot = 0; event && slot < CVerticalEventChunk::kVoiceCount; ++slot) {
            // Rests and empty slots both come out of the cast as null, which leaves only chunks
            // with note heads.
            if (auto* chord = dynamic_cast<CStemChunk*>(event->GetVoiceChunk(slot)))
                chords.push_back(chord);
        }
    }
    return chords;
}

} // namespace

void CMeasure::SetHeadShapes(COperationTransaction* transaction, const CNoteChunk* model, int32_t shape) {
    for (CStemChunk* chord : CollectChords(m_chunks)) {
        for (int i = 0; i < chord->GetNoteCount(); ++i) {
            CNoteChunk* head = chord->GetNoteAt(i);
            // Without a model every head takes the shape; with one, only heads whose position word
            // equals the model's.
            if (head && (!model || head->GetPositionWord() == model->GetPositionWord()))
                head->SetHeadShapeWithUndo(transaction, shape);
        }
    }
}

void CMeasure::SetSelectedHeadShapes(COperationTransaction* transaction, int32_t shape) {
    for (CMeasureChunk* chunk : CopyChunkList()) {
        CVerticalEventChunk* event = AsVertical(chunk);
        if (event && event->HasSelection(0))
            event->SetHeadShapeOfSelectedWithUndo(transaction, shape);
    }
}

// ---- Vertical events and their voices
// -------------------------------------------------------------------------

CVerticalEventChunk* CMeasure::FindNextMainVertical(const CMeasureChunk* after) const {
    // Grace events are stepped over, and the start itself is never returned. Null starts at the
    // front, so feeding each result back in visits the main events in list order.
    for (CMeasureChunk* chunk = FindNextChunk(after, kTagVertical); chunk;
         chunk = FindNextChunk(chunk, kTagVertical)) {
        CVerticalEventChunk* event = AsVertical(chunk);
        if (event && !event->IsGrace())
            return event;
    }
    return nullptr;
}

CVerticalEventChunk* CMeasure::FindPrevMainVertical(const CMeasureChunk* before) const {
    // The mirror of FindNextMainVertical: null starts at the last chunk.
    for (CMeasureChunk* chunk = FindPrevChunk(before, kTagVertical); chunk;
         chunk = FindPrevChunk(chunk, kTagVertical)) {
        CVerticalEventChunk* event = AsVertical(chunk);
        if (event && !event->IsGrace())
            return event;
    }
    return nullptr;
}

// Walks the voice chunks event by event: first those left in the start chunk's own event, then the
// first one of the next event that has any. If event A holds two and B one, the calls give both of
// A, then that of B, then null. Null as start gives the measure's first.
CDurationChunk* CMeasure::GetNextVoiceChunk(const CDurationChunk* after) const {
    const CVerticalEventChunk* start = after ? after->GetVerticalEvent() : nullptr;
    // A start chunk without an event, or with one from another measure, must end here: its null
    // event would otherwise make FindNextChunk begin again at the front.
    if (after && (!start || IndexOfChunk(start) < 0))
        return nullptr;
    if (start) {
        if (CDurationChunk* next = start->GetNextVoiceChunk(after))
            return next;
    }
    for (CMeasureChunk* chunk = FindNextChunk(start, kTagVertical); chunk;
         chunk = FindNextChunk(chunk, kTagVertical)) {
        if (CVerticalEventChunk* event = AsVertical(chunk)) {
            if (CDurationChunk* first = event->GetNextVoiceChunk(nullptr))
                return first;
        }
    }
    return nullptr;
}

// The search begins in the event after the given chunk's own, and the voice asked for may differ
// from that chunk's voice. Events whose slot is empty are skipped, so the result can lie several
// events away.
CDurationChunk* CMeasure::FindNextVoiceChunk(const CDurationChunk* after, int voice) const {
    if (voice < 0 || voice >= CVerticalEventChunk::kVoiceCount)
        return nullptr;
    const CVerticalEventChunk* start = after ? after->GetVerticalEvent() : nullptr;
    if (after && (!start || IndexOfChunk(start) < 0))
        return nullptr;
    for (CMeasureChunk* chunk = FindNextChunk(start, kTagVertical); chunk;
         chunk = FindNextChunk(chunk, kTagVertical)) {
        CVerticalEventChunk* event = AsVertical(chunk);
        if (event && event->GetVoiceChunk(voice))
            return event->GetVoiceChunk(voice);
    }
    return nullptr;
}

CDurationChunk* CMeasure::FindPrevVoiceChunk(const CDurationChunk* before, int voice) const {
    if (voice < 0 || voice >= CVerticalEventChunk::kVoiceCount)
        return nullptr;
    // Null searches back from the end of the measure, so it gives the last chunk of the voice.
    const CVerticalEventChunk* start = before ? before->GetVerticalEvent() : nullptr;
    if (before && (!start || IndexOfChunk(start) < 0))
        return nullptr;
    for (CMeasureChunk* chunk = FindPrevChunk(start, kTagVertical); chunk;
         chunk = FindPrevChunk(chunk, kTagVertical)) {
        CVerticalEventChunk* event = AsVertical(chunk);
        if (event && event->GetVoiceChunk(voice))
            return event->GetVoiceChunk(voice);
    }
    return nullptr;
}

void CMeasure::FindVoiceNeighbours(const CDurationChunk* chunk, int voice, CDurationChunk*& previous,
                                   CDurationChunk*& next) const {
    previous = nullptr;
    next = nullptr;
    const CVerticalEventChunk* event = chunk ? chunk->GetVerticalEvent() : nullptr;
    if (!event || IndexOfChunk(event) < 0 || voice < 0 || voice >= CVerticalEventChunk::kVoiceCount)
        return;
    // Only the event directly before is looked at, and below only the one directly after. If its
    // slot for the voice is empty the answer stays null, where FindPrevVoiceChunk would search on.
    // Grace events count as neighbours too.
    if (const CVerticalEventChunk* before = AsVertical(FindPrevChunk(event, kTagVertical)))
        previous = before->GetVoiceChunk(voice);
    if (const CVerticalEventChunk* after = AsVertical(FindNextChunk(event, kTagVertical)))
        next = after->GetVoiceChunk(voice);
}

// Several events can share a position, such as a grace event and its main one; fromEnd picks the
// last of them instead of the first, and mainOnly ignores the grace events.
CVerticalEventChunk* CMeasure::FindVerticalAtPosition(int32_t position, bool mainOnly, bool fromEnd) const {
    auto matches = [&](CMeasureChunk* chunk) {
        CVerticalEventChunk* event = AsVertical(chunk);
        return event && event->GetPosition() == position && (!mainOnly || !event->IsGrace()) ? event
                                                                                             : nullptr;
    };
    if (fromEnd) {
        for (auto it = m_chunks.rbegin(); it != m_chunks.rend(); ++it) {
            if (CVerticalEventChunk* event = matches(it->get()))
                return event;
        }
        return nullptr;
    }
    for (const std::unique_ptr<CMeasureChunk>& chunk : m_chunks) {
        if (CVerticalEventChunk* event = matches(chunk.get()))
            return event;
    }
    return nullptr;
}

CVerticalEventChunk* CMeasure::FindVerticalAtTime(int32_t time, bool fromEnd) const {
    auto matches = [time](CMeasureChunk* chunk) {
        CVerticalEventChunk* event = AsVertical(chunk);
        // Onsets must agree exactly; an event one unit off doesn't match. Grace events are not
        // filtered out.
        return event && event->GetOnset() == time ? event : nullptr;
    };
    if (fromEnd) {
        for (auto it = m_chunks.rbegin(); it != m_chunks.rend(); ++it) {
            if (CVerticalEventChunk* event = matches(it->get()))
                return event;
        }
        return nullptr;
    }
    for (const std::unique_ptr<CMeasureChunk>& chunk : m_chunks) {
        if (CVerticalEventChunk* event = matches(chunk.get()))
            return event;
    }
    return nullptr;
}

CVerticalEventChunk* CMeasure::FindVerticalAtFraction(double fraction, bool fromEnd) const {
    // A fraction that falls between two units is rounded up: a duration of 100 and a fraction of
    // 0.333 give 33.3 and so time 34.
    const double time = std::ceil(double(GetDuration()) * fraction);
    // Converting a double outside the int32_t range is undefined, so it is ruled out first. The
    // negated form also catches NaN, for which both comparisons are false.
    if (!(time >= double(INT32_MIN) && time <= double(INT32_MAX)))
        return nullptr;
    return FindVerticalAtTime(int32_t(time), fromEnd);
}

bool CMeasure::UsesVoice(int voice) const {
    if (voice < 0 || voice >= CVerticalEventChunk::kVoiceCount)
        return false;
    return std::any_of(m_chunks.begin(), m_chunks.end(),
                       [voice](const std::unique_ptr<CMeasureChunk>& chunk) {
                           const CVerticalEventChunk* event = AsVertical(chunk.get());
                           return event && event->GetVoiceChunk(voice);
                       });
}

// The caller's array has four entries whatever kVoiceCount is; UsesVoice answers false for a
// number beyond the slots.
void CMeasure::GetUsedVoices(bool (&used)[4]) const {
    for (int voice = 0; voice < 4; ++voice)
        used[voice] = UsesVoice(voice);
}

int CMeasure::CountUsedVoices() const {
    int count = 0;
    for (int voice = 0; voice < CVerticalEventChunk::kVoiceCount; ++voice)
        count += UsesVoice(voice) ? 1 : 0;
    return count;
}

int CMeasure::CountSelectedVerticals() const {
    return int(
        std::count_if(m_chunks.begin(), m_chunks.end(), [](const std::unique_ptr<CMeasureChunk>& chunk) {
            return chunk->GetTag() == kTagVertical && chunk->HasSelection(0);
        }));
}

// Returns the rest itself rather than a yes or no. Clefs and other chunks don't matter, but a
// second vertical event, even a grace one, rules the measure out, as does an event that doesn't
// report exactly one voice.
CDurationChunk* CMeasure::IsSingleWholeRest() const {
    const CVerticalEventChunk* only = nullptr;
    for (const std::unique_ptr<CMeasureChunk>& chunk : m_chunks) {
        if (chunk->GetTag() != kTagVertical)
            continue;
        if (only)
            return nullptr;
        only = AsVertical(chunk.get());
        if (!only)
            return nullptr;
    }
    if (!only || only->CountVoices(false) != 1)
        return nullptr;
    CDurationChunk* rest = only->GetNextVoiceChunk(nullptr);
    return rest && rest->GetTag() == MakeTag("rest") && rest->GetNoteValue() == kWholeNoteValue ? rest
                                                                                                : nullptr;
}

void CMeasure::ShiftSelectedPitches(COperationTransaction* transaction, int32_t steps, int32_t staves) {
    // Events are not tested for a selection first, as the other passes over selected chunks do;
    // each one is called and left to find its selected parts.
    for (CMeasureChunk* chunk : CopyChunkList()) {
        if (CVerticalEventChunk* event = AsVertical(chunk))
            event->ShiftSelectedWithUndo(transaction, steps, staves);
    }
}

bool CMeasure::CanApplyVerseCommand(int32_t /*value*/) const {
    return true;
}

void CMeasure::ApplyVerseCommand(COperationTransaction* /*transaction*/, int32_t /*value*/) {}

void CMeasure::ApplyVerseCommand2(COperationTransaction* /*transaction*/, int32_t /*value*/) {}

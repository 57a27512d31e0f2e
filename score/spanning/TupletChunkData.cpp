/*
 * Keeps a tuplet's ratio, label, bracket heights and voice, and derives from its markers and voice
 * the list of chords and rests it covers. RebuildChunkList is the centre: a new voice or a marker
 * moved by FitToBeams leads to it, and it links chunks both ways and retimes the measures whose
 * chunks joined or left. The setters with undo either hand an operation to a recording transaction
 * or store the value at once. WriteBody and Read share one field order and must change together.
 */
#include "score/spanning/TupletChunkData.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <set>

#include "midi/model/MidiMeasure.h"
#include "platform/Arithmetic.h"
#include "score/model/Chunk.h"
#include "score/model/DurationChunk.h"
#include "score/model/RestChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "score/spanning/BeamChunkData.h"
#include "score/spanning/LongChunkEnd.h"
#include "score/spanning/TupletChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Staff.h"
#include "score/undo/OpLongChunkCreate.h"
#include "score/undo/OpLongChunkEndCreate.h"
#include "score/undo/OpTupletParam.h"
#include "score/undo/OpTupletSetData.h"
#include "score/undo/OperationTransaction.h"

namespace {

constexpr uint32_t kTagRest = MakeTag("rest");

// Ratio of the standard tuplet of n notes, for n = 2..10: actual n, normal as listed.
constexpr int32_t kNormalByCount[] = {3, 2, 3, 4, 4, 4, 12, 12, 12};

// The onset of the vertical event of a chunk (0 without one).
uint32_t OnsetOf(const CDurationChunk* chunk) {
    const CVerticalEventChunk* event = chunk ? chunk->GetVerticalEvent() : nullptr;
    return event ? uint32_t(event->GetOnset()) : 0u;
}

} // namespace

CTupletChunkData::CTupletChunkData(int32_t id) : CLongChunkData(kTag, id) {}

CTupletChunkData::~CTupletChunkData() {
    // The chunks hold plain pointers to this tuplet in their own lists, so they have to let go
    // before it disappears. The call belongs here because m_chunks no longer exists when the base
    // destructor runs.
    ReleaseChunks();
    DestroyPieces();
}

// ---- Ratio and text
// -------------------------------------------------------------------------------------------

void CTupletChunkData::SetRatio(int32_t actual, int32_t normal, const std::string& text) {
    m_actual = actual;
    m_normal = normal;
    m_text = text;
}

void CTupletChunkData::SetRatioWithUndo(COperationTransaction* transaction, int32_t actual, int32_t normal,
                                        const std::string& text) {
    if (!IsRecording(transaction)) {
        SetRatio(actual, normal, text);
        return;
    }
    transaction->Add(std::make_unique<COpTupletSetData>(this, actual, normal, text));
}

bool CTupletChunkData::SetRatioByCount(int32_t n) {
    if (n < 2 || n > 10)
        return false;
    // The table starts at n = 2, hence the shift: n = 5 reads entry 3 and stores 5:4 with the text
    // "5".
    SetRatio(n, kNormalByCount[n - 2], std::to_string(n));
    return true;
}

std::string CTupletChunkData::MakeTupletText(int32_t normal, int32_t actual) {
    // The parameters come as normal, actual, the reverse of SetRatio. MakeTupletText(4, 5) gives
    // "5" and MakeTupletText(3, 5) gives "5:3". The upper limit is 7, so 8:12 is written out
    // although the table holds it.
    if (actual >= 2 && actual <= 7 && normal == kNormalByCount[actual - 2])
        return std::to_string(actual);
    char text[32];
    std::snprintf(text, sizeof text, "%i:%i", int(actual), int(normal));
    return text;
}

// ---- Bracket
// --------------------------------------------------------------------------------------------------

int32_t CTupletChunkData::GetBracketHeight(int32_t index) const {
    return index == 0 ? m_startHeight : index == 1 ? m_endHeight : 0;
}

void CTupletChunkData::SetBracketHeight(int32_t index, int32_t value) {
    if (index == 0)
        m_startHeight = value;
    else if (index == 1)
        m_endHeight = value;
}

void CTupletChunkData::SetBracketHeightWithUndo(COperationTransaction* transaction, int32_t index,
                                                int32_t value) {
    if (!IsRecording(transaction)) {
        SetBracketHeight(index, value);
        return;
    }
    transaction->Add(std::make_unique<COpTupletParam>(this, index, value));
}

void CTupletChunkData::AutoPlaceBracket(COperationTransaction* transaction) {
    if (m_chunks.empty())
        return;
    const int64_t middle = (int64_t(m_startHeight) + m_endHeight) / 2;
    int64_t height = 0;
    if (middle > kMiddleLine) {
        int32_t highest = 0;
        for (const CDurationChunk* chunk : m_chunks)
            highest = std::max(highest, chunk->GetUpperBound());
        if (highest == 0)
            return;
        // A highest chunk at step 8 (0x08800800) gives 0x08800B00, which is raised to step 14
        // (0x08800E00); one at step 12 gives step 15.
        height = std::max<int64_t>(int64_t(highest) + kThreeSteps, kLowestAbove);
    } else {
        int32_t lowest = std::numeric_limits<int32_t>::max();
        for (const CDurationChunk* chunk : m_chunks)
            lowest = std::min(lowest, chunk->GetLowerBound());
        if (lowest == std::numeric_limits<int32_t>::max())
            return;
        // Three steps come off twice, the second time after the limit. A lowest chunk at step 0
        // gives -3, is limited to -6 and ends at step -9 (0x087FF700).
        height = std::min<int64_t>(int64_t(lowest) - kThreeSteps, kHighestBelow) - kThreeSteps;
    }
    SetBracketHeightWithUndo(transaction, 0, ClampToInt32(height));
    SetBracketHeightWithUndo(transaction, 1, ClampToInt32(height));
}

int32_t CTupletChunkData::GetEndIndent(int32_t staffSize) const {
    // With a staff size of 64 the bracket part is 72 and the indent 108; on tablature they are 36
    // and 54.
    int64_t bracket = int64_t(staffSize) * 9 / 8;
    if (GetStaff() && GetStaff()->IsTablature())
        bracket /= 2;
    return ClampToInt32(bracket + bracket / 2);
}

// ---- Voice
// ----------------------------------------------------------------------------------------------------

void CTupletChunkData::SetVoice(int32_t voice) {
    m_voice = VoiceSlotOrAll(voice);
    RebuildChunkList();
}

// ---- Chunks
// ---------------------------------------------------------------------------------------------------

CDurationChunk* CTupletChunkData::GetFirstChunk() const {
    return m_chunks.empty() ? nullptr : m_chunks.front();
}

CDurationChunk* CTupletChunkData::GetLastChunk() const {
    return m_chunks.empty() ? nullptr : m_chunks.back();
}

CDurationChunk* CTupletChunkData::GetNextChunk(const CDurationChunk* chunk) const {
    auto found = std::find(m_chunks.begin(), m_chunks.end(), chunk);
    if (found == m_chunks.end() || found + 1 == m_chunks.end())
        return nullptr;
    return *(found + 1);
}

CDurationChunk* CTupletChunkData::GetPreviousChunk(const CDurationChunk* chunk) const {
    auto found = std::find(m_chunks.begin(), m_chunks.end(), chunk);
    if (found == m_chunks.end() || found == m_chunks.begin())
        return nullptr;
    return *(found - 1);
}

bool CTupletChunkData::StartsAtEvent(const CVerticalEventChunk* event) const {
    // The null test matters: a first chunk without a vertical event would otherwise match a null
    // event.
    return !m_chunks.empty() && event && m_chunks.front()->GetVerticalEvent() == event;
}

bool CTupletChunkData::EndsAtEvent(const CVerticalEventChunk* event) const {
    return !m_chunks.empty() && event && m_chunks.back()->GetVerticalEvent() == event;
}

void CTupletChunkData::AddChunk(CDurationChunk* chunk) {
    AddListedChunk(m_chunks, chunk);
}

void CTupletChunkData::RemoveChunk(CDurationChunk* chunk) {
    RemoveListedChunk(m_chunks, chunk);
}

void CTupletChunkData::ReleaseChunks() {
    ReleaseListedChunks(m_chunks, [this](CDurationChunk* chunk) { chunk->RemoveTuplet(this); });
}

void CTupletChunkData::RebuildChunkList() {
    // Copied by value, because the list is emptied and filled again below and the comparison needs
    // the old members.
    const std::vector<CDurationChunk*> before = m_chunks;
    // Every voice chunk, rests included.
    RebuildListedChunks(
        m_chunks, [this](CDurationChunk* chunk) { chunk->RemoveTuplet(this); }, m_voice, false,
        [this](CDurationChunk* chunk) { chunk->AddTuplet(this); });
    // A chunk that joined or left the tuplet lasts another time, so its measure's events are timed again and
    // its MIDI partner re-derived (an undo re-associates the tuplet after the re-created measures were
    // timed).
    std::vector<CMeasure*> measures;
    // Collects the measures of chunks found in one list but not in the other, each measure once.
    // With A, B, C before and B, C, D now, the first call finds A's measure and the second D's. A
    // changed ratio with the same chunks therefore retimes nothing here.
    auto collect = [&measures](const std::vector<CDurationChunk*>& chunks,
                               const std::vector<CDurationChunk*>& other) {
        for (CDurationChunk* chunk : chunks) {
            CMeasure* measure =
                std::find(other.begin(), other.end(), chunk) == other.end() ? chunk->GetMeasure() : nullptr;
            if (measure && std::find(measures.begin(), measures.end(), measure) == measures.end())
                measures.push_back(measure);
        }
    };
    collect(before, m_chunks);
    collect(m_chunks, before);
    for (CMeasure* measure : measures) {
        measure->ComputeEventTimes(false);
        measure->RequestRespace();
        if (auto* partner = dynamic_cast<CMidiMeasure*>(measure->GetCounterpart()))
            partner->ApplyChanges(true);
    }
}

bool CTupletChunkData::IsBeamGroup(bool skipRests, CBeamChunkData** beam) const {
    CBeamChunkData* group = nullptr;
    for (const CDurationChunk* chunk : m_chunks) {
        if (chunk->GetTag() != CStemChunk::kTag)
            continue;
        CBeamChunkData* own = chunk->GetBeam();
        // A chord without a beam ahead of the first beamed one passes this loop, but the end test
        // below then fails, as the tuplet does not begin with the beam's first stem. After a
        // beamed chord it fails here, since null differs from the group.
        if (!group)
            group = own;
        else if (own != group)
            return false;
    }
    if (!group)
        return false;
    const CDurationChunk* first = m_chunks.front();
    const CDurationChunk* last = m_chunks.back();
    if (skipRests) {
        auto isRest = [](const CDurationChunk* chunk) { return chunk->GetTag() == CRestChunk::kTag; };
        auto firstOther = std::find_if_not(m_chunks.begin(), m_chunks.end(), isRest);
        auto lastOther = std::find_if_not(m_chunks.rbegin(), m_chunks.rend(), isRest);
        first = firstOther == m_chunks.end() ? nullptr : *firstOther;
        last = lastOther == m_chunks.rend() ? nullptr : *lastOther;
    }
    if (first != group->GetFirstStem() || last != group->GetLastStem())
        return false;
    if (beam)
        *beam = group;
    return true;
}

void CTupletChunkData::FitToBeams() {
    if (m_chunks.empty())
        return;
    // 1. The voice of the chunk that reaches furthest on the bracket's side (the first one on a tie).
    const bool above = (int64_t(m_startHeight) + m_endHeight) / 2 > kMiddleLine;
    const CDurationChunk* outermost = nullptr;
    int32_t reach = above ? 0 : std::numeric_limits<int32_t>::max();
    for (const CDurationChunk* chunk : m_chunks) {
        const int32_t bound = above ? chunk->GetUpperBound() : chunk->GetLowerBound();
        if (above ? bound > reach : bound < reach) {
            reach = bound;
            outermost = chunk;
        }
    }
    // m_voice is set without SetVoice, as the RebuildChunkList below does the collecting. If no
    // chunk beats the start value of reach, the voice stays as it is.
    if (outermost)
        m_voice = VoiceSlotOrAll(outermost->GetVoice());
    RebuildChunkList();
    if (m_chunks.empty())
        return;

    // 2. The markers move inside their own measures; the chunks are collected again after every move.
    auto moveMarker = [this](CLongChunkEnd* marker, int64_t position) {
        // No transaction is passed, so the move is not recorded. A false return means that the
        // tuplet has lost all its chunks and the caller must not go on using first or last.
        if (marker)
            marker->SetPositionWithUndo(nullptr, ClampToInt32(position));
        RebuildChunkList();
        return !m_chunks.empty();
    };
    auto ends = [this](CDurationChunk*& first, CDurationChunk*& last) {
        first = GetFirstChunk();
        last = GetLastChunk();
        return first && last;
    };
    CDurationChunk* first = nullptr;
    CDurationChunk* last = nullptr;
    ends(first, last);
    // a. A tuplet that covers a beam but for its end chords grows to the whole beam.
    if (CBeamChunkData* beam = first->GetBeam();
        beam && last->GetBeam() == beam && !(m_chunks.size() == 3 && m_text == "3") &&
        (beam->IsLastStem(last) || beam->IsPenultimateStem(last)) &&
        (beam->GetFirstStem() == first || beam->IsSecondStem(first))) {
        // Both targets are taken from the beam before either marker moves, one unit outside its
        // end chords. In a beam of six a tuplet on chords 2 to 5 grows to all six, while three
        // chunks with the text "3" are kept out by the condition.
        const int64_t start = int64_t(beam->GetFirstStem()->GetPosition()) - 1;
        const int64_t end = int64_t(beam->GetLastStem()->GetPosition()) + 1;
        if (!moveMarker(GetStart(), start) || !moveMarker(GetEnd(), end) || !ends(first, last))
            return;
    }
    // b, c. The last chunk is the first chord of a foreign beam.
    if (CBeamChunkData* beam = last->GetBeam();
        beam && beam != first->GetBeam() && beam->GetFirstStem() == last) {
        // The last chunk is the beam's first chord, so being next to last as well means a beam of
        // two. A tuplet of one or two chunks takes in that beam's second chord; with three or more
        // the marker stays.
        if (m_chunks.size() < 3 && beam->IsPenultimateStem(last)) {
            if (!moveMarker(GetEnd(), int64_t(beam->GetLastStem()->GetPosition()) + 1) || !ends(first, last))
                return;
        } else if (!beam->IsPenultimateStem(last)) {
            // A longer beam is given up in two moves: just before the beam, then just behind the
            // new last chunk. With the beam at 480 and the previous chunk at 240 the marker goes
            // to 479, then to 241. GetLastChunk is not null in the second move, because the first
            // reported that chunks are left.
            if (!moveMarker(GetEnd(), int64_t(beam->GetFirstStem()->GetPosition()) - 1) ||
                !moveMarker(GetEnd(), int64_t(GetLastChunk()->GetPosition()) + 1) || !ends(first, last))
                return;
        }
    }
    // d, e. The first chunk is the last chord of a foreign beam.
    if (CBeamChunkData* beam = first->GetBeam();
        beam && beam != last->GetBeam() && beam->GetLastStem() == first) {
        // The mirror of the step above, with the start marker. Nothing reads first and last
        // afterwards, so they are not refreshed.
        if (m_chunks.size() < 3 && beam->IsSecondStem(first)) {
            moveMarker(GetStart(), int64_t(beam->GetFirstStem()->GetPosition()) - 1);
        } else if (!beam->IsSecondStem(first)) {
            if (moveMarker(GetStart(), int64_t(beam->GetLastStem()->GetPosition()) + 1))
                moveMarker(GetStart(), int64_t(GetFirstChunk()->GetPosition()) - 1);
        }
    }
    // 3. The bracket follows the chunks.
    RebuildChunkList();
    AutoPlaceBracket(nullptr);
}

bool CTupletChunkData::GetNotatedUnit(int32_t unitsPerQuarter, int32_t& noteValue, int32_t& dots) const {
    // An actual count of 0 can come from a record and would divide by zero below.
    if (m_chunks.empty() || m_actual <= 0)
        return false;
    const uint32_t firstOnset = OnsetOf(m_chunks.front());
    const uint32_t lastOnset = OnsetOf(m_chunks.back());
    int64_t sum = 0;
    for (const CDurationChunk* chunk : m_chunks) {
        int64_t duration = chunk->GetDurationScaled(unitsPerQuarter);
        for (int i = 0; const CTupletChunkData* tuplet = chunk->GetTupletAt(i); ++i) {
            const uint32_t otherFirst = OnsetOf(tuplet->GetFirstChunk());
            const uint32_t otherLast = OnsetOf(tuplet->GetLastChunk());
            // A tuplet counts as nested when it lies within this one's onsets and is shorter at
            // one end at least. Its ratio stays in the duration, because its notes together fill
            // time of this tuplet. One with the same onsets at both ends is undone, this tuplet
            // included.
            const bool inside = (otherFirst >= firstOnset && otherLast < lastOnset) ||
                                (otherFirst > firstOnset && otherLast <= lastOnset);
            // This tuplet and every enclosing or overlapping one is undone; a count of 0 undoes nothing.
            if (!inside && tuplet->m_normal > 0)
                duration = duration / tuplet->m_normal * tuplet->m_actual;
        }
        sum += duration;
    }
    if (sum % m_actual != 0)
        return false;
    // Three eighths in a 3:2 triplet at 480 per quarter last 160 each and become 240 again; their
    // sum of 720 gives 240 a note. The unit is then 30720, which plain reaches at i = 4, so the
    // result is code 5 without dots.
    const int64_t unit = sum / m_actual * 128;
    for (int i = 0; i <= 8; ++i) {
        const int64_t plain = (int64_t(unitsPerQuarter) * 128 / 32) << i;
        const int64_t dotted = plain + plain / 2;
        // The first value that is not shorter than the unit wins, so a length between two values
        // is rounded up. dotted + plain / 4 is the double-dotted length, still shorter than the
        // next plain value.
        if (plain >= unit || dotted >= unit || dotted + plain / 4 >= unit) {
            noteValue = 9 - i;
            dots = plain >= unit ? 0 : dotted >= unit ? 1 : 2;
            return true;
        }
    }
    return false;
}

std::string CTupletChunkData::GetRhythmPattern() const {
    std::string pattern;
    for (const CDurationChunk* chunk : m_chunks)
        AppendDurationCode(pattern, chunk->GetTag() == kTagRest, chunk->GetNoteValue(), chunk->GetDots());
    return pattern;
}

uint32_t CTupletChunkData::GetPaletteCommandId() const {
    struct tagRatioCommand {
        int32_t actual;
        int32_t normal;
        uint32_t command;
    };
    static constexpr tagRatioCommand kCommands[] = {
        {2, 3, kCommandDuplet},     {3, 2, kCommandTriplet},   {4, 3, kCommandQuadruplet},
        {5, 4, kCommandQuintuplet}, {6, 4, kCommandSextuplet}, {7, 4, kCommandSeptuplet},
    };
    for (const tagRatioCommand& entry : kCommands) {
        if (entry.actual == m_actual && entry.normal == m_normal)
            return entry.command;
    }
    return kCommandCustom;
}

// ---- Overrides
// ------------------------------------------------------------------------------------------------

void CTupletChunkData::UpdatePieceExtents() {
    // The base class has to refresh the pieces first, because the sum is taken over their lengths.
    CLongChunkData::UpdatePieceExtents();
    m_totalLength = SumPieceLengths();
}

bool CTupletChunkData::DeleteWithUndo(COperationTransaction* transaction) {
    const bool records = IsRecording(transaction);
    if (transaction)
        transaction->Begin(kLabelDeleteTuplet);
    if (records) {
        // Undoing the deletion re-creates a bare tuplet; replaying these inverses gives it back its values.
        SetVoiceWithUndo(transaction, -1);
        // The current values are set again on purpose: the operation changes nothing now, but its
        // inverse carries them. They have to be recorded before the deletions, since undo runs
        // backwards and must re-create the object first.
        SetRatioWithUndo(transaction, m_actual, m_normal, m_text);
        SetBracketHeightWithUndo(transaction, 0, m_startHeight);
        SetBracketHeightWithUndo(transaction, 1, m_endHeight);
        SetHiddenWithUndo(transaction, false);
    }
    DeleteMarkersWithUndo(transaction);
    // No member may be touched after this call, since without a history the object is deleted at
    // once.
    return DeleteSelfAndEndGroup(transaction);
}

void CTupletChunkData::CopyPropertiesFrom(COperationTransaction* transaction, const CLongChunkData* source) {
    const auto* tuplet = dynamic_cast<const CTupletChunkData*>(source);
    if (!tuplet)
        return;
    SetRatioWithUndo(transaction, tuplet->m_actual, tuplet->m_normal, tuplet->m_text);
    SetVoiceWithUndo(transaction, tuplet->m_voice);
}

void CTupletChunkData::WriteBody(CZudWriter& writer) {
    CLongChunkData::WriteBody(writer);
    writer.WriteU8(uint8_t(int8_t(m_voice)));
    // The counts are u16 fields.
    writer.WriteU16(uint16_t(std::clamp<int32_t>(m_normal, 0, 0xFFFF)));
    // Counts outside the field are limited, not cut off: 70000 is written as 65535, where a bare
    // cast would store 4464.
    writer.WriteU16(uint16_t(std::clamp<int32_t>(m_actual, 0, 0xFFFF)));
    writer.WriteString(m_text);
    writer.WriteI32(m_startHeight);
    writer.WriteI32(m_endHeight);
}

void CTupletChunkData::Read(CZudReader& reader) {
    CLongChunkData::Read(reader);
    const uint16_t version = reader.GetVersion();
    // The gate keeps the fields aligned: a version 520 record has heights but no voice byte, and
    // reading one would take the first byte of the normal count and shift the later fields.
    if (version >= kFirstVersionWithVoice)
        ReadVoiceSlot(reader, m_voice);
    uint16_t normal = uint16_t(m_normal);
    if (reader.ReadField(normal))
        m_normal = normal;
    uint16_t actual = uint16_t(m_actual);
    if (reader.ReadField(actual))
        m_actual = actual;
    // A record that ends before the whole text keeps the default text.
    reader.ReadStringField(m_text);
    if (version >= kFirstVersionWithHeights) {
        reader.ReadField(m_startHeight);
        reader.ReadField(m_endHeight);
    }
}

std::unique_ptr<CLongChunk> CTupletChunkData::CreatePiece(int32_t id) {
    return std::make_unique<CTupletChunk>(id, this);
}

// ---- Creation
// -------------------------------------------------------------------------------------------------

CTupletChunkData* CreateTuplet(COperationTransaction* transaction, CMeasure* startMeasure,
                               int32_t startPosition, CMeasure* endMeasure, int32_t endPosition) {
    // A failed creation arrives as null, which the cast passes on to the caller.
    return dynamic_cast<CTupletChunkData*>(CreateMarkedLongChunk(
        transaction, CTupletChunkData::kTag, startMeasure, startPosition, endMeasure, endPosition));
}

#include "score/model/VerticalEventChunk.h"
#include "score/spanning/TempoChunkData.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiMetaEvents.h"
#include "midi/model/MidiScoreBuilder.h"
#include "platform/Arithmetic.h"
#include "score/layout/ChunkHitRect.h"
#include "score/layout/ChunkHitRectPool.h"
#include "score/layout/ChunkPlacement.h"
#include "score/layout/ChunkPlacementPool.h"
#include "score/layout/TimeSliceLayout.h"
#include "score/model/ArpeggioChunk.h"
#include "score/model/DurationChunk.h"
#include "score/model/DynaSymbolChunk.h"
#include "score/model/NoteChunk.h"
#include "score/model/StaffSelector.h"
#include "score/model/StemChunk.h"
#include "score/model/TabulatureStemChunk.h"
#include "score/model/VisitingVe.h"
#include "score/model/VoicesAnalysis.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "score/spanning/BeamChunkData.h"
#include "score/spanning/SlurChunkData.h"
#include "score/spanning/TrillChunkData.h"
#include "score/spanning/TupletChunkData.h"
#include "score/structure/Measure.h"
#include "score/structure/System.h"
#include "score/undo/OpDurationChunkVoice.h"
#include "score/undo/OpMeasureChunkIns.h"
#include "score/undo/OpVeGrace.h"
#include "score/undo/OpVeLyric.h"
#include "score/undo/OpVeOnset.h"
#include "score/undo/OpVeReorderVoices.h"
#include "score/undo/OperationTransaction.h"

namespace {
// Line 0 of the lyrics plays as the event's lyric event: rebuilt (or deleted when the line empties) in the
// measure's MIDI partner while the model follows the score.
void RefreshLyricPartner(CVerticalEventChunk* event) {
    if (!IsMidiBuildEnabled())
        return;
    CMeasure* measure = event->GetMeasure();
    auto* midiMeasure = measure ? dynamic_cast<CMidiMeasure*>(measure->GetCounterpart()) : nullptr;
    if (midiMeasure)
        BuildLyricEvent(event, 0, midiMeasure, dynamic_cast<CMidiLyricText*>(event->GetCounterpart()));
}

constexpr uint32_t kVerticalEventTag = CVerticalEventChunk::kTag;
constexpr uint32_t kChordTag = MakeTag("stem");
constexpr uint32_t kRestTag = MakeTag("rest");
constexpr uint32_t kTablatureChordTag = MakeTag("tstm");
constexpr uint32_t kClefTag = MakeTag("clef");

// The chord a voice slot holds; null for an empty slot, a rest or a tablature chord. Only chords carry the
// chord tag, so the pitch pass, which asks this of every slot of the score on a load, needs no type lookup.
CStemChunk* ChordOf(const std::unique_ptr<CDurationChunk>& slot) {
    return slot && slot->GetTag() == kChordTag ? static_cast<CStemChunk*>(slot.get()) : nullptr;
}

// Palette commands the event answers in the insert mode.
constexpr uint32_t kToolRitenuto = 16526;
constexpr uint32_t kToolAccelerando = 16527;
constexpr uint32_t kToolDecelerando = 16552;
constexpr uint32_t kToolLyric = 16530;
constexpr uint32_t kToolFirstNote = 16400;      // breve
constexpr uint32_t kToolLastNote = 16408;       // hundred-twenty-eighth
constexpr uint32_t kToolFirstGraceNote = 16404; // eighth
constexpr uint32_t kToolLastGraceNote = 16406;  // thirty-second
constexpr uint32_t kToolFirstRest = 16422;
constexpr uint32_t kToolLastRest = 16430;
// Tool-mode bits of the palette manager.
constexpr uint32_t kModeInsert = 0x10;
constexpr uint32_t kModePaste = 0x1000;
constexpr uint32_t kModePasteReplace = 0x2000;

// The event's hit record spans the staff between these fine position codes; its two drag handles stand at
// staff step 18 and staff step -10.
constexpr int32_t kHitBottom = 0x1000000;
constexpr int32_t kHitTop = 0x20ffff00;
constexpr int32_t kHandleAboveY = 0x801200;
constexpr int32_t kHandleBelowY = 0x7ff600;
constexpr int32_t kHandleKind = 2;
// The handles' point: a horizontal drag of the measure chunk.
constexpr int32_t kPointHorizontal = 1;

bool IsVoiceChunkTag(uint32_t tag) {
    return tag == kChordTag || tag == kRestTag || tag == kTablatureChordTag;
}

bool IsSlot(int32_t voice) {
    return voice >= 0 && voice < CVerticalEventChunk::kVoiceCount;
}

// Whether the chunk's beam is the beam of one of the event's voice chunks.
bool SharesBeamWith(const CDurationChunk* chunk, const CVerticalEventChunk* event) {
    const CBeamChunkData* beam = chunk ? chunk->GetBeam() : nullptr;
    for (int32_t i = 0; beam && i < CVerticalEventChunk::kVoiceCount; ++i) {
        const CDurationChunk* there = event->GetVoiceChunk(i);
        if (there && there->GetBeam() == beam)
            return true;
    }
    return false;
}

// The nearest chunk with the tag after (step +1) or before (step -1) the given one in its measure's list.
CMeasureChunk* FindNeighbour(const CMeasureChunk* chunk, uint32_t tag, int step) {
    const CMeasure* measure = chunk->GetMeasure();
    if (!measure)
        return nullptr;
    return step > 0 ? measure->FindNextChunk(chunk, tag) : measure->FindPrevChunk(chunk, tag);
}

// The first (step +1) or last (step -1) vertical event of a measure, passing over grace events when asked.
CVerticalEventChunk* FindEdgeEvent(const CMeasure* measure, int step, bool skipGrace) {
    const int count = measure->GetChunkCount();
    for (int k = 0; k < count; ++k) {
        const int i = step > 0 ? k : count - 1 - k;
        auto* event = dynamic_cast<CVerticalEventChunk*>(measure->GetChunk(i));
        if (event && event->GetTag() == kVerticalEventTag && !(skipGrace && event->IsGrace()))
            return event;
    }
    return nullptr;
}

} // namespace

CVerticalEventChunk::CVerticalEventChunk(int32_t id) : CVeBaseChunk(kVerticalEventTag, id) {}

CVerticalEventChunk::~CVerticalEventChunk() {
    // The chunks go first, while the event they name as owner still exists.
    for (std::unique_ptr<CDurationChunk>& slot : m_voices)
        slot.reset();
    m_arpeggio.reset();
    SetDynamics(nullptr);
    while (!m_tempoChanges.empty())
        RemoveTempoChange(m_tempoChanges.back());
}

void CVerticalEventChunk::AddTempoChange(CTempoChunkData* data) {
    if (!data)
        return;
    m_tempoChanges.push_back(data);
    data->AddAssociatedChunk(this);
}

void CVerticalEventChunk::RemoveTempoChange(CTempoChunkData* data) {
    if (!data)
        return;
    std::erase(m_tempoChanges, data);
    data->RemoveAssociatedChunk(this);
}

void CVerticalEventChunk::SetDynamics(CDynaSymbolChunk* mark) {
    if (m_dynamics == mark)
        return;
    if (CDynaSymbolChunk* old = std::exchange(m_dynamics, nullptr))
        old->RemoveEventRef(this);
    m_dynamics = mark;
    if (mark)
        mark->AddEventRef(this);
    // The velocities of the event's notes follow the dynamics in force when its MIDI measure is re-derived.
    if (CMeasure* measure = GetMeasure()) {
        if (CMidiMeasure* partner = measure->GetMidiMeasure())
            partner->MarkChanged(false);
    }
}

CVerticalEventChunk* CVerticalEventChunk::InsertVerticalEvent(COperationTransaction* transaction,
                                                              CMeasure* measure, int32_t position) {
    if (!transaction || !measure)
        return nullptr;
    const int32_t id = transaction->NewObjectId();
    bool inserted = false;
    if (IsRecording(transaction))
        inserted = transaction->Add(
            std::make_unique<COpMeasureChunkIns>(measure, kVerticalEventTag, id, position, 0));
    else
        inserted = CreateMeasureChunk(kVerticalEventTag, id, measure, position, 0);
    if (!inserted)
        return nullptr;
    return dynamic_cast<CVerticalEventChunk*>(measure->FindChunkById(id));
}

CDurationChunk* CVerticalEventChunk::GetVoiceChunk(int32_t slot) const {
    return IsSlot(slot) ? m_voices[size_t(slot)].get() : nullptr;
}

int32_t CVerticalEventChunk::IndexOfVoiceChunk(const CDurationChunk* chunk) const {
    if (!chunk)
        return -1;
    for (int32_t i = 0; i < kVoiceCount; ++i) {
        if (m_voices[size_t(i)].get() == chunk)
            return i;
    }
    return -1;
}

bool CVerticalEventChunk::TakeVoiceChunk(CDurationChunk* chunk, int32_t& voice) {
    if (!chunk)
        return false;
    if (chunk->GetVerticalEvent() != this)
        return chunk->AttachToVerticalEvent(this);
    const int32_t held = IndexOfVoiceChunk(chunk);
    if (held >= 0) {
        voice = held;
        return true;
    }
    int32_t slot = voice;
    if (!IsSlot(slot)) {
        slot = FindFreeVoice();
        if (slot < 0)
            return false;
    }
    if (m_voices[size_t(slot)])
        return false;
    voice = slot;
    m_voices[size_t(slot)].reset(chunk);
    MarkPitchContextStale();
    // Through the setter, so that a chunk placed by the event gets its layout voice as one placed by the
    // caller does (an undone and redone insertion then looks the same).
    chunk->SetVoiceIndex(slot);
    // The chord's heads sound from here; the timing pass below re-derives the measure.
    PlaceChordMidiNotes(chunk);
    RefreshArpeggio();
    ArrangeVoices();
    RecomputeEventTimes();
    return true;
}

void CVerticalEventChunk::ArrangeVoices() {
    CTimeSliceLayout(this).Run();
}

void CVerticalEventChunk::RecomputeEventTimes() {
    // The voices of an event decide when the following events start.
    CMeasure* measure = GetMeasure();
    if (!measure)
        return;
    measure->RequestRespace();
    if (CSystem* system = measure->GetSystem())
        system->ComputeEventTimes(false);
    else
        measure->ComputeEventTimes(false);
}

std::unique_ptr<CDurationChunk> CVerticalEventChunk::RemoveVoiceChunk(const CDurationChunk* chunk) {
    const int32_t slot = IndexOfVoiceChunk(chunk);
    if (slot < 0)
        return nullptr;
    RemoveChordMidiNotes(m_voices[size_t(slot)].get());
    std::unique_ptr<CDurationChunk> removed = std::move(m_voices[size_t(slot)]);
    removed->m_owner = nullptr;
    removed->m_voiceIndex = -1;
    MarkPitchContextStale();
    RefreshArpeggio();
    ArrangeVoices();
    RecomputeEventTimes();
    return removed;
}

bool CVerticalEventChunk::PlaceVoiceChunk(CDurationChunk* chunk, int32_t v, int32_t w) {
    if (!chunk || !IsSlot(v) || !IsSlot(w) || m_voices[size_t(w)].get() != chunk)
        return false;
    if (v == w)
        return true;
    std::swap(m_voices[size_t(v)], m_voices[size_t(w)]);
    // The chords enter their accidentals in slot order.
    MarkPitchContextStale();
    if (m_voices[size_t(w)])
        m_voices[size_t(w)]->SetVoiceIndex(w);
    chunk->SetVoiceIndex(v);
    ArrangeVoices();
    RecomputeEventTimes();
    return true;
}

bool CVerticalEventChunk::ReorderVoices(const std::array<int32_t, kVoiceCount>& order) {
    std::array<bool, kVoiceCount> used{};
    for (int32_t source : order) {
        if (!IsSlot(source) || used[size_t(source)])
            return false;
        used[size_t(source)] = true;
    }
    std::array<std::unique_ptr<CDurationChunk>, kVoiceCount> reordered;
    for (size_t i = 0; i < kVoiceCount; ++i)
        reordered[i] = std::move(m_voices[size_t(order[i])]);
    m_voices = std::move(reordered);
    MarkPitchContextStale();
    for (int32_t i = 0; i < kVoiceCount; ++i) {
        if (m_voices[size_t(i)])
            m_voices[size_t(i)]->SetVoiceIndex(i);
    }
    ArrangeVoices();
    RecomputeEventTimes();
    return true;
}

bool CVerticalEventChunk::ReorderVoicesWithUndo(COperationTransaction* transaction, bool fixSymbols) {
    std::array<int32_t, kVoiceCount> order{};
    CVoicesAnalysis analysis;
    analysis.FindVoiceOrder(this, order);
    bool changed = false;
    if (order != CVoicesStruct::kIdentity) {
        changed = IsRecording(transaction)
                      ? transaction->Add(std::make_unique<COpVeReorderVoices>(this, order))
                      : ReorderVoices(order);
    }
    if (changed && fixSymbols) {
        // A tuplet of one voice that starts at a chunk follows the chunk into its new voice. The changes are
        // collected first: a tuplet that changes its voice collects its chunks anew.
        std::vector<std::pair<CTupletChunkData*, int32_t>> moves;
        for (const std::unique_ptr<CDurationChunk>& chunk : m_voices) {
            if (!chunk)
                continue;
            for (int i = 0; i < chunk->GetTupletCount(); ++i) {
                CTupletChunkData* tuplet = chunk->GetTupletAt(i);
                if (tuplet && tuplet->GetFirstChunk() == chunk.get() && tuplet->GetVoice() != -1 &&
                    tuplet->GetVoice() != chunk->GetVoice())
                    moves.emplace_back(tuplet, chunk->GetVoice());
            }
        }
        for (const auto& [tuplet, voice] : moves)
            tuplet->SetVoiceWithUndo(transaction, voice);
        // Likewise a slur of one voice whose first chord is the chunk.
        std::vector<std::pair<CSlurChunkData*, int32_t>> slurMoves;
        for (const std::unique_ptr<CDurationChunk>& chunk : m_voices) {
            const auto* chord = chunk && chunk->GetTag() == CStemChunk::kTag
                                    ? dynamic_cast<const CStemChunk*>(chunk.get())
                                    : nullptr;
            if (!chord)
                continue;
            for (int i = 0; i < chord->GetSlurCount(); ++i) {
                CSlurChunkData* slur = chord->GetSlurAt(i);
                if (slur && slur->GetFirstStem() == chord && slur->GetVoice() != -1 &&
                    slur->GetVoice() != chord->GetVoice())
                    slurMoves.emplace_back(slur, chord->GetVoice());
            }
        }
        for (const auto& [slur, voice] : slurMoves)
            slur->SetVoiceWithUndo(transaction, voice);
    }
    if (changed && fixSymbols) {
        // Likewise a trill of one voice whose first chord is a chord of this event follows that chord.
        std::vector<std::pair<CTrillChunkData*, int32_t>> trillMoves;
        for (const std::unique_ptr<CDurationChunk>& chunk : m_voices) {
            auto* chord = chunk && chunk->GetTag() == CStemChunk::kTag
                              ? dynamic_cast<CStemChunk*>(chunk.get())
                              : nullptr;
            for (int i = 0; chord && i < chord->GetTrillCount(); ++i) {
                CTrillChunkData* trill = chord->GetTrillAt(i);
                if (trill && trill->GetFirstChord() == chord && trill->GetVoice() != -1 &&
                    trill->GetVoice() != chord->GetVoice())
                    trillMoves.emplace_back(trill, chord->GetVoice());
            }
        }
        for (const auto& [trill, voice] : trillMoves)
            trill->SetVoiceWithUndo(transaction, voice);
    }
    // In every case a beam follows its chords: every chord of a beam whose voice differs from a chord's
    // voice moves to that voice.
    for (size_t slot = 0; slot < m_voices.size(); ++slot) {
        CDurationChunk* chunk = m_voices[slot].get();
        CBeamChunkData* beam = chunk ? chunk->GetBeam() : nullptr;
        if (!beam || beam->GetVoice() == chunk->GetVoice())
            continue;
        const int32_t voice = chunk->GetVoice();
        const std::vector<CDurationChunk*> stems = beam->GetStems();
        for (CDurationChunk* stem : stems) {
            if (stem->GetVoice() == voice)
                continue;
            if (IsRecording(transaction))
                transaction->Add(std::make_unique<COpDurationChunkVoice>(stem, voice));
            else
                SetDurationChunkVoice(stem, voice);
        }
    }
    return changed;
}

int32_t CVerticalEventChunk::FindFreeVoice() const {
    for (int32_t i = 0; i < kVoiceCount; ++i) {
        if (!m_voices[size_t(i)])
            return i;
    }
    return -1;
}

bool CVerticalEventChunk::IsVoiceFree(int32_t voice) const {
    return IsSlot(voice) && !m_voices[size_t(voice)];
}

bool CVerticalEventChunk::HasVoices() const {
    return std::any_of(m_voices.begin(), m_voices.end(), [](const auto& slot) { return slot != nullptr; });
}

int CVerticalEventChunk::CountVoices(bool chordsOnly) const {
    int count = 0;
    for (const std::unique_ptr<CDurationChunk>& slot : m_voices) {
        if (slot && (!chordsOnly || slot->GetTag() == kChordTag))
            ++count;
    }
    return count;
}

CDurationChunk* CVerticalEventChunk::GetNextVoiceChunk(const CDurationChunk* chunk) const {
    int32_t start = 0;
    if (chunk) {
        const int32_t slot = IndexOfVoiceChunk(chunk);
        if (slot < 0)
            return nullptr;
        start = slot + 1;
    }
    for (int32_t i = start; i < kVoiceCount; ++i) {
        if (m_voices[size_t(i)])
            return m_voices[size_t(i)].get();
    }
    return nullptr;
}

void CVerticalEventChunk::SetPendingVoiceId(int32_t id, int32_t slot) {
    if (slot < 0 || slot > kArpeggioSlot)
        return;
    if (PendingReferences().size() != 3)
        PrepareReferences();
    PendingReferences()[kVoiceIdRow][size_t(slot)] = id;
}

int32_t CVerticalEventChunk::GetVoiceDuration(int32_t voice, bool raw) const {
    const CDurationChunk* chunk = GetVoiceChunk(voice);
    return chunk ? chunk->GetDuration(raw) : 0;
}

int32_t CVerticalEventChunk::GetLongestDuration(bool raw) const {
    int32_t longest = 0;
    for (int32_t i = 0; i < kVoiceCount; ++i)
        longest = std::max(longest, GetVoiceDuration(i, raw));
    return longest;
}

int32_t CVerticalEventChunk::GetLeft() const {
    int32_t value = 0x7fffffff;
    for (const auto& voice : m_voices)
        if (voice)
            value = std::min(value, voice->GetLeft());
    return value;
}

int32_t CVerticalEventChunk::GetTop() const {
    int32_t value = 0x7fffffff;
    for (const auto& voice : m_voices)
        if (voice)
            value = std::min(value, voice->GetTop());
    return value;
}

int32_t CVerticalEventChunk::GetRight() const {
    int32_t value = 0;
    for (const auto& voice : m_voices)
        if (voice)
            value = std::max(value, voice->GetRight());
    return value;
}

int32_t CVerticalEventChunk::GetBottom() const {
    int32_t value = 0;
    for (const auto& voice : m_voices)
        if (voice)
            value = std::max(value, voice->GetBottom());
    return value;
}

void CVerticalEventChunk::MergeVoicesIntoWithUndo(COperationTransaction* transaction,
                                                  CVerticalEventChunk* target) {
    if (!target || target == this)
        return;
    for (int32_t i = 0; i < kVoiceCount; ++i) {
        CDurationChunk* chunk = m_voices[size_t(i)].get();
        if (!chunk)
            continue;
        if (target->FindFreeVoice() < 0)
            return;
        for (int32_t j = 0; j < kVoiceCount; ++j) {
            CDurationChunk* there = target->GetVoiceChunk(j);
            if (!there || there->GetLayoutVoice() != chunk->GetLayoutVoice())
                continue;
            CDurationChunk* raised = !there->IsStemDown() && chunk->IsStemDown() ? there : chunk;
            raised->SetLayoutVoiceWithUndo(transaction, uint8_t(raised->GetLayoutVoice() + 4));
            break;
        }
        // A chord whose beam already joins a chord of the target stays: one event holds one chord of a beam.
        if (SharesBeamWith(chunk, target))
            continue;
        // Two tablature chords in the same slot become one: the target's takes the fret numbers on its free
        // strings, and the rest stay here.
        auto* tablature = dynamic_cast<CTabulatureStemChunk*>(chunk);
        auto* there = dynamic_cast<CTabulatureStemChunk*>(target->GetVoiceChunk(i));
        if (tablature && there) {
            there->MergeChordInto(transaction, tablature);
            continue;
        }
        chunk->MoveToVerticalEventWithUndo(transaction, target);
    }
}

int CVerticalEventChunk::SortVoicesByLayoutVoice(int32_t (&order)[kVoiceCount]) const {
    int count = 0;
    for (int32_t slot = 0; slot < kVoiceCount; ++slot) {
        if (GetVoiceChunk(slot))
            order[count++] = slot;
    }
    for (int p = 0; p < count; ++p) {
        for (int q = p + 1; q < count; ++q) {
            if (GetVoiceChunk(order[q])->GetLayoutVoice() < GetVoiceChunk(order[p])->GetLayoutVoice())
                std::swap(order[p], order[q]);
        }
    }
    return count;
}

void CVerticalEventChunk::SplitSelectedVoicesWithUndo(COperationTransaction* transaction) {
    CMeasure* measure = GetMeasure();
    if (!measure)
        return;
    // One third of the way towards each neighbouring event (the measure's ends without one).
    const CVerticalEventChunk* previous = GetPreviousVe(true, false);
    const CVerticalEventChunk* next = GetNextVe(true, false);
    const int64_t own = GetPosition();
    const int64_t left = ((previous ? previous->GetPosition() : 0) + 2 * own) / 3;
    const int64_t right = ((next ? next->GetPosition() : kPositionEnd) + 2 * own) / 3;
    int32_t order[kVoiceCount] = {};
    const int count = SortVoicesByLayoutVoice(order);
    std::vector<CDurationChunk*> chunks;
    for (int i = 0; i < count; ++i)
        chunks.push_back(GetVoiceChunk(order[i]));
    for (int i = 0; i < count; ++i) {
        CDurationChunk* chunk = chunks[size_t(i)];
        if (!chunk->IsSelected())
            continue;
        const auto position = int32_t(left + (right - left) * i / count);
        CVerticalEventChunk* event = InsertVerticalEvent(transaction, measure, position);
        if (!event)
            continue;
        chunk->MoveToVerticalEventWithUndo(transaction, event);
        // Setting the positions again lets the anchored symbols and the visiting events follow.
        SetPositionWithUndo(transaction, GetPosition());
        event->SetPositionWithUndo(transaction, position);
        SetPositionWithUndo(transaction, GetPosition());
    }
}

void CVerticalEventChunk::MoveSelectedVoicesToWithUndo(COperationTransaction* transaction,
                                                       CVerticalEventChunk* target) {
    if (!target || target == this)
        return;
    for (int32_t slot = 0; slot < kVoiceCount; ++slot) {
        CDurationChunk* chunk = GetVoiceChunk(slot);
        if (!chunk || !chunk->IsSelected())
            continue;
        if (target->CountVoices(false) >= kVoiceCount)
            return;
        const bool beamFree = !SharesBeamWith(chunk, target);
        chunk->Deselect();
        chunk->SetLayoutVoiceWithUndo(transaction, uint8_t(chunk->GetLayoutVoice() + 4));
        // A chord whose beam already joins a chord of the target stays: one event holds one chord of a beam.
        if (beamFree)
            chunk->MoveToVerticalEventWithUndo(transaction, target);
    }
}

void CVerticalEventChunk::SyncPermanentVoicesWithUndo(COperationTransaction* transaction, int32_t voice) {
    for (int32_t i = 0; i < kVoiceCount; ++i) {
        CDurationChunk* chunk = m_voices[size_t(i)].get();
        if (!chunk)
            continue;
        if (i == voice)
            chunk->SetPermanentVoiceWithUndo(transaction, voice);
        else if (chunk->GetPermanentVoice() != -1 && chunk->GetPermanentVoice() != i)
            chunk->SetPermanentVoiceWithUndo(transaction, -1);
    }
}

CVerticalEventChunk* CVerticalEventChunk::GetNextVe(bool inMeasure, bool skipGrace) const {
    const CMeasureChunk* from = this;
    for (CMeasureChunk* next = FindNeighbour(from, kVerticalEventTag, +1); next;
         next = FindNeighbour(next, kVerticalEventTag, +1)) {
        auto* event = dynamic_cast<CVerticalEventChunk*>(next);
        if (event && !(skipGrace && event->IsGrace()))
            return event;
    }
    if (inMeasure || !GetMeasure())
        return nullptr;
    for (CMeasure* measure = GetMeasure()->GetNext(); measure; measure = measure->GetNext()) {
        if (CVerticalEventChunk* event = FindEdgeEvent(measure, +1, skipGrace))
            return event;
    }
    return nullptr;
}

CVerticalEventChunk* CVerticalEventChunk::GetPreviousVe(bool inMeasure, bool skipGrace) const {
    const CMeasureChunk* from = this;
    for (CMeasureChunk* previous = FindNeighbour(from, kVerticalEventTag, -1); previous;
         previous = FindNeighbour(previous, kVerticalEventTag, -1)) {
        auto* event = dynamic_cast<CVerticalEventChunk*>(previous);
        if (event && !(skipGrace && event->IsGrace()))
            return event;
    }
    if (inMeasure || !GetMeasure())
        return nullptr;
    for (CMeasure* measure = GetMeasure()->GetPrev(); measure; measure = measure->GetPrev()) {
        if (CVerticalEventChunk* event = FindEdgeEvent(measure, -1, skipGrace))
            return event;
    }
    return nullptr;
}

bool CVerticalEventChunk::SetGraceWithUndo(COperationTransaction* transaction, bool grace) {
    if (IsRecording(transaction))
        return transaction->Add(std::make_unique<COpVeGrace>(this, grace));
    ChangeGrace(grace);
    return true;
}

void CVerticalEventChunk::ChangeGrace(bool grace) {
    if (IsGrace() == grace)
        return;
    SetGrace(grace);
    RecomputeEventTimes();
}

void CVerticalEventChunk::SetAskedOnset(int32_t onset) {
    m_askedOnset = onset < 0 ? -1 : onset;
    if (m_askedOnset >= 0)
        m_onset = m_askedOnset;
    RecomputeEventTimes();
}

void CVerticalEventChunk::SetOnsetWithUndo(COperationTransaction* transaction, int32_t onset) {
    if (IsRecording(transaction))
        transaction->Add(std::make_unique<COpVeOnset>(this, onset));
    else
        SetAskedOnset(onset);
}

CVeLyric CVerticalEventChunk::GetLyric(int line) const {
    if (line < 0 || line >= GetLyricCount())
        return CVeLyric();
    return m_lyrics[size_t(line)];
}

int CVerticalEventChunk::GetLyricWidth(int line) const {
    return line >= 0 && line < GetLyricCount() ? m_lyrics[size_t(line)].GetWidth() : 0;
}

int CVerticalEventChunk::CountNonEmptyLyrics() const {
    return int(std::count_if(m_lyrics.begin(), m_lyrics.end(),
                             [](const CVeLyric& entry) { return !entry.IsEmpty(); }));
}

bool CVerticalEventChunk::SetLyric(const CVeLyric& entry, int line) {
    if (line < 0 || line >= kMaxLyricLines)
        return false;
    if (line >= GetLyricCount()) {
        if (entry.IsEmpty())
            return true;
        m_lyrics.resize(size_t(line) + 1);
    }
    m_lyrics[size_t(line)] = entry;
    if (entry.IsEmpty())
        CompactLyrics();
    if (line == 0)
        RefreshLyricPartner(this);
    return true;
}

bool CVerticalEventChunk::SetLyricWithUndo(COperationTransaction* transaction, int line,
                                           const CVeLyric& entry) {
    if (!IsRecording(transaction))
        return SetLyric(entry, line);
    if (line < 0 || line >= kMaxLyricLines)
        return false;
    transaction->Begin(kLabelSetLyric);
    const bool added = transaction->Add(std::make_unique<COpVeLyric>(this, line, entry));
    transaction->End();
    return added;
}

void CVerticalEventChunk::CompactLyrics() {
    if (m_lyrics.empty() || !m_lyrics.back().IsEmpty())
        return;
    while (!m_lyrics.empty() && m_lyrics.back().IsEmpty())
        m_lyrics.pop_back();
}

void CVerticalEventChunk::Deselect() {
    for (const std::unique_ptr<CDurationChunk>& slot : m_voices) {
        if (slot)
            slot->Deselect();
    }
    if (m_arpeggio)
        m_arpeggio->Deselect();
    CVeBaseChunk::Deselect();
}

void CVerticalEventChunk::SetInSelection(bool inSelection) {
    CVeBaseChunk::SetInSelection(inSelection);
    for (const std::unique_ptr<CDurationChunk>& slot : m_voices) {
        if (slot)
            slot->SetInSelection(inSelection);
    }
    if (m_arpeggio)
        m_arpeggio->SetInSelection(inSelection);
}

bool CVerticalEventChunk::UpdateInSelection() {
    bool any = false;
    for (const std::unique_ptr<CDurationChunk>& slot : m_voices) {
        // Every chunk updates its flag, so no short cut.
        if (slot && slot->UpdateInSelection())
            any = true;
    }
    // The arpeggio follows its own selection but does not put the event into the selection.
    if (m_arpeggio)
        m_arpeggio->UpdateInSelection();
    CVeBaseChunk::SetInSelection(any);
    return IsInSelection();
}

bool CVerticalEventChunk::HasSelection(uint32_t tag) const {
    return std::any_of(m_voices.begin(), m_voices.end(), [tag](const auto& slot) {
        return slot && slot->IsSelected() && (tag == 0 || slot->GetTag() == tag);
    });
}

void CVerticalEventChunk::ClearHighlightDeep() {
    ClearHighlight();
    for (const std::unique_ptr<CDurationChunk>& slot : m_voices) {
        if (slot)
            slot->ClearHighlightDeep();
    }
    if (m_arpeggio)
        m_arpeggio->ClearHighlight();
}

CChunk* CVerticalEventChunk::FindChildById(int32_t id) {
    for (const std::unique_ptr<CDurationChunk>& slot : m_voices) {
        if (slot && slot->GetId() == id)
            return slot.get();
    }
    if (m_arpeggio && m_arpeggio->GetId() == id)
        return m_arpeggio.get();
    return nullptr;
}

bool CVerticalEventChunk::RemoveIfEmpty(COperationTransaction* transaction) {
    (void)transaction;
    // An event that carries syllables but no chord or rest (a syllable under a held note) still holds the
    // user's text: removing it here would drop the lyrics on every load.
    if (HasVoices() || CountNonEmptyLyrics() > 0)
        return false;
    CMeasure* measure = GetMeasure();
    if (!measure)
        return false;
    // Destroys this event.
    DetachFromMeasure(measure, true, nullptr);
    return true;
}

void CVerticalEventChunk::CollectObjects(std::vector<CScoreObject*>& list) {
    for (const std::unique_ptr<CDurationChunk>& slot : m_voices) {
        if (slot)
            slot->CollectObjects(list);
    }
    list.push_back(this);
}

bool CVerticalEventChunk::DeleteWithUndo(COperationTransaction* transaction, int32_t flag) {
    if (transaction)
        transaction->Begin(kLabelDeleteVerticalEvent);
    for (int32_t i = 0; i < kVoiceCount; ++i) {
        if (CDurationChunk* chunk = m_voices[size_t(i)].get())
            chunk->DeleteWithUndo(transaction, 0);
    }
    if (IsRecording(transaction)) {
        // These change nothing now; their inverses give a re-created event its grace flag and lyrics back.
        SetGraceWithUndo(transaction, false);
        for (int line = 0; line < GetLyricCount(); ++line)
            SetLyricWithUndo(transaction, line, m_lyrics[size_t(line)]);
    }
    if (m_arpeggio)
        m_arpeggio->DeleteWithUndo(transaction, 0);
    // Destroys the event when it has a measure.
    CVeBaseChunk::DeleteWithUndo(transaction, flag);
    if (transaction)
        transaction->End();
    return true;
}

bool CVerticalEventChunk::CheckPosition(int32_t position, int32_t& adjusted) const {
    const bool accepted = CheckOwnPosition(position, adjusted);
    if (!m_arpeggio)
        return accepted;
    // The events of an arpeggio chain move together: each of them must take the position.
    if (!m_arpeggio->CanChainMoveTo(adjusted, true, true)) {
        adjusted = GetPosition();
        return false;
    }
    return accepted;
}

bool CVerticalEventChunk::CheckOwnPosition(int32_t position, int32_t& adjusted) const {
    const CMeasure* measure = GetMeasure();
    const int32_t span = measure ? measure->GetMinimumGap() : 0;
    const int32_t gap = std::max(1, span + span / 4);
    const int32_t current = GetPosition();
    bool accepted = true;
    if (position < 1) {
        position = 1;
        accepted = false;
    }
    adjusted = position;
    if (position > current) {
        const CMeasureChunk* next = FindNeighbour(this, kVerticalEventTag, +1);
        if (next && next->GetPosition() - gap < position) {
            position = std::max(current, next->GetPosition() - gap);
            adjusted = position;
            accepted = false;
        }
        const CMeasureChunk* clef = FindNeighbour(this, kClefTag, +1);
        if (clef && clef->GetPosition() != 0 && clef->GetPosition() - gap < position) {
            position = std::max(current, clef->GetPosition() - gap);
            adjusted = position;
            accepted = false;
        }
    } else if (position < current) {
        const CMeasureChunk* previous = FindNeighbour(this, kVerticalEventTag, -1);
        if (previous && previous->GetPosition() + gap > position) {
            position = std::min(current, previous->GetPosition() + gap);
            adjusted = position;
            accepted = false;
        }
        const CMeasureChunk* clef = FindNeighbour(this, kClefTag, -1);
        if (clef && clef->GetPosition() != 0 && clef->GetPosition() + gap > position) {
            adjusted = std::min(current, clef->GetPosition() + gap);
            accepted = false;
        }
    }
    return accepted;
}

void CVerticalEventChunk::SetMeasurePosition(int32_t position) {
    CVeBaseChunk::SetMeasurePosition(position);
    for (const std::unique_ptr<CDurationChunk>& slot : m_voices) {
        if (slot)
            slot->UpdateBeamAndLayout();
    }
    // The visitors on the neighbouring staves stand where the event stands, however it moves (an edit, its
    // undo or redo).
    for (CVisitingVe* visitor : {GetVisitingBelow(), GetVisitingAbove()}) {
        if (visitor && visitor->GetPosition() != position)
            visitor->SetPositionWithUndo(nullptr, position);
    }
}

void CVerticalEventChunk::SetPositionWithUndo(COperationTransaction* transaction, int32_t position) {
    MoveStartMarkersWithUndo(transaction, position - 1, false, false);
    MoveEndMarkersWithUndo(transaction, position + 1, false, false);
    if (m_arpeggio)
        m_arpeggio->MoveChainWithUndo(transaction, position, true, true);
    else
        MoveOwnPositionWithUndo(transaction, position);
}

void CVerticalEventChunk::MoveOwnPositionWithUndo(COperationTransaction* transaction, int32_t position) {
    // The visitors on the neighbouring staves follow the event (SetMeasurePosition).
    CVeBaseChunk::SetPositionWithUndo(transaction, position);
}

bool CVerticalEventChunk::AttachToMeasure(CMeasure* measure) {
    if (!CVeBaseChunk::AttachToMeasure(measure))
        return false;
    measure->UpdatePitchContext();
    // The event takes the dynamics in force at its place, so that a note entered after a dynamics mark
    // plays under it at once (and not only after the staff's dynamics pass runs again, as on reopening).
    CDynaSymbolChunk* const built = m_dynamics;
    measure->PropagateDynamics();
    // Its notes were built on joining the measure, with the dynamics it had then (none when an undo brings
    // it back): under other dynamics they take their velocities again.
    if (m_dynamics != built) {
        for (CDurationChunk* voice = GetNextVoiceChunk(nullptr); voice; voice = GetNextVoiceChunk(voice))
            PlaceChordMidiNotes(voice);
    }
    return true;
}

bool CVerticalEventChunk::DetachFromMeasure(CMeasure* measure, bool destroy, RemovedObjectList* removedList) {
    if (!measure || measure != GetMeasure())
        return false;
    if (removedList) {
        for (const std::unique_ptr<CDurationChunk>& slot : m_voices) {
            if (slot)
                removedList->push_back(slot.get());
        }
    }
    // Visitors are made again on demand wherever the event goes.
    DetachVisitingVes(removedList);
    // Destroys this event when destroy is set.
    return CVeBaseChunk::DetachFromMeasure(measure, destroy, removedList);
}

void CVerticalEventChunk::UpdateChildren() {
    for (const std::unique_ptr<CDurationChunk>& slot : m_voices) {
        if (slot)
            slot->UpdateNotes();
    }
    ArrangeVoices();
}

void CVerticalEventChunk::RecordWrittenAccidentals(AccidentalTable& state, int32_t selector) {
    for (const std::unique_ptr<CDurationChunk>& slot : m_voices) {
        if (const CStemChunk* chord = ChordOf(slot))
            chord->RecordAccidentals(state, selector);
    }
}

void CVerticalEventChunk::RefreshNotePitchesOnStaff(int32_t selector) {
    // A head that names a neighbouring staff the measure does not have reads this staff's clef and
    // accidentals (GetClefFor): no visitor's pass reaches it, so this staff's pass refreshes it with its own
    // heads.
    std::array<int32_t, 3> selectors{selector};
    size_t selectorCount = 1;
    if (const CMeasure* measure = GetMeasure(); measure && selector == kStaffSelectorOwn) {
        if (!measure->GetMeasureAbove(false))
            selectors[selectorCount++] = kStaffSelectorAbove;
        if (!measure->GetMeasureBelow(false))
            selectors[selectorCount++] = kStaffSelectorBelow;
    }
    for (const std::unique_ptr<CDurationChunk>& slot : m_voices) {
        if (CStemChunk* chord = ChordOf(slot)) {
            for (size_t i = 0; i < selectorCount; ++i)
                chord->RefreshNotesOnStaff(selectors[i]);
        }
    }
}

void CVerticalEventChunk::CollectNotePitches(NotePitchList& list) {
    for (const std::unique_ptr<CDurationChunk>& slot : m_voices) {
        if (const CStemChunk* chord = ChordOf(slot))
            chord->CollectNotePitches(list);
    }
}

void CVerticalEventChunk::PasteCopy(CMeasure* target, COperationTransaction* transaction, PasteMap& pasteMap,
                                    int32_t reserved, int32_t positionOffset) {
    const CMeasure* source = GetMeasure();
    if (!target || !transaction || (source && source->IsTablature() != target->IsTablature()))
        return;
    int64_t position = int64_t(GetPosition()) + positionOffset;
    // Every step moves one whole measure on, so the walk ends at the staff's last measure.
    while (position > kPositionEnd) {
        target = target->GetNext();
        if (!target)
            return;
        position -= kPositionEnd;
    }
    auto* nearest =
        dynamic_cast<CVerticalEventChunk*>(target->FindNearestVerticalEvent(int32_t(position), 0));
    CVerticalEventChunk* copy = InsertVerticalEvent(transaction, target, int32_t(position));
    if (!copy)
        return;
    pasteMap.Associate(GetId(), copy);
    copy->SetGraceWithUndo(transaction, IsGrace());
    for (int32_t i = 0; i < kVoiceCount; ++i) {
        if (CDurationChunk* chunk = m_voices[size_t(i)].get())
            chunk->PasteCopy(copy, i, transaction, pasteMap, reserved);
    }
    if (m_arpeggio)
        m_arpeggio->PasteCopy(copy, transaction, pasteMap);
    for (int line = 0; line < GetLyricCount(); ++line)
        copy->SetLyricWithUndo(transaction, line, m_lyrics[size_t(line)]);

    // A copy that lands on an event of the same kind joins it; one with beamed chords keeps its own event.
    if (!nearest || nearest == copy || nearest->IsGrace() != copy->IsGrace())
        return;
    if (std::any_of(m_voices.begin(), m_voices.end(),
                    [](const auto& slot) { return slot && slot->IsBeamed(); }))
        return;
    const int64_t distance = int64_t(nearest->GetPosition()) - copy->GetPosition();
    if ((distance < 0 ? -distance : distance) >= target->GetMinimumGap())
        return;
    copy->MergeVoicesIntoWithUndo(transaction, nearest);
    if (!copy->HasVoices()) {
        pasteMap.erase(GetId());
        copy->DeleteWithUndo(transaction, 0);
    }
}

void CVerticalEventChunk::BuildHitRects(CChunkHitRectPool& pool, int32_t xOffset, int32_t headWidth,
                                        std::vector<int32_t>& hitRects) {
    const CMeasure* measure = GetMeasure();
    if (!measure)
        return;
    const double fraction = double(measure->GetContentWidth()) * GetPosition() / kPositionEnd;
    const int32_t x = ClampToInt32(int64_t(xOffset) + measure->GetLeadingWidth() + int64_t(fraction));
    const int32_t index = pool.Allocate();
    if (CChunkHitRect* record = pool.GetRecord(index))
        record->Set(this, x, kHitBottom, ClampToInt32(int64_t(x) + 1), kHitTop, x);
    else
        return;
    // The voices' areas grow the event's area; hidden voices stay out while hidden symbols are not shown.
    for (const auto& slot : m_voices) {
        if (slot && !slot->IsHidden())
            slot->LayoutHorizontally(pool, index, headWidth, xOffset, hitRects);
    }
    // Looked up again: the voices' records may have grown the pool.
    CChunkHitRect* record = pool.GetRecord(index);
    const int64_t columnWidth = int64_t(headWidth) * 9 / (IsGrace() ? 16 : 8);
    const int64_t left = int64_t(record->GetX1()) - 1;
    const int64_t right = std::max<int64_t>(int64_t(record->GetX2()) + 1, left + columnWidth);
    record->SetRect(this, ClampToInt32(left), ClampToInt32(int64_t(record->GetY1()) - 1), ClampToInt32(right),
                    ClampToInt32(int64_t(record->GetY2()) + 1), x);
    if (m_arpeggio)
        m_arpeggio->BuildHitRect(pool, x, headWidth, hitRects);
    hitRects.push_back(index);
    AddLyricHitRect(pool, x, hitRects);
}

void CVerticalEventChunk::AddLyricHitRect(CChunkHitRectPool& pool, int32_t x,
                                          std::vector<int32_t>& hitRects) {
    if (CountNonEmptyLyrics() == 0)
        return;
    const int32_t index = pool.Allocate();
    if (CChunkHitRect* lyric = pool.GetRecord(index)) {
        lyric->Set(this, x, kHitBottom - 1, x, kHitBottom - 1, x);
        lyric->SetFlags(CChunkHitRect::kFlagLyricItem);
        hitRects.push_back(index);
    }
}

void CVerticalEventChunk::DrawVoiceParts(CScorePainter& painter, int32_t staff) {
    for (const auto& slot : m_voices) {
        if (slot)
            slot->DrawAttachments(painter, staff);
    }
}

void CVerticalEventChunk::PlaceInStaffLine(CChunkPlacementPool& pool, std::vector<int32_t>& placements,
                                           const CChunkHitRect* item) {
    const int32_t x = item ? item->GetAnchor() : 0;
    const int32_t above = pool.Allocate();
    if (CChunkPlacement* record = pool.GetRecord(above))
        record->Set(x, kHandleAboveY, kHandleKind, this, kPointHorizontal);
    else
        return;
    placements.push_back(above);
    const int32_t below = pool.Allocate();
    if (CChunkPlacement* record = pool.GetRecord(below)) {
        record->Set(x, kHandleBelowY, kHandleKind, this, kPointHorizontal);
        placements.push_back(below);
        record->LinkTo(above);
    }
}

bool CVerticalEventChunk::MatchesCommand(const CChunkHitRect* area, uint32_t mode, uint32_t command,
                                         uint32_t extra) const {
    (void)area;
    if (extra & 0x1)
        return false;
    if (mode & kModeInsert) {
        if (command == kToolRitenuto || command == kToolAccelerando || command == kToolDecelerando)
            return true;
        if (command == kToolLyric) {
            const CMeasure* measure = GetMeasure();
            return !IsGrace() && !(measure && measure->IsOnOssiaStaff());
        }
        const bool room = CountVoices(false) < kVoiceCount;
        if (command >= kToolFirstNote && command <= kToolLastNote) {
            if (IsGrace() && (command < kToolFirstGraceNote || command > kToolLastGraceNote))
                return false;
            return room;
        }
        if (command >= kToolFirstRest && command <= kToolLastRest)
            return !IsGrace() && room;
    }
    return (mode & (kModePaste | kModePasteReplace)) != 0;
}

void CVerticalEventChunk::Read(CZudReader& reader) {
    CVeBaseChunk::Read(reader);
    if (reader.FieldFits(1))
        m_grace = reader.ReadU8() != 0 ? 1 : 0;
    PendingRow& ids = PendingReferences()[kVoiceIdRow];
    for (int32_t slot = 0; slot <= kArpeggioSlot; ++slot)
        reader.ReadBE(ids[size_t(slot)], 4);
    if (!reader.FieldFits(1))
        return;
    // The count is one byte, so the list is bounded whatever the data says.
    const size_t count = reader.ReadU8();
    m_lyrics.assign(count, CVeLyric());
    for (CVeLyric& entry : m_lyrics)
        entry.Read(reader);
}

void CVerticalEventChunk::ResolveReference(CScoreObject* object) {
    if (!object)
        return;
    if (IsVoiceChunkTag(object->GetTag())) {
        auto* chunk = dynamic_cast<CDurationChunk*>(object);
        // One owner per chunk: a chunk another container claimed (or this event holds) is not taken again,
        // and a chunk whose own record names another event is left to that event.
        if (!chunk || chunk->GetVerticalEvent() || chunk->GetPendingOwnerId() != GetId())
            return;
        const PendingRow& ids = PendingReferences()[kVoiceIdRow];
        for (int32_t slot = 0; slot < kVoiceCount; ++slot) {
            if (ids[size_t(slot)] != chunk->GetId())
                continue;
            if (!m_voices[size_t(slot)] && chunk->Claim()) {
                m_voices[size_t(slot)].reset(chunk);
                chunk->m_owner = this;
                chunk->SetVoiceIndex(slot);
                MarkPitchContextStale();
            }
            // Only the first slot that names the chunk counts.
            return;
        }
        return;
    }
    // The arpeggio the record names, when its own record names this event and no event took it first.
    if (object->GetTag() == CArpeggioChunk::kTag) {
        auto* arpeggio = dynamic_cast<CArpeggioChunk*>(object);
        if (arpeggio && !m_arpeggio && !arpeggio->GetOwner() &&
            PendingReferences()[kVoiceIdRow][kArpeggioSlot] == arpeggio->GetId() &&
            arpeggio->GetPendingOwnerId() == GetId() && arpeggio->Claim()) {
            m_arpeggio.reset(arpeggio);
            arpeggio->m_owner = this;
        }
    }
    CVeBaseChunk::ResolveReference(object);
}

void CVerticalEventChunk::PrepareReferences() {
    CVeBaseChunk::PrepareReferences();
    PendingReferences()[kVoiceIdRow].assign(kArpeggioSlot + 1, 0);
}

void CVerticalEventChunk::WriteBody(CZudWriter& writer, bool selectionOnly) {
    CVeBaseChunk::WriteBody(writer, selectionOnly);
    writer.WriteU8(m_grace);
    for (const std::unique_ptr<CDurationChunk>& slot : m_voices) {
        const bool written = slot && (!selectionOnly || slot->IsInSelection());
        writer.WriteU32(written ? uint32_t(slot->GetId()) : 0u);
    }
    // The arpeggio's id is written whether or not it is in the selection.
    writer.WriteU32(m_arpeggio ? uint32_t(m_arpeggio->GetId()) : 0u);
    const size_t count = std::min(m_lyrics.size(), size_t(kMaxLyricLines));
    writer.WriteU8(uint8_t(count));
    for (size_t line = 0; line < count; ++line)
        m_lyrics[line].Write(writer);
}

void CVerticalEventChunk::SaveExtraRecords(CZudWriter& writer, bool selectionOnly) {
    for (const std::unique_ptr<CDurationChunk>& slot : m_voices) {
        if (slot && (!selectionOnly || slot->IsInSelection()))
            slot->Save(writer, selectionOnly);
    }
    if (m_arpeggio && (!selectionOnly || m_arpeggio->IsInSelection()))
        m_arpeggio->Save(writer, selectionOnly);
}

void CVerticalEventChunk::SetArpeggio(CArpeggioChunk* arpeggio) {
    // Null hands the arpeggio to whoever detaches it; it is not destroyed here.
    (void)m_arpeggio.release();
    m_arpeggio.reset(arpeggio);
    if (arpeggio) {
        arpeggio->UpdateMidiArpeggio();
        RefreshPlayback(false);
    } else
        RefreshPlayback(true);
}

void CVerticalEventChunk::RefreshArpeggio() {
    if (!m_arpeggio)
        return;
    m_arpeggio->UpdateMidiArpeggio();
    RefreshPlayback(false);
}

void CVerticalEventChunk::RefreshPlayback(bool markChanged) {
    CMeasure* measure = GetMeasure();
    if (!measure || !IsMidiBuildEnabled())
        return;
    if (auto* midiMeasure = dynamic_cast<CMidiMeasure*>(measure->GetCounterpart())) {
        if (markChanged)
            midiMeasure->MarkChanged(false);
        midiMeasure->ApplyChanges(true);
    }
}

int32_t CVerticalEventChunk::GetAverageVelocity() const {
    int64_t sum = 0;
    int64_t count = 0;
    for (int voice = 0; voice < kVoiceCount; ++voice) {
        const auto* chord = dynamic_cast<const CStemChunk*>(GetVoiceChunk(voice));
        for (int i = 0; chord && i < chord->GetNoteCount(); ++i) {
            if (const CNoteChunk* head = chord->GetNoteAt(i)) {
                sum += head->GetEffectiveVelocity();
                ++count;
            }
        }
    }
    return count > 0 ? ClampToInt32(sum / count) : 0;
}

void CVerticalEventChunk::SetVelocityWithUndo(COperationTransaction* transaction, int32_t velocity) {
    for (int voice = 0; voice < kVoiceCount; ++voice) {
        auto* chord = dynamic_cast<CStemChunk*>(GetVoiceChunk(voice));
        for (int i = 0; chord && i < chord->GetNoteCount(); ++i) {
            if (CNoteChunk* head = chord->GetNoteAt(i))
                head->SetEffectiveVelocityWithUndo(transaction, velocity);
        }
    }
}

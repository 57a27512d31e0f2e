/*
 * Keeps the timing, voice, fermata, beam and tuplet state of one timed item in a measure and works
 * out its length from it. Setters that change the length also retime the measures involved, and
 * the playback groups the chunk owns are refreshed or dropped so that the MIDI side follows. The
 * undo variants add an operation to a recording transaction or, without one, apply the change
 * directly. Beam and tuplet links are two-sided, so they are changed at both ends and released in
 * the destructor. After loading, the owner is known only by its id until ResolveReference turns
 * that into a pointer.
 */
#include "score/model/DurationChunk.h"

#include <algorithm>
#include <limits>
#include <set>
#include <vector>

#include "midi/model/MidiArticulationGroup.h"
#include "midi/model/MidiArticulationRecord.h"
#include "midi/model/MidiFermata.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiNoteGroup.h"
#include "midi/model/MidiParams.h"
#include "midi/model/MidiVelocityAsMod.h"
#include "platform/Arithmetic.h"
#include "score/model/NoteChunk.h"
#include "score/model/PropertiesOwner.h"
#include "score/model/StemChunk.h"
#include "score/model/TabulatureNoteChunk.h"
#include "score/model/TabulatureStemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "score/spanning/BeamChunk.h"
#include "score/spanning/BeamChunkData.h"
#include "score/spanning/TupletChunkData.h"
#include "score/structure/Measure.h"
#include "score/undo/OpDurationChunkChangeVe.h"
#include "score/undo/OpDurationChunkPermanentVoice.h"
#include "score/undo/OpDurationChunkVoice.h"
#include "score/undo/OpHideDurationChunk.h"
#include "score/undo/OpStemParamChg.h"
#include "score/undo/OperationTransaction.h"

namespace {
// The measure's events are timed again (its column spaced again when the edit ends) and its MIDI partner
// re-derived with the new times.
void RetimeMeasure(CMeasure* measure) {
    // The times come first, because the MIDI partner is re-derived from them below.
    measure->ComputeEventTimes(false);
    measure->RequestRespace();
    if (auto* partner = dynamic_cast<CMidiMeasure*>(measure->GetCounterpart()))
        partner->ApplyChanges(true);
}

constexpr uint32_t kVerticalEventTag = MakeTag("vert");

// A performance group re-applies itself: it registers with the measures of its notes and queues them.
void UpdateGroup(CMidiNoteGroup& group) {
    group.Refresh();
    group.InvalidateMeasures();
}

// A voice byte that names no slot means "no voice".
int32_t SanitizedVoice(int32_t voice) {
    // Read passes the byte sign-extended, so 0xFF arrives as -1 and is kept as "no voice".
    return voice >= -1 && voice < CVerticalEventChunk::kVoiceCount ? voice : -1;
}

// Moves one chunk to a voice slot of its event and pins it there; false when there was nothing to do or the
// move was refused.
bool MoveOwnVoiceWithUndo(COperationTransaction* transaction, CDurationChunk* chunk, int32_t voice) {
    // Slot and pin must both match to skip the work: a chunk already in the slot but pinned
    // elsewhere still goes on to the pin step.
    if (voice == chunk->GetVoice() && voice == chunk->GetPermanentVoice())
        return false;
    CVerticalEventChunk* owner = chunk->GetVerticalEvent();
    if (!owner)
        return false;
    if (voice != chunk->GetVoice()) {
        if (IsRecording(transaction)) {
            if (!transaction->Add(std::make_unique<COpDurationChunkVoice>(chunk, voice)))
                return false;
        } else if (!SetDurationChunkVoice(chunk, voice)) {
            return false;
        }
    }
    // Reached only when the slot is right, so a refused move leaves the pins untouched.
    owner->SyncPermanentVoicesWithUndo(transaction, voice);
    return true;
}

} // namespace

int CDurationChunk::ClampNoteValue(int code) {
    return std::clamp(code, kMinNoteValue, kMaxNoteValue);
}

int CDurationChunk::ClampDots(int dots) {
    return std::clamp(dots, 0, kMaxDots);
}

int32_t CDurationChunk::GetNominalDuration(int code, int dots) {
    // Code 1 is the full breve and each further code halves it, so code 4 is an eighth of a breve,
    // a quarter note.
    int32_t step = kBreveDuration >> (ClampNoteValue(code) - 1);
    int32_t total = step;
    // Two dots at a time add a half and a quarter of the current step; an odd last dot adds one half.
    int remaining = ClampDots(dots);
    // With a step of 960 and three dots, the loop adds 480 and 240 and leaves a step of 240; the
    // odd dot then adds 120, giving 1800.
    for (; remaining >= 2; remaining -= 2) {
        total += step / 2 + step / 4;
        step /= 4;
    }
    if (remaining == 1)
        total += step / 2;
    return total;
}

int32_t CDurationChunk::ApplyTupletRatio(int32_t duration, int32_t actual, int32_t normal) {
    // A count of zero or below leaves the duration unscaled, which also rules out a division by
    // zero.
    if (actual <= 0 || normal <= 0)
        return duration;
    // Multiplying before dividing keeps precision, and 64 bits keep the product from overflowing:
    // 480 in a 3:2 triplet becomes 320.
    return ClampToInt32(int64_t(duration) * normal / actual);
}

CDurationChunk::CDurationChunk(uint32_t tag, int32_t id, int noteValue, int dots)
    : CChunk(tag, id), m_noteValue(noteValue), m_dots(dots) {}

CDurationChunk::~CDurationChunk() {
    // The playback groups queue their measures a last time before they go.
    if (m_fermataPartner)
        m_fermataPartner->InvalidateMeasures();
    RemoveVelocityPartner();
    ClearArticulationGroups();
    // The tuplets forget the chunk.
    while (!m_tuplets.empty())
        RemoveTuplet(m_tuplets.back());
    // The beam and its piece forget the chunk; the beam's pieces are rebuilt by whoever changes the score.
    if (m_beamPiece)
        m_beamPiece->ForgetStem(this);
    if (m_beam)
        m_beam->ForgetStem(this);
}

bool CDurationChunk::SetBeam(CBeamChunkData* beam) {
    if (beam == m_beam)
        return false;
    // The new pointer is in place before either beam is told, so a beam that calls back with the
    // same value stops at the equality test.
    CBeamChunkData* previous = m_beam;
    m_beam = beam;
    if (previous)
        previous->RemoveStem(this);
    if (beam)
        beam->AddStem(this);
    return true;
}

bool CDurationChunk::IsBeamStart() const {
    return m_beam && m_beam->GetFirstStem() == this;
}

// Splits the beams at this stem into those reaching its left and its right neighbour. The number
// of beams is the note value minus 4, so an eighth note (5) has one and a sixteenth (6) has two.
void CDurationChunk::GetPartialBeamCounts(int32_t& left, int32_t& right, bool noPartial) const {
    left = 0;
    right = 0;
    if (!m_beam)
        return;
    const CDurationChunk* previous = m_beam->GetPreviousStem(this);
    const CDurationChunk* next = m_beam->GetNextStem(this);
    const int32_t own = m_noteValue - 4;
    const int32_t before = previous ? previous->m_noteValue - 4 : 0;
    const int32_t after = next ? next->m_noteValue - 4 : 0;
    // A stem with more beams than both neighbours may carry a stub on one side. With 3 beams
    // between two single-beamed stems and side 0, left is 3 and right is 1; with noPartial both
    // are 1.
    if (own > before && own > after) {
        left = m_halfBeamSide != 0 || noPartial ? before : own;
        right = m_halfBeamSide != 1 || noPartial ? after : own;
    } else {
        // Otherwise each side shares what both stems have: 1 beam next to 2 gives 1.
        left = std::min(own, before);
        right = std::min(own, after);
    }
    // Nothing reaches past the ends of the beam, whatever the cases above chose.
    if (!previous)
        left = 0;
    if (!next)
        right = 0;
}

bool CDurationChunk::AddTuplet(CTupletChunkData* tuplet) {
    if (!tuplet || std::find(m_tuplets.begin(), m_tuplets.end(), tuplet) != m_tuplets.end())
        return false;
    // The list is extended before the tuplet is told, so a call back from the tuplet ends at the
    // duplicate test above.
    m_tuplets.push_back(tuplet);
    tuplet->AddChunk(this);
    return true;
}

bool CDurationChunk::RemoveTuplet(CTupletChunkData* tuplet) {
    auto found = std::find(m_tuplets.begin(), m_tuplets.end(), tuplet);
    if (found == m_tuplets.end())
        return false;
    // The entry goes before the tuplet is told, so a call back finds nothing to remove. The
    // destructor's loop also relies on this erase to reach an empty list.
    m_tuplets.erase(found);
    tuplet->RemoveChunk(this);
    return true;
}

CTupletChunkData* CDurationChunk::GetTupletAt(int i) const {
    return i >= 0 && size_t(i) < m_tuplets.size() ? m_tuplets[size_t(i)] : nullptr;
}

CMeasure* CDurationChunk::GetMeasure() const {
    return m_owner ? m_owner->GetMeasure() : nullptr;
}

int32_t CDurationChunk::GetPosition() const {
    return m_owner ? m_owner->GetPosition() : 0;
}

int32_t CDurationChunk::GetOnset() const {
    return m_owner ? m_owner->GetOnset() : 0;
}

// The event's onset moved forward by the same grace lead-in that GetDuration takes off the length.
int32_t CDurationChunk::GetLeadInOnset() const {
    return m_owner ? m_owner->GetOnset() - m_owner->GetGraceLeadIn() : 0;
}

bool CDurationChunk::AttachToVerticalEvent(CVerticalEventChunk* event) {
    if (!event)
        return false;
    // Attaching again to the same event succeeds without effect, while a chunk held by another
    // event is refused until it has been detached.
    if (m_owner == event)
        return true;
    if (m_owner)
        return false;
    // The owner is set before the event takes the chunk and is cleared again if the event refuses
    // it, so a failed attach leaves no link.
    m_owner = event;
    if (!event->TakeVoiceChunk(this, m_voiceIndex)) {
        m_owner = nullptr;
        return false;
    }
    // The playback groups are refreshed only now, since the chunk reaches its measure through the
    // owner.
    RefreshVelocityPartner();
    RefreshFermataPartner();
    return true;
}

// Clears the chunk's own links, then has the event give up the chunk. The caller receives the
// ownership, so dropping the result destroys this object; without an event the result is null.
std::unique_ptr<CDurationChunk> CDurationChunk::DetachFromVerticalEvent() {
    CVerticalEventChunk* owner = m_owner;
    m_owner = nullptr;
    m_voiceIndex = -1;
    return owner ? owner->RemoveVoiceChunk(this) : nullptr;
}

bool CDurationChunk::MoveToVerticalEventWithUndo(COperationTransaction* transaction,
                                                 CVerticalEventChunk* target) {
    if (!target || target == m_owner)
        return false;
    // The chunk takes whichever voice is free in the target, which need not be its present one.
    // With none free, nothing changes.
    const int32_t voice = target->FindFreeVoice();
    if (voice < 0)
        return false;
    if (IsRecording(transaction))
        return transaction->Add(std::make_unique<COpDurationChunkChangeVe>(target, this, voice));
    return MoveDurationChunkToEvent(this, target, voice);
}

void CDurationChunk::SetVoiceIndex(int32_t voice) {
    m_voiceIndex = voice;
    // The layout voice counts from 1 and 0 means unset, so slot 2 gives 3 once and later slot
    // changes keep it. A slot of -1 gives 0 and leaves it unset.
    if (m_layoutVoice == 0)
        m_layoutVoice = uint8_t(voice + 1);
}

bool CDurationChunk::SetPermanentVoiceWithUndo(COperationTransaction* transaction, int32_t voice) {
    // If the beam calls this method for its stems, those that already have the voice stop here and
    // do not start another round.
    if (voice == m_permanentVoice)
        return false;
    bool changed = true;
    if (IsRecording(transaction))
        changed = transaction->Add(std::make_unique<COpDurationChunkPermanentVoice>(this, voice));
    else
        SetPermanentVoice(voice);
    // The chords of a beam keep one permanent voice.
    if (changed && m_beam)
        m_beam->SetStemsPermanentVoiceWithUndo(transaction, voice);
    return changed;
}

int32_t CDurationChunk::ClearPermanentVoiceWithUndo(COperationTransaction* transaction) {
    // The old pin is saved before it is cleared, so the caller can put it back; -1 tells that
    // there was none.
    const int32_t previous = m_permanentVoice;
    if (previous == -1)
        return -1;
    SetPermanentVoiceWithUndo(transaction, -1);
    return previous;
}

void CDurationChunk::SetVoiceWithUndo(COperationTransaction* transaction, int32_t voice) {
    // Only real slots are accepted here: -1 is a valid pin but not a place to move to.
    if (voice < 0 || voice >= CVerticalEventChunk::kVoiceCount)
        return;
    // Ties and beam are followed only when this chunk itself moved or was newly pinned.
    if (!MoveOwnVoiceWithUndo(transaction, this, voice))
        return;
    // The chords tied into and out of a moved chord follow it, along the whole tie chain; a chord already in
    // the voice ends the walk there, and the visited set ends it on a chain that loops back.
    std::set<const CDurationChunk*> visited{this};
    std::vector<CDurationChunk*> moved{this};
    while (!moved.empty()) {
        // Ties are known only for a CStemChunk; for other kinds the walk ends at once and just the
        // beam step remains.
        const auto* chord = dynamic_cast<const CStemChunk*>(moved.back());
        moved.pop_back();
        if (!chord)
            continue;
        for (int32_t side : {0, 1}) {
            CStemChunk* tied = chord->GetTiedChord(side);
            // The chord is marked as visited before the move is tried, so a refused one is not
            // tried again. From the middle of a tied chain A-B-C, B moves A and C, and both then
            // find B visited.
            if (tied && visited.insert(tied).second && MoveOwnVoiceWithUndo(transaction, tied, voice))
                moved.push_back(tied);
        }
    }
    // The chords of a beam move together.
    if (m_beam)
        m_beam->SetStemsVoiceWithUndo(transaction, voice);
}

// Gives the chunk and its tremolo partner the same number of dots. The value is stored as passed;
// the length calculations clamp it.
void CDurationChunk::SetDots(int dots) {
    m_dots = dots;
    CDurationChunk* partner = GetTremoloPartner();
    const bool partnerChanged = partner && partner != this && partner->m_dots != dots;
    // Both chords have their new dots before any measure is retimed, so the times are computed
    // from final values.
    if (partnerChanged)
        partner->m_dots = dots;
    // The chunk's length changed, and with it the onsets of the events after it.
    if (CMeasure* measure = GetMeasure())
        RetimeMeasure(measure);
    // So did the partner's, which may lie in the next or the previous measure.
    if (CMeasure* other = partnerChanged ? partner->GetMeasure() : nullptr; other && other != GetMeasure())
        RetimeMeasure(other);
}

// Follows the tremolo partners and returns the last chunk that was given the code, or this one
// when no partner changed.
CDurationChunk* CDurationChunk::SetDurationValue(int code) {
    m_noteValue = code;
    CDurationChunk* reached = this;
    // Measures are gathered without duplicates and retimed after the walk, once each and with all
    // new values in place.
    std::vector<CMeasure*> measures;
    if (CMeasure* measure = GetMeasure())
        measures.push_back(measure);
    // Each step gives one more chunk the code, so the walk ends at the first chunk that already has it.
    for (CDurationChunk* partner = GetTremoloPartner(); partner && partner->m_noteValue != code;
         partner = partner->GetTremoloPartner()) {
        partner->m_noteValue = code;
        reached = partner;
        // A tremolo may join the last chord of a measure to the first of the next.
        if (CMeasure* measure = partner->GetMeasure();
            measure && std::find(measures.begin(), measures.end(), measure) == measures.end())
            measures.push_back(measure);
    }
    // As with the dots, the events after each changed chunk start elsewhere now.
    for (CMeasure* measure : measures)
        RetimeMeasure(measure);
    return reached;
}

void CDurationChunk::SetFermata(int value) {
    // The value is kept in a signed byte, so 200 is held as 127 instead of wrapping to a negative
    // number.
    m_fermata = int8_t(
        std::clamp(value, int(std::numeric_limits<int8_t>::min()), int(std::numeric_limits<int8_t>::max())));
    // The group has to queue its measures while it still exists, and the MIDI measure is
    // re-applied only after it is gone, so the result no longer includes it.
    if (m_fermata == 0 && m_fermataPartner) {
        m_fermataPartner->InvalidateMeasures();
        m_fermataPartner.reset();
        if (CMidiMeasure* measure = GetMeasure() ? GetMeasure()->GetMidiMeasure() : nullptr)
            measure->ApplyChanges(true);
        return;
    }
    RefreshFermataPartner();
}

void CDurationChunk::SetFermataPercentage(int percentage) {
    // The percentage is kept in an unsigned byte, so 300 is held as 255. Without a group the value
    // is only stored.
    m_fermataPercentage = uint8_t(std::clamp(percentage, 0, 255));
    if (m_fermataPartner) {
        UpdateGroup(*m_fermataPartner);
        if (CMidiMeasure* measure = GetMeasure() ? GetMeasure()->GetMidiMeasure() : nullptr)
            measure->ApplyChanges(true);
    }
}

// ---- Playback partners
// ----------------------------------------------------------------------------------------

void CDurationChunk::SetFermataPartner(std::unique_ptr<CMidiNoteGroup> partner) {
    if (partner.get() == m_fermataPartner.get())
        return;
    m_fermataPartner = std::move(partner);
    // The back link is made here, so a CMidiFermata handed in needs no separate SetChunk call.
    if (auto* fermata = dynamic_cast<CMidiFermata*>(m_fermataPartner.get()))
        fermata->SetChunk(this);
}

// Brings the group in line with m_fermata: zero drops it, any other value re-applies the existing
// group or makes a new one. Repeated calls therefore do not pile up groups.
void CDurationChunk::RefreshFermataPartner() {
    if (m_fermata == 0) {
        if (m_fermataPartner) {
            m_fermataPartner->InvalidateMeasures();
            m_fermataPartner.reset();
        }
        return;
    }
    if (m_fermataPartner) {
        UpdateGroup(*m_fermataPartner);
        return;
    }
    // The group is made where it can play: in a measure with a MIDI partner.
    if (GetMeasure() && GetMeasure()->GetMidiMeasure())
        SetFermataPartner(std::make_unique<CMidiFermata>());
}

// Takes the ownership but does not link the group to the chunk, unlike SetFermataPartner.
void CDurationChunk::SetVelocityPartner(std::unique_ptr<CMidiNoteGroup> partner) {
    if (partner.get() != m_velocityPartner.get())
        m_velocityPartner = std::move(partner);
}

void CDurationChunk::RemoveVelocityPartner() {
    if (!m_velocityPartner)
        return;
    m_velocityPartner->InvalidateMeasures();
    m_velocityPartner.reset();
}

void CDurationChunk::RefreshVelocityPartner() {
    if (!CanHoldNotes())
        return;
    // A program setting: the running program's store, else (no program runs) the document's.
    const CMeasure* measure = GetMeasure();
    const IPropertiesOwner* settings = GetMidiProgramSettings();
    if (!settings && measure)
        settings = measure->GetDocumentSettings();
    // When no settings store is found at all, the option counts as off and an existing group is
    // removed.
    if (!settings || !settings->GetSettingBool(kSettingVelocityAsModulation)) {
        RemoveVelocityPartner();
        return;
    }
    // An existing group is reused. A new one gets its chunk before UpdateGroup below, because it
    // registers with the measures of that chunk's notes.
    if (!m_velocityPartner) {
        auto group = std::make_unique<CMidiVelocityAsMod>();
        group->SetChunk(this);
        m_velocityPartner = std::move(group);
    }
    UpdateGroup(*m_velocityPartner);
}

CMidiArticulationGroup* CDurationChunk::GetArticulationGroup(int i) const {
    return i >= 0 && i < GetArticulationGroupCount() ? m_articulationGroups[size_t(i)].get() : nullptr;
}

CMidiArticulationGroup* CDurationChunk::AddArticulationGroup(std::unique_ptr<CMidiArticulationGroup> group) {
    if (!group)
        return nullptr;
    // The raw pointer is taken first, since the smart pointer is empty after the move.
    CMidiArticulationGroup* added = group.get();
    m_articulationGroups.push_back(std::move(group));
    added->SetChunk(this);
    return added;
}

// Hands the group to the caller, or null when it is not in the list. Unlike
// ClearArticulationGroups, it does not invalidate the group's measures.
std::unique_ptr<CMidiArticulationGroup> CDurationChunk::TakeArticulationGroup(CMidiArticulationGroup* group) {
    auto found = std::find_if(m_articulationGroups.begin(), m_articulationGroups.end(),
                              [group](const auto& held) { return held.get() == group; });
    if (found == m_articulationGroups.end())
        return nullptr;
    std::unique_ptr<CMidiArticulationGroup> taken = std::move(*found);
    m_articulationGroups.erase(found);
    return taken;
}

void CDurationChunk::ClearArticulationGroups() {
    // Taken out of the list first: a dying group must not find itself listed.
    std::vector<std::unique_ptr<CMidiArticulationGroup>> groups = std::move(m_articulationGroups);
    m_articulationGroups.clear();
    for (auto& group : groups) {
        // The measures are queued while the group is alive, and each group is destroyed before the
        // next is handled.
        group->InvalidateMeasures();
        group.reset();
    }
}

void CDurationChunk::RecreateArticulationGroups(const CStemArticulations& record) {
    CreateArticulationGroups(this, record);
    // Without a MIDI measure only the groups are made. Otherwise the measure is marked before it
    // is applied, so the update finds it changed.
    if (CMidiMeasure* measure = GetMeasure() ? GetMeasure()->GetMidiMeasure() : nullptr) {
        measure->MarkChanged(false);
        measure->ApplyChanges(true);
    }
}

// Only marks the MIDI measure; unlike RecreateArticulationGroups, it does not apply the change.
void CDurationChunk::MarkPlaybackMeasureChanged() {
    if (CMidiMeasure* measure = GetMeasure() ? GetMeasure()->GetMidiMeasure() : nullptr)
        measure->MarkChanged(false);
}

int32_t CDurationChunk::GetDuration(bool raw) const {
    // Nested tuplets scale one after the other, each step rounding toward zero: 960 in a 3:2 group
    // becomes 640, and a further 5:4 makes it 512.
    int64_t total = GetNominalDuration(m_noteValue, m_dots);
    for (const CTupletChunkData* tuplet : m_tuplets)
        total = ApplyTupletRatio(ClampToInt32(total), tuplet->GetActual(), tuplet->GetNormal());
    if (IsInTremolo())
        total /= 2;
    // A grace chunk counts a third of its length. This return comes before the raw test, so raw
    // makes no difference to it and no lead-in or deduction is taken off.
    if (IsGrace())
        return ClampToInt32(total / 3);
    if (raw)
        return ClampToInt32(total);
    // The event's grace notes take their time from the chunk, so only the raw length still
    // includes the lead-in.
    const int64_t leadIn = m_owner ? m_owner->GetGraceLeadIn() : 0;
    return ClampToInt32(total - leadIn - m_timeDeduction);
}

// The length for a caller that uses its own number of units per quarter. Tuplets and tremolo count
// as in GetDuration, but grace state, lead-in and time deduction do not.
int32_t CDurationChunk::GetDurationScaled(int32_t unitPerQuarter) const {
    const int code = ClampNoteValue(m_noteValue);
    // With 480 units per quarter, one code below kQuarter gives 960 and two codes above it give
    // 120. The shift is done in 64 bits so that long values do not overflow.
    int64_t step = code < kEighth ? int64_t(unitPerQuarter) << (kQuarter - code)
                                  : int64_t(unitPerQuarter) >> (code - kQuarter);
    int64_t total = step;
    int remaining = ClampDots(m_dots);
    for (; remaining >= 2; remaining -= 2) {
        total += step / 2 + step / 4;
        step /= 4;
    }
    if (remaining == 1)
        total += step / 2;
    for (const CTupletChunkData* tuplet : m_tuplets)
        total = ApplyTupletRatio(ClampToInt32(total), tuplet->GetActual(), tuplet->GetNormal());
    if (IsInTremolo())
        total /= 2;
    return ClampToInt32(total);
}

int32_t CDurationChunk::GetSubdivision() const {
    const int code = ClampNoteValue(m_noteValue);
    // Parts per quarter: values of a quarter or longer count as 1, an eighth as 2. A dot doubles
    // that, so a dotted eighth in a triplet gives 2 * 2 * 3 = 12.
    const int32_t parts = code <= kQuarter ? 1 : 1 << (code - kQuarter);
    int64_t subdivision = int64_t(parts) << ClampDots(m_dots);
    // Every tuplet multiplies by its actual count; a count below 1 scales nothing.
    for (const CTupletChunkData* tuplet : m_tuplets) {
        if (tuplet->GetActual() > 0)
            subdivision = std::min<int64_t>(subdivision * tuplet->GetActual(), INT32_MAX);
    }
    return int32_t(subdivision);
}

bool CDurationChunk::GetTupletRatio(int32_t& actual, int32_t& normal, int32_t& kind) const {
    // On false the three outputs are left untouched, so callers must test the result first.
    if (m_tuplets.empty() && !IsInTremolo())
        return false;
    int64_t actualProduct = 1;
    int64_t normalProduct = 1;
    // Nested ratios multiply: 3:2 inside 5:4 gives 15:8.
    for (const CTupletChunkData* tuplet : m_tuplets) {
        actualProduct = std::min<int64_t>(actualProduct * tuplet->GetActual(), INT32_MAX);
        normalProduct = std::min<int64_t>(normalProduct * tuplet->GetNormal(), INT32_MAX);
    }
    // Doubling the actual count matches the halving in GetDuration, so 15:8 in a tremolo becomes
    // 30:8.
    if (IsInTremolo())
        actualProduct = std::min<int64_t>(actualProduct * 2, INT32_MAX);
    actual = ClampToInt32(actualProduct);
    normal = ClampToInt32(normalProduct);
    kind = 2;
    return true;
}

int32_t CDurationChunk::GetParam(int32_t index) const {
    switch (index) {
    case ParamDots:
        return m_dots;
    case ParamLayoutVoice:
        return m_layoutVoice;
    case ParamNoteValue:
        return m_noteValue;
    case ParamFermata:
        return m_fermata;
    case ParamFermataPercentage:
        return m_fermataPercentage;
    default:
        // An unknown index reads as 0, which cannot be told from a real value of 0.
        return 0;
    }
}

// Dots, note value and fermata values go through their setters, so retiming and playback updates
// happen here too. The layout voice is only stored.
void CDurationChunk::SetParam(int32_t index, int32_t value) {
    switch (index) {
    case ParamDots:
        SetDots(value);
        break;
    case ParamLayoutVoice:
        m_layoutVoice = uint8_t(value);
        break;
    case ParamNoteValue:
        SetDurationValue(value);
        break;
    case ParamFermata:
        SetFermata(value);
        break;
    case ParamFermataPercentage:
        SetFermataPercentage(value);
        break;
    default:
        break;
    }
}

void CDurationChunk::SetParamWithUndo(COperationTransaction* transaction, int32_t index, int32_t value) {
    if (IsRecording(transaction))
        transaction->Add(std::make_unique<COpStemParamChg>(this, index, value));
    else
        SetParam(index, value);
}

void CDurationChunk::SetFermataWithUndo(COperationTransaction* transaction, int32_t value) {
    SetParamWithUndo(transaction, ParamFermata, value);
}

void CDurationChunk::SetDurationValueWithUndo(COperationTransaction* transaction, int32_t code) {
    SetParamWithUndo(transaction, ParamNoteValue, code);
}

void CDurationChunk::SetDotsWithUndo(COperationTransaction* transaction, int32_t dots, bool relative) {
    // The sum is made in 64 bits so that a large step cannot wrap before the clamp. With one dot,
    // a relative -3 gives -2 and ends as 0.
    int64_t count = relative ? int64_t(m_dots) + dots : dots;
    count = std::clamp<int64_t>(count, 0, kMaxDots);
    if (!IsRecording(transaction)) {
        SetParam(ParamDots, int32_t(count));
        return;
    }
    // The operation is bracketed under its own label, which SetParamWithUndo does not do.
    transaction->Begin(kLabelChangeDots);
    transaction->Add(std::make_unique<COpStemParamChg>(this, ParamDots, int32_t(count)));
    transaction->End();
}

void CDurationChunk::SetLayoutVoiceWithUndo(COperationTransaction* transaction, int32_t voice) {
    // The value is cut to a byte up front, so the operation carries the same number that SetParam
    // will store.
    SetParamWithUndo(transaction, ParamLayoutVoice, uint8_t(voice));
}

void CDurationChunk::SetHiddenWithUndo(COperationTransaction* transaction, bool hidden) {
    if (!IsRecording(transaction)) {
        SetHidden(hidden);
        return;
    }
    transaction->Begin(kLabelChangeVisibility);
    transaction->Add(std::make_unique<COpHideDurationChunk>(this, hidden));
    transaction->End();
}

void CDurationChunk::PasteCopy(CVerticalEventChunk* /*target*/, int32_t /*voice*/,
                               COperationTransaction* /*transaction*/, PasteMap& /*pasteMap*/,
                               int32_t /*flags*/) {}

void CDurationChunk::LayoutHorizontally(CChunkHitRectPool& /*pool*/, int32_t /*parentIndex*/,
                                        int32_t /*headWidth*/, int32_t /*xOffset*/,
                                        std::vector<int32_t>& /*hitRects*/) {}

void CDurationChunk::DrawAttachments(CScorePainter& /*painter*/, int32_t /*staff*/) {}

bool CDurationChunk::IsHighlighted() const {
    return CChunk::IsHighlighted() || (m_owner && m_owner->IsHighlighted());
}

void CDurationChunk::SetPendingOwnerId(int32_t id) {
    // Row 0 must exist before it is indexed below. It holds just the owner's id, and a second call
    // replaces the id.
    if (PendingReferences().size() != 3)
        PrepareReferences();
    PendingRow& row = PendingReferences()[0];
    if (row.empty())
        row.push_back(id);
    else
        row[0] = id;
}

int32_t CDurationChunk::GetPendingOwnerId() const {
    const auto& rows = PendingReferences();
    return !rows.empty() && !rows[0].empty() ? rows[0][0] : 0;
}

// The fields come in the order WriteBody writes them. They are filled directly, not through the
// setters, so loading neither retimes measures nor builds playback groups.
void CDurationChunk::Read(CZudReader& reader) {
    CChunk::Read(reader);
    SetPendingOwnerId(int32_t(reader.ReadU32()));
    // The byte is taken as signed so that 0xFF means -1, and a field the record ends before keeps
    // its present value.
    if (reader.FieldFits(1))
        m_voiceIndex = SanitizedVoice(int8_t(reader.ReadU8()));
    if (reader.FieldFits(1))
        m_permanentVoice = SanitizedVoice(int8_t(reader.ReadU8()));
    reader.ReadBE(m_noteValue, 2);
    reader.ReadBE(m_dots, 1);
    reader.ReadField(m_layoutVoice);
    reader.ReadField(m_fermata);
    reader.ReadField(m_fermataPercentage);
    if (reader.FieldFits(1))
        SetHidden(reader.ReadU8() != 0);
    m_recogRect.Read(reader);
}

void CDurationChunk::ResolveReference(CScoreObject* object) {
    if (!object || object->GetTag() != kVerticalEventTag || object->GetId() != GetPendingOwnerId())
        return;
    auto* event = dynamic_cast<CVerticalEventChunk*>(object);
    // The event must already list this chunk. An id match alone does not set the owner, so the two
    // sides cannot disagree.
    if (event && event->IndexOfVoiceChunk(this) >= 0)
        m_owner = event;
}

void CDurationChunk::WriteBody(CZudWriter& writer, bool selectionOnly) {
    (void)selectionOnly;
    // Id 0 stands for a chunk without an event, the same value GetPendingOwnerId gives when
    // nothing is stored.
    writer.WriteU32(uint32_t(m_owner ? m_owner->GetId() : 0));
    // A voice of -1 goes out as 0xFF, which Read turns back into -1.
    writer.WriteU8(uint8_t(int8_t(m_voiceIndex)));
    writer.WriteU8(uint8_t(int8_t(m_permanentVoice)));
    // Values set in memory beyond their fields are written at the field's limit, never wrapped.
    writer.WriteU16(uint16_t(std::clamp(m_noteValue, 0, 0xFFFF)));
    writer.WriteU8(uint8_t(std::clamp(m_dots, 0, 0xFF)));
    writer.WriteU8(m_layoutVoice);
    writer.WriteU8(uint8_t(m_fermata));
    writer.WriteU8(m_fermataPercentage);
    writer.WriteU8(IsHidden() ? 1 : 0);
    m_recogRect.Write(writer);
}

// Goes through the undo methods so that a recording transaction covers each of these fields. The
// note value is not among them.
void CDurationChunk::RecordDefaultPropertiesWithUndo(COperationTransaction* transaction) {
    SetDotsWithUndo(transaction, 0, false);
    SetLayoutVoiceWithUndo(transaction, 0);
    SetFermataWithUndo(transaction, 0);
    SetParamWithUndo(transaction, ParamFermataPercentage, kDefaultFermataPercentage);
    SetHiddenWithUndo(transaction, false);
    // The re-created chunk has no permanent voice; recording the clearing gives it back its pin.
    ClearPermanentVoiceWithUndo(transaction);
}

// Appends to the list without clearing it, so notes of several chunks can be gathered in one
// vector. Chunks that are neither kind of stem add nothing, and the pointers stay owned by their
// chords.
void CDurationChunk::AddNotesTo(std::vector<CNoteBaseChunk*>& notes) const {
    if (const auto* chord = dynamic_cast<const CStemChunk*>(this)) {
        for (int i = 0; i < chord->GetNoteCount(); ++i)
            if (CNoteChunk* note = chord->GetNoteAt(i))
                notes.push_back(note);
    } else if (const auto* tab = dynamic_cast<const CTabulatureStemChunk*>(this)) {
        for (int i = 0; i < tab->GetNoteCount(); ++i)
            if (CTabulatureNoteChunk* note = tab->GetNoteAt(i))
                notes.push_back(note);
    }
}

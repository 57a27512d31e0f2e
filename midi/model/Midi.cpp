/*
 * Keeps a MIDI sequence together: its ordered parts, resolution, default tempo, play range, styles
 * and link to playback. One list owns the parts, and each part carries its own index and first
 * track number, which inserting and removing renew, so finding a part's place needs no search.
 * Questions about measures and beats go to the first part, whose first track is also the conductor
 * track. Selection, marking, sorting and style calls are handed down part by part. Playback runs
 * through one transport per sequence, bound to a controller that other sequences use too, so the
 * state queries first check whose transport the controller holds.
 */
#include "midi/model/Midi.h"
#include "midi/model/MidiStyle.h"
#include "midi/model/MidiStylesGroup.h"

#include <algorithm>

#include "midi/model/MidiChangeSet.h"
#include "midi/model/MidiHints.h"
#include "midi/model/MidiInstrument.h"
#include "midi/model/MidiInstrumentList.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiMetaEvents.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiScoreBuilder.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/playback/MidiDeviceManager.h"
#include "midi/playback/MidiPlayback.h"
#include "midi/playback/MidiTransport.h"
#include "midi/playback/sampler/NativeSoundsPlayer.h"
#include "platform/Arithmetic.h"
#include "score/structure/Score.h"
#include "score/undo/MidiStructureOperation.h"
#include "score/undo/OperationTransaction.h"

namespace {

constexpr int32_t kFullLevel = 0xFFFF;

} // namespace

CMidi::CMidi() : CMidiRangeSelectionObject(-1) {
    m_leftLevels.fill(kFullLevel);
    m_rightLevels.fill(kFullLevel);
}

CMidi::~CMidi() {
    // Playback lets go of this sequence first: a playing transport stops while the parts still exist, and a
    // preview through one of its instruments ends.
    ReleaseTransport();
    // The controller is looked up and may be absent, in which case there is no preview to end.
    if (CMidiPlayback* playback = FindMidiPlayback())
        playback->EndPreviewFor(this);
    // The parts first (a filed default tempo dies with its measure), then an unfiled default tempo.
    while (!m_parts.empty())
        RemovePart(m_parts.front().get()).reset();
    // A default tempo still known at this point did not go with a measure. Its link back is cut
    // and m_defaultTempo cleared before it is destroyed, so a call to ForgetDefaultTempo on the
    // way finds no match and leaves the owning pointer alone.
    if (m_defaultTempo)
        m_defaultTempo->SetOwnerSequence(nullptr);
    m_defaultTempo = nullptr;
    m_unfiledDefaultTempo.reset();
    ReleaseCounterpart();
}

void CMidi::SetDocument(CDocumentContext* document) {
    StopIfPlaying();
    // Set before the parts go: RemoveAllParts may create a new default tempo, whose id comes from
    // this document's counter.
    m_document = document;
    RemoveAllParts();
    // Assigned directly, since no part is left whose tracks would need redistributing.
    m_resolution = kDefaultResolution;
}

CScore* CMidi::GetScore() const {
    return dynamic_cast<CScore*>(GetCounterpart());
}

void CMidi::RelayoutScore() {
    if (CScore* score = GetScore())
        score->Relayout(nullptr);
}

// Links the sequence to a score and rebuilds its parts from it; the score already linked changes
// nothing, and null only cuts the link, leaving the parts in place.
void CMidi::AttachToScore(CScore* score) {
    StopIfPlaying();
    if (score == GetScore())
        return;
    // The link comes before SetDocument, because a default tempo created while the old parts are
    // removed takes its rate from the linked score. The native player choice comes last, as it is
    // passed on to the instruments of the parts just built.
    SetCounterpart(score);
    if (!score)
        return;
    SetDocument(score->GetDocument());
    score->CopyVolumesToMidi(this);
    SetMidiBuildEnabled(true);
    BuildMidiFromScore(score, this);
    // The sequence plays through the sampled-sound player exactly while that output is open.
    SetUseNativePlayer(GetNativeSoundsPlayer() != nullptr);
}

ObjectIdCounter* CMidi::GetIdCounter() const {
    return m_document ? m_document->GetIdCounter() : nullptr;
}

int32_t CMidi::NewObjectId() {
    return TakeNextObjectId(GetIdCounter());
}

COperationTransaction* CMidi::GetTransaction() const {
    return m_document ? m_document->GetTransaction() : nullptr;
}

bool CMidi::HasPerTrackView() const {
    return m_document && m_document->HasPerTrackView();
}

void CMidi::UpdateViews(int32_t hint, CMidiHint* data) const {
    if (m_document)
        m_document->UpdateMidiViews(hint, data);
}

// ---- Instruments

CMidiInstrumentList* CMidi::GetInstrumentList() const {
    // The document's list comes first; the sequence's own one serves when there is no document or
    // the document has none. The result can still be null, which callers check.
    if (m_document) {
        if (CMidiInstrumentList* list = m_document->GetInstrumentList())
            return list;
    }
    return m_ownInstruments;
}

CMidiInstrument* CMidi::CreateInstrument() {
    CMidiInstrumentList* list = GetInstrumentList();
    return list ? list->CreateInstrument() : nullptr;
}

// Gives a new instrument the starting settings for a channel, or null when there is no list to
// create it in.
CMidiInstrument* CMidi::CreateChannelInstrument(int32_t channel) {
    CMidiInstrument* instrument = CreateInstrument();
    if (!instrument)
        return nullptr;
    instrument->SetProgram(0);
    instrument->SetTransposition(0);
    // The first active output device of the device manager; without a manager or an active device, device 0.
    const CMidiDeviceManager* manager = GetMidiDeviceManagerIfAny();
    // A negative answer from the manager means no active device and becomes device 0.
    instrument->SetDevice(manager ? std::max(manager->GetFirstActiveDevice(), 0) : 0);
    // Only the low four bits count, so channel 16 becomes 0 and 25 becomes 9. Channel 9, counted
    // from 0, is the percussion channel of General MIDI.
    instrument->SetChannel(uint8_t(channel & 0x0F));
    instrument->SetPercussion((channel & 0x0F) == 9);
    instrument->SetUseNativePlayer(true);
    return instrument;
}

// ---- Parts and tracks

CMidiPart* CMidi::GetPart(int i) const {
    return i >= 0 && i < GetPartCount() ? m_parts[size_t(i)].get() : nullptr;
}

int CMidi::IndexOfPart(const CMidiPart* part) const {
    if (!part)
        return -1;
    // The part's stored index is only a hint, confirmed against the list: a part of another
    // sequence, or a removed one whose index was set back to 0, finds a different part or none in
    // that slot and gives -1.
    int index = part->GetPartIndex();
    return GetPart(index) == part ? index : -1;
}

CMidiPart* CMidi::FindPartById(int32_t id) const {
    for (const auto& part : m_parts) {
        if (part->GetId() == id)
            return part.get();
    }
    return nullptr;
}

// Null starts the walk at the first part. The last part and a part not listed here both give null,
// so a loop over the parts ends by itself.
CMidiPart* CMidi::GetNextPart(const CMidiPart* part) const {
    if (!part)
        return GetPart(0);
    int index = IndexOfPart(part);
    return index >= 0 ? GetPart(index + 1) : nullptr;
}

CMidiPart* CMidi::GetPrevPart(const CMidiPart* part) const {
    if (!part)
        return GetPart(GetPartCount() - 1);
    int index = IndexOfPart(part);
    return index > 0 ? GetPart(index - 1) : nullptr;
}

// Walks the tracks across part borders: after a part's last track comes track 0 of the next part.
// Null, or a track without a part, starts at the sequence's first track.
CMidiTrack* CMidi::GetNextTrack(const CMidiTrack* track) const {
    CMidiPart* part = track ? track->GetPart() : nullptr;
    if (!part) {
        CMidiPart* first = GetPart(0);
        return first ? first->GetTrack(0) : nullptr;
    }
    int index = part->GetTrackIndex(track);
    if (index < 0)
        return nullptr;
    if (CMidiTrack* next = part->GetTrack(index + 1))
        return next;
    CMidiPart* nextPart = GetNextPart(part);
    return nextPart ? nextPart->GetTrack(0) : nullptr;
}

// The mirror of GetNextTrack: null starts at the last track of the last part, and track 0 of a
// part leads to the last track of the part before.
CMidiTrack* CMidi::GetPrevTrack(const CMidiTrack* track) const {
    CMidiPart* part = track ? track->GetPart() : nullptr;
    if (!part) {
        CMidiPart* last = GetPart(GetPartCount() - 1);
        return last ? last->GetTrack(last->GetTrackCount() - 1) : nullptr;
    }
    int index = part->GetTrackIndex(track);
    if (index < 0)
        return nullptr;
    if (index > 0)
        return part->GetTrack(index - 1);
    CMidiPart* previous = GetPrevPart(part);
    return previous ? previous->GetTrack(previous->GetTrackCount() - 1) : nullptr;
}

// Renews index and first track number from the given part on, trusting the numbers of the part
// before it. Track numbers run through the whole sequence: parts with 2, 3 and 1 tracks start at
// 0, 2 and 5.
void CMidi::RenumberParts(int from) {
    from = std::max(from, 0);
    int number = 0;
    if (CMidiPart* previous = GetPart(from - 1))
        number = previous->m_firstTrackNumber + previous->GetTrackCount();
    for (int i = from; i < GetPartCount(); ++i) {
        CMidiPart* part = m_parts[size_t(i)].get();
        part->m_partIndex = i;
        part->m_firstTrackNumber = number;
        number += part->GetTrackCount();
    }
}

// Takes the part over and tells the views. A refused part is destroyed with the argument, except
// one that is already listed, whose owner keeps it.
bool CMidi::InsertPart(int index, std::unique_ptr<CMidiPart> part) {
    if (!part)
        return false;
    // Being listed is what counts, not m_midi alone: a part can point to a sequence before it has
    // been inserted there.
    if (part->m_midi && part->m_midi->IndexOfPart(part.get()) >= 0) {
        // Listed (and owned) by a sequence already: leave it there.
        (void)part.release();
        return false;
    }
    // An index equal to the part count is valid and appends.
    if (index < 0 || index > GetPartCount())
        return false;
    StopIfPlaying();
    part->m_midi = this;
    // Kept as a plain pointer, because the move into the list empties the argument and the hint
    // still needs the part.
    CMidiPart* inserted = part.get();
    m_parts.insert(m_parts.begin() + index, std::move(part));
    RenumberParts(index);
    CMidiPartInsertHint hint(inserted);
    UpdateViews(kHintPartInserted, &hint);
    return true;
}

// Creates a part at the index, or returns null when the index is out of range. InsertPart has
// already sent the insertion hint when the part is reset to a single track.
CMidiPart* CMidi::NewPart(int index) {
    auto part = std::make_unique<CMidiPart>(NewObjectId(), this);
    CMidiPart* created = part.get();
    if (!InsertPart(index, std::move(part)))
        return nullptr;
    created->ResetToSingleTrack();
    return created;
}

// Takes the part out and hands it to the caller, who destroys it by dropping the result. Null for
// a part that is not in this sequence.
std::unique_ptr<CMidiPart> CMidi::RemovePart(CMidiPart* part) {
    int index = IndexOfPart(part);
    if (index < 0)
        return nullptr;
    CMidiPartRemoveHint hint(part, part->GetId());
    // The views hear twice: first while the part is still listed, then when it is out and the rest
    // renumbered. The part is alive both times, held by the list or by the local pointer.
    UpdateViews(kHintPartRemoving, &hint);
    std::unique_ptr<CMidiPart> removed = std::move(m_parts[size_t(index)]);
    m_parts.erase(m_parts.begin() + index);
    RenumberParts(index);
    UpdateViews(kHintPartRemoved, &hint);
    // No longer listed, the part must not reach back into a sequence that may die before it.
    removed->m_midi = nullptr;
    removed->m_partIndex = 0;
    removed->m_firstTrackNumber = 0;
    return removed;
}

void CMidi::RemoveAllParts() {
    while (!m_parts.empty())
        RemovePart(m_parts.front().get()).reset();
    // A default tempo filed in a measure is lost with its part, so a new one is made if needed.
    // With no parts left, the sequence itself holds it.
    EnsureDefaultTempo();
}

CMidiTrack* CMidi::GetConductorTrack() const {
    CMidiPart* first = GetPart(0);
    return first ? first->GetTrack(0) : nullptr;
}

// Leaves at most the given part with a drum track. Null removes the drum tracks of the whole
// sequence.
void CMidi::SetDrumPart(CMidiPart* part) {
    for (const auto& other : m_parts) {
        if (other.get() == part)
            continue;
        if (CMidiTrack* drum = other->GetDrumTrackIfAny())
            other->RemoveTrack(drum).reset();
    }
    // A part from elsewhere gets no drum track, though the parts here have lost theirs by then.
    if (part && IndexOfPart(part) >= 0)
        part->GetDrumTrack();
}

// ---- Time

void CMidi::SetResolutionValue(int32_t ticksPerQuarter) {
    if (ticksPerQuarter < 1 || ticksPerQuarter == m_resolution)
        return;
    // The parts are told the old value because the member already holds the new one by the time
    // they redistribute their tracks.
    int32_t old = m_resolution;
    m_resolution = ticksPerQuarter;
    for (const auto& part : m_parts)
        part->RedistributeAllTracks(old);
}

// Changes the resolution directly or as a recorded operation. An unchanged value counts as
// success; one below 1 is refused.
bool CMidi::SetResolution(COperationTransaction* transaction, int32_t ticksPerQuarter) {
    if (ticksPerQuarter < 1)
        return false;
    if (ticksPerQuarter == m_resolution)
        return true;
    if (!GetScore()) {
        // Every part keeps covering its events: systems are appended while the systems, measured at the new
        // resolution, end before the part's present end.
        for (const auto& part : m_parts) {
            // Suppose two systems of four quarters at resolution 480, so the part ends at 3840. At
            // 240 they measure 960 each and cover 1920, so two more systems are added to reach
            // 3840 again.
            int64_t end = part->GetEndTick();
            int64_t covered = 0;
            int64_t lastLength = 0;
            for (int i = 0; i < part->GetSystemCount(); ++i) {
                lastLength = part->GetSystem(i)->GetSignatureLength(ticksPerQuarter);
                covered += lastLength;
            }
            // The system cap bounds the loop, and a refused extension ends it early.
            for (int guard = 0; covered < end && part->GetSystemCount() < CMidiPart::kMaxSystems; ++guard) {
                if (!part->ExtendToTick(transaction, part->GetEndTick(), false))
                    break;
                // A new system is counted with the length of the last one, and as at least one
                // tick, so that a part with no measured length still makes progress.
                covered += std::max<int64_t>(lastLength, 1);
            }
        }
    }
    // The leading :: is needed: inside the class, the plain name would find the member
    // IsRecording, which tells about playback. While the transaction records, the new value is
    // left to the added operation.
    if (::IsRecording(transaction))
        return transaction->Add(std::make_unique<COpMidiDivisionChg>(this, ticksPerQuarter));
    SetResolutionValue(ticksPerQuarter);
    return true;
}

int32_t CMidi::GetEndTick() const {
    int32_t end = 0;
    for (const auto& part : m_parts)
        end = std::max(end, part->GetEndTick());
    return end;
}

// Counts measures by the first part's meter up to the end of the longest part. A started measure
// counts in full: an end at measure 4, beat 0, tick 0 gives 4, while measure 4, beat 2 gives 5.
int32_t CMidi::GetMeasureCount() const {
    CMidiPart* first = GetPart(0);
    if (!first)
        return 0;
    int32_t measure = 0;
    int32_t beat = 0;
    int32_t tick = 0;
    first->TickToMeasureBeat(GetEndTick(), measure, beat, tick);
    return measure + (beat > 0 || tick > 0 ? 1 : 0);
}

void CMidi::TickToMeasureBeat(int32_t tick, int32_t& measure, int32_t& beat, int32_t& tickInBeat) const {
    // Cleared first, so the caller gets zeros when there is no part.
    measure = beat = tickInBeat = 0;
    if (CMidiPart* first = GetPart(0))
        first->TickToMeasureBeat(tick, measure, beat, tickInBeat);
}

int32_t CMidi::MeasureBeatToTick(int32_t measure, int32_t beat, int32_t tick) const {
    CMidiPart* first = GetPart(0);
    return first ? first->MeasureBeatToTick(measure, beat, tick) : 0;
}

std::string CMidi::FormatTime(int32_t tick) const {
    CMidiPart* first = GetPart(0);
    return first ? first->FormatTime(tick) : std::string();
}

int32_t CMidi::ParseTime(const std::string& text) const {
    CMidiPart* first = GetPart(0);
    return first ? first->ParseTickText(text) : 0;
}

// Code 1 is eight quarters, code 2 a whole note, and each further code halves the value. At
// resolution 480, code 2 gives 1920, code 4 gives 480 and code 9 gives 15. Division rounds down,
// so short values at a low resolution can come out as 0.
int32_t CMidi::NoteValueTicks(int32_t code) const {
    if (code < 1 || code > 9)
        return 0;
    if (code == 1)
        return ClampToInt32(int64_t(m_resolution) * 8);
    return ClampToInt32(int64_t(m_resolution) * 4 / (int64_t(1) << (code - 2)));
}

// Uses the default tempo for the whole span; tempo changes within the piece play no part.
int32_t CMidi::TicksToMilliseconds(int32_t ticks) const {
    int32_t tempo = m_defaultTempo ? m_defaultTempo->GetTempo() : CMidiTempo::kDefaultTempo;
    return MidiTicksToMs(m_resolution, ticks, tempo);
}

int32_t MidiTicksToMs(int32_t ticksPerQuarter, int32_t ticks, int32_t microsecondsPerQuarter) {
    if (ticksPerQuarter < 1)
        return 0;
    // The product is formed in 64 bits, since it easily passes the 32-bit range. 960 ticks at
    // resolution 480 and 600000 microseconds per quarter make 1200000 microseconds, so 1200 ms.
    return ClampToInt32(int64_t(ticks) * microsecondsPerQuarter / ticksPerQuarter / 1000);
}

// ---- Default tempo

void CMidi::ForgetDefaultTempo(const CMidiTempo* tempo) {
    // Only the addresses are compared, so the tempo itself is not touched. The owning pointer lets
    // go without deleting, which leaves the object's end to the caller.
    if (tempo && tempo == m_defaultTempo) {
        m_defaultTempo = nullptr;
        if (m_unfiledDefaultTempo.get() == tempo)
            (void)m_unfiledDefaultTempo.release();
    }
}

// Makes sure a default tempo exists and, with a score, sits in the conductor track's first
// measure. m_defaultTempo only points to it; the owner is either m_unfiledDefaultTempo or the
// measure, and the steps below pass it on so that the two never hold it together.
void CMidi::EnsureDefaultTempo() {
    CScore* score = GetScore();
    if (!m_defaultTempo) {
        // The score's default tempo (quarter = 100 without score), as microseconds per quarter.
        int32_t unit = 4;
        int32_t dots = 0;
        int32_t rate = 100;
        if (score)
            score->GetDefaultTempo(unit, dots, rate);
        auto tempo = std::make_unique<CMidiTempo>(NewObjectId());
        int32_t quarterBpm = TempoToQuarterBpm(unit, dots, rate);
        // 100 quarters per minute become 600000 microseconds per quarter. The test keeps a rate of
        // 0 from being divided by.
        tempo->SetTempo(quarterBpm > 0 ? 60000000 / quarterBpm : 0);
        tempo->SetOwnerSequence(this);
        m_defaultTempo = tempo.get();
        m_unfiledDefaultTempo = std::move(tempo);
    }
    if (!score)
        return;
    // A linked sequence files the default tempo at tick 0 of the conductor measure, which then owns it.
    CMidiTrack* conductor = GetConductorTrack();
    CMidiMeasure* conductorMeasure = conductor ? conductor->GetFirstMeasure() : nullptr;
    CMidiTempo* tempo = m_defaultTempo;
    std::unique_ptr<CMidiTrackEvent> taken;
    // A tempo filed in some other measure is taken out before its times change; from here the
    // local pointer owns it.
    if (tempo->GetMeasure() && tempo->GetMeasure() != conductorMeasure)
        taken = tempo->GetMeasure()->RemoveEvent(tempo);
    tempo->SetTimes(0, 0);
    if (!conductorMeasure) {
        // Nowhere to file it: the sequence keeps it.
        if (taken) {
            (void)taken.release();
            m_unfiledDefaultTempo.reset(tempo);
        }
        return;
    }
    if (tempo->GetMeasure() == conductorMeasure) {
        // Already in the right measure, but its times were just set to 0, so it is sorted in
        // again.
        conductorMeasure->InsertEventSorted(tempo, nullptr);
        return;
    }
    // Nothing was taken from a measure, so the sequence itself was the owner and gives the tempo
    // up before the local pointer takes it.
    if (!taken) {
        (void)m_unfiledDefaultTempo.release();
        taken.reset(tempo);
    }
    if (!conductorMeasure->AddEvent(std::move(taken)))
        m_unfiledDefaultTempo.reset(tempo);
}

// Searches the conductor track back from the tick for a tempo event. The default tempo is not put
// in its place, so null means that none was found or there is no conductor track.
CMidiTempo* CMidi::FindTempoAt(int32_t tick) const {
    CMidiTrack* conductor = GetConductorTrack();
    if (!conductor)
        return nullptr;
    return dynamic_cast<CMidiTempo*>(
        conductor->FindEventBefore(tick, CMidiTrackEvent::kStatusMeta, CMidiTrackEvent::kMetaTempo));
}

// ---- Snap, play start and range

void CMidi::SetSnap(int32_t command) {
    // The grid is computed from the resolution at this moment; SetResolutionValue does not renew
    // it.
    m_snapCommand = command;
    int32_t grid = 0;
    switch (command) {
    case 22401:
        grid = 1;
        break;
    case 22402:
        grid = NoteValueTicks(2);
        break;
    case 22403:
        grid = NoteValueTicks(3);
        break;
    case 22406:
        grid = NoteValueTicks(4);
        break;
    case 22404:
        grid = NoteValueTicks(5);
        break;
    case 22405:
        // Two thirds of a note value is its triplet: at resolution 480 an eighth is 240 ticks and
        // its triplet 160. The sixteenth (120) and the thirty-second (60) give 80 and 40 in the
        // same way.
        grid = NoteValueTicks(5) * 2 / 3;
        break;
    case 22407:
        grid = NoteValueTicks(6);
        break;
    case 22408:
        grid = NoteValueTicks(6) * 2 / 3;
        break;
    case 22409:
        grid = NoteValueTicks(7);
        break;
    case 22410:
        grid = NoteValueTicks(7) * 2 / 3;
        break;
    default:
        // An unlisted command snaps to a 128th note, 15 ticks at resolution 480. At 24 the
        // division gives 0, which the minimum below raises to 1.
        grid = ClampToInt32(int64_t(m_resolution) * 4 / 128);
        break;
    }
    // A grid is at least one tick.
    m_snapGrid = std::max(grid, 1);
}

// Stores the measures as given; GetRangeStartTick and GetRangeEndTick put them in order and limit
// them to the piece.
void CMidi::SetPlayRange(int32_t from, int32_t to, bool wholePiece, bool loop) {
    m_rangeFrom = from;
    m_rangeTo = to;
    m_wholePiece = wholePiece;
    m_loop = loop;
}

int32_t CMidi::GetRangeStartTick() const {
    if (m_wholePiece || m_parts.empty())
        return 0;
    int32_t count = GetMeasureCount();
    if (count == 0)
        return -1;
    // The two measures may come in either order, and both belong to the range. With 5 and 2 in a
    // piece of 8 measures, the range starts at measure 2 and ends where measure 6 starts.
    int32_t measure = std::clamp(std::min(m_rangeFrom, m_rangeTo), 0, count - 1);
    return MeasureBeatToTick(measure, 0, 0);
}

int32_t CMidi::GetRangeEndTick() const {
    // One tick beyond the piece's end, so that the end tick itself lies before the range end. The
    // sum is made in 64 bits and clamped.
    if (m_wholePiece)
        return ClampToInt32(int64_t(GetEndTick()) + 1);
    int32_t count = GetMeasureCount();
    if (count == 0)
        return -1;
    // The range ends where the measure after its last one starts; a range that takes in the last measure
    // ends with the piece.
    const int32_t after = std::max(std::max(m_rangeFrom, m_rangeTo) + 1, 0);
    if (after >= count)
        return ClampToInt32(int64_t(GetEndTick()) + 1);
    return MeasureBeatToTick(after, 0, 0);
}

// ---- Levels, transposition, instruments

int32_t CMidi::GetLeftLevel(int index) const {
    // An index out of range reads as 0, and the setters ignore it.
    return index >= 0 && index < kLevelCount ? m_leftLevels[size_t(index)] : 0;
}

int32_t CMidi::GetRightLevel(int index) const {
    return index >= 0 && index < kLevelCount ? m_rightLevels[size_t(index)] : 0;
}

void CMidi::SetLeftLevel(int32_t value, int index) {
    if (index >= 0 && index < kLevelCount)
        m_leftLevels[size_t(index)] = value;
}

void CMidi::SetRightLevel(int32_t value, int index) {
    if (index >= 0 && index < kLevelCount)
        m_rightLevels[size_t(index)] = value;
}

void CMidi::SetPlaybackTransposition(int32_t semitones) {
    // Limited to two octaves up or down.
    m_transposition = std::clamp(semitones, -24, 24);
}

// Remembers the choice and passes it to the instruments the tracks use. One used by several tracks
// is set more than once, with the same value.
void CMidi::SetUseNativePlayer(bool on) {
    m_useNativePlayer = on;
    for (const auto& part : m_parts) {
        for (int i = 0; i < part->GetTrackCount(); ++i) {
            for (const auto& [instrument, count] : part->GetTrack(i)->GetInstrumentUses())
                instrument->SetUseNativePlayer(on);
        }
    }
}

void CMidi::SetChannelLock(bool on) {
    m_channelLock = on;
    for (const auto& part : m_parts) {
        for (int i = 0; i < part->GetTrackCount(); ++i) {
            for (const auto& [instrument, count] : part->GetTrack(i)->GetInstrumentUses())
                instrument->SetChannelLock(on);
        }
    }
}

bool CMidi::UpdateChannelAssignment() {
    CMidiInstrumentList* list = GetInstrumentList();
    return list && list->UpdateChannelAssignment();
}

void CMidi::ApplyAllChanges(bool perform) {
    for (const std::unique_ptr<CMidiPart>& part : m_parts) {
        // A part with nothing queued keeps the list of measures it applied last.
        if (!part->GetChangeSet().IsEmpty())
            part->ApplyChanges(perform);
    }
}

// Mode 0 is the sounding order and 1 the notated one. The file writer switches to 1 while it
// writes notated values and back to 0 afterwards.
void CMidi::SortAllEvents(int mode) {
    for (const auto& part : m_parts)
        part->SortAllTracks(mode);
}

// Works once: after the first call further ones return at once, whatever perChannel they pass.
void CMidi::PrepareParts(bool perChannel) {
    if (m_prepared)
        return;
    for (const auto& part : m_parts)
        part->SplitFirstTrackByChannel(perChannel);
    m_prepared = true;
}

// ---- Playback

CMidiTransport* CMidi::GetTransport(bool withRecorder) {
    // Created at first need and kept for later starts; the recorder is only asked for when the
    // caller means to record.
    if (!m_transport)
        m_transport = new CMidiTransport(this);
    m_transport->CreateFeeder();
    if (withRecorder)
        m_transport->CreateRecorder();
    return m_transport;
}

void CMidi::ReleaseTransport() {
    CMidiTransport* transport = m_transport;
    // Cleared before the transport is told, so that calls coming back into the sequence meanwhile
    // find no transport and IsPlaying answers false.
    m_transport = nullptr;
    if (transport)
        transport->OnMidiDeleted(this);
}

namespace {
// Makes the transport the controller's current one, stopping another sequence first.
CMidiPlayback* BindTransport(CMidiTransport* transport, bool shuttle) {
    CMidiPlayback* playback = GetMidiPlayback();
    // A transport that is already current is not stopped here; only its shuttle mode is set.
    if (playback->GetTransport() != transport) {
        playback->Stop();
        playback->SetTransport(transport);
    }
    // Set at each start, so a normal Play or Record does not inherit the mode of an earlier
    // PlayShuttle.
    transport->SetShuttleMode(shuttle);
    return playback;
}
} // namespace

void CMidi::Play() {
    BindTransport(GetTransport(false), false)->Start();
}

void CMidi::PlayShuttle() {
    BindTransport(GetTransport(false), true)->Start();
}

void CMidi::Record(int32_t mode) {
    BindTransport(GetTransport(true), false)->Record(mode);
}

void CMidi::StopPlayback() {
    // IsPlaying is true only when a controller exists, so the lookup needs no check of its own.
    if (IsPlaying())
        FindMidiPlayback()->Stop();
}

// Goes further than StopPlayback: the transport is reset even when nothing plays, and sustain is
// switched off for the whole instrument list.
void CMidi::Stop() {
    StopPlayback();
    if (m_transport)
        m_transport->Reset();
    if (CMidiInstrumentList* list = GetInstrumentList())
        list->SustainOffAll();
}

// Called before the document, the score link or the list of parts changes. A running recording is
// left to go on.
void CMidi::StopIfPlaying() {
    if (IsPlaying() && !IsRecording()) {
        StopPlayback();
        if (m_transport)
            m_transport->Reset();
    }
}

bool CMidi::IsPlaying() const {
    const CMidiPlayback* playback = FindMidiPlayback();
    // The controller may be playing another sequence, so its state counts only while it holds this
    // one's transport.
    return m_transport && playback && playback->GetTransport() == m_transport && playback->IsPlaying();
}

bool CMidi::IsRecording() const {
    const CMidiPlayback* playback = FindMidiPlayback();
    return m_transport && playback && playback->GetTransport() == m_transport && playback->IsRecording();
}

bool CMidi::IsPaused() const {
    // Paused means stopped somewhere other than at the rewound position; a sequence that has no
    // transport yet is not paused.
    return m_transport && !IsPlaying() && !m_transport->IsRewound();
}

bool CMidi::IsShuttlePlaying() const {
    return IsPlaying() && m_transport->IsShuttle();
}

// ---- Recursive selection operations

void CMidi::SelectAll(bool self) {
    if (self)
        Select();
    for (const auto& part : m_parts)
        part->SelectAll(self);
}

void CMidi::DeselectAll(bool self) {
    for (const auto& part : m_parts)
        part->DeselectAll(self);
    if (self)
        Deselect();
}

void CMidi::MarkTimeRange(int32_t start, int32_t end, uint32_t mask) {
    // A start at or past the end of the piece gives the range -1 to -1. The sequence is marked
    // even then, and the parts receive the range as it was stored, not the arguments.
    if (start < GetEndTick())
        SetMarkedRange(start, end);
    else
        SetMarkedRange(-1, -1);
    Mark();
    for (const auto& part : m_parts)
        part->MarkTimeRange(GetMarkedStart(), GetMarkedEnd(), mask);
}

void CMidi::MarkAll(bool self) {
    // Marking everything replaces an earlier time range, which would otherwise stay beside the
    // marks.
    ClearMarkedRange();
    if (self)
        Mark();
    for (const auto& part : m_parts)
        part->MarkAll(self);
}

void CMidi::UnmarkAll(bool self) {
    ClearMarkedRange();
    for (const auto& part : m_parts)
        part->UnmarkAll(self);
    if (self)
        Unmark();
}

void CMidi::SetFlaggedAll(bool value, bool self) {
    for (const auto& part : m_parts)
        part->SetFlaggedAll(value, self);
    if (self)
        SetFlagged(value);
}

void CMidi::FlagMarkedAll(bool self) {
    for (const auto& part : m_parts)
        part->FlagMarkedAll(self);
    if (self)
        FlagMarked();
}

// ---- Styles

CMidiStylesGroup& CMidi::GetStylesGroup() {
    // The group is created at first use, so a sequence without styles carries none.
    if (!m_styles)
        m_styles = std::make_unique<CMidiStylesGroup>();
    return *m_styles;
}

void CMidi::AddStyle(CMidiStyle* style) {
    if (!style)
        return;
    // The sequence's reference keeps the style alive while the parts take theirs.
    GetStylesGroup().AddStyle(style);
    for (const auto& part : m_parts)
        part->AddStyle(style);
}

void CMidi::RemoveStyle(int32_t kind) {
    // The reverse order of AddStyle: the parts drop their references while the sequence's own
    // still keeps the style alive.
    for (const auto& part : m_parts)
        part->RemoveStyle(kind);
    GetStylesGroup().RemoveStyle(kind);
}

void CMidi::RefreshStyles() {
    for (const auto& part : m_parts)
        part->RefreshStyles();
}

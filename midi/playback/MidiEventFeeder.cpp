/*
 * Turns the events of the transport's sequence into timed records in a circular buffer that runs
 * ahead of playback, and reports each event back once its record has been taken. Begin places the
 * iterator through Reposition, then Refill keeps the buffer supplied by way of Fill, or
 * FillShuttle while shuttling. In normal play each event message gets a cookie and a pending
 * entry; OnEventsTaken looks the cookie up and Announce passes the event to the views, the
 * transport and the channel settings. The lists hold plain pointers into the sequence, so removing
 * a track, an event or the sequence must be told to the feeder through its On... methods.
 */
#include "midi/playback/MidiEventFeeder.h"

#include <algorithm>
#include <limits>

#include "midi/model/Midi.h"
#include "midi/model/MidiDurationEvent.h"
#include "midi/model/MidiInstrument.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiMetaEvents.h"
#include "midi/model/MidiNote.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/playback/MidiDeviceManager.h"
#include "midi/playback/MidiPlayback.h"
#include "midi/playback/MidiTransport.h"
#include "midi/playback/PlayHighlight.h"
#include "midi/playback/PlaybackConsole.h"
#include "midi/playback/PlaybackDevices.h"
#include "score/model/DocumentContext.h"
#include "score/model/ScoreObject.h"

namespace {

// The console notification of a tempo change.
constexpr int32_t kConsoleTempoChanged = 14;
// The top byte marks a loop jump and the low 24 bits take the time to jump to: a target of 480
// gives 0x960001E0.
constexpr uint32_t kLoopWord = 0x96000000u;
constexpr int32_t kControllerVolume = 7;
constexpr int32_t kControllerPan = 10;

// Tests the object's type as well as its status, because callers static_cast the event to
// CMidiNote after a true answer.
bool IsNoteOn(const CMidiTrackEvent* event) {
    return event && event->GetStatusValue() == CMidiTrackEvent::kStatusNoteOn &&
           dynamic_cast<const CMidiNote*>(event);
}

bool IsNoteOff(const CMidiTrackEvent* event) {
    return event && dynamic_cast<const CMidiDurationEndEvent*>(event) != nullptr;
}

bool IsTempo(const CMidiTrackEvent* event) {
    return event && event->GetStatusValue() == CMidiTrackEvent::kStatusMeta &&
           event->GetSubType() == CMidiTrackEvent::kMetaTempo;
}

// The note that a note-on or note-off belongs to (null for other events).
CMidiNote* OwningNote(CMidiTrackEvent* event) {
    if (auto* note = dynamic_cast<CMidiNote*>(event))
        return note;
    if (auto* end = dynamic_cast<CMidiDurationEndEvent*>(event))
        return dynamic_cast<CMidiNote*>(end->GetStartEvent());
    return nullptr;
}

// A tied chain is known by its first note: the held lists store that note, and highlights take
// their score object from it.
CMidiNote* ChainHead(CMidiNote* note) {
    return note ? note->GetFirstTiedNote() : nullptr;
}

// A library time from played ticks: played - offset, never negative.
uint32_t LibraryTime(int32_t played, int32_t offset) {
    // The subtraction is done in 64 bits so that it cannot overflow before the clamp. Played 960
    // with offset 480 gives 480; played 100 with offset 480 gives 0.
    return uint32_t(std::clamp<int64_t>(int64_t(played) - offset, 0, std::numeric_limits<int32_t>::max()));
}

// Null for a position with neither measure nor event, such as the entry of a loop jump, so
// removing a track leaves that entry pending.
CMidiTrack* TrackOf(const tagMidiPosition& position) {
    if (position.measure)
        return position.measure->GetTrack();
    return position.event ? position.event->GetTrack() : nullptr;
}

} // namespace

CMidiEventFeeder::CMidiEventFeeder(CMidiTransport* transport) : m_transport(transport) {
    Reset();
}

CMidiEventFeeder::~CMidiEventFeeder() {
    if (m_buffer)
        FreeCircularBuffer(m_buffer);
}

// The first call, from the constructor, allocates the buffer; later calls empty the same one.
// Highlights are switched off through ClearHighlights so that the views follow. Without the
// iterator nothing can be filled until Reposition builds a new one.
void CMidiEventFeeder::Reset() {
    if (m_buffer)
        ClearCircularBuffer(m_buffer);
    else
        m_buffer = AllocCircularBuffer(kBufferRecords);
    m_pending.clear();
    for (std::vector<CMidiNote*>& held : m_heldNotes)
        held.clear();
    ClearHighlights();
    m_iterator.reset();
    std::fill(m_endTable.begin(), m_endTable.end(), 0);
}

bool CMidiEventFeeder::IsFull() const {
    return IsBufFull(m_buffer) != 0;
}

bool CMidiEventFeeder::Put(uint32_t time, uint32_t word, uint32_t reverse, uint32_t cookie,
                           uint32_t cookie2) {
    const STimerRecord record{time, word, reverse, cookie, cookie2};
    return PutEvent(m_buffer, &record) != 0;
}

// Entries are appended in the order their records are put, which OnEventsTaken relies on. The id 0
// is kept for records without an entry, so the counter goes on at 1 after it wraps.
uint32_t CMidiEventFeeder::AddPending(const tagMidiPosition& position) {
    const uint32_t id = m_nextCookie++;
    if (m_nextCookie == 0)
        m_nextCookie = 1;
    m_pending.push_back({position, id});
    return id;
}

// Grows the lists to one per part and never shrinks them, so notes already held keep their place
// when a part is added during playback.
std::vector<std::vector<CMidiNote*>>& CMidiEventFeeder::HeldLists() {
    const CMidi* midi = m_transport->GetMidi();
    const size_t parts = midi ? size_t(midi->GetPartCount()) : 0;
    if (m_heldNotes.size() < parts)
        m_heldNotes.resize(parts);
    return m_heldNotes;
}

int CMidiEventFeeder::EndSlot(const CMidiTrackEvent* event) const {
    // Keyed by the instrument's device and real channel: a note's GetChannel answers its voice when it is
    // linked to a score, and notes of different channels or devices must not cut each other.
    const CMidiNote* note = OwningNote(const_cast<CMidiTrackEvent*>(event));
    const CMidiInstrument* instrument = note ? note->GetInstrument() : nullptr;
    if (!instrument)
        return -1;
    const int32_t device = instrument->GetDevice();
    const int32_t channel = instrument->GetChannel();
    // The table covers 32 devices. For a note beyond it, or without an instrument, the answer -1
    // means that its end is not tracked and NoteEndAllowed lets it through.
    if (device < 0 || device >= 32 || channel > 15)
        return -1;
    // One slot for each key of each channel of each device: device 1, channel 9, key 36 gives (16
    // + 9) * 128 + 36 = 3236.
    return (device * 16 + channel) * 128 + (note->GetKey() & 0x7F);
}

// The end table and the iterator must be ready before the first Fill, which reads both. In shuttle
// mode nothing is put here; the records come with MoveShuttle or Refill.
void CMidiEventFeeder::Begin() {
    m_endTable.assign(size_t(32 * kEndTableSize), 0);
    const bool shuttle = m_transport->IsShuttle();
    Reposition(shuttle, m_transport->GetTime());
    m_heldNotes.assign(size_t(m_transport->GetMidi() ? m_transport->GetMidi()->GetPartCount() : 0), {});
    if (shuttle) {
        m_shuttlePosition = m_transport->GetTime();
        // The window stays open on both sides until the first MoveShuttle narrows it.
        m_windowLow = std::numeric_limits<int32_t>::min();
        m_windowHigh = std::numeric_limits<int32_t>::max();
    } else {
        // An empty record at the start time goes in ahead of the events. Its cookie 0 has no
        // pending entry, so nothing is announced for it.
        Put(uint32_t(std::max(m_transport->GetTime(), 0)), 0, 0, 0, 0);
        if (!Fill())
            m_transport->OnEnd();
    }
    SetPending_WM_TAKENEVENT(m_buffer, 0);
}

// Builds the iterator if needed and puts it on the first event from the given time. WrapLoop
// passes clear as false, because the notes of the old pass are still sounding when the next one is
// prepared.
void CMidiEventFeeder::Reposition(bool shuttle, int32_t time, bool clear) {
    if (clear)
        ClearHighlights();
    CMidi* midi = m_transport->GetMidi();
    const bool plain = !m_transport->IsRecording() && !shuttle;
    // The plain flag is fixed when the iterator is made, so a change between normal play and
    // recording or shuttling needs a new one.
    if (m_iterator && m_iteratorPlain != plain)
        m_iterator.reset();
    if (!midi)
        return;
    if (!m_iterator) {
        m_iterator = std::make_unique<CMidiFlatIterator>(true, midi, plain);
        m_iteratorPlain = plain;
    }
    if (!m_iterator->IsForward())
        m_iterator->SetDirection(true);
    if (shuttle)
        m_iterator->SeekTime(0, time);
    else
        m_iterator->Seek(0, time);
    m_iterator->Step();
}

// Fill may have nothing more to put while earlier records have yet to be taken. Pending entries
// therefore count as work left, so that the last events are still announced.
bool CMidiEventFeeder::Refill() {
    if (m_transport->IsShuttle())
        return FillShuttle();
    return Fill() || !m_pending.empty();
}

// Puts events until the buffer is full, the range ends or the iterator runs out. True means that
// playback goes on, also when the buffer was full from the start; false means that there is
// nothing to play or that the end was reached without looping.
bool CMidiEventFeeder::Fill() {
    CMidi* midi = m_transport->GetMidi();
    if (!midi || !m_iterator)
        return false;
    // Past the last event the loop jumps at the end of the first part's played length.
    if (m_iterator->IsAtEnd())
        return WrapLoop(m_transport->PartLength(0));
    if (IsFull())
        return true;
    tagMidiPosition& current = m_iterator->GetPosition();
    // A number of 1 or more is the message to go on with, left by a call that found the buffer
    // full. Otherwise the current position is finished and the iterator moves on first.
    if (!(m_iterator->IsValid() && current.number >= 1) && !m_iterator->Step())
        return true;
    // A file keeps its tempo map in the conductor track and tempo events elsewhere are not played; a score's
    // tempo marks put theirs in the track of their staff, and they are played wherever they are.
    CMidiTrack* firstTrack = midi->GetConductorTrack();
    const bool tempoFromAnyTrack = midi->GetScore() != nullptr;
    // Called for its effect: the held lists must cover every part before notes are recorded.
    HeldLists();
    for (;;) {
        tagMidiPosition& position = m_iterator->GetPosition();
        CMidiTrackEvent* event = position.event;
        const int32_t played = m_iterator->GetSoundingTime();
        const uint32_t time = LibraryTime(played, m_transport->GetOffset());
        const int32_t rangeEnd = m_transport->GetRangeEndPlayed();
        // A negative range end means no limit. With a range end of 1920, a note-off at 1920 is
        // still put, a note-on at 1920 is skipped below, and an event at 1921 ends the pass, with
        // the jump placed at 1920.
        if (rangeEnd >= 0 && played > rangeEnd)
            return WrapLoop(rangeEnd);
        if (!event) {
            // A jump of the play order: notes held across it are switched off here.
            std::fill(m_endTable.begin(), m_endTable.end(), 0);
            if (position.GetPart() && !ReleaseHeldNotes(time, position))
                return true;
            const uint32_t cookie = AddPending(position);
            Put(time, 0, 0, cookie, 0);
            // Marks the jump as done. If the buffer is full now, the next call steps past it
            // instead of putting it again.
            position.number = 0;
            if (IsFull())
                return true;
        } else {
            bool skip = (event->GetStatusValue() == CMidiTrackEvent::kStatusNoteOn && rangeEnd >= 0 &&
                         played >= rangeEnd) ||
                        (IsTempo(event) && !tempoFromAnyTrack && event->GetTrack() != firstTrack) ||
                        !event->IsPlayable(false);
            if (!skip && IsNoteOn(event)) {
                // The continuation of a tie sounds on from the note before it.
                const auto* note = static_cast<CMidiNote*>(event);
                if (const CMidiNote* from = note->GetTiedFrom()) {
                    const CMidiTrackIterator* top = m_iterator->Top();
                    // The continuation stays silent if its predecessor lies in the same measure,
                    // in the same system or in the system just passed. If the play order came from
                    // elsewhere, for example by a repeat, the earlier note was not sounding and
                    // this one has to be struck.
                    skip = from->GetMeasure() == note->GetMeasure() ||
                           from->GetSystem() == m_iterator->GetSystem() ||
                           (top && from->GetSystem() == top->GetPassedSystem());
                }
            }
            int i = std::max(position.number, 1);
            // An event resumed at a later message passes over this step, since its first message
            // has already been through it.
            if (!skip && i == 1) {
                if (IsNoteOn(event))
                    NoteStarted(position);
                else if (IsNoteOff(event) && !NoteEndAllowed(position))
                    skip = true;
            }
            if (!skip) {
                const int count = event->GetMessageCount();
                for (; i <= count; ++i) {
                    // The message that found no room is remembered: if the buffer fills before
                    // message 3, number becomes 3 and the next call puts message 3 first, without
                    // repeating 1 and 2.
                    if (IsFull()) {
                        position.number = i;
                        return true;
                    }
                    tagMidiPosition entry = position;
                    entry.number = i;
                    const uint32_t cookie = AddPending(entry);
                    Put(time, event->GetMessage(i), 0, cookie, 0);
                }
            }
        }
        if (!m_iterator->Step())
            return true;
    }
}

// Records the sounding note in two places: the held list of its part, so that a jump can switch it
// off, and the end table, which keeps the latest end among overlapping notes of the same key,
// channel and device.
void CMidiEventFeeder::NoteStarted(const tagMidiPosition& position) {
    auto* note = dynamic_cast<CMidiNote*>(position.event);
    if (!note)
        return;
    CMidiPart* part = position.GetPart();
    std::vector<std::vector<CMidiNote*>>& held = HeldLists();
    if (part && part->GetPartIndex() >= 0 && size_t(part->GetPartIndex()) < held.size())
        held[size_t(part->GetPartIndex())].push_back(ChainHead(note));
    CMidiDurationEndEvent* end = note->GetChainEndEvent();
    const int slot = EndSlot(note);
    if (end && slot >= 0 && size_t(slot) < m_endTable.size())
        m_endTable[size_t(slot)] = std::max(m_endTable[size_t(slot)], end->GetTime());
}

// Decides whether a note-off may be sent. If two notes on one key overlap and end at 480 and 960,
// the slot holds 960: the note-off at 480 is held back so that it does not cut the longer note,
// and the one at 960 passes. The note leaves the held lists either way.
bool CMidiEventFeeder::NoteEndAllowed(const tagMidiPosition& position) {
    CMidiNote* note = OwningNote(position.event);
    if (!note)
        return true;
    CMidiNote* head = ChainHead(note);
    // The head named by the end event itself takes precedence over the one found along the ties,
    // since it must match the pointer that NoteStarted stored.
    if (auto* end = dynamic_cast<CMidiDurationEndEvent*>(position.event))
        if (auto* chainHead = dynamic_cast<CMidiNote*>(end->GetChainHeadNote()))
            head = chainHead;
    for (std::vector<CMidiNote*>& list : m_heldNotes)
        list.erase(std::remove(list.begin(), list.end(), head), list.end());
    const int slot = EndSlot(position.event);
    if (slot < 0 || size_t(slot) >= m_endTable.size())
        return true;
    return position.event->GetTime() >= m_endTable[size_t(slot)];
}

// Puts the note-offs of the marker's part at the time of the jump, since their own end events may
// not be reached on the new path. False means that the buffer is full; the caller then stops
// filling.
bool CMidiEventFeeder::ReleaseHeldNotes(int32_t time, const tagMidiPosition& marker) {
    CMidiPart* part = marker.GetPart();
    std::vector<std::vector<CMidiNote*>>& held = HeldLists();
    if (!part || part->GetPartIndex() < 0 || size_t(part->GetPartIndex()) >= held.size())
        return !IsFull();
    std::vector<CMidiNote*>& list = held[size_t(part->GetPartIndex())];
    size_t handled = 0;
    for (; handled < list.size() && !IsFull(); ++handled) {
        // The end of a tied chain belongs to its last note. A chain without an end event is
        // dropped from the list with nothing put.
        CMidiNote* last = list[handled]->GetLastTiedNote();
        CMidiDurationEndEvent* end = last ? last->GetEndEvent() : nullptr;
        if (!end)
            continue;
        tagMidiPosition entry;
        // The end event is placed in the measure of the jump, because its own measure may lie
        // elsewhere in the play order.
        entry.SetInMeasure(end, marker.GetMeasure(), 1);
        const uint32_t cookie = AddPending(entry);
        Put(uint32_t(time), end->GetMessage(1), end->GetMessage(-1), cookie, cookie);
    }
    // Notes that found no room stay in the list for a later call.
    list.erase(list.begin(), list.begin() + std::ptrdiff_t(handled));
    return !IsFull();
}

// Moves the transport back to the range start and puts the jump record at the given time, then
// prepares the iterator for the next pass. False, with nothing changed, when looping is off, which
// Fill hands on as the end of playback.
bool CMidiEventFeeder::WrapLoop(int32_t time) {
    if (!m_transport->IsLooping())
        return false;
    m_transport->MoveTo(m_transport->GetRangeStart(), false);
    const int32_t newTime = m_transport->GetTime();
    const uint32_t word = kLoopWord | (LibraryTime(newTime, m_transport->GetOffset()) & 0xFFFFFF);
    // The buffer runs ahead of playback: the next pass is put while this one still sounds, so its lit notes
    // go dark only when the jump is played.
    const uint32_t cookie = AddPending(tagMidiPosition{});
    m_pending.back().loopJump = true;
    Put(LibraryTime(time, m_transport->GetOffset()), word, word, cookie, 0);
    m_heldNotes.assign(size_t(m_transport->GetMidi() ? m_transport->GetMidi()->GetPartCount() : 0), {});
    Reposition(false, newTime, false);
    // Event times start again from the range start. An end of 1920 left from the last pass would
    // hold back a note-off at 480 in the new one.
    std::fill(m_endTable.begin(), m_endTable.end(), 0);
    return true;
}

// A cookie stands for its own entry and those put before it: with 5, 6 and 7 pending, cookie 6
// takes out 5 and 6 and leaves 7. A cookie without an entry, for example after a reset, announces
// nothing.
void CMidiEventFeeder::OnEventsTaken(uint32_t cookie) {
    if (cookie != 0) {
        auto found = std::find_if(m_pending.begin(), m_pending.end(),
                                  [cookie](const SPending& entry) { return entry.id == cookie; });
        if (found != m_pending.end()) {
            ++found;
            // Announcing can stop playback, which resets this feeder: take the entries out first.
            std::list<SPending> taken;
            taken.splice(taken.begin(), m_pending, m_pending.begin(), found);
            for (const SPending& entry : taken)
                if (entry.loopJump)
                    ClearHighlights();
                else if (entry.position.event)
                    Announce(entry.position);
        }
    }
    SetPending_WM_TAKENEVENT(m_buffer, 0);
}

// Note-on and note-off both name the note itself as the event, so a view can match the two. The
// score object comes from the head of the tied chain; it stays unset when the head has no such
// counterpart.
void CMidiEventFeeder::SendHighlight(const tagMidiPosition& entry, bool on) const {
    CMidi* midi = m_transport->GetMidi();
    CDocumentContext* document = midi ? midi->GetDocument() : nullptr;
    if (!document)
        return;
    CPlayHighlight hint;
    hint.position = entry;
    hint.event = entry.event;
    CMidiNote* note = OwningNote(entry.event);
    if (note)
        hint.event = note;
    if (CMidiNote* head = ChainHead(note))
        hint.object = dynamic_cast<CScoreObject*>(head->GetCounterpart());
    hint.on = on;
    document->UpdatePlaybackViews(kHintPlayHighlight, &hint);
}

// Each message moves the position of its part, but the rest happens for message 1 alone, so an
// event of several messages takes effect once.
void CMidiEventFeeder::Announce(const tagMidiPosition& entry) {
    CMidiTrackEvent* event = entry.event;
    if (CMidiPart* part = entry.GetPart())
        m_transport->SetPartPosition(part->GetPartIndex(), entry.GetTime());
    if (entry.number != 1 || !event)
        return;
    if (IsNoteOn(event)) {
        SendHighlight(entry, true);
        m_highlighted.push_back(entry);
    } else if (IsNoteOff(event)) {
        CMidiNote* note = OwningNote(event);
        SendHighlight(entry, false);
        // The list holds the note-on entry while this one carries the note-off, so the two are
        // matched by the note they belong to.
        auto lit = std::find_if(m_highlighted.begin(), m_highlighted.end(),
                                [note](const tagMidiPosition& p) { return OwningNote(p.event) == note; });
        if (lit != m_highlighted.end())
            m_highlighted.erase(lit);
    } else if (event->GetStatusValue() == CMidiTrackEvent::kStatusProgram) {
        if (auto* channelEvent = dynamic_cast<CMidiEvent*>(event))
            AnnounceProgram(channelEvent->GetInstrument(), channelEvent->GetPrimaryValue());
    } else if (IsTempo(event)) {
        // A tempo set by hand outranks the tempo events of the sequence.
        if (!m_transport->IsTempoByHand()) {
            m_transport->TakeTempo(static_cast<CMidiTempo*>(event)->GetTempo());
            CMidi* midi = m_transport->GetMidi();
            UpdatePlaybackConsole(midi ? midi->GetDocument() : nullptr, kConsoleTempoChanged, nullptr);
        }
    } else if (event->GetStatusValue() == CMidiTrackEvent::kStatusControl) {
        if (auto* channelEvent = dynamic_cast<CMidiEvent*>(event)) {
            // The controller value is in the upper seven of 14 bits: 12800 gives 100.
            const int32_t value = (channelEvent->GetPrimaryValue() >> 7) & 0x7F;
            if (event->GetSubType() == kControllerPan)
                AnnouncePan(channelEvent->GetInstrument(), value);
            else if (event->GetSubType() == kControllerVolume)
                AnnounceVolume(channelEvent->GetInstrument(), value);
        }
    }
}

// The list is emptied before the views are told, so a call back into the feeder finds nothing lit
// and cannot disturb the loop.
void CMidiEventFeeder::ClearHighlights() {
    std::vector<tagMidiPosition> lit;
    lit.swap(m_highlighted);
    for (const tagMidiPosition& entry : lit)
        SendHighlight(entry, false);
}

bool CMidiEventFeeder::IsForward() const {
    return m_iterator ? m_iterator->IsForward() : true;
}

// Puts what lies between the last shuttle position and the new one. Going from 480 to 960 sets the
// window to 480..960; turning back to 720 then sets it to 720..960. Without a sequence or an
// iterator the position alone is kept.
void CMidiEventFeeder::MoveShuttle(int32_t tick) {
    tick = std::max(tick, 0);
    if (!m_transport->GetMidi() || !m_iterator) {
        m_shuttlePosition = tick;
        return;
    }
    GetLastPutTime(m_buffer);
    const bool forward = tick >= m_shuttlePosition;
    // On a turn, the records waiting for the old direction are thrown away and playback is set to
    // the place where the shuttle stands. Buffer and iterator must turn together, and before the
    // position is updated below.
    if (tick != m_shuttlePosition && forward != m_iterator->IsForward()) {
        ClearCircularBuffer(m_buffer);
        if (CMidiPlayback* playback = FindMidiPlayback())
            playback->GoToTime(m_shuttlePosition);
        CBufSetDir(m_buffer, forward ? 1 : -1);
        m_iterator->SetDirection(forward);
    }
    m_windowLow = std::min(tick, m_shuttlePosition);
    m_windowHigh = std::max(tick, m_shuttlePosition);
    m_shuttlePosition = tick;
    FillShuttle();
}

// Puts the events inside the window in the current direction. Unlike Fill it adds no pending
// entries: with cookie 0 nothing is announced while shuttling.
bool CMidiEventFeeder::FillShuttle() {
    if (!m_iterator || m_iterator->IsAtEnd())
        return false;
    if (IsFull())
        return true;
    tagMidiPosition& current = m_iterator->GetPosition();
    if (!(m_iterator->IsValid() && current.number != 0) && !m_iterator->Step())
        return false;
    bool put = false;
    for (;;) {
        tagMidiPosition& position = m_iterator->GetPosition();
        const int32_t time = m_iterator->GetSoundingTime();
        const bool forward = m_iterator->IsForward();
        // The iterator is left on the event beyond the window, and the result tells whether this
        // call put anything.
        if (forward ? time > m_windowHigh : time < m_windowLow)
            return put;
        CMidiTrackEvent* event = position.event;
        bool sounds =
            event && event->GetStatusValue() != CMidiTrackEvent::kStatusMeta && event->IsPlayable(false);
        // Here a tied continuation is silent wherever its predecessor lies; the play order test of
        // Fill is not made.
        if (sounds && IsNoteOn(event) && static_cast<CMidiNote*>(event)->GetTiedFrom())
            sounds = false;
        if (sounds && time >= m_windowLow && time <= m_windowHigh) {
            const int count = event->GetMessageCount();
            // The number may be negative in backward movement, so its size gives the message to go
            // on with. Each record also carries the message for the opposite direction.
            for (int i = std::max(std::abs(position.number), 1); i <= count; ++i) {
                if (IsFull()) {
                    position.number = i;
                    return true;
                }
                Put(LibraryTime(time, 0), event->GetMessage(i), event->GetMessage(-i), 0, 0);
                put = true;
            }
        }
        if (!m_iterator->Step())
            return put;
    }
}

void CMidiEventFeeder::OnTrackInserted(CMidiTrack* track) {
    if (m_iterator && track)
        m_iterator->AddTrack(track);
}

// Drops whatever refers to the track before its pointers go stale. Its lit notes are forgotten
// without telling the views. With the iterator gone, Fill and FillShuttle answer false until
// Reposition is called again.
void CMidiEventFeeder::OnTrackRemoved(CMidiTrack* track) {
    m_highlighted.erase(std::remove_if(m_highlighted.begin(), m_highlighted.end(),
                                       [track](const tagMidiPosition& p) { return TrackOf(p) == track; }),
                        m_highlighted.end());
    m_pending.remove_if([track](const SPending& entry) { return TrackOf(entry.position) == track; });
    for (std::vector<CMidiNote*>& list : m_heldNotes)
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [track](const CMidiNote* note) { return note->GetTrack() == track; }),
                   list.end());
    // The flat iterator cannot let one track go: it is built again at the next start.
    m_iterator.reset();
}

// Forgets the event in each list and has the iterator pass over it, so playback can go on during
// an edit.
void CMidiEventFeeder::OnEventRemoved(CMidiTrackEvent* event) {
    auto lit = std::find_if(m_highlighted.begin(), m_highlighted.end(),
                            [event](const tagMidiPosition& p) { return p.event == event; });
    if (lit != m_highlighted.end())
        m_highlighted.erase(lit);
    m_pending.remove_if([event](const SPending& entry) { return entry.position.event == event; });
    for (std::vector<CMidiNote*>& list : m_heldNotes)
        list.erase(std::remove(list.begin(), list.end(), event), list.end());
    if (m_iterator)
        m_iterator->SkipEvent(event);
}

// The highlights are cleared directly, not through ClearHighlights, which would call into the
// sequence being deleted. Records still in the buffer then find no entry when taken and announce
// nothing. Another sequence than the transport's is ignored.
void CMidiEventFeeder::OnMidiDeleted(CMidi* midi) {
    if (midi != m_transport->GetMidi())
        return;
    m_iterator.reset();
    m_highlighted.clear();
    m_pending.clear();
    for (std::vector<CMidiNote*>& list : m_heldNotes)
        list.clear();
}

// The channel state that played events change lives in the device manager.
void CMidiEventFeeder::AnnounceProgram(CMidiInstrument* instrument, int32_t program) {
    if (instrument)
        PlaybackDevices::SetChannelProgram(program, instrument);
}

// A pan set by hand is kept against the events of the sequence, as is a volume below; a program
// change has no such exception.
void CMidiEventFeeder::AnnouncePan(CMidiInstrument* instrument, int32_t pan) {
    if (instrument && !instrument->IsPanSetByHand())
        PlaybackDevices::SetChannelPan(instrument, pan);
}

void CMidiEventFeeder::AnnounceVolume(CMidiInstrument* instrument, int32_t volume) {
    if (instrument && !instrument->IsVolumeSetByHand())
        PlaybackDevices::SetChannelVolume(instrument, volume);
}

/*
 * Tracks where a sequence stands during playback, in sequence ticks and in played ticks with the
 * play order unfolded, and converts between the two. Preparation sends the set-up words, places
 * the parts and starts the feeder; the engine's period reports then advance the positions, and a
 * position update informs the views and the console. Taken events let the feeder refill its
 * buffer. Passing the range end, or running out of events outside shuttle and recording, stops the
 * controller and then resets to the range start. Moving during play follows the same path: stop,
 * reset, place, start again.
 */
#include "midi/playback/MidiTransport.h"

#include <algorithm>
#include <limits>

#include "midi/model/Midi.h"
#include "midi/model/MidiInstrumentList.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiMetaEvents.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/playback/MidiEventFeeder.h"
#include "midi/playback/MidiPlayback.h"
#include "midi/playback/MidiRecorder.h"
#include "midi/playback/PlayHighlight.h"
#include "midi/playback/PlaybackConsole.h"
#include "midi/playback/PlaybackDevices.h"
#include "midi/playback/TimerLibrary.h"
#include "score/model/DocumentContext.h"
#include "score/structure/Measure.h"
#include "score/structure/PlayOrder.h"

namespace {

// The notification of the consoles that the transport was reset, prepared or stopped.
constexpr int32_t kConsoleTransportState = 13;
constexpr uint32_t kWordSetupMarker = 0x98000000u;
constexpr uint32_t kWordResolution = 0x88;
constexpr uint32_t kWordTempo = 0x89;
constexpr uint32_t kWordTransposition = 0x82;
constexpr int32_t kMaxTempoWord = 0xFFFFFF;

// Sums of ticks are formed in 64 bits and saturated here, so a position near the 32-bit limit
// stays at the limit instead of wrapping to a negative one.
int32_t Clamp32(int64_t value) {
    return int32_t(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// A part's play order, or null when it follows none.
std::unique_ptr<CPlayOrder> PlayOrderOf(const CMidiPart* part) {
    if (!part)
        return nullptr;
    std::unique_ptr<CPlayOrder> order = part->CreatePlayOrder();
    // An empty order counts as none, so callers need just one null test before treating played
    // ticks and sequence ticks as equal.
    if (order && order->IsEmpty())
        order.reset();
    return order;
}

} // namespace

CMidiTransport::CMidiTransport(CMidi* midi) : m_midi(midi), m_tempo(std::make_unique<CMidiTempo>(0)) {
    // The tempo is in microseconds per quarter, so the fallback of 500000 is 120 quarters per
    // minute.
    if (m_midi && m_midi->GetDefaultTempo())
        m_tempo->SetTempo(m_midi->GetDefaultTempo()->GetTempo());
    else
        m_tempo->SetTempo(500000);
    // No feeder or recorder exists yet at this point, so the reset only sets the range and
    // positions and sends its notifications.
    Reset();
}

CMidiTransport::~CMidiTransport() {
    // The feeder's highlights and lists refer to the sequence, which may be gone already.
    if (m_feeder && !m_midi)
        m_feeder->OnMidiDeleted(nullptr);
}

CMidiEventFeeder* CMidiTransport::CreateFeeder() {
    // Created on first use and owned by the transport; the returned pointer must not be deleted or
    // kept beyond the transport's life.
    if (!m_feeder)
        m_feeder = std::make_unique<CMidiEventFeeder>(this);
    return m_feeder.get();
}

CMidiRecorder* CMidiTransport::CreateRecorder() {
    if (!m_recorder)
        m_recorder = std::make_unique<CMidiRecorder>(this);
    return m_recorder.get();
}

CMidiSystem* CMidiTransport::GetSystem() const {
    CMidiPart* first = m_midi ? m_midi->GetPart(0) : nullptr;
    // The position is -1 or less when nothing is placed, so the search then starts at tick 0.
    return first ? first->FindSystemAt(std::max(m_position, 0), false) : nullptr;
}

bool CMidiTransport::IsPlaying() const {
    const CMidiPlayback* playback = FindMidiPlayback();
    // The controller drives one transport at a time, so its playing state counts here only when
    // that transport is this one.
    return playback && playback->GetTransport() == this && playback->IsPlaying();
}

// ---- Played ticks

int32_t CMidiTransport::PlayedTick(int part, int32_t tick) const {
    // This test precedes the pass-through below, so an unset tick of -1 becomes played tick 0 in
    // the shuttle and recording modes too.
    if (tick < 0)
        return 0;
    // Shuttle and recording run on plain sequence ticks, without unfolding repeats.
    if (m_shuttle || m_recording || !m_midi)
        return tick;
    CMidiPart* midiPart = m_midi->GetPart(part);
    std::unique_ptr<CPlayOrder> order = PlayOrderOf(midiPart);
    if (!order)
        return tick;
    CMidiSystem* system = midiPart->FindSystemAt(tick, false);
    if (!system)
        return 0;
    const int entry = order->FindNearestSystem(system->GetScoreSystem(), true, true);
    if (entry < 0)
        return 0;
    // The distance from the system's start is carried over to its entry in the play order. With a
    // system starting at tick 1920 whose entry starts at played tick 5760, tick 2000 becomes 5760
    // + 80 = 5840.
    return Clamp32(order->TickFromIndex(entry) + (int64_t(tick) - system->GetStartTick()));
}

int32_t CMidiTransport::SequenceTick(int part, int32_t played) const {
    // The reverse of PlayedTick, under the same pass-through conditions. A repeated system has
    // several entries, so several played ticks share one sequence tick; code that must keep the
    // current pass has to hold on to the played tick.
    if (m_shuttle || m_recording || !m_midi)
        return played;
    std::unique_ptr<CPlayOrder> order = PlayOrderOf(m_midi->GetPart(part));
    if (!order)
        return played;
    const int entry = order->IndexFromTick(played);
    CMidiSystem* system = order->GetMidiSystemAt(entry);
    if (!system)
        return 0;
    // With the entry starting at played tick 5760 and its system at tick 1920, played tick 5840
    // gives 5840 + 1920 - 5760 = 2000.
    return Clamp32(int64_t(played) + system->GetStartTick() - order->TickFromIndex(entry));
}

int32_t CMidiTransport::PartLength(int part) const {
    CMidiPart* midiPart = m_midi ? m_midi->GetPart(part) : nullptr;
    if (!midiPart)
        return 0;
    // The length must be in the same ticks as m_time, so it includes the repeats only in the modes
    // that unfold them.
    if (!m_shuttle && !m_recording)
        if (std::unique_ptr<CPlayOrder> order = PlayOrderOf(midiPart))
            return Clamp32(order->GetTotalTicks());
    return midiPart->GetEndTick();
}

// ---- Set-up

void CMidiTransport::Bind() {
    if (!m_midi)
        return;
    MidiMessage(kWordSetupMarker, 0);
    // The word holds 24 bits, hence the clamp: a resolution of 480 gives 491520, while 16384 and
    // above would no longer fit.
    const int64_t resolution = int64_t(m_midi->GetResolution()) * 1024;
    if (CMidiPlayback* playback = GetMidiPlayback())
        playback->SendToActiveDevices(
            MakeWord24(kWordResolution, uint32_t(std::clamp<int64_t>(resolution, 0, 0xFFFFFF))));
    // A tempo set by hand survives becoming current; otherwise the tempo at the position is taken.
    // ResetTempo sends only while playing, so the tempo is sent separately afterwards.
    if (!m_tempoByHand)
        ResetTempo();
    SendTempo();
    MidiMessage(MakeWord12x12(kWordTransposition, uint32_t(-1), uint32_t(m_midi->GetPlaybackTransposition())),
                0);
    PlaybackDevices::RemoveAllInstruments(m_midi);
    PlaybackDevices::OpenAllChannels(m_midi);
}

void CMidiTransport::ResendSetup() {
    if (!m_midi)
        return;
    // Unlike Bind, this also drops a tempo set by hand.
    ResetTempo();
    if (CMidiInstrumentList* list = m_midi->GetInstrumentList()) {
        // The list is brought to the current position before SendSetupAll sends it, so the
        // instruments are set up as they stand here and not as at the start.
        list->RefreshFromEvents(std::max(m_position, 0));
        MidiMessage(kWordSetupMarker, 0);
        if (CMidiPlayback* playback = GetMidiPlayback())
            playback->SendToActiveDevices(MakeWord24(
                kWordResolution,
                uint32_t(std::clamp<int64_t>(int64_t(m_midi->GetResolution()) * 1024, 0, 0xFFFFFF))));
        SendTempo();
        MidiMessage(
            MakeWord12x12(kWordTransposition, uint32_t(-1), uint32_t(m_midi->GetPlaybackTransposition())), 0);
        list->SendSetupAll();
    }
    PlaybackDevices::SendAllVolumes();
}

void CMidiTransport::SetTempoByHand(int32_t beatsPerMinute) {
    // Converts to microseconds per quarter: 120 gives 500000, and 130 gives 461538 with the
    // fraction dropped. The test keeps zero from being a divisor.
    m_tempo->SetTempo(beatsPerMinute > 0 ? 60000000 / beatsPerMinute : 0);
    m_tempoByHand = true;
    if (IsPlaying())
        SendTempo();
}

void CMidiTransport::ResetTempo() {
    // The search looks one tick past the position; the sum is made in 64 bits because the position
    // can already be at the 32-bit maximum.
    const CMidiTempo* tempo =
        m_midi ? m_midi->FindTempoAt(Clamp32(int64_t(std::max(m_position, 0)) + 1)) : nullptr;
    if (!tempo && m_midi)
        tempo = m_midi->GetDefaultTempo();
    // Without a sequence there is no tempo to find, and the stored one stays in force.
    if (tempo)
        m_tempo->SetTempo(tempo->GetTempo());
    // Must be cleared before sending, since SendTempo picks the time of the message by this flag.
    m_tempoByHand = false;
    if (IsPlaying())
        SendTempo();
}

void CMidiTransport::TakeTempo(int32_t microsecondsPerQuarter) {
    // Only stores the value; nothing is sent to the engine and the by-hand flag stays as it is.
    m_tempo->SetTempo(microsecondsPerQuarter);
}

int32_t CMidiTransport::GetTempo() const {
    return m_tempo->GetTempo();
}

void CMidiTransport::SendTempo() {
    // The engine takes 1 ... 0xFFFFFF microseconds per quarter.
    const uint32_t tempo = uint32_t(std::clamp(m_tempo->GetTempo(), 1, kMaxTempoWord));
    // A tempo set by hand goes out with the time -1 in place of a position; otherwise the message
    // carries the played time, with an unset time sent as 0.
    MidiMessage(MakeWord24(kWordTempo, tempo), m_tempoByHand ? uint32_t(-1) : uint32_t(std::max(m_time, 0)));
}

// ---- Position

void CMidiTransport::SetTime(int32_t played, bool resetEnds) {
    // The argument is in played ticks. One value places all parts, each through its own play
    // order, so the parts may end up at different sequence ticks. With resetEnds false the known
    // ends are kept, unless the part count changed; parts added then get -1, meaning no end.
    if (resetEnds)
        m_partEnds.clear();
    m_partPositions.clear();
    m_position = played;
    const int parts = m_midi ? m_midi->GetPartCount() : 0;
    if (parts > 0) {
        m_partPositions.resize(size_t(parts));
        if (resetEnds || m_partEnds.size() != size_t(parts))
            m_partEnds.resize(size_t(parts), -1);
        for (int i = 0; i < parts; ++i) {
            // The end lies one tick past the part's length, and UpdatePosition marks the part as
            // ended only when the time is greater still: a length of 3840 gives the end 3841, so
            // the part ends from time 3842 on.
            if (resetEnds)
                m_partEnds[size_t(i)] = Clamp32(int64_t(PartLength(i)) + 1);
            m_partPositions[size_t(i)] = SequenceTick(i, played);
        }
        // The transport's own position is that of part 0; without parts it remains the played tick
        // itself.
        m_position = m_partPositions[0];
    }
    m_time = played;
}

void CMidiTransport::MoveTo(int32_t tick, bool resetEnds) {
    SetTime(PlayedTick(0, tick), resetEnds);
}

void CMidiTransport::SetPartPosition(int part, int32_t tick) {
    if (part < 0 || size_t(part) >= m_partPositions.size())
        return;
    m_partPositions[size_t(part)] = tick;
    // Part 0 leads the common position. Once it is negative, as after it has ended, the
    // announcements of the other parts move the position instead.
    if (part == 0 || m_partPositions[0] < 0)
        m_position = tick;
}

int32_t CMidiTransport::FindPlayMarkStart() const {
    if (!m_midi || !m_midi->GetScore())
        return -1;
    // The first system (over all parts) whose score measure carries the mark; the earliest start tick of
    // that measure over all tracks.
    int32_t best = -1;
    for (int p = 0; p < m_midi->GetPartCount(); ++p) {
        CMidiPart* part = m_midi->GetPart(p);
        for (int s = 0; s < part->GetSystemCount(); ++s) {
            CMidiSystem* system = part->GetSystem(s);
            bool marked = false;
            for (int t = 0; t < system->GetSlotCount() && !marked; ++t) {
                CMidiMeasure* measure = system->GetMeasure(t);
                CMeasure* scoreMeasure = measure ? measure->GetScoreMeasure() : nullptr;
                marked = scoreMeasure && scoreMeasure->IsMeasureSelected();
            }
            if (marked) {
                if (best < 0 || system->GetStartTick() < best)
                    best = system->GetStartTick();
                // Only the first marked system of a part counts; the scan goes on with the next
                // part, which may have an earlier one.
                break;
            }
        }
    }
    return best;
}

void CMidiTransport::Reset() {
    if (m_midi) {
        m_rangeStart = m_midi->GetRangeStartTick();
        // A start of 0 or less is stored as -1, which PlayedTick turns into played tick 0.
        if (m_rangeStart < 1)
            m_rangeStart = -1;
        m_rangeEnd = m_midi->GetRangeEndTick();
        if (m_midi->IsWholePiece()) {
            // With -1 as the range end, UpdatePosition does not stop at a range end.
            m_rangeEnd = m_rangeEndPlayed = -1;
        } else {
            m_rangeEndPlayed = PlayedTick(0, m_rangeEnd);
        }
        const int32_t marked = FindPlayMarkStart();
        // The mark can only move the start later: with a range start of 960, a mark at 1920 gives
        // 1920, but one at 480 leaves 960.
        if (marked >= 0)
            m_rangeStart = std::max(m_rangeStart, marked);
    }
    // The range must be settled before this, as the start position comes from it. The part ends
    // are computed anew because the play orders may have changed.
    SetTime(PlayedTick(0, m_rangeStart), true);
    if (m_feeder)
        m_feeder->Reset();
    if (m_recorder)
        m_recorder->ResetBuffer();
    m_systemRepeat = 0;
    m_rewound = true;
    NotifyTransportState();
    if (CDocumentContext* document = m_midi ? m_midi->GetDocument() : nullptr)
        document->UpdatePlaybackViews(kHintTransportReset, nullptr);
}

void CMidiTransport::NotifyTransportState() const {
    CDocumentContext* document = m_midi ? m_midi->GetDocument() : nullptr;
    if (document)
        document->NotifyTransportState(kConsoleTransportState);
    // A null document addresses the console for all documents, so a transport without a sequence
    // still reports its state.
    UpdatePlaybackConsole(document, kConsoleTransportState, nullptr);
}

void CMidiTransport::Prepare() {
    Bind();
    m_rewound = false;
    m_loop = m_midi && m_midi->IsLooping();
    // PrepareRecording sets the offset before it calls this method, so it must not be cleared
    // while recording.
    if (!m_recording)
        m_offset = 0;
    // Places the parts again from the current played time and renews their ends before the feeder
    // begins.
    SetTime(m_time, true);
    if (m_feeder)
        m_feeder->Begin();
    if (CDocumentContext* document = m_midi ? m_midi->GetDocument() : nullptr)
        document->UpdateMidiViews(0, nullptr);
    NotifyTransportState();
}

void CMidiTransport::PrepareRecording(int32_t type) {
    if (!m_recorder || !m_midi)
        return;
    // Runs before the recording flag is set, because it finds the range start through the play
    // order.
    Reset();
    // A recording runs on the sequence's own ticks (repeats are not unfolded while recording), so it starts
    // at the play start itself; mapping that start through the play order put the notes of a piece with
    // repeats after their place.
    m_recording = true;
    m_offset = std::max(m_midi->GetPlayStartTime(), 0);
    if (m_offset < 1)
        m_offset = m_recorder->CountInOffset(type);
    SetTime(m_offset, false);
    // Prepare places the parts from this time, so the first period brings in the whole offset:
    // with an offset of 1920 and engine time 10, the parts go from 0 to 1930.
    m_time = 0;
    std::fill(m_partEnds.begin(), m_partEnds.end(), -1);
    if (type != 2)
        Prepare();
    // Has to follow Prepare, which takes the loop flag from the sequence; a recording does not
    // loop.
    m_loop = false;
    m_recorder->Begin(type);
}

// ---- The engine's reports

void CMidiTransport::OnPeriod(int32_t time) {
    if (IsPlaying()) {
        const int32_t t = Clamp32(int64_t(time) + m_offset);
        // In shuttle mode the engine's time is the sequence tick itself, so placed parts take it
        // directly. In play each part advances by the time gone by since the last report, which
        // keeps the parts' different places in their play orders. An ended part, at -2, stays
        // there except while recording.
        if (m_shuttle) {
            for (int32_t& position : m_partPositions)
                if (position >= -1)
                    position = t;
            m_position = t;
        } else {
            const int64_t delta = int64_t(t) - m_time;
            for (int32_t& position : m_partPositions)
                if (position >= -1 || m_recording)
                    position = Clamp32(position + delta);
            m_position = Clamp32(m_position + delta);
        }
        // Set before UpdatePosition, which compares the part ends with it and may reset the
        // transport.
        m_time = t;
        UpdatePosition(m_position);
    }
    if (m_feeder)
        SetPending_WM_PERIOD(m_feeder->GetBuffer(), 0);
}

void CMidiTransport::UpdatePosition(int32_t tick) {
    m_position = tick;
    CMidiPart* first = m_midi ? m_midi->GetPart(0) : nullptr;
    if (first) {
        CMidiSystem* system = first->FindSystemAt(tick, false);
        m_systemRepeat = 0;
        if (system && system == first->GetLastSystem()) {
            const int64_t length = system->GetLength();
            // Positions beyond the last system count as further passes of it. With a start of 3840
            // and a length of 960, tick 4799 gives 0, tick 4800 gives 1 and tick 5760 gives 2.
            // MoveByMeasures steps on from this count.
            const int64_t past = int64_t(tick) - length - system->GetStartTick();
            if (length > 0 && past >= 0)
                m_systemRepeat =
                    int32_t(std::min<int64_t>(past / length + 1, std::numeric_limits<int32_t>::max()));
        }
    }
    if (!m_shuttle && !m_recording) {
        // The ends are in played ticks, so they are compared with m_time and not with the sequence
        // position.
        for (size_t i = 0; i < m_partPositions.size() && i < m_partEnds.size(); ++i)
            if (m_partEnds[i] >= 0 && m_partEnds[i] < m_time)
                m_partPositions[i] = -2;
    }
    if (CDocumentContext* document = m_midi ? m_midi->GetDocument() : nullptr) {
        CPlayTimeHint hint;
        hint.midi = m_midi;
        hint.partPositions = m_partPositions;
        hint.time = m_time;
        hint.playing = true;
        hint.shuttle = m_shuttle;
        hint.forward = m_feeder ? m_feeder->IsForward() : true;
        document->UpdateMidiViews(kHintPlayTime, &hint);
    }
    NotifyConsoleTransportPosition(m_midi);
    // The range end itself still plays: an end of 1920 stops at tick 1921. The controller is
    // stopped before the reset, so that playback does not run on from the rewound position.
    if (m_rangeEnd >= 0 && m_rangeEnd < tick) {
        m_rewound = true;
        if (CMidiPlayback* playback = FindMidiPlayback(); playback && playback->GetTransport() == this)
            playback->Stop();
        Reset();
    }
}

void CMidiTransport::OnEventTaken(int32_t time, uint32_t cookie) {
    if (!IsPlaying() || cookie == 0 || time < 0 || !m_feeder)
        return;
    m_feeder->OnEventsTaken(cookie);
    // The room the played records left is filled at once, so that a piece longer than the buffer plays on
    // without waiting for the buffer to run empty; when everything put has been played and nothing more
    // comes, the end is handled here, as a play-end message that came before the last taken event would not.
    if (!m_shuttle && IsPlaying() && !m_feeder->Refill())
        OnEnd();
}

void CMidiTransport::OnInputEvent() {
    if (IsPlaying() && m_recorder)
        m_recorder->OnInput();
}

void CMidiTransport::OnEnd() {
    CMidiPlayback* playback = FindMidiPlayback();
    const bool recording = playback && playback->GetTransport() == this && playback->IsRecording();
    // Another refill is tried before giving up, since the engine may have run out while the feeder
    // still had events. An active recording goes on after the last event, and the shuttle is sent
    // on to the feeder's own position.
    const bool more = m_feeder && m_feeder->Refill();
    if (!more && !recording) {
        if (!m_shuttle) {
            m_rewound = true;
            if (playback && playback->GetTransport() == this)
                playback->Stop();
            Reset();
        }
    } else if (m_shuttle && more && playback) {
        playback->GoToTime(m_feeder->GetShuttlePosition());
    }
}

void CMidiTransport::OnStopped() {
    if (m_feeder)
        m_feeder->Reset();
    // The recorder ends while the recording flag is still set, so tick conversions made during its
    // end still use plain sequence ticks.
    if (m_recording && m_recorder)
        m_recorder->End();
    m_recording = false;
    PlaybackDevices::RemoveAllInstruments(m_midi);
    if (CDocumentContext* document = m_midi ? m_midi->GetDocument() : nullptr) {
        CPlayTimeHint hint;
        hint.midi = m_midi;
        hint.partPositions = m_partPositions;
        hint.time = m_time;
        hint.playing = false;
        hint.shuttle = m_shuttle;
        hint.forward = m_feeder ? m_feeder->IsForward() : true;
        document->UpdatePlaybackViews(kHintPlayTime, &hint);
    }
    NotifyTransportState();
}

// ---- Moving

void CMidiTransport::Locate(int32_t tick) {
    // A target before the range start is moved up to it; an unset start of -1 leaves nonnegative
    // targets alone.
    LocateTime(PlayedTick(0, std::max(tick, m_rangeStart)));
}

void CMidiTransport::LocateTime(int32_t played) {
    CMidiPlayback* playback = FindMidiPlayback();
    const bool recordingNow = playback && playback->GetTransport() == this && playback->IsRecording();
    // Recording of type 2 is moved without stopping the controller; other running playback or
    // recording is stopped and started again at the new place.
    const bool stepRecording = recordingNow && m_recorder && m_recorder->GetType() == 2;
    const bool restart = IsPlaying() && !stepRecording;
    // Mode and tempo are saved before the stop, as OnStopped clears the recording flag and a new
    // start may look up the tempo again.
    const bool wasRecording = m_recording;
    const int32_t tempo = m_tempo->GetTempo();
    const bool tempoByHand = m_tempoByHand;
    if (restart) {
        playback->Stop();
        Reset();
    }
    SetTime(std::max(played, 0), false);
    // Sends the new place to the views and the console even when nothing plays. A target past the
    // range end resets the transport to the range start here.
    UpdatePosition(m_position);
    if (stepRecording || !restart)
        return;
    m_tempo->SetTempo(tempo);
    m_tempoByHand = tempoByHand;
    if (wasRecording && m_recorder)
        playback->Record(m_recorder->GetType());
    else
        playback->Start();
}

void CMidiTransport::MoveByMeasures(int32_t count) {
    CMidiPart* part = m_midi ? m_midi->GetPart(0) : nullptr;
    if (!part || count == 0)
        return;
    std::unique_ptr<CPlayOrder> order = PlayOrderOf(part);
    int n = 0;
    CMidiSystem* system = GetSystem();
    int32_t repeat = m_systemRepeat;
    // The entry is found from the played time, because the sequence position cannot tell which
    // pass of a repeated system is playing.
    if (order)
        n = std::max(order->IndexFromTick(m_time), 0);
    else if (!system)
        return;
    int steps = 0;
    for (int32_t i = 0; i < std::abs(count); ++i) {
        if (count > 0) {
            if (order) {
                if (n + 1 >= order->GetCount() || !order->GetMidiSystemAt(n + 1))
                    break;
                ++n;
            } else if (repeat == 0 && system->GetNext()) {
                system = system->GetNext();
            } else {
                // Without a play order, moving on past the last system counts empty passes of its
                // length, and moving back uses these up before going to the previous system.
                ++repeat;
            }
        } else {
            if (order) {
                if (n <= 0)
                    break;
                --n;
            } else if (repeat > 0) {
                --repeat;
            } else if (system->GetPrevious()) {
                system = system->GetPrevious();
            } else {
                break;
            }
        }
        ++steps;
    }
    // At either limit nothing has moved, so running playback is not interrupted by a needless
    // restart.
    if (steps == 0)
        return;
    if (order)
        LocateTime(Clamp32(order->TickFromIndex(n)));
    else
        LocateTime(Clamp32(int64_t(system->GetStartTick()) + int64_t(repeat) * system->GetLength()));
}

void CMidiTransport::ShuttleTo(int32_t tick) {
    if (!IsPlaying() || !m_shuttle || !m_feeder)
        return;
    // The feeder is moved before the engine is sent to the new time.
    m_feeder->MoveShuttle(std::max(tick, 0));
    if (CMidiPlayback* playback = FindMidiPlayback())
        playback->GoToTime(tick);
}

// ---- Model changes

void CMidiTransport::OnTrackInserted(CMidiTrack* track) {
    if (m_feeder)
        m_feeder->OnTrackInserted(track);
}

void CMidiTransport::OnTrackRemoved(CMidiTrack* track) {
    if (m_feeder)
        m_feeder->OnTrackRemoved(track);
    if (m_recorder)
        m_recorder->OnTrackRemoved(track);
}

void CMidiTransport::OnEventRemoved(CMidiTrackEvent* event) {
    if (m_feeder)
        m_feeder->OnEventRemoved(event);
}

void CMidiTransport::OnMidiDeleted(CMidi* midi) {
    if (midi != m_midi)
        return;
    // The feeder drops its references while the sequence still exists, before the controller is
    // stopped.
    if (m_feeder)
        m_feeder->OnMidiDeleted(midi);
    CMidiPlayback* playback = FindMidiPlayback();
    if (playback && playback->GetTransport() == this) {
        // The sequence is still there for the stop handling; then the controller lets go of this transport,
        // which deletes it.
        playback->Stop();
        m_midi = nullptr;
        playback->SetTransport(nullptr);
        return;
    }
    m_midi = nullptr;
    // The caller must not use the transport after this call, on this path or on the one above.
    delete this;
}

bool CMidiTransport::FreeIfOrphan() {
    if (m_midi)
        return false;
    // A true result means that the object is gone and the caller's pointer is no longer valid.
    delete this;
    return true;
}

/*
 * Turns a standard MIDI file, bare or wrapped in RIFF, into the parts, tracks, systems and events
 * of a CMidi. Parse checks the chunk headers, gives each track its own copy of its bytes and then
 * reads the tracks merged by time, one event per step. The order matters because sounding notes,
 * controllers and instruments are kept per channel across tracks, and the tracks of a part share
 * its systems. ReadEvent picks the handler; Place and SystemAt find the measure and append systems
 * on the way. Broken data fails the whole read, while a track that cannot be placed is only
 * dropped.
 */
#include "midi/files/MidiFileReader.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "midi/model/Midi.h"
#include "midi/model/MidiChannelEvents.h"
#include "midi/model/MidiControlEvents.h"
#include "midi/model/MidiInstrument.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiMetaEvents.h"
#include "midi/model/MidiNote.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSysExEvents.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"

namespace {

// Texts of the failures.
constexpr uint32_t kErrorTrackHeader = 310;
constexpr uint32_t kErrorStatusByte = 311;
constexpr uint32_t kErrorUnexpectedEnd = 312;
constexpr uint32_t kErrorDeltaTooBig = 316;
constexpr uint32_t kErrorNoFile = 24668;
constexpr uint32_t kErrorNotMidi = 24674;

constexpr int32_t kMetaSequenceNumber = 0x00;
constexpr int32_t kMetaChannelPrefix = 0x20;
constexpr int32_t kMetaPortPrefix = 0x21;

// Every system gives each track of its part a measure: a file of many tracks whose events lie far apart
// would otherwise make millions of them. A track whose placement needs more is dropped like one that passes
// a part's system cap.
constexpr int64_t kMaxMeasures = int64_t(1) << 20;

// Files shorter than this cannot hold a header chunk.
constexpr int32_t kMinFileLength = 8;

uint16_t BigEndian16(const uint8_t* bytes) {
    return uint16_t((bytes[0] << 8) | bytes[1]);
}

// The system's end in 64 bits, so that a system at the end of the tick range does not wrap.
int64_t SystemEnd(const CMidiSystem* system) {
    return int64_t(system->GetStartTick()) + system->GetLength();
}

} // namespace

// Compares with the length the chunk declares, not with the bytes at hand. When the file stops
// early the track therefore still has bytes to give, and the next ReadEvent fails with an
// unexpected end instead of the track ending quietly.
bool MidiTrackReadState::HasBytes() const {
    return !ended && uint32_t(bytes->GetCursor()) < length;
}

CMidiFileReader::CMidiFileReader(std::string path) : m_buffer(std::move(path)) {}

CMidiFileReader::~CMidiFileReader() = default;

bool CMidiFileReader::Read(CMidi* midi) {
    m_buffer.ClearError();
    if (!m_buffer.Load())
        return m_buffer.SetError(kErrorNoFile);
    return ReadLoaded(midi);
}

bool CMidiFileReader::Read(CMidi* midi, const uint8_t* data, int32_t size) {
    m_buffer = CMidiFileBuffer(size, data);
    return ReadLoaded(midi);
}

// A failure before Parse leaves the sequence as it was; from Parse on, a failure leaves it without
// parts.
bool CMidiFileReader::ReadLoaded(CMidi* midi) {
    m_buffer.ClearError();
    m_buffer.SetCursor(0);
    if (!midi || m_buffer.GetLength() < kMinFileLength)
        return m_buffer.SetError(kErrorNoFile);
    m_midi = midi;

    // A RIFF file carries the standard MIDI file in its "data" chunk, which runs to the end of the file.
    if (m_buffer.ReadString(4) != "RIFF") {
        m_buffer.SetCursor(0);
    } else {
        m_buffer.ReadLE32();
        if (m_buffer.ReadString(4) != "RMID")
            return false;
        for (;;) {
            if (m_buffer.GetRemaining() < 8)
                return false;
            const std::string tag = m_buffer.ReadString(4);
            const uint32_t size = m_buffer.ReadLE32();
            if (tag == "data")
                break;
            // Tested before the cast, so the size fits 32 bits and the cursor only moves forward.
            // Each turn uses up at least the 8 bytes of a chunk header, so the loop ends.
            if (int64_t(size) > m_buffer.GetRemaining())
                return false;
            m_buffer.SetCursor(m_buffer.GetCursor() + int32_t(size));
        }
    }

    const bool parsed = Parse();
    // The reader's pointers into the sequence are not kept past the read.
    m_trackStates.clear();
    m_tracks.clear();
    m_channels = {};
    if (!parsed)
        m_midi->RemoveAllParts();
    return parsed;
}

bool CMidiFileReader::Parse() {
    m_midi->RemoveAllParts();
    m_tracks.clear();
    m_trackStates.clear();
    m_channels = {};
    m_measureCount = 0;

    uint32_t headerLength = 0;
    if (!m_buffer.ReadChunkHeader("MThd", headerLength) || headerLength < 6)
        return m_buffer.SetError(kErrorNotMidi);
    // Kept in 64 bits, because the length is any 32-bit number from the file. Only 6 header bytes
    // are understood: with a length of 10, the other 4 are skipped by moving the cursor here
    // later.
    const int64_t headerEnd = int64_t(m_buffer.GetCursor()) + headerLength;
    uint8_t header[6];
    if (!m_buffer.ReadBytes(6, header))
        return m_buffer.SetError(kErrorUnexpectedEnd);
    const int32_t format = BigEndian16(header);
    const int32_t count = BigEndian16(header + 2);
    // The division is taken as a plain tick count, whatever its top bit; without ticks there is no time.
    const int32_t division = BigEndian16(header + 4);
    if (division == 0)
        return m_buffer.SetError(kErrorNotMidi);
    m_midi->SetResolutionValue(division);
    if (count < 1)
        return true;
    m_buffer.SetCursor(int32_t(std::min<int64_t>(headerEnd, m_buffer.GetLength())));

    // Every track chunk header is checked before anything is made for the tracks, so that a count the file
    // cannot back allocates nothing.
    struct Chunk {
        int32_t start;
        uint32_t length;
    };
    std::vector<Chunk> chunks;
    for (int32_t i = 0; i < count; ++i) {
        uint32_t length = 0;
        if (!m_buffer.ReadChunkHeader("MTrk", length))
            return m_buffer.SetError(kErrorTrackHeader);
        // The declared length is stored unclipped because HasBytes needs it. If it reaches past
        // the file, the cursor stops at the end and the header check of a following track fails.
        chunks.push_back({m_buffer.GetCursor(), length});
        m_buffer.SetCursor(
            int32_t(std::min<int64_t>(int64_t(m_buffer.GetCursor()) + length, m_buffer.GetLength())));
    }

    for (int32_t i = 0; i < count; ++i)
        m_tracks.push_back(std::make_unique<MidiTrackReadState>());
    if (!CreateTracks(format, count))
        return false;

    std::vector<MidiTrackReadState*> order;
    for (int32_t i = 0; i < count; ++i) {
        MidiTrackReadState& state = *m_tracks[size_t(i)];
        const Chunk& chunk = chunks[size_t(i)];
        const int32_t available =
            int32_t(std::min<int64_t>(chunk.length, int64_t(m_buffer.GetLength()) - chunk.start));
        // A private copy gives every track its own cursor, so tracks can take turns without
        // disturbing each other. Offsets in it count from state.start.
        state.bytes = std::make_unique<CMidiFileBuffer>(available, m_buffer.GetData() + chunk.start);
        state.start = chunk.start;
        state.length = chunk.length;
        state.index = i;
        if (chunk.length >= 1) {
            uint32_t delta = 0;
            if (!ReadVarLen(state, delta))
                return false;
            state.time = delta;
        }
    }
    // CreateTracks filled the track pointers in file order.
    for (int32_t i = 0; i < count; ++i) {
        MidiTrackReadState& state = *m_tracks[size_t(i)];
        m_trackStates[state.track] = &state;
        if (state.HasBytes())
            order.push_back(&state);
    }
    std::stable_sort(
        order.begin(), order.end(),
        [](const MidiTrackReadState* a, const MidiTrackReadState* b) { return a->time < b->time; });

    // Events of all tracks merged in time; at equal times the track that read last goes on.
    while (!order.empty()) {
        // The front track is the earliest. It leaves the list while it reads and returns only if
        // it has more bytes, so an ended or dropped track is not visited again.
        MidiTrackReadState& state = *order.front();
        order.erase(order.begin());
        // The handlers cast ticks to int32_t and rely on this test: none of them sees a time above
        // 2147483647.
        if (state.time > std::numeric_limits<int32_t>::max()) {
            DropTrack(state);
            continue;
        }
        if (!ReadEvent(state))
            return false;
        if (!state.HasBytes())
            continue;
        // The >= puts the track before others of the same time. With A and B at 0 and C at 480,
        // A's next event at 0 goes in before B, so A reads on; once A reaches 480 it stands behind
        // B but before C.
        auto position = std::find_if(order.begin(), order.end(), [&](const MidiTrackReadState* other) {
            return other->time >= state.time;
        });
        order.insert(position, &state);
    }
    return true;
}

// In formats 0 and 1 all tracks join one part and share its systems; from format 2 on, each chunk
// gets a part with systems of its own. NewPart has to supply a first track, which takes the chunk
// the part was made for.
bool CMidiFileReader::CreateTracks(int32_t format, int32_t count) {
    CMidiPart* part = m_midi->NewPart(0);
    if (!part || !part->GetTrack(0))
        return false;
    std::vector<CMidiTrack*> tracks{part->GetTrack(0)};
    for (int32_t i = 1; i < count; ++i) {
        if (format < 2) {
            auto track = std::make_unique<CMidiTrack>(NewId(), part);
            CMidiTrack* appended = track.get();
            if (!part->AppendTrack(std::move(track)))
                return false;
            tracks.push_back(appended);
        } else {
            CMidiPart* own = m_midi->NewPart(m_midi->GetPartCount());
            if (!own || !own->GetTrack(0))
                return false;
            tracks.push_back(own->GetTrack(0));
        }
    }
    for (int32_t i = 0; i < count; ++i)
        m_tracks[size_t(i)]->track = tracks[size_t(i)];
    if (format == 0) {
        // Written back as format 0; a later conversion splits the one track by channel first.
        m_midi->SetFileFormat(0);
        m_midi->SetPrepared(false);
    }
    return true;
}

// Reads one event and then the delta time after it, so on return state.time is already the time of
// the next event, which Parse sorts by.
bool CMidiFileReader::ReadEvent(MidiTrackReadState& state) {
    CMidiFileBuffer& bytes = *state.bytes;
    uint8_t byte = 0;
    if (!bytes.ReadBytes(1, &byte)) {
        MarkPosition(state);
        return m_buffer.SetError(kErrorUnexpectedEnd);
    }
    uint8_t status = byte;
    if (byte & 0x80) {
        // System-exclusive and meta events leave the running status as it was.
        if (byte < 0xF0)
            state.runningStatus = byte;
    } else {
        // The byte is already the first data byte, so it is put back for ReadData. After a note-on
        // 90 3C 40 and a delta time, the bytes 3E 40 are a second note-on with key 3E under the
        // kept status 90.
        bytes.SetCursor(bytes.GetCursor() - 1);
        if (!state.runningStatus) {
            MarkPosition(state);
            return m_buffer.SetError(kErrorStatusByte);
        }
        status = state.runningStatus;
    }

    bool read = false;
    if (status < 0xF0) {
        read = ReadChannelMessage(state, status);
    } else if (status == CMidiTrackEvent::kStatusSysEx || status == CMidiTrackEvent::kStatusSysCommon) {
        read = ReadSysEx(state, status);
    } else if (status == CMidiTrackEvent::kStatusMeta) {
        read = ReadMeta(state);
    } else {
        bytes.SetCursor(bytes.GetCursor() - 1);
        MarkPosition(state);
        return m_buffer.SetError(kErrorStatusByte);
    }
    if (!read)
        return false;

    if (state.HasBytes()) {
        uint32_t delta = 0;
        if (!ReadVarLen(state, delta))
            return false;
        state.time += delta;
    }
    return true;
}

// Reads the payload before placing the event, since key, program and controller decide what
// becomes of it. The raw pointers taken from it outlive the move only because the measure then
// holds the event; after a failed Place they must not be used.
bool CMidiFileReader::ReadChannelMessage(MidiTrackReadState& state, uint8_t status) {
    const int channel = status & 0x0F;
    const uint32_t kind = status & 0xF0u;
    std::unique_ptr<CMidiTrackEvent> created =
        kind == CMidiTrackEvent::kStatusNoteOff
            ? std::make_unique<CMidiNote>(NewId(), CMidiTrackEvent::kStatusNoteOff)
            : CreateMidiEvent(NewId(), kind, 0);
    auto* event = dynamic_cast<CMidiEvent*>(created.get());
    if (!event)
        return false;
    CMidiInstrument* instrument = ChannelInstrument(channel, false);
    if (instrument && !instrument->HasOwnProgram())
        instrument->SetProgram(0);
    event->SetInstrument(instrument);
    if (!event->ReadData(*state.bytes)) {
        MarkPosition(state);
        return m_buffer.SetError(kErrorUnexpectedEnd);
    }
    state.channel = uint8_t(channel);
    const int64_t tick = state.time;
    MidiChannelState& channelState = m_channels[size_t(channel)];

    if (kind == CMidiTrackEvent::kStatusProgram) {
        auto* change = static_cast<CMidiProgramChange*>(event);
        // A changed program asks for another instrument, so events read earlier keep the one they
        // were given, while this change and later events of the channel get the new one.
        if (instrument && change->GetProgram() != instrument->GetProgram()) {
            instrument = ChannelInstrument(channel, true);
            change->SetInstrument(instrument);
        }
        if (instrument)
            instrument->SetProgram(uint8_t(change->GetProgram()));
        change->SetUpdatesInstrument(true);
    }

    auto* note = dynamic_cast<CMidiNote*>(event);
    if (note && note->IsNoteOff()) {
        // The note-off only ends the latest note of its key; it is not kept.
        std::vector<CMidiNote*>& pending = channelState.pendingNotes[size_t(note->GetKey())];
        if (!pending.empty()) {
            CMidiNote* started = pending.back();
            pending.pop_back();
            if (!EndNote(state, started, tick, note->GetVelocity()))
                DropTrack(state);
        }
        return true;
    }

    if (kind == CMidiTrackEvent::kStatusControl) {
        auto* control = static_cast<CMidiControlEvent*>(event);
        const int32_t controller = control->GetController();
        if (controller >= 32 && controller < 64) {
            // Controller 7 at tick 480 fills slot 7; controller 39 at the same tick finds it by 39
            // - 32 = 7 and sets the fine value there. The slot is then emptied, so a second 39, or
            // one at another tick, is placed as an event of its own.
            MidiChannelState::ControllerSlot& slot = channelState.controllers[size_t(controller - 32)];
            if (slot.event && slot.tick == tick) {
                // The fine half of a 14-bit controller joins its coarse half.
                slot.event->SetFine(control->GetValue());
                slot = {};
                return true;
            }
        }
        if (controller < 32) {
            if (!Place(state, std::move(created), tick)) {
                DropTrack(state);
                return true;
            }
            // Filled only after Place succeeded, so the slot holds no pointer to an event that was
            // refused. A newer coarse value takes the slot over.
            channelState.controllers[size_t(controller)] = {control, tick};
            return true;
        }
    }

    if (!Place(state, std::move(created), tick)) {
        DropTrack(state);
        return true;
    }
    if (note)
        channelState.pendingNotes[size_t(note->GetKey())].push_back(note);
    return true;
}

bool CMidiFileReader::ReadSysEx(MidiTrackReadState& state, uint8_t status) {
    uint32_t length = 0;
    if (!ReadVarLen(state, length))
        return false;
    CMidiFileBuffer& bytes = *state.bytes;
    // Once this holds, the casts of length to int32_t are exact and start + length stays within
    // the track's bytes.
    if (int64_t(length) > bytes.GetRemaining()) {
        MarkPosition(state);
        return m_buffer.SetError(kErrorUnexpectedEnd);
    }
    // A system-common event starts with kind 0; its first data byte, when it has one, gives the kind.
    std::unique_ptr<CMidiTrackEvent> created = CreateMidiEvent(NewId(), status, 0);
    auto* event = dynamic_cast<CMidiSysExEvent*>(created.get());
    const int32_t start = bytes.GetCursor();
    // Place takes ownership even when it fails, so the event is not touched on this path.
    if (!event || !Place(state, std::move(created), state.time)) {
        bytes.SetCursor(start + int32_t(length));
        DropTrack(state);
        return true;
    }
    if (!event->ReadData(int32_t(length), bytes)) {
        MarkPosition(state);
        return false;
    }
    // ReadData may use fewer bytes than declared; the next delta time starts at the declared end,
    // so the cursor has to be there.
    if (bytes.GetCursor() - start < int32_t(length))
        bytes.SetCursor(start + int32_t(length));
    return true;
}

bool CMidiFileReader::ReadMeta(MidiTrackReadState& state) {
    CMidiFileBuffer& bytes = *state.bytes;
    uint8_t type = 0;
    if (!bytes.ReadBytes(1, &type)) {
        MarkPosition(state);
        return m_buffer.SetError(kErrorUnexpectedEnd);
    }
    uint32_t length = 0;
    if (!ReadVarLen(state, length))
        return false;
    if (int64_t(length) > bytes.GetRemaining()) {
        MarkPosition(state);
        return m_buffer.SetError(kErrorUnexpectedEnd);
    }
    const int32_t start = bytes.GetCursor();
    // Makes no event: only its time counts, as the end of the track. Bytes after it in the chunk
    // stay unread, because EndTrack marks the track ended.
    if (type == CMidiTrackEvent::kMetaEndOfTrack) {
        bytes.SetCursor(start + int32_t(length));
        EndTrack(state);
        return true;
    }

    std::unique_ptr<CMidiTrackEvent> created;
    switch (type) {
    case kMetaSequenceNumber:
        created = std::make_unique<CMidiMetaNumber>(NewId(), 2, kMetaSequenceNumber);
        break;
    case kMetaChannelPrefix:
    case kMetaPortPrefix:
        created = std::make_unique<CMidiMetaNumber>(NewId(), 1, type);
        break;
    default:
        created = CreateMidiEvent(NewId(), CMidiTrackEvent::kStatusMeta, type);
        break;
    }
    auto* event = dynamic_cast<CMidiMetaEvent*>(created.get());
    if (!event)
        return false;
    if (type == CMidiTrackEvent::kMetaInstrumentName && state.channel < 16) {
        // The name belongs to the channel the track last addressed.
        static_cast<CMidiInstrumentNameText*>(event)->SetInstrument(ChannelInstrument(state.channel, false));
    }
    if (!Place(state, std::move(created), state.time)) {
        bytes.SetCursor(start + int32_t(length));
        DropTrack(state);
        return true;
    }
    if (length > 0) {
        if (!event->ReadData(int32_t(length), bytes)) {
            MarkPosition(state);
            return false;
        }
        // The number is there only after ReadData. It holds for instrument names that follow in
        // this track, until the next channel message sets state.channel again.
        if (type == kMetaChannelPrefix)
            state.channel = uint8_t(static_cast<CMidiMetaNumber*>(event)->GetNumber());
    }
    if (bytes.GetCursor() - start < int32_t(length))
        bytes.SetCursor(start + int32_t(length));
    return true;
}

void CMidiFileReader::EndTrack(MidiTrackReadState& state) {
    const int64_t tick = state.time;
    // Notes still sounding end with the track, released as hard as they were struck.
    for (MidiChannelState& channel : m_channels) {
        for (std::vector<CMidiNote*>& pending : channel.pendingNotes) {
            for (auto it = pending.begin(); it != pending.end();) {
                CMidiNote* note = *it;
                // The lists hold notes of all tracks; those of other tracks sound on and are ended
                // by their own events.
                if (note->GetTrack() != state.track) {
                    ++it;
                    continue;
                }
                it = pending.erase(it);
                EndNote(state, note, tick, note->GetVelocity());
            }
        }
    }
    state.ended = true;
    CMidiPart* part = state.track->GetPart();
    CMidiSystem* system = part ? part->GetLastSystem() : nullptr;
    // The comparison is strict on purpose. With the last system ending at 1920, a track end at
    // 1920 needs no further system, whereas SystemAt(1920) would append one, because a system's
    // end tick lies outside it.
    if (!system || SystemEnd(system) < tick) {
        // Placement appends the systems the end needs.
        if (!SystemAt(state, tick)) {
            DropTrack(state);
            return;
        }
    }
    state.track->SetEndOfTrack(int32_t(tick));
}

bool CMidiFileReader::EndNote(MidiTrackReadState& state, CMidiNote* note, int64_t tick, int32_t release) {
    note->SetReleaseVelocity(release, release, false);
    CMidiTrack* track = note->GetTrack();
    CMidiMeasure* measure = note->GetMeasure();
    if (!track || !measure)
        return false;
    const int64_t duration = std::max<int64_t>(tick - note->GetTime(), 0);
    // The systems up to the note's end come first, with the meter of the last one.
    MidiTrackReadState* owner = m_trackStates.count(track) ? m_trackStates[track] : &state;
    // The search uses the state of the note's own track, which in a format 2 file can lie in
    // another part than the track being read. As in EndTrack, a note ending exactly at the last
    // system's end appends nothing.
    CMidiSystem* last = track->GetPart() ? track->GetPart()->GetLastSystem() : nullptr;
    if (last && SystemEnd(last) < tick && !SystemAt(*owner, tick))
        return false;
    return track->SetNoteDuration(note, int32_t(duration));
}

bool CMidiFileReader::ReadVarLen(MidiTrackReadState& state, uint32_t& value) {
    bool complete = false;
    value = state.bytes->ReadVarLen(&complete);
    if (complete)
        return true;
    MarkPosition(state);
    return m_buffer.SetError(kErrorUnexpectedEnd);
}

// Finds the system with start <= tick < end. The search goes on from the system found last, so
// reading forward does not walk the part from its first system for every event.
CMidiSystem* CMidiFileReader::SystemAt(MidiTrackReadState& state, int64_t tick) {
    CMidiPart* part = state.track->GetPart();
    if (!part)
        return nullptr;
    CMidiSystem* system = state.system ? state.system : part->GetFirstSystem();
    // The kept system can lie ahead of the tick: a time signature at 1000 of a 1920-tick system
    // may move it to the system at 1920, and the next event at 1000 must then search from the
    // front.
    if (system && system->GetStartTick() > tick)
        system = part->GetFirstSystem();
    while (system && SystemEnd(system) <= tick)
        system = system->GetNext();
    if (!system) {
        // Appended systems have the last one's meter: a tick that would take the part past its cap appends
        // nothing.
        const CMidiSystem* last = part->GetLastSystem();
        const int64_t length = std::max<int64_t>(last ? last->GetMeasureLength() : 1, 1);
        // With the last system ending at 1920 and measures of 1920, tick 5000 needs 3080 / 1920 +
        // 1 = 2 systems, ending at 3840 and 5760. Tick 3840 also needs 2, since the system ending
        // there does not contain it.
        const int64_t needed = last ? (tick - SystemEnd(last)) / length + 1 : 1;
        // Checked before the first append, so a refused tick leaves no half-built stretch behind.
        // Each system costs one measure per track: a part of 1000 tracks may get 1048 systems
        // here, but not 1049, if nothing else was appended.
        if (part->GetSystemCount() + needed > CMidiPart::kMaxSystems ||
            m_measureCount + needed * part->GetTrackCount() > kMaxMeasures)
            return nullptr;
    }
    while (!system) {
        if (part->GetSystemCount() >= CMidiPart::kMaxSystems)
            return nullptr;
        CMidiSystem* last = part->GetLastSystem();
        CMidiSystem* added = part->AppendSystem(true);
        if (!added)
            return nullptr;
        m_measureCount += part->GetTrackCount();
        if (last)
            added->SetSignatureFields(last->GetNumerator(), last->GetDenominator(), last->GetClocksPerClick(),
                                      last->GetThirtySecondsPerQuarter());
        if (SystemEnd(added) > tick)
            system = added;
    }
    state.system = system;
    return system;
}

bool CMidiFileReader::Place(MidiTrackReadState& state, std::unique_ptr<CMidiTrackEvent> event, int64_t tick) {
    CMidiSystem* system = SystemAt(state, tick);
    if (!system)
        return false;
    int64_t offset = tick - system->GetStartTick();
    const bool signature = dynamic_cast<const CMidiTimeSignature*>(event.get()) != nullptr;
    // In a system of 1920 ticks, a signature at offset 960 stays, while one at 961 moves to offset
    // 0 of the next system.
    if (signature && offset > system->GetLength() / 2) {
        // A time signature late in a system belongs to the next one.
        CMidiSystem* next = system->GetNext();
        if (!next) {
            // The end tick is the first one outside this system, so asking for it appends the
            // system that follows.
            next = SystemAt(state, SystemEnd(system));
            if (!next)
                return false;
        }
        system = next;
        offset = 0;
    }
    CMidiMeasure* measure = system->GetMeasureOf(state.track);
    if (!measure)
        return false;
    if (signature) {
        // A time signature keeps the offset it was read at; its own setters hold it at the system's start.
        event->CMidiTrackEvent::SetTime(int32_t(offset));
        event->CMidiTrackEvent::SetNotatedTime(int32_t(offset));
    } else {
        event->SetTimes(int32_t(offset), int32_t(offset));
    }
    return measure->AddEvent(std::move(event));
}

CMidiInstrument* CMidiFileReader::ChannelInstrument(int channel, bool renew) {
    MidiChannelState& state = m_channels[size_t(channel & 0x0F)];
    if (!state.instrument || renew) {
        CMidiInstrument* instrument = m_midi->CreateChannelInstrument(channel);
        if (instrument)
            instrument->SetChannelLock(true);
        // If no new instrument can be had, the channel keeps its old one instead of losing it.
        if (instrument || !state.instrument)
            state.instrument = instrument;
    }
    return state.instrument;
}

// Does not fail the read: the false from SetError is ignored, the other tracks go on, and Read can
// return true with this text still set. Events already placed stay in the sequence.
void CMidiFileReader::DropTrack(MidiTrackReadState& state) {
    m_buffer.SetError(kErrorDeltaTooBig);
    state.ended = true;
}

void CMidiFileReader::MarkPosition(const MidiTrackReadState& state) {
    // Translates the track's own cursor into a position in the whole buffer: with a chunk whose
    // data starts at 22 and 5 bytes read, the cursor goes to 27. It has to follow any step back in
    // the track's bytes.
    m_buffer.SetCursor(state.start + state.bytes->GetCursor());
}

int32_t CMidiFileReader::NewId() {
    return m_midi->NewObjectId();
}

/*
 * Plays timed MIDI records from a circular buffer to the output devices and records live input
 * into another, driven by a clock that calls Run and is told when to call again. A run drains the
 * queued input, plays the records and clicks that are due, then posts messages to the window.
 * Position and due times both follow from one anchor, a tick and the moment it was reached, which
 * is moved before tempo, rate or direction change. Program calls and the run share this state
 * under m_mutex; live input arrives through a queue with its own mutex.
 */
#include "midi/playback/engine/TimerEngine.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "midi/playback/engine/CircularBuffer.h"
#include "platform/MessageTarget.h"

namespace {

// Products of ticks, tempo and rate need more than 64 bits before they are divided.
__extension__ typedef __int128 Wide;

// How often the position is reported while timing.
constexpr int64_t kPeriodUs = 20000;
// Transpositions beyond this many semitones are clamped.
constexpr int32_t kMaxTransposition = 24;
// The largest value a command's 24 bits can hold, so clamping a tempo to it in effect only lifts 0
// to 1, which keeps PositionAt from dividing by zero.
constexpr int64_t kMaxTempo = 0xFFFFFF;
// The rate is the product of the two 0x9D percentages; it never falls below 1 % nor exceeds 100 times.
constexpr int64_t kMinRatePercent = 1;
constexpr int64_t kMaxRatePercent = 10000;
// Bounds both the size of one circular buffer and the queue of input waiting for the next run.
constexpr uint32_t kMaxBufferRecords = 1u << 16;
// The highest value of the 7-bit device field; it stands for "no echo target", so device 127
// cannot be one.
constexpr uint32_t kNoEchoDevice = 0x7F;
// Counted from 0, so this is MIDI channel 10. The global transposition leaves it alone, as its
// keys select drums, not pitches.
constexpr uint32_t kPercussionChannel = 9;

// Reads the low 12 bits as a two's complement number: 0x7FF is 2047, 0x800 is -2048 and 0xFFF is
// -1. Higher bits are ignored, so callers may pass a shifted word unmasked.
int32_t SignExtend12(uint32_t value) {
    value &= 0xFFF;
    return value & 0x800 ? static_cast<int32_t>(value) - 0x1000 : static_cast<int32_t>(value);
}

int32_t ClampTransposition(int32_t semitones) {
    return std::clamp(semitones, -kMaxTransposition, kMaxTransposition);
}

// One output device of the custom hooks (the sampled-sound player).
class CCustomOutput final : public IEngineOutput {
public:
    // The two numbers differ: hookDeviceId is the device as the hooks count it, libraryIndex its
    // place in the engine's whole output list. If the capabilities cannot be read, the name stays
    // empty and the technology keeps its default.
    CCustomOutput(const SCustomMidiOutHooks& hooks, uint32_t hookDeviceId, uint32_t libraryIndex)
        : m_hooks(hooks), m_hookDeviceId(hookDeviceId), m_libraryIndex(libraryIndex) {
        SMidiOutCaps caps;
        if (m_hooks.getDevCaps && m_hooks.getDevCaps(hookDeviceId, &caps, sizeof caps) == 0) {
            // The hook filled this array, so the terminator is forced before it is read as a C
            // string.
            caps.name[sizeof caps.name - 1] = 0;
            m_name = caps.name;
            m_technology = caps.technology;
        }
    }
    ~CCustomOutput() override { Close(); }

    const std::string& GetName() const override { return m_name; }
    uint16_t GetTechnology() const override { return m_technology; }
    // Opening twice is harmless: the second call returns true without asking the hook again. After
    // a failure the object is still closed and Open may be tried once more.
    bool Open() override {
        if (m_open) {
            return true;
        }
        CustomMidiOutHandle handle = 0;
        if (!m_hooks.open || m_hooks.open(&handle, m_hookDeviceId) != 0) {
            return false;
        }
        m_handle = handle;
        m_open = true;
        return true;
    }
    // The open flag guards the hook, so the destructor can call this after an explicit Close
    // without closing the handle twice.
    void Close() override {
        if (m_open && m_hooks.close) {
            m_hooks.close(m_handle);
        }
        m_open = false;
    }
    bool IsOpen() const override { return m_open; }
    void SendShort(uint32_t message) override {
        // The hook takes the library's device index in the top byte.
        if (m_open && m_hooks.shortMsg) {
            // With library index 3, the message 0x643C90 becomes 0x03643C90. The mask drops
            // whatever the caller left in the top byte.
            m_hooks.shortMsg(m_handle, (message & 0xFFFFFF) | (m_libraryIndex & 0xFF) << 24);
        }
    }
    void Reset() override {
        if (!m_open) {
            return;
        }
        // A reset silences every channel, as it does on the other outputs; the hook itself only restarts the
        // custom device's own timing.
        if (m_hooks.shortMsg) {
            for (uint32_t channel = 0; channel < 16; ++channel) {
                // Controller 123 (all notes off) with value 0; for channel 2 the low bytes are
                // 0x7BB2.
                m_hooks.shortMsg(m_handle, (0xB0 | channel | 123 << 8) | (m_libraryIndex & 0xFF) << 24);
            }
        }
        if (m_hooks.reset) {
            m_hooks.reset(m_handle);
        }
    }

private:
    SCustomMidiOutHooks m_hooks;
    uint32_t m_hookDeviceId = 0;
    uint32_t m_libraryIndex = 0;
    std::string m_name;
    uint16_t m_technology = 7;
    CustomMidiOutHandle m_handle = 0;
    bool m_open = false;
};

} // namespace

// The order of m_outputs defines the device numbers used in words: entry 0 is device 1, and so on,
// with 0 left for the mapper. Null devices are dropped and take no number. The provider may be
// null, the clock may not.
CTimerEngine::CTimerEngine(CMessageTarget* window, std::unique_ptr<IEngineDeviceProvider> provider,
                           std::shared_ptr<IEngineClock> clock, EngineWordObserver observer,
                           const SCustomMidiOutHooks& customHooks)
    : m_window(window), m_clock(std::move(clock)), m_observer(std::move(observer)),
      m_provider(std::move(provider)) {
    if (m_provider) {
        for (auto& output : m_provider->CreateOutputs()) {
            if (output) {
                m_outputs.push_back({std::move(output), false});
            }
        }
        for (auto& input : m_provider->CreateInputs()) {
            if (input) {
                m_inputs.push_back({std::move(input), false});
            }
        }
    }
    m_customHooks = customHooks;
    // No lock is needed here, because the clock that calls Run has not been started yet.
    AddCustomOutputs(customHooks.getNumDevs ? customHooks.getNumDevs() : 0);
    // Comes last: from here on Run may be called, and it uses the devices and buffers set up
    // above.
    m_clock->Start([this](int64_t nowUs) { return Run(nowUs); });
}

CTimerEngine::~CTimerEngine() {
    // Stopped before the mutex is taken. Run locks the same mutex, so a Stop that waits for a run
    // in progress would never return if it were held here.
    m_clock->Stop();
    std::lock_guard lock(m_mutex);
    for (SInput& input : m_inputs) {
        if (input.open) {
            input.device->Close();
        }
    }
    for (SOutput& output : m_outputs) {
        if (output.device->IsOpen()) {
            // Reset goes before Close so that notes still sounding are silenced while the device
            // can still take messages.
            output.device->Reset();
            output.device->Close();
        }
    }
}

// --- Timing ---

uint32_t CTimerEngine::SetTimerData(bool start, uint32_t systemLengthMs, uint32_t beatLengthMs,
                                    int32_t startTime, CMessageTarget* window, TimerBuffer playBuffer,
                                    uint32_t flags, uint32_t outputMask) {
    (void)systemLengthMs;
    (void)beatLengthMs;
    (void)outputMask;
    // Sets the timer up on a play buffer and starts it if asked. An unknown buffer returns 0
    // before any state has changed. A null window keeps the one set earlier.
    std::lock_guard lock(m_mutex);
    CCircularBuffer* buffer = Find(playBuffer);
    if (!buffer) {
        return 0;
    }
    if (window) {
        m_window = window;
    }
    const int64_t now = m_clock->Now();
    m_playBuffer = buffer;
    m_prepared = true;
    m_running = start;
    // Bit 1 lets the metronome click on the first beat of a measure, bit 2 on the others;
    // SoundClicks tests them.
    m_recordFlags = flags & 7;
    m_clicking = false;
    m_waitingForSynchro = false;
    Reanchor(startTime, now);
    // Makes the first period message due at once instead of one period after the start.
    m_nextPeriodUs = now;
    m_takenWaiting = false;
    // Flags left over from an earlier run would hold back the new run's messages until the program
    // cleared them.
    buffer->periodPending = false;
    buffer->takenPending = false;
    // A prepared, not running timer reports the end only once GoToTime has played its buffer out.
    m_playEndPosted = !start;
    // The clock may be waiting for a time worked out from the old state; waking it makes Run
    // compute a new one.
    m_clock->Wake();
    return 1;
}

// The play buffer and its records are kept. Clearing m_prepared makes GoToTime return 0 and holds
// back the end message until the timer is set up again.
uint32_t CTimerEngine::StopTimer() {
    std::lock_guard lock(m_mutex);
    m_running = false;
    m_prepared = false;
    m_clicking = false;
    m_waitingForSynchro = false;
    SilenceClick();
    return 1;
}

uint32_t CTimerEngine::AllNotesOff() {
    std::lock_guard lock(m_mutex);
    for (SOutput& output : m_outputs) {
        if (output.device->IsOpen()) {
            output.device->Reset();
        }
    }
    // The outputs have been reset, so no note is sounding. A kept entry would send a later
    // note-off to the key of a note that is already over.
    m_soundingKeys.clear();
    m_soundingClick = 0;
    return 1;
}

// Moves the position in one of two ways. A running timer only gets a new anchor, and records the
// new position has passed become due at once. A prepared but stopped timer plays the records up to
// the target itself. Without a prepared timer and a buffer it returns 0.
uint32_t CTimerEngine::GoToTime(int32_t time, CMessageTarget* window, TimerBuffer playBuffer) {
    std::lock_guard lock(m_mutex);
    if (window) {
        m_window = window;
    }
    CCircularBuffer* buffer = Find(playBuffer);
    if (buffer && buffer != m_playBuffer && m_prepared) {
        m_playBuffer = buffer;
    }
    if (!m_prepared || !m_playBuffer) {
        return 0;
    }
    const int64_t now = m_clock->Now();
    if (m_running) {
        Reanchor(time, now);
        m_nextPeriodUs = now;
    } else {
        // Shuttle: the records between the position and the target play at once, in the buffer's direction.
        const bool backward = m_playBuffer->GetDirection() < 0;
        while (!m_playBuffer->IsEmpty()) {
            const auto recordTime = static_cast<int32_t>(m_playBuffer->Front().time);
            // A record exactly at the target still plays. Going forward to 480, records at 470 and
            // 480 are taken and the one at 481 stays.
            if (backward ? recordTime < time : recordTime > time) {
                break;
            }
            STimerRecord record;
            m_playBuffer->Take(record);
            // Going backward a record's reverse word is sent in place of its normal one; 0 means
            // there is nothing to send.
            const uint32_t word = backward ? record.reverse : record.word;
            if (word != 0) {
                ApplyWord(word, 0, true, now, recordTime);
            }
            if (record.cookie != 0) {
                // Only the last cookie is kept, so one report stands for all the records taken
                // before it.
                m_lastCookie = record.cookie;
                m_lastTakenTime = record.time;
                m_takenWaiting = true;
            }
        }
        // Set after the loop, because a tempo or position word played in it moves the anchor too.
        m_anchorTick = time;
        m_anchorUs = now;
        // Allows the end message once more, so a shuttle that emptied the buffer is reported by
        // the next run.
        m_playEndPosted = false;
    }
    m_clock->Wake();
    return 1;
}

// The inverse of PositionAt: the earliest time at which the position has reached a tick. A tick at
// or behind the anchor is due at the anchor's time, so late records play at once.
int64_t CTimerEngine::TickDueUs(int64_t tick) const {
    if (IsExternallyTimed()) {
        // Only the next clock moves the position: what it has reached is due, the rest waits for it.
        return tick <= PositionAt(m_anchorUs) ? m_anchorUs : IEngineClock::kNever - 1;
    }
    const int32_t direction = m_playBuffer ? m_playBuffer->GetDirection() : 1;
    const int64_t distance = direction > 0 ? tick - m_anchorTick : m_anchorTick - tick;
    if (distance <= 0) {
        return m_anchorUs;
    }
    const Wide numerator = static_cast<Wide>(distance) * m_tempo * 100;
    const Wide denominator = static_cast<Wide>(m_ticksPerQuarter) * m_ratePercent;
    // Rounds up, so that PositionAt at the due time really has reached the tick. At tempo 500000,
    // 480 ticks per quarter and 100 %, one tick takes 1041.67 us: due is 1042, while at 1041 the
    // position would still be 0.
    const Wide elapsed = (numerator + denominator - 1) / denominator;
    const Wide due = m_anchorUs + elapsed;
    // kNever means that nothing is due, so a real but very distant time is held just below it.
    return due > IEngineClock::kNever - 1 ? IEngineClock::kNever - 1 : static_cast<int64_t>(due);
}

// While the timer stands, the position is the anchor tick whatever the time is.
int64_t CTimerEngine::PositionAt(int64_t nowUs) const {
    if (IsExternallyTimed()) {
        // MIDI clock runs at 24 per quarter: with 480 ticks per quarter, 12 clocks are 240 ticks.
        // Multiplying the whole count before dividing keeps rounding from adding up.
        return m_running ? m_anchorTick + m_externalClocks * m_ticksPerQuarter / 24 : m_anchorTick;
    }
    if (!m_running || nowUs <= m_anchorUs) {
        return m_anchorTick;
    }
    const int32_t direction = m_playBuffer ? m_playBuffer->GetDirection() : 1;
    const Wide ticks = static_cast<Wide>(nowUs - m_anchorUs) * m_ticksPerQuarter * m_ratePercent /
                       (static_cast<Wide>(m_tempo) * 100);
    const Wide position = m_anchorTick + direction * ticks;
    // Record times are 32 bits wide, so a position beyond that range stays at its end rather than
    // wrapping.
    return static_cast<int64_t>(std::clamp<Wide>(position, INT32_MIN, INT32_MAX));
}

// The external clocks are counted from the anchor, so a new anchor starts them at 0 again.
void CTimerEngine::Reanchor(int64_t tick, int64_t atUs) {
    m_anchorTick = tick;
    m_anchorUs = atUs;
    m_externalClocks = 0;
}

// Moves the anchor to the present position without a jump. It must come before a change of tempo,
// rate, resolution or direction, or the time already passed would be counted at the new speed.
// With 480 ticks played in half a second, halving the tempo value without it would put the
// position at 960.
void CTimerEngine::Rebase(int64_t nowUs) {
    if (m_running) {
        Reanchor(PositionAt(nowUs), nowUs);
    }
}

int64_t CTimerEngine::TicksPerBeat() const {
    // With 480 ticks per quarter a beat in 6/8 is 240 ticks. At least 1, as SoundClicks divides by
    // the beat and steps forward by it.
    return std::max<int64_t>(1, m_ticksPerQuarter * 4 / m_metreDenominator);
}

int64_t CTimerEngine::TicksPerMeasure() const {
    return TicksPerBeat() * m_metreNumerator;
}

// --- The timed work ---

int64_t CTimerEngine::Run(int64_t nowUs) {
    std::lock_guard lock(m_mutex);
    // Input goes first because a message can start a recording that waits for it; records and
    // clicks due at that moment then play in this same run. Messages are posted last, so they
    // report what this run has taken.
    DrainInput();
    if (m_running) {
        PlayDueRecords(nowUs);
        SoundClicks(nowUs);
    }
    PostMessages(nowUs);
    return NextDue(nowUs);
}

// The due time is worked out afresh for each record, since a tempo or rate word just taken changes
// when the following ones are due.
void CTimerEngine::PlayDueRecords(int64_t nowUs) {
    if (!m_playBuffer) {
        return;
    }
    // Bounded by the records in the buffer: nothing is put back while the mutex is held.
    while (m_running && !m_playBuffer->IsEmpty()) {
        const auto recordTime = static_cast<int32_t>(m_playBuffer->Front().time);
        const int64_t due = TickDueUs(recordTime);
        if (due > nowUs) {
            break;
        }
        STimerRecord record;
        m_playBuffer->Take(record);
        const uint32_t word = m_playBuffer->GetDirection() < 0 ? record.reverse : record.word;
        if (word != 0) {
            // The word gets its due time, not the time of the run. A tempo change thus takes
            // effect at its exact place, and a late run does not shift what follows.
            ApplyWord(word, 0, true, due, recordTime);
        }
        if (record.cookie != 0) {
            m_lastCookie = record.cookie;
            m_lastTakenTime = record.time;
            m_takenWaiting = true;
        }
    }
}

void CTimerEngine::SoundClicks(int64_t nowUs) {
    if (!m_clicking || (m_playBuffer && m_playBuffer->GetDirection() < 0)) {
        return;
    }
    // With a count-in of 2 measures in 4/4 and 480 ticks per quarter, the count-in ends 3840 ticks
    // after the recording's start.
    const int64_t countInEnd = m_recordStart + static_cast<int64_t>(m_countIn) * TicksPerMeasure();
    for (;;) {
        const int64_t due = TickDueUs(m_nextClickTick);
        if (due > nowUs) {
            return;
        }
        const int64_t beat = TicksPerBeat();
        // Beats are counted from the last metre change, so in 4/4 the indexes 0, 4 and 8 are first
        // beats.
        const int64_t beatIndex = (m_nextClickTick - m_metreTick) / beat;
        const bool first = beatIndex % m_metreNumerator == 0;
        const bool countingIn = m_nextClickTick < countInEnd;
        // During the count-in every beat sounds; afterwards the record flags choose between first
        // beats and the others.
        const bool sounds = countingIn || (m_recordFlags & (first ? 2u : 4u)) != 0;
        if (sounds) {
            // A click has no length of its own: its note ends when the next one sounds or when the
            // metronome is stopped.
            SilenceClick();
            const uint32_t click = first ? 0 : 1;
            // Channel 9, key 76 and velocity 100 give 0x644C99.
            const uint32_t noteOn =
                (0x90 | (m_metronomeChannel & 0xF)) | m_clickKey[click] << 8 | m_clickVelocity[click] << 16;
            SendShortMessage(m_metronomeDevice, noteOn, false);
            m_soundingClick = noteOn;
        }
        m_nextClickTick += beat;
    }
}

void CTimerEngine::SilenceClick() {
    if (m_soundingClick != 0) {
        // Masking off the velocity turns the stored note-on into one with velocity 0, which MIDI
        // takes as a note-off: 0x644C99 becomes 0x4C99.
        SendShortMessage(m_metronomeDevice, m_soundingClick & 0xFFFF, false);
        m_soundingClick = 0;
    }
}

// The pending flags keep at most one message of a kind outstanding per buffer. A flag is set when
// the message is posted, and the next one waits until SetPending clears it, so a slow window is
// not flooded.
void CTimerEngine::PostMessages(int64_t nowUs) {
    if (m_running && m_playBuffer && !m_playBuffer->periodPending && nowUs >= m_nextPeriodUs) {
        m_playBuffer->periodPending = true;
        Post(WM_PERIOD, 0, static_cast<intptr_t>(PositionAt(nowUs)));
        // Counted from now, not from the missed time, so periods that passed during a delay are
        // not made up.
        m_nextPeriodUs = nowUs + kPeriodUs;
    }
    if (m_takenWaiting && m_playBuffer && !m_playBuffer->takenPending) {
        m_playBuffer->takenPending = true;
        // Records taken while a report is still outstanding only replace the stored cookie and
        // time; one later message covers them all.
        m_takenWaiting = false;
        Post(WM_TAKENEVENT, m_lastTakenTime, static_cast<intptr_t>(m_lastCookie));
    }
    // The end follows the report of the last records taken, so the program has retired them when it ends.
    if (m_prepared && m_playBuffer && m_playBuffer->IsEmpty() && !m_takenWaiting && !m_playEndPosted &&
        !m_waitingForSynchro) {
        // Posted once. SetTimerData with a start, a stopped GoToTime, a record put into a running
        // timer's buffer or a starting recording allow it again.
        m_playEndPosted = true;
        Post(WM_PLAYEND, 0, 0);
    }
    if (m_recordBuffer && !m_recordBuffer->IsEmpty() && !m_recordBuffer->inputPending) {
        m_recordBuffer->inputPending = true;
        Post(WM_INPUTEVENT, 0, 0);
    }
}

// Mirrors the conditions Run works under. A standing timer has no due time, so it depends on a
// Wake from whatever changes its state.
int64_t CTimerEngine::NextDue(int64_t nowUs) const {
    if (!m_running) {
        return IEngineClock::kNever;
    }
    int64_t next = IEngineClock::kNever;
    if (m_playBuffer && !m_playBuffer->IsEmpty()) {
        next = std::min(next, TickDueUs(static_cast<int32_t>(m_playBuffer->Front().time)));
    }
    if (m_clicking) {
        next = std::min(next, TickDueUs(m_nextClickTick));
    }
    // A period that waits for its flag gives no due time; SetPending wakes the clock when the flag
    // is cleared.
    if (m_playBuffer && !m_playBuffer->periodPending) {
        next = std::min(next, m_nextPeriodUs);
    }
    // At least one microsecond ahead, so that work which is overdue but cannot be done yet does
    // not make the clock call without pause.
    return next == IEngineClock::kNever ? next : std::max(next, nowUs + 1);
}

void CTimerEngine::Post(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (m_window) {
        m_window->PostMessage(message, wParam, lParam);
    }
}

// --- Words ---

uint32_t CTimerEngine::MidiMessage(uint32_t word, uint32_t second) {
    // Called before the mutex is taken, so an observer that calls back into the engine does not
    // wait for a lock held by its own caller.
    if (m_observer) {
        m_observer(word, second);
    }
    std::lock_guard lock(m_mutex);
    // The top byte routes the word: below 0x80 it is a device index and the rest a short message,
    // from 0x81 up it is a command, and 0x80 itself does nothing. 0x02643C90 sends a note-on for
    // key 60 to device 2.
    const uint32_t top = word >> 24;
    if (top >= 0x81) {
        const int64_t now = m_clock->Now();
        ApplyCommand(word, second, false, now, PositionAt(now));
    } else if (top < 0x80) {
        SendShortMessage(top, word & 0xFFFFFF, false);
    }
    return 1;
}

// The same routing for callers that already hold the mutex, without the observer. fromBuffer tells
// stored words from live ones: it matters for channel moves, tempo changes and blocked
// controllers.
void CTimerEngine::ApplyWord(uint32_t word, uint32_t second, bool fromBuffer, int64_t atUs, int64_t atTick) {
    const uint32_t top = word >> 24;
    if (top >= 0x81) {
        ApplyCommand(word, second, fromBuffer, atUs, atTick);
    } else if (top < 0x80) {
        SendShortMessage(top, word & 0xFFFFFF, fromBuffer);
    }
}

// The fields are cut out in several overlapping ways and each command reads the ones it needs.
// atUs and atTick say when and where the word takes effect, which for a buffered word may lie
// before the present. The caller holds m_mutex.
void CTimerEngine::ApplyCommand(uint32_t word, uint32_t second, bool fromBuffer, int64_t atUs,
                                int64_t atTick) {
    const uint32_t code = word >> 24;
    const uint32_t device = (word >> 16) & 0x7F;
    const uint32_t channel = (word >> 12) & 0xF;
    const uint32_t low12 = word & 0xFFF;
    const uint32_t shifted = (word >> 8) & 0xFFFF;
    const uint32_t value24 = word & 0xFFFFFF;
    switch (code) {
    case 0x81:
        // SendShortMessage reads three of these bits: 0x80 holds back note-ons, 0x02 stored volume
        // and 0x04 stored pan changes.
        m_channels[MakeDeviceChannel(device, channel)].flags = low12;
        break;
    case 0x82:
        // All ones in place of device and channel address the global transposition: 0x82FFF005
        // sets it to 5, while 0x82012FFE sets channel 2 of device 1 to -2.
        if (((word >> 12) & 0xFFF) == 0xFFF) {
            m_globalTransposition = ClampTransposition(SignExtend12(low12));
        } else {
            m_channels[MakeDeviceChannel(device, channel)].transposition =
                ClampTransposition(SignExtend12(low12));
        }
        break;
    case 0x85:
        m_devicePercent[device] = static_cast<uint8_t>(std::min<uint32_t>(word & 0xFFFF, 100));
        break;
    case 0x88:
        Rebase(atUs);
        // The resolution sits above the low 10 bits, so 480 arrives as 0x78000. At least 1,
        // because TickDueUs divides by it.
        m_ticksPerQuarter = std::max<int64_t>(1, value24 >> 10);
        break;
    case 0x89:
        if (fromBuffer) {
            // While a tempo set by hand holds, the tempo changes stored in the music are passed
            // over.
            if (m_tempoByHand) {
                break;
            }
            // Anchors at the record's own tick and due time, not at a rounded position, so the
            // change falls exactly where it is stored.
            Reanchor(atTick, atUs);
        } else {
            // All ones in the second word make this tempo hold against the buffer's; a direct
            // tempo with another second word ends that hold.
            m_tempoByHand = second == 0xFFFFFFFFu;
            Rebase(atUs);
        }
        m_tempo = std::clamp<int64_t>(value24, 1, kMaxTempo);
        break;
    case 0x8A:
        m_metronomeDevice = shifted & 0x7F;
        break;
    case 0x8B:
        m_metronomeChannel = shifted & 0xF;
        break;
    case 0x8C:
    case 0x8D:
        // Index 0 belongs to the first beat of a measure and 1 to the other beats, as SoundClicks
        // picks them; the keys below use the same indexes.
        m_clickVelocity[code - 0x8C] = std::min<uint32_t>(shifted, 127);
        break;
    case 0x8E:
    case 0x8F:
        m_clickKey[code - 0x8E] = std::min<uint32_t>(shifted, 127);
        break;
    case 0x90:
        m_countIn = std::min<uint32_t>(shifted, 999);
        break;
    case 0x91:
        // Only selects a parameter. The value follows in a 0x92 command, which takes it for the
        // ids 1 and 6 and ignores it for others.
        m_parameterId = shifted;
        break;
    case 0x92:
        if (m_parameterId == 1 || m_parameterId == 6) {
            m_recordFlags = shifted & 7;
        }
        break;
    case 0x93: {
        m_metreNumerator = std::max<int64_t>(1, (word >> 16) & 0xFF);
        // The denominator comes as a power of two, as in MIDI files: 0x93060300 is 6/8, since 2 to
        // the 3rd is 8. The cap makes 64 the largest.
        m_metreDenominator = int64_t{1} << std::min<uint32_t>((word >> 8) & 0xFF, 6);
        m_metreTick = atTick;
        // The clicks from here on fall on the new metre's beats.
        if (m_nextClickTick > atTick) {
            const int64_t beat = TicksPerBeat();
            // Rounds up to the next beat counted from the change: with a beat of 480, a change at
            // 1000 moves a click from 1440 to 1480.
            m_nextClickTick = atTick + (m_nextClickTick - atTick + beat - 1) / beat * beat;
        }
        break;
    }
    case 0x96:
        Reanchor(value24, atUs);
        break;
    case 0x97:
        m_echoDevice = device;
        m_echoChannel = channel;
        break;
    case 0x98:
        // Clears the channels' own transpositions and the moves; channel flags and the global
        // transposition stay.
        for (auto& [key, state] : m_channels) {
            state.transposition = 0;
        }
        m_moves.clear();
        break;
    case 0x9C: {
        // Both numbers are a device index times 16 plus a channel, 11 bits in all, the form used
        // as key in m_channels.
        const uint32_t from = (word >> 12) & 0x7FF;
        const uint32_t to = word & 0x7FF;
        if (from == to) {
            break;
        }
        // SendShortMessage looks a move up only once, so chains are resolved here: after 1 to 2
        // and then 2 to 3, channel 1 leads straight to 3.
        for (auto& [key, target] : m_moves) {
            if (target == from) {
                target = to;
            }
        }
        m_moves[from] = to;
        break;
    }
    case 0x9D: {
        Rebase(atUs);
        // Two percentages multiplied: 0x9D096032 holds 150 and 50 and gives 75. A zero or negative
        // product ends at the lower limit, so the rate never becomes a zero divisor.
        const int64_t rate = int64_t{SignExtend12(word >> 12)} * SignExtend12(low12) / 100;
        m_ratePercent = std::clamp(rate, kMinRatePercent, kMaxRatePercent);
        break;
    }
    case 0x9E: {
        // Queued like live input and handled by the next run, which keeps it in order with the
        // devices' messages. The time stored is that of the call, so a late run does not shift the
        // recorded note.
        SQueuedInput input;
        input.message = value24;
        input.timeUs = atUs;
        input.keyboard = true;
        input.echoMask = second;
        QueueInput(input);
        break;
    }
    default:
        break;
    }
}

// The way of every short message to a device: channel moves, transposition, muting and velocity
// scaling are applied here. A message without a status byte is dropped. System messages (0xF0 and
// up) skip the channel handling and go out as they are.
void CTimerEngine::SendShortMessage(uint32_t deviceIndex, uint32_t message, bool fromBuffer) {
    uint32_t status = message & 0xFF;
    if (status < 0x80) {
        return;
    }
    // Data bytes out of range (from live input) are clamped, never passed on.
    uint32_t data1 = std::min<uint32_t>((message >> 8) & 0xFF, 0x7F);
    uint32_t data2 = std::min<uint32_t>((message >> 16) & 0xFF, 0x7F);
    if (status < 0xF0) {
        uint32_t code = MakeDeviceChannel(deviceIndex, status);
        // Records put before a channel move still name the old channel.
        if (fromBuffer) {
            if (const auto move = m_moves.find(code); move != m_moves.end()) {
                code = move->second;
            }
        }
        // A move can lead to another device too, so both parts are taken again from the code.
        deviceIndex = code >> 4;
        const uint32_t channel = code & 0xF;
        const uint32_t kind = status & 0xF0;
        status = kind | channel;
        // Looked up after the move, so the state of the new channel applies. find creates no entry
        // for a channel without settings.
        const auto state = m_channels.find(code);
        const SChannelState* channelState = state == m_channels.end() ? nullptr : &state->second;
        if (kind == 0x80 || kind == 0x90 || kind == 0xA0) {
            // The percussion channel is spared the global transposition but still follows its own.
            const int32_t transposition = (channel != kPercussionChannel ? m_globalTransposition : 0) +
                                          (channelState ? channelState->transposition : 0);
            // Identifies a note by its target channel and the key before transposition, so the
            // matching note-off finds it: device 2, channel 3, key 60 gives 35 * 128 + 60 = 4540.
            const uint32_t keyId = code << 7 | data1;
            const bool noteOn = kind == 0x90 && data2 > 0;
            const auto sounding = m_soundingKeys.find(keyId);
            int32_t key = static_cast<int32_t>(data1) + transposition;
            if (noteOn) {
                // Only note-ons are held back; a note-off still passes, so a note that was
                // sounding when the channel was muted can end.
                if (channelState && (channelState->flags & 0x80) != 0) {
                    return;
                }
                const auto percent = m_devicePercent.find(deviceIndex);
                if (percent != m_devicePercent.end()) {
                    if (percent->second == 0) {
                        return;
                    }
                    // Velocity 100 at 50 % becomes 50. The result is kept at 1 or more, because
                    // velocity 0 would turn the note-on into a note-off.
                    data2 = std::max<uint32_t>(1, data2 * percent->second / 100);
                }
                // A key moved out of the MIDI range is dropped, not clamped, which would play a
                // wrong note.
                if (key < 0 || key > 127) {
                    return;
                }
                m_soundingKeys[keyId] = static_cast<uint8_t>(key);
            } else if (sounding != m_soundingKeys.end()) {
                // A note ends on the key its note-on was sent with, whatever the transposition is now.
                key = sounding->second;
                // Key pressure also has to follow the sounding key, but the note goes on, so its
                // entry stays.
                if (kind != 0xA0) {
                    m_soundingKeys.erase(sounding);
                }
            } else if (key < 0 || key > 127) {
                return;
            }
            data1 = static_cast<uint32_t>(key);
        } else if (kind == 0xB0 && fromBuffer && channelState) {
            // Controllers 7 (volume) and 10 (pan) from the buffer are held back when the channel's
            // flag says so; the same change sent directly still gets through.
            if ((data1 == 7 && (channelState->flags & 0x02) != 0) ||
                (data1 == 10 && (channelState->flags & 0x04) != 0)) {
                return;
            }
        }
    }
    if (IEngineOutput* output = OutputForDevice(deviceIndex, true)) {
        output->SendShort(status | data1 << 8 | data2 << 16);
    }
}

// Resolves device 0. The outer loop runs over the technologies, so any output of technology 1 wins
// over one of 7, whatever their places in the list. Custom outputs are never chosen; -1 means
// there is none.
int32_t CTimerEngine::MapperTarget() const {
    for (uint16_t technology : {uint16_t{1}, uint16_t{7}}) {
        for (size_t i = 0; i < m_outputs.size(); ++i) {
            if (!m_outputs[i].custom && m_outputs[i].device->GetTechnology() == technology) {
                return static_cast<int32_t>(i);
            }
        }
    }
    return -1;
}

// Turns a device index into an output: 0 is the mapper's choice, n is entry n - 1. A closed output
// is opened on first use if allowed. Null, for an unknown index or a failed open, makes the caller
// drop the message.
IEngineOutput* CTimerEngine::OutputForDevice(uint32_t deviceIndex, bool openIfClosed) {
    const int32_t index = deviceIndex == 0 ? MapperTarget() : static_cast<int32_t>(deviceIndex) - 1;
    if (index < 0 || static_cast<size_t>(index) >= m_outputs.size()) {
        return nullptr;
    }
    SOutput& output = m_outputs[static_cast<size_t>(index)];
    if (!output.device->IsOpen()) {
        // Only EnableSound opens the custom output.
        if (!openIfClosed || output.custom || !output.device->Open()) {
            return nullptr;
        }
    }
    return output.device.get();
}

// Bit n of the mask stands for device index n, with bit 0 for the mapper's choice. Wanted outputs
// are opened, but only custom ones are closed when they are no longer wanted; the others stay
// open.
uint32_t CTimerEngine::EnableSound(uint32_t outputMask) {
    std::lock_guard lock(m_mutex);
    std::vector<bool> wanted(m_outputs.size(), false);
    for (uint32_t bit = 0; bit < 32; ++bit) {
        if ((outputMask >> bit & 1) == 0) {
            continue;
        }
        const int32_t index = bit == 0 ? MapperTarget() : static_cast<int32_t>(bit) - 1;
        if (index >= 0 && static_cast<size_t>(index) < m_outputs.size()) {
            wanted[static_cast<size_t>(index)] = true;
        }
    }
    for (size_t i = 0; i < m_outputs.size(); ++i) {
        IEngineOutput& device = *m_outputs[i].device;
        if (wanted[i] && !device.IsOpen()) {
            device.Open();
        } else if (!wanted[i] && m_outputs[i].custom && device.IsOpen()) {
            device.Reset();
            device.Close();
        }
    }
    m_enabledMask = outputMask;
    return 1;
}

// --- Recording, echo and input ---

uint32_t CTimerEngine::StartRecord(uint32_t run, CMessageTarget* window, TimerBuffer playBuffer,
                                   TimerBuffer recordBuffer, int32_t start, int32_t end,
                                   uint32_t synchroStart, uint32_t inputMask) {
    (void)end;
    std::lock_guard lock(m_mutex);
    // The record buffer is required and checked before anything changes. The play buffer is
    // optional: an unknown one leaves the present buffer in place.
    CCircularBuffer* record = Find(recordBuffer);
    if (!record) {
        return 0;
    }
    if (window) {
        m_window = window;
    }
    if (CCircularBuffer* play = Find(playBuffer)) {
        m_playBuffer = play;
    }
    const int64_t now = m_clock->Now();
    m_recordBuffer = record;
    record->inputPending = false;
    m_recordInputMask = inputMask;
    m_recording = true;
    m_recordStart = start;
    m_metreTick = start;
    m_nextClickTick = start;
    m_prepared = true;
    Reanchor(start, now);
    m_nextPeriodUs = now;
    // With a synchro start the timer stands until TakeInput sees the first message, which sets it
    // running from the start position.
    if (run != 0 && synchroStart != 0) {
        m_running = false;
        m_waitingForSynchro = true;
    } else {
        m_running = run != 0;
        m_clicking = m_running;
    }
    m_playEndPosted = !m_running;
    // Must follow the changes to m_recording and the mask, from which it decides which inputs to
    // open.
    UpdateInputs();
    m_clock->Wake();
    return 1;
}

// Playback goes on, as m_running is left alone. The engine only forgets the buffer; the program
// can still read it with GetEvent until it frees it.
uint32_t CTimerEngine::StopRecord() {
    std::lock_guard lock(m_mutex);
    m_recording = false;
    m_waitingForSynchro = false;
    m_clicking = false;
    SilenceClick();
    m_recordBuffer = nullptr;
    UpdateInputs();
    return 1;
}

uint32_t CTimerEngine::StartEcho(uint32_t inputSelection, uint32_t outputMask) {
    std::lock_guard lock(m_mutex);
    m_echo = true;
    m_echoInputMask = inputSelection;
    m_echoOutputMask = outputMask;
    UpdateInputs();
    return 1;
}

uint32_t CTimerEngine::StopEcho() {
    std::lock_guard lock(m_mutex);
    m_echo = false;
    UpdateInputs();
    return 1;
}

void CTimerEngine::UpdateInputs() {
    for (size_t k = 0; k < m_inputs.size(); ++k) {
        // The masks are laid out differently: the record mask has input k at bit k, the echo mask
        // at bit k + 1. Input 2 is recorded by 0x4 and echoed by 0x8. An input stays open while
        // either use needs it.
        const bool recorded = m_recording && k < 32 && (m_recordInputMask >> k & 1) != 0;
        const bool echoed = m_echo && k < 31 && (m_echoInputMask >> (k + 1) & 1) != 0;
        SInput& input = m_inputs[k];
        if ((recorded || echoed) && !input.open) {
            const auto index = static_cast<uint32_t>(k);
            input.open = input.device->Open([this, index](uint32_t message) {
                SQueuedInput queued;
                queued.input = index;
                queued.message = message;
                // Stamped on arrival, so the recorded time does not depend on when a run gets to
                // the message.
                queued.timeUs = m_clock->Now();
                QueueInput(queued);
            });
        } else if (!recorded && !echoed && input.open) {
            input.device->Close();
            input.open = false;
        }
    }
}

// Takes only m_inputMutex, so a device's callback does not wait for a run or a program call.
// ApplyCommand calls it with m_mutex held; code holding m_inputMutex must therefore not lock
// m_mutex.
void CTimerEngine::QueueInput(const SQueuedInput& input) {
    {
        std::lock_guard lock(m_inputMutex);
        // A flood of input that nobody drains is bounded: the oldest messages give way.
        if (m_inputQueue.size() >= kMaxBufferRecords) {
            m_inputQueue.pop_front();
        }
        m_inputQueue.push_back(input);
    }
    m_clock->Wake();
}

void CTimerEngine::DrainInput() {
    std::deque<SQueuedInput> queued;
    {
        std::lock_guard lock(m_inputMutex);
        // Swapping empties the queue in one short step, so input can go on arriving while the
        // messages are handled.
        queued.swap(m_inputQueue);
    }
    for (const SQueuedInput& input : queued) {
        TakeInput(input);
    }
}

// Echoes a message first, then records it if a recording is on. Keyboard notes skip the input
// masks and the clock handling.
void CTimerEngine::TakeInput(const SQueuedInput& input) {
    const uint32_t message = input.message & 0xFFFFFF;
    if (input.keyboard) {
        // Keyboard notes always sound: on the echo target, else on the outputs the word named.
        Echo(message, input.echoMask);
    } else {
        // A message can still be queued when its input has been closed; it is dropped.
        if (input.input >= m_inputs.size() || !m_inputs[input.input].open) {
            return;
        }
        if (m_echo && input.input < 31 && (m_echoInputMask >> (input.input + 1) & 1) != 0) {
            Echo(message, m_echoOutputMask);
        }
        if (input.input >= 32 || (m_recordInputMask >> input.input & 1) == 0) {
            return;
        }
        if ((message & 0xFF) == 0xF8 && IsExternallyTimed()) {
            // A MIDI clock moves an externally timed recording on by a 24th of a quarter; it is not kept.
            if (m_running) {
                // Under external timing the anchor time is the time of the latest clock, which
                // TickDueUs returns as the due time of what has been reached. The anchor tick
                // stays, as the count holds the distance from it.
                m_anchorUs = input.timeUs;
                ++m_externalClocks;
            }
            return;
        }
    }
    if (!m_recording || !m_recordBuffer) {
        return;
    }
    if (m_waitingForSynchro) {
        // Synchro start: timing begins with the first message.
        m_waitingForSynchro = false;
        m_running = true;
        m_clicking = true;
        // Anchored at the message's own time, so the first recorded message lies exactly on the
        // start position.
        Reanchor(m_recordStart, input.timeUs);
        m_nextPeriodUs = input.timeUs;
        m_playEndPosted = false;
    }
    STimerRecord record;
    // Cast through a signed type so that a negative position keeps its bits and reads back as the
    // same 32-bit value.
    record.time = static_cast<uint32_t>(static_cast<int32_t>(PositionAt(input.timeUs)));
    // The top byte tells the source input: 0x643C90 from input 1 is stored as 0x01643C90.
    record.word = message | (input.keyboard ? 0u : input.input & 0xFF) << 24;
    m_recordBuffer->Put(record);
}

void CTimerEngine::Echo(uint32_t message, uint32_t fallbackMask) {
    const uint32_t status = message & 0xFF;
    if (m_echoDevice != kNoEchoDevice) {
        // Channel messages get the echo channel, so 0x643C90 with echo channel 3 goes out as
        // 0x643C93. System messages have no channel and stay as they are.
        const uint32_t routed = status >= 0x80 && status < 0xF0 ? (message & ~0xFu) | m_echoChannel : message;
        SendShortMessage(m_echoDevice, routed, false);
        return;
    }
    SendToMask(message, fallbackMask);
}

void CTimerEngine::SendToMask(uint32_t message, uint32_t mask) {
    for (uint32_t bit = 0; bit < 32; ++bit) {
        if ((mask >> bit & 1) != 0) {
            SendShortMessage(bit, message, false);
        }
    }
}

// --- Buffers ---

CCircularBuffer* CTimerEngine::Find(TimerBuffer buffer) const {
    // Callers hold m_mutex and must keep it while they use the pointer, since FreeCircularBuffer
    // destroys the buffer under the same lock.
    const auto found = m_buffers.find(buffer);
    return found == m_buffers.end() ? nullptr : found->second.get();
}

TimerBuffer CTimerEngine::AllocCircularBuffer(uint32_t records) {
    std::lock_guard lock(m_mutex);
    const TimerBuffer handle = m_nextBufferHandle++;
    // A request for 0 records still gets a buffer of one.
    m_buffers[handle] =
        std::make_unique<CCircularBuffer>(std::clamp<uint32_t>(records, 1, kMaxBufferRecords));
    return handle;
}

uint32_t CTimerEngine::ClearCircularBuffer(TimerBuffer buffer) {
    std::lock_guard lock(m_mutex);
    CCircularBuffer* found = Find(buffer);
    if (!found) {
        return 0;
    }
    found->Clear();
    return 1;
}

uint32_t CTimerEngine::FreeCircularBuffer(TimerBuffer buffer) {
    std::lock_guard lock(m_mutex);
    CCircularBuffer* found = Find(buffer);
    if (!found) {
        return 0;
    }
    // The engine's plain pointers are cleared before the buffer is destroyed, as the next run
    // would otherwise use them. Losing the play buffer also stops the timer.
    if (found == m_playBuffer) {
        m_playBuffer = nullptr;
        m_running = false;
        m_prepared = false;
        m_clicking = false;
    }
    if (found == m_recordBuffer) {
        m_recordBuffer = nullptr;
    }
    m_buffers.erase(buffer);
    return 1;
}

int32_t CTimerEngine::GetLastPutTime(TimerBuffer buffer) {
    std::lock_guard lock(m_mutex);
    const CCircularBuffer* found = Find(buffer);
    return found ? found->GetLastPutTime() : 0;
}

uint32_t CTimerEngine::IsBufFull(TimerBuffer buffer) {
    std::lock_guard lock(m_mutex);
    const CCircularBuffer* found = Find(buffer);
    // An unknown buffer counts as full here and as empty in IsBufEmpty, so a loop that fills or
    // drains it ends.
    return !found || found->IsFull() ? 1 : 0;
}

uint32_t CTimerEngine::IsBufEmpty(TimerBuffer buffer) {
    std::lock_guard lock(m_mutex);
    const CCircularBuffer* found = Find(buffer);
    return !found || found->IsEmpty() ? 1 : 0;
}

uint32_t CTimerEngine::PutEvent(TimerBuffer buffer, const STimerRecord* record) {
    if (!record) {
        return 0;
    }
    std::lock_guard lock(m_mutex);
    CCircularBuffer* found = Find(buffer);
    if (!found) {
        return 0;
    }
    // Has to be read before Put, which changes the answer.
    const bool wasEmpty = found->IsEmpty();
    if (!found->Put(*record)) {
        return 0;
    }
    if (found == m_playBuffer) {
        if (m_running) {
            // The buffer may have run empty and its end been reported; with a new record the end
            // lies ahead again. A standing timer leaves that to GoToTime.
            m_playEndPosted = false;
        }
        // Only a record put at the front changes when the play thread must wake.
        if (wasEmpty) {
            m_clock->Wake();
        }
    }
    return 1;
}

uint32_t CTimerEngine::GetEvent(TimerBuffer buffer, STimerRecord* record) {
    if (!record) {
        return 0;
    }
    std::lock_guard lock(m_mutex);
    CCircularBuffer* found = Find(buffer);
    return found && found->Take(*record) ? 1 : 0;
}

uint32_t CTimerEngine::SetDirection(TimerBuffer buffer, int32_t direction) {
    std::lock_guard lock(m_mutex);
    CCircularBuffer* found = Find(buffer);
    if (!found) {
        return 0;
    }
    if (found == m_playBuffer) {
        // Before the direction changes, because PositionAt multiplies the time passed by it and
        // the position would jump to the other side of the anchor.
        Rebase(m_clock->Now());
    }
    found->SetDirection(direction);
    m_clock->Wake();
    return 1;
}

int32_t CTimerEngine::GetDirection(TimerBuffer buffer) {
    std::lock_guard lock(m_mutex);
    const CCircularBuffer* found = Find(buffer);
    return found ? found->GetDirection() : 1;
}

uint32_t CTimerEngine::SetPending(TimerBuffer buffer, EPending which, bool pending) {
    std::lock_guard lock(m_mutex);
    CCircularBuffer* found = Find(buffer);
    if (!found) {
        return 0;
    }
    bool& flag = which == EPending::Period       ? found->periodPending
                 : which == EPending::TakenEvent ? found->takenPending
                                                 : found->inputPending;
    flag = pending;
    if (!pending) {
        // A message held back while the flag was set goes out now.
        m_clock->Wake();
    }
    return 1;
}

uint32_t CTimerEngine::IsPending(TimerBuffer buffer, EPending which) {
    std::lock_guard lock(m_mutex);
    const CCircularBuffer* found = Find(buffer);
    if (!found) {
        return 0;
    }
    const bool flag = which == EPending::Period       ? found->periodPending
                      : which == EPending::TakenEvent ? found->takenPending
                                                      : found->inputPending;
    return flag ? 1 : 0;
}

// --- Devices ---

void CTimerEngine::AddCustomOutputs(uint32_t count) {
    // Custom outputs follow the machine's; one that goes away stays listed, and its hooks refuse to open it.
    for (uint32_t i = m_customCount; i < count && m_outputs.size() < 0x7E; ++i, ++m_customCount) {
        // Numbered from 1 like the devices in words, so the hook sees the same index. The limit of
        // 0x7E entries keeps the last custom output at 126, below the value that means no echo.
        const auto libraryIndex = static_cast<uint32_t>(m_outputs.size() + 1);
        m_outputs.push_back({std::make_unique<CCustomOutput>(m_customHooks, i, libraryIndex), true});
    }
}

uint32_t CTimerEngine::GetNumDevs() {
    // The custom outputs are counted again on every enumeration: the sampled-sound player offers its output
    // once a plug-in chain is set, which the user may do after the engine was loaded.
    const uint32_t customCount = m_customHooks.getNumDevs ? m_customHooks.getNumDevs() : 0;
    // Taken only after the hook has answered, so the hook never runs under the engine's lock here.
    std::lock_guard lock(m_mutex);
    AddCustomOutputs(customCount);
    return static_cast<uint32_t>(m_outputs.size());
}

uint32_t CTimerEngine::GetDevCaps(uint32_t deviceId, SMidiOutCaps* caps, uint32_t size) {
    // 2: bad device id, 11: bad parameter (the multimedia error numbers).
    if (!caps || size < sizeof(SMidiOutCaps)) {
        return 11;
    }
    std::lock_guard lock(m_mutex);
    // Device ids count from 0 here, while words count from 1: id 0 is the output that words call
    // device 1.
    if (deviceId >= m_outputs.size()) {
        return 2;
    }
    const IEngineOutput& output = *m_outputs[deviceId].device;
    *caps = SMidiOutCaps{};
    const std::string& name = output.GetName();
    // Copies at most the array's size less one; the structure was zeroed above, so a cut name
    // still ends in a zero.
    std::memcpy(caps->name, name.data(), std::min(name.size(), sizeof caps->name - 1));
    caps->technology = output.GetTechnology();
    caps->channelMask = 0xFFFF;
    return 0;
}

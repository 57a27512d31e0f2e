/*
 * Provides the engine's outputs and inputs from ALSA sequencer ports and a FluidSynth synthesizer.
 * The provider lists the ports and makes closed device objects that remember a name and an
 * ordinal; each finds its real port when opened. Short messages are sent under the device's lock
 * and noted in CHeldNotes, from which Reset builds its note-offs. The synthesizer feeds either an
 * audio driver or a render sink. A sink turns elapsed time into frames and is brought up to date
 * before each message, so that a message takes effect at its own place in the sound.
 */
#include "midi/playback/engine/SystemDevices.h"

#include <fluidsynth.h>
#include <rtmidi/RtMidi.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bitset>
#include <cctype>
#include <cmath>
#include <exception>
#include <utility>

#include "platform/Log.h"

namespace {

// Process-wide results for the query functions near the end, atomic because they may be read on
// another thread than the one that writes them. The first is set by each CreateOutputs.
std::atomic<bool> g_hasAlsaOutputPort{false};
// Holds the outcome of the latest attempt to open an audio driver. Closing the synthesizer or
// opening one with a sink leaves it as it was.
std::atomic<bool> g_synthHasAudioDevice{false};

// FluidSynth's warnings and errors go to the program's log rather than straight to standard error; its debug
// and information lines are dropped.
void FluidLog(int level, const char* message, void*) {
    // FluidSynth numbers its levels from the most severe upwards, so this keeps panics, errors and
    // warnings.
    if (level <= FLUID_WARN && message)
        WriteLog(std::string("Synthesizer: ") + message);
}

// The log functions belong to the whole FluidSynth library, not to one synthesizer, so setting
// them once per process is enough.
void RouteFluidLogOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN})
            fluid_set_log_function(level, FluidLog, nullptr);
        for (int level : {FLUID_INFO, FLUID_DBG})
            fluid_set_log_function(level, nullptr, nullptr);
    });
}

// Loading the General MIDI SoundFont takes seconds. FluidSynth shares the sample data of a SoundFont among
// all synthesizers of the process for as long as one of them holds it, so one synthesizer that never plays
// keeps it loaded for the whole run and every later synthesizer loads it quickly. It is made once, under a
// lock, and lives until the process ends (it has no threads and no audio driver).
void KeepSoundFontLoaded(const std::string& path) {
    static std::mutex mutex;
    static std::vector<std::string> kept;
    // Held during the load too: a second caller with the same path waits and then finds it in the
    // list, instead of loading it a second time.
    std::lock_guard lock(mutex);
    if (std::find(kept.begin(), kept.end(), path) != kept.end())
        return;
    fluid_settings_t* settings = new_fluid_settings();
    if (!settings)
        return;
    fluid_settings_setnum(settings, "synth.sample-rate", kSynthSampleRate);
    fluid_synth_t* keeper = new_fluid_synth(settings);
    if (!keeper) {
        delete_fluid_settings(settings);
        return;
    }
    // A failed path is not added to the list, so the next Open tries it again. The synthesizer is
    // deleted before the settings it was made from.
    if (fluid_synth_sfload(keeper, path.c_str(), 1) == FLUID_FAILED) {
        delete_fluid_synth(keeper);
        delete_fluid_settings(settings);
        return;
    }
    // Held on purpose until the process ends. The list is never destroyed, so the keeper stays reachable
    // through exit (a leak checker sees it as held, not lost).
    static auto* keepers = new std::vector<std::pair<fluid_settings_t*, fluid_synth_t*>>;
    keepers->emplace_back(settings, keeper);
    kept.push_back(path);
}

// The notes an output has switched on and not yet off, so a reset switches off exactly those.
class CHeldNotes {
public:
    void Note(uint32_t message) {
        const uint32_t kind = message & 0xF0;
        const uint32_t channel = message & 0x0F;
        const uint32_t key = (message >> 8) & 0x7F;
        const uint32_t velocity = (message >> 16) & 0x7F;
        // For 0x00643C90 the kind is 0x90, the channel 0, the key 0x3C = 60 and the velocity 0x64
        // = 100, so bit 60 of channel 0 is set. A later 0x00003C90 has velocity 0 and clears it,
        // since MIDI treats such a note-on as a note-off.
        if (kind == 0x90 && velocity > 0)
            m_held[channel].set(key);
        else if (kind == 0x80 || kind == 0x90)
            m_held[channel].reset(key);
    }
    // The note-offs for every held note, then sustain off and all-notes-off on every channel.
    std::vector<uint32_t> TakeResetMessages() {
        // Key 60 held on channel 2 gives 0x80 | 2 | 60 << 8 = 0x3C82, a note-off with velocity 0.
        std::vector<uint32_t> messages;
        for (uint32_t channel = 0; channel < 16; ++channel)
            for (uint32_t key = 0; key < 128; ++key)
                if (m_held[channel].test(key))
                    messages.push_back(0x80 | channel | key << 8);
        for (uint32_t channel = 0; channel < 16; ++channel) {
            // Controller 64 is the sustain pedal and 123 all-notes-off, both with value 0. The
            // pedal has to be released as well, or it would keep switched-off notes sounding.
            messages.push_back(0xB0 | channel | 64 << 8);
            messages.push_back(0xB0 | channel | 123 << 8);
        }
        // The messages are returned in a list of their own, so SendLocked can update m_held
        // through Note while Reset walks over them.
        m_held = {};
        return messages;
    }
    void Clear() { m_held = {}; }

private:
    std::array<std::bitset<128>, 16> m_held{};
};

void LogRtMidiError(RtMidiError::Type, const std::string& text, void*) {
    WriteLog("ALSA sequencer: " + text);
}

// The stable names of the ports RtMidi lists, in its order; empty when the sequencer cannot be opened.
template <class TPort> std::vector<std::string> ListPorts() {
    std::vector<std::string> names;
    try {
        // No error callback is set yet, so a sequencer that cannot be opened makes the constructor
        // throw, and the catch below turns that into an empty list.
        TPort port(RtMidi::LINUX_ALSA, "Quillora");
        port.setErrorCallback(LogRtMidiError, nullptr);
        const unsigned count = port.getPortCount();
        for (unsigned i = 0; i < count; ++i)
            names.push_back(StablePortName(port.getPortName(i)));
    } catch (const std::exception& error) {
        WriteLog(std::string("ALSA sequencer not available: ") + error.what());
        names.clear();
    }
    return names;
}

// The port number of the `ordinal`-th port (counted from 0) named `name`, or -1.
template <class TPort> int FindPort(TPort& port, const std::string& name, int ordinal) {
    // seen++ runs only for a matching name, so it counts matches. With ports A, B, A and ordinal 1
    // for A, the first A compares 0 with 1 and the second compares 1 with 1, giving port 2.
    const unsigned count = port.getPortCount();
    int seen = 0;
    for (unsigned i = 0; i < count; ++i)
        if (StablePortName(port.getPortName(i)) == name && seen++ == ordinal)
            return static_cast<int>(i);
    return -1;
}

// One ALSA sequencer output port. The port is looked up by name when it opens, so it is found even when the
// sequencer gave it other numbers since the list was made.
class CAlsaOutput final : public IEngineOutput {
public:
    CAlsaOutput(std::string name, int ordinal) : m_name(std::move(name)), m_ordinal(ordinal) {}
    ~CAlsaOutput() override { Close(); }

    const std::string& GetName() const override { return m_name; }
    uint16_t GetTechnology() const override { return 1; }

    bool Open() override {
        std::lock_guard lock(m_mutex);
        if (m_port)
            return true;
        try {
            auto port = std::make_unique<RtMidiOut>(RtMidi::LINUX_ALSA, "Quillora");
            // With this callback set, RtMidi reports errors to it instead of throwing. That is why
            // isPortOpen is asked after openPort.
            port->setErrorCallback(LogRtMidiError, nullptr);
            const int number = FindPort(*port, m_name, m_ordinal);
            if (number < 0) {
                WriteLog("ALSA sequencer: output port \"" + m_name + "\" is gone");
                return false;
            }
            port->openPort(static_cast<unsigned>(number), "Quillora");
            if (!port->isPortOpen())
                return false;
            // The member is set only once the port is open, so a failed attempt leaves the output
            // closed and Open can be called again.
            m_port = std::move(port);
            m_held.Clear();
            return true;
        } catch (const std::exception& error) {
            WriteLog("ALSA sequencer: cannot open \"" + m_name + "\": " + error.what());
            return false;
        }
    }

    // Drops the port without sending note-offs; to end held notes, Reset has to come first.
    void Close() override {
        std::lock_guard lock(m_mutex);
        m_port.reset();
    }

    bool IsOpen() const override {
        std::lock_guard lock(m_mutex);
        return m_port != nullptr;
    }

    void SendShort(uint32_t message) override {
        std::lock_guard lock(m_mutex);
        SendLocked(message);
    }

    void Reset() override {
        std::lock_guard lock(m_mutex);
        for (uint32_t message : m_held.TakeResetMessages())
            SendLocked(message);
    }

private:
    // The caller must hold m_mutex. Reset uses this rather than SendShort because a std::mutex
    // cannot be locked twice by one thread.
    void SendLocked(uint32_t message) {
        const size_t length = ShortMessageLength(message);
        if (!m_port || length == 0)
            return;
        // Unpacks from the low byte up: 0x00643C90 becomes 90 3C 64 with length 3, and 0x000005C1
        // becomes C1 05 with length 2. Bytes past the length are not sent.
        const unsigned char bytes[3] = {static_cast<unsigned char>(message & 0xFF),
                                        static_cast<unsigned char>((message >> 8) & 0x7F),
                                        static_cast<unsigned char>((message >> 16) & 0x7F)};
        try {
            m_port->sendMessage(bytes, length);
            // Noted after sending, so a message whose sending throws does not change the held
            // notes.
            m_held.Note(message);
        } catch (const std::exception& error) {
            WriteLog(std::string("ALSA sequencer: ") + error.what());
        }
    }

    std::string m_name;
    int m_ordinal = 0;
    mutable std::mutex m_mutex;
    std::unique_ptr<RtMidiOut> m_port;
    CHeldNotes m_held;
};

// One ALSA sequencer input port; incoming short messages reach the callback on RtMidi's thread.
class CAlsaInput final : public IEngineInput {
public:
    CAlsaInput(std::string name, int ordinal) : m_name(std::move(name)), m_ordinal(ordinal) {}
    ~CAlsaInput() override { Close(); }

    const std::string& GetName() const override { return m_name; }

    bool Open(std::function<void(uint32_t message)> onMessage) override {
        std::lock_guard lock(m_mutex);
        // An input that is already open keeps its first callback; the new one is dropped although
        // the answer is true.
        if (m_port)
            return true;
        try {
            auto port = std::make_unique<RtMidiIn>(RtMidi::LINUX_ALSA, "Quillora");
            port->setErrorCallback(LogRtMidiError, nullptr);
            const int number = FindPort(*port, m_name, m_ordinal);
            if (number < 0) {
                WriteLog("ALSA sequencer: input port \"" + m_name + "\" is gone");
                return false;
            }
            // Stored before the port opens, because messages can arrive as soon as it is
            // connected.
            m_onMessage = std::move(onMessage);
            // System exclusive and active sensing are dropped; timing messages pass (MIDI Stop ends a
            // recording).
            port->ignoreTypes(true, false, true);
            port->setCallback(&CAlsaInput::OnRtMidiMessage, this);
            port->openPort(static_cast<unsigned>(number), "Quillora");
            if (!port->isPortOpen())
                return false;
            m_port = std::move(port);
            return true;
        } catch (const std::exception& error) {
            WriteLog("ALSA sequencer: cannot open \"" + m_name + "\": " + error.what());
            return false;
        }
    }

    void Close() override {
        std::unique_ptr<RtMidiIn> port;
        {
            // The lock covers just the move. A second Close, such as the destructor's, finds a
            // null port and does nothing.
            std::lock_guard lock(m_mutex);
            port = std::move(m_port);
        }
        // Closing joins RtMidi's input thread, which may be waiting for the lock in the callback.
        port.reset();
    }

private:
    static void OnRtMidiMessage(double, std::vector<unsigned char>* bytes, void* user) {
        // Runs on RtMidi's thread: nothing may escape it.
        try {
            auto* self = static_cast<CAlsaInput*>(user);
            // Drops anything that does not begin with a status byte, whose top bit is set.
            if (!bytes || bytes->empty() || !((*bytes)[0] & 0x80))
                return;
            // Packs the bytes the way the engine expects them: 90 3C 64 becomes 0x00643C90. A
            // one-byte or two-byte message leaves the upper bits zero.
            uint32_t message = (*bytes)[0];
            for (size_t i = 1; i < std::min<size_t>(bytes->size(), 3); ++i)
                message |= static_cast<uint32_t>((*bytes)[i] & 0x7F) << (8 * i);
            std::function<void(uint32_t)> onMessage;
            {
                std::lock_guard lock(self->m_mutex);
                // Copied under the lock and called after releasing it, so a slow callback does not
                // hold up other users of the lock.
                onMessage = self->m_onMessage;
            }
            if (onMessage)
                onMessage(message);
        } catch (...) {
        }
    }

    std::string m_name;
    int m_ordinal = 0;
    std::mutex m_mutex;
    std::unique_ptr<RtMidiIn> m_port;
    std::function<void(uint32_t)> m_onMessage;
};

// The built-in General MIDI synthesizer. It is made when it opens (loading the SoundFont happens outside the
// lock the play thread takes) and plays through FluidSynth's ALSA audio driver, or into the sink the options
// give, or, when no audio device can be opened, into nothing: it then takes every message as before and keeps
// no sound.
class CSynthOutput final : public IEngineOutput {
public:
    CSynthOutput(std::shared_ptr<CSynthRenderSink> sink, std::string soundFontPath)
        : m_sink(std::move(sink)), m_soundFontPath(std::move(soundFontPath)) {}
    ~CSynthOutput() override { Close(); }

    const std::string& GetName() const override { return m_name; }
    uint16_t GetTechnology() const override { return 7; }

    bool Open() override {
        // Held for the whole of Open and Close so that they cannot overlap. Where both locks are
        // needed, this one is taken first and m_mutex second; the opposite order could deadlock.
        std::lock_guard openLock(m_openMutex);
        if (IsOpen())
            return true;
        RouteFluidLogOnce();
        KeepSoundFontLoaded(m_soundFontPath);
        fluid_settings_t* settings = new_fluid_settings();
        if (!settings)
            return false;
        fluid_settings_setnum(settings, "synth.sample-rate", kSynthSampleRate);
        fluid_synth_t* synth = new_fluid_synth(settings);
        if (!synth || fluid_synth_sfload(synth, m_soundFontPath.c_str(), 1) == FLUID_FAILED) {
            WriteLog("Synthesizer: cannot load the SoundFont " + m_soundFontPath);
            if (synth)
                delete_fluid_synth(synth);
            delete_fluid_settings(settings);
            return false;
        }
        fluid_audio_driver_t* driver = nullptr;
        if (m_sink) {
            // The sink gets the synthesizer before m_synth is published below. Until then
            // SendLocked drops messages, so none can reach a sink that is not attached.
            m_sink->Attach(synth);
        } else {
            fluid_settings_setstr(settings, "audio.driver", "alsa");
            driver = new_fluid_audio_driver(settings, synth);
            if (!driver)
                WriteLog("Synthesizer: no audio device; playback runs silently");
            g_synthHasAudioDevice = driver != nullptr;
        }
        // From here on the play thread sees the synthesizer. A null driver is no failure: Open
        // still answers true, and HasAudioDevice answers false, as it also does with a sink.
        std::lock_guard lock(m_mutex);
        m_settings = settings;
        m_synth = synth;
        m_driver = driver;
        m_held.Clear();
        return true;
    }

    void Close() override {
        std::lock_guard openLock(m_openMutex);
        fluid_settings_t* settings;
        fluid_synth_t* synth;
        fluid_audio_driver_t* driver;
        {
            // Takes the pointers away first, so the play thread drops messages from now on and
            // does not wait for the slow teardown below.
            std::lock_guard lock(m_mutex);
            settings = std::exchange(m_settings, nullptr);
            synth = std::exchange(m_synth, nullptr);
            driver = std::exchange(m_driver, nullptr);
        }
        if (!synth)
            return;
        // Users go before what they use: the sink and the audio driver draw sound from the
        // synthesizer, and the synthesizer refers to its settings.
        if (m_sink)
            m_sink->Detach();
        if (driver)
            delete_fluid_audio_driver(driver);
        delete_fluid_synth(synth);
        delete_fluid_settings(settings);
    }

    bool IsOpen() const override {
        std::lock_guard lock(m_mutex);
        return m_synth != nullptr;
    }

    void SendShort(uint32_t message) override {
        std::lock_guard lock(m_mutex);
        SendLocked(message);
    }

    void Reset() override {
        std::lock_guard lock(m_mutex);
        for (uint32_t message : m_held.TakeResetMessages())
            SendLocked(message);
    }

    bool HasAudioDevice() const override {
        std::lock_guard lock(m_mutex);
        return m_driver != nullptr;
    }

private:
    void SendLocked(uint32_t message) {
        if (!m_synth || ShortMessageLength(message) == 0)
            return;
        // Renders the sound up to the present before the message changes the synthesizer. Without
        // this, a note would start at the point where rendering last stopped, earlier than it was
        // played.
        if (m_sink)
            m_sink->CatchUp();
        const int status = static_cast<int>(message & 0xFF);
        const int channel = status & 0x0F;
        const int data1 = static_cast<int>((message >> 8) & 0x7F);
        const int data2 = static_cast<int>((message >> 16) & 0x7F);
        switch (status & 0xF0) {
        case 0x80:
            fluid_synth_noteoff(m_synth, channel, data1);
            break;
        case 0x90:
            if (data2 == 0)
                fluid_synth_noteoff(m_synth, channel, data1);
            else
                fluid_synth_noteon(m_synth, channel, data1, data2);
            break;
        case 0xA0:
            fluid_synth_key_pressure(m_synth, channel, data1, data2);
            break;
        case 0xB0:
            fluid_synth_cc(m_synth, channel, data1, data2);
            break;
        case 0xC0:
            fluid_synth_program_change(m_synth, channel, data1);
            break;
        case 0xD0:
            fluid_synth_channel_pressure(m_synth, channel, data1);
            break;
        case 0xE0:
            // Pitch bend is a 14-bit number with its low seven bits first: data bytes 0 and 64
            // give 0 | 64 << 7 = 8192, the centre position.
            fluid_synth_pitch_bend(m_synth, channel, data1 | data2 << 7);
            break;
        default:
            // Of the system messages only 0xFF acts here. The return skips Note, which deals with
            // channel messages.
            if (status == 0xFF)
                fluid_synth_system_reset(m_synth);
            return;
        }
        m_held.Note(message);
    }

    const std::string m_name = kBuiltInSynthName;
    std::shared_ptr<CSynthRenderSink> m_sink;
    std::string m_soundFontPath;
    std::mutex m_openMutex;     // one Open or Close at a time
    mutable std::mutex m_mutex; // the synthesizer's pointers, taken briefly by the play thread
    fluid_settings_t* m_settings = nullptr;
    fluid_synth_t* m_synth = nullptr;
    fluid_audio_driver_t* m_driver = nullptr;
    CHeldNotes m_held;
};

// The ordinal of each name among the earlier names equal to it.
std::vector<int> Ordinals(const std::vector<std::string>& names) {
    // Names A, B, A give 0, 0, 1. Name and ordinal together tell apart ports of the same name, in
    // the form FindPort takes.
    std::vector<int> ordinals;
    for (size_t i = 0; i < names.size(); ++i)
        ordinals.push_back(static_cast<int>(std::count(names.begin(), names.begin() + i, names[i])));
    return ordinals;
}

class CSystemDeviceProvider final : public IEngineDeviceProvider {
public:
    explicit CSystemDeviceProvider(SSystemDeviceOptions options) : m_options(std::move(options)) {}

    std::vector<std::unique_ptr<IEngineOutput>> CreateOutputs() override {
        std::vector<std::unique_ptr<IEngineOutput>> outputs;
        const std::vector<std::string> names =
            m_options.alsaPorts ? ListPorts<RtMidiOut>() : std::vector<std::string>();
        // Also becomes false when the options switch ALSA ports off, whatever ports the machine
        // has.
        g_hasAlsaOutputPort = !names.empty();
        const std::vector<int> ordinals = Ordinals(names);
        for (size_t i = 0; i < names.size(); ++i)
            outputs.push_back(std::make_unique<CAlsaOutput>(names[i], ordinals[i]));
        // Added last and in every case, so the list is never empty. Nothing is loaded until the
        // output is opened.
        outputs.push_back(std::make_unique<CSynthOutput>(m_options.synthSink, m_options.soundFontPath));
        return outputs;
    }

    std::vector<std::unique_ptr<IEngineInput>> CreateInputs() override {
        std::vector<std::unique_ptr<IEngineInput>> inputs;
        if (!m_options.alsaPorts)
            return inputs;
        const std::vector<std::string> names = ListPorts<RtMidiIn>();
        const std::vector<int> ordinals = Ordinals(names);
        for (size_t i = 0; i < names.size(); ++i)
            inputs.push_back(std::make_unique<CAlsaInput>(names[i], ordinals[i]));
        return inputs;
    }

private:
    SSystemDeviceOptions m_options;
};

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Render sinks

CSynthRenderSink::~CSynthRenderSink() = default;

// Clamped so that the frame count cannot overflow 64 bits (about 13 years of sound).
constexpr uint64_t kMaxSinkMicroseconds = UINT64_MAX / kSynthSampleRate;

void CSynthRenderSink::Advance(uint64_t microseconds) {
    std::lock_guard lock(m_mutex);
    // m_microseconds never exceeds kMaxSinkMicroseconds and the step is cut to it as well, so the
    // sum cannot wrap around.
    AdvanceToLocked(m_microseconds + std::min(microseconds, kMaxSinkMicroseconds));
}

// Takes a time since the sink's start rather than a step; a time that is not later than the
// present one changes nothing.
void CSynthRenderSink::AdvanceTo(uint64_t microseconds) {
    std::lock_guard lock(m_mutex);
    AdvanceToLocked(microseconds);
}

void CSynthRenderSink::SetTimeSource(std::function<int64_t()> nowMicroseconds) {
    std::lock_guard lock(m_mutex);
    m_timeSource = std::move(nowMicroseconds);
}

void CSynthRenderSink::CatchUp() {
    std::lock_guard lock(m_mutex);
    // The time source is called with m_mutex held, so it must not call back into this sink.
    // Negative times count as 0, and without a source the sink moves only through Advance and
    // AdvanceTo.
    if (m_timeSource)
        AdvanceToLocked(static_cast<uint64_t>(std::max<int64_t>(0, m_timeSource())));
}

void CSynthRenderSink::AdvanceToLocked(uint64_t microseconds) {
    microseconds = std::min(microseconds, kMaxSinkMicroseconds);
    if (microseconds <= m_microseconds)
        return;
    m_microseconds = microseconds;
    // Computed from the total time, not added up step by step, so rounding does not accumulate. At
    // 44100 frames a second, for instance, three steps of 10 microseconds reach 30 * 44100 /
    // 1000000 = 1 frame, while each step alone would round to 0.
    const uint64_t target = m_microseconds * kSynthSampleRate / 1'000'000;
    if (target > m_frames) {
        // A runaway step (a clock jumping years ahead) renders at most kMaxFramesPerAdvance and skips the
        // rest, so it neither takes forever nor exhausts memory.
        Render(m_synth, std::min(target - m_frames, kMaxFramesPerAdvance));
        // Set to the full target even when Render got fewer frames, so the skipped ones are not
        // made up for later.
        m_frames = target;
    }
}

uint64_t CSynthRenderSink::GetFrameCount() const {
    std::lock_guard lock(m_mutex);
    // Counts the frames that elapsed time calls for, including skipped ones and those due while no
    // synthesizer was attached; a sink may have stored fewer.
    return m_frames;
}

// Time and frame count run on across a close and reopen, as they are not reset here.
void CSynthRenderSink::Attach(fluid_synth_t* synth) {
    std::lock_guard lock(m_mutex);
    m_synth = synth;
    OnAttach(synth);
}

void CSynthRenderSink::Detach() {
    std::lock_guard lock(m_mutex);
    // Makes OnDetach run once per attachment, however often Detach is called.
    if (!m_synth)
        return;
    OnDetach();
    m_synth = nullptr;
}

CSynthCaptureSink::CSynthCaptureSink(uint64_t maxFrames) : m_maxFrames(maxFrames) {}

void CSynthCaptureSink::Render(fluid_synth_t* synth, uint64_t frames) {
    const size_t start = m_samples.size();
    // Samples are interleaved stereo, so start / 2 is the number of frames stored. With a maximum
    // of 1000 and 1800 samples there are 900 frames, and a request for 300 is cut to 100. At the
    // maximum it becomes 0.
    frames = std::min(frames, m_maxFrames - std::min<uint64_t>(m_maxFrames, start / 2));
    m_samples.resize(start + static_cast<size_t>(frames) * 2, 0.0f);
    // The new samples are already zero, so time without a synthesizer is kept as silence and later
    // sound stays in its place.
    if (!synth)
        return;
    constexpr uint64_t kBlock = 4096;
    for (uint64_t done = 0; done < frames; done += kBlock) {
        const int length = static_cast<int>(std::min(kBlock, frames - done));
        float* at = m_samples.data() + start + done * 2;
        // Both channels write into the same block, the left from offset 0 and the right from
        // offset 1, each in steps of 2, which interleaves them.
        fluid_synth_write_float(synth, length, at, 0, 2, at, 1, 2);
    }
}

std::vector<float> CSynthCaptureSink::GetSamples() const {
    std::lock_guard lock(m_mutex);
    return m_samples;
}

float CSynthCaptureSink::GetPeak(uint64_t fromMicroseconds, uint64_t toMicroseconds) const {
    std::lock_guard lock(m_mutex);
    const uint64_t frames = m_samples.size() / 2;
    // Both ends are cut to what has been captured. An empty or reversed range, or one past the
    // end, skips the loop and gives 0.
    const uint64_t from = std::min(frames, fromMicroseconds * kSynthSampleRate / 1'000'000);
    const uint64_t to = std::min(frames, toMicroseconds * kSynthSampleRate / 1'000'000);
    float peak = 0.0f;
    for (uint64_t i = from * 2; i < to * 2; ++i)
        peak = std::max(peak, std::fabs(m_samples[i]));
    return peak;
}

struct CSynthFileSink::SRenderer {
    fluid_file_renderer_t* renderer = nullptr;
    int period = 64;
};

CSynthFileSink::CSynthFileSink(std::string path) : m_path(std::move(path)) {}

CSynthFileSink::~CSynthFileSink() {
    // Has to happen here: once the base destructor runs, OnDetach no longer reaches this class,
    // and the file's header would stay incomplete.
    Detach();
}

bool CSynthFileSink::IsWriting() const {
    std::lock_guard lock(m_mutex);
    return m_renderer != nullptr;
}

void CSynthFileSink::OnAttach(fluid_synth_t* synth) {
    // Finishes a file still being written before the same path is opened again.
    OnDetach();
    fluid_settings_t* settings = fluid_synth_get_settings(synth);
    // The renderer reads these settings when it is created, so they must be set before it.
    fluid_settings_setstr(settings, "audio.file.name", m_path.c_str());
    fluid_settings_setstr(settings, "audio.file.type", "wav");
    fluid_settings_setstr(settings, "audio.file.format", "s16");
    auto renderer = std::make_unique<SRenderer>();
    renderer->renderer = new_fluid_file_renderer(synth);
    if (!renderer->renderer) {
        WriteLog("Synthesizer: cannot write " + m_path);
        return;
    }
    // Render counts this many frames for each block written. At least 1 is needed, or its loop
    // would make no progress.
    fluid_settings_getint(settings, "audio.period-size", &renderer->period);
    renderer->period = std::max(1, renderer->period);
    m_renderer = std::move(renderer);
    m_written = 0;
    m_wanted = 0;
}

void CSynthFileSink::OnDetach() {
    if (m_renderer) {
        // Deleting the renderer completes the file's header.
        delete_fluid_file_renderer(m_renderer->renderer);
        m_renderer.reset();
    }
}

void CSynthFileSink::Render(fluid_synth_t*, uint64_t frames) {
    if (!m_renderer)
        return;
    // A WAVE file's data size is a 32-bit number: the file stops growing before it overflows.
    constexpr uint64_t kMaxWaveFrames = (UINT32_MAX - 1024) / 4;
    // A frame takes 4 bytes, two channels of 16 bits. Blocks have a fixed size, so writing can run
    // ahead: with a period of 64, 100 wanted frames write 128, and 20 more then write nothing
    // because 120 is already covered.
    m_wanted = std::min(kMaxWaveFrames, m_wanted + frames);
    while (m_written < m_wanted) {
        if (fluid_file_renderer_process_block(m_renderer->renderer) != FLUID_OK) {
            WriteLog("Synthesizer: writing " + m_path + " failed");
            // Closes the file at the first failure; later calls find no renderer and return at
            // once.
            OnDetach();
            return;
        }
        m_written += static_cast<uint64_t>(m_renderer->period);
    }
}

// ---------------------------------------------------------------------------------------------------------

std::unique_ptr<IEngineDeviceProvider> CreateSystemDeviceProvider(const SSystemDeviceOptions& options) {
    return std::make_unique<CSystemDeviceProvider>(options);
}

std::unique_ptr<IEngineDeviceProvider> CreateSystemDeviceProvider() {
    return CreateSystemDeviceProvider(SSystemDeviceOptions{});
}

bool SystemHasAlsaOutputPort() {
    // False until a provider has created its outputs for the first time.
    return g_hasAlsaOutputPort;
}

bool SystemSynthHasAudioDevice() {
    return g_synthHasAudioDevice;
}

std::string StablePortName(const std::string& rtMidiName) {
    // "Client:Port 128:0": drop the last space and the "client:port" numbers after it.
    const size_t space = rtMidiName.rfind(' ');
    if (space == std::string::npos)
        return rtMidiName;
    const std::string tail = rtMidiName.substr(space + 1);
    const size_t colon = tail.find(':');
    auto allDigits = [](const std::string& text) {
        return !text.empty() &&
               std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
    };
    // "Synth:Out 128:0" becomes "Synth:Out", while "Port A" stays whole because its tail has no
    // colon. A tail such as "1:2:3" also stays, since "2:3" is not all digits.
    if (colon == std::string::npos || !allDigits(tail.substr(0, colon)) || !allDigits(tail.substr(colon + 1)))
        return rtMidiName;
    return rtMidiName.substr(0, space);
}

size_t ShortMessageLength(uint32_t message) {
    const uint32_t status = message & 0xFF;
    if (status < 0x80)
        return 0;
    // The mask matches 0xC0 to 0xDF, program change and channel pressure, which carry one data
    // byte: 0xD5 & 0xE0 = 0xC0 gives 2. For 0x90 the result is 0x80, which gives 3.
    if (status < 0xF0)
        return (status & 0xE0) == 0xC0 ? 2 : 3;
    switch (status) {
    case 0xF1:
    case 0xF3:
        return 2;
    case 0xF2:
        return 3;
    // System exclusive does not fit a short message and the other values here are undefined in
    // MIDI, so 0 makes the senders drop them.
    case 0xF0:
    case 0xF7:
    case 0xF4:
    case 0xF5:
    case 0xF9:
    case 0xFD:
        return 0;
    // What remains is a status byte alone, such as clock, start, stop or reset.
    default:
        return 1;
    }
}

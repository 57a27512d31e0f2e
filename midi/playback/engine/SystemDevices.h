#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "midi/playback/engine/EngineDevices.h"

// The machine's sound devices behind IEngineDeviceProvider: every ALSA sequencer output port, then the
// built-in General MIDI synthesizer; the inputs are the ALSA sequencer's input ports. Ports are named by
// their stable name (client and port name without the numbers the sequencer hands out), so a stored choice
// finds its port again after the numbers changed. Without an ALSA sequencer (no /dev/snd/seq) both port lists
// are empty and the synthesizer is still there.

typedef struct _fluid_synth_t fluid_synth_t;

// The name the built-in synthesizer has in the output list.
constexpr const char* kBuiltInSynthName = "Built-in Synthesizer";
// The General MIDI SoundFont the synthesizer plays.
constexpr const char* kDefaultSoundFontPath = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
// The synthesizer's output rate.
constexpr uint32_t kSynthSampleRate = 44100;

// The most one advance of a render sink renders (ten minutes); a longer step skips the rest.
constexpr uint64_t kMaxFramesPerAdvance = 600ull * kSynthSampleRate;
// The most a capture sink keeps unless told otherwise (ten minutes).
constexpr uint64_t kMaxCaptureFrames = 600ull * kSynthSampleRate;

// Where the synthesizer's audio goes in place of the sound card: rendering happens only when the owner of the
// sink advances it, so a virtual clock decides how much sound exists. The synthesizer attaches itself while
// it is open. Advance and the synthesizer's messages may come from different threads.
class CSynthRenderSink {
public:
    virtual ~CSynthRenderSink();
    // Renders the sound of the next `microseconds` (the frames are counted in 64 bits from the first
    // advance, so no rounding adds up).
    void Advance(uint64_t microseconds);
    // Renders up to `microseconds` from the first advance (nothing when that time has passed).
    void AdvanceTo(uint64_t microseconds);
    // Frames rendered (or, while no synthesizer was attached, passed) so far.
    uint64_t GetFrameCount() const;

    // The clock the messages follow (a virtual clock's Now, in microseconds): when set, the synthesizer
    // brings the sink up to that time before it takes each message, so every message sounds from its exact
    // time however seldom the owner advances. Earlier times than the sink's are taken as its time.
    void SetTimeSource(std::function<int64_t()> nowMicroseconds);
    // Called by the synthesizer before each message.
    void CatchUp();

    // Called by the synthesizer when it opens and before it closes.
    void Attach(fluid_synth_t* synth);
    void Detach();

protected:
    // Renders `frames` frames from the attached synthesizer (null: nothing attached).
    virtual void Render(fluid_synth_t* synth, uint64_t frames) = 0;
    virtual void OnAttach(fluid_synth_t*) {}
    virtual void OnDetach() {}

    mutable std::mutex m_mutex;

private:
    void AdvanceToLocked(uint64_t microseconds);

    fluid_synth_t* m_synth = nullptr;
    std::function<int64_t()> m_timeSource;
    uint64_t m_microseconds = 0;
    uint64_t m_frames = 0;
};

// Keeps every rendered frame in memory (stereo, interleaved left/right, floating point); time that passes
// while no synthesizer is attached is kept as silence.
class CSynthCaptureSink final : public CSynthRenderSink {
public:
    // Sound beyond maxFrames frames is not kept.
    explicit CSynthCaptureSink(uint64_t maxFrames = kMaxCaptureFrames);
    std::vector<float> GetSamples() const;
    // The largest absolute sample value of the frames from `fromMicroseconds` up to `toMicroseconds`.
    float GetPeak(uint64_t fromMicroseconds, uint64_t toMicroseconds) const;

protected:
    void Render(fluid_synth_t* synth, uint64_t frames) override;

private:
    uint64_t m_maxFrames;
    std::vector<float> m_samples;
};

// Writes what the synthesizer renders to a 16-bit stereo WAVE file through FluidSynth's file renderer. The
// renderer works in whole blocks of 64 frames, so the file covers the time advanced, rounded up to a block.
// The file is complete once the synthesizer has closed.
class CSynthFileSink final : public CSynthRenderSink {
public:
    explicit CSynthFileSink(std::string path);
    ~CSynthFileSink() override;
    const std::string& GetPath() const { return m_path; }
    // False when the renderer could not be made (the file cannot be written).
    bool IsWriting() const;

protected:
    void Render(fluid_synth_t* synth, uint64_t frames) override;
    void OnAttach(fluid_synth_t* synth) override;
    void OnDetach() override;

private:
    struct SRenderer;
    std::string m_path;
    std::unique_ptr<SRenderer> m_renderer;
    uint64_t m_written = 0;
    uint64_t m_wanted = 0;
};

struct SSystemDeviceOptions {
    // False: no ALSA sequencer ports are listed (tests that must not depend on the machine).
    bool alsaPorts = true;
    // Null: the synthesizer plays through FluidSynth's ALSA audio driver, or into a null sink when no audio
    // device can be opened. Else its sound goes to this sink.
    std::shared_ptr<CSynthRenderSink> synthSink;
    std::string soundFontPath = kDefaultSoundFontPath;
};

std::unique_ptr<IEngineDeviceProvider> CreateSystemDeviceProvider(const SSystemDeviceOptions& options);

// What the machine offered when it was last looked at: whether the last enumeration found an ALSA sequencer
// output port, and whether the built-in synthesizer reached an audio device when it last opened. Any thread.
bool SystemHasAlsaOutputPort();
bool SystemSynthHasAudioDevice();

// The name an ALSA sequencer port keeps across runs: RtMidi's "client:port 128:0" without the trailing
// client and port numbers.
std::string StablePortName(const std::string& rtMidiName);
// The bytes of a short message (status in bits 0-7, data in 8-15 and 16-23): 1 to 3, or 0 for a message
// that is not a complete short message (a data byte as status, system exclusive).
size_t ShortMessageLength(uint32_t message);

// The offline MIDI-to-WAVE conversion: FluidSynth's file renderer plays the MIDI file through the built-in
// synthesizer's SoundFont as fast as it can and writes 16-bit stereo at 44.1 kHz. The WAVE file is written
// beside its target and renamed over it only when complete, so a failed conversion leaves an existing file
// as it was.
#include <fluidsynth.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <system_error>

#include "midi/files/MidiFileReader.h"
#include "midi/model/Midi.h"
#include "midi/playback/engine/SystemDevices.h"
#include "midi/playback/sampler/WaveFileWriter.h"
#include "platform/MessageBox.h"
#include "platform/SafeSave.h"
#include "platform/StringTable.h"

namespace fs = std::filesystem;

namespace {

// Result codes of the conversion.
constexpr int32_t kDone = 0, kMidiMissing = 1, kMidiCorrupted = 2, kConversionFailed = 3, kWaveNotCreated = 4,
                  kWaveNotWritten = 5, kCancelled = 6;
// Messages: SoundFont missing, SoundFont unusable, MIDI unreadable, conversion failed, WAVE not writable,
// conversion stopped; the caption of all of them.
constexpr uint32_t kSoundFontMissing = 389, kSoundFontCorrupted = 390, kMidiUnreadable = 391,
                   kConversionFailedText = 392, kWaveUnwritable = 393, kStopped = 394, kCaption = 395;
// A standard MIDI file larger than this is not taken as one.
constexpr std::uintmax_t kMaxMidiBytes = 64u << 20;

std::mutex g_soundFontMutex;
std::string g_soundFontPath;
std::atomic<Midi2WaveFunction> g_function{nullptr};

// The text with its first "%s" replaced by the value.
std::string Format(uint32_t id, const std::string& value) {
    std::string text = LoadString(id);
    if (size_t at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, value);
    return text;
}

// What a WAVE path held before the conversion, so that only a file the conversion left is deleted.
struct SFileStamp {
    bool exists = false;
    std::uintmax_t size = 0;
    fs::file_time_type time{};

    static SFileStamp Of(const fs::path& path) {
        SFileStamp stamp;
        std::error_code ec;
        if (!fs::is_regular_file(path, ec))
            return stamp;
        stamp.size = fs::file_size(path, ec);
        stamp.time = fs::last_write_time(path, ec);
        stamp.exists = !ec;
        return stamp;
    }
    bool operator==(const SFileStamp&) const = default;
};

// FluidSynth's objects of one conversion, released in reverse order.
struct SFluidRun {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    fluid_player_t* player = nullptr;
    fluid_file_renderer_t* renderer = nullptr;

    ~SFluidRun() { Close(); }
    // Closing the renderer completes the file's header.
    void Close() {
        if (renderer)
            delete_fluid_file_renderer(renderer);
        if (player)
            delete_fluid_player(player);
        if (synth)
            delete_fluid_synth(synth);
        if (settings)
            delete_fluid_settings(settings);
        renderer = nullptr;
        player = nullptr;
        synth = nullptr;
        settings = nullptr;
    }
};

} // namespace

std::string GetConversionSoundFontPath() {
    std::lock_guard lock(g_soundFontMutex);
    return g_soundFontPath.empty() ? std::string(kDefaultSoundFontPath) : g_soundFontPath;
}

void SetConversionSoundFontPath(std::string path) {
    std::lock_guard lock(g_soundFontMutex);
    g_soundFontPath = std::move(path);
}

std::string FindConversionSoundFont() {
    std::string path = GetConversionSoundFontPath();
    std::error_code ec;
    return fs::is_regular_file(path, ec) ? path : std::string();
}

void SetMidi2WaveFunction(Midi2WaveFunction function) {
    g_function = function;
}

int32_t Midi2Wave(const char* midiPath, const char* wavePath, const char* wavePathAgain) {
    (void)wavePathAgain;
    if (midiPath == nullptr || wavePath == nullptr || *wavePath == '\0')
        return kWaveNotCreated;
    // The whole MIDI file is read and checked by our own reader first: FluidSynth's player skips a file it
    // cannot parse and would render nothing, which is no conversion.
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(midiPath, ec);
    if (ec)
        return kMidiMissing;
    if (size < 14 || size > kMaxMidiBytes)
        return kMidiCorrupted;
    std::vector<uint8_t> bytes;
    {
        std::ifstream in(midiPath, std::ios::binary);
        if (!in)
            return kMidiMissing;
        bytes.resize(size);
        if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size)))
            return kMidiMissing;
    }
    {
        CMidi check;
        CMidiFileReader reader(midiPath);
        if (!reader.Read(&check, bytes.data(), static_cast<int32_t>(bytes.size())))
            return kMidiCorrupted;
    }
    const std::string soundFont = FindConversionSoundFont();
    if (soundFont.empty())
        return kConversionFailed;

    CSafeSave save{fs::path(wavePath)};
    if (!save.IsReady())
        return kWaveNotCreated;
    const std::string temp = save.TempPath().string();
    SFluidRun run;
    run.settings = new_fluid_settings();
    if (run.settings == nullptr)
        return kConversionFailed;
    fluid_settings_setstr(run.settings, "audio.file.name", temp.c_str());
    fluid_settings_setstr(run.settings, "audio.file.type", "wav");
    fluid_settings_setstr(run.settings, "audio.file.format", "s16");
    fluid_settings_setnum(run.settings, "synth.sample-rate", kSynthSampleRate);
    // The player follows the rendered samples rather than the wall clock, so it runs as fast as it renders.
    fluid_settings_setstr(run.settings, "player.timing-source", "sample");
    fluid_settings_setint(run.settings, "synth.lock-memory", 0);
    run.synth = new_fluid_synth(run.settings);
    if (run.synth == nullptr || fluid_synth_sfload(run.synth, soundFont.c_str(), 1) == FLUID_FAILED)
        return kConversionFailed;
    run.player = new_fluid_player(run.synth);
    if (run.player == nullptr)
        return kConversionFailed;
    if (fluid_player_add_mem(run.player, bytes.data(), bytes.size()) != FLUID_OK)
        return kMidiCorrupted;
    run.renderer = new_fluid_file_renderer(run.synth);
    if (run.renderer == nullptr)
        return kWaveNotCreated;
    if (fluid_player_play(run.player) != FLUID_OK)
        return kConversionFailed;
    while (fluid_player_get_status(run.player) == FLUID_PLAYER_PLAYING) {
        if (fluid_file_renderer_process_block(run.renderer) != FLUID_OK)
            return kWaveNotWritten;
    }
    run.Close();
    // The renderer reports no failed write: a file shorter than its header is none.
    const std::uintmax_t written = fs::file_size(save.TempPath(), ec);
    if (ec || written < 44)
        return kWaveNotWritten;
    return save.Commit() ? kDone : kWaveNotWritten;
}

CMidi2WaveConverter::CMidi2WaveConverter(std::string midiPath, std::string wavePath)
    : m_midiPath(std::move(midiPath)), m_wavePath(std::move(wavePath)) {}

CMidi2WaveConverter::~CMidi2WaveConverter() = default;

int32_t CMidi2WaveConverter::Convert() {
    const std::string soundFont = GetConversionSoundFontPath();
    const Midi2WaveFunction custom = g_function.load();
    const SFileStamp before = SFileStamp::Of(m_wavePath);
    int32_t result = kConversionFailed;
    std::error_code ec;
    // Without the SoundFont, or with a file FluidSynth cannot take as one, nothing can be converted.
    if (custom == nullptr && !fs::is_regular_file(soundFont, ec))
        MessageBoxText(Format(kSoundFontMissing, soundFont), LoadString(kCaption),
                       MessageBoxStyle::Ok | MessageBoxStyle::IconHand);
    else if (custom == nullptr && !fluid_is_soundfont(soundFont.c_str()))
        MessageBoxText(Format(kSoundFontCorrupted, soundFont), LoadString(kCaption),
                       MessageBoxStyle::Ok | MessageBoxStyle::IconHand);
    else {
        result = (custom ? custom : Midi2Wave)(m_midiPath.c_str(), m_wavePath.c_str(), m_wavePath.c_str());
        uint32_t message = 0;
        uint32_t icon = MessageBoxStyle::IconHand;
        switch (result) {
        case kDone:
            break;
        case kMidiMissing:
        case kMidiCorrupted:
            message = kMidiUnreadable;
            break;
        case kConversionFailed:
            message = kConversionFailedText;
            break;
        case kWaveNotCreated:
        case kWaveNotWritten:
            message = kWaveUnwritable;
            break;
        case kCancelled:
            message = kStopped;
            icon = 0;
            break;
        default:
            break;
        }
        // Only a file the conversion left is deleted: one that was there before and is unchanged stays.
        if (result != kDone && SFileStamp::Of(m_wavePath) != before)
            fs::remove(m_wavePath, ec);
        if (message != 0)
            MessageBoxText(Format(message, m_wavePath), LoadString(kCaption), MessageBoxStyle::Ok | icon);
    }
    fs::remove(m_midiPath, ec);
    return result;
}

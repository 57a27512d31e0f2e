#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CProgressDlg;

// An audio file writer run under a progress dialog.
class CAudioFileWriter {
public:
    virtual ~CAudioFileWriter() = default;
    virtual void Run(CProgressDlg* progress) = 0;
};

// Records what the sampled-sound player plays into a WAVE file: the wave device hands it every played chunk
// (AddBuffer, render thread) and a progress dialog's worker writes them (Run) until the writer is told to
// finish. The lock guards the two buffer lists, the finished flag and the format; the file is touched only
// by Run.
class CWaveFileWriter final : public CAudioFileWriter {
public:
    // Zero bytes written after the sound.
    static constexpr uint32_t kTailBytes = 91728;
    static constexpr uint32_t kStatusText = 63067; // "Saving playback as WAVE..."

    explicit CWaveFileWriter(std::string path);
    // Waits until Run has ended (a writer whose file was never created returns at once), then frees the
    // buffers.
    ~CWaveFileWriter() override;
    CWaveFileWriter(const CWaveFileWriter&) = delete;
    CWaveFileWriter& operator=(const CWaveFileWriter&) = delete;

    void AllocateBuffers(size_t count, size_t size);
    void SetFormat(uint16_t channels, uint32_t sampleRate, uint16_t bitsPerSample, uint32_t extra);
    // Render thread: copies the data into the first free buffer; dropped when none is free or it is too
    // small.
    void AddBuffer(const void* data, size_t length);
    void Finish();
    // Writes the header (once the format is known), the chunks until finished or cancelled, the tail and the
    // sizes; a cancelled file is deleted. Nothing is written when the file cannot be created or the writer
    // is finished or cancelled before its format arrives, and the new file replaces an existing one at the
    // path only when it is complete.
    void Run(CProgressDlg* progress) override;

    // Whether Run is under way.
    bool IsRunning() const { return m_running.load(); }
    // Promises a Run that a worker is about to start: from now on the deletion also waits for that Run to
    // end, so a writer detached and deleted before its worker got going is not freed under it.
    void ExpectRun();
    const std::string& GetPath() const { return m_path; }
    uint32_t GetDataByteCount() const { return m_dataBytes; }

private:
    struct SBuffer {
        std::unique_ptr<char[]> data;
        size_t capacity = 0;
        size_t used = 0;
    };

    // The steps of Run; each false when writing the file failed.
    bool WriteHeader();
    bool WriteChunks();
    bool WriteTail();
    void UpdateProgress();

    std::string m_path;
    std::FILE* m_file = nullptr;
    std::list<SBuffer> m_free;
    std::list<SBuffer> m_filled;
    bool m_finished = false;
    mutable std::mutex m_lock;
    // Signalled on a new chunk, the format, the finish and the end of Run.
    std::condition_variable m_changed;
    CProgressDlg* m_progress = nullptr;
    int32_t m_lastStep = -1;
    int64_t m_playLength = 1;
    uint16_t m_channels = 0;
    uint32_t m_sampleRate = 0;
    uint16_t m_bitsPerSample = 0;
    uint32_t m_extra = 0;
    uint32_t m_dataBytes = 0;
    std::atomic<bool> m_running{false};
    bool m_runExpected = false;
};

// Renders a standard MIDI file to a WAVE file offline (44.1 kHz, 16-bit stereo, through the built-in
// synthesizer's SoundFont) and reports the result as the conversion's result codes: 0 done, 1-2 MIDI file
// unreadable, 3 conversion failed, 4-5 WAVE file not writable, 6 cancelled. The MIDI file is deleted in
// every case.
class CMidi2WaveConverter {
public:
    CMidi2WaveConverter(std::string midiPath, std::string wavePath);
    ~CMidi2WaveConverter();
    CMidi2WaveConverter(const CMidi2WaveConverter&) = delete;
    CMidi2WaveConverter& operator=(const CMidi2WaveConverter&) = delete;

    // Converts, shows the result's message (389-395) and answers the result code; a WAVE file left by a
    // failed conversion is deleted.
    int32_t Convert();

private:
    std::string m_midiPath;
    std::string m_wavePath;
};

// The SoundFont the conversion renders with (the built-in synthesizer's), or empty when it is not installed.
std::string FindConversionSoundFont();
// The conversion itself, without messages: renders the MIDI file to the WAVE file (the third argument names
// the WAVE file again) with the SoundFont and answers the result code above.
int32_t Midi2Wave(const char* midiPath, const char* wavePath, const char* wavePathAgain);

// The SoundFont the conversion looks for: the built-in synthesizer's, or the one set here (tests; empty text
// restores the synthesizer's).
std::string GetConversionSoundFontPath();
void SetConversionSoundFontPath(std::string path);
// The function Convert calls in place of Midi2Wave (tests; null restores Midi2Wave).
using Midi2WaveFunction = int32_t (*)(const char* midiPath, const char* wavePath, const char* wavePathAgain);
void SetMidi2WaveFunction(Midi2WaveFunction function);

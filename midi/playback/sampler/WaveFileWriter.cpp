/*
 * Moves sound chunks from the thread that plays them to a WAVE file written by another thread.
 * Buffers circulate between two lists under m_lock: AddBuffer fills a free one and queues it,
 * WriteChunks takes it off, writes it and gives it back. Run drives the file side in a fixed
 * order: header with provisional sizes, chunks, zero tail, then the real sizes. Until
 * AllocateBuffers has supplied buffers, chunks are dropped, and until SetFormat has given a
 * channel count, WriteHeader waits.
 */
#include "midi/playback/sampler/WaveFileWriter.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>

#include "midi/model/Midi.h"
#include "midi/playback/MidiPlayback.h"
#include "midi/playback/MidiTransport.h"
#include "platform/ProgressDlg.h"
#include "platform/SafeSave.h"

namespace {

// How often the worker looks again when nothing has happened (a format that has not arrived, an empty queue):
// a cancel on the progress dialog is seen within this time.
constexpr auto kPollInterval = std::chrono::milliseconds(50);
// 12 bytes of RIFF and WAVE tags with a size, 24 of format chunk and 8 of data chunk header.
constexpr uint32_t kHeaderBytes = 44;

void PutLe16(uint8_t* out, uint16_t value) {
    out[0] = uint8_t(value);
    out[1] = uint8_t(value >> 8);
}

void PutLe32(uint8_t* out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out[i] = uint8_t(value >> (8 * i));
}

// Moves the file position, so Run calls it only after everything has been appended.
bool WriteLe32At(std::FILE* file, long offset, uint32_t value) {
    uint8_t bytes[4];
    PutLe32(bytes, value);
    return std::fseek(file, offset, SEEK_SET) == 0 && std::fwrite(bytes, 1, 4, file) == 4;
}

// The end of the range the playback controller plays, in ticks; 1 when nothing plays.
int64_t CurrentPlayLength() {
    CMidiPlayback* playback = FindMidiPlayback();
    const CMidi* midi = playback ? playback->GetCurrentMidi() : nullptr;
    const int64_t end = midi ? midi->GetRangeEndTick() : 0;
    return end > 0 ? end : 1;
}

int64_t CurrentPlayedTicks() {
    CMidiPlayback* playback = FindMidiPlayback();
    const CMidiTransport* transport = playback ? playback->GetTransport() : nullptr;
    return transport ? transport->GetTime() : 0;
}

} // namespace

CWaveFileWriter::CWaveFileWriter(std::string path) : m_path(std::move(path)) {}

// Run uses the members without holding the lock throughout, so they must outlive it. A promise
// made by ExpectRun has to be followed by a call of Run, or this waits forever.
CWaveFileWriter::~CWaveFileWriter() {
    std::unique_lock lock(m_lock);
    m_changed.wait(lock, [this] { return !m_running && !m_runExpected; });
    m_free.clear();
    m_filled.clear();
}

// Repeated calls add to the pool; they do not replace it.
void CWaveFileWriter::AllocateBuffers(size_t count, size_t size) {
    std::lock_guard lock(m_lock);
    for (size_t i = 0; i < count; ++i) {
        SBuffer buffer;
        buffer.data = std::make_unique<char[]>(size);
        buffer.capacity = size;
        m_free.push_back(std::move(buffer));
    }
}

void CWaveFileWriter::SetFormat(uint16_t channels, uint32_t sampleRate, uint16_t bitsPerSample,
                                uint32_t extra) {
    std::lock_guard lock(m_lock);
    m_channels = channels;
    m_sampleRate = sampleRate;
    m_bitsPerSample = bitsPerSample;
    m_extra = extra;
    m_changed.notify_all();
}

// Waits only for the lock, not for the disk, because WriteChunks writes with the lock released.
void CWaveFileWriter::AddBuffer(const void* data, size_t length) {
    std::lock_guard lock(m_lock);
    if (m_free.empty() || !data)
        return;
    auto first = m_free.begin();
    if (first->capacity >= length) {
        std::memcpy(first->data.get(), data, length);
        first->used = length;
        // Splicing relinks the list node, so queuing a chunk allocates nothing.
        m_filled.splice(m_filled.end(), m_free, first);
        m_changed.notify_all();
    } else {
        // The chunk is lost, but the small buffer goes to the back so that the next call tries
        // another one.
        m_free.splice(m_free.end(), m_free, first);
    }
}

void CWaveFileWriter::Finish() {
    std::lock_guard lock(m_lock);
    m_finished = true;
    m_changed.notify_all();
}

void CWaveFileWriter::ExpectRun() {
    std::lock_guard lock(m_lock);
    m_runExpected = true;
}

void CWaveFileWriter::Run(CProgressDlg* progress) {
    {
        std::lock_guard lock(m_lock);
        // The promise is withdrawn before the early return, so a call without a dialog also
        // releases the destructor. Setting m_running under the same lock leaves no moment in which
        // both flags are false while a run begins.
        m_runExpected = false;
        m_changed.notify_all();
        if (!progress || m_running)
            return;
        m_running = true;
        m_progress = progress;
    }
    progress->SetStatusTextId(kStatusText);
    progress->BeginPhase(1000);
    m_playLength = CurrentPlayLength();
    m_lastStep = -1;
    m_dataBytes = 0;

    // The recording goes to a temporary file beside the target, which it replaces only when complete.
    CSafeSave save(m_path);
    bool complete = false;
    if (save.IsReady())
        m_file = std::fopen(save.TempPath().c_str(), "wb");
    if (m_file) {
        bool ok = WriteHeader();
        // The RIFF size leaves out the first 8 bytes of the file, hence 44 - 8 = 36 on top of the
        // data. With 1000 bytes of sound and the tail, m_dataBytes is 92728 and the RIFF size
        // 92764.
        if (ok)
            ok = WriteChunks() && WriteTail() && WriteLe32At(m_file, 4, m_dataBytes + 36) &&
                 WriteLe32At(m_file, 40, m_dataBytes);
        // fclose stands first so that it runs even after a failure; it flushes the last bytes, so
        // its own failure also makes the file incomplete.
        ok = std::fclose(m_file) == 0 && ok;
        m_file = nullptr;
        // WriteChunks answers true on a cancel, so the cancel has to be asked for again here.
        complete = ok && !progress->IsCancelled();
    }
    if (complete)
        save.Commit();
    // Otherwise (no format, a failed write, a cancel) the temporary file goes with `save`.
    progress->EndPhase();

    std::lock_guard lock(m_lock);
    m_progress = nullptr;
    // Once this is visible the destructor may go on, so it comes after the last use of the members
    // here.
    m_running = false;
    m_changed.notify_all();
}

bool CWaveFileWriter::WriteHeader() {
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint16_t bits = 0;
    {
        std::unique_lock lock(m_lock);
        while (m_channels == 0) {
            // The format arrives when the writer is attached; a writer finished or cancelled before then has
            // nothing to record.
            if (m_finished || m_progress->IsCancelled())
                return false;
            m_changed.wait_for(lock, kPollInterval);
        }
        channels = m_channels;
        sampleRate = m_sampleRate;
        bits = m_bitsPerSample;
    }
    std::array<uint8_t, kHeaderBytes> header{};
    std::memcpy(&header[0], "RIFF", 4);
    PutLe32(&header[4], 36);
    std::memcpy(&header[8], "WAVE", 4);
    std::memcpy(&header[12], "fmt ", 4);
    PutLe32(&header[16], 16);
    PutLe16(&header[20], 1);
    PutLe16(&header[22], channels);
    PutLe32(&header[24], sampleRate);
    // Multiplied in 64 bits before the division: 2 channels × 16 bits × 44100 / 8 gives 176400
    // bytes per second, and the block below is 4 bytes.
    PutLe32(&header[28], uint32_t(uint64_t(channels) * bits * sampleRate / 8));
    PutLe16(&header[32], uint16_t(uint32_t(channels) * bits / 8));
    PutLe16(&header[34], bits);
    std::memcpy(&header[36], "data", 4);
    PutLe32(&header[40], 0);
    return std::fwrite(header.data(), 1, header.size(), m_file) == header.size();
}

// False only when a write failed; a finish and a cancel both answer true.
bool CWaveFileWriter::WriteChunks() {
    // The RIFF sizes are 32-bit: data that would not fit with the header and the tail is dropped.
    constexpr uint64_t kMaxData = UINT32_MAX - 36 - kTailBytes;
    for (;;) {
        {
            std::unique_lock lock(m_lock);
            // Both conditions are needed: chunks queued before Finish are still written.
            if (m_finished && m_filled.empty())
                return true;
        }
        if (m_progress->IsCancelled())
            return true;
        for (;;) {
            std::list<SBuffer> taken;
            {
                std::lock_guard lock(m_lock);
                if (!m_filled.empty())
                    taken.splice(taken.end(), m_filled, m_filled.begin());
            }
            if (!taken.empty()) {
                SBuffer& buffer = taken.front();
                if (m_dataBytes + uint64_t(buffer.used) <= kMaxData) {
                    if (std::fwrite(buffer.data.get(), 1, buffer.used, m_file) != buffer.used)
                        return false;
                    m_dataBytes += uint32_t(buffer.used);
                }
                buffer.used = 0;
                std::lock_guard lock(m_lock);
                m_free.splice(m_free.end(), taken);
            }
            UpdateProgress();
            if (taken.empty()) {
                // Nothing queued: wait for a chunk or the finish instead of spinning.
                std::unique_lock lock(m_lock);
                // The predicate is checked before sleeping, so a chunk queued meanwhile is not
                // delayed by the poll interval.
                m_changed.wait_for(lock, kPollInterval, [this] { return m_finished || !m_filled.empty(); });
                break;
            }
            if (m_progress->IsCancelled())
                break;
        }
    }
}

// Writes 22 full blocks of 4096 and a last one of 1616 bytes. The tail counts as data, so the
// sizes Run patches in include it.
bool CWaveFileWriter::WriteTail() {
    static const std::array<char, 4096> kZeros{};
    uint32_t left = kTailBytes;
    while (left > 0) {
        const size_t n = std::min<size_t>(left, kZeros.size());
        if (std::fwrite(kZeros.data(), 1, n, m_file) != n)
            return false;
        left -= uint32_t(n);
    }
    m_dataBytes += kTailBytes;
    return true;
}

// Progress in thousandths, matching the phase of 1000 steps: tick 480 of 1920 gives 250. The
// dialog is called only when the step changes; m_lastStep starts at -1 so that step 0 is reported
// too.
void CWaveFileWriter::UpdateProgress() {
    const int64_t step =
        std::clamp<int64_t>(CurrentPlayedTicks() * 1000 / std::max<int64_t>(m_playLength, 1), 0, 1000);
    if (step != m_lastStep) {
        m_lastStep = int32_t(step);
        m_progress->SetStep(int32_t(step));
    }
}

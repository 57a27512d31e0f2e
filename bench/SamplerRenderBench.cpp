/*
 * Measures audio code by swapping process-wide hooks for test doubles, running a loop, then
 * clearing the hooks again. RenderBlock starts a plug-in host on a virtual clock and held sinks,
 * queues notes and times only the render call. The conversion benchmark needs no hooks, while the
 * device benchmark installs its own sink factory and steps a clock by hand. In both set-ups the
 * factory is in place before the host starts or the device opens, and is reset to null on every
 * way out.
 */
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "midi/playback/engine/EngineClock.h"
#include "midi/playback/sampler/PlayerEngine.h"
#include "midi/playback/sampler/VstHost.h"
#include "midi/playback/sampler/WaveDevice.h"
#include "tests/midi/playback/HeldWaveSink.h"

// The sampled-sound player's render engine: one 20 ms block (882 frames) through the sine test instrument
// alone and followed by three gain effects, with 16 notes sounding; and one second of stereo audio converted
// to 16-bit PCM, sample by sample and through the device's buffers into a capture sink.

namespace {

constexpr uint32_t kBlockFrames = 882;
// Keep this a whole multiple of kBlockFrames: BM_WriteOneSecond loops over the integer quotient,
// 44100 / 882 = 50, and a remainder would be dropped.
constexpr uint32_t kSecondFrames = 44100;

// A host whose chain is the given test plug-ins from the build folder.
class CBenchHost final : public CVstHost {
public:
    explicit CBenchHost(std::vector<std::string> names) : m_names(std::move(names)) {}
    // Plug-ins are appended in the order of the names. The first one that fails to load ends the
    // loop with false, leaving those before it appended.
    bool LoadPlugins() override {
        for (const std::string& name : m_names) {
            auto plugin = std::make_unique<CVstPlugin>();
            if (!plugin->Load(std::string(QUILLORA_TEST_PLUGIN_DIR) + "/" + name + ".so")) {
                return false;
            }
            AppendPlugin(std::move(plugin));
        }
        return true;
    }

private:
    std::vector<std::string> m_names;
};

// Owns the global clock and sink factory for one run. Declare it before the host, as RenderBlock
// does, so that reverse destruction ends the host first, even on the early return.
struct SRenderRig {
    std::shared_ptr<CHeldSink::SShared> sink = std::make_shared<CHeldSink::SShared>();

    SRenderRig() {
        SetPlayerEngineClock(std::make_shared<CVirtualEngineClock>());
        // The lambda holds its own shared_ptr copy, so every sink it makes reports to the same
        // state that the rig flushes.
        SetWaveSinkFactory([shared = sink] { return std::make_unique<CHeldSink>(shared); });
    }
    ~SRenderRig() {
        CHeldSink::Flush(*sink);
        SetWaveSinkFactory(nullptr);
        SetPlayerEngineClock(nullptr);
    }
};

void RenderBlock(benchmark::State& state, std::vector<std::string> chain) {
    SRenderRig rig;
    CBenchHost host(std::move(chain));
    if (!host.Start()) {
        state.SkipWithError("the test plug-ins do not start");
        return;
    }
    CPlayerEngine& engine = host.GetEngine();
    engine.StartTimer();
    for (uint32_t key = 60; key < 76; ++key) {
        // A MIDI note-on packed low byte first: status 0x90, then key, then velocity 100. Key 60
        // gives 0x643C90.
        engine.QueueMessage(0x90 | key << 8 | 100u << 16);
    }
    std::vector<float> silence(kBlockFrames, 0.0f);
    float* inputs[2] = {silence.data(), silence.data()};
    uint32_t time = 0;
    for (auto _ : state) {
        engine.Render(inputs, kBlockFrames, 2, time);
        // Flushing the held sink between blocks stays outside the measured time. The block time
        // then moves on 20 ms, the length of 882 frames at 44100 Hz.
        state.PauseTiming();
        CHeldSink::Flush(*rig.sink);
        time += 20;
        state.ResumeTiming();
    }
    host.Stop();
}

void BM_RenderBlockOnePlugin(benchmark::State& state) {
    RenderBlock(state, {"quillora_sine"});
}
BENCHMARK(BM_RenderBlockOnePlugin)->Unit(benchmark::kMicrosecond);

void BM_RenderBlockFourPlugins(benchmark::State& state) {
    RenderBlock(state, {"quillora_sine", "quillora_gain", "quillora_gain", "quillora_gain"});
}
BENCHMARK(BM_RenderBlockFourPlugins)->Unit(benchmark::kMicrosecond);

// One second of a full-scale sine converted sample by sample.
void BM_ConvertOneSecond(benchmark::State& state) {
    std::vector<float> samples(2 * kSecondFrames);
    for (size_t index = 0; index < samples.size(); ++index) {
        // A repeating ramp of 200 values: index 0 gives -1.0, 100 gives 0.0 and 199 gives 0.99.
        samples[index] = static_cast<float>((index % 200) / 100.0 - 1.0);
    }
    std::vector<int16_t> pcm(samples.size());
    for (auto _ : state) {
        for (size_t index = 0; index < samples.size(); ++index) {
            pcm[index] = CVstOutWaveDevice::ConvertSample(samples[index]);
        }
        benchmark::DoNotOptimize(pcm.data());
    }
    // Each iteration handles one second of audio, so iterations per second is the speed-up: 500
    // iterations in 2 s show as 250.
    state.counters["x real time"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ConvertOneSecond)->Unit(benchmark::kMicrosecond);

// One second through the device: 50 blocks of 882 frames written into its pool and on to the capture sink.
void BM_WriteOneSecond(benchmark::State& state) {
    auto clock = std::make_shared<CVirtualEngineClock>();
    auto captured = std::make_shared<CCaptureWaveSink::SShared>();
    SetWaveSinkFactory([clock, captured] { return std::make_unique<CCaptureWaveSink>(clock, captured); });
    CVstOutWaveDevice device;
    SWaveFormat format;
    format.channels = 2;
    format.samplesPerSec = 44100;
    // Follows from the other fields: 2 channels of 2 bytes make a 4-byte frame, times 44100
    // frames.
    format.avgBytesPerSec = 44100 * 4;
    format.blockAlign = 4;
    format.bitsPerSample = 16;
    if (!device.Open(format, 0xFFFFFFFFu, nullptr, 0, kWaveCallbackFunction)) {
        state.SkipWithError("the device does not open");
        SetWaveSinkFactory(nullptr);
        return;
    }
    std::vector<float> left(kBlockFrames);
    std::vector<float> right(kBlockFrames);
    for (uint32_t frame = 0; frame < kBlockFrames; ++frame) {
        left[frame] = static_cast<float>((frame % 200) / 100.0 - 1.0);
        right[frame] = -left[frame];
    }
    float* channels[2] = {left.data(), right.data()};
    for (auto _ : state) {
        for (uint32_t block = 0; block < kSecondFrames / kBlockFrames; ++block) {
            device.WriteSamples(channels, kBlockFrames);
            // Keeps the virtual clock level with the audio written: 882 frames last 20 ms, or
            // 20,000 microseconds.
            clock->AdvanceBy(20'000);
        }
        state.PauseTiming();
        {
            // Emptying the capture each iteration stops it growing with the iteration count. The
            // inner scope releases the lock before timing resumes.
            std::lock_guard lock(captured->mutex);
            captured->samples.clear();
        }
        state.ResumeTiming();
    }
    state.counters["x real time"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    device.Close();
    SetWaveSinkFactory(nullptr);
}
BENCHMARK(BM_WriteOneSecond)->Unit(benchmark::kMicrosecond);

} // namespace

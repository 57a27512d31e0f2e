// The event engine on the real clock: 1,000 records 5 ms apart played to a capture output. Reports how late
// each send came (median, 99th percentile, maximum) and how long after Start the first record was sent.
#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "midi/playback/TimerLibrary.h"
#include "midi/playback/engine/CaptureDevices.h"
#include "midi/playback/engine/EngineClock.h"
#include "midi/playback/engine/TimerEngine.h"
#include "platform/PumpMessageTarget.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kEvents = 1000;
// Must stay a multiple of 1000, because record times are whole milliseconds. One pass lasts about
// 5 seconds.
constexpr int64_t kSpacingUs = 5000;

void BM_EngineSendLateness(benchmark::State& state) {
    // The engine and the capture log share this clock, so the logged send times can be subtracted
    // directly from startUs.
    auto clock = std::make_shared<CSteadyEngineClock>();
    auto log = std::make_shared<CCaptureLog>(clock);
    SetTimerEngineClock(clock);
    SetTimerEngineDeviceProvider([log] {
        return std::make_unique<CCaptureDeviceProvider>(
            log, std::vector<CCaptureDeviceProvider::SOutputSpec>{{"Capture", 1}});
    });
    CPumpMessageTarget window;
    if (!LoadTimerLibrary(&window)) {
        state.SkipWithError("the engine did not load");
        return;
    }
    // One tick per millisecond: 1000 ticks per quarter at 1,000,000 microseconds per quarter.
    MidiMessage(MakeWord24(0x88, 1000 * 1024), 1);
    MidiMessage(MakeWord24(0x89, 1000000), 0);
    EnableSound(2);
    const TimerBuffer buffer = AllocCircularBuffer(4096);

    // One short run first, so that the play thread and the pages it touches are warm.
    const STimerRecord warmUp{0, 0x01643C90u, 0, 0, 0};
    PutEvent(buffer, &warmUp);
    StartTimer(1, 4000, 1000, -1, 0, &window, buffer, 0, 2);
    // Gives the single record, due at tick 0, time to go out before the engine is stopped.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    StopTimer();
    window.DeliverPosted();

    std::vector<int64_t> lateness;
    std::vector<int64_t> firstLatency;
    for (auto _ : state) {
        state.PauseTiming();
        log->ClearSent();
        ClearCircularBuffer(buffer);
        for (int i = 0; i < kEvents; ++i) {
            // Record i is due at tick 5 * i, so the last one is at 4995. The second message byte
            // cycles from 60 to 71: i = 13 gives 61, packed as 0x01643D90.
            const STimerRecord record{static_cast<uint32_t>(i * kSpacingUs / 1000),
                                      0x01000090u | static_cast<uint32_t>(60 + i % 12) << 8 | 100u << 16, 0,
                                      0, 0};
            PutEvent(buffer, &record);
        }
        state.ResumeTiming();
        // Read just before StartTimer, so the engine's own start-up time counts as lateness.
        const int64_t startUs = clock->Now();
        StartTimer(1, 4000, 1000, -1, 0, &window, buffer, 0, 2);
        // Ends once all 1000 sends are logged, or 6 seconds after the start, so lost records
        // cannot hang the run.
        while (log->GetSent().size() < static_cast<size_t>(kEvents) &&
               clock->Now() - startUs < kEvents * kSpacingUs + 1000000) {
            // The 20 ms poll delays only the noticing of the end; lateness comes from the times
            // stored in the log.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            window.DeliverPosted();
        }
        StopTimer();
        const auto sent = log->GetSent();
        for (size_t i = 0; i < sent.size(); ++i) {
            // Sends are matched to records by position: send 200 is due 1,000,000 microseconds
            // after startUs. A negative value means it went out early.
            lateness.push_back(sent[i].timeUs - (startUs + static_cast<int64_t>(i) * kSpacingUs));
        }
        if (!sent.empty()) {
            firstLatency.push_back(sent[0].timeUs - startUs);
        }
        window.DeliverPosted();
        // Messages posted up to the stop are delivered first, then both pending states are reset
        // so the next pass starts afresh.
        SetPending_WM_PERIOD(buffer, 0);
        SetPending_WM_TAKENEVENT(buffer, 0);
    }
    FreeCircularBuffer(buffer);
    FreeTimerLibrary();
    // The clock and provider are withdrawn only after the library is unloaded.
    SetTimerEngineClock(nullptr);
    SetTimerEngineDeviceProvider(nullptr);

    if (lateness.empty() || firstLatency.empty()) {
        state.SkipWithError("nothing was sent");
        return;
    }
    std::sort(lateness.begin(), lateness.end());
    const auto at = [&lateness](double fraction) {
        // With 3000 samples, 0.5 picks index 1500 and 0.99 index 2970; the min keeps a fraction of
        // 1 inside the vector.
        return static_cast<double>(
            lateness[std::min(lateness.size() - 1, static_cast<size_t>(fraction * lateness.size()))]);
    };
    state.counters["late_median_us"] = at(0.5);
    state.counters["late_p99_us"] = at(0.99);
    state.counters["late_max_us"] = static_cast<double>(lateness.back());
    // The worst start of all passes, not an average.
    state.counters["first_event_us"] =
        static_cast<double>(*std::max_element(firstLatency.begin(), firstLatency.end()));
    state.counters["sent"] = static_cast<double>(lateness.size());
}
// Iterations are fixed because each lasts seconds, and real time is used because this thread
// mostly sleeps while the engine plays.
BENCHMARK(BM_EngineSendLateness)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "score/instruments/DrumTrackSettings.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"

// Reading the largest pattern list a score record can count: 65535 entries of two alternating styles, two
// measures each, as the writer stores them. No style file exists, so each name is looked up once.

namespace {

CZudWriter StoredList(int count) {
    CZudWriter writer;
    writer.WriteU16(uint16_t(count));
    for (int i = 0; i < count; ++i) {
        writer.WriteI32(2 * i);
        writer.WriteI32(i + 1 == count ? 0x7FFFFFFF : 2 * i + 1);
        writer.WriteString(i % 2 ? "Rock" : "Pop");
    }
    return writer;
}

void ReadPatternList(benchmark::State& state) {
    const CZudWriter stored = StoredList(int(state.range(0)));
    for (auto _ : state) {
        CZudReader reader(stored, nullptr);
        CDrumTrackSettings list;
        list.Read(reader);
        benchmark::DoNotOptimize(list.GetCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(ReadPatternList)->Arg(1000)->Arg(65535)->Unit(benchmark::kMillisecond);

} // namespace

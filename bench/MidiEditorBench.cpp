#include <QImage>
#include <QPainter>
#include <memory>

#include <benchmark/benchmark.h>

#include "midi/model/Midi.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiNote.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "platform/qt/QtDrawContext.h"
#include "ui/midi/MidiOverView.h"

// The track overview on a long stand-alone part: 8 tracks of 4,000 bars in 4/4 at 120 ticks per quarter, two
// notes in every bar of every track (64,000 notes), the keys wandering over three octaves. Timed: rebuilding
// the layout, one full paint of an 800 x 600 view into an image at three zoom levels (the whole bar width
// readable, the default, and the part squeezed to its smallest), and one hover hit test in the middle of
// the part.

namespace {

constexpr int kTracks = 8;
constexpr int kBars = 4000;

// The overview with the hover step open to the benchmark.
class CBenchOverView : public CMidiOverView {
public:
    using CMidiOverView::OnSetCursor;
};

class CLongPart {
public:
    CLongPart() {
        part = midi.NewPart(0);
        part->SetBuilding(true);
        for (int t = 1; t <= kTracks; ++t)
            part->AppendTrack(std::make_unique<CMidiTrack>(midi.NewObjectId(), part));
        for (int bar = 0; bar < kBars; ++bar)
            part->AppendSystem(true);
        part->SetBuilding(false);
        for (int t = 1; t <= kTracks; ++t)
            for (int bar = 0; bar < kBars; ++bar) {
                CMidiMeasure* measure = part->GetSystem(bar)->GetMeasure(t);
                const int key = 48 + (bar * 7 + t * 5) % 36;
                measure->AddEvent(std::make_unique<CMidiNote>(midi.NewObjectId(), key, 90, 0, 200));
                measure->AddEvent(std::make_unique<CMidiNote>(midi.NewObjectId(), key + 4, 90, 240, 240));
            }
        view.resize(800, 600);
        view.SetPart(part);
        view.RecalcLayout();
        view.RebuildLayout();
    }

    CMidi midi;
    CMidiPart* part = nullptr;
    CBenchOverView view;
};

CLongPart& LongPart() {
    static CLongPart* longPart = new CLongPart;
    return *longPart;
}

void RebuildLayout(benchmark::State& state) {
    CLongPart& data = LongPart();
    for (auto _ : state)
        data.view.RebuildLayout();
    state.counters["cells"] = double(data.view.GetRows().size() - 1) * kBars;
}
BENCHMARK(RebuildLayout)->Unit(benchmark::kMillisecond);

// Zoom levels: 0 = 2 pixels per tick (a bar of 960 pixels), 1 = the overview's default 0.25, 2 = the smallest
// horizontal zoom, 0.01 (a bar of 5 pixels, about 150 bars in view).
void PaintView(benchmark::State& state) {
    CLongPart& data = LongPart();
    const double zooms[] = {2.0, 0.25, 0.01};
    data.view.SetZoom(zooms[state.range(0)], 0.25);
    // Somewhere in the middle of the part.
    data.view.ScrollHorz(5, int32_t(kBars / 2 * 480 * data.view.GetZoomX()));
    QImage image(800, 600, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&image);
        CQtDrawContext dc(painter, false);
        data.view.Paint(dc);
    }
}
BENCHMARK(PaintView)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void HoverHitTest(benchmark::State& state) {
    CLongPart& data = LongPart();
    data.view.SetZoom(0.25, 0.25);
    data.view.ScrollHorz(5, int32_t(kBars / 2 * 480 * data.view.GetZoomX()));
    // The pointer on the first note of the bar at the data area's left edge, in the third row.
    const int32_t x = data.view.GetHeaderWidth() + 10;
    const int32_t y = data.view.GetRulerHeight() + int32_t(2.5 * 256 * data.view.GetZoomY());
    for (auto _ : state) {
        data.view.OnSetCursor(QPoint(x, y));
        benchmark::DoNotOptimize(data.view.GetHoverItem());
    }
}
BENCHMARK(HoverHitTest)->Unit(benchmark::kMicrosecond);

} // namespace

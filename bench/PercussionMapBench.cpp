// The percussion map: painting the drum grid (the whole picture with its links, as a repaint draws it) and
// opening the dialog on a staff's table (templates read, tabs and grid built, shown and painted offscreen,
// cancelled).

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include "bench/DialogBench.h"
#include "platform/UiRequests.h"
#include "score/model/DrumKitTable.h"
#include "ui/instruments/drums/DrumSetDlg.h"
#include "ui/instruments/drums/DrumStatic.h"
#include "ui/instruments/drums/DrumStaticModel.h"

namespace {

void BM_PercussionGridPaint(benchmark::State& state) {
    CDrumStaticModel model;
    model.Init(CDrumKitTable(), 5);
    CDrumStatic grid(model);
    QImage image(CDrumStaticModel::kWidth, CDrumStaticModel::kHeight, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&image);
        grid.Draw(painter);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    if (model.Links().empty())
        state.SkipWithError("the default kit drew no links");
}
BENCHMARK(BM_PercussionGridPaint)->Unit(benchmark::kMillisecond);

void BM_PercussionMapOpen(benchmark::State& state) {
    RunOpenBench(state, [](CShowAndCancel& user) {
        CDrumSetDlg dialog;
        dialog.SetTable(CDrumKitTable());
        dialog.SetKit(5);
        user.dialog = &dialog;
        benchmark::DoNotOptimize(dialog.DoModal());
    });
}
BENCHMARK(BM_PercussionMapOpen)->Unit(benchmark::kMillisecond);

} // namespace

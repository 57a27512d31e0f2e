// The percussion map: painting the drum grid (the whole picture with its links, as a repaint draws it) and
// opening the dialog on a staff's table (templates read, tabs and grid built, answered by Cancel).

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include "platform/UiRequests.h"
#include "score/model/DrumKitTable.h"
#include "ui/instruments/drums/DrumSetDlg.h"
#include "ui/instruments/drums/DrumStatic.h"
#include "ui/instruments/drums/DrumStaticModel.h"

namespace {

// Cancels every dialog at once.
class CCancellingUser : public IUiAnswerer {
public:
    CCancellingUser() { SetUiAnswerer(this); }
    ~CCancellingUser() override { SetUiAnswerer(nullptr); }
    SUiAnswer Answer(const SUiQuestion&) override {
        SUiAnswer answer;
        answer.button = 2;
        return answer;
    }
};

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
    CCancellingUser user;
    for (auto _ : state) {
        CDrumSetDlg dialog;
        dialog.SetTable(CDrumKitTable());
        dialog.SetKit(5);
        benchmark::DoNotOptimize(dialog.DoModal());
    }
}
BENCHMARK(BM_PercussionMapOpen)->Unit(benchmark::kMillisecond);

} // namespace

// Drawing the small score page (two staves, four measures) through the Qt image backend, per page.

#include <benchmark/benchmark.h>

#include "platform/qt/QtDrawContext.h"
#include "score/layout/PainterSettings.h"
#include "score/layout/ScorePainter.h"
#include "score/model/PropertiesOwner.h"
#include "tests/score/layout/SmallScorePage.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

namespace {

// Argument: zoom in hundredths of a percent (110 = 1.1 %, about 100 % on a 96-dpi screen).
void BM_DrawSmallScorePage(benchmark::State& state) {
    const double zoom = static_cast<double>(state.range(0)) / 100;
    QImage image(static_cast<int>(SmallScorePage::kPageWidth * zoom / 100),
                 static_cast<int>(SmallScorePage::kPageHeight * zoom / 100), QImage::Format_RGB32);
    IPropertiesOwner settings;
    settings.CreatePreferenceSet(false);
    RegisterScoreColourSettings(settings);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        CQtDrawContext dc(painter, false);
        CScorePainter scorePainter;
        SmallScorePage::Draw(scorePainter, dc, settings, zoom);
    }
    state.SetLabel("per page");
}
BENCHMARK(BM_DrawSmallScorePage)->Arg(110)->Arg(220)->Unit(benchmark::kMillisecond);

} // namespace

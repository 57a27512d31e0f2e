// Drawing spanning symbols through the Qt image backend, per page: the spanning fixture's first page (every
// drawn kind on two printed lines) and a page of long slurs and ties (a slur over every printed line of both
// staves and a tie across every line break).

#include <benchmark/benchmark.h>

#include "platform/qt/QtDrawContext.h"
#include "score/layout/PageTemplate.h"
#include "score/layout/PainterSettings.h"
#include "tests/score/spanning/SpanningDrawingFixture.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

namespace {

// Slurs over each printed line (three columns) of both staves of the first page, and a tie from the last
// chord of each line to the first of the next.
struct LongCurvesFixture : ChordDrawingFixture {
    LongCurvesFixture() {
        for (int line = 0; line < 8; ++line) {
            const int first = 3 * line;
            for (int staff = 0; staff < 2; ++staff) {
                CreateSlurWithUndo(nullptr, Measure(first, staff), 0x0800, Measure(first + 2, staff), 0x7000);
                CStemChunk* from = Chord(Measure(first + 2, staff), 0x7000, 4);
                CStemChunk* to = Chord(Measure(first + 3, staff), 0x0800, 4);
                CreateTie(nullptr, from->GetNoteAt(0), to->GetNoteAt(0));
            }
        }
        Refresh();
    }
};

template <typename Fixture> void DrawFirstPage(benchmark::State& state) {
    const double zoom = static_cast<double>(state.range(0)) / 100;
    Fixture fixture;
    RegisterScoreColourSettings(fixture.settings);
    QImage image(static_cast<int>(CPageTemplate::kLetterWidth * zoom / 100) + 8,
                 static_cast<int>(CPageTemplate::kLetterHeight * zoom / 100) + 8, QImage::Format_RGB32);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        CQtDrawContext dc(painter, false);
        CScorePainter scorePainter;
        scorePainter.SetZoom(zoom);
        scorePainter.SetProgramSettings(&fixture.settings);
        fixture.score->CollectPageLayouts(scorePainter, kLayoutSingle);
        scorePainter.Begin(&dc, false, false);
        fixture.score->GetPage(0)->Draw(scorePainter, 0, true);
        scorePainter.End();
    }
    state.SetLabel("per page");
}

// Argument: zoom in hundredths of a percent (110 = 1.1 %, about 100 % on a 96-dpi screen).
void BM_DrawSpanningFixturePage(benchmark::State& state) {
    DrawFirstPage<SpanningDrawingFixture>(state);
}
void BM_DrawLongSlursAndTiesPage(benchmark::State& state) {
    DrawFirstPage<LongCurvesFixture>(state);
}
BENCHMARK(BM_DrawSpanningFixturePage)->Arg(110)->Arg(220)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawLongSlursAndTiesPage)->Arg(110)->Arg(220)->Unit(benchmark::kMillisecond);

} // namespace

// Opening the text-style dialog on a score with many styles (recognition adds one per text size found): the
// dialog is made on a copy of the styles, fills its list, selects the style and paints its preview once
// shown; then it is destroyed.

#include <QApplication>

#include <benchmark/benchmark.h>

#include "platform/StringTable.h"
#include "score/instruments/TextStyle.h"
#include "ui/instruments/TextStylesDlg.h"

namespace {

void BM_TextStylesDialogOpen(benchmark::State& state) {
    CETextStyleMgr styles;
    for (int size = 8; size < 48; ++size)
        styles.AddRecognitionStyle(size, size % 2 == 0);
    int items = 0;
    for (auto _ : state) {
        CETextStyleMgr copy = styles;
        CTextStylesDlg dialog(copy, LoadString(45000));
        dialog.SetCurrentStyle(20);
        dialog.show();
        QApplication::processEvents();
        items = dialog.GetModel().GetItemCount();
        benchmark::DoNotOptimize(items);
        dialog.hide();
    }
    if (items != styles.GetSize())
        state.SkipWithError("the dialog did not list the score's styles");
}
BENCHMARK(BM_TextStylesDialogOpen)->Unit(benchmark::kMillisecond);

} // namespace

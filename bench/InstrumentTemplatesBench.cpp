// Opening the instrument templates dialog on the built-in 69 templates: the dialog is made, opened through
// its modal entry point (which fills the rows, the program lists and the strip), shown and painted offscreen,
// and cancelled by a scripted answerer.

#include <QApplication>
#include <QDialog>
#include <benchmark/benchmark.h>

#include "bench/DialogBench.h"
#include "platform/UiRequests.h"
#include "score/instruments/InstrumentTable.h"
#include "ui/instruments/InstrumentTemplatesDialog.h"

namespace {

void BM_InstrumentTemplatesDialogOpen(benchmark::State& state) {
    CInstrumentTable table{CInstrumentTable::SEmpty{}};
    table.LoadDefaults();
    RunOpenBench(state, [&](CShowAndCancel& user) {
        CInstrumentTemplatesDialog dialog;
        dialog.SetTable(table);
        user.dialog = &dialog;
        benchmark::DoNotOptimize(dialog.DoModal());
    });
}
BENCHMARK(BM_InstrumentTemplatesDialogOpen)->Unit(benchmark::kMillisecond);

} // namespace

// Opening the instrument templates dialog on the built-in 69 templates: the dialog is made, opened through
// its modal entry point (which fills the rows, the program lists and the strip), shown and painted offscreen,
// and cancelled by a scripted answerer.

#include <QApplication>
#include <QDialog>
#include <benchmark/benchmark.h>

#include "platform/UiRequests.h"
#include "score/instruments/InstrumentTable.h"
#include "ui/instruments/InstrumentTemplatesDialog.h"

namespace {

// Shows the dialog when it asks, lets it lay out and paint, and cancels it.
class CShowAndCancelTemplates : public IUiAnswerer {
public:
    CShowAndCancelTemplates() { SetUiAnswerer(this); }
    ~CShowAndCancelTemplates() override { SetUiAnswerer(nullptr); }
    SUiAnswer Answer(const SUiQuestion&) override {
        if (dialog != nullptr) {
            dialog->show();
            QApplication::processEvents();
            dialog->hide();
            ++shown;
        }
        SUiAnswer answer;
        answer.button = 2;
        return answer;
    }
    QDialog* dialog = nullptr;
    int shown = 0;
};

void BM_InstrumentTemplatesDialogOpen(benchmark::State& state) {
    CInstrumentTable table{CInstrumentTable::SEmpty{}};
    table.LoadDefaults();
    CShowAndCancelTemplates user;
    for (auto _ : state) {
        CInstrumentTemplatesDialog dialog;
        dialog.SetTable(table);
        user.dialog = &dialog;
        benchmark::DoNotOptimize(dialog.DoModal());
        user.dialog = nullptr;
    }
    if (user.shown == 0)
        state.SkipWithError("the dialog was never shown");
}
BENCHMARK(BM_InstrumentTemplatesDialogOpen)->Unit(benchmark::kMillisecond);

} // namespace

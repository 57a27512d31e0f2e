/*
 * Runs the instrument templates dialog on the score's table and wraps an accepted result in a
 * single undoable operation; any result but 1 returns before the transaction begins, so cancelling
 * opens no undo step.
 */
#include "ui/instruments/InstrumentTemplatesCommand.h"

#include <memory>

#include "score/structure/Score.h"
#include "score/undo/OpScoreVoicesChange.h"
#include "score/undo/OperationTransaction.h"
#include "ui/instruments/InstrumentTemplatesDialog.h"

namespace {
constexpr uint32_t kLabelChangeScoreVoices = 44091;
}

bool EditScoreInstrumentTemplates(CScore& score, COperationTransaction& transaction, QWidget* parent) {
    CInstrumentTemplatesDialog dialog(parent);
    dialog.SetTable(score.GetInstrumentTable());
    if (dialog.DoModal() != 1)
        return false;
    transaction.Begin(kLabelChangeScoreVoices);
    transaction.Add(std::make_unique<COpScoreVoicesChange>(&score, dialog.GetTable()));
    transaction.End();
    return true;
}

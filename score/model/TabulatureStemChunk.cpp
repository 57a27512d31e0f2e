#include "score/model/TabulatureStemChunk.h"

#include <memory>

#include "score/undo/OpStemDel.h"
#include "score/undo/OperationTransaction.h"

CTabulatureStemChunk::CTabulatureStemChunk(int32_t id, int noteValue, int dots)
    : CDurationChunk(kTag, id, noteValue, dots) {}

bool CTabulatureStemChunk::DeleteWithUndo(COperationTransaction* transaction, int32_t flag) {
    (void)flag;
    if (transaction)
        transaction->Begin(kLabelDeleteNote);
    if (transaction && transaction->GetHistory()) {
        RecordDefaultPropertiesWithUndo(transaction);
        transaction->Add(std::make_unique<COpStemDel>(this));
    } else {
        DeleteDurationChunk(this);
    }
    if (transaction)
        transaction->End();
    return true;
}

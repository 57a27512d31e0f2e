#include "score/model/RestChunk.h"

#include <memory>

#include "score/model/VerticalEventChunk.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "score/undo/OpRestBasePitch.h"
#include "score/undo/OpStemDel.h"
#include "score/undo/OpStemIns.h"
#include "score/undo/OperationTransaction.h"

namespace {

bool IsRecording(const COperationTransaction* transaction) {
    return transaction && transaction->GetHistory();
}

} // namespace

CRestChunk::CRestChunk(int32_t id, int noteValue, int dots) : CDurationChunk(kTag, id, noteValue, dots) {}

CRestChunk* CRestChunk::InsertRestChunk(COperationTransaction* transaction, CVerticalEventChunk* event,
                                        int32_t voice, int noteValue) {
    if (!transaction || !event)
        return nullptr;
    const int32_t id = transaction->NewObjectId();
    bool inserted = false;
    if (IsRecording(transaction))
        inserted = transaction->Add(std::make_unique<COpStemIns>(event, voice, kTag, noteValue, id));
    else
        inserted = InsertDurationChunk(event, voice, kTag, noteValue, id);
    return inserted ? dynamic_cast<CRestChunk*>(event->FindChildById(id)) : nullptr;
}

void CRestChunk::PasteCopy(CVerticalEventChunk* target, int32_t voice, COperationTransaction* transaction,
                           PasteMap& pasteMap, int32_t flags) {
    (void)flags;
    CRestChunk* copy = InsertRestChunk(transaction, target, voice, GetNoteValue());
    if (!copy)
        return;
    pasteMap[GetId()] = copy;
    copy->SetDotsWithUndo(transaction, GetDots(), false);
    copy->SetLayoutVoiceWithUndo(transaction, GetLayoutVoice());
    copy->SetFermataWithUndo(transaction, GetFermata());
    copy->SetParamWithUndo(transaction, ParamFermataPercentage, GetFermataPercentage());
    copy->SetPositionWithUndo(transaction, m_positionWord);
}

void CRestChunk::SetPositionWithUndo(COperationTransaction* transaction, int32_t word) {
    if (IsRecording(transaction))
        transaction->Add(std::make_unique<COpRestBasePitch>(this, word));
    else
        SetPosition(word);
}

bool CRestChunk::DeleteWithUndo(COperationTransaction* transaction, int32_t flag) {
    if (flag & (kAreaAbove | kAreaBelow)) {
        if (transaction)
            transaction->Begin(kLabelDeleteArticulation);
        SetFermataWithUndo(transaction, 0);
        if (transaction)
            transaction->End();
        return true;
    }
    if (transaction)
        transaction->Begin(kLabelDeleteRest);
    if (IsRecording(transaction)) {
        RecordDefaultPropertiesWithUndo(transaction);
        SetPositionWithUndo(transaction, kDefaultPositionWord);
        transaction->Add(std::make_unique<COpStemDel>(this));
    } else {
        DeleteDurationChunk(this);
    }
    if (transaction)
        transaction->End();
    return true;
}

void CRestChunk::Read(CZudReader& reader) {
    CDurationChunk::Read(reader);
    m_positionWord = reader.ReadI32();
}

void CRestChunk::WriteBody(CZudWriter& writer, bool selectionOnly) {
    CDurationChunk::WriteBody(writer, selectionOnly);
    writer.WriteI32(m_positionWord);
}

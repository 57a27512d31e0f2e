// Passes of a column that call one measure operation on every measure.

#include <memory>

#include "score/model/KeySignatureChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/System.h"

void CSystem::RefreshKeySignatures(COperationTransaction* transaction) {
    for (const std::unique_ptr<CMeasure>& measure : m_measures) {
        if (!measure)
            continue;
        CKeySignatureChunk* key = measure->GetKeySignature();
        if (key && key->IsFirstMeasure(measure.get()))
            key->ChangeWithUndo(transaction, key->GetCount(), key->GetKind(), 1);
    }
}

void CSystem::UpdateMeasureChunks(COperationTransaction* transaction, int32_t joinOffsetVoices) {
    for (const std::unique_ptr<CMeasure>& measure : m_measures) {
        if (measure)
            measure->FinishRecognizedMeasure(transaction, joinOffsetVoices);
    }
}

int CSystem::CountSelectedVerticals() const {
    int count = 0;
    for (const std::unique_ptr<CMeasure>& measure : m_measures) {
        if (measure)
            count += measure->CountSelectedVerticals();
    }
    return count;
}

// Passes of a column that call one measure operation on every measure, and the clef carry after a paste.

#include <memory>

#include "score/model/ClefChunk.h"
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

void CSystem::CarryClefChanges(ObjectIdCounter* counter) {
    if (!IsEmpty())
        return;
    for (const std::unique_ptr<CMeasure>& measure : m_measures) {
        CClefChunk* clef = measure ? measure->GetEndClef() : nullptr;
        CMeasure* next = measure ? measure->GetNext() : nullptr;
        if (!clef || !next)
            continue;
        const CMeasure* previous = measure->GetPrev();
        if (previous && previous->GetEndClef() == clef)
            continue;
        // A measure that starts with a clef of its own keeps it: a second clef at its start would compete.
        const CClefChunk* start = next->GetClefAt(0);
        if (start && start->GetMeasure() == next && start->GetPosition() == 0)
            continue;
        next->InsertClefCopyAtStart(clef, TakeNextObjectId(counter));
    }
}

void CSystem::UpdateMeasureChunks(COperationTransaction* transaction, int32_t joinOffsetVoices) {
    for (const std::unique_ptr<CMeasure>& measure : m_measures) {
        if (measure)
            measure->FinishRecognizedMeasure(transaction, joinOffsetVoices);
    }
}

void CSystem::CollectMeasures(std::vector<CMeasure*>& list, int staffIndex) const {
    for (int slot = 0; slot < GetMeasureCount(); ++slot) {
        if (CMeasure* measure = GetMeasure(slot); measure && (staffIndex < 0 || slot == staffIndex))
            list.push_back(measure);
    }
}

void CSystem::DeleteSelectedInMeasures(COperationTransaction* transaction) {
    for (const std::unique_ptr<CMeasure>& measure : m_measures) {
        if (measure)
            measure->DeleteSelected(transaction);
    }
}

void CSystem::ReorderVoices(COperationTransaction* transaction, bool graceOnly) {
    for (const std::unique_ptr<CMeasure>& measure : m_measures) {
        if (measure)
            measure->ReorderVoices(transaction, graceOnly, false);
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

// Pasting a measure copied to the clipboard into a measure of the score.
#include <cstdint>
#include <vector>

#include "score/model/ClefChunk.h"
#include "score/model/KeySignatureChunk.h"
#include "score/model/MeasureChunk.h"
#include "score/model/PasteOptions.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "score/undo/OperationTransaction.h"

namespace {
constexpr uint32_t kTagClef = MakeTag("clef");
// The measures of a row are walked at most this many times the grid's column count, so that a broken chain
// of links cannot loop.
int RowWalkLimit(const CMeasure* measure) {
    const CSystemManager* grid = measure ? measure->GetSystemManager() : nullptr;
    return grid ? grid->GetSystemCount() + 1 : 1;
}

// The insert-new-bars and measure-paste bytes, and the unnamed byte 4, decide whether the key signature, the
// start clef and the format travel with the measure.
bool PastesMeasureContext(const uint8_t* options) {
    return !options || options[tagPasteOptions::Unnamed4] != 0 ||
           (options[tagPasteOptions::InsertNewBars] != 0 && options[tagPasteOptions::MeasurePaste] != 0);
}
} // namespace

void CMeasure::PasteInto(CMeasure* target, COperationTransaction* transaction, CPasteAssociationsMap& idMap,
                         const uint8_t* options, int32_t offset) {
    // Whole measures of offset move on along the target's row.
    while (target && offset >= CMeasureChunk::kPositionEnd) {
        target = target->GetNext();
        offset -= CMeasureChunk::kPositionEnd;
    }
    if (!target || offset < 0)
        return;

    if (m_staff && target->GetStaff())
        idMap.Associate(m_staff->GetId(), target->GetStaff());

    target->SetVisible(transaction, m_visible);
    if (offset == 0)
        target->MakeRepeatLast(transaction, m_repeatLast);

    // The chunks paste themselves; a paste may add chunks to this measure's list only through the target, so
    // the list is copied first.
    std::vector<CMeasureChunk*> chunks;
    chunks.reserve(m_chunks.size());
    for (const std::unique_ptr<CMeasureChunk>& chunk : m_chunks)
        chunks.push_back(chunk.get());
    for (CMeasureChunk* chunk : chunks)
        chunk->PasteCopy(target, transaction, idMap, 0, offset);

    if (PastesMeasureContext(options)) {
        // Key signature: the own one, or the first one later in the target's row when nothing before the
        // target starts one.
        if (m_keySignature && m_keySignature->IsFirstMeasure(this)) {
            m_keySignature->PasteCopy(target, transaction, idMap);
        } else {
            bool earlierKey = false;
            int steps = RowWalkLimit(target);
            for (const CMeasure* measure = target; measure && !earlierKey && steps-- > 0;
                 measure = measure->GetPrev())
                earlierKey = measure->GetKeySignature() != nullptr;
            if (!earlierKey) {
                steps = RowWalkLimit(target);
                for (CMeasure* measure = target->GetNext(); measure && steps-- > 0;
                     measure = measure->GetNext()) {
                    CKeySignatureChunk* later = measure->GetKeySignature();
                    if (later && later->IsFirstMeasure(measure)) {
                        later->PasteCopy(target, transaction, idMap);
                        break;
                    }
                }
            }
        }
        // Clef: the first measure of a row must start with a clef; the first clef later in the row moves to
        // its start.
        if (!target->GetPrev() && !target->HasChunkWithTag(kTagClef)) {
            CClefChunk* found = nullptr;
            int steps = RowWalkLimit(target);
            for (CMeasure* measure = target; measure && !found && steps-- > 0; measure = measure->GetNext())
                found = static_cast<CClefChunk*>(measure->FindFirstChunk(kTagClef));
            if (found) {
                ObjectIdCounter* counter = nullptr;
                if (CPart* part = target->GetPart())
                    counter = part->GetScore() ? part->GetScore()->GetIdCounter() : nullptr;
                const int32_t id = transaction ? transaction->NewObjectId() : TakeNextObjectId(counter);
                const int32_t kind = found->GetKind();
                if (CClefChunk* clef = InsertClefChunk(transaction, target, 0, id)) {
                    clef->SetKindWithUndo(transaction, kind);
                    found->DeleteWithUndo(transaction, 0);
                }
            }
        }
        for (int index = ParamDistanceAbove; index <= ParamLowerLevel; ++index)
            target->SetParam(transaction, index, GetParam(index));
    }

    target->ComputeEventTimes(false);

    // Content shifted by the offset passes the end of the target from 0x8000 - offset on and lands in the
    // next measure of the staff.
    idMap.AddPastedMeasure(GetId(), 0, target);
    if (offset >= 1 && offset < CMeasureChunk::kPositionEnd) {
        if (CMeasure* next = target->GetNext())
            idMap.AddPastedMeasure(GetId(), CMeasureChunk::kPositionEnd - offset, next);
    }
}

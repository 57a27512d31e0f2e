// Batch passes over a whole staff: chords, trills and tuplets, handing the contents to another staff, ossia
// visibility, clearing, and making ossia staves.

#include <memory>
#include <vector>

#include "score/model/DurationChunk.h"
#include "score/model/MeasureChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/spanning/LongChunkData.h"
#include "score/spanning/OssiaChunk.h"
#include "score/spanning/TrillChunkData.h"
#include "score/spanning/TupletChunkData.h"
#include "score/structure/Measure.h"
#include "score/structure/Staff.h"
#include "score/structure/SystemManager.h"
#include "score/undo/OperationTransaction.h"

namespace {

constexpr uint32_t kTagVertical = MakeTag("vert");
constexpr uint32_t kTagChord = MakeTag("stem");
constexpr uint32_t kTagClef = MakeTag("clef");

// Empties the measure except for its clefs and hides it, with undo.
void EmptyAndHide(CMeasure& measure, COperationTransaction* transaction) {
    // Clefs stay in the measure, so they are still there if UpdateOssiaVisibility shows it again.
    measure.KeepOnlyTags(transaction, {kTagClef});
    measure.SetVisible(transaction, false);
}

} // namespace

void CStaff::RecomputeChords(COperationTransaction* transaction,
                             const std::function<void(CStemChunk&, COperationTransaction*)>& action) {
    ApplyToChords(transaction, action);
}

void CStaff::ApplyToChords(COperationTransaction* transaction, const TChordAction& action) {
    // Calling an empty std::function, which RecomputeChords could hand on, would throw.
    if (!action)
        return;
    for (CMeasure* measure : m_measures) {
        // Walks the live lists, unlike the collected passes over the selection. The action may
        // change a chord, but it must not remove chunks from the measure, which would make the
        // index skip one, nor add or remove measures of the staff.
        for (int i = 0; measure && i < measure->GetChunkCount(); ++i) {
            CMeasureChunk* chunk = measure->GetChunk(i);
            if (chunk->GetTag() != kTagVertical)
                continue;
            // The static cast rests on the tag test just above, so the tag must go only to
            // vertical events.
            auto* event = static_cast<CVerticalEventChunk*>(chunk);
            for (int slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot) {
                CDurationChunk* voice = event->GetVoiceChunk(slot);
                if (voice && voice->GetTag() == kTagChord)
                    action(static_cast<CStemChunk&>(*voice), transaction);
            }
        }
    }
}

void CStaff::UpdateTrillsAndTuplets() {
    for (size_t i = 0; i < m_longChunks.size(); ++i) {
        CLongChunkData* data = m_longChunks[i].get();
        // Other kinds of symbols are passed over. The list must hold no null entries, since the
        // tag is read without a test.
        if (data->GetTag() == CTrillChunkData::kTag) {
            if (auto* trill = dynamic_cast<CTrillChunkData*>(data))
                trill->UpdateLayout();
        } else if (data->GetTag() == CTupletChunkData::kTag) {
            if (auto* tuplet = dynamic_cast<CTupletChunkData*>(data))
                tuplet->UpdateLayout();
        }
    }
}

void CStaff::MoveContentsTo(CStaff* other) {
    if (!other || other == this)
        return;
    // SetStaff takes each data object out of this list; a refusal leaves it, so the loop stops there.
    while (!m_longChunks.empty()) {
        const size_t before = m_longChunks.size();
        m_longChunks.front()->SetStaff(other);
        if (m_longChunks.size() >= before)
            break;
    }
    // Bounded by the other staff's measures. If this staff has 8 and the other 5, the chunks of
    // slots 0 to 4 move and those of slots 5 to 7 stay here.
    for (int slot = 0; slot < other->GetMeasureCount(); ++slot) {
        CMeasure* target = other->GetMeasure(slot);
        CMeasure* source = GetMeasure(slot);
        if (target && source)
            source->MoveAllChunksTo(target);
    }
}

bool CStaff::UpdateOssiaVisibility(COperationTransaction* transaction) {
    // A staff that is not an ossia reports true without touching its measures.
    if (m_ossiaKind == 0)
        return true;
    bool anyPiece = false;
    for (CMeasure* measure : m_measures) {
        if (!measure)
            continue;
        // The ossia pieces decide: a measure with one is shown, and a visible one without is
        // emptied and hidden. Measures already in the right state get no SetVisible call. The
        // result is false when no measure holds a piece.
        if (measure->HasChunkWithTag(COssiaChunk::kTag)) {
            anyPiece = true;
            if (!measure->IsVisible())
                measure->SetVisible(transaction, true);
        } else if (measure->IsVisible()) {
            EmptyAndHide(*measure, transaction);
        }
    }
    return anyPiece;
}

void CStaff::Clear(COperationTransaction* transaction) {
    // Only a main staff spreads the clearing. The ossia staves reached have a kind other than 0,
    // so their own Clear skips this block and the recursion ends after one level. Each walk stops
    // at the first neighbour of another kind.
    if (m_ossiaKind == 0) {
        // The ossia staves directly above (up to the part's first staff) and below go with it.
        for (CStaff* above = GetPrev(); above && above->GetOssiaKind() == 1; above = above->GetPrev())
            above->Clear(transaction);
        for (CStaff* below = GetNext(); below && below->GetOssiaKind() == 2; below = below->GetNext())
            below->Clear(transaction);
    }
    DeleteLongChunks(transaction);
    for (CMeasure* measure : m_measures) {
        if (measure)
            measure->ClearContents(transaction, true);
    }
}

namespace {

// The new ossia staff at the row, filled with measures that take the model's distances.
CStaff* InsertOssiaRow(CSystemManager* grid, COperationTransaction* transaction, int32_t kind, int row,
                       const CStaff* model) {
    CStaff* staff = grid->InsertStaff(transaction, kind, row);
    if (!staff)
        return nullptr;
    // One measure, the model's slot 0, supplies the distances for the entire row. Without a model,
    // or with that slot empty, the new staff keeps the distances it was inserted with.
    const CMeasure* modelMeasure = model ? model->GetMeasure(0) : nullptr;
    if (modelMeasure)
        staff->SetDistances(transaction, modelMeasure->GetParam(CMeasure::ParamDistanceAbove),
                            modelMeasure->GetParam(CMeasure::ParamDistanceBelow),
                            modelMeasure->GetParam(CMeasure::ParamLineSpacing));
    return staff;
}

} // namespace

CStaff* CStaff::EnsureOssiaAbove(COperationTransaction* transaction, int i, const CStaff* model) {
    // The index may equal the count, which asks for one more staff. With two ossia staves above, 0
    // and 1 look up existing ones, 2 leads to an insertion and 3 returns null. An ossia staff
    // cannot have ossia staves itself.
    if (m_ossiaKind != 0 || !m_systemManager || i < 0 || i > CountOssiaAbove())
        return nullptr;
    if (CStaff* existing = GetOssiaAbove(i))
        return existing;
    // Directly above this staff, below the ossia staves it has already.
    return InsertOssiaRow(m_systemManager, transaction, 1, GetIndex(), model);
}

CStaff* CStaff::EnsureOssiaBelow(COperationTransaction* transaction, int i, const CStaff* model) {
    if (m_ossiaKind != 0 || !m_systemManager || i < 0 || i > CountOssiaBelow())
        return nullptr;
    if (CStaff* existing = GetOssiaBelow(i))
        return existing;
    // The new row goes after the ossia staves already below: a staff at row 4 with two of them
    // inserts at 4 + 2 + 1 = 7.
    return InsertOssiaRow(m_systemManager, transaction, 2, GetIndex() + CountOssiaBelow() + 1, model);
}

void CStaff::SetDistances(COperationTransaction* transaction, int32_t above, int32_t below,
                          int32_t lineSpacing) {
    // Hidden measures are set too, so they have the new distances when they are shown later.
    for (CMeasure* measure : m_measures) {
        if (measure)
            measure->SetDistances(transaction, above, below, lineSpacing);
    }
}

void CStaff::FillRowFromSystem(COperationTransaction* transaction, ObjectIdCounter* counter) {
    if (m_systemManager)
        m_systemManager->FillStaffRow(GetIndex(), transaction, counter);
}

CMeasure* CStaff::CreateCellAt(int systemIndex, COperationTransaction* transaction,
                               ObjectIdCounter* counter) {
    // A staff that belongs to no grid cannot make a cell and returns null; callers must check.
    return m_systemManager ? m_systemManager->CreateCell(systemIndex, GetIndex(), transaction, counter)
                           : nullptr;
}

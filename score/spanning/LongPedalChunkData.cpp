/*
 * Keeps a pedal line as an ordered list of steps, each standing in a measure, and derives the
 * line's pieces from it. Adding, removing or reordering steps refreshes their control change
 * events, since these depend on a step's place in the list. RebuildPieces sorts the steps, lays
 * pieces from the first step's measure to the last one's and lets UpdatePieceExtents hand the
 * steps out to them. Creation, pasting and deletion go through recorded operations when the
 * transaction records, and act directly otherwise. On loading, steps join the line by matching
 * ids.
 */
#include "score/spanning/LongPedalChunkData.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "score/model/PasteAssociationsMap.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "score/spanning/LongPedalChunk.h"
#include "score/spanning/LongPedalStepChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "score/undo/OpLongChunkCreate.h"
#include "score/undo/OpLongChunkDel.h"
#include "score/undo/OpMeasureChunkIns.h"
#include "score/undo/OperationTransaction.h"

namespace {

// The column of the system that holds the step's measure; steps outside every system sort last.
int SystemIndexOf(const CLongPedalStepChunk* step) {
    const CMeasure* measure = step ? step->GetMeasure() : nullptr;
    const CSystem* system = measure ? measure->GetSystem() : nullptr;
    // A null step, a step without measure and a measure without system all give INT_MAX.
    return system ? system->GetColumnIndex() : INT_MAX;
}

} // namespace

CLongPedalChunkData::CLongPedalChunkData(int32_t id, int32_t kind) : CLongChunkData(kTag, id), m_kind(kind) {}

CLongPedalChunkData::~CLongPedalChunkData() {
    // The pieces go first because they hold plain pointers to the steps removed below.
    DestroyPieces();
    // The exchange empties the member before the walk, and each step loses its link before it is
    // detached or deleted, so a call back into the line would find no list to change under the
    // loop.
    for (CLongPedalStepChunk* step : std::exchange(m_steps, {})) {
        step->SetPedal(nullptr);
        if (CMeasure* measure = step->GetMeasure())
            step->DetachFromMeasure(measure, true, nullptr);
        else
            delete step;
    }
}

// ---- Steps
// ----------------------------------------------------------------------------------------------------

void CLongPedalChunkData::AddStep(CLongPedalStepChunk* step) {
    // Null and a step already in the list are ignored, so a step stands in the list once.
    if (!step || std::find(m_steps.begin(), m_steps.end(), step) != m_steps.end())
        return;
    // A step belongs to one line.
    if (CLongPedalChunkData* other = step->GetPedal(); other && other != this)
        other->RemoveStep(step);
    m_steps.push_back(step);
    SortSteps();
    step->SetPedal(this);
    // Repeated after SetPedal because SortSteps refreshes only on a changed order, and does so
    // before the new step is linked.
    RefreshStepEvents();
}

void CLongPedalChunkData::RemoveStep(CLongPedalStepChunk* step, bool refreshOthers) {
    if (!step)
        return;
    // A step that has already gone to another line keeps its new link; only the entries in this
    // line are dropped.
    if (step->GetPedal() == this)
        step->SetPedal(nullptr);
    std::erase(m_steps, step);
    // The pieces hold the steps of their measures until the next extent update.
    for (CLongChunk* piece : GetPieceList())
        static_cast<CLongPedalChunk*>(piece)->RemoveStep(step);
    if (refreshOthers)
        RefreshStepEvents();
}

void CLongPedalChunkData::RefreshStepEvents() {
    // A step's place on the line (first, middle or last) decides how many events it sends and their values.
    for (CLongPedalStepChunk* step : m_steps)
        step->RefreshControlChangeEvents();
}

void CLongPedalChunkData::SortSteps() {
    // The copy shows afterwards whether the order changed; events are refreshed only then.
    const std::vector<CLongPedalStepChunk*> before = m_steps;
    // The system comes before the position: a step at 100 in column 2 precedes one at 0 in column
    // 3. Steps equal in both keep their present order.
    std::stable_sort(m_steps.begin(), m_steps.end(),
                     [](const CLongPedalStepChunk* a, const CLongPedalStepChunk* b) {
                         const int systemA = SystemIndexOf(a);
                         const int systemB = SystemIndexOf(b);
                         if (systemA != systemB)
                             return systemA < systemB;
                         return a->GetPosition() < b->GetPosition();
                     });
    if (m_steps != before)
        RefreshStepEvents();
}

bool CLongPedalChunkData::IsFirstStep(const CLongPedalStepChunk* step) const {
    // A line with a single step has it as both first and last.
    return step && !m_steps.empty() && m_steps.front() == step;
}

bool CLongPedalChunkData::IsLastStep(const CLongPedalStepChunk* step) const {
    return step && !m_steps.empty() && m_steps.back() == step;
}

void CLongPedalChunkData::DetachEnd(CLongChunkEnd* marker) {
    auto* step = dynamic_cast<CLongPedalStepChunk*>(marker);
    if (step)
        RemoveStep(step);
}

bool CLongPedalChunkData::UpdateInSelection() {
    // The base class's setter is named outright so that only this object's flag is cleared,
    // without passing through an override.
    CScoreObject::SetInSelection(false);
    if (IsSelected()) {
        // Calls the measure chunk's version, because the marker's own would pass the flag back to
        // this object, whose flag is still false here. When the line is not selected the steps'
        // flags are left alone.
        for (CLongPedalStepChunk* step : m_steps)
            step->CMeasureChunk::SetInSelection(true);
        CScoreObject::SetInSelection(true);
    }
    return IsInSelection();
}

// ---- Pieces
// ---------------------------------------------------------------------------------------------------

void CLongPedalChunkData::RebuildPieces() {
    // Sorting must come first, since the front and back steps give the range of measures.
    SortSteps();
    CMeasure* first = m_steps.empty() ? nullptr : m_steps.front()->GetMeasure();
    CMeasure* last = m_steps.empty() ? nullptr : m_steps.back()->GetMeasure();
    // If either outer step stands in no measure, both ends become null, so that no range with one
    // end is passed on.
    if (!first || !last)
        first = last = nullptr;
    RebuildPiecesOver(first, last);
    UpdatePieceExtents();
}

void CLongPedalChunkData::UpdatePieceExtents() {
    SortSteps();
    if (GetPieceList().empty())
        return;
    // The x values are kept in locals because the extents are passed by pointer, where null stands
    // for a line without steps.
    const int32_t startX = m_steps.empty() ? 0 : m_steps.front()->GetX();
    const int32_t endX = m_steps.empty() ? 0 : m_steps.back()->GetX();
    SetPieceExtents(m_steps.empty() ? nullptr : &startX, m_steps.empty() ? nullptr : &endX);
    m_totalLength = SumPieceLengths();
    // The steps go to the pieces of their measures; both lists run in measure order.
    for (CLongChunk* piece : GetPieceList())
        static_cast<CLongPedalChunk*>(piece)->ClearSteps();
    // Since the steps are sorted, each piece receives its own in line order. A step whose measure
    // has no piece is given to none.
    for (CLongPedalStepChunk* step : m_steps) {
        for (CLongChunk* piece : GetPieceList()) {
            if (piece->GetMeasure() && piece->GetMeasure() == step->GetMeasure()) {
                static_cast<CLongPedalChunk*>(piece)->AddStep(step);
                break;
            }
        }
    }
}

std::unique_ptr<CLongChunk> CLongPedalChunkData::CreatePiece(int32_t id) {
    return std::make_unique<CLongPedalChunk>(id, this);
}

// ---- Editing
// --------------------------------------------------------------------------------------------------

bool CLongPedalChunkData::DeleteWithUndo(COperationTransaction* transaction) {
    // Asked once, before the transaction is opened, so that recording the values and the final
    // removal follow the same choice.
    const bool records = IsRecording(transaction);
    if (transaction)
        transaction->Begin(kLabelDeletePedal);
    // The line is re-created with the defaults: the recorded values bring its own back on undo.
    if (records) {
        SetBasePitchWithUndo(transaction, m_basePitch);
        SetMainPropertyWithUndo(transaction, m_height);
        if (IsHidden())
            SetHiddenWithUndo(transaction, false);
    }
    // The front is read afresh each time because deleting a step takes it out of the list.
    while (!m_steps.empty()) {
        CLongPedalStepChunk* step = m_steps.front();
        step->DeleteWithUndo(transaction, 0);
        // A step the deletion could not take out of the line leaves it here, so that the walk ends.
        if (!m_steps.empty() && m_steps.front() == step)
            RemoveStep(step);
    }
    // The line may be destroyed from here on.
    const bool result =
        records ? transaction->Add(std::make_unique<COpLongChunkDel>(this)) : DeleteLongChunkData(this);
    if (transaction)
        transaction->End();
    return result;
}

void CLongPedalChunkData::CopyPropertiesFrom(COperationTransaction* transaction,
                                             const CLongChunkData* source) {
    if (!source)
        return;
    // The kind is not copied here; PasteCopy hands it over when it creates the line.
    SetBasePitchWithUndo(transaction, source->GetBasePitch());
    SetMainPropertyWithUndo(transaction, source->GetMainProperty());
}

void CLongPedalChunkData::PasteCopy(CStaff* target, COperationTransaction* transaction,
                                    const CPasteAssociationsMap& pasteMap, int32_t offset) {
    // A transaction is needed even when it does not record, because the new ids come from it.
    if (!target || !transaction)
        return;
    const int32_t id = transaction->NewObjectId();
    if (IsRecording(transaction)) {
        if (!transaction->Add(std::make_unique<COpLongChunkCreate>(target, kTag, id, m_kind)))
            return;
    } else if (!CreateLongChunkData(target, kTag, id, m_kind)) {
        return;
    }
    // Both ways of creating put the line on the target staff, so it is fetched by its id; without
    // it nothing is pasted.
    auto* copy = dynamic_cast<CLongPedalChunkData*>(target->FindLongChunkData(id));
    if (!copy)
        return;
    copy->CopyPropertiesFrom(transaction, this);
    for (const CLongPedalStepChunk* step : std::vector<CLongPedalStepChunk*>(m_steps)) {
        const CMeasure* source = step->GetMeasure();
        CMeasure* measure =
            source ? pasteMap.FindPastedMeasure(source->GetId(), step->GetPosition()) : nullptr;
        // A step whose measure has no pasted counterpart is left out, so the copy may have fewer
        // steps than the source.
        if (!measure)
            continue;
        int64_t position = int64_t(step->GetPosition()) + offset;
        // The map answers with the following measure from 0x8000 - offset on: the position continues there.
        if (measure != pasteMap.FindPastedMeasure(source->GetId(), 0))
            position -= CMeasureChunk::kPositionEnd;
        // Carries a position that is still too large through further measures. Exactly
        // kPositionEnd stays as the measure's end, and in the last measure the excess remains.
        while (position > CMeasureChunk::kPositionEnd && measure->GetNext()) {
            measure = measure->GetNext();
            position -= CMeasureChunk::kPositionEnd;
        }
        CreateStepWithUndo(transaction, measure, int32_t(std::clamp<int64_t>(position, INT32_MIN, INT32_MAX)),
                           copy);
    }
    // CreateStepWithUndo already rebuilds after each step when nothing is recorded; this call also
    // covers a copy that received no step.
    if (!IsRecording(transaction))
        copy->RebuildPieces();
}

// ---- Record
// ---------------------------------------------------------------------------------------------------

void CLongPedalChunkData::PrepareReferences() {
    CLongChunkData::PrepareReferences();
    // The row starts empty because the number of steps varies from line to line.
    PendingReferences()[kStepRow].clear();
}

void CLongPedalChunkData::Read(CZudReader& reader) {
    CLongChunkData::Read(reader);
    // The record holds the kind in 16 bits, so it is read into a local of that size; if the read
    // fails, m_kind keeps its value. The fields follow the order of WriteBody.
    uint16_t kind = 0;
    if (reader.ReadField(kind))
        m_kind = kind;
    reader.ReadField(m_basePitch);
    reader.ReadField(m_height);
    // A record that ends before the list leaves the row of step ids as it is.
    if (reader.Remaining() >= 2)
        reader.ReadIntVector(PendingReferences()[kStepRow]);
}

const std::vector<int32_t>& CLongPedalChunkData::GetPendingStepIds() const {
    // The shared empty list lets the method return a reference even when the row is absent.
    static const std::vector<int32_t> none;
    const auto& rows = PendingReferences();
    return rows.size() > size_t(kStepRow) ? rows[kStepRow] : none;
}

void CLongPedalChunkData::ResolveReference(CScoreObject* object) {
    if (!object || object->GetTag() != kStepTag) {
        CLongChunkData::ResolveReference(object);
        return;
    }
    auto* step = dynamic_cast<CLongPedalStepChunk*>(object);
    const std::vector<int32_t>& ids = GetPendingStepIds();
    // Id 0 means no object, so it is refused even if the list contains it.
    if (!step || object->GetId() == 0 || std::find(ids.begin(), ids.end(), object->GetId()) == ids.end())
        return;
    // Both records must name each other; a step already on a line stays there.
    if (step->GetPendingDataId() != GetId() || (step->GetPedal() && step->GetPedal() != this))
        return;
    // Steps are appended in the order they are offered, and a repeated offer adds nothing. Line
    // order is restored by the next SortSteps, which RebuildPieces and UpdatePieceExtents both
    // call first.
    if (std::find(m_steps.begin(), m_steps.end(), step) == m_steps.end())
        m_steps.push_back(step);
    step->SetPedal(this);
}

void CLongPedalChunkData::WriteBody(CZudWriter& writer) {
    CLongChunkData::WriteBody(writer);
    writer.WriteU16(uint16_t(m_kind));
    writer.WriteI32(m_basePitch);
    writer.WriteI32(m_height);
    std::vector<int32_t> ids;
    // The ids are written in the list's present order.
    for (const CLongPedalStepChunk* step : m_steps)
        ids.push_back(step->GetId());
    writer.WriteIntVector(ids);
}

// ---- Creation
// -------------------------------------------------------------------------------------------------

CLongPedalChunkData* CreateLongPedal(COperationTransaction* transaction, int32_t kind, CMeasure* startMeasure,
                                     int32_t startPosition, CMeasure* endMeasure, int32_t endPosition) {
    CStaff* staff = startMeasure ? startMeasure->GetStaff() : nullptr;
    if (!staff || !endMeasure)
        return nullptr;
    // The id is taken before the line exists because creation needs it and the lookup below finds
    // the line by it. Without a transaction it comes from the staff's counter.
    const int32_t id = transaction ? transaction->NewObjectId() : TakeNextObjectId(staff->GetIdCounter());
    if (IsRecording(transaction)) {
        if (!transaction->Add(
                std::make_unique<COpLongChunkCreate>(staff, CLongPedalChunkData::kTag, id, kind)))
            return nullptr;
    } else if (!CreateLongChunkData(staff, CLongPedalChunkData::kTag, id, kind)) {
        return nullptr;
    }
    auto* pedal = dynamic_cast<CLongPedalChunkData*>(staff->FindLongChunkData(id));
    if (!pedal)
        return nullptr;
    // The line must exist before its steps, since each is associated with it as it is made. The
    // order of these two calls does not fix the line's direction: sorting decides which step is
    // first.
    CreateStepWithUndo(transaction, startMeasure, startPosition, pedal);
    CreateStepWithUndo(transaction, endMeasure, endPosition, pedal);
    return pedal;
}

CLongPedalStepChunk* CreateStepWithUndo(COperationTransaction* transaction, CMeasure* measure,
                                        int32_t position, CLongPedalChunkData* pedal) {
    if (!measure || !pedal)
        return nullptr;
    CStaff* staff = measure->GetStaff();
    const int32_t id =
        transaction ? transaction->NewObjectId() : TakeNextObjectId(staff ? staff->GetIdCounter() : nullptr);
    if (IsRecording(transaction)) {
        if (!transaction->Add(std::make_unique<COpMeasureChunkIns>(measure, CLongPedalChunkData::kStepTag, id,
                                                                   position, 0)))
            return nullptr;
    } else if (!CreateMeasureChunk(CLongPedalChunkData::kStepTag, id, measure, position, 0)) {
        return nullptr;
    }
    // The insertion reports only success, so the new step is fetched from the measure by its id.
    auto* step = dynamic_cast<CLongPedalStepChunk*>(measure->FindChunkById(id));
    if (!step)
        return nullptr;
    // The link is made through the transaction as well, separately from the insertion of the
    // chunk.
    pedal->AssociateWithUndo(transaction, step);
    // While recording, the pieces are not rebuilt here; a caller that needs them at once must not
    // rely on this method for it.
    if (!IsRecording(transaction))
        pedal->RebuildPieces();
    return step;
}

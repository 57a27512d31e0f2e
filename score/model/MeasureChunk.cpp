#include "score/model/MeasureChunk.h"

#include <algorithm>
#include <limits>

#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiScoreBuilder.h"
#include "platform/Arithmetic.h"
#include "score/layout/ChunkPlacement.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "score/structure/Measure.h"
#include "score/structure/System.h"
#include "score/undo/OpHideChunk.h"
#include "score/undo/OpMeasureChunkChangeMeasure.h"
#include "score/undo/OpMeasureChunkDel.h"
#include "score/undo/OpMeasureChunkMove.h"
#include "score/undo/OpMeasureChunkSetUncommonName.h"
#include "score/undo/OperationTransaction.h"

namespace {
// Undo label of SetHiddenWithUndo.
constexpr uint32_t kLabelChangeChunkVisibility = 44115;

} // namespace

CStaff* CMeasureChunk::GetStaff() const {
    return m_measure ? m_measure->GetStaff() : nullptr;
}

bool CMeasureChunk::IsFreeLongPiece() const {
    static constexpr uint32_t kFreePieces[] = {MakeTag("tri~"), MakeTag("tre~"), MakeTag("ped~"),
                                               MakeTag("slu~"), MakeTag("oss~"), MakeTag("gli~"),
                                               MakeTag("dyn~"), MakeTag("acc~"), MakeTag("cre~")};
    return std::find(std::begin(kFreePieces), std::end(kFreePieces), GetTag()) != std::end(kFreePieces);
}

bool CMeasureChunk::AttachToMeasure(CMeasure* measure) {
    if (!measure || measure == m_measure)
        return false;
    // A chunk held by another measure leaves it first (without being destroyed): one owner at a time.
    if (m_measure)
        DetachFromMeasure(m_measure, false, nullptr);
    m_measure = measure;
    measure->AddChunk(this);
    // The playback partner follows the chunk into the measure's MIDI partner.
    AttachChunkToMidiMeasure(this, measure);
    return true;
}

bool CMeasureChunk::DetachFromMeasure(CMeasure* measure, bool destroy, RemovedObjectList* removedList) {
    if (!measure || measure != m_measure)
        return false;
    // The playback partner leaves with the chunk, before the chunk may be destroyed.
    DetachChunkFromMidiMeasure(this, measure);
    m_measure = nullptr;
    // The measure drops the chunk from its list and, with destroy, destroys it: nothing may touch this
    // object afterwards.
    measure->RemoveChunk(this, destroy, removedList);
    // The times of the chunks placed between vertical events follow the events that are left, so the
    // measure's MIDI partner, queued by the removal, is re-derived now.
    if (CMidiMeasure* partner = measure->GetMidiMeasure())
        partner->ApplyChanges(true);
    return true;
}

void CMeasureChunk::BuildHitRects(CChunkHitRectPool& /*pool*/, int32_t /*xOffset*/, int32_t /*sizeUnit*/,
                                  std::vector<int32_t>& /*hitRects*/) {}

void CMeasureChunk::MoveToMeasureWithUndo(COperationTransaction* transaction, CMeasure* measure,
                                          int32_t position) {
    ChangeMeasureWithUndo(transaction, measure);
    SetPositionWithUndo(transaction, position);
}

void CMeasureChunk::SetPositionWithUndo(COperationTransaction* transaction, int32_t position) {
    if (IsRecording(transaction)) {
        transaction->Add(std::make_unique<COpMeasureChunkMove>(this, position));
        return;
    }
    SetMeasureChunkPosition(this, position);
}

bool CMeasureChunk::CheckPosition(int32_t position, int32_t& adjusted) const {
    adjusted = position;
    return true;
}

void CMeasureChunk::ChangeMeasureWithUndo(COperationTransaction* transaction, CMeasure* measure) {
    if (!measure || measure == m_measure)
        return;
    if (IsRecording(transaction)) {
        transaction->Add(std::make_unique<COpMeasureChunkChangeMeasure>(this, measure));
        return;
    }
    AttachToMeasure(measure);
}

void CMeasureChunk::SetPitchWithUndo(COperationTransaction* /*transaction*/, int32_t /*pitch*/) {}

bool CMeasureChunk::AlignPositionWith(COperationTransaction* transaction, CMeasureChunk* other) {
    if (!other)
        return false;
    const int32_t target = other->GetPosition();
    int32_t ownProposal = target;
    if (CheckPosition(target, ownProposal)) {
        SetPositionWithUndo(transaction, target);
        return true;
    }
    int32_t otherProposal = ownProposal;
    if (other->CheckPosition(ownProposal, otherProposal)) {
        SetPositionWithUndo(transaction, ownProposal);
        other->SetPositionWithUndo(transaction, ownProposal);
        return true;
    }
    int32_t ownAnswer = otherProposal;
    if (CheckPosition(otherProposal, ownAnswer)) {
        SetPositionWithUndo(transaction, otherProposal);
        other->SetPositionWithUndo(transaction, otherProposal);
        return true;
    }
    return false;
}

bool CMeasureChunk::HasSelection(uint32_t tag) const {
    (void)tag;
    return IsSelected();
}

IPropertiesOwner* CMeasureChunk::GetDocumentSettings() const {
    return m_measure ? m_measure->GetDocumentSettings() : nullptr;
}

void CMeasureChunk::PasteCopy(CMeasure* /*target*/, COperationTransaction* /*transaction*/,
                              PasteMap& /*pasteMap*/, int32_t /*reserved*/, int32_t /*positionOffset*/) {}

int32_t CMeasureChunk::GetTimePosition() const {
    if (!m_measure)
        return 0;
    static constexpr uint32_t kVerticalEvent = MakeTag("vert");
    // The vertical events around the chunk: the nearest one before it in the list and the first one after.
    int32_t beforePosition = 0;
    int32_t beforeTime = 0;
    int32_t afterPosition = kPositionEnd;
    int32_t afterTime = m_measure->GetDuration();
    bool passedSelf = false;
    for (int i = 0; i < m_measure->GetChunkCount(); ++i) {
        CMeasureChunk* chunk = m_measure->GetChunk(i);
        if (chunk == this) {
            passedSelf = true;
            continue;
        }
        if (chunk->GetTag() != kVerticalEvent)
            continue;
        if (!passedSelf) {
            beforePosition = chunk->GetPosition();
            beforeTime = chunk->GetTimePosition();
        } else {
            afterPosition = chunk->GetPosition();
            afterTime = chunk->GetTimePosition();
            break;
        }
    }
    const int64_t span = int64_t(afterPosition) - beforePosition;
    if (span <= 0)
        return 0;
    const int64_t offset = int64_t(std::max(m_position, 0)) - beforePosition;
    return ClampToInt32(beforeTime + offset * (int64_t(afterTime) - beforeTime) / span);
}

int32_t CMeasureChunk::GetX() const {
    if (!m_measure)
        return 0;
    return ClampToInt32(int64_t(m_measure->GetLeadingWidth()) +
                        int64_t(m_measure->GetContentWidth()) * m_position / kPositionEnd);
}

int64_t CMeasureChunk::GetSortKey() const {
    int64_t systemIndex = 0;
    if (CSystem* system = m_measure ? m_measure->GetSystem() : nullptr)
        systemIndex = system->GetIndex();
    // The position's sign runs through the high word, so a negative position sorts below every key of a
    // non-negative one in the same system.
    return int64_t(uint64_t(systemIndex) << 32) + int64_t(m_position);
}

void CMeasureChunk::SetHiddenWithUndo(COperationTransaction* transaction, bool hidden) {
    if (!IsRecording(transaction)) {
        SetHidden(hidden);
        return;
    }
    transaction->Begin(kLabelChangeChunkVisibility);
    transaction->Add(std::make_unique<COpHideChunk>(this, hidden));
    transaction->End();
}

void CMeasureChunk::SetUncommonNameWithUndo(COperationTransaction* transaction, const std::string& text) {
    if (!IsRecording(transaction)) {
        SetUncommonName(text);
        return;
    }
    transaction->Add(std::make_unique<COpMeasureChunkSetUncommonName>(this, text));
}

int32_t CMeasureChunk::GetOwnerIdRef() const {
    const std::vector<PendingRow>& rows = PendingReferences();
    if (rows.empty() || rows[0].empty())
        return 0;
    return rows[0][0];
}

void CMeasureChunk::Read(CZudReader& reader) {
    PrepareReferences();
    reader.ReadBE(PendingReferences()[0][0], 4);
    reader.ReadField(m_position);
}

void CMeasureChunk::ResolveReference(CScoreObject* object) {
    auto* measure = dynamic_cast<CMeasure*>(object);
    if (!measure || object->GetTag() != MakeTag("meas") || !HasPendingReference(0, object->GetId()))
        return;
    // A chunk a measure has already taken keeps that measure: the owner's link wins over the record's.
    if (!m_measure)
        m_measure = measure;
}

void CMeasureChunk::HandleEditAction(CChunkPlacement* placement, int32_t x, int32_t verticalValue,
                                     COperationTransaction* transaction) {
    (void)verticalValue;
    if (!placement || placement->GetPoint() != CChunkPlacement::kPointClef)
        return;
    int32_t position = 0;
    if (!PositionFromX(x, position))
        return;
    position = std::clamp(position, 0, kPositionEnd);
    int32_t accepted = position;
    if (!CheckPosition(position, accepted))
        position = accepted;
    SetPositionWithUndo(transaction, position);
}

bool CMeasureChunk::DeleteWithUndo(COperationTransaction* transaction, int32_t flag) {
    (void)flag;
    if (IsRecording(transaction)) {
        // Undoing the deletion re-creates the chunk with its class's defaults; showing it first lets the undo
        // hide it again.
        SetHiddenWithUndo(transaction, false);
        transaction->Add(std::make_unique<COpMeasureChunkDel>(this));
        return true;
    }
    // A detached chunk belongs to whoever holds it; only a measure's chunk can be deleted here.
    return DetachChunkFromMeasure(this);
}

void CMeasureChunk::PrepareReferences() {
    CChunk::PrepareReferences();
    PendingReferences()[0].assign(1, 0);
}

void CMeasureChunk::WriteBody(CZudWriter& writer, bool selectionOnly) {
    (void)selectionOnly;
    writer.WriteU32(m_measure ? uint32_t(m_measure->GetId()) : 0u);
    writer.WriteI32(m_position);
}

bool CMeasureChunk::PositionFromX(int32_t x, int32_t& position) const {
    if (!m_measure)
        return false;
    const int64_t contentWidth = m_measure->GetContentWidth();
    if (contentWidth <= 0)
        return false;
    // C++ division truncates toward zero.
    position = ClampToInt32((int64_t(x) - m_measure->GetLeadingWidth()) * kPositionEnd / contentWidth);
    return true;
}

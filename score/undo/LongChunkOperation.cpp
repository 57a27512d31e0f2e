/*
 * Addresses a spanning symbol by staff and id, and keeps its piece ids the same across repeated
 * runs. Each change is bracketed by BeginPieceChange and EndPieceChange: the first effective run
 * records the ids before and after, and later runs offer the recorded ones for reuse.
 */
#include "score/undo/LongChunkOperation.h"

#include "score/spanning/LongChunkData.h"
#include "score/structure/Staff.h"

void CLongChunkOperation::SetPathFromLongChunkData(CLongChunkData* data, Path& path) {
    SetPathFromStaff(data ? data->GetStaff() : nullptr, path);
    path.ids[PathChunk] = data ? data->GetId() : 0;
    path.objects[PathChunk] = data;
}

CLongChunkData* CLongChunkOperation::ResolveLongChunkData() {
    if (!EnsureResolved())
        return nullptr;
    CStaff* staff = GetTargetStaff();
    return staff ? staff->FindLongChunkData(GetPath().ids[PathChunk]) : nullptr;
}

CLongChunkData* CLongChunkOperation::FindLongChunkData(Path& path) const {
    if (path.ids[PathStaff] == 0 || !ResolvePath(GetScore(), path))
        return nullptr;
    auto* staff = dynamic_cast<CStaff*>(path.objects[PathStaff]);
    return staff ? staff->FindLongChunkData(path.ids[PathChunk]) : nullptr;
}

void CLongChunkOperation::BeginPieceChange(CLongChunkData* data) {
    if (!data)
        return;
    if (m_piecesKnown)
        data->SetReusedPieceIds(m_piecesAfter);
    else
        m_piecesBefore = data->GetPieceIds();
}

void CLongChunkOperation::EndPieceChange(CLongChunkData* data, bool changed) {
    if (!data)
        return;
    // Cleared even when nothing changed, so the offered ids cannot reach a later, unrelated
    // change.
    data->ClearReusedPieceIds();
    if (changed && !m_piecesKnown) {
        m_piecesAfter = data->GetPieceIds();
        m_piecesKnown = true;
    }
}

void CLongChunkOperation::PassPiecesToInverse(CLongChunkOperation& inverse) const {
    if (!m_piecesKnown)
        return;
    // The inverse runs from after to before, so the lists swap: if pieces 5 and 6 became 7, its
    // reused ids are 5 and 6.
    inverse.m_piecesBefore = m_piecesAfter;
    inverse.m_piecesAfter = m_piecesBefore;
    inverse.m_piecesKnown = true;
}

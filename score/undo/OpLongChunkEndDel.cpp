/*
 * Removes one start or end marker and lets the spanning symbol rebuild its pieces without it. What
 * the inverse needs is read from the live marker in the constructor, because Execute destroys the
 * marker. Execute finds the marker again through the stored path.
 */
#include "score/undo/OpLongChunkEndDel.h"

#include "score/spanning/LongChunkData.h"
#include "score/spanning/LongChunkEnd.h"
#include "score/structure/Measure.h"
#include "score/undo/OpLongChunkEndCreate.h"
#include "score/undo/OpMeasureChunkDel.h"

COpLongChunkEndDel::COpLongChunkEndDel(CLongChunkEnd* marker)
    : m_tag(marker ? marker->GetTag() : 0), m_position(marker ? marker->GetPosition() : 0),
      m_earlier(marker && marker->GetMeasure() ? marker->GetMeasure()->CountEarlierAtPosition(marker) : -1) {
    SetPathFromMeasureChunk(marker);
    SetPathFromLongChunkData(marker ? marker->GetData() : nullptr, m_dataPath);
}

COpLongChunkEndDel::COpLongChunkEndDel(const Path& path, const Path& dataPath, uint32_t tag, int32_t position)
    : m_tag(tag), m_position(position) {
    // Depth 1 makes the path resolve down to the chunk entry; Execute needs the marker itself, not
    // just its measure.
    SetDepth(1);
    OwnPath().ids = path.ids;
    m_dataPath.ids = dataPath.ids;
}

bool COpLongChunkEndDel::Execute() {
    if (!EnsureResolved())
        return false;
    auto* marker = dynamic_cast<CLongChunkEnd*>(GetTargetChunk(PathChunk));
    if (!marker)
        return false;
    // Read before the detach, since the marker no longer exists afterwards and the data object is
    // still needed for the rebuild.
    CLongChunkData* data = marker->GetData();
    BeginPieceChange(data);
    // The dying marker detaches itself from its data object.
    const bool deleted = DetachChunkFromMeasure(marker);
    if (deleted && data)
        data->RebuildPieces();
    EndPieceChange(data, deleted);
    return deleted;
}

std::unique_ptr<COperation> COpLongChunkEndDel::CreateInverse() const {
    auto inverse =
        std::make_unique<COpLongChunkEndCreate>(GetPath(), m_dataPath, m_tag, m_position, m_earlier);
    inverse->SetScore(GetScore());
    PassPiecesToInverse(*inverse);
    return inverse;
}

/*
 * Moves a spanning symbol between the lists of two staves. Two paths are resolved in turn, the
 * source with the symbol's id and then the destination, and the symbol is looked up in the source
 * staff only.
 */
#include "score/undo/OpLongChunkChangeStaff.h"

#include "score/spanning/LongChunkData.h"
#include "score/structure/Staff.h"

COpLongChunkChangeStaff::COpLongChunkChangeStaff(CLongChunkData* data, CStaff* destination) {
    SetPathFromLongChunkData(data, OwnPath());
    SetPathFromStaff(destination, m_destination);
}

COpLongChunkChangeStaff::COpLongChunkChangeStaff(const Path& source, const Path& destination) {
    OwnPath().ids = source.ids;
    m_destination.ids = destination.ids;
}

bool COpLongChunkChangeStaff::Execute() {
    if (!EnsureResolved())
        return false;
    CStaff* source = GetTargetStaff();
    // A staff id of 0 means that no destination was recorded, so it is refused before the path is
    // resolved.
    if (!source || m_destination.ids[PathStaff] == 0 || !ResolvePath(GetScore(), m_destination))
        return false;
    auto* destination = dynamic_cast<CStaff*>(m_destination.objects[PathStaff]);
    CLongChunkData* data = source->FindLongChunkData(GetPath().ids[PathChunk]);
    if (!destination || !data)
        return false;
    BeginPieceChange(data);
    // With equal staves nothing is moved, yet the pieces are rebuilt and the result is true.
    if (destination != source) {
        std::unique_ptr<CLongChunkData> moved = source->RemoveLongChunkData(data);
        if (!moved) {
            EndPieceChange(data, false);
            return false;
        }
        // The destination staff owns it from here on.
        moved.release()->SetStaff(destination);
    }
    data->RebuildPieces();
    EndPieceChange(data, true);
    return true;
}

// The symbol's id changes sides with the paths. For symbol 40 moved from staff 3 to staff 7, the
// inverse has staff 7 and chunk 40 as source, staff 3 and chunk 0 as destination.
std::unique_ptr<COperation> COpLongChunkChangeStaff::CreateInverse() const {
    Path source;
    source.ids = m_destination.ids;
    source.ids[PathChunk] = GetPath().ids[PathChunk];
    Path destination;
    destination.ids = GetPath().ids;
    destination.ids[PathChunk] = 0;
    auto inverse = std::make_unique<COpLongChunkChangeStaff>(source, destination);
    inverse->SetScore(GetScore());
    PassPiecesToInverse(*inverse);
    return inverse;
}

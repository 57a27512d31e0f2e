#include "score/undo/OpLongChunkEndCreate.h"

#include "score/spanning/LongChunkData.h"
#include "score/spanning/LongChunkEnd.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/undo/OpLongChunkEndDel.h"

COpLongChunkEndCreate::COpLongChunkEndCreate(CLongChunkData* data, CMeasure* measure, uint32_t tag,
                                             int32_t id, int32_t position)
    : m_tag(tag), m_position(position) {
    SetPathFromMeasure(measure, OwnPath());
    // Carried as a value: depth 0 never looks the id up.
    OwnPath().ids[PathChunk] = id;
    SetPathFromLongChunkData(data, m_dataPath);
}

COpLongChunkEndCreate::COpLongChunkEndCreate(const Path& path, const Path& dataPath, uint32_t tag,
                                             int32_t position, int earlier)
    : m_tag(tag), m_position(position), m_earlier(earlier) {
    OwnPath().ids = path.ids;
    m_dataPath.ids = dataPath.ids;
}

bool COpLongChunkEndCreate::Execute() {
    if (!EnsureResolved())
        return false;
    CMeasure* measure = GetTargetMeasure();
    CLongChunkData* data = FindLongChunkData(m_dataPath);
    // The data object may have moved to another staff of the part since this operation was recorded (its
    // markers followed their chords there): it is still the part's, so look for it in every staff.
    if (!data && GetTargetPart())
        data = GetTargetPart()->FindLongChunkData(m_dataPath.ids[PathChunk]);
    const int32_t id = GetPath().ids[PathChunk];
    if (!measure || !data || measure->FindChunkById(id))
        return false;
    BeginPieceChange(data);
    const bool created = CreateLongChunkEnd(data, measure, m_tag, id, m_position, m_earlier);
    if (created)
        data->RebuildPieces();
    EndPieceChange(data, created);
    return created;
}

std::unique_ptr<COperation> COpLongChunkEndCreate::CreateInverse() const {
    auto inverse = std::make_unique<COpLongChunkEndDel>(GetPath(), m_dataPath, m_tag, m_position);
    inverse->SetScore(GetScore());
    PassPiecesToInverse(*inverse);
    return inverse;
}

bool CreateLongChunkEnd(CLongChunkData* data, CMeasure* measure, uint32_t tag, int32_t id, int32_t position,
                        int earlier) {
    if (!data || !measure || (tag != data->GetStartTag() && tag != data->GetEndTag()))
        return false;
    auto marker = std::make_unique<CLongChunkEnd>(tag, id);
    marker->SetMeasurePosition(position);
    CLongChunkEnd* attached = marker.get();
    // The measure owns the marker once it has taken it in.
    if (!attached->AttachToMeasure(measure))
        return false;
    marker.release();
    if (measure->PlaceAtPosition(attached, earlier))
        measure->RefreshOrderDependents();
    data->AttachEnd(attached);
    return true;
}

#include "score/undo/OpMeasureChunkChangeMeasure.h"

#include "score/model/MeasureChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Staff.h"

namespace {

constexpr uint32_t kTagClef = MakeTag("clef");

} // namespace

COpMeasureChunkChangeMeasure::COpMeasureChunkChangeMeasure(CMeasureChunk* chunk, CMeasure* destination) {
    SetPathFromMeasureChunk(chunk);
    SetPathFromMeasure(destination, m_destination);
}

COpMeasureChunkChangeMeasure::COpMeasureChunkChangeMeasure(const Path& chunkPath,
                                                           const Path& destinationPath) {
    SetDepth(1);
    OwnPath().ids = chunkPath.ids;
    m_destination.ids = destinationPath.ids;
}

bool COpMeasureChunkChangeMeasure::Execute() {
    if (!EnsureResolved())
        return false;
    // The destination carries no chunk id, so its resolution stops at the measure.
    if (!ResolvePath(GetScore(), m_destination))
        return false;
    auto* chunk = dynamic_cast<CMeasureChunk*>(GetTargetChunk(PathChunk));
    CMeasure* source = GetTargetMeasure();
    auto* destination = dynamic_cast<CMeasure*>(m_destination.objects[PathMeasure]);
    if (!chunk || !source || !destination || chunk->GetMeasure() != source)
        return false;
    if (destination == source)
        return true;
    // The chunk is the operation's between the two calls: detached without destruction, then taken in by the
    // destination.
    chunk->DetachFromMeasure(source, false, nullptr);
    chunk->AttachToMeasure(destination);
    // A clef that changes measures lets go of the measures it was in force for: the row takes its clefs
    // again, as after a clef's insertion or deletion.
    if (chunk->GetTag() == kTagClef && destination->GetStaff())
        destination->GetStaff()->RelinkClefs();
    return true;
}

std::unique_ptr<COperation> COpMeasureChunkChangeMeasure::CreateInverse() const {
    Path chunkPath;
    chunkPath.ids = m_destination.ids;
    chunkPath.ids[PathChunk] = GetPath().ids[PathChunk];
    Path sourcePath;
    sourcePath.ids = GetPath().ids;
    sourcePath.ids[PathChunk] = 0;
    auto inverse = std::make_unique<COpMeasureChunkChangeMeasure>(chunkPath, sourcePath);
    inverse->SetScore(GetScore());
    return inverse;
}

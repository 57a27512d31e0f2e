/*
 * Inserts, deletes and changes guitar chords in a measure. Insertion and deletion leave their
 * execution to the general measure chunk operations and create each other as inverse, with the
 * same path and position. Neither carries the chord's content; COpGuitarChordChunkChange handles
 * description and display mode as one state.
 */
#include "score/undo/OpGuitarChordChunk.h"

COpGuitarChordChunkIns::COpGuitarChordChunkIns(CMeasure* measure, int32_t id, int32_t position)
    : COpMeasureChunkIns(measure, CGuitarChordChunk::kTag, id, position, 0) {}

COpGuitarChordChunkIns::COpGuitarChordChunkIns(const Path& path, int32_t position)
    : COpMeasureChunkIns(path, CGuitarChordChunk::kTag, position, 0) {}

std::unique_ptr<COperation> COpGuitarChordChunkIns::CreateInverse() const {
    auto inverse = std::make_unique<COpGuitarChordChunkDel>(GetPath(), GetPosition());
    inverse->SetScore(GetScore());
    return inverse;
}

COpGuitarChordChunkDel::COpGuitarChordChunkDel(CGuitarChordChunk* chord) : COpMeasureChunkDel(chord) {}

COpGuitarChordChunkDel::COpGuitarChordChunkDel(const Path& path, int32_t position)
    : COpMeasureChunkDel(path, CGuitarChordChunk::kTag, position, 0) {}

std::unique_ptr<COperation> COpGuitarChordChunkDel::CreateInverse() const {
    // The path keeps the chord's id, so operations that name the chord by it can find the
    // re-created one. Its description is empty at first and comes back through the operations
    // recorded before the deletion.
    auto inverse = std::make_unique<COpGuitarChordChunkIns>(GetPath(), GetPosition());
    inverse->SetScore(GetScore());
    return inverse;
}

namespace {
// Without a chord the state is a default description with display mode 0.
tagGuitarChordState StateOf(const CGuitarChordChunk* chord) {
    return chord ? tagGuitarChordState{chord->GetDescription(), chord->GetDisplayMode()}
                 : tagGuitarChordState{};
}
} // namespace

COpGuitarChordChunkChange::COpGuitarChordChunkChange(CGuitarChordChunk* chord, const CGuitarChordData& data,
                                                     int32_t displayMode)
    : CValueChangeOperation(StateOf(chord), tagGuitarChordState{data, displayMode}) {
    SetPathFromMeasureChunk(chord);
}

COpGuitarChordChunkChange::COpGuitarChordChunkChange(const Path& path, tagGuitarChordState oldState,
                                                     tagGuitarChordState newState)
    : CValueChangeOperation(oldState, newState) {
    SetDepth(1);
    OwnPath().ids = path.ids;
}

bool COpGuitarChordChunkChange::Execute() {
    if (!EnsureResolved())
        return false;
    auto* chord = dynamic_cast<CGuitarChordChunk*>(GetTargetChunk(PathChunk));
    if (!chord)
        return false;
    chord->SetDescription(GetNewValue().data, GetNewValue().displayMode);
    return true;
}

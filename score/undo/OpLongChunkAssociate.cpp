/*
 * Attaches chunks to spanning symbols and releases them again, as two operations that are each
 * other's inverse. Both share one path layout and one target lookup: the path leads to the chunk,
 * the separate id leads to the symbol, and the symbol's tag then decides which path entry holds
 * the chunk to use. The free functions at the end dispatch on the same tag to the matching add or
 * remove call. Each operation wraps that call in a begin and end of the piece change and rebuilds
 * the pieces only on success.
 */
#include "score/undo/OpLongChunkAssociate.h"

#include "score/model/NoteChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/spanning/BeamChunkData.h"
#include "score/spanning/GlissChunkData.h"
#include "score/spanning/LongPedalChunkData.h"
#include "score/spanning/LongPedalStepChunk.h"
#include "score/spanning/LongTremoloChunkData.h"
#include "score/spanning/TieChunkData.h"
#include "score/structure/Part.h"
#include "score/structure/Staff.h"
#include "score/structure/SystemManager.h"

namespace {

constexpr uint32_t kTagNote = MakeTag("note");
constexpr uint32_t kTagTabNote = MakeTag("tnot");
constexpr uint32_t kTagChord = MakeTag("stem");
constexpr uint32_t kTagTabChord = MakeTag("tstm");
constexpr uint32_t kTagVertical = MakeTag("vert");
constexpr uint32_t kTagPedalStep = MakeTag("ped^");

// The path entry a kind takes its chunk from; -1 for a kind that takes none.
int EntryOfKind(uint32_t dataTag) {
    // Ties and glissandi take note heads.
    if (dataTag == CTieChunkData::kTag || dataTag == CGlissChunkData::kTag)
        return CScoreAtomOperation::PathGrandchild;
    // Beams and two-chord tremolos take chords.
    if (dataTag == CBeamChunkData::kTag || dataTag == CLongTremoloChunkData::kTag)
        return CScoreAtomOperation::PathChild;
    // A pedal line takes its steps.
    if (dataTag == CLongPedalChunkData::kTag)
        return CScoreAtomOperation::PathChunk;
    return -1;
}

} // namespace

// Climbs from the chunk to its measure, filling one path entry per level, so each block takes over
// where the one before left off. The depth is fixed by the level where the climb starts: 3 for a
// note head, 2 for a chord, 1 for a vertical event or pedal step. It stays 0 for a null chunk or
// one of another tag. A missing parent ends the climb and leaves the upper entries unset.
COpLongChunkAssociate::COpLongChunkAssociate(CLongChunkData* data, CChunk* chunk)
    : m_dataId(data ? data->GetId() : 0) {
    int32_t depth = 0;
    CScoreObject* current = chunk;
    if (current && (current->GetTag() == kTagNote || current->GetTag() == kTagTabNote)) {
        SetPathEntry(PathGrandchild, current);
        depth = 3;
        auto* note = dynamic_cast<CNoteBaseChunk*>(current);
        current = note ? note->GetStem() : nullptr;
    }
    if (current && (current->GetTag() == kTagChord || current->GetTag() == kTagTabChord)) {
        SetPathEntry(PathChild, current);
        // Still 0 only when the climb began at this chord; coming from a note head, the 3 must
        // survive.
        if (depth == 0)
            depth = 2;
        auto* chord = dynamic_cast<CDurationChunk*>(current);
        current = chord ? chord->GetVerticalEvent() : nullptr;
    }
    if (current && (current->GetTag() == kTagVertical || current->GetTag() == kTagPedalStep)) {
        if (depth == 0)
            depth = 1;
        auto* owner = dynamic_cast<CMeasureChunk*>(current);
        SetPathFromMeasure(owner ? owner->GetMeasure() : nullptr, OwnPath());
        SetPathEntry(PathChunk, current);
    }
    SetDepth(depth);
}

COpLongChunkAssociate::COpLongChunkAssociate(const Path& path, int32_t dataId) : m_dataId(dataId) {
    OwnPath().ids = path.ids;
    // The deepest entry with an id gives the depth, as 0 means an unused entry: a chord id of 12
    // with no note head id gives 2.
    SetDepth(path.ids[PathGrandchild] != 0 ? 3 : path.ids[PathChild] != 0 ? 2 : 1);
}

// Both outputs are reset first, so after a false return the chunk is null, while the symbol may
// already be set. The path has to resolve before anything else, since the staff and the part
// searched for the symbol come from it.
bool COpLongChunkAssociate::FindTargets(CLongChunkData*& data, CChunk*& chunk) {
    data = nullptr;
    chunk = nullptr;
    if (!EnsureResolved())
        return false;
    CStaff* staff = GetTargetStaff();
    data = staff ? staff->FindLongChunkData(m_dataId) : nullptr;
    // A symbol whose chunks lie in two staves of the part (a tie about to be deleted for that) is found in
    // the other staff, so that undoing its deletion gives it back every chunk.
    const CSystemManager* grid = GetTargetPart() ? GetTargetPart()->GetSystemManager() : nullptr;
    // Runs only when the resolved staff does not hold the symbol, and stops at the first staff
    // that does.
    for (int row = 0; !data && grid && row < grid->GetStaffCount(); ++row) {
        if (const CStaff* other = grid->GetStaff(row))
            data = other->FindLongChunkData(m_dataId);
    }
    if (!data)
        return false;
    // The symbol's kind picks the entry, not the depth of the path. For a beam the chord entry is
    // used even when the path was built from a note head. An entry of -1 leaves the chunk null,
    // which makes the lookup fail.
    const int entry = EntryOfKind(data->GetTag());
    chunk = entry >= 0 ? GetTargetChunk(entry) : nullptr;
    return chunk != nullptr;
}

bool COpLongChunkAssociate::Execute() {
    CLongChunkData* data = nullptr;
    CChunk* chunk = nullptr;
    if (!FindTargets(data, chunk))
        return false;
    // Opened before the symbol is touched and closed on both outcomes, with the flag telling
    // whether the change took place.
    BeginPieceChange(data);
    const bool associated = AssociateWithLongChunk(data, chunk);
    if (associated)
        data->RebuildPieces();
    EndPieceChange(data, associated);
    return associated;
}

std::unique_ptr<COperation> COpLongChunkAssociate::CreateInverse() const {
    auto inverse = std::make_unique<COpLongChunkDeassociate>(GetPath(), m_dataId);
    inverse->SetScore(GetScore());
    // Besides the path and the symbol id, the inverse is handed the pieces of this operation.
    PassPiecesToInverse(*inverse);
    return inverse;
}

COpLongChunkDeassociate::COpLongChunkDeassociate(CLongChunkData* data, CChunk* chunk)
    : COpLongChunkAssociate(data, chunk) {}

COpLongChunkDeassociate::COpLongChunkDeassociate(const Path& path, int32_t dataId)
    : COpLongChunkAssociate(path, dataId) {}

// Follows the same order as the association: find the targets, open the piece change, detach,
// rebuild, close. A failed lookup returns before the piece change is opened, so nothing needs
// closing.
bool COpLongChunkDeassociate::Execute() {
    CLongChunkData* data = nullptr;
    CChunk* chunk = nullptr;
    if (!FindTargets(data, chunk))
        return false;
    BeginPieceChange(data);
    const bool released = DeassociateFromLongChunk(data, chunk);
    if (released)
        data->RebuildPieces();
    EndPieceChange(data, released);
    return released;
}

std::unique_ptr<COperation> COpLongChunkDeassociate::CreateInverse() const {
    auto inverse = std::make_unique<COpLongChunkAssociate>(GetPath(), GetDataId());
    inverse->SetScore(GetScore());
    PassPiecesToInverse(*inverse);
    return inverse;
}

// The tag selects the branch and the casts then confirm the classes of both objects, so a mismatch
// returns false before anything is changed. Apart from the pedal branch, the result is that of the
// symbol's own add call, which can therefore still refuse a chunk of the right class.
bool AssociateWithLongChunk(CLongChunkData* data, CChunk* chunk) {
    if (!data || !chunk)
        return false;
    if (data->GetTag() == CTieChunkData::kTag) {
        auto* tie = dynamic_cast<CTieChunkData*>(data);
        auto* note = dynamic_cast<CNoteChunk*>(chunk);
        return tie && note && tie->AddNote(note);
    }
    if (data->GetTag() == CGlissChunkData::kTag) {
        auto* glissando = dynamic_cast<CGlissChunkData*>(data);
        auto* note = dynamic_cast<CNoteChunk*>(chunk);
        return glissando && note && glissando->AddNote(note);
    }
    if (data->GetTag() == CBeamChunkData::kTag) {
        auto* beam = dynamic_cast<CBeamChunkData*>(data);
        auto* chord = dynamic_cast<CDurationChunk*>(chunk);
        return beam && chord && beam->AddStem(chord);
    }
    if (data->GetTag() == CLongPedalChunkData::kTag) {
        auto* pedal = dynamic_cast<CLongPedalChunkData*>(data);
        auto* step = dynamic_cast<CLongPedalStepChunk*>(chunk);
        if (!pedal || !step)
            return false;
        // The result of adding a step is not looked at, so matching classes alone give true here.
        pedal->AddStep(step);
        return true;
    }
    if (data->GetTag() == CLongTremoloChunkData::kTag) {
        auto* tremolo = dynamic_cast<CLongTremoloChunkData*>(data);
        auto* chord = dynamic_cast<CStemChunk*>(chunk);
        return tremolo && chord && tremolo->AddChord(chord);
    }
    return false;
}

// True means that both classes matched and the remove call was made. It does not tell whether the
// chunk was attached to the symbol beforehand.
bool DeassociateFromLongChunk(CLongChunkData* data, CChunk* chunk) {
    if (!data || !chunk)
        return false;
    if (data->GetTag() == CTieChunkData::kTag) {
        auto* tie = dynamic_cast<CTieChunkData*>(data);
        auto* note = dynamic_cast<CNoteChunk*>(chunk);
        if (!tie || !note)
            return false;
        tie->RemoveNote(note);
        return true;
    }
    if (data->GetTag() == CGlissChunkData::kTag) {
        auto* glissando = dynamic_cast<CGlissChunkData*>(data);
        auto* note = dynamic_cast<CNoteChunk*>(chunk);
        if (!glissando || !note)
            return false;
        glissando->RemoveNote(note);
        return true;
    }
    if (data->GetTag() == CBeamChunkData::kTag) {
        auto* beam = dynamic_cast<CBeamChunkData*>(data);
        auto* chord = dynamic_cast<CDurationChunk*>(chunk);
        if (!beam || !chord)
            return false;
        beam->RemoveStem(chord);
        return true;
    }
    if (data->GetTag() == CLongPedalChunkData::kTag) {
        auto* pedal = dynamic_cast<CLongPedalChunkData*>(data);
        auto* step = dynamic_cast<CLongPedalStepChunk*>(chunk);
        if (!pedal || !step)
            return false;
        pedal->RemoveStep(step);
        return true;
    }
    if (data->GetTag() == CLongTremoloChunkData::kTag) {
        auto* tremolo = dynamic_cast<CLongTremoloChunkData*>(data);
        auto* chord = dynamic_cast<CStemChunk*>(chunk);
        if (!tremolo || !chord)
            return false;
        tremolo->RemoveChord(chord);
        return true;
    }
    return false;
}

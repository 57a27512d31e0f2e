/*
 * Moves a head between chords by keeping two id paths, one down to the head and one down to the
 * destination chord. Execute resolves both against the score before it touches anything, so a
 * failed lookup changes nothing. The inverse swaps the chords while the head keeps its id.
 */
#include "score/undo/OpNoteHeadChgStem.h"

#include "score/model/NoteChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/TabulatureNoteChunk.h"
#include "score/model/TabulatureStemChunk.h"
#include "score/model/VerticalEventChunk.h"

bool MoveNoteToStem(CNoteBaseChunk* note, CDurationChunk* chord) {
    auto* head = dynamic_cast<CNoteChunk*>(note);
    auto* stem = dynamic_cast<CStemChunk*>(chord);
    // Head and chord must match as a pair, so a mixed pair passes both tests and ends in false.
    if (head && stem)
        return head->MoveToStem(stem);
    auto* fret = dynamic_cast<CTabulatureNoteChunk*>(note);
    auto* tablature = dynamic_cast<CTabulatureStemChunk*>(chord);
    if (fret && tablature)
        return fret->MoveToStem(tablature);
    return false;
}

COpNoteHeadChgStem::COpNoteHeadChgStem(CNoteBaseChunk* note, CDurationChunk* destination) {
    SetPathFromNote(note);
    SetPathFromEvent(destination ? destination->GetVerticalEvent() : nullptr, m_destination);
    m_destination.ids[PathChild] = destination ? destination->GetId() : 0;
    m_destination.objects[PathChild] = destination;
}

COpNoteHeadChgStem::COpNoteHeadChgStem(const Path& path, const Path& destination)
    : m_destination(destination) {
    SetDepth(3);
    OwnPath().ids = path.ids;
    // Pointers copied along with the path may be stale, so only the ids are kept.
    m_destination.objects.fill(nullptr);
}

// The base class knows only the head's own path; the destination pointers have to be dropped here
// as well.
void COpNoteHeadChgStem::ResetTargets() {
    CNoteHeadOperation::ResetTargets();
    m_destination.objects.fill(nullptr);
}

bool COpNoteHeadChgStem::Execute() {
    if (!EnsureResolved())
        return false;
    // Resolving fills a local copy, so the stored destination gains no pointers from a run.
    Path destination = m_destination;
    // The destination ends at the chord, so no head id may remain below it.
    destination.ids[PathGrandchild] = 0;
    if (!ResolvePath(GetScore(), destination))
        return false;
    auto* chord = dynamic_cast<CDurationChunk*>(destination.objects[PathChild]);
    return MoveNoteToStem(GetTargetNote(), chord);
}

std::unique_ptr<COperation> COpNoteHeadChgStem::CreateInverse() const {
    // If head 9 moves from chord 5 to chord 7, the own path of the inverse ends in 7, 9 and its
    // destination in 5, 0.
    Path own;
    own.ids = m_destination.ids;
    own.ids[PathGrandchild] = GetPath().ids[PathGrandchild];
    Path back;
    back.ids = GetPath().ids;
    back.ids[PathGrandchild] = 0;
    auto inverse = std::make_unique<COpNoteHeadChgStem>(own, back);
    inverse->SetScore(GetScore());
    return inverse;
}

#pragma once

#include <memory>

#include "score/undo/NoteHeadOperation.h"

// Moves a note head from its chord to another chord. It keeps two paths: the head in its current chord, and
// the destination chord (its measure, vertical event and the chord in the child entry).
class COpNoteHeadChgStem : public CNoteHeadOperation {
public:
    // From the live head and the destination chord.
    COpNoteHeadChgStem(CNoteBaseChunk* note, CDurationChunk* destination);
    // From stored paths (the inverse).
    COpNoteHeadChgStem(const Path& path, const Path& destination);

    // Resolves both paths (either failing: false), then MoveNoteToStem.
    bool Execute() override;
    // The move back: the destination chord with the head id becomes the own path, the source chord the
    // destination.
    std::unique_ptr<COperation> CreateInverse() const override;
    void ResetTargets() override;

    const Path& GetDestinationPath() const { return m_destination; }

private:
    Path m_destination;
};

// The head's chord gives it up, then the head joins the other chord (a note head a chord, a fret number a
// tablature chord). False without head or chord, for a chord of the other kind, or when the head already
// belongs to the chord.
bool MoveNoteToStem(CNoteBaseChunk* note, CDurationChunk* chord);

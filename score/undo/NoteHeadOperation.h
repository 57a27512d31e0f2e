#pragma once

#include "score/undo/VerticalEventOperation.h"

class CDurationChunk;
class CNoteBaseChunk;
class CStemChunk;

// Base of the operations on the note heads of a chord (a chord's heads or a tablature chord's fret numbers).
// Their paths run from the chord's measure: the vertical event in the chunk entry, the chord in the child
// entry, the head in the grandchild entry.
class CNoteHeadOperation : public CVerticalEventOperation {
protected:
    // The own path of a head: its chord's path with the head in entry 6; resolves to depth 3.
    void SetPathFromNote(CNoteBaseChunk* note);
    // The own path of a chord or tablature chord: resolves to depth 2.
    void SetPathFromChord(CDurationChunk* chord);

    // The objects of the resolved own path; null when missing, of another kind, or no longer held by the
    // chord the path names. GetTargetHolder answers either kind of chord, GetTargetChord only a 'stem'.
    CDurationChunk* GetTargetHolder() const;
    CStemChunk* GetTargetChord() const;
    CNoteBaseChunk* GetTargetNote() const;
};

#pragma once

#include <cstdint>

#include "midi/model/MidiNormalNoteAddingGroup.h"

class CTrillChunkData;

// The performance group of a trill line: every note under the line alternates with the note one staff step
// above it (with the trill's accidental), main note first and upper note last. The speed is the trill's
// value: notes per quarter, so that speed 8 turns a quarter into eight notes of a thirty-second. A note too
// short for two alternating notes, or a trill of speed 0, sounds as written.
class CMidiTrill : public CMidiNormalNoteAddingGroup {
public:
    explicit CMidiTrill(int32_t id = -1);

    // The trill line the group plays (its score counterpart), or null.
    CTrillChunkData* GetTrill() const;
    void Apply(CMidiMeasure* measure) override;
    // A note leaving takes the notes generated from it (its ornament chain) with it.
    bool RemoveNote(CMidiNote* note) override;

private:
    // Expands one member note; the previous generated note of the pass is handed on.
    void Expand(CMidiNote* note, const CTrillChunkData& trill, CMidiGeneratedRun& run);
};

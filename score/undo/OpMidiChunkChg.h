#pragma once

#include "score/model/MidiChunk.h"
#include "score/undo/ScoreAtomOperation.h"
#include "score/undo/ValueChangeOperation.h"

// Replaces the event record of a MIDI-event chunk.
class COpMidiChunkChg : public CValueChangeOperation<CScoreAtomOperation, COpMidiChunkChg, tagMidiChunkData> {
public:
    // From the live chunk; the old record is its current one.
    COpMidiChunkChg(CMidiChunk* chunk, const tagMidiChunkData& data);
    // From stored records (the inverse).
    COpMidiChunkChg(const Path& path, tagMidiChunkData oldData, tagMidiChunkData newData);

    // Stores the new record; false when the chunk is not found.
    bool Execute() override;
};

// CMidiChunk::SetData, the one way the operation changes a chunk.
void SetMidiChunkData(CMidiChunk* chunk, const tagMidiChunkData& data);

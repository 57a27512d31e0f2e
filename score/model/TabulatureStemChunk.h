#pragma once

#include <cstdint>

#include "score/model/DurationChunk.h"

// A chord on a tablature staff (tag 'tstm'): a duration chunk whose notes are fret numbers on string lines.
class CTabulatureStemChunk : public CDurationChunk {
public:
    static constexpr uint32_t kTag = MakeTag("tstm");
    static constexpr uint32_t kLabelDeleteNote = 44011;

    CTabulatureStemChunk(int32_t id, int noteValue = kQuarter, int dots = 0);

    bool CanHoldNotes() const override { return true; }
    // Deletes the chord in the undo group "Delete note"; with a history its properties first go back to their
    // defaults with undo, so that undoing the deletion restores them. True.
    bool DeleteWithUndo(COperationTransaction* transaction, int32_t flag) override;
};

#pragma once

#include <cstdint>

#include "score/model/DurationChunk.h"

// A chord (tag 'stem'): one stem and the note heads that hang on it, in a voice slot of a vertical event. A
// single note is a chord with one head. A chord in a grace event is a grace chord.
class CStemChunk : public CDurationChunk {
public:
    static constexpr uint32_t kTag = MakeTag("stem");
    static constexpr uint32_t kLabelDeleteNote = 44011;

    CStemChunk(int32_t id, int noteValue = kQuarter, int dots = 0);

    bool CanHoldNotes() const override { return true; }
    // The grace flag of the owning event; false without owner.
    bool IsGrace() const override;
    // Deletes the chord in the undo group "Delete note"; with a history its properties first go back to
    // their defaults with undo, so that undoing the deletion restores them. True.
    bool DeleteWithUndo(COperationTransaction* transaction, int32_t flag) override;
};

#pragma once

#include <cstdint>

#include "score/model/DurationChunk.h"

// A rest (tag 'rest') in a voice slot of a vertical event: a duration chunk with a vertical position.
//
// Record body: the duration-chunk body, then the position word (i32).
class CRestChunk : public CDurationChunk {
public:
    static constexpr uint32_t kTag = MakeTag("rest");
    // The middle line of the own staff.
    static constexpr int32_t kDefaultPositionWord = 0x88004;
    // Undo labels.
    static constexpr uint32_t kLabelDeleteArticulation = 44042;
    static constexpr uint32_t kLabelDeleteRest = 44047;
    // Filter bits of the articulation areas above and below the symbol.
    static constexpr int32_t kAreaAbove = 0x200;
    static constexpr int32_t kAreaBelow = 0x400;

    CRestChunk(int32_t id, int noteValue = kQuarter, int dots = 0);

    // Inserts a new rest of the note value, with a new id from the transaction, into the voice slot of the
    // event (the first free one for -1), recorded when the transaction keeps a history. The rest, or null
    // when the event refused it.
    static CRestChunk* InsertRestChunk(COperationTransaction* transaction, CVerticalEventChunk* event,
                                       int32_t voice, int noteValue);

    // Vertical position: a staff position word (0x8000 + staff step with the staff selector bits).
    int32_t GetPositionWord() const { return m_positionWord; }
    void SetPosition(int32_t word) { m_positionWord = word; }
    // Records the new position word (directly without a history).
    void SetPositionWithUndo(COperationTransaction* transaction, int32_t word);

    bool CanHoldNotes() const override { return false; }
    // With an articulation-area filter only the fermata is removed ("Delete articulation"); otherwise the
    // rest is deleted ("Delete rest"), with a history after its properties went back to their defaults with
    // undo, so that undoing the deletion restores them. True.
    bool DeleteWithUndo(COperationTransaction* transaction, int32_t flag) override;

    // A new rest of the same value in the target's slot, taking the dots, layout voice, fermata, fermata
    // percentage and position word with undo.
    void PasteCopy(CVerticalEventChunk* target, int32_t voice, COperationTransaction* transaction,
                   PasteMap& pasteMap, int32_t flags) override;

    void Read(CZudReader& reader) override;
    void WriteBody(CZudWriter& writer, bool selectionOnly) override;

private:
    int32_t m_positionWord = kDefaultPositionWord;
};

#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "score/model/MeasureSimplePosChunk.h"

class CChunkHitRectPool;
class CMeasure;
class COperationTransaction;

// Base of the small positioned symbols: breath marks, dynamics marks, expressions, pedal marks and rehearsal
// marks. Each sits at a position fraction of its measure and at a vertical position word, and adds a kind
// (the meaning is the class's) and a width in glyph units that the hit rectangle spans.
//
// Record body: the positioned-symbol body, then the kind as u16 (read zero-extended) and the fields of the
// derived class.
class CSimpleMeasureChunk : public CMeasureSimplePosChunk {
public:
    // The width of a symbol before UpdateWidth first runs.
    static constexpr int32_t kInitialWidth = 2;
    // Undo label of deleting a symbol.
    static constexpr uint32_t kLabelDeleteSymbol = 44040;

    CSimpleMeasureChunk(uint32_t tag, int32_t id, int32_t pitch, int32_t kind)
        : CMeasureSimplePosChunk(tag, id, pitch), m_kind(kind) {}

    int32_t GetKind() const { return m_kind; }
    int32_t GetWidth() const { return m_width; }

    // Staff steps the symbol covers above and below its position word.
    virtual int32_t GetExtentAbove() const { return 1; }
    virtual int32_t GetExtentBelow() const { return 1; }
    // Recomputes the width from the kind (and text) of the symbol.
    virtual void UpdateWidth() = 0;

    // One hit record: from x − unit/2 to x + width × unit across, from the word − 256 × the extent below to
    // the word + 256 × the extent above, anchored at x (the measure's x on the line plus the position's x).
    void BuildHitRects(CChunkHitRectPool& pool, int32_t xOffset, int32_t sizeUnit,
                       std::vector<int32_t>& hitRects) override;
    // In the group "Delete symbol": the current word and the shown state, then the deletion (the insertion
    // that undoes it restores tag, kind, id and position, the recorded changes the rest). Without a history
    // the symbol leaves its measure and is destroyed. False for a symbol without a measure.
    bool DeleteWithUndo(COperationTransaction* transaction, int32_t flag) override;
    // Inserts a copy with a new id at the own position plus the offset, enters it in the paste map under the
    // own id and gives it the own word.
    void PasteCopy(CMeasure* target, COperationTransaction* transaction, PasteMap& pasteMap, int32_t reserved,
                   int32_t positionOffset) override;
    bool IsSimpleSymbol() const override { return true; }
    // Recomputes the width.
    void Update() override { UpdateWidth(); }

    void Read(CZudReader& reader) override;
    void WriteBody(CZudWriter& writer, bool selectionOnly) override;

protected:
    void SetKindValue(int32_t kind) { m_kind = kind; }
    void SetWidth(int32_t width) { m_width = width; }
    // Whether the record's kind field is taken (breath marks and expressions have none and ignore it).
    virtual bool ReadsKind() const { return true; }
    // Records, before a deletion with a history, the changes that give a re-created symbol back the values
    // of this class that the insertion does not restore; nothing here.
    virtual void RecordValuesForUndo(COperationTransaction* /*transaction*/) {}
    // The paste copy: inserts the copy and gives it the word; null when nothing was inserted.
    CSimpleMeasureChunk* PasteSimpleCopy(CMeasure* target, COperationTransaction* transaction,
                                         PasteMap& pasteMap, int32_t positionOffset);

    // Tool rules of MatchesCommand: any tool with bit 0 of extra; in group deletion no tool or an own tool;
    // in selection mode always; in properties mode when properties is set; in insertion mode an own tool when
    // insertOwnTool is set, no tool when insertWithoutTool is set, and no tool with the any-symbol bit
    // 0x10000.
    static bool MatchesSimpleCommand(uint32_t mode, uint32_t command, uint32_t extra, bool ownTool,
                                     bool properties, bool insertOwnTool, bool insertWithoutTool);
    // The number of characters of a UTF-8 text: the width of a text symbol in glyph units.
    static int32_t CountTextCharacters(const std::string& text);

private:
    int32_t m_width = kInitialWidth;
    int32_t m_kind;
};

// Inserts a positioned symbol of the tag ('brth', 'dyns', 'expr', 'fing', 'pedl', 'temp') with the kind at
// the position and a new id from the transaction: recorded when the transaction keeps a history, else created
// directly. The symbol with that id in the measure, or null (another tag, no measure, no transaction).
CSimpleMeasureChunk* InsertSimpleMeasureChunk(COperationTransaction* transaction, CMeasure* measure,
                                              uint32_t tag, int32_t kind, int32_t position);

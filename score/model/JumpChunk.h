#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "score/model/Chunk.h"

class CBarlineChunk;
class CChunkHitRectPool;
class CPasteAssociationsMap;

// A jump symbol ('repe'): D.C., D.S. and their al Coda / al Fine / al Segno forms, Fine, Segno, Coda, To Coda
// and the repeat of the last measure. Each belongs to one barline, which owns it, saves its record after its
// own and destroys it with itself; the play order asks the barlines which kinds they carry.
//
// The jump stands at its barline's x plus a signed offset, at a vertical position word.
class CJumpChunk : public CChunk {
public:
    static constexpr uint32_t kTag = MakeTag("repe");

    // Jump kinds.
    enum Kind {
        KindDaCapoAlCoda = 1,
        KindDalSegnoAlCoda = 2,
        KindDaCapoAlFine = 3,
        KindDaCapoAlSegno = 4,
        KindFine = 5,
        KindSegno = 6,
        KindDalSegnoAlFine = 7,
        KindCoda = 8,
        KindToCoda = 9,
        KindRepeatLastMeasure = 10,
        KindDaCapo = 11,
        KindDalSegno = 12
    };
    // One more than the highest kind: the size of a table indexed by kind.
    static constexpr int32_t kKindCount = 13;

    // What the painter draws for a kind.
    enum DrawnForm { FormNothing = 0, FormText = 1, FormSegnoSign = 2, FormCodaSign = 3 };

    // Palette commands.
    static constexpr uint32_t kCommandDaCapoAlCoda = 16462;
    static constexpr uint32_t kCommandDaCapoAlFine = 16463;
    static constexpr uint32_t kCommandDalSegnoAlCoda = 16464;
    static constexpr uint32_t kCommandDaCapoAlSegno = 16465;
    static constexpr uint32_t kCommandFine = 16466;
    static constexpr uint32_t kCommandSegno = 16467;
    static constexpr uint32_t kCommandDalSegnoAlFine = 16470;
    static constexpr uint32_t kCommandCoda = 16471;
    static constexpr uint32_t kCommandToCoda = 16472;
    static constexpr uint32_t kCommandRepeatLastMeasure = 16473;
    static constexpr uint32_t kCommandDaCapo = 16559;
    static constexpr uint32_t kCommandDalSegno = 16560;

    // Own staff, step 14: where a new jump stands.
    static constexpr int32_t kDefaultPositionWord = 0x8800E00;

    // Detached, x offset 0, the default position word.
    explicit CJumpChunk(int32_t id, int32_t kind = 0);
    // Leaves the barline's list.
    ~CJumpChunk() override;

    // The text drawn for a kind ("d.c. al coda", "Fine", ...); empty for the signs and the kinds that draw
    // nothing.
    static std::string_view GetKindText(int32_t kind);
    static DrawnForm GetDrawnForm(int32_t kind);
    // The palette command of a kind; the Segno command for a kind outside the table.
    static uint32_t GetKindCommandId(int32_t kind);

    CBarlineChunk* GetBarline() const { return m_barline; }
    int32_t GetKind() const { return m_kind; }
    // Stores the kind without undo (recognition turns a coda sign into "To Coda").
    void SetKindValue(int32_t kind) { m_kind = kind; }
    int32_t GetPositionWord() const { return m_positionWord; }
    int32_t GetXOffset() const { return m_xOffset; }
    void SetPosition(int32_t positionWord, int32_t xOffset) {
        m_positionWord = positionWord;
        m_xOffset = xOffset;
    }

    // Sets the barline and joins its list, leaving a barline it belonged to before. Null does nothing.
    void AttachToBarline(CBarlineChunk* barline);
    // Leaves the barline's list and forgets it; with destroy the jump then destroys itself and the caller
    // must not use it afterwards.
    void DetachFromBarline(bool destroy);
    // The barline to be linked by a load (importers set it before references are resolved).
    virtual void SetPendingBarlineId(int32_t id);
    int32_t GetPendingBarlineId() const;

    // Undoable changes: recorded when the transaction keeps a history, otherwise applied at once.
    bool SetPositionWithUndo(COperationTransaction* transaction, int32_t positionWord, int32_t xOffset);
    bool SetHiddenWithUndo(COperationTransaction* transaction, bool hidden);
    // Inserts a jump of the own kind, with a new id, the default place and the own hidden flag, on the
    // target; the copy, or null (no target, no transaction, the insertion refused). With a paste map the copy
    // is recorded there for the own id.
    CJumpChunk* CopyToBarline(CBarlineChunk* target, COperationTransaction* transaction,
                              CPasteAssociationsMap* pasteMap = nullptr);

    // Builds the jump's hit record around barlineX + the x offset, taken from the pool and appended to the
    // list; nothing for the text kinds at the start of a printed line and for the signs at its end.
    void BuildHitRect(CChunkHitRectPool& pool, int32_t barlineX, std::vector<int32_t>& hitRects, int32_t unit,
                      bool lineStart, bool lineEnd);

    // A drag moves the jump to the new position word and by the horizontal distance from the handle's x.
    void HandleEditAction(CChunkPlacement* placement, int32_t x, int32_t verticalValue,
                          COperationTransaction* transaction) override;
    // One handle at the barline's x (the anchor of the item) and the jump's position word.
    void PlaceInStaffLine(CChunkPlacementPool& pool, std::vector<int32_t>& placements,
                          const CChunkHitRect* item) override;
    // Records the place and the shown state, then the deletion, so that undo restores both; without a
    // history the jump is destroyed at once. False for a jump without a barline.
    bool DeleteWithUndo(COperationTransaction* transaction, int32_t flag) override;
    // Group deletion with no tool or a jump tool, insertion of any symbol without a tool, bit 0 of extra.
    bool MatchesCommand(const CChunkHitRect* area, uint32_t mode, uint32_t command,
                        uint32_t extra) const override;
    uint32_t GetPaletteCommandId() const override { return GetKindCommandId(m_kind); }
    // Draws the symbol at its hit record's anchor x and its position word, in the colours of its state.
    bool Draw(CScorePainter& painter, const CChunkHitRect* item, uint32_t flags, int32_t extra) override;

    // Record body: kind (u8), barline id, x offset, position word, hidden flag.
    void WriteBody(CZudWriter& writer, bool selectionOnly) override;
    void Read(CZudReader& reader) override;
    // Row 0: the barline's id.
    void PrepareReferences() override;
    // The barline links the jump when it resolves its own jump ids, so that both records must agree.
    void ResolveReference(CScoreObject* object) override;

private:
    CBarlineChunk* m_barline = nullptr;
    int32_t m_kind;
    int32_t m_positionWord = kDefaultPositionWord;
    int32_t m_xOffset = 0;
};

#pragma once

#include <cstdint>
#include <vector>

#include "score/model/DurationChunk.h"

class CChunkHitRectPool;

// A rest (tag 'rest') in a voice slot of a vertical event: a duration chunk with a vertical position. Rests
// hold no note heads and are never beamed.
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

    // Rests are never beamed: false, nothing stored.
    bool SetBeam(CBeamChunkData* /*beam*/) override { return false; }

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
    // Moves the rest by the number of staff steps, with undo.
    void ShiftPitchWithUndo(COperationTransaction* transaction, int32_t steps);

    // Vertical extent in 1/256 staff step around the position, by note value (the glyph's reach).
    int32_t GetUpperBound() const override;
    int32_t GetLowerBound() const override;
    // Width in quarters of the displaced-head width: the note value's base width plus the column shift.
    int32_t GetColumnWidth() const;
    static int32_t GetBaseColumnWidth(int noteValue);
    int32_t GetTopNotePosition() const { return m_positionWord; }
    int32_t GetBottomNotePosition() const { return m_positionWord; }
    // The selector bits of the position word name the staff above, the staff below or the own staff.
    bool IsOnUpperStaff() const;
    bool IsOnLowerStaff() const;
    bool IsOnOwnStaff() const;

    // Creates the rest's hit areas on a staff line (head width, and the x offset of the measure on the line)
    // and appends their indices to the list; the rest's area grows the parent area (the vertical event's,
    // named by its index in the pool; -1 for none). On a tablature staff one area spans the string lines and
    // five steps beyond them (above for voice 0, else below). Otherwise the area spans the rest's column
    // between its bounds, one column further left for a whole rest alone in its event, with an area above
    // (kAreaAbove) or below (kAreaBelow) for a fermata.
    void LayoutHorizontally(CChunkHitRectPool& pool, int32_t parentIndex, int32_t headWidth, int32_t xOffset,
                            std::vector<int32_t>& hitRects) override;
    // The rest glyph at its position, its dots right of its area and its fermata over the area's middle,
    // with the selection, hidden and voice colours. Nothing for the fermata areas (drawn with the main
    // area) or on a tablature staff, whose rhythm marks come with the tablature chords.
    bool Draw(CScorePainter& painter, const CChunkHitRect* item, uint32_t flags, int32_t extra) override;
    // Off tablature staves one handle at the middle of the rest's area on its position.
    void PlaceInStaffLine(CChunkPlacementPool& pool, std::vector<int32_t>& placements,
                          const CChunkHitRect* item) override;
    // A vertical drag of the rest's handle moves it to the dragged staff position.
    void HandleEditAction(CChunkPlacement* placement, int32_t x, int32_t verticalValue,
                          COperationTransaction* transaction) override;

    // Palette: with a filter asking for the area above (below) the fermata tool when the fermata stands
    // there, else 0; otherwise the rest tool of the note value. The second id is the dots tool.
    uint32_t GetPaletteCommandId(int32_t filter) const;
    uint32_t GetPaletteCommandId() const override { return GetPaletteCommandId(0); }
    uint32_t GetSecondCommandId(int32_t filter) const override;
    bool MatchesCommand(const CChunkHitRect* area, uint32_t mode, uint32_t command,
                        uint32_t extra) const override;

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

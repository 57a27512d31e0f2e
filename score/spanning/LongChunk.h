#pragma once

#include <cstdint>

#include "score/model/MeasureChunk.h"

class CChunkHitRect;
class CLongChunkData;
class CPart;

// One visual piece of a spanning symbol (tag stem + '~'): the stretch of the symbol inside one measure. The
// data object makes and removes its pieces from the markers (CLongChunkData::RebuildPieces); the measure
// owns each piece in its chunk list. Pieces are never saved.
//
// Horizontal values are layout units relative to the left edge of the piece's measure: the piece runs from
// start x to end x; the lengths before and after are the extents of all pieces before and after it, so that
// the symbol can be drawn along its whole span however it is cut into pieces.
class CLongChunk : public CMeasureChunk {
public:
    // The position fraction of every piece: its place comes from start x and end x.
    static constexpr int32_t kPiecePosition = 0x7fff;

    CLongChunk(uint32_t tag, int32_t id, CLongChunkData* data);
    // Leaves its data object's list of pieces.
    ~CLongChunk() override;

    virtual CLongChunkData* GetData() const { return m_data; }
    // The data object the layout asks for the start and end indents.
    virtual CLongChunkData* GetLayoutData() const { return GetData(); }
    // The first / last element of the data object's piece list.
    virtual bool IsFirstPiece() const;
    virtual bool IsLastPiece() const;

    int32_t GetStartX() const { return m_startX; }
    int32_t GetEndX() const { return m_endX; }
    void SetExtent(int32_t startX, int32_t endX) {
        m_startX = startX;
        m_endX = endX;
    }
    void SetRunningLengths(int32_t before, int32_t after) {
        m_lengthBefore = before;
        m_lengthAfter = after;
    }
    int32_t GetRawLengthBefore() const { return m_lengthBefore; }
    int32_t GetRawLengthAfter() const { return m_lengthAfter; }
    // The length before, less the data's start indent unless this is the first piece; the length after, plus
    // the data's end indent unless this is the last piece.
    int32_t GetLengthBefore(int32_t staffSize) const;
    int32_t GetLengthAfter(int32_t staffSize) const;
    // The data's start indent for the first piece and its end indent for the last piece; 0 otherwise.
    int32_t GetPieceStartIndent(int32_t staffSize) const;
    int32_t GetPieceEndIndent(int32_t staffSize) const;
    // The part that owns the piece's measure, or null.
    CPart* GetPart() const;

    // Where a piece draws on its staff line: its visible stretch (the hit record's left and right) and the
    // whole symbol's virtual span around it (left less the length before, right plus the length after), so
    // that each piece draws its part of one continuous symbol however the symbol is cut into pieces.
    struct SDrawSpan {
        int32_t left = 0;
        int32_t right = 0;
        int32_t start = 0;
        int32_t end = 0;
    };
    SDrawSpan GetDrawSpan(const CChunkHitRect& item) const;

    // Hidden exactly when the data object is.
    bool IsHidden() const override;
    void SetHidden(bool hidden) override;
    // Selection and deletion treat all pieces as the one symbol.
    int32_t GetSymbolId() const override;
    bool IsLongChunk() const override { return true; }
    void SetVoiceWithUndo(COperationTransaction* transaction, int32_t voice) override;
    // Pieces are never written.
    void Save(CZudWriter& writer, bool selectionOnly) override;

private:
    // The data object clears the link when it lets the piece go.
    friend class CLongChunkData;

    CLongChunkData* m_data;
    int32_t m_startX = 0;
    int32_t m_endX = 0;
    int32_t m_lengthBefore = 0;
    int32_t m_lengthAfter = 0;
};

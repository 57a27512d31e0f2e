#pragma once

#include <cstdint>
#include <vector>

#include "score/layout/LayoutRect.h"

class CChunk;
class CChunkHitRectPool;
class CChunkPlacementPool;
class CScorePainter;
class CStaffLine;

// One rectangle of one drawn symbol on a staff line: an entry of the staff line's draw and hit-test lists and
// the anchor of the symbol's nudge handles. Records live only inside the score's CChunkHitRectPool; a record
// whose pool field is null is free.
class CChunkHitRect {
public:
    // Flags that name the staff-line list holding the record.
    static constexpr int32_t kFlagLyricItem = 0x10;
    static constexpr int32_t kFlagSystemItem = 0x20;

    // Binds a record just taken from its pool: staff line, chunk, flags and value cleared, pool and index
    // stored. The rectangle and the two extra words keep what they held.
    void Init(CChunkHitRectPool* pool, int32_t index);
    void ClearPool() { m_pool = nullptr; }

    // Stores the rectangle with its corners in order (smaller x and smaller y first), the anchor and the
    // chunk, without telling the chunk (overlay marks and records whose chunk keeps no list). Returns the
    // anchor.
    int32_t SetRect(CChunk* chunk, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t anchor);
    // As SetRect, and a chunk that is not null records the hit record in its list (CChunk::AttachHitRect).
    void Set(CChunk* chunk, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t anchor);
    // Stores the chunk; one that is not null records the hit record the same way. Null only clears the link.
    void SetChunk(CChunk* chunk);
    // Makes the record free: the chunk forgets it (CChunk::DetachHitRect without release), the staff line
    // drops the index from its lists, the staff line link is dropped and the pool field cleared. The pool
    // takes the index back on its own Release.
    void Release();
    // As Release without telling the chunk (overlay marks, whose chunk keeps no list).
    void Unlink();

    // Draws the chunk as this record places it, with flags plus 0x1 for a selected, 0x2 for a highlighted
    // and 0x10 for a hidden chunk. False without drawing when the painter finds the record outside the clip
    // (null: no clip), without a chunk, or for a metronome mark that is not displayed; else the chunk's Draw.
    bool Draw(CScorePainter& painter, uint32_t flags, const tagLayoutRect* clip, int32_t extra) const;
    // Lets a vertical event draw its lyric syllables for this record; previous and next are the neighbouring
    // records of the lyric list (null at its ends).
    void DrawLyric(CScorePainter& painter, const CChunkHitRect* previous, const CChunkHitRect* next) const;
    // Redraws every hit record of the chunk, each on its own staff line, with the full-strength flag 0x8
    // where the record lies on staffLine (every record when staffLine is null) and without it elsewhere; the
    // painter's current staff line is restored afterwards.
    void DrawChunk(CScorePainter& painter, const CStaffLine* staffLine, uint32_t flags, int32_t extra) const;
    void Highlight() const;
    void Unhighlight() const;
    // The chunk's MatchesCommand for this record; false without a chunk.
    bool MatchesFilter(uint32_t mode, uint32_t command, uint32_t extra) const;
    // Lets the chunk build its nudge handles for this record into the list: only for a record on a staff
    // line, and never for a barline on an ossia staff.
    void BuildHandles(CChunkPlacementPool& pool, std::vector<int32_t>& handles) const;
    // The line spacing of the record's staff line (0 without one): the size the chunks draw at.
    int32_t GetStaffSize() const;

    CChunkHitRectPool* GetPool() const { return m_pool; }
    int32_t GetIndex() const { return m_index; }

    // Left and right edges in layout units from the staff line's left edge; x1 <= x2.
    int32_t GetX1() const { return m_x1; }
    int32_t GetX2() const { return m_x2; }
    // Lower and upper bounds as fine position codes; y1 <= y2.
    int32_t GetY1() const { return m_y1; }
    int32_t GetY2() const { return m_y2; }
    CStaffLine* GetStaffLine() const { return m_staffLine; }
    void SetStaffLine(CStaffLine* staffLine) { m_staffLine = staffLine; }
    CChunk* GetChunk() const { return m_chunk; }
    // The x at which the symbol builders draw the symbol.
    int32_t GetAnchor() const { return m_anchor; }
    int32_t GetFlags() const { return m_flags; }
    void SetFlags(int32_t flags) { m_flags = flags; }
    void AddFlags(int32_t flags) { m_flags |= flags; }
    int32_t GetValue() const { return m_value; }
    void SetValue(int32_t value) { m_value = value; }
    int32_t GetExtra1() const { return m_extra1; }
    int32_t GetExtra2() const { return m_extra2; }
    void SetExtras(int32_t extra1, int32_t extra2) {
        m_extra1 = extra1;
        m_extra2 = extra2;
    }

    // True when the rectangle's vertical centre lies below y.
    bool IsCentreBelow(int32_t y) const;

    // The staff line's rectangle selection test: true when the item's centre lies within the area widened on
    // each side by half the item's extent (integer halves, bounds inclusive). The area may be given with its
    // corners either way round.
    static bool RectsOverlap(const tagLayoutRect& area, const CChunkHitRect& item);
    // The same test for a box given as a rectangle (corners either way round).
    static bool RectsOverlap(const tagLayoutRect& area, const tagLayoutRect& box);

private:
    int32_t m_x1 = 0;
    int32_t m_y1 = 0;
    int32_t m_x2 = 0;
    int32_t m_y2 = 0;
    CStaffLine* m_staffLine = nullptr;
    CChunk* m_chunk = nullptr;
    CChunkHitRectPool* m_pool = nullptr;
    int32_t m_index = -1;
    int32_t m_anchor = 0;
    int32_t m_flags = 0;
    int32_t m_value = 0;
    int32_t m_extra1 = 0;
    int32_t m_extra2 = 0;
};

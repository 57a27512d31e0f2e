#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "score/model/ScoreObject.h"

class CChunkHitRect;
class CChunkHitRectPool;
class CChunkPlacement;
class CChunkPlacementPool;
class CDurationChunk;
class COperationTransaction;
class CScorePainter;
class CStaffLine;
class CZudWriter;

// Where a chunk stands on one staff line: its box (x from the line's start, where the line's first measure
// begins, and vertical bounds as fine position codes, bottom <= top) and the x its symbol is drawn at.
struct tagChunkLayoutEntry {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    int32_t x = 0;
};

// Base of every symbol of a score: the chunks that sit in a measure and the objects they own in turn (the
// chords and rests of a vertical event, the note heads of a chord). It gives the layout, the painter, the
// editor and the file code one interface to every symbol: the hidden flag, the links to the layout's
// placement (nudge handle) and hit records, editing, the palette command ids and saving.
//
// The layout records live in the score-wide pools and are named by index; the chunk keeps the indices of its
// own records so that it can give them back when it dies, and the layout never keeps a record that names a
// dead chunk.
class CChunk : public CScoreObject {
public:
    CChunk(uint32_t tag, int32_t id) : CScoreObject(tag, id) {}
    CChunk(const CChunk&) = delete;
    CChunk& operator=(const CChunk&) = delete;
    // Detaches and releases every hit record and every placement record of the chunk.
    ~CChunk() override;

    // Hidden symbols stay in the score and are drawn in the hidden style.
    virtual bool IsHidden() const { return m_hidden; }
    virtual void SetHidden(bool hidden) { m_hidden = hidden; }
    // The id of the symbol the chunk belongs to: its own (a piece of a spanning symbol answers its data
    // object's id).
    virtual int32_t GetSymbolId() const { return GetId(); }

    // Placement records (nudge handles). AttachPlacement is called by CChunkPlacement::Set: the chunk
    // remembers the pool and appends the index. DetachPlacement forgets the index; with release it also
    // unlinks the record and gives it back to its pool.
    virtual void AttachPlacement(CChunkPlacementPool* pool, int32_t index);
    virtual void DetachPlacement(int32_t index, bool release);
    // Applies a drag of one of the chunk's placement records to the horizontal value x and the vertical value
    // (a fine position code); nothing here.
    virtual void HandleEditAction(CChunkPlacement* placement, int32_t x, int32_t verticalValue,
                                  COperationTransaction* transaction);
    // Creates the chunk's placement records for the hit record item on its staff line and appends their
    // indices to the list; nothing here.
    virtual void PlaceInStaffLine(CChunkPlacementPool& pool, std::vector<int32_t>& placements,
                                  const CChunkHitRect* item);
    // Draws the symbol as the hit record item places it on the painter's current staff line, with the draw
    // state flags (selected 0x1, highlighted 0x2, hidden 0x10, ...); true when something was drawn. Nothing
    // here: the symbol classes draw themselves.
    virtual bool Draw(CScorePainter& painter, const CChunkHitRect* item, uint32_t flags, int32_t extra);
    // Draws the lyric syllables of the symbol for the hit record item; previous and next are the neighbouring
    // records of the staff line's lyric list (null at its ends), so that hyphens and extenders can join them.
    // Nothing here.
    virtual void DrawLyric(CScorePainter& painter, const CChunkHitRect* item, const CChunkHitRect* previous,
                           const CChunkHitRect* next);
    // Deletes the symbol, with undo when the transaction keeps a history; true when handled. The chunk may be
    // destroyed by the call. False here.
    virtual bool DeleteWithUndo(COperationTransaction* transaction, int32_t flag);

    // Hit records. AttachHitRect is called by CChunkHitRect::Set: the chunk remembers the pool and appends
    // the index. DetachHitRect, when the index is the chunk's, forgets it and clears the record's chunk link;
    // with release it also gives the record back to its pool. ClearHitRects forgets every index without
    // touching the records.
    virtual void DetachHitRect(int32_t index, bool release);
    virtual void ClearHitRects() { m_hitRects.clear(); }
    virtual void AttachHitRect(CChunkHitRectPool* pool, int32_t index);

    virtual void SetVoiceWithUndo(COperationTransaction* transaction, int32_t voice);
    // Whether the symbol has what it needs to exist (a chord needs note heads, a vertical event voices).
    virtual bool HasContent() const { return true; }
    // Voice 0..3 of voiced chunks; -1 for the others.
    virtual int32_t GetVoice() const { return -1; }
    // The child object with that persistent id that this chunk owns directly (a chord or rest of a vertical
    // event, a note head of a chord), or null. Edit operations walk down to their target through it.
    virtual CChunk* FindChildById(int32_t /*id*/) { return nullptr; }
    // This chunk as a chord or rest, or null: the MIDI build asks it of every chunk of every measure, and a
    // virtual call costs far less than a cast that fails through the class hierarchy.
    virtual CDurationChunk* AsDuration() { return nullptr; }

    // Palette filters. MatchesCommand tells whether a palette tool applies to the symbol as shown by the hit
    // record area: mode is the palette manager's tool-mode word (0x10 insert, 0x40 delete by group, 0x100
    // select, 0x100000 properties...), command a palette command id (16400..16573, 0 for no particular tool),
    // bit 0 of extra makes most symbols match. The command ids name the symbol and its variants (second,
    // grace, dots and head ids for the classes that have them; 0 where a class has none).
    virtual bool MatchesCommand(const CChunkHitRect* area, uint32_t mode, uint32_t command,
                                uint32_t extra) const;
    virtual uint32_t GetPaletteCommandId() const { return 0; }
    virtual uint32_t GetSecondCommandId(int32_t value) const;
    virtual uint32_t GetGraceCommandId(int32_t value) const;
    virtual uint32_t GetDotsCommandId(int32_t value) const;
    virtual uint32_t GetHeadCommandId(int32_t value) const;
    virtual bool IsSimpleSymbol() const { return false; }
    // Whether a drag keeps the symbol inside its own measure.
    virtual bool IsConfinedToMeasure() const { return false; }

    // Writes the chunk's record (tag, id, body) and then the records of the children it owns. With
    // selectionOnly the records of owned children are limited to those in the selection.
    virtual void Save(CZudWriter& writer, bool selectionOnly);
    // The records of owned children after the own record; nothing here.
    virtual void SaveExtraRecords(CZudWriter& writer, bool selectionOnly);
    // Sizes the pending-reference table for the class: three empty rows here.
    virtual void PrepareReferences();
    virtual bool IsSelectedForEdit() const { return IsSelected(); }
    // True for the start and end markers of spanning symbols.
    virtual bool IsLongChunkEnd() const { return false; }
    // Writes the record body; nothing here.
    virtual void WriteBody(CZudWriter& writer, bool selectionOnly);

    // Reads the record body: here only the pending-reference table is prepared.
    void Read(CZudReader& reader) override;

    // The attached records, in attach order, and their pools (null before the first attach).
    const std::vector<int32_t>& GetHitRects() const { return m_hitRects; }
    const std::vector<int32_t>& GetPlacements() const { return m_placements; }
    CChunkHitRectPool* GetHitRectPool() const { return m_hitRectPool; }
    CChunkPlacementPool* GetPlacementPool() const { return m_placementPool; }
    // The first attached hit record, or null.
    CChunkHitRect* GetFirstHitRect() const;
    // The attached hit record that lies on the staff line (the first one when staffLine is null), or null.
    CChunkHitRect* FindHitRect(const CStaffLine* staffLine) const;
    // The chunk's layout entry on the staff line: its first hit record there, else its first nudge handle
    // there (a box of one point); false, entry untouched, when it has neither.
    bool FindPlacement(const CStaffLine* staffLine, tagChunkLayoutEntry& entry) const;

private:
    std::vector<int32_t> m_hitRects;
    std::vector<int32_t> m_placements;
    bool m_hidden = false;
    CChunkHitRectPool* m_hitRectPool = nullptr;
    CChunkPlacementPool* m_placementPool = nullptr;
};

// Appends two characters for a note value to a text (the rhythm-pattern keys of tuplets and staves): the
// letter at the value code's place in the alphabet, capital for notes and small for rests (code 1 gives 'A'
// or 'a'), then the number of dots as a decimal digit. The code is taken in 1..9 and the dots in 0..6.
void AppendDurationCode(std::string& text, bool isRest, int32_t valueCode, int32_t dots);

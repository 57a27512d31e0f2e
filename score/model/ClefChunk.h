#pragma once

#include <cstdint>
#include <vector>

#include "score/model/MeasureChunk.h"

class CMeasure;
class COperationTransaction;
class CVeBaseChunk;
class CZudReader;
class CZudWriter;

// A clef at a position fraction inside a measure: the clef that opens a staff, or a clef change later in a
// measure. Besides its kind it knows the measures whose staff starts or ends under it and the vertical events
// whose pitches it decides (both kept by those objects through the calls below), and a tablature clef carries
// the tuning of its strings. It converts between staff position words and diatonic step numbers for the
// pitches of note heads, chords, key signatures and tablature.
//
// Position words are 0x8000 + staff step (step 0 = the bottom line). A diatonic index is 7 × octave + step
// (step 0 = C), middle C (MIDI 60) = 35, so index / 7 is the octave in MIDI numbering (C4 -> 5).
class CClefChunk : public CMeasureChunk {
public:
    static constexpr uint32_t kTag = MakeTag("clef");

    enum Kind : int32_t {
        KindTreble = 1,
        KindBass = 2,
        KindMezzoSoprano = 3,
        KindAlto = 4,
        KindTenor = 5,
        KindTrebleOctaveUp = 6,
        KindTrebleOctaveDown = 7,
        KindBassOctaveUp = 8,
        KindBassOctaveDown = 9,
        KindPercussion = 10,
        KindTablature = 11
    };

    // A detached kind-1 clef with empty lists and no string pitches.
    explicit CClefChunk(int32_t id);
    // Every measure that starts or ends with the clef, and every event that has it in force, loses it.
    ~CClefChunk() override;

    // The process-wide clef of kind 1 that serves every measure and event without a clef of its own. It
    // never joins a measure and nothing registers with it.
    static const CClefChunk& GetDefaultClef();

    // The kind as stored (and saved). Lookups in the clef tables use GetLookupKind.
    int32_t GetKind() const { return m_kind; }
    // Stores the kind, nothing else (the kind-change operation relinks the staff after it). The record keeps
    // the kind in one byte: a value outside 0..255 is stored as 1.
    void SetKind(int32_t kind);
    // Stores the kind at once when the transaction keeps no history, else records the change.
    bool SetKindWithUndo(COperationTransaction* transaction, int32_t kind);
    // The kind used for every table lookup: the stored kind when it is 1 to 11, else 1 (a damaged or unknown
    // kind behaves as a treble clef).
    int32_t GetLookupKind() const { return LookupKind(m_kind); }
    static int32_t LookupKind(int32_t kind);
    bool IsPercussion() const { return m_kind == KindPercussion; }
    bool IsTablature() const { return m_kind == KindTablature; }

    // Position word of middle C for a clef kind (0x8000 + step); 0 for the percussion and tablature clefs,
    // whose callers skip the conversions below.
    static int32_t GetMiddleCWord(int32_t kind);
    // The diatonic index of a position word under this clef: the word without its staff-selector bits, minus
    // the middle-C word, plus 35. The bottom line is 37 (E4) under a treble clef and 25 (G2) under a bass
    // clef.
    int32_t GetDiatonicIndex(int32_t word) const;
    // The position word of a step (0 = C ... 6 = B, taken modulo 7) in an octave (MIDI numbering, C4 -> 5).
    int32_t GetPositionOfStep(int32_t step, int32_t octave) const;
    // Width of the clef for a note-head width: 7/2 of it for a full clef, 7/4 for a small (change) clef.
    static int32_t GetClefWidth(int32_t headWidth, bool small);
    // The glyph the painter draws for a kind, and the staff step it stands on.
    static int32_t GetGlyph(int32_t kind);
    static int32_t GetDrawStep(int32_t kind);

    // Tablature tuning: MIDI pitch per string, lowest string first; empty for an ordinary clef.
    const std::vector<int32_t>& GetTabStringPitches() const { return m_stringPitches; }
    // Grows the list to index + 1 entries (new entries 0) when it is shorter, then stores the pitch. The
    // list holds at most kMaxStrings entries (the record counts them in one byte) and a pitch is kept in the
    // byte range 0..255 it is saved in; an index outside 0..kMaxStrings-1 stores nothing.
    void SetTabStringPitch(int32_t index, int32_t pitch);
    bool SetTabStringPitchWithUndo(COperationTransaction* transaction, int32_t index, int32_t pitch);
    // Cuts the tuning back to count strings (undoing a change that extended it); nothing when it is not
    // longer.
    void TruncateTabStringPitches(int32_t count);
    // The clef's own pitch for the string when it has one, else the default tuning for the line count of the
    // clef's measure (5 lines without a measure).
    int32_t GetTabStringPitch(int32_t index) const;
    static constexpr int32_t kMaxStrings = 255;

    // Measures whose start (or end) clef this is, sorted by the index of their system; equal indices keep
    // their order of insertion. CMeasure::SetStartClef and SetEndClef keep these lists.
    const std::vector<CMeasure*>& GetStartingMeasures() const { return m_startingMeasures; }
    const std::vector<CMeasure*>& GetEndingMeasures() const { return m_endingMeasures; }
    // Inserts the measure into the ending list (asEnd) or the starting list after every entry whose system
    // index is not larger. A measure already in the list is not entered twice.
    void AttachMeasure(CMeasure* measure, bool asEnd);
    void DetachMeasure(CMeasure* measure, bool asEnd);
    // Stable sort of a measure list by the index of each measure's system (key signatures use it too).
    static void SortMeasuresBySystem(std::vector<CMeasure*>& measures);

    // Vertical and visiting events whose clef in force this is; CVeBaseChunk::SetClef keeps the list.
    const std::vector<CVeBaseChunk*>& GetEvents() const { return m_events; }
    void AddEvent(CVeBaseChunk* event);
    void RemoveEvent(CVeBaseChunk* event);

    // Chunk behaviour.
    // Forgets every measure and event link (both sides), then attaches as any measure chunk does.
    bool AttachToMeasure(CMeasure* measure) override;
    // A clef that does not stand at position 0 never goes below position 1: a change clef never reaches the
    // start of the measure.
    void SetPositionWithUndo(COperationTransaction* transaction, int32_t position) override;
    // Keeps the clef clear of its neighbours in the measure (the nearest vertical event and clef before or
    // after it) by the head column and a quarter of it again.
    bool CheckPosition(int32_t position, int32_t& adjusted) const override;
    // The hit record of a clef that does not open a staff line (see the flags form).
    void BuildHitRects(CChunkHitRectPool& pool, int32_t x, int32_t headWidth,
                       std::vector<int32_t>& hitRects) override;
    // The hit record from step 9 down to step -1: with flags bit 0x1 (the clef at the start of a staff line)
    // at x and full width; otherwise at the clef's own place in its measure plus x and small, and nothing for
    // a clef at position 0 when flags bit 0x2 is set. The record's flags are the given ones.
    void BuildHitRects(CChunkHitRectPool& pool, int32_t x, int32_t headWidth, std::vector<int32_t>& hitRects,
                       int32_t flags);
    // One drag handle on the middle line at the record's anchor, unless the record is a line-start clef
    // (flags bit 0x1), which stays where the line puts it.
    void PlaceInStaffLine(CChunkPlacementPool& pool, std::vector<int32_t>& placements,
                          const CChunkHitRect* item) override;
    // Inserts a copy with a new id at the own position plus the offset (in the following measures of the
    // staff when it runs past the end; nothing past the last) and gives it the own kind and tuning, with
    // undo; the paste map records the copy under the own id.
    void PasteCopy(CMeasure* target, COperationTransaction* transaction, PasteMap& pasteMap, int32_t reserved,
                   int32_t positionOffset) override;
    bool UpdateInSelection() override;
    uint32_t GetPaletteCommandId() const override;
    // A tablature clef with string pitches names each string's note at its line; every other clef draws its
    // glyph on its step at the record's left x, small unless the record opens a staff line (flags bit 0x1).
    bool Draw(CScorePainter& painter, const CChunkHitRect* item, uint32_t flags, int32_t extra) override;
    bool MatchesCommand(const CChunkHitRect* area, uint32_t mode, uint32_t command,
                        uint32_t extra) const override;
    bool DeleteWithUndo(COperationTransaction* transaction, int32_t flag) override;
    void Read(CZudReader& reader) override;
    void WriteBody(CZudWriter& writer, bool selectionOnly) override;

    // First stream version whose clef records carry the string pitches.
    static constexpr uint16_t kFirstVersionWithStrings = 585;

private:
    // Forgets every measure and event link (the clef is moving to another measure or dying).
    void ReleaseLinks();

    std::vector<CMeasure*> m_startingMeasures;
    std::vector<CMeasure*> m_endingMeasures;
    std::vector<CVeBaseChunk*> m_events;
    int32_t m_kind = KindTreble;
    std::vector<int32_t> m_stringPitches;
};

// Records the insertion of a kind-1 clef with the id at the position of the measure (the operation attaches
// it and relinks the staff's clefs) and returns the measure's chunk with that id, or null when there is none.
// Callers set the kind afterwards with SetKindWithUndo.
CClefChunk* InsertClefChunk(COperationTransaction* transaction, CMeasure* measure, int32_t position,
                            int32_t id);

#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "score/model/NoteHolderChunk.h"
#include "score/model/StemArticulations.h"

class CChunkHitRectPool;
class CTabulatureNoteChunk;

// A chord on a tablature staff (tag 'tstm'): a duration chunk whose notes are fret numbers on string lines.
// It owns its fret numbers in the order they were entered (by id, so that undo puts one back in its place; a
// loaded chord keeps its stored order). It can be beamed, and its rhythm mark (value and dots) is drawn
// above the staff for voice 0 and below it for the other voices. It keeps the articulation record of the
// chord it was converted from, so that converting the staff back gives the chord its markings again.
//
// Record body: the duration-chunk body, the fret-number ids (u16 count, u32 each, list order), then the beam
// (u16 count 1 and its id when beamed, else count 0; read from version 579 on, always written), then the
// articulation record (15 bytes as a chord stores it, always written; a record that ends before it keeps
// the default record, and readers that predate it stop at the record's length). The fret numbers' own
// records follow the chord's.
class CTabulatureStemChunk : public CNoteHolderChunk<CTabulatureNoteChunk> {
public:
    static constexpr uint32_t kTag = MakeTag("tstm");
    static constexpr uint32_t kLabelDeleteNote = 44011;
    // Rows of the pending-reference table: the beam id and the fret-number ids.
    static constexpr int kBeamRow = 1;
    static constexpr int kNoteRow = 2;
    // First stream version whose tablature-chord records carry the beam list.
    static constexpr uint16_t kFirstVersionWithBeam = 579;
    // No fret number with a fret other than 0.
    static constexpr int32_t kNoFret = 0x7fffffff;
    // Deletion flag: the user deletes the chord or one of its fret numbers through its own main hit area, so
    // that removing the last fret number takes the chord along and the last voice the event. Deletions made
    // by the code pass 0 and remove only the chunk itself.
    static constexpr int32_t kDeleteFromOwnArea = 0x10000;
    // Program preference "Print note values" of the tablature preferences.
    static constexpr int32_t kPreferencePrintNoteValues = 72;

    CTabulatureStemChunk(int32_t id, int noteValue = kQuarter, int dots = 0);
    ~CTabulatureStemChunk() override;

    // The tablature chord in the voice slot (0..3) of the event: a chunk already there is given back
    // unchanged unless it is a rest, which is deleted with undo first. Otherwise a new tablature chord with a
    // new id is inserted (recorded when the transaction keeps a history; without a transaction the id comes
    // from the document's counter); voice -1 lets the event choose its first free slot. Null when the event
    // refused it.
    static CDurationChunk* InsertTabulatureStemChunk(COperationTransaction* transaction,
                                                     CVerticalEventChunk* event, int32_t voice,
                                                     int32_t noteValue);

    // ---- Fret numbers
    CTabulatureNoteChunk* GetFirstNote() const;
    CTabulatureNoteChunk* GetLastNote() const;
    // Creates a fret number with the id and makes it join the chord.
    CTabulatureNoteChunk* CreateNote(int32_t id);
    // Takes the fret number into the list before the first one with a greater id (linking it first when
    // needed); the chord owns it from then on.
    bool AddNote(CTabulatureNoteChunk* note);
    // A fret number of the chord on the string (compared as every lookup takes it: the effective string).
    bool HasNoteOnString(int32_t string) const { return FindNoteOnString(string) != nullptr; }
    CTabulatureNoteChunk* FindNoteOnString(int32_t string) const;
    // The smallest fret other than 0; kNoFret when there is none.
    int32_t GetLowestFret() const;
    // Appends every fret number.
    void CollectNotes(std::vector<CTabulatureNoteChunk*>& list) const;
    void RefreshNotePitches() override;

    // ---- Articulations
    // The record the chord carries for a conversion back to standard notation; it is neither drawn nor
    // played on the tablature staff.
    const CStemArticulations& GetArticulations() const { return m_articulations; }
    // Stores the record; a changed record recreates the chord's articulation groups.
    void SetArticulations(const CStemArticulations& articulations);
    // Records the change (directly without a history).
    void SetArticulationsWithUndo(COperationTransaction* transaction,
                                  const CStemArticulations& articulations);

    // ---- Merging
    // Takes over the other chord's fret numbers whose strings are still free here, the other's note value
    // when it is shorter than the own, and its beam when this chord is unbeamed; all with undo.
    void MergeChordInto(COperationTransaction* transaction, CTabulatureStemChunk* other);

    // ---- Extent and layout
    // The measure's string lines: the lowest and the highest as own-staff words; × 256 for the bounds.
    int32_t GetBottomNotePosition() const;
    int32_t GetTopNotePosition() const;
    int32_t GetUpperBound() const override;
    int32_t GetLowerBound() const override;
    bool IsOnUpperStaff() const { return false; }
    bool IsOnLowerStaff() const { return false; }
    bool IsOnOwnStaff() const { return true; }
    // Voice 1 is drawn with its mark below the staff, as a stem pointing down.
    bool IsStemDown() const override { return GetVoice() == 1; }
    // The event's x, plus half the head width unless the stem points down; −1 takes the measure's line
    // spacing as the head width.
    int32_t GetX(int32_t headWidth) const;
    // The chord's area (its rhythm mark above the staff for voice 0, below it for the others, 9/16 of the
    // head width either side of x = event x + offset) joins the list and grows the parent area (the event's,
    // named by its index in the pool; −1 for none); then every fret number lays out its own area.
    void LayoutHorizontally(CChunkHitRectPool& pool, int32_t parentIndex, int32_t headWidth, int32_t xOffset,
                            std::vector<int32_t>& hitRects) override;
    // The beam sorts its chords again after the owner moved.
    void UpdateBeamAndLayout() override;
    // With the hit record of the chord's area: the rhythm mark (value, dots; a chord of a beam of more than
    // one chord as a quarter, the beam supplying the flags) when the program preference "Print note values"
    // is on, or else in the hidden style on screen when hidden symbols are shown; then, with extra other than
    // 0, every fret number.
    bool Draw(CScorePainter& painter, const CChunkHitRect* item, uint32_t flags, int32_t extra) override;

    // ---- Palette
    uint32_t GetPaletteCommandId() const override;
    uint32_t GetSecondCommandId(int32_t value) const override;
    uint32_t GetGraceCommandId(int32_t value) const override;
    bool MatchesCommand(const CChunkHitRect* area, uint32_t mode, uint32_t command,
                        uint32_t extra) const override;

    // ---- Overrides
    // A copy in the target's voice slot: a tablature chord on a tablature staff, which takes the
    // articulations too and whose fret numbers keep strings and frets, else a chord whose heads sound the
    // same pitches; the copy first takes the layout voice and the dots.
    void PasteCopy(CVerticalEventChunk* target, int32_t voice, COperationTransaction* transaction,
                   PasteMap& pasteMap, int32_t flags) override;
    // Deleted from its own area (kDeleteFromOwnArea in the flag) while its event holds exactly one note in
    // all its voices, the whole event goes. Otherwise in the undo group "Delete note": the chord leaves its
    // beam, with a history its articulations and properties go back to their defaults, every fret number is
    // deleted with undo, then the chord. True.
    bool DeleteWithUndo(COperationTransaction* transaction, int32_t flag) override;

    // ---- Record
    void Read(CZudReader& reader) override;
    // A fret number whose id stands in row 2 and whose own record names this chord joins it (once, and only
    // when no chord has taken it yet); the beam of row 1 takes the chord; the rest goes to the duration
    // chunk.
    void ResolveReference(CScoreObject* object) override;
    void WriteBody(CZudWriter& writer, bool selectionOnly) override;

protected:
    // The fret numbers changed: the event re-arranges its voices.
    void OnNoteListChanged() override;

private:
    CStemArticulations m_articulations;
};

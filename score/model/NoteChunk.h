#pragma once

#include <cstdint>
#include <vector>

#include "score/model/AccidentalTable.h"
#include "score/model/NoteBaseChunk.h"

class CChunkHitRectPool;
class CClefChunk;
class CStemChunk;
class CTieChunkData;
class CGlissChunkData;
class CPasteAssociationsMap;
class CTabulatureStemChunk;
class CZudReader;
class CZudWriter;

// A note head of a chord on a staff (tag 'note'). It keeps its staff position word and its accidental, and
// derives its MIDI pitch from the clef and the accidentals in force at its chord's vertical event on the
// staff its position word names; a head at the end of a tie sounds as the first head of its tie chain. The
// chord (CStemChunk) owns its heads, keeps them sorted by position word and places them left or right of the
// stem; a head only asks its chord to do so when its position or accidental changes.
//
// Position word: 0x8000 + staff step (step 0 = bottom line, 4 = middle line of five) with a staff selector:
// 0x80000 own staff, 0x200000 the staff above, 0x10000 the staff below.
//
// Accidental flags (one byte): 0 none, 0x08 natural, 0x20 flat, 0x30 double flat, 0x80 sharp, 0xC0 double
// sharp; bit 0x04 adds parentheses and makes the accidental cautionary (the pitch then comes from the
// context as if there were none).
//
// Record body: u32 chord id, i32 position word, u8 accidental flags, i8 diatonic index, i8 accidental in
// force, i8 MIDI pitch (read from version 579 on, always written), an int vector of four ids (incoming tie,
// outgoing tie, incoming glissando, outgoing glissando; 0 = none), u8 velocity, u8 head shape, then the
// recognition rectangle (i16 page; unless it is -1, left, right, top, bottom).
class CNoteChunk : public CNoteBaseChunk {
public:
    static constexpr uint32_t kTag = MakeTag("note");

    // Accidental flags.
    static constexpr uint8_t kAccidentalNone = 0x00;
    static constexpr uint8_t kNatural = 0x08;
    static constexpr uint8_t kFlat = 0x20;
    static constexpr uint8_t kDoubleFlat = 0x30;
    static constexpr uint8_t kSharp = 0x80;
    static constexpr uint8_t kDoubleSharp = 0xC0;
    static constexpr uint8_t kParentheses = 0x04;

    // Head shapes 0..5 (0 normal), named by the palette commands 16568..16573.
    static constexpr int32_t kHeadShapeCount = 6;
    // Head side: the head stands left of the chord's note x (1) or is displaced to the right of it (0).
    static constexpr uint8_t kSideLeft = 1;
    static constexpr uint8_t kSideRight = 0;

    // Parameters by index (GetParam, SetParam); 3 is the velocity of the base.
    enum Param : int32_t {
        ParamAccidental = 0,
        ParamPosition = 1,      // SetPosition(word, alone = false): the tie chain follows
        ParamPositionAlone = 2, // SetPosition(word, alone = true)
        ParamVelocity = 3,
        ParamHeadShape = 4
    };

    // Rows of the pending-reference table: the chord id, and the four link ids in record order.
    static constexpr int kStemRow = 0;
    static constexpr int kLinkRow = 1;
    static constexpr int kLinkCount = 4;
    // First stream version whose note records carry the pitch byte.
    static constexpr uint16_t kFirstVersionWithPitch = 579;
    // Hit-area flag of the accidental area: a filter that asks for accidentals.
    static constexpr int32_t kAreaAccidental = 0x100;
    // Undo labels.
    static constexpr uint32_t kLabelDeleteNotehead = 44008;
    static constexpr uint32_t kLabelInsertAccidental = 44046;
    static constexpr uint32_t kLabelInsertTie = 44050;
    static constexpr uint32_t kLabelInsertGlissando = 44079;
    // Preference "Share note heads between voices" (default on).
    static constexpr int32_t kPreferenceShareHeads = 8225;

    // No chord, no ties, head side 1, accidental column 0, head shape 0, velocity 85. The flags are taken as
    // given (see SetAccidentalFlags).
    explicit CNoteChunk(int32_t id, int32_t word = 0, uint8_t flags = kAccidentalNone);
    // Each tie still linked to the head drops it.
    ~CNoteChunk() override;

    // ---- Chord -------------------------------------------------------------------------------------------
    CStemChunk* GetStemChunk() const { return m_stem; }
    CDurationChunk* GetStem() const override;
    // Stores the link when the chunk is a chord ('stem'); anything else clears it.
    void SetStem(CDurationChunk* stem) override;
    bool DeleteFromStem() override;
    // Makes the chord own the head: false when the head already belongs to it (or chord is null). A head
    // still listed by another chord leaves that chord first.
    bool MoveToStem(CStemChunk* chord);
    // Records moving the head to the chord (directly without a history: the old chord gives the head up,
    // then MoveToStem).
    void MoveToStemWithUndo(COperationTransaction* transaction, CStemChunk* chord);
    // Inserts an empty head with a new id into the chord (recorded when the transaction keeps a history),
    // moves it to the word with undo (the tie chain follows) and returns it; null without chord or when the
    // head could not be made.
    static CNoteChunk* InsertNoteChunk(COperationTransaction* transaction, CStemChunk* chord, int32_t word);

    // ---- Position, accidental, shape
    // -----------------------------------------------------------------------
    int32_t GetPositionWord() const { return m_position; }
    // Stores the word and lets the chord re-sort and re-arrange its heads. Unless alone, the heads at the
    // other ends of the incoming and outgoing ties take the same word, and so on along the tie chain.
    void SetPosition(int32_t word, bool alone);
    // Records the move (parameter 2 when alone, else 1), or applies it.
    void SetPositionWithUndo(COperationTransaction* transaction, int32_t word, bool alone);
    uint8_t GetAccidentalFlags() const { return m_accidental; }
    // Stores the flags and lets the chord re-arrange its heads.
    void SetAccidentalFlags(uint8_t flags);
    // In the undo group "Insert accidental": records the flags (or applies them), then gives every head
    // further along the tie chain its own flags again, so that each chord there refreshes.
    void SetAccidentalWithUndo(COperationTransaction* transaction, uint8_t flags);
    int32_t GetHeadShape() const { return m_headShape; }
    // A shape outside 0..5 is stored as 0 (normal).
    void SetHeadShape(int32_t shape);
    void SetHeadShapeWithUndo(COperationTransaction* transaction, int32_t shape);
    // Whether the byte is one of the accidentals above, with or without parentheses.
    static bool IsValidAccidental(uint8_t flags);

    // Layout values written by the chord's layout.
    uint8_t GetHeadSide() const { return m_headSide; }
    void SetHeadSide(uint8_t side) { m_headSide = side; }
    int32_t GetAccidentalColumn() const { return m_accidentalColumn; }
    void SetAccidentalColumn(int32_t column) { m_accidentalColumn = column; }
    // The chord's column shift, plus 4 for a displaced head when the chord has heads on the left side of
    // its stem on some staff.
    int32_t GetHeadColumnShift() const;

    // Vertical extent above and below the head (staff steps) and width (quarters of the displaced-head
    // width) of an accidental; 0, 0, 0 for no accidental and for any byte not in the accidental table.
    static void GetAccidentalExtent(uint8_t flags, int32_t& above, int32_t& below, int32_t& width);

    // ---- Layout on a staff line (NoteChunkLayout.cpp)
    // The head's area, 9/8 of the head width (9/16 in grace chords) on its side of the stem's x and a step
    // above and below its position; with an accidental a second area of the same width ending at the
    // accidental's x, three steps above and below (kAreaAccidental). Both are appended to the list.
    void BuildHeadHitRects(CChunkHitRectPool& pool, int32_t headWidth, int32_t stemX,
                           std::vector<int32_t>& hitRects);
    // The x where the head's accidental ends (its right side) for a chord at the stem's x, on the line.
    int32_t GetAccidentalX(int32_t headWidth, int32_t stemX) const;
    // The head's handle at the middle of its area and its position, unless the area is the accidental's.
    void PlaceInStaffLine(CChunkPlacementPool& pool, std::vector<int32_t>& placements,
                          const CChunkHitRect* item) override;
    // Dragging the head's handle to a fine position code (word << 8). An unselected head takes the word (its
    // tie chain with it), the chord's event gets its visiting event on a neighbouring staff the word names,
    // the pitch cache refreshes and a changed head is previewed. A selected head's drag moves the whole
    // selection, which the score editor does; the head changes nothing then.
    void HandleEditAction(CChunkPlacement* placement, int32_t x, int32_t verticalValue,
                          COperationTransaction* transaction) override;
    // The head with the chord's note value at its side and shape, small in grace chords, and its
    // accidental; nothing for the accidental's own area.
    bool Draw(CScorePainter& painter, const CChunkHitRect* item, uint32_t flags, int32_t extra) override;

    // ---- Pitch
    // ----------------------------------------------------------------------------------------------- The
    // stored diatonic index (7 × octave + step, middle C = 35) and the alteration in force there (-2..2).
    // Reading them first settles the pitch context the head takes them from (its measure's, or that of the
    // staff above or below for a cross-staff head), so they are never stale.
    int32_t GetDiatonicIndex() const;
    int32_t GetAccidentalInForce() const;
    // Computes both from the clef and the accidentals in force at the chord's event: the alteration in force
    // of an unmarked head (no natural) at the end of a tie is that of the head the tie comes from. When the
    // alteration changes, the measure of a head this head ties into (which copies it) is marked.
    void ComputeDiatonicIndex();
    // Unless raw, the pitch of the first head of the tie chain; otherwise ComputePitch with the own word and
    // the own accidental (none when it is parenthesised).
    int32_t GetMidiPitch(bool raw) const override;
    // Gives this head and the heads tied to it the pitch (0..127), spelled in the measure's key, with undo:
    // the position and the accidental to show follow from the key and the accidentals in force. The other
    // heads of the measure keep the pitches they sound; any of them that the new accidentals would change is
    // written anew as well. On a percussion staff the head moves to the lowest position of that drum. The
    // playback note takes the key.
    void SetMidiPitch(int32_t pitch, COperationTransaction* transaction) override;
    // The MIDI pitch of a position word with an accidental kind (the flags without the two low bits; 0 takes
    // the alteration from the accidentals in force): under the percussion clef the drum at that position,
    // under the tablature clef 0, else the step's pitch plus the alteration. 0 for a position below the
    // lowest step; the result is kept within 0..127.
    int32_t ComputePitch(int32_t word, int32_t kind) const;
    // The clef in force for the head's staff (the event's, else the measure's start clef, else the default
    // clef).
    const CClefChunk* GetClef() const;

    // ---- Parameters
    // ------------------------------------------------------------------------------------------
    int32_t GetParam(int32_t index) const override;
    void SetParam(int32_t index, int32_t value) override;

    // ---- Ties
    // --------------------------------------------------------------------------------------------------
    CTieChunkData* GetTie(int32_t index) const override;
    // The head the incoming tie starts from; the head the outgoing tie ends on.
    CNoteBaseChunk* GetTiedFromNote() const override;
    CNoteBaseChunk* GetTiedToNote() const override;
    CNoteChunk* GetTiedFromHead() const;
    CNoteChunk* GetTiedToHead() const;
    // The first head of the tie chain that ends here (this head without incoming tie). A chain that loops
    // back on itself stops before it repeats a head.
    const CNoteChunk* GetTieChainStart() const;
    // Stores the tie as the incoming or outgoing one (the tie keeps its own side).
    void SetTieLink(CTieChunkData* tie, bool incoming);
    // Ties this head to the target head, inside the undo group "Insert tie": the tie is created in this
    // head's staff, both heads are associated, then its visibility and its below flag are set, all with undo
    // when the transaction keeps a history; the staff then refreshes its spanning symbols. Null, with nothing
    // changed, for a target that is not a 'note', when this head already has an outgoing tie or the target an
    // incoming one, when the two heads stand on different position words (a tie joins one pitch), or when
    // this head lies in no staff.
    CTieChunkData* CreateTieWithUndo(COperationTransaction* transaction, CNoteBaseChunk* target, bool hidden,
                                     bool below);
    // The head this one would tie to: in the chord's own voice, then voices 0 to 3, the next chunk of the
    // voice on the staff (later measures included) must be a chord with a head on the same word; of those the
    // earliest (system index, then position) wins. Null when there is none, when it already has an incoming
    // tie, or when it lies more than two systems later.
    CNoteChunk* FindNoteToTieTo() const;
    // No outgoing tie and a head to tie to.
    bool CanTieToNext() const;
    // The head this one would be tied from: in the vertical event just before the chord's (across measures),
    // voices 0 to 3 in order, a chord's head on the same position word without an outgoing tie. Null when
    // there is none.
    CNoteChunk* FindNoteToTieFrom() const;
    // A tie to the head FindNoteToTieTo finds, through TieWithUndo (TieToNext) or CreateTieWithUndo with the
    // given side (TieToNextWithUndo); null without such a head.
    CTieChunkData* TieToNext(COperationTransaction* transaction, bool hidden);
    CTieChunkData* TieToNextWithUndo(COperationTransaction* transaction, bool hidden, bool below);
    // CreateTieWithUndo with the tie below when this head lies on the middle line or lower.
    CTieChunkData* TieWithUndo(COperationTransaction* transaction, CNoteBaseChunk* target, bool hidden);
    // The outgoing tie, when there is one, deletes itself with undo.
    void DeleteOutgoingTieWithUndo(COperationTransaction* transaction);
    // Copy and paste: the tie id (incoming or outgoing) of the head's record, to be resolved like a loaded
    // one. The pending rows are prepared when missing.
    void SetPendingTieId(bool incoming, int32_t id);
    int32_t GetPendingTieId(bool incoming) const;

    // ---- Paste
    // A new head in the target chord on the own position word (a selector of the staff above or below
    // becomes the own staff's when the target's measure has no such neighbour), with the own velocity, head
    // shape and accidental, all with undo; entered under the own id in the map. The new head or null.
    CNoteChunk* PasteIntoLikeChord(CStemChunk* target, COperationTransaction* transaction,
                                   CPasteAssociationsMap& pasteMap) const;
    // A new fret number in the target tablature chord that sounds the head's pitch, with its velocity.
    void PasteIntoOtherChord(CTabulatureStemChunk* target, COperationTransaction* transaction,
                             CPasteAssociationsMap& pasteMap) const;

    // ---- Arpeggio
    // The chord's event has an arpeggio and the head's word lies within its range; a side linked to another
    // staff's arpeggio is open.
    bool IsInArpeggio() const;

    // ---- Glissandi
    // 0 the incoming glissando, 1 the outgoing one; null for any other index.
    CGlissChunkData* GetGlissando(int32_t index) const;
    // Stores the glissando as the incoming or outgoing one (the glissando keeps its own side).
    void SetGlissandoLink(CGlissChunkData* glissando, bool incoming);
    // The head with this head's index in the next chunk of the chord's voice, when that chunk is a chord
    // (looking into the staff's later measures); null otherwise.
    CNoteChunk* FindGlissandoTarget() const;
    // No outgoing glissando and a target.
    bool CanGlissando() const;
    // A glissando from this head to its target, inside the undo group "Insert glissando", in this head's
    // staff; the staff then refreshes its spanning symbols. Null when CanGlissando does not hold.
    CGlissChunkData* CreateGlissandoWithUndo(COperationTransaction* transaction);
    // The outgoing glissando, when there is one, deletes itself with undo.
    void DeleteOutgoingGlissandoWithUndo(COperationTransaction* transaction);
    // Copy and paste: the glissando id (incoming or outgoing) of the head's record.
    void SetPendingGlissandoId(bool incoming, int32_t id);
    int32_t GetPendingGlissandoId(bool incoming) const;
    // The chord id of the head's record (0 when none).
    int32_t GetPendingStemId() const;

    // ---- Heads of other voices and recognition
    // --------------------------------------------------------------- Whether this head and a head of another
    // voice at the same position are drawn as one: only with the document preference on, both chords with
    // stems (code 3 or more), a half note only with a half note, and equal dots.
    bool CanShareHeadWith(const CNoteChunk& other) const;
    // Arc matching for recognised slurs and ties: whether the arc's start (or end) point (x, y) lies near the
    // head's recognition rectangle; the squared distance from the rectangle's centre, its vertical part
    // doubled on the arc's outer side, goes to distance. Direction 1 is an arc curving up.
    bool MatchArcEnd(int32_t x, int32_t y, int32_t direction, bool end, int64_t& distance) const;

    // ---- Palette
    // --------------------------------------------------------------------------------------------- With a
    // filter that asks for accidentals (kAreaAccidental) the accidental's tool and the parentheses tool;
    // otherwise the chord's answers and the head-shape tool.
    uint32_t GetPaletteCommandId(int32_t filter) const;
    uint32_t GetPaletteCommandId() const override { return GetPaletteCommandId(0); }
    uint32_t GetSecondCommandId(int32_t filter) const override;
    uint32_t GetGraceCommandId(int32_t filter) const override;
    uint32_t GetDotsCommandId(int32_t filter) const override;
    uint32_t GetHeadCommandId(int32_t filter) const override;
    bool MatchesCommand(const CChunkHitRect* area, uint32_t mode, uint32_t command,
                        uint32_t extra) const override;
    bool IsSelectedForEdit() const override { return false; }
    bool IsGraceNote() const override;

    // ---- Editing and record
    // ---------------------------------------------------------------------------------- With an accidental
    // filter only the accidental goes ("Insert accidental" with 0). Otherwise, in the undo group "Delete
    // notehead": with a history the outgoing and the incoming glissando are deleted with undo, then the
    // accidental, velocity, head shape and position are recorded, so that undoing the deletion restores
    // them; then the incoming and the outgoing tie are deleted with undo, and the head is deleted. True.
    bool DeleteWithUndo(COperationTransaction* transaction, int32_t flag) override;
    // Rows: the chord id (row 0, one entry), the four link ids (row 1), an empty row 2.
    void PrepareReferences() override;
    // Reads the body. A position word with stray bits keeps its selector and has its step clamped; an
    // unknown accidental byte reads as none and a head shape outside 0..5 as normal.
    void Read(CZudReader& reader) override;
    // Ties and glissandi that the record names in the matching slot and that name this head in theirs.
    void ResolveReference(CScoreObject* object) override;
    // Refreshes the pitch cache first; for a copy of the selection the diatonic index and the accidental in
    // force are recomputed, so that a paste can keep the pitch.
    void WriteBody(CZudWriter& writer, bool selectionOnly) override;

private:
    // The accidentals in force after the chord's event on the staff the selector names; null without event.
    const AccidentalTable* GetAccidentalsInForce(int32_t selector) const;
    // Lets the chord re-sort and re-arrange its heads after a change.
    void NotifyStem();
    // The tie-chain walk of SetPosition.
    void SetChainPosition(int32_t word, bool alone);
    // Moves this head alone to the position and accidental that write the pitch (NoteSpelling.cpp).
    void Respell(int32_t pitch, COperationTransaction* transaction);

    CStemChunk* m_stem = nullptr;
    int32_t m_position;
    uint8_t m_headSide = kSideLeft;
    uint8_t m_accidental;
    int32_t m_accidentalColumn = 0;
    int32_t m_diatonicIndex = 0;
    int32_t m_accidentalInForce = 0;
    int32_t m_headShape = 0;
    CTieChunkData* m_incomingTie = nullptr;
    CTieChunkData* m_outgoingTie = nullptr;
    CGlissChunkData* m_incomingGlissando = nullptr;
    CGlissChunkData* m_outgoingGlissando = nullptr;
};

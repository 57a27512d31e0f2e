#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "score/model/AccidentalTable.h"
#include "score/model/NoteHolderChunk.h"
#include "score/model/StemArticulations.h"
#include "score/model/VeBaseChunk.h"

class CAll8ChunkData;
class CChunkPlacement;
class CChunkPlacementPool;
class CDynamicsChunkData;
class CNoteChunk;
class CSlurChunkData;
class CTrillChunkData;
class CLongTremoloChunkData;
class CVisitingVe;

// A chord (tag 'stem'): one stem and the note heads that hang on it, in a voice slot of a vertical event. A
// single note is a chord with one head; a chord without heads exists only while it is built or taken apart.
// A chord in a grace event is a grace chord.
//
// The chord owns its heads and keeps them sorted by position word, lowest first (the whole word compared, so
// heads on the staff below come first and heads on the staff above last; equal words keep their order of
// insertion). It carries the articulation record, the stem length and the placement of its heads left or
// right of the stem (ArrangeNoteHeads).
//
// Record body: the duration-chunk body, the articulation record (15 bytes), i32 stem length, u8 half-beam
// side (from version 519), the head ids as an int vector (lowest first) and the partner ids as an int vector
// (the beam's, then the two-chord tremolo's). The heads' own records follow the chord's.
class CStemChunk : public CNoteHolderChunk<CNoteChunk> {
public:
    static constexpr uint32_t kTag = MakeTag("stem");
    static constexpr uint32_t kLabelDeleteNote = 44011;
    static constexpr uint32_t kLabelChangeArticulation = 44041;
    static constexpr uint32_t kLabelDeleteArticulation = 44042;
    // Kind bits of the hit areas of the articulations above and below the chord.
    static constexpr int32_t kAreaAbove = 0x200;
    static constexpr int32_t kAreaBelow = 0x400;
    // Stem length of a new chord with a stem (half notes and shorter): 7 steps, in 1/256 staff step.
    static constexpr int32_t kDefaultStemLength = 1792;

    // The chunk as a chord with note heads, or null. Found by the tag, which only this class (and what
    // derives from it) answers: the MIDI model asks for every chord on every recomputation.
    static CStemChunk* Cast(CChunk* chunk) {
        return chunk && chunk->GetTag() == kTag ? static_cast<CStemChunk*>(chunk) : nullptr;
    }
    static const CStemChunk* Cast(const CChunk* chunk) {
        return chunk && chunk->GetTag() == kTag ? static_cast<const CStemChunk*>(chunk) : nullptr;
    }
    // First stream version whose chord records carry the half-beam side.
    static constexpr uint16_t kFirstVersionWithHalfBeamSide = 519;
    // Rows of the pending-reference table: the partner ids and the head ids.
    static constexpr int kPartnerRow = 1;
    static constexpr int kNoteRow = 2;
    // No stem length imposed by a beam.
    static constexpr int32_t kNoBeamStemLength = 0x7fffffff;

    // Parameters by index beyond those of every duration chunk.
    enum ChordParam : int32_t {
        ParamHalfBeamSide = 5,       // 0 partial beams toward the previous chord, 1 toward the next
        ParamStaccatoPercentage = 6, // articulation byte 10
        ParamTenutoPercentage = 7,   // articulation byte 11
        ParamAccentPercentage = 8    // articulation byte 12
    };

    // The twelve side ranges, per side (left of the stem first, then right): the highest position on the
    // staff above, own staff, staff below, then the lowest position on the same three staves. Positions are
    // stored without selector bits.
    static constexpr int kSideRangeCount = 12;
    static constexpr int32_t kNoLowest = 0x7fffffff;

    // Empty, with a new articulation record and the default stem length for its note value (none for whole
    // notes and breves).
    CStemChunk(int32_t id, int noteValue = kQuarter, int dots = 0);
    // Every trill lets the chord go; the heads are destroyed with the chord.
    ~CStemChunk() override;

    // The chord in the voice slot of the event. A slot 0..3 already holding a chord or tablature chord gives
    // that chunk back unchanged; a rest there is deleted with undo first. Otherwise a new chord with a new id
    // is inserted (recorded when the transaction keeps a history); voice -1 lets the event choose its first
    // free slot. Null when the event refused the chord.
    static CDurationChunk* InsertStemChunk(COperationTransaction* transaction, CVerticalEventChunk* event,
                                           int32_t voice, int32_t noteValue);

    // ---- Heads
    // ---------------------------------------------------------------------------------------------
    // GetNoteAt counts from the lowest head; GetNextNote gives the lowest head for null.
    CNoteChunk* GetLowestNote() const;
    CNoteChunk* GetHighestNote() const;
    CNoteChunk* GetFirstNote() const { return GetLowestNote(); }
    CNoteChunk* GetLastNote() const { return GetHighestNote(); }
    // Position words of the lowest and highest head as SortNotes last cached them (selector bits included).
    int32_t GetLowestPosition() const { return m_lowestPosition; }
    int32_t GetHighestPosition() const { return m_highestPosition; }
    int32_t GetMiddlePosition() const;

    // Creates a head with the id, position word 0 and no accidental, and makes it join the chord. Null when
    // a head could not be made.
    CNoteChunk* CreateNote(int32_t id);
    // Takes the head into the list; the chord owns it from then on. A head not yet linked to this chord is
    // linked first (leaving a chord that still lists it). True; false for null.
    bool AddNote(CNoteChunk* head);
    // Stable sort of the heads by position word, then the lowest and highest position are cached.
    void SortNotes();
    // A head's position or accidental changed: SortNotes, then ArrangeNoteHeads.
    void OnHeadChanged();

    CNoteChunk* FindNoteByPosition(int32_t word) const;
    CNoteChunk* FindNoteByMidiPitch(int32_t pitch) const;
    // The head nearest to the point (x, position word): the smallest staff-step distance, then the smallest
    // horizontal distance to the head's hit area; the first head wins ties. The step distance goes to
    // distance; 0x7fffffff and null without heads.
    CNoteChunk* FindNearestNote(int32_t x, int32_t word, int32_t& distance) const;
    // The head that matches the recognised arc end best (CNoteChunk::MatchArcEnd), its squared distance to
    // distance; 0x7fffffff and null when none matches.
    CNoteChunk* FindNoteForArcEnd(int32_t x, int32_t y, int32_t direction, bool end, int64_t& distance) const;
    // (head, MIDI pitch) for each head, and the pitches alone, lowest first.
    void CollectNotePitches(NotePitchList& list) const;
    void CollectPitches(std::vector<int32_t>& pitches) const;
    // The lowest (highest) head inside the range of the owner event's arpeggio; null when the event has no
    // arpeggio or no head lies inside it.
    CNoteChunk* GetLowestArpeggiatedNote() const { return FindArpeggiatedNote(false); }
    CNoteChunk* GetHighestArpeggiatedNote() const { return FindArpeggiatedNote(true); }
    // Every head refreshes its pitch cache.
    void RefreshNotePitches() override;
    // SortNotes, then ArrangeNoteHeads.
    void UpdateNotes() override;
    // Adds the width of every head with a recognition rectangle to total and counts it.
    void SumHeadWidths(double& total, int& count) const;

    // ---- Pitch context
    // ------------------------------------------------------------------------------------- Enters the
    // written accidentals of the heads on the staff the selector names into the table (the pitch-context pass
    // of the measure): nothing without owner or under a percussion clef; parenthesised accidentals count as
    // none, and no head on a tablature staff enters anything.
    void RecordAccidentals(AccidentalTable& table, int32_t selector) const;
    // Every head on the staff the selector names recomputes its diatonic index. For the own staff, the
    // cross-staff heads' visitors are made where missing, which computes those heads on their staves.
    void RefreshNotesOnStaff(int32_t selector);
    // The owner's visiting event for a cross-staff selector, made when needed; null without owner.
    CVisitingVe* GetVisitingEvent(int32_t selector) const;
    // The chord every incoming (index 0) or outgoing (1) tie of the heads comes from or goes to; null when no
    // head has such a tie, when a tie lacks its other head, or when the tied heads lie in different chords.
    CStemChunk* GetTiedChord(int32_t index) const;
    // Whether the heads of this chord and of the other can share their columns (two voices drawn as one):
    // the stems point different ways, neither chord lies wholly above the other, and the heads paired from
    // the lowest up pass CNoteChunk::CanShareHeadWith until one list runs out.
    bool CanShareHeadColumnWith(const CStemChunk& other) const;
    // Whether two chords of opposite stem directions reach into each other's heads: the stem-down chord's
    // highest head stands no more than a step below the stem-up chord's lowest one. False for equal stem
    // directions or a chord without heads.
    bool CollidesWith(const CStemChunk& other) const;

    // ---- Head placement
    // -------------------------------------------------------------------------------------- Places each head
    // left or right of the stem: heads a second (or a unison) from a head on the normal side go to the far
    // side, alternating through a cluster from the head nearest the stem's root; fills the side ranges and
    // the displaced-heads flag.
    void ArrangeNoteHeads();
    int32_t GetSideRange(int index) const;
    // Some head stands on the side (CNoteChunk::kSideLeft or kSideRight) on some staff.
    bool HasHeadsOnSide(uint8_t side) const;
    bool HasDisplacedHeads() const { return m_displacedHeads != 0; }

    // ---- Articulations
    // -----------------------------------------------------------------------------------------
    const CStemArticulations& GetArticulations() const { return m_articulations; }
    // Stores the record; a changed record recreates the chord's articulation groups.
    void SetArticulations(const CStemArticulations& articulations);
    // Records the new record (directly without a history).
    void SetArticulationsWithUndo(COperationTransaction* transaction,
                                  const CStemArticulations& articulations);

    // In the undo group "Change articulation": a copy of the record changed by the palette code (1 staccato,
    // 2 tenuto, 3 accent, 4 soft accent, 5..8 tremolo strokes 1..4, 9 down bow, 10 up bow, 11 sforzando, 12
    // sforzato, 13 turn, 14 mordent, 15 inverted mordent; the three ornaments exclude each other and clear
    // the ornament accidentals) with the placement above (-1) or below (+1), recorded as the new record. Any
    // other code records the unchanged record.
    void ChangeArticulationWithUndo(COperationTransaction* transaction, int32_t code, bool above);
    // The record after the change ChangeArticulationWithUndo makes.
    static CStemArticulations ChangedArticulations(const CStemArticulations& articulations, int32_t code,
                                                   bool above);

    // ---- Beams during note entry
    // The chord joins the beam of the next (first) or previous (last) chunk of its voice when that is a
    // beamed chord of the same grace state, else a new beam of the staff; the beam is split before (after)
    // the chord so that it starts (ends) there, and fitted to its stems. As a middle chord it joins the
    // neighbours' beams, the previous one merged into the next one's, or a new beam with neither.
    void BeamAsFirstWithUndo(COperationTransaction* transaction);
    void BeamAsMiddleWithUndo(COperationTransaction* transaction);
    void BeamAsLastWithUndo(COperationTransaction* transaction);

    // ---- Ties of the heads
    static constexpr uint32_t kLabelInsertMultipleTie = 44051;
    static constexpr uint32_t kLabelDeleteMultipleTie = 44053;
    // Some head can tie to the next chord / has an outgoing tie.
    bool HasTieableNote() const;
    bool HasTiedNote() const;
    // In the undo group "Insert multiple tie": every head that can tie to the next chord gets a tie to its
    // target; with flip each new tie's side is turned over.
    void TieAllNotesWithUndo(COperationTransaction* transaction, bool flip);
    // In the undo group "Delete multiple tie": every head's outgoing tie deletes itself.
    void UntieAllNotesWithUndo(COperationTransaction* transaction);

    // ---- Head shapes
    // With a model head: every head of this chord on the model's position word, with its accidental byte and
    // MIDI pitch, gets the shape with undo, when this chord has the note value, dots and beamed state of the
    // model's chord. Without a model every head gets it.
    void SetHeadShapeOfMatchingNotesWithUndo(COperationTransaction* transaction, const CNoteChunk* model,
                                             int32_t shape);

    // ---- Ties after a move
    // After the chord moved: an incoming tie that lost its start head, or whose start head no longer lies
    // before the chord, is re-anchored to the head FindNoteToTieFrom finds, or deleted with undo when there
    // is none; an outgoing tie likewise with the head FindNoteToTieTo finds (an incoming tie already on that
    // head is deleted first). Then the chords whose heads took a tie, and this one when some head is tied,
    // tie all their tieable heads.
    void RetieNotesWithUndo(COperationTransaction* transaction);

    // ---- Paste
    // A copy in the target's voice slot. On a tablature staff (voices 0 and 1 only) a tablature chord of the
    // same note value and dots whose fret numbers sound the heads' pitches; otherwise a chord with the own
    // stem length, layout voice, fermata, fermata percentage, dots and articulation record, and a copy of
    // every head. All with undo; the map records the copy under the own id.
    void PasteCopy(CVerticalEventChunk* target, int32_t voice, COperationTransaction* transaction,
                   PasteMap& pasteMap, int32_t flags) override;

    // ---- Pitch and voices
    // Moves every head by steps staff steps and by staves staves (positive: down the system) with undo. A
    // head that a selected head ties into along its tie chain is left to that head, which moves it.
    void ShiftPitchWithUndo(COperationTransaction* transaction, int32_t steps, int32_t staves);
    // A chord of an even number of heads in an event of fewer than four voices keeps its upper half with its
    // stem up; the lower half goes to a new chord of the same value and dots, stem down, in the first free
    // voice. Nothing otherwise.
    void SplitIntoTwoVoicesWithUndo(COperationTransaction* transaction);

    // ---- Markers of attached symbols (ChordMarkers.cpp)
    // The tuplets' markers as for every duration chunk, then by the same rule the end (start) markers of the
    // slurs, dynamics lines, octave lines and trills whose last (first) chord lies in the owner event. Their
    // keep rule: keep, or a symbol holding at most one chord; for trills keep alone.
    void AdjustTupletEnds(COperationTransaction* transaction, int32_t position, bool force,
                          bool keep) override;
    void AdjustTupletStarts(COperationTransaction* transaction, int32_t position, bool force,
                            bool keep) override;

    // ---- Stem
    // -------------------------------------------------------------------------------------------------- 0
    // for whole notes and breves (no stem), else the own length.
    int32_t GetStemLengthRaw() const;
    // The effective length: 0 without a stem; for a beamed chord whose beam has imposed a length, that
    // length; else the own one.
    int32_t GetStemLength() const;
    // Stores the own length only.
    void SetStemLength(int32_t length) { m_stemLength = length; }
    // Records the new length (successive changes in a group fold into one), or stores it at once.
    void SetStemLengthWithUndo(COperationTransaction* transaction, int32_t length);
    // True for whole notes and breves (no stem) and for a length of 0 or below.
    bool IsStemDown() const override;
    // The own stem's end: own length + 256 × the lowest head's word (stem down) or the highest head's.
    int32_t GetStemEnd() const;
    // Called by the beam: imposes the length that makes the stem end at the packed height; a chord on the
    // other side of a kneed beam (pointing the other way than the beam's first chord) reaches on or back by
    // 375/256 step per beam line beyond the first, less 188/256 (half of that for grace chords).
    void SetStemEnd(int32_t end);
    int32_t GetBeamStemLength() const { return m_beamStemLength; }
    // The stem turns over (own length negated, with undo) when forced or unbeamed; a beamed chord without
    // force turns its whole beam over when it is the beam's first chord, else nothing happens.
    void ResetStemWithUndo(COperationTransaction* transaction, bool force);
    // The stem's x on the staff line: the event's x, plus c = 9/8 of the head width (9/16 for grace chords)
    // when heads stand left of the stem, plus c × column shift / 4. A negative width takes the measure's
    // line spacing as the head width.
    int32_t GetStemX(int32_t width) const;
    // ---- Layout on a staff line (StemChunkLayout.cpp)
    // Width in quarters of the head column: the column shift, plus 4 with heads left of the stem, plus 4
    // with heads right of it or an unbeamed flag.
    int32_t GetColumnWidth() const;
    // Room the accidentals need left of the chord's x, in quarters of the head column: the largest accidental
    // width less its column over the heads with an accidental; never below 0.
    int32_t GetAccidentalWidth() const;
    // The vertical reach of an unbeamed chord's flags (eighths and shorter), in 1/256 steps; 0 and 0 for
    // longer values.
    int32_t GetFlagTop() const;
    int32_t GetFlagBottom() const;
    // The chord's area from the head column left of the stem (when heads stand there) to the column right of
    // it (heads or an unbeamed flag there), between its bounds, anchored at the stem's x; then the heads'
    // areas, and areas above (kAreaAbove) and below (kAreaBelow) for articulations and fermatas. The main
    // area grows the parent area; the articulation areas do not.
    void LayoutHorizontally(CChunkHitRectPool& pool, int32_t parentIndex, int32_t headWidth, int32_t xOffset,
                            std::vector<int32_t>& hitRects) override;
    // The stem-end handle of an unbeamed chord with a stem: at the stem's x and end.
    void PlaceInStaffLine(CChunkPlacementPool& pool, std::vector<int32_t>& placements,
                          const CChunkHitRect* item) override;
    // A drag of the stem-end handle below the lowest head turns the stem down to that end, above the highest
    // head up to it; between the outer heads nothing changes.
    void HandleEditAction(CChunkPlacement* placement, int32_t x, int32_t verticalValue,
                          COperationTransaction* transaction) override;
    // Stem, flags (none when beamed with other chords), tremolo strokes, articulations, augmentation dots;
    // the heads too when extra is non-zero (they draw from their own areas otherwise); an unbeamed chord
    // standing wholly on the staff above or below is joined by a line to the chords or rests before and after
    // it in its voice that stand on their own staff (dashed with document setting 8248). Nothing for the
    // articulation areas.
    bool Draw(CScorePainter& painter, const CChunkHitRect* item, uint32_t flags, int32_t extra) override;
    // The ledger lines of the heads on one staff (-1 above, 0 own, +1 below) at the stem's x.
    void DrawAttachments(CScorePainter& painter, int32_t staff) override;

    // ---- Trills
    // The trills that hold the chord, in the order they took it. Both sides always agree: AddTrill also
    // lists the chord in the trill, RemoveTrill takes it out there. AddTrill is false for a null trill or one
    // already listed; RemoveTrill false for one not listed.
    bool AddTrill(CTrillChunkData* trill);
    bool RemoveTrill(CTrillChunkData* trill);
    // The i-th trill; null past the end.
    CTrillChunkData* GetTrillAt(int i) const;
    int GetTrillCount() const { return int(m_trills.size()); }

    // ---- Two-chord tremolo
    // The tremolo the chord belongs to; the tremolo sets and clears the link as it takes and lets go of the
    // chord.
    void SetTremolo(CLongTremoloChunkData* tremolo) { m_tremolo = tremolo; }
    CLongTremoloChunkData* GetTremolo() const { return m_tremolo; }
    bool IsInTremolo() const override { return m_tremolo != nullptr; }
    // The tremolo's first chord is this one.
    bool IsTremoloStart() const;
    // The tremolo's other chord; null without a tremolo.
    CDurationChunk* GetTremoloPartner() const override;
    // The chord that can pair with this one in a new tremolo: the next chunk of the same voice in the
    // measure, when it is a chord, neither is a grace chord or in a tremolo, both have the same note value
    // and dots, and (eighths and shorter) neither is beamed. Null otherwise.
    CStemChunk* FindTremoloPartnerCandidate() const;

    // ---- Octave lines
    // The octave lines that hold the chord, kept in agreement with the lines' chord lists as for trills.
    bool AddOctaveLine(CAll8ChunkData* line);
    bool RemoveOctaveLine(CAll8ChunkData* line);
    const std::vector<CAll8ChunkData*>& GetOctaveLines() const { return m_octaveLines; }
    // Octaves the heads sound away from their written place: +1 for each ottava alta, -1 for each other line.
    int32_t GetOctaveShift() const;

    // ---- Dynamics lines
    // The hairpins and written crescendo lines that hold the chord, kept in agreement with the lines' chord
    // lists as for trills.
    bool AddDynamicsLine(CDynamicsChunkData* line);
    bool RemoveDynamicsLine(CDynamicsChunkData* line);
    const std::vector<CDynamicsChunkData*>& GetDynamicsLines() const { return m_dynamicsLines; }

    // The beam link changes; the heads are placed again when it did.
    bool SetBeam(CBeamChunkData* beam) override;
    // After the owner moved: the beam sorts its chords again and hands them to the pieces of their measures.
    void UpdateBeamAndLayout() override;
    // Parameter 5 becomes 1 when the side is 0, else 0, with undo.
    void ToggleHalfBeamSideWithUndo(COperationTransaction* transaction);

    // ---- Slurs
    // The slurs attached to the chord, in the order they took it. Both sides always agree: AddSlur also lists
    // the chord in the slur, RemoveSlur takes it out there. AddSlur is false for a null slur or one already
    // listed; RemoveSlur false for one not listed.
    bool AddSlur(CSlurChunkData* slur);
    bool RemoveSlur(CSlurChunkData* slur);
    // The i-th slur; null past the end.
    CSlurChunkData* GetSlurAt(int i) const;
    int GetSlurCount() const { return int(m_slurs.size()); }

    // ---- Staff
    // ------------------------------------------------------------------------------------------------- The
    // whole chord sits on the staff above (its lowest head has selector 0x200000), on the staff below (its
    // highest head has 0x10000), or on its own staff (both outer heads have 0x80000).
    bool IsOnUpperStaff() const;
    bool IsOnLowerStaff() const;
    bool IsOnOwnStaff() const;
    // Vertical extent in 1/256 staff step: the highest (lowest) head, reaching on to the stem end when the
    // stem points up (down) and the chord has a stem (half notes and shorter).
    int32_t GetUpperBound() const override;
    int32_t GetLowerBound() const override;
    int32_t GetTopNotePosition() const { return m_highestPosition; }
    int32_t GetBottomNotePosition() const { return m_lowestPosition; }

    // ---- Parameters
    // ----------------------------------------------------------------------------------------------
    int32_t GetParam(int32_t index) const override;
    void SetParam(int32_t index, int32_t value) override;

    // ---- Overrides
    // -------------------------------------------------------------------------------------------------
    // Palette command ids of the chord as shown by the hit area (kAreaAbove, kAreaBelow or neither): the
    // note value's tool, or the articulation standing in that area; the beam position; the grace tool; the
    // dot tools; the single head's shape tool.
    uint32_t GetPaletteCommandId(int32_t area) const;
    uint32_t GetPaletteCommandId() const override { return GetPaletteCommandId(0); }
    uint32_t GetSecondCommandId(int32_t area) const override;
    uint32_t GetGraceCommandId(int32_t area) const override;
    uint32_t GetDotsCommandId(int32_t area) const override;
    uint32_t GetHeadCommandId(int32_t area) const override;
    // Whether a palette tool applies to the chord in the editor's mode: every tool with extra bit 0 (the
    // pick-up click) and the plain click of Insert with Hidden Symbols; in Insert mode the tools the chord
    // can receive (note values, cluster, articulations, tuplets, multiple tie, dots, two-chord tremolo), in
    // Delete by Group mode those whose symbol it carries; any other tool in Select and Select More.
    bool MatchesCommand(const CChunkHitRect* area, uint32_t mode, uint32_t command,
                        uint32_t extra) const override;
    // The grace flag of the owning event; false without owner.
    bool IsGrace() const override;
    // The union of the heads' recognition rectangles; 0x7fffffff (left, top) and 0 (right, bottom) when no
    // head has one.
    int32_t GetLeft() const override;
    int32_t GetRight() const override;
    int32_t GetTop() const override;
    int32_t GetBottom() const override;
    void Update() override { UpdateNotes(); }
    // With the area above (kAreaAbove) or below (kAreaBelow) in flag, only the articulations and the
    // fermata of that side go, in the undo group "Delete articulation". Otherwise deletes the chord in the
    // undo group "Delete note". With a history its articulations, stem length and
    // common properties first go back to their defaults and its heads are deleted with undo, so that undoing
    // the deletion restores all of them. True.
    bool DeleteWithUndo(COperationTransaction* transaction, int32_t flag) override;

    // ---- Record
    // ------------------------------------------------------------------------------------------------------
    // For readers of older files: names a head (row 2) or a partner (row 1) by id.
    void AddPendingNoteId(int32_t id);
    void AddPendingPartnerId(int32_t id);
    void Read(CZudReader& reader) override;
    // A head whose id stands in row 2 and whose own record names this chord joins it (once, and only when no
    // chord has taken it yet); everything else goes to the duration chunk.
    void ResolveReference(CScoreObject* object) override;
    void WriteBody(CZudWriter& writer, bool selectionOnly) override;

protected:
    // SortNotes and ArrangeNoteHeads (OnHeadChanged).
    void OnNoteListChanged() override { OnHeadChanged(); }

private:
    // A percentage byte of the record changed through SetArticulations.
    void SetArticulationPercentage(int field, int32_t value);

    // The lowest or highest head inside the event's arpeggio range, or null.
    CNoteChunk* FindArpeggiatedNote(bool highest) const;
    // An octave line joined or left the chord: its measure is marked, so what the chord plays is re-derived.
    void MarkOctaveShiftChanged();
    // The connecting lines of a chord on a neighbouring staff (see Draw), from its main area.
    void DrawCrossStaffLines(CScorePainter& painter, const CChunkHitRect& item, uint32_t flags) const;
    // The beam of the next (previous) chunk of the chord's voice when that is a beamed chord of the same
    // grace state; null otherwise.
    CBeamChunkData* NeighbourBeam(bool next) const;
    // The chord joins the beam and the beam fits its stems; a null beam is a new one in the staff.
    CBeamChunkData* JoinBeamWithUndo(COperationTransaction* transaction, CBeamChunkData* beam);

    int32_t m_highestPosition = 0;
    int32_t m_lowestPosition = 0;
    std::array<int32_t, kSideRangeCount> m_sideRanges{};
    CStemArticulations m_articulations;
    uint8_t m_displacedHeads = 0;
    int32_t m_stemLength;
    // The length imposed by the beam; kNoBeamStemLength while none is.
    int32_t m_beamStemLength = kNoBeamStemLength;
    std::vector<CSlurChunkData*> m_slurs;
    std::vector<CTrillChunkData*> m_trills;
    std::vector<CAll8ChunkData*> m_octaveLines;
    std::vector<CDynamicsChunkData*> m_dynamicsLines;
    CLongTremoloChunkData* m_tremolo = nullptr;
};

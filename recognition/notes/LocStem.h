#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "recognition/engine/ShortRect.h"
#include "recognition/notes/LocBeamTrace.h"
#include "recognition/notes/LocNote.h"

class CLocMgrGraceNotes;
class CLocPageHub;
class CLocStaveParams;
struct TLocSegment;
class IPageRectRestorer;
class CLocUsedArea;
struct TBox;
struct TPixelRect;
class CRecogPageResult;
class CBeamChunkData;
class CStemChunk;
struct TStaveLines;
struct THeadInk;

// Beams found at one end of a stem.
struct TLocEndBeams {
    int leftCount = 0;  // beams leaving the stem to the left
    int rightCount = 0; // beams leaving to the right
    int firstY = 0;     // y of the first beam row, nearest the stem's tip
    int leftY = 0;      // y reached by the last beam on the left
    int rightY = 0;     // y reached by the last beam on the right
    int step = 0;       // signed distance from one beam to the next
    double slope = 0;   // dy/dx of the beams at this end
};

// A candidate head box beside a stem.
struct TLocHeadTry {
    TShortRect box;
    int side = 0;     // 0 left of the stem, 1 right
    int position = 0; // staff position code
};

// The head candidates beside one stem, at most 56.
struct TLocHeadTryList {
    static constexpr int kCapacity = 56;
    std::array<TLocHeadTry, kCapacity> entries{};
    int count = 0;

    // Appends an entry; a full list throws CLocExc_NoEmptyNoteTry and stays as it was.
    void Add(const TLocHeadTry& entry);
    // Removes entry i (later entries move down); an index outside the filled entries does nothing.
    void Remove(int i);
    // Empties the boxes, sides and positions of every entry and sets the count to 0.
    void Clear();
};

// One stem of a stave's stem table, or a group of heads without a stem: its boxes and direction, the beams
// at its two ends, the head candidates beside it, up to 15 note heads in 16 slots and what was found at
// them, and whether it was accepted and filed into the page result. Records are moved within the table by
// CopyFrom; the head order is kept as slot indexes, so plain copies stay valid too.
class CLocStem {
public:
    static constexpr int kNoteSlots = 16;
    // A 16th slot always stays free.
    static constexpr int kMaxNotes = 15;

    // Clears both traces (bound to no hub), empties the extra heads and unbinds every slot; with bind also
    // binds the stem, its traces and its slots to hub and clears the stem. Returns the stem.
    CLocStem& Init(CLocPageHub* owner, bool bind);
    // Binds the stem, both traces and every slot to hub.
    void SetOwner(CLocPageHub* owner);
    // Resets every field but the extra heads (see Init) to its starting value.
    void Clear();
    // Copies every field of other except the extra heads.
    void CopyFrom(const CLocStem& other);

    // Slot n (0..15), filled or not; throws CLocExc_BadNumNote(n) outside.
    CLocNote& GetNote(int n);
    const CLocNote& GetNote(int n) const;
    // The i-th head by descending position after OrderNotes; null behind the last.
    CLocNote* GetOrderedNote(int i);
    bool HasNoteAtPosition(int position) const;
    // Recounts the heads on each side and orders the filled slots top head first.
    void OrderNotes();
    // Removes filled slot n (with unlink also from the head order); later slots move down. Throws
    // CLocExc_BadNumNote(n) outside the filled slots.
    void RemoveNote(int n, bool unlink);
    // Appends a head without a stem and grows the record's boxes over it.
    void AddNoteBox(int position, const TShortRect& headBox);
    // Copies note into the next free slot; a stem holding 15 heads throws CLocExc_NoEmptyNote unchanged.
    void AppendNote(const CLocNote& note, bool updateBounds);
    // Removes every solid head (keepSolid false) or every outline head (keepSolid true).
    void RemoveNotesByKind(bool keepSolid);
    // Removes every head of one side (0 left of the stem, 1 right).
    void DropSide(int side);
    // Shrinks the stem box to the rows top..bottom and removes the heads that no longer reach it; true when
    // a head was removed.
    bool ClipToRange(int top, int bottom);

    void UpdateHeadBounds();
    void UpdateBox(bool withHeads);
    // Up (0) or down (1) from the beams at the ends and the heads on each side.
    void UpdateDirection();
    // The chord's dots: the dot count most heads carry.
    void UpdateDots();

    void SetMarkBox(int k, int16_t left, int16_t top, int16_t right, int16_t bottom);
    // Trace at the top (0) or bottom (1) end; GetRecognizedEndTrace throws CLocExc_NotRecognizedBeam when
    // that end has no traced line.
    TLocBeamTrace& GetEndTrace(int end);
    TLocBeamTrace& GetRecognizedEndTrace(int end);

    // Copies back from savedPage, through restorer, the parts of the stem's zone and of its heads' zones
    // that lie above the stave's top line or below its last line, where the area stage painted over ledger
    // lines. The stem zone is the stem box widened by its width (at least 2) on each side and by a quarter
    // spacing above and below; a head zone is its box grown by a quarter of its height above and below, with
    // an edge that ends just short of a line moved onto it. Throws CLocExc_BadNumNote(16) after 16 heads when
    // the note count is larger.
    void RestoreLedgerZones(IPageRectRestorer& restorer, const uint8_t* savedPage,
                            const CLocStaveParams& params) const;
    // The reconciliation of two stems whose full rectangles meet: every head of this stem whose accidental
    // box overlaps the accidental box of a head of other by at least an eighth of the stave height in width
    // and a quarter in height loses its accidental (the other stem keeps its own); the boxes follow. True
    // when an accidental was cleared.
    bool ClearClashingAccidentals(const CLocStem& other, const CLocStaveParams& params);
    // ---- Stem ends and beam levels

    // Measures the stem's two ends again: traces the beam line at each end (from a break near the tip when
    // the tip itself gives none, moving the tip there), and with compare also asks the slope search at the
    // ends and keeps the better line of each end. Answers the number of ends that hold a line.
    int RefineStemEnds(CLocStaveParams& params, bool compare);
    // The better of two lines of one end: mine unless other is clearly longer or the band beyond mine is
    // black (mine then lies inside a thicker beam).
    TLocBeamTrace ChooseTrace(const TLocBeamTrace& mine, const TLocBeamTrace& other, int end,
                              const CLocStaveParams& params) const;
    // Walks the rows from yFrom toward yTo (exclusive) over the columns x0 .. x1 (x1 exclusive) and finds the
    // first white streak of at least 2 rows between black rows (mode 0 also counts rows whose ink fails to
    // reach the stem's centre). True with the streak's first and last rows in walking order; else false with
    // -1, -1.
    bool FindStemBreak(int mode, int yFrom, int yTo, int x0, int x1, int& first, int& last) const;
    // Extends an end holding one beam level on a side by the further levels stacked below it.
    void SearchMoreBeams(int end, const CLocStaveParams& params);
    // Adds the levels beyond the end's first level toward the tip (at most 4 a side).
    void SearchBeamLevels(int end, const CLocStaveParams& params);
    // Sets the end's first level from a group beam at row y from x0 to x1, b thick; the stem's tip moves to
    // the beam. False (nothing set) when the end already holds a level, and false after setting the rows
    // when the beam leaves the stem on neither side.
    bool AttachBeam(int y, int x0, int x1, int b, double slope, int end);
    // The stem edge and the rows of the beams on one side (0 left, 1 right) of an end, ascending; false when
    // that side holds none. GetBeamLevelSpan gives the rows of one level.
    bool GetBeamSpan(int end, int side, int& x, int& y0, int& y1) const;
    bool GetBeamLevelSpan(int end, int side, int& x, int& y0, int& y1, int level) const;
    // The part of the stem box covered by the end's beam rows (sides 0 left only, 1 right only, else both);
    // empty when the end holds no level.
    TBox GetEndBeamBox(int end, int sides) const;
    // Counts the beams of the end's traced band again from the stave's mean beam thickness.
    void ReestimateBeamCount(const CLocStaveParams& params, int end);
    // Forgets the beam levels of the end.
    void ClearEndBeams(int end);

    // ---- Note heads on the stem

    // Finds the chord's heads, flags, accidentals, dots and marks; 1 when the stem holds a chord.
    int Localise(CLocStaveParams& params);
    // The first pass over a stave's stems: the head tries of the stem.
    void PrepareHeads(CLocStaveParams& params);
    // Localise again for the beam stages: no staff-position heads, dots, head-width learning or head net.
    int RelocaliseForBeam(CLocStaveParams& params);
    // The heads of the stem, then their accidentals, dots and the flag; 1 when the stem holds a chord.
    // Throws CLocExc_BadRect for an empty stem box.
    int LocaliseHeads(CLocStaveParams& params);
    // Proposes a head box at every staff position along the stem on both sides; answers the tries' count.
    // Tries made before (by PrepareHeads) are kept and counted.
    int FindHeadTries(CLocStaveParams& params);
    // Tests the tries, adds the extra and staff-position heads and filters them; answers the head count.
    int FindHeads(CLocStaveParams& params);
    void TakeHeadTries(CLocStaveParams& params);
    void TakeExtraHeads(CLocStaveParams& params);
    // Drops the extra heads that cover a found head by more than 599 per mille of the smaller box.
    void RemoveExtraHeadsOnHeads();
    // Asks the solid-head net about the entry; a solid or outline answer fills slot as a found head.
    bool CheckSolidHead(const TLocHeadTry& entry, CLocStaveParams& params, CLocNote& slot);
    void AddLedgerHeads(CLocStaveParams& params);
    // Reduces the heads to one consistent set (positions, kinds and scores).
    void FilterHeads(CLocStaveParams& params);
    // The tries' distinct positions with their centre rows, in try order, for the head-candidate search;
    // answers how many were written (at most the spans' size and 100).
    int CollectTryPositions(std::span<int> positions, std::span<int> centreYs) const;
    // Appends the candidate search's notes to the extra heads while fewer than 56 are held.
    void CollectExtraHeads(std::span<const CLocNote> candidates);
    // True when the heads sit at the stem's wrong end: at its top with the stem up, at its bottom with the
    // stem down.
    bool HeadsAtWrongEnd() const;
    // Gives the width of every head to the stave's mean of its kind (solid or outline), unless the stem is
    // localised for the beam stages or is shorter than three quarters of the stave height.
    void LearnHeadWidths(CLocStaveParams& params) const;

    // ---- Marks, accidentals and dots

    // The marks at the heads (articulations, fermatas, mordents); true when one was found.
    bool FindMarks(CLocStaveParams& params);
    // Clears the marks whose boxes lie on the rows of box; true when one was cleared.
    bool ClearMarksOnRows(const TShortRect& box, const CLocStaveParams& params);
    bool FermataContains(const TLocSegment& segment) const;
    // Looks for the accidental of every head; answers the number of heads that got one.
    int FindAccidentals(CLocStaveParams& params, int value);
    void FindDots(CLocStaveParams& params);
    void FindLooseDots(CLocStaveParams& params);
    // Cuts the chord's dots to what lies outside box; true when the dots changed.
    bool TrimDots(const TShortRect& box);
    // Removes the dots of every head whose dots box lies wholly inside box; true when any went.
    bool ClearDotsWithin(const TShortRect& box);
    // Whether the chord claims a key-signature item at rect (right and bottom exclusive): true when the
    // accidental box of one of its heads shares a pixel with it, so that the "key" was the chord's own
    // accidentals. Nothing changes.
    bool ClaimsKeySignature(const TPixelRect& rect) const;
    // Appends to out the dots boxes of the heads of the stave's stems (this one included) that overlap box,
    // as many as out holds; answers how many.
    int CollectDotBoxes(const TShortRect& box, std::span<TShortRect> out,
                        const CLocStaveParams& params) const;
    // The head a loose dot at box belongs to: the head without dots whose centre lies nearest the box's
    // centre; null when none, or when a head that already has dots overlaps the box.
    CLocNote* FindDotOwner(const TShortRect& box);
    // A candidate symbol of the hub that may cover an accidental: its box, whether it is a marked symbol and
    // its count.
    struct TClashSymbol {
        TShortRect box;
        bool marked = false;
        int count = 0;
    };
    // Settles the heads' accidentals that symbol covers: an accidental close to its head stays and
    // keepAccidental is set (the caller then drops the symbol); a farther one is cleared. True when an
    // accidental was kept or cleared.
    bool ResolveAccidentalClash(const TClashSymbol& symbol, bool& keepAccidental);

    // ---- Pairs, splits and clean-up

    // How the heads of two stems meet (CompareHeads): per slot 0 not involved, 1 the same note in both stems,
    // 2 overlapping a head of the other stem at another position; and the shared notes found.
    struct THeadMarks {
        std::array<int8_t, kNoteSlots> own{};   // marks of this stem's slots
        std::array<int8_t, kNoteSlots> other{}; // marks of the other stem's slots
        int compared = 0;                       // head pairs that overlap enough to be compared
        int shared = 0;                         // notes at the same position in both stems
        int lowest = 0;                         // lowest and highest shared position
        int highest = 0;
    };

    // True when the stem holds two voices: beams at both ends, or heads on both sides lying at least 3/8 of
    // the stave height away from both ends of the stem.
    bool NeedsSplit(const CLocStaveParams& params) const;
    // Cuts the stem in two: this keeps the upper part as a stem up, part (made by Init with bind) takes the
    // lower part as a stem down with the heads below the cut and the bottom end's beams. Heads of both kinds
    // are split by kind. part full throws CLocExc_NoEmptyNote.
    void SplitStem(CLocStem& part);
    // The split of a stem holding solid and outline heads: one kind moves to part.
    void SplitByKind(CLocStem& part);
    // The pair rules, asked in this order on two stems whose boxes meet. Each answers 1 when one of the two
    // must go, with out 1 when it is this stem and 0 when it is other; 0 keeps both (possibly changed).
    // The left of two stems side by side loses its stem and heads where an accidental of the right one lies.
    int TrimByNeighbourAccidentals(CLocStem& other, int& out, const CLocStaveParams& params);
    // A flag of one stem over the heads of the other: outline heads under it go, and a neighbour of the same
    // direction close right of the flagged stem without right heads goes.
    int ResolveFlagClash(CLocStem& other, int& out, const CLocStaveParams& params);
    // Two stems whose head groups overlap: misplaced heads go, then the stem that fits its direction worse
    // loses the heads they share.
    int ResolveSharedHeads(CLocStem& other, int& out, const CLocStaveParams& params);
    // Marks the heads of this and other that meet inside area; an accidental only one of two equal notes
    // has is copied to the other. Answers the number of head pairs compared.
    int CompareHeads(CLocStem& other, const TShortRect& area, THeadMarks& headMarks);
    // Removes the heads that cannot belong to a stem of this direction (seconds on the wrong side, doubled
    // positions); with marks, heads marked 0 stay. True when a head was removed.
    bool DropMisplacedHeads(const std::array<int8_t, kNoteSlots>* marks);
    // 0..2: one for a stem longer than 4/7 of the stave height, one when the heads sit at the end and on
    // the side that fit the direction.
    int DirectionFit(const CLocStem& other, const CLocStaveParams& params) const;
    // The stem kept of two copies in neighbouring staves: the heads on the twin stave's lines take the
    // twin's positions and are marked as belonging to the stave above (-1) or below (+1).
    void AdoptTwinNotes(const CLocStaveParams& ownParams, const CLocStem& twin,
                        const CLocStaveParams& twinParams, bool twinAbove);
    // The final test of a stem: misplaced and outline heads among solid ones go, heads under the flag go,
    // the stem is cut to its heads and its marks are found. 1 when the stem must go.
    int CleanStem(CLocStaveParams& params);

    // ---- Filing and masking

    // Files the stem as one chord of the page result on the stave under cursor: its note value (from the
    // beams at the given end, else its flags), dots, direction, articulations and fermata, every head top
    // first with its staff position and accidental, and the stem length from the stem's tip to the centre of
    // the head nearest it. staveOffset, when not 0, puts every head on the stave above (< 0) or below (> 0);
    // groupBeam is the score beam of the stem's beam group (null without one). The group index and the
    // bottom-end flag are the beam manager's and are not read. Answers the chord and sets filed, or null
    // (filed unchanged) when the stem has no head or no measure holds the chord.
    CStemChunk* FileChord(CRecogPageResult& result, int cursor, const CLocStaveParams& params,
                          int staveOffset, int groupIndex, int bottomEnd, int end, CBeamChunkData* groupBeam);
    // Paints the stem, its flag, its heads and their accidentals into the used-area mask; with
    // accidentalsOnly only the accidentals whose value is not 0 (the round after the accidental re-check).
    void MarkUsedAreas(CLocUsedArea& usedArea, int accidentalsOnly, const CLocStaveParams& params);
    // Paints the parts of the stem's mask zone and of its heads' zones that lie above the stave's top line or
    // below its last line (where ledger lines are) into the used-area mask, which owns the page copy it
    // paints. The hub gives those zones back with RestoreLedgerZones instead; this is the same zone cut for
    // a caller that wants the ledger zones erased from a copy.
    void PaintOutsideStave(CLocUsedArea& usedArea, const CLocStaveParams& params) const;
    // The stem's mask zone: box widened by its width (at least 2) on each side and by a quarter spacing
    // above and below.
    static TShortRect StemMaskBox(const TShortRect& box, const CLocStaveParams& params);
    // A head's mask zone: box grown by a quarter of its height above and below; a grown edge that ends just
    // short of a stave line (by less than a quarter spacing) is moved onto the line.
    static TShortRect HeadMaskBox(const TShortRect& box, const CLocStaveParams& params);
    // The staff position code of the box's middle row, with the lines at its middle column (five asked);
    // 132 (the middle of the stave) when params has no stave or a spacing below 1.
    static int GetStaffPosition(const CLocStaveParams& params, const TShortRect& box);
    // The staff position code of row y against lines (top line first): above and below the stave in half
    // spacings from the outer lines, inside it the nearest line or space (a tie goes upward). 132 when the
    // stave's spacing is below 1 or lines holds no line.
    static int PositionFromY(const CLocStaveParams& params, const TStaveLines& lines, int y);

    // ---- Grace notes

    // Looks for a grace note left of the chord: a small stem with its head in front of box, which the grace
    // manager's classifier accepts ('1' or '2'), recorded as a new item of grace with one head group. 1 when
    // one was found and recorded; 0 when there is none, the classifier refuses it or grace refuses the item.
    int FindGraceNote(CLocMgrGraceNotes& grace, CLocStaveParams& params);
    // The grace-note stem search in rect (last column and row included) with the stave's outline-head width
    // and spacing; 1 with rect the grace note's box, else 0.
    int FindGraceStem(TShortRect& rect, const CLocStaveParams& params) const;
    // The small note that a stem of its own read as an ordinary chord: a single head on an unbeamed stem up,
    // smaller than the stave's median head, on a stem no longer than a grace stem, which the classifier
    // accepts. next is the stave's nearest stem right of it (nullptr for none): when it stands close before
    // gapEnd, it must be an ordinary chord, else a head must follow (a whole note, or a chord whose stem
    // stands further off). gapEnd is the left edge of next, or of a barline between them: a grace note that
    // leads into a measure may be drawn before its barline. Recorded as a grace item of grace with the
    // head's position and accidental; 1 when recorded, else 0.
    int FindSmallGraceChord(CLocMgrGraceNotes& grace, CLocStaveParams& params, const THeadInk& staveMedian,
                            const CLocStem* next, int gapEnd);
    // Whether a head (solid or hollow) stands right of this stem's grace note, where the chord it leads to
    // would: see HeadInkInColumns.
    bool HeadFollows(const CLocStaveParams& params, const THeadInk& staveMedian) const;
    // The ink size of head n on the page (see MeasureHeadInk); {0, 0} without a page or outside the heads.
    THeadInk MeasureNoteInk(int n, const CLocStaveParams& params) const;

    // ---- (end of the stage operations)

    int accepted = 0;   // the heads were localised, or the record was built from head boxes or split off
    int crossStave = 0; // shared with the neighbouring stave: the copy mark of the cross-stave stages
    TShortRect stemBox;
    TShortRect box; // stem, heads, accidentals, dots, the first mark box and the flag
    int down = 0;   // 0 up (heads at the lower end), 1 down
    CLocPageHub* hub = nullptr;
    std::array<TLocEndBeams, 2> endBeams{}; // top end, bottom end
    std::array<TLocBeamTrace, 2> endTraces{};
    TLocHeadTryList headTries;
    TLocHeadTryList extraHeads;
    std::array<CLocNote, kNoteSlots> notes{};
    std::array<int8_t, kNoteSlots> ordered{}; // slot indexes top head first, -1 behind the last
    int noteCount = 0;
    TShortRect headsBox;
    TShortRect headsAndAccidentalsBox;
    int solid = 1;
    int stemless = 0;
    int leftHeads = 0;
    int rightHeads = 0;
    int rowCount = 0; // stave and ledger lines found beside the stem outside its beam rows
    TShortRect rowBox;
    int dots = 0;
    int dotsRight = 0;
    std::array<TShortRect, 16> markBoxes{};
    uint32_t marks = 0; // articulation, fermata and mordent bits found at the heads
    int flagMarker = 1;
    int flags = 0;
    TShortRect flagBox;
    int filed = 0;        // turned into a chord of the page result
    uint8_t beamPass = 0; // being localised again from the beam stages

    // ---- Fields of the stem-end stage

    // ---- Fields of the head stage

    // ---- Fields of the mark, accidental and dot stage

    // ---- Fields of the pair and clean-up stage

    // ---- Fields of the filing and grace-note stage

    // ---- (end of the stage fields)

private:
    // ---- Private steps of the stem-end stage

    // Traces both sides of one end from row y (downward at the top end, upward at the bottom end) and joins
    // them into the end's trace; true when it holds a line.
    bool TraceEnd(int end, int y, CLocStaveParams& params);
    // How far a beam band of the thickness runs from column x along the slope in the direction (-1 or +1):
    // every column must hold a black run at least 3/4 of the thickness at the line's row.
    int MeasureBeamRun(int x, int y, int thickness, double slope, int direction) const;

    // ---- Private steps of the head stage

    // Takes the next free slot provisionally (CLocExc_NoEmptyNote when 15 are taken) and gives it back
    // (CLocExc_NoTakenNote with no slot taken).
    CLocNote& TakeSlot();
    void GiveBackSlot();
    // The side's head count + 1 for a slot kept.
    void CountKeptSlot(const CLocNote& slot);

    // ---- Private steps of the mark, accidental and dot stage

    // The kind's mean head width for the dot searches: solid or outline by the chord's heads.
    int DotHeadWidth(const CLocStaveParams& params) const;

    // ---- Private steps of the pair and clean-up stage

    // The common start of both splits: part takes the rows from partTop on and the bottom end's beams, this
    // stem keeps the rows above thisBottom.
    void StartSplit(CLocStem& part, int partTop, int thisBottom);
    // Moves the heads whose slots are set in moving to part (slot order kept), then settles both stems as
    // this up and part down.
    void FinishSplit(CLocStem& part, const std::array<bool, kNoteSlots>& moving);
    // Removes the slots set in removing; true when one was removed.
    bool RemoveSlots(const std::array<bool, kNoteSlots>& removing);
    // The filled slots of one side (0 left of the stem, 1 right), counted from the slots.
    int CountSide(int side) const;

    // ---- Private steps of the filing and grace-note stage

    // The mask zones of the stem and of each head in the 16 slots (StemMaskBox, HeadMaskBox).
    std::vector<TShortRect> MaskZones(const CLocStaveParams& params) const;
    // The parts of zone above the stave's top line and below its last line at the zone's middle column,
    // clipped to the page; the empty ones left out.
    static std::vector<TShortRect> OutsideStaveParts(const TShortRect& zone, const CLocStaveParams& params);

    // ---- (end of the private steps)

    // Takes slot n out of the counts and the slot array (steps shared by the removals).
    void EraseSlot(int n);
};

#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "recognition/engine/ShortRect.h"
#include "recognition/notes/LocNote.h"

class CLocMgrGraceNotes;
class CLocPageHub;
class CLocStaveParams;
struct TLocSegment;
class IPageRectRestorer;
class CLocUsedArea;
class CRecogPageResult;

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

// A beam line traced from one end of a stem (x1 < x0 for a trace going left).
struct TLocBeamTrace {
    int present = 0;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int thickness = 0; // one beam's thickness; negative while the band lies above the traced edge
    int beamCount = 0;
    double slope = 0;
    double intercept = 0; // the fitted line's y at x = 0
    CLocPageHub* hub = nullptr;

    // Forgets the line and binds the trace to hub.
    void Clear(CLocPageHub* owner);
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

    // Measures the stem's two ends again: where its stroke really ends and which beams leave it there, with
    // the slope search at the ends when compare is set. Answers the number of changes.
    int RefineStemEnds(CLocStaveParams& params, bool compare);

    // ---- Note heads on the stem

    // Finds the chord's heads, flags, accidentals, dots and marks; 1 when the stem holds a chord.
    int Localise(CLocStaveParams& params);
    // The first pass over a stave's stems: the head tries of the stem.
    void PrepareHeads(CLocStaveParams& params);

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

    // ---- Filing and masking

    // Paints the stem and its heads into the used-area mask (only the accidentals with accidentalsOnly).
    void MarkUsedAreas(CLocUsedArea& usedArea, int accidentalsOnly, const CLocStaveParams& params);

    // ---- Grace notes

    // Looks for a grace note before the chord and records it in grace; 1 when one was found and recorded.
    int FindGraceNote(CLocMgrGraceNotes& grace, CLocStaveParams& params);

    // ---- (end of the stage operations)

    // The area stage's painting of the stem and its heads (mode 0 first round, 1 after a re-check), the
    // re-check of its notes on the cleaned page (the number of changes) and its application to the page
    // result with its notes. They do nothing today (the re-check finds no change): they come with the note
    // stages.
    void Paint(CLocUsedArea& usedArea, int mode);
    int RecheckNotes();
    void Apply(CRecogPageResult& pageResult, int cursor);

    int accepted = 0;   // the heads were localised, or the record was built from head boxes or split off
    int crossStave = 0; // shared with the neighbouring stave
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
    int copyMark = 0;     // the record was copied into a table or kept as an extra copy

    // ---- Fields of the stem-end stage

    // ---- Fields of the head stage

    // ---- Fields of the mark, accidental and dot stage

    // ---- Fields of the pair and clean-up stage

    // ---- Fields of the filing and grace-note stage

    // ---- (end of the stage fields)

private:
    // ---- Private steps of the stem-end stage

    // ---- Private steps of the head stage

    // ---- Private steps of the mark, accidental and dot stage

    // The kind's mean head width for the dot searches: solid or outline by the chord's heads.
    int DotHeadWidth(const CLocStaveParams& params) const;

    // ---- Private steps of the pair and clean-up stage

    // ---- Private steps of the filing and grace-note stage

    // ---- (end of the private steps)

    // Takes slot n out of the counts and the slot array (steps shared by the removals).
    void EraseSlot(int n);
};

#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "recognition/engine/PixelRect.h"
#include "score/layout/PageTemplate.h"

class CAll8ChunkData;
class CArcheInfo;
class CArpeggioChunk;
class CBarlineChunk;
class CBeamChunkData;
class CClefChunk;
class CDynaSymbolChunk;
class CHairpinChunkData;
class CJumpChunk;
class CKeySignatureChunk;
class CLongChunkData;
class CLongPedalChunkData;
class CMeasure;
class CMeasureChunk;
class CNoteChunk;
class CPedalChunk;
class CRestChunk;
class CSlurChunkData;
class CStemChunk;
class CTieChunkData;
class CTimeSignatureChunk;
class CTrillChunkData;
class CTupletChunkData;
class COperationTransaction;
class CPart;
class CScore;
class CStaff;
class CSystem;
class CVerticalEventChunk;
struct TBox;
struct TRecogJob;
struct TStaveTable;
struct TRecogSystem;

// One stave of a recognised system, in page-image pixels.
struct TRecogStave {
    int16_t left = 0;    // x of the stave's first section
    int16_t top = 0;     // y of its top line (widened for staves of fewer than four lines)
    int16_t right = 0;   // x of its last section
    int16_t bottom = 0;  // y of its bottom line (widened likewise)
    int staveNumber = 0; // index of the stave in the page's stave table
    uint8_t ossia = 0;   // 1 for an ossia stave the builder inserted
    int lineCount = 0;
    int spacing = 0; // line spacing in pixels
    TRecogSystem* owner = nullptr;

    // The staff position of pixel row y as a positioned symbol's vertical word: the stave's middle is
    // 0x800400 (step 4 × 256) whatever its line count, one staff step is 256 and rows above the middle give
    // larger values. A box of height 0 or a spacing of 0 gives the middle.
    int32_t YToPosition(int y) const;
};

// One recognised system (line of music) of the page: the union of its staves' boxes and its staves, top to
// bottom.
struct TRecogSystem {
    int16_t left = 0;
    int16_t top = 0;
    int16_t right = 0;
    int16_t bottom = 0;
    std::vector<std::unique_ptr<TRecogStave>> staves;
};

// The run report: eight values summed over the page results of a run.
struct TRecogStatistics {
    int32_t systemsFound = 0;
    int32_t pagesFinished = 0;
    int32_t largestSystem = 0;       // most staves in one system
    int32_t systemsWithLargest = 0;  // systems with that count
    int32_t pageOfLargest = 0;       // 1-based page where it was first reached
    int32_t smallestSystem = 0;      // fewest staves in one system
    int32_t systemsWithSmallest = 0; // systems with that count
    int32_t pageOfSmallest = 0;      // 1-based page where it was first reached
};

// The result of recognising one page and the builder of the page's score: the page part with its staves, one
// bar column per recognised system (per measure once measures are recognised), one measure per staff and
// column with its recognition rectangle; the page's recognised systems walked with four cursors; and the
// conversions from page pixels to page units (1/9144 inch), columns, position fractions and staff positions.
// The page score is not owned. Every object built takes its id from the score document's counter.
class CRecogPageResult {
public:
    static constexpr int kCursorCount = 4;
    // SelectSystem / SelectStave: step to the next system or stave; SelectStave with kPrevious steps back.
    static constexpr int kNext = 0x7fff;
    static constexpr int kPrevious = -1;
    // Page units per inch.
    static constexpr int32_t kUnitsPerInch = 9144;
    // Position fractions run over 0..kFractionScale of a measure's content width.
    static constexpr int32_t kFractionScale = 32768;
    // The largest top margin and the bottom margin's extra room, and a quarter inch for the name position.
    static constexpr int32_t kMarginLimit = 6858;
    static constexpr int32_t kQuarterInch = 2286;

    CRecogPageResult(CScore* score, int32_t runValue);
    ~CRecogPageResult();
    CRecogPageResult(const CRecogPageResult&) = delete;
    CRecogPageResult& operator=(const CRecogPageResult&) = delete;

    // The option the builder follows: on (the default snapshot value 0 means off), a system with more staves
    // than the part adds them below and maps its staves to the part's top staves; off, above and to the
    // bottom staves.
    void SetPartLinking(bool on) { m_partLinking = on; }
    bool GetPartLinking() const { return m_partLinking; }
    // "Limit to Triplets": only tuplets of three are made.
    void SetLimitToTriplets(bool on) { m_limitToTriplets = on; }

    // ---- Lifecycle
    // Creates the page part (one staff, one column), appends it to the score; returns it.
    CPart* CreatePart();
    // Forgets the part before a failed page's result is deleted.
    void ReleasePart();
    // Starts a page: a new system list, page count and page index + 1; with a job the part lists the page's
    // source image; the template is copied and the resolution stored.
    void StartPage(const TRecogJob* job, int pageNumber, const CPageTemplate& pageTemplate, int resolution);
    // Builds every recognised system of the stave table (records 0 .. count - 1), then the stave spacing.
    void BuildMeasures(const TStaveTable& table);
    // Creates the ossia staves the stave table marks and renumbers the stave records in page order.
    void BuildOssias(const TStaveTable& table);
    // Ends the page: margins into the page template, which the part's template set takes as its next
    // recognised page.
    void FinishPage();

    // ---- Cursors (c in 0..3)
    void ResetCursor(int c);
    void ResetStaveCursor(int c);
    void CopyCursor(int c, int d);
    bool SelectSystem(int c, int n);
    bool SelectStave(int c, int n);
    bool SelectStaveByNumber(int c, int n);
    // The n-th stave of the page counting through the systems in order, without moving a cursor; null past
    // the last.
    const TRecogStave* GetStaveByNumber(int n) const;
    int GetSystemCount() const;
    TRecogSystem* GetCursorSystem(int c) const;
    TRecogStave* GetCursorStave(int c) const;
    int GetCursorStaveCount(int c) const;
    int GetCursorSystemIndex(int c) const { return ValidCursor(c) ? m_cursorSystem[size_t(c)] : -1; }
    int GetCursorStaveIndex(int c) const { return ValidCursor(c) ? m_cursorStave[size_t(c)] : -1; }

    // ---- Score lookups
    // The bar column of the cursor's system holding x (page units from the system's left end) and the offset
    // of x inside it; past the last column, the last column with an offset beyond its width.
    CSystem* FindColumnAt(int c, int32_t x, int32_t& offset) const;
    // The measure of the cursor's stave in the column at x (page units from the page's left edge).
    CMeasure* FindMeasureAt(int c, int32_t x, int32_t& offset) const;
    CMeasure* GetCursorMeasure(int c) const;
    CStaff* GetCursorStaff(int c) const;
    void CollectLineEvents(int c, std::vector<CVerticalEventChunk*>& list) const;
    bool IsLineStart(const CSystem* column) const;
    bool IsLineEnd(const CSystem* column) const;
    // The recognised measure of the cursor's stave in a column: the k-th measure whose flag is set.
    CMeasure* GetStaveMeasure(const CSystem* column, int staveIndex) const;

    // ---- Score objects from recognised symbols
    // Each puts what one recognised symbol means into the page score, on the stave of cursor c, which the
    // caller has selected. Boxes and x are page-image pixels (right and bottom of a box are its last column
    // and row); results are the created object, or null when the measure lookup fails or a test rejects the
    // symbol, leaving the score unchanged. Nothing is recorded for undo.
    //
    // A vertical event at x with a chord of the note value and dots, which becomes the current chord; a chord
    // whose heads lie left of the stem (side set) is placed a unit left of x, else a unit right. With a beam
    // the chord joins it.
    CStemChunk* InsertStem(int c, int x, int noteValue, int dots, bool side, CBeamChunkData* beam);
    // A head at staff step value (0 the bottom line) on the current chord; side < 0 puts it on the staff
    // above, > 0 on the staff below. Shape codes other than 8, 32, 48, 128 and 192 become 0.
    CNoteChunk* InsertNoteHead(int c, int step, int shape, int side, const TPixelRect& box);
    // The chord's stem length from the box's height: up when side is set, down otherwise.
    void SetStemLength(int c, CStemChunk* chord, bool side, const TPixelRect& box);
    // A grace eighth with one head at staff step value and the accidental shape (as InsertNoteHead reads it,
    // 0 for none), on its own vertical event; the current chord stays.
    CStemChunk* InsertGraceNote(int c, const TPixelRect& box, int step, int shape = 0);
    // A rest on its own vertical event; whole, half and breve rests take their line from the box bottom,
    // others from its middle. Rests more than 20 steps outside the stave are not made.
    CRestChunk* InsertRest(int c, int x, int noteValue, int dots, const TPixelRect& box);
    CBeamChunkData* InsertBeam(int c, int yStart, int yEnd);
    // A clef at the measure start (widening the column's content offset), or a change inside the measure
    // when kind has bit 0x80 or the clef lies past the middle of a measure on an ossia staff.
    CClefChunk* InsertClef(int c, const TPixelRect& box, int kind);
    // onlyEndingAKey: the key is filed only where a key with accidentals is in force, which it ends.
    CKeySignatureChunk* InsertKeySignature(int c, const TPixelRect& box, int kind, int count,
                                           bool onlyEndingAKey = false);
    // The column's own time signature; one reaching past the line's end (by a spacing) is ignored.
    CTimeSignatureChunk* InsertTimeSignature(int c, const TPixelRect& box, int numerator, int denominator);
    // The barline at page column x: the column's left or right barline when x lies within half a stave
    // height of its edge (or, with minDistance >= 0 at a line end, within minDistance pixels of the end),
    // else the barline of a new column split off at x. Every caller gives x in this one frame, so that the
    // same x always meets the column at the same place.
    CBarlineChunk* InsertBarline(int c, int x, int minDistance);
    CJumpChunk* InsertJump(int c, const TPixelRect& box, int kind);
    // Moves box into the system's frame (left end 0), then marks the barline nearest its left as the start
    // of the endings numbers holds (bit n - 1 for ending n, so "1., 2." is 3; 0: not numbered yet, stored as
    // 255) and the one nearest its right as an ending end.
    CBarlineChunk* InsertEnding(int c, TPixelRect& box, bool start, bool end, int numbers);
    // Moves box into the system's frame, then gives the column at its middle the multi-measure rest count.
    CSystem* InsertMultiRest(int c, TPixelRect& box, int count);
    CMeasure* InsertMeasureRepeat(int c, const TPixelRect& box, bool onlyEmpty);
    CPedalChunk* InsertPedalMark(int c, const TPixelRect& box, int kind);
    CDynaSymbolChunk* InsertDynamics(int c, const TPixelRect& box, int kind);
    // The spanning symbols with markers (trill lines, hairpins, octave lines) share MakeMarkedSpan: the
    // symbol runs from the measure under the box's left to the one under its right, on the start measure's
    // staff, with its start and end markers at their position fractions (or at their chords, ChordEndAt)
    // and its base pitch at the box's middle row. Null, with nothing made, when either measure is missing.
    // A trill line.
    CTrillChunkData* InsertTrill(int c, const TPixelRect& box);
    // A pedal line (pedal kind 8) from a step at the measure under the box's left to one at the measure
    // under its right, with a pedal change step at every x of changes in order (the steps stop at the first
    // x in no measure, the line made so far stays); its base pitch at the box's bottom row, its height (main
    // property) from there to the box's top row. Null, with nothing made, when either end measure is
    // missing.
    CLongPedalChunkData* InsertLongPedal(int c, const TPixelRect& box, const std::vector<int32_t>& changes);
    // A hairpin, type 1 (crescendo) or 2 (decrescendo when crescendo is false), on the cursor's stave, from
    // column startX (the box's left, or where a mark before it says it starts) to the box's right. Each end
    // goes to the chord it belongs to (ChordEndAt).
    CHairpinChunkData* InsertHairpin(int c, const TPixelRect& box, int startX, bool crescendo);
    CHairpinChunkData* InsertHairpin(int c, const TPixelRect& box, bool crescendo) {
        return InsertHairpin(c, box, box.left, crescendo);
    }
    // One hairpin from column startX of firstBox on stave firstStave to the right of secondBox on
    // secondStave: the two pieces of a hairpin broken over a line end. The cursor is left on firstStave.
    CHairpinChunkData* InsertJoinedHairpin(int c, int firstStave, const TPixelRect& firstBox, int startX,
                                           int secondStave, const TPixelRect& secondBox, bool crescendo);
    CHairpinChunkData* InsertJoinedHairpin(int c, int firstStave, const TPixelRect& firstBox, int secondStave,
                                           const TPixelRect& secondBox, bool crescendo) {
        return InsertJoinedHairpin(c, firstStave, firstBox, firstBox.left, secondStave, secondBox, crescendo);
    }
    // x lies in the first column of the cursor's line, left of every vertical event of its measure (right of
    // every event, in the last column, for the second).
    bool IsBeforeFirstEventOfLine(int c, int x) const;
    bool IsAfterLastEventOfLine(int c, int x) const;
    // Stave later (a number in the page's stave table) stands in the system after stave earlier's, at the
    // same place from the top.
    bool IsSameStaveOfNextSystem(int earlier, int later) const;
    // An octave line: 8va (type 5) when the box's middle row lies above the stave's middle line, else 8vb
    // (type 6). It starts at the chord its 8 stands at.
    CAll8ChunkData* InsertOctaveLine(int c, const TPixelRect& box);
    // One octave line from the 8 of firstBox on stave firstStave to the right of secondBox on secondStave:
    // the two pieces of a line broken over a line end. The cursor is left on firstStave.
    CAll8ChunkData* InsertJoinedOctaveLine(int c, int firstStave, const TPixelRect& firstBox, int secondStave,
                                           const TPixelRect& secondBox);
    // A tuplet of n over the box, kept within one measure and snapped to the vertical events it covers.
    CTupletChunkData* InsertTuplet(int c, const TPixelRect& box, int n);
    // An arpeggio in front of the event reaching from the staff position of the box's top to that of its
    // bottom on the cursor's stave; when upper (the arpeggio of the same sign on the stave above) is given,
    // the two are linked both ways. Null without an event or when the event holds an arpeggio already.
    CArpeggioChunk* InsertArpeggio(int c, CVerticalEventChunk* event, const TPixelRect& box,
                                   CArpeggioChunk* upper);
    // An arc: a tie when its ends fit one (the kind becomes CArcheInfo::kKindTie), else, when slurs are
    // allowed, a slur (kind kKindLegato). False, with the kind unchanged, when nothing was made.
    bool InsertTieOrSlur(int c, const CArcheInfo& arc, bool allowSlur, int& kind);
    // A tie between the heads nearest the arc's ends, which must sit on one staff position; an arc at a
    // line's start or end with a head at only one end ties to or from the other line (the tie has that head
    // only). Null when the arc is too steep or too tall for a tie or its heads do not fit.
    CTieChunkData* InsertTie(int c, const CArcheInfo& arc);
    // A slur from the chord nearest the arc's left end to the chord nearest its right end (SlurEndAt), its
    // curve through the arc's ends and its top (bottom for a sagging arc).
    CSlurChunkData* InsertSlur(int c, const CArcheInfo& arc);
    // One slur from the chord nearest the left end of firstArc on stave firstStave to the chord nearest the
    // right end of secondArc on secondStave: the two pieces of a slur broken over a line end. Its curve
    // follows the first piece. The cursor is left on firstStave.
    CSlurChunkData* InsertJoinedSlur(int c, int firstStave, const CArcheInfo& firstArc, int secondStave,
                                     const CArcheInfo& secondArc);
    // The chunk's measure lies in the first column of a line and no vertical event of that measure lies left
    // of the chunk (right of it, for the last event).
    bool IsFirstEventOfLine(const CMeasureChunk* chunk) const;
    bool IsLastEventOfLine(const CMeasureChunk* chunk) const;
    // Guitar chords and fingerings: nothing is made.
    static CMeasure* IgnoreSymbol(int c) {
        (void)c;
        return nullptr;
    }
    CStemChunk* GetCurrentChord() const { return m_currentChord; }

    // ---- Conversions
    int32_t PixelsToUnits(int32_t v) const;
    // Fraction 0..32768 of an offset (page units) inside the measure's content width.
    static int32_t PositionFraction(const CMeasure* measure, int32_t offset);

    // ---- Fields the run and the tests read
    CScore* GetScore() const { return m_score; }
    CPart* GetPart() const { return m_part; }
    int GetStage() const { return m_stage; }
    int GetPageIndex() const { return m_pageIndex; }
    int GetPageCount() const { return m_pageCount; }
    int GetResolution() const { return m_resolution; }
    int32_t GetRunValue() const { return m_runValue; }
    const CPageTemplate& GetPageTemplate() const { return m_pageTemplate; }
    const std::vector<CSystem*>& GetFirstColumns() const { return m_firstColumns; }
    uint8_t GetPageFlag() const { return m_pageFlag; }
    void SetPageFlag(uint8_t flag) { m_pageFlag = flag; }
    // The statistics of this page result, pages counted from 1.
    TRecogStatistics GetStatistics() const;

private:
    static bool ValidCursor(int c) { return c >= 0 && c < kCursorCount; }
    int BuildSystem(const TStaveTable& table, int start);
    void MarkRecognisedMeasures(CSystem* column, int n);
    // The staff position word of row y on the cursor's stave (the middle when there is no stave).
    int32_t PosOfY(int c, int y) const;
    // The line spacing of a stave box in pixels: (bottom - top) / 4.
    static int BoxSpacing(const TRecogStave* stave);
    // The measure of the cursor's stave at page column x and the offset of x in it.
    CMeasure* MeasureAtPixel(int c, int x, int32_t& offset) const;
    // Where an end of a spanning symbol at pixel x goes: the measure under x on the cursor's stave and the
    // position of its marker. measure is null when x lies in no measure.
    struct SChordEnd {
        CMeasure* measure = nullptr;
        int32_t position = 0;
    };
    // A slur's start (just before its chord) or end (just after it): the chord of the measure under x whose
    // position lies nearest x; at x's own position fraction in a measure without chords.
    SChordEnd SlurEndAt(int c, int x, bool start) const;
    // A slur between the two ends, its curve through the arc's ends and its top (bottom for a sagging arc) on
    // the cursor's stave; null when either end has no measure.
    CSlurChunkData* MakeSlur(int c, const SChordEnd& first, const SChordEnd& last, const CArcheInfo& arc);
    // At its position fraction (a trill's ends).
    SChordEnd RawEndAt(int c, int x) const;
    // At the chord it belongs to (a hairpin's ends, an octave line's start); a closing end (a hairpin's
    // right end) may stand under that chord's head.
    SChordEnd ChordEndAt(int c, int x, bool closing = false) const;
    // Where an octave line whose end stands at x stops shifting: after the last chord it stands over (an
    // octave line's end).
    SChordEnd ShiftEndAt(int c, int x) const;
    // The one body of the spanning symbols with markers (see InsertTrill): a symbol of the tag and type
    // between the two ends, its base pitch at the box's middle row on the cursor's stave, or null when
    // either end has no measure.
    CLongChunkData* MakeMarkedSpan(int c, const SChordEnd& start, const SChordEnd& end, const TPixelRect& box,
                                   uint32_t tag, int32_t type);
    // An octave line from the chord of its 8 at the box's left on the cursor's stave to end.
    CAll8ChunkData* MakeOctaveLine(int c, const TPixelRect& box, const SChordEnd& end);
    // The barline of the measure's column nearest the offset: left in the first half, right in the second.
    static CBarlineChunk* NearestBarline(const CSystem* column, int32_t offset);
    void ComputeStaveSpacing();
    void CreateOssia(const TStaveTable& table, int record, int c);
    // After InsertBarline cut a column of width `width` at offset `cut` (page units): the start and end
    // markers of spanning symbols placed before the barlines (an ossia's) keep their place on the page. Those
    // right of the cut go to the new column's measure `right`, the others stay in `left`, each at the
    // position fraction of its offset in its measure; a marker within `snap` of the cut stands at the new
    // barline on its symbol's side. The symbols' pieces follow.
    static void CarryMarkersAcrossSplit(CMeasure& left, CMeasure& right, int32_t width, int32_t cut,
                                        int32_t snap);
    // The column after the last column of system index s (the next system's first column), or null.
    CSystem* NextSystemStart(int s) const;

    CScore* m_score = nullptr;
    CPart* m_part = nullptr;
    std::unique_ptr<COperationTransaction> m_transaction;
    int32_t m_runValue = 0;
    int m_pageCount = -1;
    CPageTemplate m_pageTemplate;
    int m_resolution = 0;
    int m_pageIndex = -1;
    std::vector<CSystem*> m_firstColumns;
    std::unique_ptr<std::vector<std::unique_ptr<TRecogSystem>>> m_systems;
    std::array<int, kCursorCount> m_cursorSystem{-1, -1, -1, -1};
    std::array<int, kCursorCount> m_cursorStave{-1, -1, -1, -1};
    int m_stage = 0;
    uint8_t m_pageFlag = 1;
    bool m_partLinking = false;
    bool m_limitToTriplets = false;
    CStemChunk* m_currentChord = nullptr;
    int m_systemsBuilt = 0;
    int m_pagesFinished = 0;
    int m_mostStaves = 0;
    int m_systemsWithMost = 0;
    int m_pageOfMost = 0;
    int m_fewestStaves = 0x7fffffff;
    int m_systemsWithFewest = 0;
    int m_pageOfFewest = 0;
};

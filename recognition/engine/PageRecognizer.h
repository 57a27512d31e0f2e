#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "recognition/engine/BarlineTable.h"
#include "recognition/engine/ColumnIntervalList.h"
#include "recognition/engine/LongLineList.h"
#include "recognition/engine/PageBitmap.h"
#include "recognition/engine/PixelRect.h"
#include "recognition/engine/RecogNotifier.h"
#include "recognition/engine/RleImage.h"
#include "recognition/engine/StaveTable.h"
#include "recognition/engine/StaveTrack.h"

class CLocMgrBarline;
class CLocPageHub;
class CLocStaveParams;
class ISymbolPassTrace;
struct TSymbolPassBuffers;
struct TStaveAreaList;
class CProgressDlg;
struct TIntervalList;
struct TIntervalWork;
struct TPointList;
struct TStaveRegions;
class CRecogPageResult;
struct PageImage;
struct TRecogJob;

// Recognises one page at a time for its recognition thread. It holds what a page needs: the resolution and
// its derived units, the page bitmap descriptor, the run-length page, the stave table and the barline tables.
// Per-page memory is taken by the run-length step and released by ReleasePage, whatever the outcome.
//
// Defined in PageRecognizer.cpp (page set-up, run-length step, page rectangles), PageRecognizerLines.cpp (the
// long-line search), PageRecognizerStaves.cpp (stave candidates and the stave table) and
// PageRecognizerTracking.cpp (tracking the lines of a stave candidate to its ends), PageRecognizerEnds.cpp
// (the end refinement of the stored staves), PageRecognizerSkew.cpp (the skew of a page whose staff lines
// were lost to their slope), PageRecognizerSystems.cpp (system finding), PageRecognizerStrokes.cpp (the
// barline stroke test), PageRecognizerBarlines.cpp (the barline search), PageRecognizerStaveBarlines.cpp
// (its stave barline tests), PageRecognizerBarlineWidths.cpp (widths and repeat dots),
// PageRecognizerGapPieces.cpp (pieces in the gaps between staves),
// PageRecognizerSystemBarlines.cpp (the system barlines merged from them), PageRecognizerBarlineVerify.cpp
// (their verification on every stave of the system), PageRecognizerAlignBarlines.cpp (barlines
// aligned across a system), PageRecognizerMeasureBarlines.cpp (the measure barlines of every system),
// PageRecognizerDriver.cpp (the steps of one page), PageRecognizerBrackets.cpp
// (brackets and braces), PageRecognizerWavyLines.cpp (the wavy line test), PageRecognizerColumnRuns.cpp
// (the column-run measures of the barline search) and PageRecognizerRegions.cpp (the search regions of staves
// and measures and the interval lists of the symbol pass).
class CPageRecognizer {
public:
    // Pixels: a stave (or page) whose top line rises or falls by at most this from end to end is level.
    static constexpr int kFlatRise = 15;

    // Builds the localiser hub that the symbol pass of every page uses.
    explicit CPageRecognizer(IRecogNotifier& notifier);
    ~CPageRecognizer();
    CPageRecognizer(const CPageRecognizer&) = delete;
    CPageRecognizer& operator=(const CPageRecognizer&) = delete;

    // ---- The page driver (PageRecognizerDriver.cpp)
    // Recognises the job's page into the page result, step after step: resolution and page size, the
    // run-length page with staves and systems, the skew check, the page start, barlines, measures, the
    // measure table, the barline items, the ossia pass when the job's options ask for it, and the symbol
    // pass; the page is finished whenever it was started, and every per-page table is released whatever
    // the outcome. Between the steps a cancelled progress line stops the page. Non-zero when the page was
    // recognised. A page whose stave table shows a page skew fails on a first attempt with the job's skew
    // figure set, also when no stave was found, so that the run turns it and tries once more.
    int RecognizePage(TRecogJob& job, CProgressDlg* progress, CRecogPageResult& result);
    // The measure table of the page (PageRecognizerMeasureBarlines.cpp): per system of the page result, the
    // barlines aligned across its staves, the opening barline, the lines of double and repeat barlines merged
    // into one barline of a kind, each filed on the system's first stave with the barline manager (skip 0,
    // the kind's barline type), and every stave's barline table rewritten as its measure ends (header
    // counter 1: the index of the first measure barline). Answers 1.
    int BuildMeasureBarlines(CRecogPageResult& result);
    // A stave whose first barline lies more than a sixth of an inch right of its start gets one inserted at
    // the start; a stave whose second barline stands at its start loses the first.
    void FixStaveStartBarlines(CRecogPageResult& result);
    // The ossia pass (PageRecognizerOssias.cpp): walks every measure of every stave and asks the hub to find
    // an ossia stave printed above it, which enters the stave table in front of its stave; the barline tables
    // and the barline manager's items follow every stave to its new index, the ossia entry's barline tables
    // are empty. Then has the page result build the ossia staves and number its staves as the table does.
    // When its buffer cannot be had it says so and leaves the page without ossias. Always 0.
    int FindOssias(CRecogPageResult& result);
    // The most working memory the ossia pass may take; a pass that needs more fails as when the memory cannot
    // be had. No limit unless set.
    void SetOssiaPassMemoryLimit(size_t bytes) { m_ossiaPassMemoryLimit = bytes; }
    // ---- The symbol pass (PageRecognizerSymbols.cpp)
    // Finds every symbol of the page on its staves: the stave starts, the measure regions and their
    // unexplained ink, then the hub's stages in their fixed order, whose managers finally put their items
    // into the page result. 1 when the pass ran to its end; 0 when the page has no stave, when its working
    // memory cannot be had (with its message) or when the progress line was cancelled. The hub is emptied
    // on every path.
    int RecognizeSymbols(TRecogJob& job, CRecogPageResult& result, CProgressDlg* progress);
    // Follows the pass's named timers, progress steps and cancel tests; null for none.
    void SetSymbolPassTrace(ISymbolPassTrace* trace) { m_symbolTrace = trace; }
    // The most working memory (main block and scratch buffers) a symbol pass may take; a pass that needs
    // more fails as when the memory cannot be had. No limit unless set.
    void SetSymbolPassMemoryLimit(size_t bytes) { m_symbolPassMemoryLimit = bytes; }
    // The working memory of the running symbol pass; null between passes.
    const TSymbolPassBuffers* GetSymbolPassBuffers() const { return m_symbolBuffers; }
    // The pass's largest barline count: the largest barline-table count among the systems' first staves.
    int GetLargestBarlineCount(const CRecogPageResult& result) const;

    // The stave-start readers the pass calls.
    // The clef code at the start of stave n (0: none); the clef's box goes into box 0 of the stave's record
    // of column 0.
    int RecogniseStartClef(TSymbolPassBuffers& buffers, int n, const TStave& stave);
    // ---- Key signatures (recognition/stavestart/PageRecognizerKeys.cpp)
    // The key after stave n's start clef, position being the clef's box (the stave's first section when it
    // has no clef): the key word (low byte the count, 0x100 sharps, 0x200 flats; 0 none). A key found fills
    // boxes 1 to 8 of the stave's record in column 0 and is filed with the key-signature manager.
    int ReadKeySignature(TSymbolPassBuffers& buffers, int n, const TStave& stave, int clefCode,
                         const TShortRect& position);
    // The key after box 1 of stave n's record in `column` (after the clef, or after a barline): its key word;
    // a key found overwrites boxes 1 to 8 of the record. Nothing is filed.
    int ReadKeySignature(bool afterClef, int clefCode, TSymbolPassBuffers& buffers, int column, int n,
                         const TStave& stave);
    // The naturals right of box on stave n that cancel key (the key word in force): their count, 0 for none.
    // The box moves onto the naturals (or, with none, halfway back to where it started). The candidates are
    // the thin vertical strokes of the stave's unexplained ink.
    int ReadNaturals(int clefCode, int key, TShortRect& box, TSymbolPassBuffers& buffers, int n,
                     const TStave& stave);
    // The time decision over main-block column `column` of every system.
    void DecideSystemTimeSignatures(TSymbolPassBuffers& buffers, int column, CRecogPageResult& result);
    // Files the clef changes found in area of stave n (from the end of the previous stave-start area to the
    // barline; only its x is used) as clef items with the change bit, a change just before that barline
    // with kClefNextMeasureBit too; always 0.
    int RecogniseClefChange(TSymbolPassBuffers& buffers, int n, const TStave& stave, const TShortRect& area);
    // ---- Clef recognition (recognition/stavestart/ClefRecognition.cpp and ClefShapes.cpp)
    // What one clef driver searches: the region R, the lines boxes at its left and right x, the stave's
    // height, the projection buffer P with its minimum, the scorers' buffer and the stave's area list.
    struct TClefSearch;
    // The drivers, in start mode (kClefStartMode: the best score, -1 when nothing was rated, and its box)
    // or change mode (kClefChangeMode: every candidate above the change threshold is filed).
    double FindTrebleClefs(int mode, TClefSearch& search, TShortRect& best);
    double FindBassClefs(int mode, TClefSearch& search, TShortRect& best);
    double FindCClefs(int mode, TClefSearch& search, TShortRect& best, int& code);
    // Enters the box into the searched stave's area list (refused silently when full) and files a clef item
    // of that stave with the code's low byte, and kClefNextMeasureBit when the box stands just before the
    // barline closing the search's stretch.
    void FileClefChange(const TClefSearch& search, const TShortRect& box, int code);
    // Clips region's x to the page, puts the stave's first and last line at its left and right x into the
    // two lines boxes, and answers the mean height measure (unit + left height + right height + 1) / 2.
    int GetClefChangeRegion(TShortRect& region, const TStave& stave, TShortRect& leftLines,
                            TShortRect& rightLines) const;
    // Inserts box into the list in order of left edge, then top edge; false when the list is full.
    static bool InsertStaveArea(const TShortRect& box, TStaveAreaList& list);
    // The shape scorers: how much the candidate box (top and bottom on the stave's outer lines) looks like
    // the clef, 0..1; the box becomes the symbol's extent. work holds the scorer's projections (four times
    // the larger side of the box, at least).
    double ScoreTrebleClef(TShortRect& box, std::span<int16_t> work, int mode) const;
    // 0 on a stave that has not five lines.
    double ScoreBassClef(TShortRect& box, const TStave& stave, std::span<int16_t> work, int mode) const;
    double ScoreCClef(TShortRect& box, std::span<int16_t> work) const;
    // The rows of the four spaces inside box (relative to its top), one unit clear of the lines, the
    // lines averaged over the box's left and right x: first and last row of each.
    void GetSpaceRows(const TShortRect& box, const TStave& stave, int (&first)[4], int (&last)[4]) const;

    // Whether a key change or time signature was accepted at x of stave n in column `column`.
    bool ParseBarlineChange(TSymbolPassBuffers& buffers, int n, const TStave& stave, int x, int column,
                            bool afterDoubleBarline = false);
    // Where a key change printed just before the barline at barLeft starts, searched no further left than
    // from: the start x for ParseBarlineChange, or -1. Some engravers print the key of a new section
    // before the start-repeat barline that opens it.
    int FindKeyBeforeBarline(TSymbolPassBuffers& buffers, int n, const TStave& stave, int column, int from,
                             int barLeft);

    // ---- The stave-start parser's decisions (StaveStartParser.cpp)
    // The time decision of one system's column: tallies the staves' time codes (a code with a byte of 20 or
    // more or with bit 15 set is not counted) and answers false when no signature wins. Otherwise numerator
    // is the winning numerator (0 for a single symbol) and value the winning denominator or the symbol's code
    // (2 cut time, 4 common time).
    static bool DecideTimeVote(std::span<const int16_t> codes, int& numerator, int& value);
    // Whether a barline column's key reading is accepted: naturals found, the key read after them (0: none)
    // and the key in force (low byte the count, high byte the kind).
    static bool AcceptBarlineKey(int naturals, int key, int keyInForce, bool afterDoubleBarline = false);
    // The stave-start end of stave n in `column`: the time-signature box's right edge when positive, else the
    // last accidental's right edge, else the clef box's.
    static int GetStaveStartEnd(TSymbolPassBuffers& buffers, int column, int n);

    // ---- The time-signature area reader (TimeSignatureReader.cpp)
    // The time code of the signature that follows box (the last accidental, the clef box or a barline strip)
    // on the stave: numerator << 8 | denominator, 4 common time, 2 cut time, 0 none. On success box is the
    // signature's box; on failure its contents are undefined.
    int ReadTimeSignatureArea(TShortRect& box, std::span<int16_t> buffer, const TStave& stave);
    // 1028 when the digit column in box is no barline, 0 when it is refused as one.
    int CheckDigitColumn(const TShortRect& box, std::span<int16_t> buffer, const TStave& stave);
    // Confirm a system's cut-time or common-time decision in box with the stave's lines at its left edge.
    bool VerifyCutTime(const TShortRect& box, const TStaveLines& lines, std::span<int16_t> buffer);
    bool VerifyCommonTime(const TShortRect& box, const TStaveLines& lines, std::span<int16_t> buffer);
    // Non-zero where a key signature must end because a time signature or another symbol that is no
    // accidental begins in box (4, 2 or a two-digit time code); 0 otherwise.
    int IsTimeSignatureAt(TShortRect box, std::span<int16_t> buffer, const TStave& stave);

    // ---- Time-signature digit shapes (TimeDigits.cpp)
    // Reads a digit pair in box, split at the stave's middle line: true with numerator in {1 .. 6, 8, 9, 12}
    // and denominator in {2, 4, 8, 16}.
    bool ReadTimeDigitPair(const TShortRect& box, int& numerator, int& denominator, std::span<int16_t> buffer,
                           const TStave& stave);
    // The upper and lower digit boxes of a signature box and the five line y values between its edges.
    void SplitTimeSignatureBox(const TShortRect& box, const TStave& stave, TShortRect& upper,
                               TShortRect& lower, std::array<int, 5>& lineY);
    void FitDigitBoxWidth(TShortRect& box) const;
    void TrimDigitBoxRows(TShortRect& box) const;
    // One number (a digit, or a one and a digit) in box; 0 when none.
    int ReadTimeNumber(TShortRect box, std::span<int16_t> buffer, int topY, int crossY, int bottomY);
    void NarrowWideNumberBox(TShortRect& box, int crossY) const;
    // One digit (1 .. 6, 8, 9) in box; 0 when none.
    int ReadTimeDigit(const TShortRect& box, std::span<int16_t> buffer, int topY, int crossY, int bottomY);
    // The loop code of a digit 3, 6, 8 or 9 (0 none); loose is the flag u of the classification.
    int ClassifyDigitLoops(const TShortRect& box, bool& loose) const;
    // The hole of one part of a digit seen from startRow: -1 none, else high << 4 | low with each 0, 2 or 3.
    int AnalyseDigitHole(const TShortRect& part, int startRow, bool upward) const;
    bool TestDigitFive(const TShortRect& box) const;
    int TestDigitFour(const TShortRect& box, int crossY) const;
    // The dispatcher's early pass over the page (flags 0xC042). Does nothing today: it comes with the
    // symbol dispatcher.
    void LocateLostSymbols(TRecogJob& job, CProgressDlg* progress, int flags);
    // The hub's barline manager, which the measure step and the barline items fill.
    CLocMgrBarline& GetBarlineManager();
    CLocPageHub& GetHub() { return *m_hub; }

    // Resolution from the page header's pixels per metre: dpi (0 becomes 300), unit = dpi / 64 (at least 1)
    // and sixth = dpi / 6.
    void SetResolution(int32_t xPelsPerMetre, int32_t yPelsPerMetre);
    // The page bitmap descriptor for a page of width x height pixels; false, with the message shown, when the
    // page is larger than the run format holds.
    bool SetPageSize(int width, int height);
    // Both steps from a 1-bit page image in the recognisers' normal form (set bits are paper); false when the
    // image is not a 1-bit page or is too large.
    bool SetPage(const PageImage& image);

    // The run-length step: builds the run-length page from the bottom-up pixel rows of the page described by
    // SetPageSize, allocates and clears the stave table and both barline tables, and finds the staves. When
    // the staff lines were lost to their slope, the stave table's page skew comes from the skew estimate of
    // the page, so that the driver's skew retry turns the page and tries once more (also when no stave was
    // found). Returns the number of staves, 0 when none or on failure.
    int PrepareRunLengthPage(const uint8_t* pixelRows);
    // Releases every per-page table; the next page allocates them again.
    void ReleasePage();

    // The staff-line stage: the number of staves found and stored, or 0.
    int FindStaves();

    // Page rectangles.
    // out = in clipped to the page; false when in is empty, else whether out is non-empty.
    bool ClipToPage(TPixelRect& out, const TPixelRect& in) const;
    // Grows the rectangle by dx and dy on every side and clips it to the page; true when clipping changed
    // nothing.
    bool InflateRect(TPixelRect& rect, int dx, int dy) const;

    int GetResolution() const { return m_resolution; }
    int GetUnit() const { return m_unit; }
    int GetSixth() const { return m_sixth; }
    const TPageBitmap& GetPageBitmap() const { return m_pageBitmap; }
    const CRleImage& GetRleImage() const { return m_rle; }
    const TStaveTable* GetStaveTable() const { return m_staveTable.get(); }
    TStaveTable* GetStaveTable() { return m_staveTable.get(); }
    const CStaveLineModel& GetStaveLineModel() const { return m_staveLineModel; }
    const TBarlineTables* GetBarLines() const { return m_barLines.get(); }
    TBarlineTables* GetBarLines() { return m_barLines.get(); }
    const TBarlineTables* GetSpaceBarLines() const { return m_spaceBarLines.get(); }
    TBarlineTables* GetSpaceBarLines() { return m_spaceBarLines.get(); }

    // Steps of the staff-line stage, open to the tests that check them one by one.
    // PageRecognizerLines.cpp
    int FindLongLines(TLongLineList& list) const;
    // The column that the most long horizontal runs of the page cross, moved into the middle of the stretch
    // around it that nearly as many cross; 0 on a page without such runs.
    int ColumnOfLongRuns() const;
    int DetectLineAtRow(int row, TLongLineList& list, int window, int windowStart) const;
    // Length of the black stretch through x in a row (short gaps bridged) and its end; 0 when there is none.
    int MeasureStretch(const int16_t* rowRecord, int x, int& end) const;
    // Length of the black run through x and its end; 0 in a gap.
    int MeasureRun(const int16_t* rowRecord, int x, int& end) const;
    bool ExtendLineEnd(TLongLine& line, bool rightEnd) const;
    void ExtendLineEnds(TLongLineList& list, int which) const;
    void DropShortLines(TLongLineList& list, int threshold) const;
    int EstimateLineGap(const TLongLineList& list) const;
    void MergeDoubledLines(TLongLineList& list) const;
    void FilterByLineSpacing(TLongLineList& list) const;

    // PageRecognizerStaves.cpp
    // Builds stave candidates from the cleaned long lines and appends the staves to the table; the number
    // stored.
    int StoreStavesFromLines(TLongLineList& list);
    // The passes over the finished table (ends, systems, sections, page skew, split systems); the stave
    // count, 0 without memory for the systems.
    int FinishStaveTable();
    // Drops the lines lying in the rows of a stored stave, or within two of its spacings above or below.
    void DropLinesOfStoredStaves(TLongLineList& list) const;
    // Drops the staves from index first on that share rows and columns with a stave before it.
    void DropDoubledStaves(int first);
    // Orders the table's staves from the top of the page to the bottom.
    void SortStavesDownThePage();
    int BuildStaveCandidate(int firstLine, TStaveTrack& track, TLongLineList& list) const;
    int SearchLineInBand(int row, int rows, TLongLineList& oneLine) const;
    void LineSlotFromLongLine(TStaveTrack& track, int slot, const TLongLine& line, int lineNumber) const;
    int StoreStave(const TStaveTrack& track);
    static int GetTrackedLineY(const TStaveTrack& track, int x, int slot);
    void DropUnorderedSections();
    int EstimatePageSkew();

    // PageRecognizerTracking.cpp
    void TrackStave(TStaveTrack& track, const TLongLineList& list);
    void TrackLineEnds(TStaveTrack& track, int side) const;
    bool TrackLineStep(TStaveTrack& track, int slot, int side, int& newX, int& newY) const;
    void ClusterLineEnds(TStaveTrack& track, int side) const;
    int NormaliseStaveLines(TStaveTrack& track, bool extend) const;
    int ImproveEnds(TStaveTrack& track, int& endX, TShortRect& box, int mode, int side);
    int ReachStaveEnds(TStaveTrack& track, int mode, int side);
    int FindProjectionPeak(int& start, int& peak, int spacing, int maximum, int level,
                           std::span<const int16_t> projection) const;
    static void FindQuietEnd(int& position, int length, int side, std::span<const int16_t> projection,
                             int quiet);
    // PageRecognizerSkew.cpp
    // True when the stave table shows staff lines lost to their slope: no stave at all, or no page skew while
    // a stave slopes by more than a level rise across the page width (a stave cut short by its slope).
    bool StavesLostToSlope() const;
    // The page skew figure (inverse skew, as EstimatePageSkew gives it) of the page's skew estimate over its
    // bottom-up pixel rows, or, where that finds the page level or fails, of EstimateSlopeFromRuns; 0 when
    // the page is level to within a level rise across its width.
    int EstimateSkewFigure(const uint8_t* pixelRows) const;
    // The fall in rows per column (positive when lines fall to the right) along which the page's ink lines up
    // best, within 5 degrees; 0 on a page without ink.
    double EstimateSlopeFromRuns() const;

    // PageRecognizerSystems.cpp
    // System finding over the stave table: left-end strokes and joins, right-end strokes and barline joins,
    // whole-system connections, two-stave pages. 1, or 0 after a memory failure (with its message).
    int GetSystems();
    // Pages made only of two-stave systems: when most pairs are joined by barlines, every pair is.
    void PairTwoStaveSystems();
    // Systems cut by a wide white gap become a left and a right system. 1, or 0 without working memory.
    int SplitSystemsAtGaps();
    // The x of the rightmost column of box whose profile value is below (reaches) threshold; box.left - 1
    // when there is none. profile holds one value per column of the box.
    static int LastColumnBelow(int threshold, const TShortRect& box, std::span<const int16_t> profile);
    static int LastColumnReaching(int threshold, const TShortRect& box, std::span<const int16_t> profile);

    // PageRecognizerBarlines.cpp
    // The barline search of the page: the band level of every stave, then every stave's barlines into
    // BarLines. 1, or 0 after a memory failure (with its message).
    int GetBarlines();
    // The runs of columns of box whose profile counts reach level, into list (the first 99 from the left);
    // returns 2n.
    static int FindColumnIntervals(int level, const TShortRect& box, std::span<const int16_t> profile,
                                   TColumnIntervalList& list);
    // The band of a stave's lines and margins that the barline search projects: from four spacings left of
    // its start to two right of its end, a unit above and below its lines; sections of three lines or fewer
    // widened by a spacing (always, or only when the first section has that few lines).
    TShortRect StaveBand(const TStave& stave, bool widenAlways) const;
    // The barlines of stave t from the runs of dark columns in its band, each decided by the stave barline
    // tests, into barlines (cleared first; the slots left of the stave stay as slots that are no barlines).
    // profile is the page-wide column buffer. false when the band holds no run at all.
    bool SearchStaveBarlines(int t, std::vector<int16_t>& profile, TBarlineTable& barlines);
    // For the system of staves first .. end - 1 whose barlines were verified through its gaps: the barlines
    // its stave search found on every stave (found, one table per stave) that stand clear of the verified
    // barlines and of the system's gap pieces join its barlines. Returns how many columns joined.
    int AddStaveOnlyBarlines(int first, int end, const std::vector<TBarlineTable>& found);

    // PageRecognizerSystemBarlines.cpp
    // For every system of several staves: each stave's end offsets and inverse skew against the system's
    // first stave, the alignment mode of the system, and the gap pieces of all its gaps merged into one list
    // of system barlines, left to right, in the first stave's SpaceBarLines table.
    void MergeSystemBarlines();
    // For every system: its staves' barlines verified against its merged list when gap pieces join its
    // staves (staves left with two barlines or fewer are searched again on their own), else its links cut.
    void ResolveSystemBarlines();

    // PageRecognizerBarlineVerify.cpp
    // Verifies the merged barlines of the system of staves first .. end - 1 (mode 0 marks its staves as
    // searched by this verification, mode 1 does not), cuts the links its barlines contradict when the
    // system is checked as a whole, and settles thin and thick.
    void VerifySystemBarlines(int first, int end, int mode);
    // Merged barline i of the system on every stave; appended to all their tables when the system agrees.
    // referenceY is the first stave's top line at the first merged barline.
    void VerifySystemBarline(int i, int first, int end, int referenceY, int mode);
    // Whether the runs of one system barline (slots, one per stave first .. end - 1) run on through every
    // gap their staves are joined through, as a barline does and stems of two staves do not.
    bool CrossesJoinedGaps(int first, int end, std::span<const TBarline> slots) const;
    // Whether the stroke in box on the stave is a barline: 1 (or the side comparison's answer), 0 or -1 no.
    int TestBarlineNotStem(int staveIndex, const TShortRect& box, int level) const;
    // The sides of the stroke in box against the stave's band level: 1 a barline, 0, -1 or -2 not.
    int CompareStrokeSides(int staveIndex, const TShortRect& box, int spacing) const;
    // Whether the barline in box on the current stave ends at its top (bottom) line, or runs on into the
    // joined stave as expected: 1, else 0.
    int TestBarlineStopsAtTop(const TShortRect& box) const;
    int TestBarlineStopsAtBottom(const TShortRect& box) const;

    // PageRecognizerGapPieces.cpp
    // Interval k of list in the gap above the current stave, slot j of its gap table next, sp the lower
    // stave's spacing: the slot receives the piece's box and the class is returned: 0 not a barline piece,
    // 1 short narrow fragment, 2 thin line filling the gap (or a short fragment of moderate width), 3 short
    // fragment of a long interval, 4 thick line filling the gap, 5 ragged piece, 6 other short piece.
    int TestGapPiece(const TColumnIntervalList& list, int k, int j, int sp, TBarline& slot);
    // The barline search's gap pass: the pieces in the gap above every stave joined to the stave above, into
    // SpaceBarLines, and the gap words of two staves that two pieces or more join.
    void SearchGapPieces(std::span<int16_t> profile);

    // PageRecognizerWavyLines.cpp
    // Whether the tall narrow shape in box is a wavy line (its edges swing in step with a period of at most
    // longestPeriod); when it is, box becomes the line's box. capacity bounds the rows and columns looked at
    // (0: no bound).
    bool IsWavyLine(TShortRect& box, int capacity, int longestPeriod) const;
    // The wavy line test on a barline candidate, with a longest period of a fifth of its height.
    bool IsWavyBarline(const TShortRect& candidate) const;
    // Values of -1 (and, with filter, values above limit, jumps and their lonely neighbours) replaced by
    // interpolation between the nearest valid values either side, 0 beyond the ends.
    static void CleanProfile(std::span<int> values, int limit, bool filter);
    // The black run of row at the quarter point of [left, right] (or the run after a gap there) when it
    // lies within [left, right]: its first and last column, else false with both -1.
    bool FollowLineRun(int left, int right, int row, int& runLeft, int& runRight) const;

    // recognition/notes/PageRecognizerFlags.cpp
    // The flags at a stem end (up: the stem's top end): 0 for none, else 1..5; flagBox receives their box.
    int CountFlags(const TShortRect& endBox, bool up, TShortRect& flagBox, CLocStaveParams& params);
    // The flags counted as bands beside the stem, for hymnal fonts; bandBox receives their box.
    int CountFlagBands(const TShortRect& stemBox, bool up, TShortRect& bandBox, CLocStaveParams& params);
    // The flag count of the flag net's answer and the rules' count: two or more flags by the rules stand (at
    // most five); else classes 202 .. 206 give one to five flags, 171 none, and any other answer (an
    // unloaded net's 0 included) the rules' count.
    static int FlagCountFromNet(int classId, int ruleCount);
    // Steps of the flag count, open to the tests that check them one by one.
    // Per row of box: how far the black run holding column box.right - 1 reaches right of it (0 in white).
    void BuildFlagProfile(const TShortRect& box, std::span<int> profile) const;
    // The next hump of the profile from start: its top (peakAt) and the index where it ends (stop); false
    // when start is at the profile's last entry or beyond.
    static bool NextPeak(std::span<const int> profile, int start, int& peakAt, int& stop);
    // Whether the profile falls gently from the peak towards the stem's free end (the rows above for up).
    static bool DeclinesGently(std::span<const int> profile, int peakAt, bool up);
    // Follows the flag whose widest row is row peakRow of the stem-end box (peakWidth its profile value)
    // towards the heads; true with its box when it is long, near and wide enough to be a flag.
    bool TraceFlag(const TShortRect& box, int peakRow, int peakWidth, bool up, const CLocStaveParams& params,
                   TShortRect& flagBox) const;
    // The flags the peaks of a cleaned profile of box give (at most six) and the union of their boxes.
    int CountFlagPeaks(const TShortRect& box, std::span<const int> profile, bool up,
                       const CLocStaveParams& params, TShortRect& flagBox) const;
    // Per row of probe: the first black run from spacing / 4 right of its left edge (left, right
    // exclusive; both 0 for none), for the thin-flag search right of the stem box.
    void BuildEdgeProfiles(const TShortRect& stemBox, const TShortRect& probe, int spacing,
                           std::span<int> left, std::span<int> right) const;
    // A thin flag stroke right of the stem end: true with its box.
    bool FindThinFlag(const TShortRect& box, bool up, const CLocStaveParams& params,
                      TShortRect& flagBox) const;

    // recognition/notes/PageRecognizerHeadAccidentals.cpp
    // The accidentals before count heads (the first fifteen are searched): on entry boxes[i] holds the
    // head's top and bottom and, as its left, the edge to search left of (the head's left edge, or the
    // stem's for a head right of the stem), and codes[i] the head's staff position code; on return a head
    // with an accidental has its box in boxes[i] and its code (8, 32, 48, 128, 192) in codes[i], every other
    // head code 0. True when a head got an accidental.
    bool FindHeadAccidentals(std::span<TShortRect> boxes, std::span<int> codes, int count,
                             CLocStaveParams& params);
    // Steps of the head accidental search, open to the tests that check them one by one.
    // What the searches beside one head read: the stave height g (top line to bottom line of the first
    // section), the rows of that section's top and bottom lines, and a projection buffer at least as long
    // as the page's larger side.
    struct TAccidentalSearch {
        int g = 0;
        int topLine = 0;
        int bottomLine = 0;
        std::span<int16_t> buffer;
    };
    // One finding of a search: its box, accidental code and score per mille (0: nothing).
    struct TAccidentalSlot {
        TShortRect box;
        int code = 0;
        int score = 0;
    };
    // The searches left of a head whose search edge is x = edge, centre row centre and staff position code
    // position: a sharp or natural (codes 128, 8), a flat (32) and a double sharp (192). FindFlat with
    // besideFlat looks for the left flat of a double flat, whose bowl may run into the edge.
    TAccidentalSlot FindSharpOrNatural(const TAccidentalSearch& search, int edge, int centre,
                                       int position) const;
    TAccidentalSlot FindFlat(const TAccidentalSearch& search, int edge, int centre, int position,
                             bool besideFlat = false) const;
    TAccidentalSlot FindDoubleSharp(const TAccidentalSearch& search, int edge, int centre) const;
    // The sign two shape scores give: a sharp (scoring at least 150) when it scores at least the natural,
    // else the natural; code and score 0 when neither scores.
    static TAccidentalSlot ChooseSharpOrNatural(int sharpScore, int naturalScore);
    // A head's choice among its slots (0 sharp or natural, 1 flat or double flat, 2 double sharp): slot 0
    // becomes the chosen accidental; a flat whose stroke runs on into the natural or sharp below it is
    // dropped. True when slot 0 then holds a finding; copied tells whether another slot was moved there.
    bool SelectHeadAccidental(std::span<TAccidentalSlot> slots, std::span<int16_t> buffer,
                              bool& copied) const;
    // The overlap of a and b per mille of a's area; 0 when they do not overlap.
    static int OverlapPermil(const TShortRect& a, const TShortRect& b);
    // Per column of box: the length (last row - first row) of the column's black run through the falling
    // diagonal (top left to bottom right) or the rising one, 0 in white; answers the largest.
    int GetDiagonalRunLengths(const TShortRect& box, bool falling, std::span<int16_t> lengths) const;

    // PageRecognizerAlignBarlines.cpp
    // For every system of the stave table (staves whose barlines continue into the next): a barline on too
    // few of its staves is dropped, one missing on a few is added at the column's x, one unit wide, every
    // stave keeps as many barlines as the one with fewest, and a column's barlines share their kind bits.
    void AlignSystemBarlines();

    // PageRecognizerBrackets.cpp
    // The bracket and brace words of every stave from the strip left of its start and the gap above it. 1.
    int FindBrackets();
    // Appends the stretches of profile (one count per column of box) at or above level to list, walking left
    // from startColumn; position is the list's start, moved down as pairs are stored.
    static void SplitProfilePeaks(TStretchList& list, std::span<const int16_t> profile, int& position,
                                  const TShortRect& box, int startColumn, int level);
    // Whether a levels profile (entry k: the columns reaching k) of box has the tapering shape of a brace's
    // end beside a stave, or of its middle in a gap.
    int IsBraceStaveShape(const TShortRect& box, std::span<const int16_t> levels) const;
    int IsBraceGapShape(const TShortRect& box, std::span<const int16_t> levels) const;

    // PageRecognizerBarlineWidths.cpp
    // Thin and thick for the barlines of staves first .. end - 1 (one system), column by column.
    void ClassifyBarlineWidths(int first, int end);
    // Drops the slots that are no barlines from every stave's table and looks for repeat dots beside close
    // pairs of barlines.
    void FinishBarlineTables();
    // Repeat dots beside the barline in slot of the current stave, on its right (side 1) or left (side -1);
    // flags 2, 4 or 6 tell the pair (thin ones, thick ones, thin and thick), pairDistance how far apart its
    // barlines start. 1 with the slot's repeat bit set when the dots are there, else 0.
    int FindRepeatDots(TBarline& slot, int side, int flags, int pairDistance);

    // PageRecognizerStaveBarlines.cpp: interval k of list (word index 2k) in the current stave's band, slot j
    // of its table next, margin m; the slot receives the box and kind, and the kind is returned: 0 not a
    // barline, 1 a barline of open width, 2 thin, 4 thick. startFlag and joinFlag (the last interval of a
    // stave with a start barline, or joined to the next stave) waive the white rows above and below.
    int TestStaveBarline(const TColumnIntervalList& list, int k, int j, int m, TBarline& slot, bool startFlag,
                         bool joinFlag);
    // The same for a stave alone in its system.
    int TestSingleStaveBarline(const TColumnIntervalList& list, int k, int j, int m, TBarline& slot);

    // PageRecognizerColumnRuns.cpp: the run of dark columns nearest the middle of a window's column profile
    // (one count per column from window.left), its first column x and width, and its class: 2 thin
    // barline, 4 thick barline, 32 a block (ClassifyColumnRun only), 0 none of them.
    // When no column reaches the level: 0 with x the window's centre and width 0.
    int ClassifyColumnRun(const TShortRect& window, int level, int& x, int& width,
                          std::span<const int16_t> profile) const;
    // A run through a stave window (max and mean of the projection): -1 when no column reaches the level.
    int ClassifyStaveColumnRun(const TShortRect& window, int level, int max, int mean, int& x, int& width,
                               std::span<const int16_t> profile) const;
    // The same with 0 when no column reaches the level.
    int ClassifySingleStaveColumnRun(const TShortRect& window, int level, int max, int mean, int& x,
                                     int& width, std::span<const int16_t> profile) const;
    // A run through the middle half at the narrow level that must not spread at the wide level.
    int ClassifyThroughColumnRun(const TShortRect& window, int wideLevel, int narrowLevel, int& x, int& width,
                                 std::span<const int16_t> profile) const;
    // The same classed by the wide run alone, without its position.
    int MeasureGapColumnRun(const TShortRect& window, int wideLevel, int narrowLevel,
                            std::span<const int16_t> profile) const;

    // PageRecognizerStrokes.cpp
    // Whether the stroke in box (narrowed to it) through stave staveIndex is a barline: 1 yes, 0, -1 or -2
    // no. spacing is the caller's spacing figure.
    int TestBarlineStroke(int staveIndex, TShortRect& box, int spacing);

    // PageRecognizerRegions.cpp: the search regions of a stave and of its measures, and the interval lists
    // of the ink in them.
    // The regions above, on and below the stave from its left end to its right end; previous and next (may
    // be null) limit them to a quarter of the gap to the neighbouring staves. Returns 1.
    int GetStaveRegions(const TStave* previous, const TStave& current, const TStave* next,
                        TStaveRegions& regions) const;
    // The regions of measure b (1 .. count) of the stave's barline table: from the stave's left end (b = 1)
    // or barline b's right edge, plus a unit, to the next barline's left edge (or the right end) less a
    // unit. aboveLimit is the nearest earlier stave that is not an ossia, which limits the region above.
    // 0 (regions unchanged) when barline b lies within one spacing of the right end, else 1.
    int GetMeasureRegions(int b, const TStave* previous, const TStave& current, const TStave* next,
                          const TStave* aboveLimit, TStaveRegions& regions,
                          const TBarlineTable& barlines) const;
    // The unexplained ink of the three regions: their projections less the known symbols, their intervals,
    // merged into a new pass of the result list and refined. 0 when the region above is empty.
    int CollectUnexplainedInk(const TStave& stave, TIntervalWork& work, const TStaveRegions& regions) const;
    // Appends (left + first column, length, largest value, 0) for every run of columns of region whose
    // projection reaches level; returns the number of entries appended.
    static int GetRunIntervals(int level, const TShortRect& region, std::span<const int16_t> projection,
                               TIntervalList& list);
    // Subtracts other's projection from region's over their shared columns; 0 when they do not meet.
    static int SubtractProjection(const TShortRect& region, std::span<int16_t> projection,
                                  const TShortRect& other, std::span<const int16_t> otherProjection);
    // Merges the current passes of a, b and c (each sorted by start) into result from its end word on,
    // joining candidates closer than the tolerance; returns the result's entry count.
    int MergeIntervalLists(TIntervalList& result, TIntervalList& a, TIntervalList& b, TIntervalList& c) const;
    // Replaces each entry from word index first by the thin vertical strokes found in it (projection: one
    // count per column of region); entries without a stroke are removed. Returns 1.
    int SplitAtStrokes(int spacing, int first, const TShortRect& region, TIntervalList& list,
                       std::span<const int16_t> projection) const;
    // The interval pass over the region above the stave: its strokes, each with the top row and height of
    // the vertical line through it, appended to a new pass of result. buffer holds projections.
    int ScanAboveStave(const TStave* previous, const TStave& current, const TStaveRegions& regions,
                       std::span<int16_t> buffer, TIntervalList& result) const;
    // Narrows and splits the merged intervals of the result list's current pass into entries
    // (columns, row-run length, middle row) of ink between the known symbols.
    void RefineIntervals(const TStave& stave, TIntervalWork& work, const TStaveRegions& regions) const;
    // Inserts the point (x, y, two data words) in order of x, then y; 0 when the list is full, else 1.
    static int InsertSortedPoint(const int16_t* point, TPointList& list);
    // PageRecognizerEnds.cpp
    void RefineStaveEnds();
    void RefineLineRows(const TShortRect& box, int level, int spacing, TStaveLines& section,
                        std::span<int16_t> projection) const;
    void TrimLeftEndToLines(TStave& stave) const;
    void RefineLeftEnd(const TShortRect& box, TStave& stave, std::span<int16_t> projection) const;
    void TrimRightEnd(const TShortRect& box, TStave& stave, std::span<int16_t> projection) const;
    int CutRightEndBlock(TStave& stave, int extra, std::span<int16_t> projection) const;

private:
    struct TSymbolPass;
    class CBoxProbe;
    // Steps 4 .. 17 of the symbol pass; false when a cancel test fired or memory failed.
    bool RunSymbolStages(TSymbolPass& pass, TRecogJob& job, CRecogPageResult& result, CProgressDlg* progress);
    // One stave's measure regions and unexplained ink (the pass's step 7.3).
    // The stave-start ends of column 0 made the start of every system's first measure .
    void SetFirstMeasureStarts(TSymbolPass& pass);
    // Steps of the time-signature area reader (TimeSignatureReader.cpp): a cut-time or common-time sign
    // after the first dark part [x1, x2) of box dark (2, 4 or 0), the two stacked digits after the entry box,
    // and the tests of one digit column (-1: go on with the next runs, else the reader's answer).
    int ReadSingleTimeSymbol(TShortRect& box, const TShortRect& dark, int x1, int x2, int level,
                             std::span<int16_t> buffer, const TStave& stave);
    int ReadStackedDigits(TShortRect& box, const TShortRect& entry, std::span<int16_t> buffer,
                          const TStave& stave);
    int CheckStackedDigits(TShortRect& box, const TShortRect& column, const TStaveLines& lines,
                           std::span<int16_t> buffer, const TStave& stave);
    void CollectStaveInk(TSymbolPass& pass, int n, const TStave* previous, const TStave& stave,
                         const TStave* next, const TStave* aboveLimit);
    // One stave's band scans, parameters and band results (S1 .. S5).
    void RunStaveStages(TSymbolPass& pass, int n, const TStave* previous, const TStave& stave,
                        const TStave* next, const TStave* aboveLimit);
    int IsBraceShape(const TShortRect& box, std::span<const int16_t> levels, bool gap) const;
    int TestBarlineInterval(const TColumnIntervalList& list, int k, int j, int m, TBarline& slot,
                            bool startFlag, bool joinFlag, bool single);
    void Notify(uint32_t textId, uint32_t captionId, ERecogIcon icon, std::optional<int> number = {}) const;
    bool AllocatePageTables();
    // Steps 2 to 9 of the staff-line stage across the column m_lineSearchX: the staves whose lines cross it
    // are appended to the table. With besideStoredStaves, the lines in the rows of the staves stored before
    // are passed over. The number of staves stored.
    int SearchStavesAcross(TLongLineList& lines, bool besideStoredStaves);
    int RowBlack(int y) const;

    void AddBarlineItems();
    // The ossia search over the measures of the stave at table index k; the number of ossia entries inserted
    // in front of it.
    int FindStaveOssias(int k, std::span<int16_t> rows);
    // Makes room at table index k for a new stave entry: the barline tables from k on and the barline items
    // of those staves move one stave on, and k's barline tables are empty.
    void OpenStaveSlot(int k);

    IRecogNotifier& m_notifier;
    int m_resolution = 0;
    int m_unit = 0;
    int m_sixth = 0;
    // The column that the long-line search crosses: the page middle, or, on a page whose staves all end
    // before it, the column that its long runs cross; for the second search, a quarter of the width.
    int m_lineSearchX = 0;
    TPageBitmap m_pageBitmap;
    CRleImage m_rle;
    // Per-page memory, allocated by the run-length step.
    std::unique_ptr<TStaveTable> m_staveTable;
    std::unique_ptr<TBarlineTables> m_barLines;
    std::unique_ptr<TBarlineTables> m_spaceBarLines;
    std::vector<TStaveTrack> m_workspace;     // one track per stave slot, during the staff-line stage
    std::vector<int16_t> m_projectionScratch; // projections of the stave-end passes
    CStaveLineModel m_staveLineModel;
    TStaveTable* m_staveTableAddress = nullptr; // what the stave-line model follows
    std::unique_ptr<CLocPageHub> m_hub;         // the symbol pass's workspace, for the recogniser's life
    ISymbolPassTrace* m_symbolTrace = nullptr;
    TSymbolPassBuffers* m_symbolBuffers = nullptr; // the running pass's working memory
    size_t m_symbolPassMemoryLimit = SIZE_MAX;
    size_t m_ossiaPassMemoryLimit = SIZE_MAX;
    // The memory of the symbol pass's two page-sized grey images (the two-level page and the cleaned page for
    // the classifier pass). Every pass makes their contents afresh and empties them at its end; the memory
    // stays with the recogniser, so that a run does not hand it back and take it anew for every page, which
    // costs more than making the images.
    std::vector<uint8_t> m_twoLevelStore;
    std::vector<uint8_t> m_classifierPageStore;
};

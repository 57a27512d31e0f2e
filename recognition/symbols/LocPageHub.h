#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "recognition/classifiers/OctaveLineFinder.h"
#include "recognition/engine/LocStaveParams.h"
#include "recognition/engine/LocStrokeFinder.h"
#include "recognition/notes/LocArpeggioTable.h"
#include "recognition/notes/LocMgrBeam.h"
#include "recognition/notes/LocMgrGraceNotes.h"
#include "recognition/notes/LocStaveStartClearance.h"
#include "recognition/notes/MultiRestReader.h"
#include "recognition/stavestart/LocMgrKeySign.h"
#include "recognition/stavestart/LocMgrTimeSign.h"
#include "recognition/symbols/DynamicSymbol.h"
#include "recognition/symbols/LocDigitList.h"
#include "recognition/symbols/LocMgrBarline.h"
#include "recognition/symbols/LocMgrFingering.h"
#include "recognition/symbols/LocMgrKinds.h"
#include "recognition/symbols/LocMgrRest.h"
#include "recognition/symbols/LocUsedArea.h"
#include "recognition/symbols/PedalMarks.h"

struct PageImage;
struct TBox;
class CBlobFinder;
struct TPixelRect;
struct TShortRect;
class CLocLongLocalizer;
class CLocStave;
class CLocStaveParams;
class CLocStem;
class CPageRecognizer;
class CRecogPageResult;
class CRleImage;
class CStaveLineModel;
class CProgressDlg;
class ISymbolPassTrace;
struct TStave;
struct TStaveRegions;
struct TStaveTable;
namespace sagacor {
class Sagacor;
}

// The per-page workspace of the symbol pass. A page recogniser builds one hub for its life and reuses it page
// after page: the hub holds a working record for every stave the page uses, every manager of recognised
// symbols, the recognisers that are managers themselves (pedal marks, dynamics), the long-symbol localiser,
// the octave-line finder, the digit list, the arpeggio table, the used-area mask and the saved copy of the
// page. The stages of the symbol pass fill it; the clean-up at the end of every page empties it again.
//
// Stave numbers count the staves of the page from the top over all systems, 0-based. Walks over the staves
// come in three forms: (a) from slot 0 while the next slot holds a record, (b) for n below GetStaveCount,
// (c) for n below GetCreatedCount. Every walk stops at the last slot.
class CLocPageHub : public ILocAreaOwner {
public:
    static constexpr int kStaveSlots = 64;

    // rleImage: the page's run-length tables; staveLineModel: the page's stave-line model; owner: the page
    // recogniser that gives the page size and the stave table. None is owned.
    CLocPageHub(CRleImage* rleImage, const CStaveLineModel* staveLineModel, CPageRecognizer* owner);
    ~CLocPageHub() override;
    CLocPageHub(const CLocPageHub&) = delete;
    CLocPageHub& operator=(const CLocPageHub&) = delete;

    // ---- Staves
    // Deletes every stave record, sets every stave pair to (1, 1) and the created count to 0.
    void ResetStaves();
    // The record of stave n, null when there is none; throws CLocExc_BadNumStave(n) outside 0 .. 63.
    CLocStave* GetStave(int n) const;
    // The record of stave n, created (bound to this hub) when the slot is empty; throws
    // CLocExc_BadNumStave(n) outside 0 .. 63.
    CLocStave& GetOrCreateStave(int n);
    // The number of leading filled slots.
    int GetStaveCount() const;
    int GetCreatedCount() const { return m_createdCount; }
    // Stem m of stave n; throws CLocExc_BadNumStave(n) when there is no record, CLocExc_BadNumStem(m)
    // outside the stem table.
    CLocStem& GetStemOfStave(int n, int m);
    // The stave pair of slot n, handed to the beam code; throws CLocExc_BadNumStave(n) outside 0 .. 63.
    std::pair<int32_t, int32_t>& GetStavePair(int n);
    // Removes stem m of stave n from the beam groups, then from the stave's stem table (later stems move
    // down); throws CLocExc_BadNumStave(n) when there is no record.
    void RemoveStem(int n, int m);
    // The stave whose middle lies nearest the rectangle's vertical centre: the walk from the top stops at the
    // first stave farther away than the one before. Null (index untouched) without staves. A stave whose
    // parameters are not set up throws CLocExc_BadStaveParamsCut.
    CLocStave* FindNearestStave(const TPixelRect& rect, int* index = nullptr) const;
    // The same over the page's stave table, creating the records it passes.
    CLocStave* FindOrCreateNearestStave(const TPixelRect& rect, int* index = nullptr);
    // The record whose parameters are params, null when none.
    CLocStave* FindStaveByParams(const CLocStaveParams* params) const;
    // The y between stave n and the next at column x: the mean of n's last line and n + 1's first line (a
    // stave of three lines or fewer reaching its extra distance further); page height - 1 for the last
    // stave. Throws CLocExc_BadNumStave for n or n + 1 outside 0 .. 63 or without a record.
    int GetYBetweenStaves(int n, int x) const;
    // The numbers of the staves whose area the rectangle touches, top first (at most 64); answers how many.
    int FindStavesTouchingBox(const TPixelRect& rect, std::vector<int>& staves) const;
    // The line spacing of stave n's record, 0 when it has none or is not set up.
    int GetLineSpacing(int n) const;

    // ---- Page geometry
    int GetPageWidth() const;
    int GetPageHeight() const;
    bool IsBoxInPage(const TBox& box) const;

    // ---- Ossia staves (LocPageHubOssia.cpp)
    // Looks in band (a measure's band above stave `stave` of table) for an ossia stave: five evenly spaced,
    // nearly solid lines. When it finds one it inserts a new entry for it into the table in front of the
    // stave (the stave and every entry after it move one place down) and moves lastX to the ossia's right
    // edge (the first column after it). The entry is a copy of the stave's with the ossia flag, group flag 4
    // (bound to the stave below), the ossia's ends, its last gap as spacing and two sections of five lines;
    // the stave gets group flag 8 (an ossia above it). A full table takes no entry. rowBuffer holds the
    // band's row projection, as many rows as the band is tall. True when an entry was inserted.
    bool FindOssiaStave(const TShortRect& band, int stave, int& lastX, TStaveTable& table,
                        std::span<int16_t> rowBuffer) const;
    // Clips the box to the page; a box with nothing left becomes all zero. A negative x moved to 0 does not
    // shorten the width.
    void ClipBoxToPage(TBox& box) const;
    // Clips the rectangle to the page; with nothing left it becomes the empty rectangle.
    void ClipRectToPage(TPixelRect& rect) const;

    // ---- Questions of the recognisers
    // The first guitar item whose rectangle (its top raised by a sixth of its height) meets rect, edges
    // included; rect becomes the item's rectangle. Null when none.
    const CLocMgr::TLocMgrData* FindGuitarOverlap(TPixelRect& rect) const;
    // The same for time-signature and clef items, without the raised top.
    const CLocMgr::TLocMgrData* FindTimeSignatureOverlap(TPixelRect& rect) const;
    const CLocMgr::TLocMgrData* FindClefOverlap(TPixelRect& rect) const;
    bool IntersectsLongPedal(const TPixelRect& rect) const;
    // True when the box overlaps the head box (IntersectsNoteHead) or the second box, the accidental in front
    // of the head (IntersectsNoteBox), of a note of any stem of the staves (walk b).
    bool IntersectsNoteBox(const TBox& box) const;
    bool IntersectsNoteHead(const TBox& box) const;
    // True when a pedal recogniser or a dynamics recogniser other than fp holds an item meeting the box,
    // edges included; the box becomes that item's box.
    bool IsDynamicOrPedal(TBox& box) const;
    // True when a dynamics recogniser (any kind) holds an item meeting the rectangle, edges included; the
    // rectangle becomes that item's rectangle.
    bool FindDynamicMeeting(TPixelRect& rect) const;
    bool IntersectsOctaveLine(const TPixelRect& rect) const;
    // True when the rectangle overlaps, edges excluded, the stem rectangle or a head box of a stem record of
    // the page's staves, or a rest item's rectangle (an arc's body that meets a note is no slur or tie).
    bool MeetsStemNoteOrRest(const TPixelRect& rect) const;
    // True when the band touches the area of a stave (FindStavesTouchingBox).
    bool IsBandClaimedByStave(const TPixelRect& band) const;
    // True when a rest's fermata area holds the box (IsInsideExtraArea), or a stem's mark area does.
    bool IsInsideMarkArea(const TBox& box) const;
    // True when a beam group at least minLength long (any with minLength below 1) covers the box.
    bool IntersectsBeam(const TBox& box, int minLength) const;
    // When the box spanned by a beam group's end stems (one at least minWidth wide) meets rect, rect becomes
    // that box and the answer is true.
    bool FindBeamOverlap(TPixelRect& rect, int minWidth) const;
    // ILocAreaOwner: true when no manager item's rectangle shares a pixel with rect.
    bool IsAreaFree(const TShortRect& rect) const override;

    // ---- The saved page
    // Keeps block as the untouched copy of the page (the area stage's copy before it paints).
    void SetSavedPage(std::unique_ptr<PageImage> block);
    const PageImage* GetSavedPage() const { return m_savedPage.get(); }
    void FreeSavedPage();
    // Exchanges the page image's bitmap with the saved page; false (nothing changed) without one.
    bool SwapSavedPage();
    // Gives back, from the saved page, what lies outside the staves beside every stem and its heads (where
    // ledger lines lie), then rebuilds the run-length page, also when a stem throws.
    void RestoreLedgerZones();
    // Paints every stem record of every stave (stems, flags, heads and accidentals) into the used-area mask,
    // draws the stave lines back and rebuilds the run-length page, so that the searches after it no longer
    // see the notes filed since the area stage. Nothing is painted while the mask is unbound.
    void UpdateUsedArea();

    // ---- Stages of the symbol pass, in their order (LocPageHubStages.cpp). The page recogniser's symbol
    // pass calls them; n is the stave's number on the page. S1: both stroke finders over the regions of one
    // measure band (or the stave-start area) of stave n, each told to leave the guitar and clef items alone;
    // the second with a width limit 2 pixels above the first's. projection: a scratch buffer as long as the
    // page's longer side.
    void ScanMeasureBand(int n, const TStave* previous, const TStave& current, const TStave* next,
                         const TStaveRegions& regions, std::span<int16_t> projection);
    // Clears both stroke finders for stave n (before its first band).
    void StartBandScans(int n);
    // S2: when the page has its run-length image, every measure band of stave n (right and bottom
    // exclusive) is read for a multi-measure rest; a rest found is filed with the multi-measure-rest manager
    // (its rectangle, its count). factory builds the text recogniser that reads each count.
    void ReadMultiMeasureRests(int n, const TStave& stave, std::span<const TShortRect> measureBands,
                               const TRestCountRecognizerFactory& factory);
    // S3: the segno and coda search near the left edge of one measure of stave n. band: the measure's band
    // (right and bottom exclusive), whose left edge is the measure's; lastSearchedX: the stave's last
    // searched x, 0 before its first measure, moved on by the search so that no measure's area reaches back
    // into the previous one's. Candidate boxes of ink columns in the area that pass the size tests and the
    // jump-sign classifier (a coda also its stroke test) are filed with the jumps manager as 'S' or 'C'.
    void FindJumpSigns(int n, const TStave& stave, const TShortRect& band, int& lastSearchedX);
    // S3's size tests of a candidate box (inclusive last column and row) of a stave of spacing s: at least
    // 1.5 s tall, then grown over the ink it touches to under 6 s wide and tall, and then at least s wide and
    // tall. False when the candidate fails them; the box is the grown one otherwise.
    static bool GrowJumpSignBox(const CRleImage& rleImage, int s, TShortRect& box);
    // The table block the jump-sign classifier of S3 reads (tests inject their own); the compiled-in block
    // until then. The bytes must outlive the hub's use of them.
    void SetJumpSignTable(std::span<const std::byte> table) { m_jumpSignTable = table; }
    // S4: the median black count of the line windows along the stave (one spacing wide, (2s + 3) / 6 high,
    // centred on each line, one per spacing); the element at count / 2. A stave giving no window measures
    // its line thickness as T / L (the first section's height over its line count).
    int MeasureLineThickness(const TStave& stave) const;
    // S4: stave n's parameters from its stave record, the page, the head-size hint (a, b) and the measure.
    void InitStaveParams(int n, const TStave& stave, int a, int b, int sizeValue);
    // S5: both stroke finders drop nested strokes, then stave n loads them as stem boxes with the candidate
    // boxes; a localiser exception ends the stage for this stave.
    void TakeBandResults(int n, int sizeValue, std::span<const TShortRect> candidateBoxes);
    // S6: every stave's stem width (walk b).
    void CollectStemStatistics();
    // S7 (LocPageHubStemStages.cpp): every stem that reaches past the middle between its stave and the
    // stave above or below (group and ossia staves passed over as the stave table binds them) is copied into
    // that stave; copy and original are marked crossStave.
    // S12, S13, S15, S17: note stages of other subsystems; they do nothing today.
    // S8, S11 and S19 run the key-signature manager: its recogniser pass, its removal of the stems under
    // accidentals and its drop of small recognised keys on stems.
    void CopyCrossStaveStems();
    void RunKeySignaturePass();
    // S9: the time-signature manager's page pass, then the stems under its signatures go.
    void RunTimeSignaturePasses();
    void RunKeySignatureStemPass();
    // S12: the second measuring of every stem's ends (without the slope search), and the head survey of
    // every stave.
    void RunFirstStemPass();
    void RunBandPass();
    // S13: every stave drops its head candidates that beams cross.
    void RunTallStemPass();
    void RunStemGroupPass();
    // S17: the heads, accidentals, dots and flag of every stem.
    void RunSecondStemPass();
    // S18 (LocPageHubStemStages.cpp), in order: stems without heads go (those touching no note become
    // barline candidates); duplicate copies between neighbouring staves go; stems holding two voices are
    // split; the flag vote; the pair rules on overlapping stems; cross-stave ownership; the final test of
    // every stem. A localiser exception skips the stem or pair it arose in.
    void CleanUpStems();
    void RunKeySignatureFinalPass();
    // S21: every stem is asked, on a scratch copy, for a grace note before it; after each find the heads
    // the grace items cover go, and stems left without heads go. A localiser exception ends the stage.
    void RemoveGraceCoveredStems();
    // The stems of stave n read as ordinary chords that are small grace notes close before a chord (see
    // CLocStem::FindSmallGraceChord) become grace items, and the stems they cover go.
    void ReadSmallChordsAsGrace(int n);
    // Before the chords are filed: the augmentation dots whose centre lies in a recognised release star are
    // spokes of the star printed against the head, and go.
    void DropDotsInPedalStars();
    // S18's steps. Of the copies in staves i and i + 1, those WhichCopyGoes names go.
    void RemoveDuplicateStems();
    // Of copy p of stave i and copy q of stave k = i + 1 (equal stem boxes and note counts): the stave
    // whose copy goes, i or k, or -1 for no decision.
    int WhichCopyGoes(int i, int p, int k, int q);
    // The flag vote: when stems with flags carry both flag markers, the flags of the marker fewer stems
    // carry (marker 0 on a tie) are cleared.
    void ResolveSideMarks();
    // Every stem against the later stems within a stave height left of it: tenuto marks on the other's head
    // rows go, and stems whose boxes meet go through the pair rules (the stem named goes) or, when none
    // decides, lose clashing accidentals.
    void ResolveStemPairs();
    // Copies of one stem in a lower stave and the stave above it: one stave keeps the stem with the heads'
    // positions on the other stave's lines; then stems of the lower stave that duplicate one above go.
    void ResolveCrossStaveStems();
    // S21's step after a find: every grace item removes the heads of its stave that it overlaps by more than
    // half of the smaller box, and stems left without heads go. Answers how many stems at or before stem
    // watchedStem of stave watchedStave went.
    int ApplyGraceItems(int watchedStave, int watchedStem);
    // S10: removes the stems whose left edge lies left of the stave's content start; contentStart holds one
    // x per stave in loop order. The hub keeps the x's for the whole-note filing.
    void RemoveStaveStartStems(std::span<const int32_t> contentStart);
    // The content start of stave n that S10 was given; INT32_MIN when it has none.
    int32_t GetContentStart(int n) const;
    // S14: the beam manager builds its groups.
    void FinishBeams();
    // S16: sets the thin-stem flag unless at least one stem is wider than 2 pixels and thin * 1000 / wide
    // stays below 500.
    void CensusStemWidths();
    // S20: the barline manager groups its candidates.
    void FinishBarlines();
    // S22: the octave lines of the page.
    void FindOctaveLines(const TStaveTable& staveTable, CProgressDlg* progress);
    // S23: paints every stem and manager area into the used-area mask on pageImage (the job's working copy
    // of the page), keeps the untouched page as the saved page, and fills holder with the cleaned page as a
    // two-level grey image (ink 0, paper 255, rows top-down). Stems are painted again after a re-check that
    // changed something.
    void CollectUsedAreas(PageImage& pageImage, const TStaveTable& staveTable, std::vector<uint8_t>* holder);
    // S23's round after a re-check that changed notes: for every stave (walk a), each stem and the later
    // stems of the table until one lies wholly more than a stave height left of it, a pair whose full
    // rectangles meet is reconciled (the first stem's accidentals that clash with the second's go). A
    // localiser exception goes on with the next first stem.
    void ReconcileStemPairs();
    // S24, inside its own progress phase of two steps: the dispatcher's main pass over the page (with every
    // sub-recogniser but the dynamics matcher, whole notes going to a note context of this stage), whose
    // leftover boxes replace the contents of leftoverBoxes when the driver gives a list (the classifier
    // pass's candidates); the note context's note pass; the rest, key-signature and clef managers' Finish;
    // then the follow-ups below in their order, with the key-signature stem pass after the dot marks. The
    // dispatcher needs the run-length page, the page image and the owner's stave table: without one of them
    // its pass is left out and the rest still runs. An exception of the dispatcher releases its buffers and
    // leaves the stage (the page fails).
    void RunDispatcherStage(CProgressDlg* progress, std::vector<TBox>* leftoverBoxes = nullptr);
    // S24's follow-ups (LocPageHubDispatcher.cpp). A stem's x is its stem box's left edge; its top, bottom
    // and centres are its stem box's; its x range is its full rectangle's.
    // Eighth and sixteenth rests (kind 5 or 6 in the low four bits), in the rest manager's order, trim the
    // dots of the stems whose x lies less than half a stave height left of the rest's left edge.
    void AttachRestMarks();
    // A staccato mark (above, else below) that overlaps the single dot of a note of the stave or a
    // neighbouring stave: when that note's dot lies nearer its head than the mark to the stem's own heads,
    // the stem loses both staccato bits; otherwise the note's stem loses its dots inside the mark.
    void ResolveDotMarks();
    // Key-signature items that a stem's heads claim through their accidentals go (the walk per item over
    // the stems whose full rectangle reaches the item's right edge).
    void DropClaimedKeySignatures();
    // The marks that other symbols explain go (bowings on guitar items and beams, a fermata on a guitar
    // item, a bowing angle and a strong accent below on an eighth rest, a strong accent below on a dynamic
    // or pedal mark), and of two neighbouring stems holding the same mark only one keeps it.
    void ResolveMarkConflicts();
    // Stem i of stave n against the later stems whose x ranges overlap its own: where both hold the bit and
    // their mark boxes of that index meet, the stem farther from the mark loses it (the later one on a tie):
    // measured from the stem's top for the above-marks (indexes 0, 1 and the even ones), from its bottom
    // for the others.
    void ResolveNeighbourMarks(int n, int i, uint32_t bit, int index);
    // The first rest item whose kind has 5 in its low four bits and whose rectangle meets rect (edges
    // included); null when none.
    const CLocMgr::TLocMgrData* FindRestOverlapOfKind5(const TPixelRect& rect) const;
    // A below-mark of a stem that is the matching above-mark of a stem of the next stave nearer that
    // stem's centre leaves the upper stem.
    void ResolveStaveMarks();
    // Whether the mark at box, a below-mark of stem, belongs to a stem of stave `following` holding the
    // above bit at aboveIndex; a stem there with the mark farther than the box from its centre loses its
    // above bit instead.
    bool MarkBelongsBelow(const TShortRect& box, uint32_t aboveBit, int aboveIndex, int following,
                          const CLocStem& stem);
    // S25: the barline groups met by an arpeggio box go.
    void UpdateBarlinesFromArpeggios();
    // S26: the long-symbol search on the untouched page; afterwards the page image holds the cleaned page
    // and the run-length page the untouched one.
    void LocateLongSymbols(const TStaveTable& staveTable);
    // S27 and S28: digits that are no tuplet numbers become fingerings; fingerings under one beam group
    // take its tuplet away.
    void CollectFingerings();
    void ArbitrateFingerings();
    // S28's first step: for each beam group in order, the rectangles of the fingering items whose nearest
    // note head (centre to centre, the first found on ties) belongs to one of the group's stems, when there
    // are at least two of them. Their beam-group tuplets go.
    std::vector<TPixelRect> FindBeamGroupFingerings() const;
    // S31: every collection goes into the page result, in its fixed order of 26 appliers.
    void ApplyToPageResult(CRecogPageResult& pageResult);
    // S32: empties every manager, recogniser and finder, resets the staves, frees the saved page, clears
    // the thin-stem flag and forgets the page result, the classifier library and the blob finder.
    void CleanUpPage();
    // Whoever follows the stages' named timers (the symbol pass's trace); null for none.
    void SetTrace(ISymbolPassTrace* trace) { m_trace = trace; }
    ISymbolPassTrace* GetTrace() const { return m_trace; }

    // ---- Members
    CPageRecognizer* GetOwner() const { return m_owner; }
    CRleImage* GetRleImage() const { return m_rleImage; }
    const CStaveLineModel* GetStaveLineModel() const { return m_staveLineModel; }
    bool IsThinStemPage() const { return m_thinStems; }
    void SetThinStemPage(bool thin) { m_thinStems = thin; }
    // The job's options the note stages read: "&Hymnal Fonts" (flags counted as bands) and "&Bowings".
    bool IsHymnalFonts() const { return m_hymnalFonts; }
    bool IsBowings() const { return m_bowings; }
    void SetNoteOptions(bool hymnalFonts, bool bowings) { m_hymnalFonts = hymnalFonts, m_bowings = bowings; }
    // Program setting 515: the dispatcher's rest phase ends with its digit-list pass.
    bool IsDigitListPass() const { return m_digitListPass; }
    void SetDigitListPass(bool on) { m_digitListPass = on; }
    // Whether the dynamics matcher also offers its boxes to the two pedal-mark recognisers (setting 522).
    void SetPedalMarkSearch(bool on) { m_pedalMarkSearch = on; }
    bool IsPedalMarkSearchOn() const { return m_pedalMarkSearch; }
    // The page result of the page being recognised, for the stages that walk its systems; null between pages.
    CRecogPageResult* GetPageResult() const { return m_pageResult; }
    void SetPageResult(CRecogPageResult* pageResult) { m_pageResult = pageResult; }
    sagacor::Sagacor* GetClassifier() const { return m_classifier; }
    void SetClassifier(sagacor::Sagacor* classifier) { m_classifier = classifier; }
    // The blob finder over the job's page as a two-level grey image (ink 0), for the stages that grow boxes
    // over connected ink; not owned, null between pages.
    CBlobFinder* GetBlobFinder() const { return m_blobFinder; }
    void SetBlobFinder(CBlobFinder* blobFinder) { m_blobFinder = blobFinder; }
    // The job's 1-bit page in the recognisers' normal form (set bits are paper), for the stages before the
    // used-area mask has its working copy; not owned, null between pages.
    void SetJobPage(const PageImage* page) { m_jobPage = page; }
    // The 1-bit page the current stage reads, in the recognisers' normal form: the mask's working copy from
    // the area stage on (during the long-symbol search it holds the untouched page), the job's page before.
    // The text recogniser takes it with GetClassifier. Null between pages.
    const PageImage* GetPageImage() const;
    CLocStrokeFinder& GetStrokeFinder(int k) { return k == 0 ? m_strokeFinder1 : m_strokeFinder2; }
    CLocArpeggioTable& GetArpeggioTable() { return m_arpeggios; }
    // Hands a box that the dispatcher's tall-stroke test accepted (inclusive edges) to the arpeggio table.
    void AddArpeggioCandidate(int stave, int left, int top, int right, int bottom);
    CLocLongLocalizer& GetLongLocalizer() { return *m_longLocalizer; }
    CLocDigitList& GetDigitList() { return m_digits; }
    COctaveLineFinder& GetOctaveLineFinder() { return m_octaveLines; }
    CLocUsedArea& GetUsedArea() { return m_usedArea; }
    // Whether leftover candidates stand clear of the stave-start items; emptied by CleanUpPage.
    CLocStaveStartClearance& GetStaveStartClearance() { return m_staveStartClearance; }

    CLocMgrTrash& GetTrashManager() { return m_trash; }
    CLocMgrGuitar& GetGuitarManager() { return m_guitar; }
    CLocMgrGuitarChord& GetGuitarChordManager() { return m_guitarChord; }
    CLocMgrText& GetTextManager() { return m_text; }
    CLocMgrBeam& GetBeamManager() { return m_beam; }
    CLocMgrClef& GetClefManager() { return m_clef; }
    CLocMgrKeySign& GetKeySignManager() { return m_keySign; }
    CLocMgrTimeSign& GetTimeSignManager() { return m_timeSign; }
    CLocMgrRest& GetRestManager() { return m_rest; }
    CLocMgrBarline& GetBarlineManager() { return m_barline; }
    CLocMgrJumps& GetJumpsManager() { return m_jumps; }
    CLocMgrMultiMeasureRests& GetMultiMeasureRestsManager() { return m_multiRests; }
    CLocMgrGraceNotes& GetGraceNotesManager() { return m_graceNotes; }
    CLocMgrOssia& GetOssiaManager() { return m_ossia; }
    CLocMgrMeasureRepeat& GetMeasureRepeatManager() { return m_measureRepeat; }
    CLocMgrTrill& GetTrillManager() { return m_trill; }
    CLocMgrFingering& GetFingeringManager() { return m_fingering; }
    CLocMgrLongPedal& GetLongPedalManager() { return m_longPedal; }
    CPedalPed& GetPedalPed() { return m_pedalPed; }
    CPedalStar& GetPedalStar() { return m_pedalStar; }
    // Dynamics recogniser k in the order pppp, ppp, pp, p, mp, fp, mf, f, ff, fff, ffff, sf, sfz.
    CDynamicSymbol& GetDynamic(int k) { return *m_dynamics[size_t(k)]; }
    static constexpr int kDynamicCount = 13;
    static constexpr int kDynamicFP = 5;

    // The eighteen managers in their declaration order.
    std::array<CLocMgr*, 18> GetManagers();
    std::array<const CLocMgr*, 18> GetManagers() const;

private:
    // S3's test of one candidate box of stave n (inclusive last column and row), s the stave's spacing.
    void TestJumpSign(int n, int s, TShortRect box, int& lastSearchedX);
    template <typename NoteBox> bool IntersectsAnyNote(const TBox& box, NoteBox noteBox) const;
    template <typename Step>
    CLocStave* WalkToNearestStave(const TPixelRect& rect, int* index, Step stave) const;

    CPageRecognizer* m_owner;
    CRleImage* m_rleImage;
    const CStaveLineModel* m_staveLineModel;
    int32_t m_createdCount = 0;
    std::array<std::unique_ptr<CLocStave>, kStaveSlots> m_staves;
    bool m_thinStems = false;
    std::vector<int32_t> m_contentStart; // per stave, from S10
    bool m_hymnalFonts = false;
    bool m_bowings = false;
    bool m_digitListPass = false;
    bool m_pedalMarkSearch = true;
    CLocStrokeFinder m_strokeFinder1;
    CLocStrokeFinder m_strokeFinder2;
    CLocArpeggioTable m_arpeggios;

    CLocMgrTrash m_trash;
    CLocMgrGuitar m_guitar;
    CLocMgrGuitarChord m_guitarChord;
    CLocMgrText m_text;
    CLocMgrBeam m_beam;
    CLocMgrClef m_clef;
    CLocMgrKeySign m_keySign;
    CLocMgrTimeSign m_timeSign;
    CLocMgrRest m_rest;
    CLocMgrBarline m_barline;
    CLocMgrJumps m_jumps;
    CLocMgrMultiMeasureRests m_multiRests;
    CLocMgrGraceNotes m_graceNotes;
    CLocMgrOssia m_ossia;
    CLocMgrMeasureRepeat m_measureRepeat;
    CLocMgrTrill m_trill;
    CLocMgrFingering m_fingering;
    CLocMgrLongPedal m_longPedal;

    CPedalPed m_pedalPed;
    CPedalStar m_pedalStar;
    std::array<std::unique_ptr<CDynamicSymbol>, kDynamicCount> m_dynamics;

    std::unique_ptr<CLocLongLocalizer> m_longLocalizer;
    CLocDigitList m_digits;
    COctaveLineFinder m_octaveLines;
    CLocUsedArea m_usedArea;
    CLocStaveStartClearance m_staveStartClearance{*this};
    std::unique_ptr<PageImage> m_savedPage;
    std::array<std::pair<int32_t, int32_t>, kStaveSlots> m_stavePairs{};
    CRecogPageResult* m_pageResult = nullptr;
    sagacor::Sagacor* m_classifier = nullptr; // the page's classifier library, set for the symbol pass
    // The stave parameters' scratch buffers, shared by every stave of the page: each as long as the page's
    // longer side, so a projection along any box clipped to the page fits.
    std::array<std::vector<int16_t>, CLocStaveParams::kTrBufCount> m_scratch;
    std::array<int16_t*, CLocStaveParams::kTrBufCount> m_scratchPointers{};
    CBlobFinder* m_blobFinder = nullptr;  // the pass's blob finder over the job's page
    const PageImage* m_jobPage = nullptr; // the job's page, set for the symbol pass
    ISymbolPassTrace* m_trace = nullptr;
    std::span<const std::byte> m_jumpSignTable; // the jump-sign classifier's block
};

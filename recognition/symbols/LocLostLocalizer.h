#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "recognition/engine/Box.h"
#include "recognition/engine/PixelRect.h"
#include "recognition/symbols/SimileMarkFinder.h"

class CDynamicMarkMatcher;
class CLocPageHub;
class CLocWholeNoteCollector;
class CProgressDlg;
class CRestRecognizer;
class CRleImage;
class CStaveLineModel;
class CSymbolFeatureExtractor;
class WholeNoteSearch;
struct PageImage;
struct TStaveTable;
struct TTrillResult;
namespace sagacor {
struct SymbolData;
}

// A projection buffer of the dispatcher could not be grown. It is a memory failure: it leaves the dispatcher
// (whose owner releases its buffers) and fails the page in the page driver.
class CLocLostLocalizerAllocateError : public std::bad_alloc {
public:
    const char* what() const noexcept override { return "CLocLostLocalizerAllocateError"; }
};

// The symbol dispatcher: cuts the page's unclaimed ink into candidate boxes and offers each to the rest
// recogniser, the whole-note finder, the tall-stroke test, the dynamics and pedal matcher and the
// simile-mark finder; what none takes is left for the classifier pass.
class CLocLostLocalizer {
public:
    // Flag bits of the flags word.
    static constexpr uint32_t kStaveBands = 0x0001;
    static constexpr uint32_t kBetweenBands = 0x0002;
    static constexpr uint32_t kRests = 0x0004;
    static constexpr uint32_t kWholeNotes = 0x0008;
    static constexpr uint32_t kTallStrokes = 0x0010;
    static constexpr uint32_t kDynamics = 0x0040;
    static constexpr uint32_t kSimileMarks = 0x0080;
    static constexpr uint32_t kMergeNearPairs = 0x4000;

    // The candidate array's first size and its growth step (candidates).
    static constexpr int kInitialCandidates = 1000;
    static constexpr int kCandidateGrowth = 200;
    // How many pairs the merge step classifies for one candidate at most (a page of specks would otherwise
    // classify every near pair).
    static constexpr int kMaxPairsPerCandidate = 64;
    // The simile-mark network's class of a simile mark.
    static constexpr int kSimileClass = 193;
    // A column rise of at least this many black pixels opens a symbol in a band.
    static constexpr int kMinRise = 4;
    // A whole-note find removes a candidate it covers by at least this share of the smaller area (per mille).
    static constexpr int kWholeNoteOverlapPermille = 400;
    // Near pairs of the merge step are at most this many average line spacings wide and high.
    static constexpr int kNearPairSpacings = 4;
    // The rest phase files the rests net's answers up to this rest code (whole and half rests): its quarter
    // and flag rests on leftover ink were nearly all note flags, naturals and slur pieces.
    static constexpr int kLastNetFiledRest = 3;

    // One candidate: inclusive page pixels; taken once a recogniser claimed it.
    struct TCandidate {
        int32_t left = 0;
        int32_t top = 0;
        int32_t right = 0;
        int32_t bottom = 0;
        bool taken = false;
    };

    // None is owned; noteContext receives whole notes and is null in the early pass.
    CLocLostLocalizer(CRleImage& rleImage, const CStaveLineModel* staveLineModel, const PageImage& pageImage,
                      const TStaveTable& staves, CLocPageHub& hub, CLocWholeNoteCollector* noteContext);
    virtual ~CLocLostLocalizer();
    CLocLostLocalizer(const CLocLostLocalizer&) = delete;
    CLocLostLocalizer& operator=(const CLocLostLocalizer&) = delete;

    void SetFlags(uint32_t flags) { m_flags = flags; }
    uint32_t GetFlags() const { return m_flags; }
    // Whether the rest phase ends with the digit-list pass (program setting 515); taken from the hub when
    // the dispatcher is built.
    void SetDigitListPass(bool on) { m_digitListPass = on; }
    // Finds the candidates, then runs the main pass (skipped when progress reports cancel in between). A page
    // without staves has no bands and returns at once.
    void Run(CProgressDlg* progress);
    // Every remaining candidate as a box one pixel wider and higher than right - left and bottom - top.
    void ExportCandidates(std::vector<TBox>& boxes) const;
    // Frees the candidates and the projection buffers.
    void Release();

    int GetCandidateCount() const { return m_count; }
    int GetCandidateCapacity() const { return m_capacity; }
    const TCandidate& GetCandidate(int i) const { return m_candidates[size_t(i)]; }
    // Whether any projection buffer or the candidate array is held.
    bool HoldsBuffers() const;

protected:
    // The sub-recognisers' questions, one seam each so that tests can stand in for them. Each answers as the
    // recogniser does; the default asks the recogniser when the main pass created it.
    // The rest decision on rect (right and bottom exclusive), which becomes the fitted box; code the rest
    // code.
    virtual bool TestRest(TPixelRect& rect, int stave, int& code);
    // The whole-note finder on box; when it accepts, the note context takes its heads.
    virtual bool TestWholeNote(const TBox& box, int stave);
    // The tall-stroke test; when it accepts, box (inclusive) becomes the stroke's box.
    virtual bool TestTallStroke(TPixelRect& box, int stave);
    // The dynamics and pedal matcher; box becomes the fitted box when it accepts.
    virtual bool TestDynamics(TBox& box, int stave);
    // The simile-mark finder with its network check; box becomes the finder's box, weak its weak flag.
    virtual bool TestSimileMark(TBox& box, int stave, bool& weak);
    // The rests net on box; code the rest code. All zero when refused.
    virtual sagacor::SymbolData TestRestNet(const TBox& box, int stave, int& code);
    // The trill test on box.
    virtual TTrillResult TestTrill(const TBox& box);
    // The digit list's test of a leftover candidate (inside the page and clear of the stave-start items of
    // its stave); true would remove it.
    virtual bool TestDigit(const TBox& box, int stave);
    // A buffer of n 16-bit counts, null when the memory cannot be had.
    virtual std::unique_ptr<int16_t[]> AllocateCounts(size_t n);

    // Steps of the search and the main pass (exposed to tests through derived classes).
    void FindCandidates();
    // Projects the band (right and bottom exclusive, clipped to the page) and cuts a box at every rising
    // edge; window is the widest a symbol may be, in columns.
    void ScanBand(const TPixelRect& band, int window);
    // Sums runs of rising differences into their first column and runs of falling ones into their last.
    static void FoldEdges(int16_t* values, int count);
    // The next run of values above threshold from start: first and last (first -1 when none); returns where
    // the scan goes on.
    static int FindRun(int start, int count, int threshold, const int16_t* values, int& first, int& last);
    void CutRows(const TCandidate& box);
    void CutColumns(const TCandidate& box);
    void CutFinalRows(const TCandidate& box);
    // Unites box with the last candidate that touches it (a corner of one inside the other), again and again;
    // false when no candidate touches it.
    bool MergeIntoCandidate(const TCandidate& box);
    void AddCandidate(const TCandidate& box, bool merge);
    int NearestStave(const TCandidate& box) const;
    // True when stave s is too short for its spacing to hold music (TStave::IsTooShortForMusic).
    bool IsTooShortForMusic(int s) const;
    // Offers box to the recognisers in order; box becomes what the accepting one returned. except1 and
    // except2 are the candidates that box was formed from (never pieces above it).
    bool ClassifyCandidate(TCandidate& box, int except1 = -1, int except2 = -1);
    // The first untaken candidate directly above rect (right and bottom exclusive); -1 when none.
    int FindPieceAbove(const TPixelRect& rect, int except1, int except2) const;
    void ClassifyAll();
    void Compact();
    void MergeNearPairs(int averageSpacing, CProgressDlg* progress);
    void RestNetPass();
    void TrillPass();
    void DigitListPass();
    void RemoveCandidate(int i);
    // Grows buffer to n entries when n exceeds capacity (the old counts are not kept).
    void EnsureBuffer(std::unique_ptr<int16_t[]>& buffer, int& capacity, int n);
    void Reserve(int n);

private:
    void MainPass(CProgressDlg* progress);
    void WholeNotePass(WholeNoteSearch* search);
    void RestPhase();
    TBox ClippedBox(const TCandidate& c) const;
    bool IsInPage(const TBox& box) const;

    CRleImage& m_rleImage;
    const CStaveLineModel* m_staveLineModel;
    std::unique_ptr<int16_t[]> m_bandBuffer;
    std::unique_ptr<int16_t[]> m_rowBuffer;
    std::unique_ptr<int16_t[]> m_columnBuffer;
    std::unique_ptr<int16_t[]> m_finalBuffer;
    int m_bandCapacity = 0;
    int m_rowCapacity = 0;
    int m_columnCapacity = 0;
    int m_finalCapacity = 0;
    uint32_t m_flags = 0xFFFFFFFF;
    std::unique_ptr<TCandidate[]> m_candidates;
    int m_count = 0;
    int m_capacity = 0;
    const TStaveTable& m_staves;
    TPixelRect m_page;
    std::unique_ptr<CRestRecognizer> m_restRecognizer;
    std::unique_ptr<CSymbolFeatureExtractor> m_featureExtractor;
    std::unique_ptr<CDynamicMarkMatcher> m_matcher;
    CLocPageHub& m_hub;
    CSimileMarkFinder m_simileFinder;
    const PageImage& m_pageImage;
    CLocWholeNoteCollector* m_noteContext;
    bool m_digitListPass = false;
};

#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "recognition/engine/Box.h"
#include "recognition/engine/StaveLines.h"

class CLocPageHub;
class CLocStave;
class CRleImage;
struct TKeySignCandidate;
struct TStave;

// The expected look of one accidental at a column: staff positions (0 the top line, growing downwards by
// half spacings) where black is required (coverage at least the threshold) or where the band must stay
// light (coverage at most the threshold). The position templates remember the accidental's own position.
struct TKeyTemplate {
    struct TEntry {
        int position = 0;
        int threshold = 0; // per mille of the band's area
        bool required = false;
    };
    static constexpr int kMaxEntries = 20;

    std::array<TEntry, kMaxEntries> entries{};
    int count = 0;
    int position = 0;

    void Add(int p, int threshold, bool required);
};

// The two vertical strokes of one sharp or natural, each a box two pixels wide.
struct TStrokePair {
    TBox first;
    TBox second;
    bool IsComplete() const { return !first.IsEmpty() && !second.IsEmpty(); }
};

// Coverage values (KeySignatureRecognizer::Coverage) measured once and answered again: a stave search asks
// for the same bands many times over (three column offsets for each template entry, the same positions in
// many templates and in every recogniser of a pass), and the page does not change while the recognisers run.
// One block of values per stave, for its columns with a margin and a range of positions; Clear forgets every
// value and keeps the memory for the next page.
class CKeyCoverageMemo {
public:
    static constexpr int kLowestPosition = -4;
    static constexpr int kPositions = 16;
    // The values of one stave, valid until the memo takes in another stave or is cleared.
    struct TStaveValues {
        int16_t* values;
        int left;
        int columns;
        // The slot of (x, p), -2 while not measured; null where the memo keeps no value.
        int16_t* Slot(int x, int p) const {
            const int column = x - left, row = p - kLowestPosition;
            if (column < 0 || column >= columns || row < 0 || row >= kPositions)
                return nullptr;
            return values + size_t(column) * kPositions + size_t(row);
        }
    };
    TStaveValues ForStave(const TStave& stave);
    void Clear();

private:
    // Columns kept beyond each end of the stave.
    static constexpr int kMargin = 10;
    struct TBlock {
        const TStave* stave;
        int left;
        int columns;
        size_t offset;
    };
    std::vector<TBlock> m_blocks;
    size_t m_lastBlock = 0; // the block asked for last: searches go stave by stave
    std::vector<int16_t> m_values;
};

// The page-wide key-signature recognisers: each searches every stave of the page from left to right for the
// key signatures of one shape family at the staff positions of one clef, by template matching on two-pixel
// column bands of the run-length page, checks the strokes' geometry and confirms each accidental with the
// classifier's musical-symbol net. Without that net no accidental is confirmed and nothing is found.
class KeySignatureRecognizer {
public:
    explicit KeySignatureRecognizer(CLocPageHub& hub);
    virtual ~KeySignatureRecognizer();
    KeySignatureRecognizer(const KeySignatureRecognizer&) = delete;
    KeySignatureRecognizer& operator=(const KeySignatureRecognizer&) = delete;

    // Every stave of the hub in order: the candidates found, written from out[0]; at most out.size().
    int RecognizeAll(std::span<TKeySignCandidate> out);
    // The candidates of one stave from out[n]: the new n.
    virtual int RecognizeStave(CLocStave& stave, std::span<TKeySignCandidate> out, int n);
    virtual void ResetCandidate(TKeySignCandidate& candidate);
    // The x where the search goes on after a candidate found from x, -1 when nothing more is found.
    virtual int FindNext(CLocStave& stave, int x, TKeySignCandidate& candidate);
    virtual void CollectGroup(CLocStave& stave, TKeySignCandidate& candidate);

    // ---- Shared operations (lines taken from the stave record at the columns named)
    // Per mille of black in the two-column band at x, x + 1 from position p - 1 to p + 1; -1 for no area.
    int Coverage(const TStave& stave, int x, int p) const;
    // The first column of start .. start + width - 1 where every entry holds at one of the column offsets
    // 0, 1, 2: that column plus the offset most entries chose (the smaller on a tie) when it lies inside the
    // range; -1 otherwise.
    int MatchTemplate(const TStave& stave, int start, int width, const TKeyTemplate& pattern) const;
    // The middle of the darkest run of columns near x in the band of position p +- 3.
    int RefineColumn(const TStave& stave, int x, int p) const;
    // The darkest column from a third of a spacing right of x to a spacing right of it; -1 when that search
    // would span more than 300 columns.
    int FindSecondStroke(const TStave& stave, int x, int p) const;
    // The two strokes of the accidental whose first stroke stands at x; false when no second one is found.
    bool LocateStrokes(const TStave& stave, int x, int p, TStrokePair& out) const;
    // The black counts of two strokes: the lighter at least 750 per mille of the darker.
    bool IsStrokeBalanced(const TStrokePair& pair) const;
    static bool AreCountsBalanced(int a, int b);
    // No column between the accidentals' strokes (inset columns in from each end) darker than threshold per
    // mille in the band of position p.
    bool IsBandClear(const TStave& stave, const TStrokePair& s1, const TStrokePair& s2, int p, int threshold,
                     int inset) const;
    // The box around the strokes, a third of a spacing wider on each side, when the classifier calls it a
    // sharp; empty otherwise.
    TBox FitSharpBox(const TStave& stave, const TStrokePair& pair, int p) const;
    // Sharps 3 to 7 after the first two, each in a window as wide as the first two and close to its
    // predecessor.
    void CollectFurtherSharps(const TStave& stave, TKeySignCandidate& candidate, const TStrokePair& s1,
                              const TStrokePair& s2, const std::array<TKeyTemplate, 7>& templates,
                              const std::array<int, 7>& positions) const;
    // A stroke matching a in the range and a second stroke matching b two fifths to one spacing right of it;
    // the boxes missing are empty.
    TStrokePair FindStrokePair(const TStave& stave, int start, int width, const TKeyTemplate& a,
                               const TKeyTemplate& b) const;
    // The template of one accidental at position a: black around it, light spaces far from it.
    static void BuildPositionTemplate(TKeyTemplate& pattern, int a);
    // The strokes of two accidentals hold more black centred on their positions than a step above or below.
    bool HasCentredStrokes(const TStave& stave, const TStrokePair& s1, const TStrokePair& s2, int p1,
                           int p2) const;

    // Every x a stave search started from, in order, for a caller that follows the search.
    const std::vector<int>& GetSearchStarts() const { return m_searchStarts; }
    // Shares a memo of coverage values with the other recognisers of a pass over the same page (null: the
    // recogniser's own). The memo must be cleared before the page changes.
    void UseCoverageMemo(CKeyCoverageMemo* memo) { m_memo = memo != nullptr ? memo : &m_ownMemo; }

protected:
    TStaveLines LinesAt(const TStave& stave, int x) const;
    // Coverage measured on the page (Coverage answers from what it measured before).
    int MeasureCoverage(const TStave& stave, int x, int p) const;
    // MeasureCoverage at column x for the positions CKeyCoverageMemo keeps, into values (one per position
    // from the lowest), with the stave's lines placed once and each of the two columns walked once.
    void MeasureCoverageColumn(const TStave& stave, int x, std::span<int16_t> values) const;
    // Black pixels of the two columns x, x + 1 from row top to row bottom - 1 (0 off the page).
    int BandBlack(int x, int top, int bottom) const;
    // BandBlack of the columns x0 .. x0 + counts.size() - 1 into counts, from one projection where it can.
    void BandBlacks(int x0, int top, int bottom, std::span<int> counts) const;
    // Coverage from the memo's values of the stave.
    int Coverage(const CKeyCoverageMemo::TStaveValues& known, const TStave& stave, int x, int p) const;
    // The same over `width` columns from x.
    int ColumnsBlack(int x, int width, int top, int bottom) const;
    // The box when the classifier's musical-symbol net gives it class id; empty otherwise (also with no net).
    TBox ConfirmClass(const TBox& box, int id) const;

    CLocPageHub& m_hub;
    const CRleImage* m_image;
    mutable std::vector<int16_t> m_buffer;
    std::vector<int> m_searchStarts;

private:
    CKeyCoverageMemo m_ownMemo;
    CKeyCoverageMemo* m_memo = &m_ownMemo;
};

// Sharps found in pairs: a first and a second sharp by their templates, then the further ones.
class SharpSignatureRecognizer : public KeySignatureRecognizer {
public:
    using KeySignatureRecognizer::KeySignatureRecognizer;

    int RecognizeStave(CLocStave& stave, std::span<TKeySignCandidate> out, int n) override;
    virtual void BuildTemplates(std::array<TKeyTemplate, 7>& templates) const;
    virtual void GetPositionOrder(std::array<int, 7>& positions) const;
    virtual bool VerifyGroup(const TStave& stave, const TStrokePair& s1, const TStrokePair& s2) const;
};

class TrebleSharpSignatureRecognizer : public SharpSignatureRecognizer {
public:
    using SharpSignatureRecognizer::SharpSignatureRecognizer;
    void ResetCandidate(TKeySignCandidate& candidate) override;
    void BuildTemplates(std::array<TKeyTemplate, 7>& templates) const override;
    void GetPositionOrder(std::array<int, 7>& positions) const override;
    bool VerifyGroup(const TStave& stave, const TStrokePair& s1, const TStrokePair& s2) const override;
};

class BassSharpSignatureRecognizer : public SharpSignatureRecognizer {
public:
    using SharpSignatureRecognizer::SharpSignatureRecognizer;
    void ResetCandidate(TKeySignCandidate& candidate) override;
    void BuildTemplates(std::array<TKeyTemplate, 7>& templates) const override;
    void GetPositionOrder(std::array<int, 7>& positions) const override;
    bool VerifyGroup(const TStave& stave, const TStrokePair& s1, const TStrokePair& s2) const override;
};

// Sharps of the C clefs, searched as stroke pairs against position templates in four orders (tenor, alto,
// an order of no positions, soprano).
class CClefSharpSignatureRecognizer : public SharpSignatureRecognizer {
public:
    using SharpSignatureRecognizer::SharpSignatureRecognizer;
    int RecognizeStave(CLocStave& stave, std::span<TKeySignCandidate> out, int n) override;
    int FindNext(CLocStave& stave, int x, TKeySignCandidate& candidate) override;
    void CollectGroup(CLocStave& stave, TKeySignCandidate& candidate) override;
    bool VerifyGroup(const TStave& stave, const TStrokePair& s1, const TStrokePair& s2) const override;

private:
    std::array<int, 7> m_order{};
};

// Naturals that cancel a key, searched as stroke pairs against position templates in the eight orders of
// the sharp and flat keys of the treble, bass, tenor and alto clefs.
class NaturalSignatureRecognizer : public KeySignatureRecognizer {
public:
    using KeySignatureRecognizer::KeySignatureRecognizer;

    int RecognizeStave(CLocStave& stave, std::span<TKeySignCandidate> out, int n) override;

    // A position template whose light entries far from a lie only above a (side 1) or only below it (side
    // 0) when restricted.
    static void BuildNaturalTemplate(TKeyTemplate& pattern, int a, int side, bool restricted);
    // The first two naturals of order (p1, p2) from x: the x where the search goes on (their boxes are the
    // candidate's first two), -1 when none is found.
    int FindFirstPair(const TStave& stave, int x, int p1, int p2, TKeySignCandidate& candidate);
    // Three of the four strokes hold more black in their natural's own rows than a step above or below.
    bool HasCentredNaturalStrokes(const TStave& stave, const TStrokePair& s1, const TStrokePair& s2, int p1,
                                  int p2) const;
    // The box around a natural's strokes when the classifier calls it a natural; empty otherwise.
    TBox FitNaturalBox(const TStave& stave, const TStrokePair& pair, int a) const;
    // Naturals 3 to 7 of the order after the first two.
    void CollectFurtherNaturals(const TStave& stave, TKeySignCandidate& candidate,
                                const std::array<int, 7>& order, int x) const;
    // Of two overlapping candidates (more than 149 per mille of the narrower width) the one with fewer
    // naturals goes, with equal counts the one whose box widths spread more, on equal spreads the later one.
    // The survivors are moved to the front; answers their number.
    static int RemoveOverlaps(std::span<TKeySignCandidate> candidates);
};

// One test of a flat template: whether the box holds the row of a staff position (inside) or covers the band
// around it (covers), and the answer expected.
struct TFlatTest {
    int position = 0;
    bool covers = false;
    bool expected = false;
};

// What the stave looks like around one flat of a key: list A always holds; list B holds when the flat stands
// more than a spacing right of the previous one.
struct TFlatTemplate {
    std::vector<TFlatTest> a;
    std::vector<TFlatTest> b;
};

// Flats found as the stave's symbol boxes that pass position tests for the clef of the mode (0 treble, 1
// bass, 2 tenor, 3 alto, 4 no positions, 5 C clef on the bottom line), fitted and confirmed by the
// classifier.
class FlatSignatureRecognizer : public KeySignatureRecognizer {
public:
    FlatSignatureRecognizer(CLocPageHub& hub, int mode);

    void ResetCandidate(TKeySignCandidate& candidate) override;
    int FindNext(CLocStave& stave, int x, TKeySignCandidate& candidate) override;
    void CollectGroup(CLocStave& stave, TKeySignCandidate& candidate) override;

    // The staff-position tests of a box, with the lines at its middle column.
    bool IsInside(const TStave& stave, const TBox& box, int p) const;
    bool Covers(const TStave& stave, const TBox& box, int p) const;
    // The first symbol box (left to right) starting in the range that passes the template, overlaps r2
    // vertically (when r2 is not empty) and passes list B when it stands more than a spacing right of r1.
    TBox FindFlatBlob(const TStave& stave, std::span<const TBox> boxes, int start, int width,
                      const TFlatTemplate& pattern, const TBox& r1, const TBox& r2) const;
    // A line position needs black a third of a spacing above it right of the stem: the bowl's top.
    bool HasBowlTop(const TStave& stave, int p, const TBox& box, const TBox& symbol) const;
    // The first trial box around the symbol that has a bowl top, that no box right of it reaching lower
    // spoils (with checkBelow) and that the classifier calls a flat; empty when none.
    TBox FitFlatBox(const TStave& stave, std::span<const TBox> boxes, int p, const TBox& symbol,
                    bool checkBelow) const;

    int GetMode() const { return m_mode; }
    const std::array<int, 7>& GetOrder() const { return m_order; }

protected:
    // The stave's symbol boxes from left to right.
    static std::vector<TBox> SymbolBoxes(const CLocStave& stave);
    bool Passes(const TStave& stave, const TBox& box, const std::vector<TFlatTest>& tests) const;

    int m_mode;
    std::array<int, 7> m_order{};
    std::array<TFlatTemplate, 7> m_templates{};
};

// The treble clef's flats, found by their own chain of position tests.
class TrebleFlatSignatureRecognizer : public FlatSignatureRecognizer {
public:
    explicit TrebleFlatSignatureRecognizer(CLocPageHub& hub) : FlatSignatureRecognizer(hub, 0) {}
    int RecognizeStave(CLocStave& stave, std::span<TKeySignCandidate> out, int n) override;
};

#pragma once

#include <array>
#include <deque>
#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "recognition/engine/Box.h"
#include "recognition/engine/LocStaveParams.h"
#include "recognition/notes/LocStem.h"

class CLocPageHub;
class CRecogPageResult;
struct TPixelRect;

// The working record of one stave while its notes and small symbols are localised: the stave's stem table,
// the candidate boxes in which heads are looked for, the stave parameters and the geometry queries the note
// and stave-start stages ask. The stem table is a fixed array of 256 stems addressed by index; stems never
// move, and each is made (reset and bound to the owner) the first time the table reaches it, so a stave with
// few stems takes and touches only their memory. The hub creates one record per used stave and keeps it for
// the page.
class CLocStave {
public:
    static constexpr int kStemCapacity = 256;
    static constexpr int kCandidateCapacity = 256;

    CLocStave(CLocPageHub* owner, int staveNumber);
    CLocStave(const CLocStave&) = delete;
    CLocStave& operator=(const CLocStave&) = delete;

    // No stems, parameters cleared, every stem reset.
    void Reset();

    // Stem n of the table; throws CLocExc_BadNumStem(n) outside 0..255.
    CLocStem& GetStem(int n);
    int GetStemCount() const { return m_stemCount; }
    // Removes stem n (0 <= n < count): later stems move down by one and the freed last record is reset.
    // Throws CLocExc_BadNumStem(n) otherwise.
    void RemoveStemAt(int n);
    void RemoveStem(int n) { RemoveStemAt(n); }
    // A new stem with rect as both its boxes, inserted so that the table stays ordered by left x, largest
    // first; answers its index. A full table throws CLocExc_BadNumStem(256).
    int InsertStemBox(const TShortRect& rect);
    // A copy of stem at n (0 <= n <= count < 256), later stems moving up; throws CLocExc_BadNumStem(n)
    // otherwise.
    void InsertStemAt(int n, const CLocStem& stem);
    // A copy of stem inserted in left-x order; both are marked as copied. Nothing when the table holds 255
    // stems or more.
    void InsertStemOrdered(CLocStem& stem);
    // Whether one of the stems 0 .. count - 1, in table order, claims the key-signature item at itemRect
    // (CLocStem::ClaimsKeySignature). A count above the table's capacity ends in CLocExc_BadNumStem.
    bool AnyStemMatches(const TPixelRect& itemRect);

    // Fills the record for the note stages: stores the size value, takes the candidate boxes (empty ones
    // skipped, at most 256) and the stem boxes (empty ones skipped) and adds the stems the stem-middle net
    // finds. Throws CLocExc_BadStaveParams before the parameters are set up and CLocExc_NoEmptyStem when a
    // stem box meets a table of 255 stems.
    void LoadCandidates(int sizeValue, std::span<const TShortRect> stemBoxes,
                        std::span<const TShortRect> candidateBoxes);
    // Adds a stem at every free candidate whose window (a square of three spacings around its centre) the
    // stem-middle net of the hub's classifier library takes for the middle of a stem.
    void FindStemMiddles();
    // The same with classify answering the net's class id for a window in its place.
    void FindStemMiddles(const std::function<int(const TBox&)>& classify);
    // Appends the candidate-table boxes that no stem box covers by more than half of the smaller area.
    void CollectFreeCandidates(std::vector<TBox>& out) const;
    // The median stem width (the upper middle of an even count) into the parameters; nothing without stems.
    void MeasureStemWidth();
    // Appends a copy of stem, marked as a copy, to the extra stems.
    void AddExtraStem(const CLocStem& stem);
    // Rebuilds the view of the table's stems and the extra stems by left x, largest first, when its size no
    // longer matches.
    void SortStems();
    // The head, at the point's staff position, of the nearest stems right of the point (within three
    // spacings); null when none.
    CLocNote* FindNoteAt(int x, int y);

    // ---- The note stages' passes over the stave (LocStaveNotePasses.cpp). A stave whose spacing is 0 is
    // skipped; an exception of one stem skips that stem only.

    // Measures the ends of every stem again; compare adds the slope search at the ends.
    void MeasureStems(bool compare);
    // Prepares the head tries of every stem, then localises the heads of every stem.
    void TraceStems();
    // The stave's head survey: a head box at every staff position of every column where a black run of
    // half a spacing to ten spacings crosses the position; the heads found become the candidates (sorted by
    // x, overlapping ones merged) and their widths go into the stave's head-width means.
    void ScanStaffPositions();
    // Replaces each group of overlapping candidates by the heads found beside the group's box.
    void MergeCandidates();
    // Appends the boxes of the heads found beside a 3-pixel stem laid on the box's left edge, and on its
    // right edge too when the box is wider than 1.75 spacings.
    void FindHeadsBesideBox(const TBox& box, std::vector<TBox>& out);
    // Drops the candidates that a beam traced at a stem end (at least two spacings long) crosses.
    void RemoveCandidatesOnBeams();

    // True when the box overlaps the band from the top to the bottom line at the box's centre column, within
    // the stave's ends.
    bool BoxTouchesStave(const TBox& box) const;
    // Rows between the box and that band; 0 when they overlap vertically.
    int GetVerticalGapToStave(const TBox& box) const;
    // True when the rectangle lies within margin of the top and bottom lines at its centre column.
    bool IsBoxWithinStave(const TShortRect& rect, int margin) const;
    // The y of the top and the bottom line at column x.
    std::pair<int, int> GetStaveBandAt(int x) const;

    CLocStaveParams& GetParams() { return m_params; }
    const CLocStaveParams& GetParams() const { return m_params; }
    int GetStaveNumber() const { return m_staveNumber; }
    // The index of the page system that holds the stave, counted through the owner's page result; -1 when
    // there is none.
    int GetSystemIndex() const;
    // The same for page stave number n of a page result (null: -1).
    static int GetSystemIndexOf(const CRecogPageResult* result, int n);
    CLocPageHub* GetOwner() const { return m_owner; }
    std::span<const TBox> GetCandidateTable() const {
        return std::span<const TBox>(m_candidateTable.data(), size_t(m_candidateCount));
    }
    std::vector<TBox>& GetCandidates() { return m_candidates; }
    const std::vector<CLocStem>& GetExtraStems() const { return m_extraStems; }
    std::vector<CLocStem>& GetExtraStems() { return m_extraStems; }
    const std::vector<CLocStem*>& GetStemsByX() const { return m_stemsByX; }

private:
    // Index at which a stem with the given left x keeps the table ordered (after stems of equal left x).
    int FindOrderedIndex(int left) const;
    // Makes the stems up to n (reset and bound to the owner) that are not made yet.
    void MakeStemsThrough(int n);
    void InsertAt(int n, const CLocStem& stem);

    // Stem n at m_stems[n] for the stems made so far: a deque, so that a made stem never moves and each one
    // is an allocation of its own, which the heap hands out again on the next page.
    std::deque<CLocStem> m_stems;
    int m_stemCount = 0;
    std::array<TBox, kCandidateCapacity> m_candidateTable{};
    int m_candidateCount = 0;
    std::vector<TBox> m_candidates;
    std::vector<CLocStem> m_extraStems;
    std::vector<CLocStem*> m_stemsByX;
    CLocStaveParams m_params;
    CLocPageHub* m_owner = nullptr;
    int m_staveNumber = 0;
};

// The left columns of the 3-pixel stems that FindHeadsBesideBox lays on a box: its left edge, and its right
// edge too when the box is wider than 1.75 spacings. Answers how many (0 for an empty box).
int HeadProbeColumns(const TBox& box, int spacing, std::array<int, 2>& columns);

// The window the stem-middle net is asked about for a candidate box: a square of three spacings centred on
// the candidate's centre ((2 x + width - 1) / 2, likewise y).
TBox StemMiddleWindow(const TBox& candidate, int spacing);

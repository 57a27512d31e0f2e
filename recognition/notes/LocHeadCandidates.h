#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "recognition/engine/Box.h"
#include "recognition/notes/LocNote.h"

class CLocPageHub;
class CLocStaveParams;

// Dense head-sized boxes on either side of one stem, at the staff positions the note localiser tried there.
// For each position a region one spacing tall, reaching one spacing past the stem on both sides, is narrowed
// on a side without ink at the stem, searched for the densest spacing-wide window (split at a notch when two
// heads stand side by side) and kept when its core is black. Overlapping candidates are grouped and each
// group keeps its best set of at most four candidates that do not overlap. Made on the stack for one stem.
class CLocHeadCandidates {
public:
    // Caps of the position list and of the candidate list.
    static constexpr int kMaxPositions = 100;
    static constexpr int kMaxCandidates = 100;

    // stemBox: the stem's box; hub: the page (bounds and run-length image); params: the stave's parameters
    // (spacing and scratch buffers).
    CLocHeadCandidates(const TShortRect& stemBox, CLocPageHub* hub, CLocStaveParams& params);

    // Appends a staff position code with the middle y of its head try; false (nothing added) when the list
    // is full.
    bool AddPosition(int position, int centreY);
    // Finds the candidates of every listed position and keeps the best ones.
    void Run();

    int GetPositionCount() const { return m_positionCount; }
    int GetCandidateCount() const { return m_candidateCount; }
    // Candidate i (0 .. count - 1): headBox, density (per mille), leftOfStem and position are set.
    const CLocNote& GetCandidate(int i) const { return m_candidates[size_t(i)]; }

    // ---- Steps
    // Later pairs repeating an earlier pair's position go; the list closes up.
    void RemoveDuplicatePositions();
    // A candidate for every position with a dense box, then SelectCandidates.
    void FindCandidates();
    // Appends a candidate with box and density; the side follows from the box's centre against the stem's.
    // False when the list is full.
    bool AddCandidate(int position, const TBox& box, int density);
    // The dense spacing-wide window at centreY, with its black count; false when there is none.
    bool FindBox(int centreY, TBox& box, int& black);
    // The search region at centreY; empty when it does not lie inside the page.
    TBox SearchRegion(int centreY) const;
    // Cuts a side of the region back to one stem width where no ink touches the stem on that side.
    void TrimRegion(TBox& region);
    // True when the strip of the region right beside the stem (side 0 left, 1 right) holds ink all along.
    bool SideHasInk(const TBox& region, int side);
    // The first start (index into counts) of a window of width columns whose column sum is greatest; -1
    // when counts is narrower than width.
    static int BestWindow(std::span<const int16_t> counts, int width);
    // The x of a notch splitting the window (column counts of its columns, height rows) into two dense
    // parts, the part away from the stem clearly denser than the notch; -1 when none.
    int FindNotch(const TBox& window, std::span<const int16_t> counts) const;
    // True when the middle of the box is more than 699 per mille black.
    bool IsDense(const TBox& box);
    // Groups overlapping candidates and keeps the best set of each group.
    void SelectCandidates();
    // True when candidate set `candidates` (indexes into the candidate list) is better than `best`.
    bool IsBetterSet(std::span<const int> best, std::span<const int> candidates) const;

private:
    struct TPosition {
        int32_t position = 0;
        int32_t centreY = 0;
    };

    void EraseCandidate(int i);
    // Overlap of candidates a and b per mille of a's area.
    int OverlapPermille(int a, int b) const;
    std::span<int16_t> Buffer(int n) const;

    TBox m_stem;
    int m_stemHeight = 0;
    CLocPageHub* m_hub;
    CLocStaveParams& m_params;
    std::array<TPosition, kMaxPositions> m_positions{};
    int m_positionCount = 0;
    std::array<CLocNote, kMaxCandidates> m_candidates{};
    int m_candidateCount = 0;
};

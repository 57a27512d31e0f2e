#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "recognition/engine/Box.h"
#include "recognition/engine/Stave.h"
#include "recognition/notes/LocWholeNoteCollector.h"

class CLocPageHub;
class CLocStaveParams;
class CRleImage;
class CStaveLineModel;
struct TStaveTable;

// The whole-note finder of the symbol dispatcher: finds stemless hollow heads in a candidate box, with their
// staff positions, and keeps them in its head list (at most ten) for the collector. The same list is the
// container through which the whole-note search hands its chords on.
//
// A box is cut into head-high slots; each slot is trimmed to its glyph and judged by the white counter
// inside it, its staff position, its strokes, its moment invariants and its ledger lines; beside an accepted
// head the other heads of a chord are sought half a head higher and lower. The whole-note net confirms every
// head at the end. Defined in SymbolFeatureExtractor.cpp (the walk over the box and the judgement),
// SymbolFeatureExtractorTrim.cpp (fitting a slot to its glyph) and SymbolFeatureExtractorMeasure.cpp (the
// counter, the line through a head, the strokes and the run lookups).
class CSymbolFeatureExtractor {
public:
    static constexpr int kMaxHeads = 10;

    // The stave-line model and the projection buffer (one entry per page column) are accepted for the
    // dispatcher's sake; the finder reads its stave from the table. None is owned.
    CSymbolFeatureExtractor(CLocPageHub& hub, CRleImage& rleImage, const CStaveLineModel* staveLineModel,
                            const TStaveTable& staves, std::span<int16_t> projection);
    virtual ~CSymbolFeatureExtractor() = default;
    CSymbolFeatureExtractor(const CSymbolFeatureExtractor&) = delete;
    CSymbolFeatureExtractor& operator=(const CSymbolFeatureExtractor&) = delete;

    // True when at least one whole-note head of stave `stave` was kept in box; kind and aux become 0.
    bool FindHeads(const TBox& box, int stave, int& kind, int& aux, const CLocStaveParams& params);

    int GetHeadCount() const { return int(m_heads.size()); }
    std::span<const TWholeHead> GetHeads() const { return m_heads; }
    // Appends a head (dropped once the list holds ten).
    void AddHead(const TPixelRect& box, int position);
    void ClearHeads() { m_heads.clear(); }

    // The running mean size of the heads accepted so far (lives as long as the finder).
    int GetAcceptedCount() const { return m_acceptedCount; }
    double GetMeanHeadWidth() const { return m_meanWidth; }

protected:
    // The steps of FindHeads before the net confirms the heads: false when the stave is refused.
    bool CollectHeads(const TBox& box, int stave);
    // The number of ledger lines found between the stave and a head at staff position `position`.
    virtual int CountLedgerLines(int position, const TPixelRect& head) const;

private:
    friend class CWholeNoteFinderProbe; // the unit tests read the measures of the last head

    // The counter of one head (or of one half of a head crossed by a line).
    struct TCounter {
        int width = -1;    // widest white gap across the counter, pixels
        int height = -1;   // tallest white column run of the counter, pixels
        double rise = 0;   // share of counter columns whose top lies above the previous column's
        int meanWidth = 0; // mean gap width over the counter's rows, pixels
    };

    bool SetStave(int stave);
    bool TryHead(TPixelRect box, TPixelRect* accepted = nullptr);
    void TryNeighbours(const TPixelRect& head);
    bool TrimBox(TPixelRect& box) const;
    void TrimRows(TPixelRect& box) const;
    void TrimColumns(TPixelRect& box) const;
    void ExtendRows(TPixelRect& box) const;
    bool ClassifyHead(const TPixelRect& box);
    // The limits of ClassifyHead on the measures of the last head (the ledger lines aside).
    bool PassesMeasures() const;
    void FindLineThrough(const TPixelRect& box);
    bool MeasureCounter(const TPixelRect& box);
    TCounter MeasureCounterIn(const TPixelRect& box) const;
    int StaffPositionCode(const TPixelRect& box) const;
    int CountStrokes(const TPixelRect& box) const;
    int CountRowStrokes(const TPixelRect& box, int y) const;
    bool CheckLedgerLines(const TPixelRect& box, int code);
    void UpdateMeanSize();
    void ConfirmByNet();

    // Run lookups that treat everything outside the page as paper. True when (x, y) is paper; start and end
    // (exclusive) receive the run or gap holding it, white gaps reaching to the page's edges.
    bool RowRun(int x, int y, int& start, int& end) const;
    bool ColumnRun(int x, int y, int& start, int& end) const;
    // The length of the black run of column x through row y, clipped to rows [clipTop, clipBottom); 0 when
    // (x, y) is paper.
    int ColumnInk(int x, int y, int clipTop, int clipBottom) const;
    bool RowIsInkAcross(int left, int right, int y) const;

    CLocPageHub& m_hub;
    CRleImage& m_rleImage;
    const TStaveTable& m_staves;
    TStave m_stave; // copy of the current stave's entry
    int m_staveIndex = -1;
    int m_spacing = 0; // the current stave's line spacing, pixels (checked positive)
    int16_t m_slotCount = 0;

    // Measures of the last head judged.
    int16_t m_counterWidth = -1;
    int16_t m_counterHeight = -1;
    bool m_lineThrough = false;
    bool m_accepted = false;
    int32_t m_lineY = 0;
    int32_t m_lineThickness = 0;
    double m_riseRatio = 0;
    int32_t m_meanCounterWidth = 0;
    int16_t m_headWidth = 0;
    int16_t m_headHeight = 0;

    // Running mean head size of the accepted heads.
    int16_t m_acceptedCount = 0;
    double m_meanHeight = 0;
    double m_meanWidth = 0;

    // Moment invariants of the last head judged.
    double m_phi1 = 0;
    double m_sqrtPhi2 = 0;

    std::vector<TWholeHead> m_heads;
    int32_t m_position = 0;
    int32_t m_strokes = 0;
    int32_t m_expectedLedgers = 0;
    int32_t m_foundLedgers = 0;
};

#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "recognition/engine/Box.h"
#include "recognition/notes/LocWholeNoteCollector.h"

class CLocPageHub;
class CLocStaveParams;
class CRleImage;
class CStaveLineModel;
struct TStaveTable;

// The whole-note finder of the symbol dispatcher: finds stemless hollow heads in a candidate box, with their
// staff positions, and keeps them in its head list (at most ten) for the collector. The same list is the
// container through which the whole-note search hands its chords on.
class CSymbolFeatureExtractor {
public:
    static constexpr int kMaxHeads = 10;

    // projection: a scratch buffer of one entry per page column. None is owned.
    CSymbolFeatureExtractor(CLocPageHub& hub, CRleImage& rleImage, const CStaveLineModel* staveLineModel,
                            const TStaveTable& staves, std::span<int16_t> projection);

    // True when at least one whole-note head of stave `stave` was kept in box; kind and aux become 0.
    bool FindHeads(const TBox& box, int stave, int& kind, int& aux, const CLocStaveParams& params);

    int GetHeadCount() const { return int(m_heads.size()); }
    std::span<const TWholeHead> GetHeads() const { return m_heads; }
    // Appends a head (dropped once the list holds ten).
    void AddHead(const TPixelRect& box, int position);
    void ClearHeads() { m_heads.clear(); }

private:
    CLocPageHub& m_hub;
    CRleImage& m_rleImage;
    const CStaveLineModel* m_staveLineModel;
    const TStaveTable& m_staves;
    std::span<int16_t> m_projection;
    std::vector<TWholeHead> m_heads;
};

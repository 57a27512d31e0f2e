#pragma once

#include <cstdint>
#include <vector>

#include "recognition/engine/Box.h"

class CLocPageHub;
class CLocWholeNoteCollector;
class CProgressDlg;
class CRleImage;
class CStaveLineModel;
struct PageImage;
struct TStaveTable;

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

    // None is owned; noteContext receives whole notes and is null in the early pass.
    CLocLostLocalizer(CRleImage& rleImage, const CStaveLineModel* staveLineModel, const PageImage& pageImage,
                      const TStaveTable& staves, CLocPageHub& hub, CLocWholeNoteCollector* noteContext);
    ~CLocLostLocalizer();
    CLocLostLocalizer(const CLocLostLocalizer&) = delete;
    CLocLostLocalizer& operator=(const CLocLostLocalizer&) = delete;

    void SetFlags(uint32_t flags) { m_flags = flags; }
    uint32_t GetFlags() const { return m_flags; }
    // Finds the candidates, then runs the main pass (skipped when progress reports cancel in between).
    void Run(CProgressDlg* progress);
    // Every remaining candidate as a box one pixel wider and higher than right - left and bottom - top.
    void ExportCandidates(std::vector<TBox>& boxes) const;
    // Frees the candidates and the projection buffers.
    void Release();

private:
    uint32_t m_flags = 0xFFFFFFFF;
};

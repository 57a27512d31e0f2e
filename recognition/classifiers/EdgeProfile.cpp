/*
 * Compute asks for the run at the edge pixel of each line, across the window from that edge, and
 * keeps the smallest blank length per bin.
 */
#include "recognition/classifiers/EdgeProfile.h"

#include <algorithm>

void CEdgeProfile::Compute(const CPictureInterface& window, EWindowEdge edge, int32_t linesPerBin) {
    const int32_t width = window.GetWidth();
    const int32_t height = window.GetHeight();
    const bool alongColumns = edge == EWindowEdge::Top || edge == EWindowEdge::Bottom;
    const int32_t lines = alongColumns ? width : height;
    // A linesPerBin of 0 or less gives no bins instead of a division by zero.
    const int32_t binCount = linesPerBin > 0 ? lines / linesPerBin : 0;
    m_bins.resize(size_t(binCount));

    // The pixel where line i meets the edge.
    auto edgePoint = [&](int32_t i) -> TWindowPoint {
        switch (edge) {
        case EWindowEdge::Top:
            return {i, 0};
        case EWindowEdge::Bottom:
            return {i, height - 1};
        case EWindowEdge::Left:
            return {0, i};
        case EWindowEdge::Right:
            return {width - 1, i};
        }
        return {i, 0};
    };
    const ERunDirection direction = alongColumns ? ERunDirection::Vertical : ERunDirection::Horizontal;

    for (int32_t bin = 0; bin < binCount; ++bin) {
        int depth = 0;
        for (int32_t line = bin * linesPerBin; line < (bin + 1) * linesPerBin; ++line) {
            const TPixelRun run = window.GetRun(direction, edgePoint(line));
            // Ink and negative values both end the bin, since no later line could bring the
            // minimum below 0.
            if (run.value != 0) {
                depth = 0;
                break;
            }
            // The first line sets the depth, as the initial 0 would win every minimum: runs of 4,
            // 2 and 7 give 2.
            depth = line == bin * linesPerBin ? run.length : std::min(depth, run.length);
        }
        m_bins[size_t(bin)] = depth;
    }
}

int CEdgeProfile::GetBin(int32_t i) const {
    return i >= 0 && i < GetBinCount() ? m_bins[size_t(i)] : 0;
}

/*
 * Compute walks each line of a glyph window from run to run, counting the runs of value 1 and
 * adding them to the total.
 */
#include "recognition/classifiers/CrossingCount.h"

void CCrossingCount::Compute(const CPictureInterface& window, ELineAxis axis) {
    const bool columns = axis == ELineAxis::Columns;
    const int32_t lines = columns ? window.GetWidth() : window.GetHeight();
    const ERunDirection direction = columns ? ERunDirection::Vertical : ERunDirection::Horizontal;
    m_counts.resize(size_t(lines > 0 ? lines : 0));
    m_total = 0;
    for (int32_t line = 0; line < lines; ++line) {
        int count = 0;
        TWindowPoint p = columns ? TWindowPoint{line, 0} : TWindowPoint{0, line};
        // Every run answered is at least one pixel long, so the walk advances until it leaves the window.
        for (TPixelRun run = window.GetRun(direction, p); run.value >= 0; run = window.GetRun(direction, p)) {
            if (run.value == 1)
                ++count;
            // The next query starts where this run ended, so whole runs are stepped over: a line
            // of pixels 0 1 1 0 1 takes four steps and counts 2.
            p = run.end;
        }
        m_counts[size_t(line)] = count;
        m_total += count;
    }
}

int CCrossingCount::GetCount(int32_t i) const {
    return i >= 0 && i < GetLineCount() ? m_counts[size_t(i)] : 0;
}

/*
 * Turns canvas and logical coordinates into the terms the editing tools work with. The two
 * vertical conversions share m_painter and must point it at the current staff line before asking
 * it anything. The horizontal ones go in sequence: the staff line yields a measure and an offset
 * in it, and that offset becomes a fraction of the measure's content width.
 */
#include "score/layout/StaffLine.h"
#include "score/model/DocumentContext.h"
#include "score/structure/Measure.h"
#include "score/structure/Score.h"
#include "ui/score/ScoreEditor.h"

// How a press becomes a staff position, a vertical position word, a measure and a position fraction.

namespace {

// Selector of a position on the current staff.
constexpr int32_t kThisStaffSelector = 0x80000;

} // namespace

int32_t CScoreEditor::StaffPositionAt(int32_t canvasY) {
    if (m_staffLine == nullptr)
        return 0;
    m_painter.SetCurrentStaffLine(m_staffLine);
    return m_painter.YToStaffPosNear(canvasY, false, kThisStaffSelector);
}

int32_t CScoreEditor::VerticalPositionWordAt(int32_t canvasY) {
    if (m_staffLine == nullptr)
        return 0;
    m_painter.SetCurrentStaffLine(m_staffLine);
    // The selector moves up eight bits, from 0x80000 to 0x8000000, because this word is finer than
    // the staff position above.
    return m_painter.YToPosCode(canvasY, false, kThisStaffSelector << 8);
}

CMeasure* CScoreEditor::FindMeasureAt(int32_t logicalX, int32_t& xInMeasure) const {
    CMeasure* measure = nullptr;
    if (m_staffLine == nullptr || !m_staffLine->MeasureAt(logicalX, measure, xInMeasure, false))
        return nullptr;
    return measure;
}

// Scales the distance past the leading width so that the full content width equals 32768. With a
// leading width of 20 and a content width of 200, x = 120 gives 100 * 32768 / 200 = 16384. The
// result isn't clamped above, and it is negative left of the content unless atLeastOne raises it
// to 1. A content width of zero or less gives 0 before that step. The product is computed in 64
// bits so it can't overflow.
int32_t CScoreEditor::PositionFraction(const CMeasure& measure, int32_t xInMeasure, bool atLeastOne) {
    const int64_t content = measure.GetContentWidth();
    int64_t fraction = 0;
    if (content > 0)
        fraction = (int64_t{xInMeasure} - measure.GetLeadingWidth()) * 32768 / content;
    if (atLeastOne && fraction <= 0)
        fraction = 1;
    return static_cast<int32_t>(fraction);
}

uint32_t CScoreEditor::NextObjectId() {
    return m_score != nullptr ? static_cast<uint32_t>(TakeNextObjectId(m_score->GetIdCounter())) : 0;
}

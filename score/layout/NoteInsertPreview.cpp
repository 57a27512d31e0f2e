#include "score/layout/NoteInsertPreview.h"

#include <algorithm>
#include <cstdlib>

#include "platform/DrawContext.h"
#include "score/layout/ScorePainter.h"
#include "score/layout/StaffLine.h"
#include "score/structure/Measure.h"

namespace {
// The selector of a staff position word on the staff itself.
constexpr int32_t kThisStaffSelector = 0x80000;
// The ghost's pen and brush: exclusive or with mid grey shows on white and on the grey page background.
constexpr ColorRef kGhostColour = 0x808080;
// Bottom and top line where no measure lies under the point.
constexpr int32_t kNoMeasureLine = 0x8000;
// Ledger lines of a plain head.
constexpr int32_t kPlainHead = 0;
} // namespace

CNoteInsertPreview::CNoteInsertPreview(CScorePainter* painter) : m_painter(painter) {
    Reset();
}

void CNoteInsertPreview::Reset() {
    m_firstSkip = 1;
    m_secondSkip = 0;
    m_enabled = false;
}

void CNoteInsertPreview::ShowBoth(IDrawContext* dc, int32_t xOrigin, const CStaffLine* staffLine,
                                  bool lineMode) {
    if (dc == nullptr || m_painter == nullptr)
        return;
    m_painter->Begin(dc, false, false);
    DrawPoint(m_x1, m_y1, m_firstSkip, false, xOrigin, staffLine, lineMode);
    DrawPoint(m_x2, m_y2, m_secondSkip, true, xOrigin, staffLine, lineMode);
    m_painter->End();
}

void CNoteInsertPreview::ShowFirst(IDrawContext* dc, int32_t xOrigin, const CStaffLine* staffLine,
                                   bool lineMode) {
    if (dc == nullptr || m_painter == nullptr)
        return;
    m_painter->Begin(dc, false, false);
    DrawPoint(m_x1, m_y1, m_firstSkip, false, xOrigin, staffLine, lineMode);
    m_painter->End();
}

void CNoteInsertPreview::ShowSecond(IDrawContext* dc, int32_t xOrigin, const CStaffLine* staffLine,
                                    bool lineMode) {
    if (dc == nullptr || m_painter == nullptr)
        return;
    m_painter->Begin(dc, false, false);
    DrawPoint(m_x2, m_y2, m_secondSkip, true, xOrigin, staffLine, lineMode);
    m_painter->End();
}

void CNoteInsertPreview::DrawPoint(int32_t x, int32_t y, int32_t& skip, bool second, int32_t xOrigin,
                                   const CStaffLine* staffLine, bool lineMode) {
    if (!m_enabled || staffLine == nullptr)
        return;
    CScorePainter& painter = *m_painter;
    // A staff line the painter has not laid out has no place to draw on.
    painter.SetCurrentStaffLine(staffLine);
    if (painter.GetCurrentStaffLine() != staffLine || painter.GetCurrentStaffRecord() == nullptr)
        return;
    painter.PushOrigin();
    painter.UseStaffOrigin();
    const int32_t position =
        lineMode ? painter.YToLinePosCurrent(y) : painter.YToStaffPosNear(y, false, kThisStaffSelector);
    if (second)
        m_lastPosition = position;

    // A normal staff shows the ghost up to eleven steps beyond its outer lines; a tablature staff only on
    // its lines.
    const bool tablature = staffLine->IsTablature();
    const int32_t margin = tablature ? 0 : kStaffMargin;
    const int32_t step = position & 0xFFFF;
    const bool outside =
        step > staffLine->GetTopLine() + margin || step < staffLine->GetBottomLine() - margin;
    if (skip > 0 || outside) {
        skip = std::max(0, skip - 1);
        painter.PopOrigin();
        return;
    }

    painter.PushRop2(RasterMode::XorPen);
    painter.PushBrush(kGhostColour);
    painter.PushPen(kGhostColour, 0, PenStyle::Solid);
    const int64_t relativeX = int64_t{x} - xOrigin;
    const int32_t xOnLine = static_cast<int32_t>(std::clamp<int64_t>(relativeX, INT32_MIN, INT32_MAX));
    if (!tablature) {
        // The ledger lines of the measure under the point; every one ends half a spacing right of x.
        int32_t bottom = kNoMeasureLine;
        int32_t top = kNoMeasureLine;
        CMeasure* measure = nullptr;
        int32_t offset = 0;
        if (staffLine->MeasureAt(x, measure, offset, false) && measure != nullptr) {
            const int64_t lines = std::max(measure->GetParam(CMeasure::ParamLineCount), 1);
            bottom = measure->GetParam(CMeasure::ParamLineBase);
            top = static_cast<int32_t>(std::clamp<int64_t>(bottom + 2 * lines - 2, INT32_MIN, INT32_MAX));
        }
        painter.DrawLedgerLines(xOnLine, step, step, bottom, bottom, kPlainHead, bottom, top);
    }

    // The head: centred half a spacing left of x and half-way between the steps above and below.
    painter.PushPen(0, 0, PenStyle::Solid);
    const int32_t spacing = painter.GetLineSpacing();
    const int32_t centreX = painter.DevX(xOnLine) - spacing / 2;
    const int32_t above = painter.StaffPosToY(position + 1);
    const int32_t below = painter.StaffPosToY(position - 1);
    const int32_t centreY = static_cast<int32_t>((int64_t{above} + below) / 2);
    const int32_t distance = std::abs(below - above);
    const int32_t radius = static_cast<int32_t>(distance / 2.5);
    const int32_t extent = distance % 2 != 0 ? 2 : 1;
    if (IDrawContext* dc = painter.GetDC())
        dc->Ellipse(
            DcRect{centreX - radius, centreY - radius, centreX + radius + extent, centreY + radius + extent});
    painter.PopPens(2);
    painter.PopBrushes(1);
    painter.PopRop2(1);
    painter.PopOrigin();
}

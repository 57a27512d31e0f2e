/*
 * Holds the four points of a curved symbol and the operations that reshape, save and restore them.
 * The shape changes compute new points and pass them to SetPointWithUndo, which either stores them
 * or adds an undoable operation. Point 3's x is derived from the piece lengths, so it is set again
 * whenever the extents are updated. Control heights carry the bend in their sign, which the
 * reshaping code depends on.
 */
#include "score/spanning/ArcChunkData.h"

#include <algorithm>
#include <cstdlib>

#include "platform/Arithmetic.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "score/spanning/LongChunk.h"
#include "score/undo/OpArcChangePoint.h"
#include "score/undo/OperationTransaction.h"

CArcChunkData::CArcChunkData(uint32_t tag, int32_t id) : CLongChunkData(tag, id) {
    m_points[1] = {1200, -256};
    m_points[2] = {1200, -256};
}

CArcChunkData::SPoint CArcChunkData::GetPoint(int index) const {
    return index >= 0 && index < kPointCount ? m_points[size_t(index)] : SPoint{};
}

void CArcChunkData::SetPoint(int index, SPoint point) {
    if (index >= 0 && index < kPointCount)
        m_points[size_t(index)] = point;
}

void CArcChunkData::SetPointWithUndo(COperationTransaction* transaction, int index, SPoint point) {
    if (!IsRecording(transaction)) {
        SetPoint(index, point);
        return;
    }
    transaction->Add(std::make_unique<COpArcChangePoint>(this, index, point));
}

void CArcChunkData::SetCurveSideWithUndo(COperationTransaction* transaction, bool up) {
    for (int index : {1, 2}) {
        SPoint point = m_points[size_t(index)];
        // The absolute value is taken in 64 bits, since that of INT32_MIN does not fit in 32;
        // clamping then also makes the negation below it valid.
        const int32_t magnitude = ClampToInt32(std::abs(int64_t(point.y)));
        point.y = up ? magnitude : -magnitude;
        SetPointWithUndo(transaction, index, point);
    }
}

void CArcChunkData::SetEndHeightWithUndo(COperationTransaction* transaction, bool start, int32_t height) {
    const int index = start ? 0 : 3;
    SetPointWithUndo(transaction, index, {m_points[size_t(index)].x, height});
}

// An upward curve puts the large control height at the lower end, a downward one at the higher
// end. With ends at 2048 and 0, an upward arc gets 375 and 1536, a downward one -1536 and -375. On
// sloping arcs point 1's sign decides for both control points; on nearly level ones each keeps its
// own.
void CArcChunkData::ShapeCurveWithUndo(COperationTransaction* transaction) {
    const int64_t h = m_points[0].y;
    const int64_t l = m_points[3].y;
    SPoint first = m_points[1];
    SPoint second = m_points[2];
    const bool firstUp = first.y >= 0;
    // A difference of exactly 768 already counts as sloping and gives 576 for the larger height.
    if (std::abs(h - l) < kThreeSteps) {
        first.y = firstUp ? kThreeSteps : -kThreeSteps;
        second.y = second.y >= 0 ? kThreeSteps : -kThreeSteps;
    } else if (h > l) {
        if (firstUp) {
            second.y = ClampToInt32((h - l) * 3 / 4);
            first.y = kFlatControlHeight;
        } else {
            first.y = ClampToInt32((l - h) * 3 / 4);
            second.y = -kFlatControlHeight;
        }
    } else if (firstUp) {
        first.y = ClampToInt32((l - h) * 3 / 4);
        second.y = kFlatControlHeight;
    } else {
        second.y = ClampToInt32((h - l) * 3 / 4);
        first.y = -kFlatControlHeight;
    }
    SetPointWithUndo(transaction, 1, first);
    SetPointWithUndo(transaction, 2, second);
}

void CArcChunkData::UpdatePieceExtents() {
    CLongChunkData::UpdatePieceExtents();
    // Summed after the base class has done its update, so that the length follows the current
    // pieces.
    m_points[3].x = SumPieceLengths();
}

// Only records the points; it removes neither markers nor pieces itself.
bool CArcChunkData::DeleteWithUndo(COperationTransaction* transaction) {
    // Recording each point with its own value makes the inverse put it back on the re-created arc.
    if (IsRecording(transaction)) {
        for (int index = 0; index < kPointCount; ++index)
            transaction->Add(std::make_unique<COpArcChangePoint>(this, index, m_points[size_t(index)]));
    }
    return true;
}

void CArcChunkData::WriteBody(CZudWriter& writer) {
    CLongChunkData::WriteBody(writer);
    for (const SPoint& point : m_points) {
        writer.WriteI32(point.x);
        writer.WriteI32(point.y);
    }
}

void CArcChunkData::Read(CZudReader& reader) {
    CLongChunkData::Read(reader);
    // The order must match WriteBody: x before y, points 0 to 3.
    for (SPoint& point : m_points) {
        reader.ReadField(point.x);
        reader.ReadField(point.y);
    }
}

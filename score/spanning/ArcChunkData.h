#pragma once

#include <array>
#include <cstdint>

#include "score/spanning/LongChunkData.h"

// The base of the curved spanning symbols (slurs): a cubic Bézier curve given by four points, each a signed
// x and y.
//
//   point 0: x reserved (read and written back, 0 in a new arc), y the start height;
//   point 1: x the distance of the first control point from the curve start, y its height relative to the
//            start height;
//   point 2: x the distance of the second control point back from the curve end, y its height relative to
//            the end height;
//   point 3: x the length of the whole symbol (sum of the pieces' widths, at least 1), y the end height.
//
// Heights are packed vertical positions (256 units a staff step, 0x08000000 the own-staff selector). A
// positive control height bends the curve upward, a negative one downward.
//
// Record body after the common 13 bytes: x0, y0, x1, y1, x2, y2, x3, y3, i32 each.
class CArcChunkData : public CLongChunkData {
public:
    static constexpr int kPointCount = 4;
    static constexpr int32_t kThreeSteps = 768;
    static constexpr int32_t kFlatControlHeight = 375;
    // Size of the four points in the record.
    static constexpr size_t kPointsSize = 32;

    struct SPoint {
        int32_t x = 0;
        int32_t y = 0;
        bool operator==(const SPoint&) const = default;
    };

    // Points 1 and 2 at (1200, -256), points 0 and 3 at (0, 0).
    CArcChunkData(uint32_t tag, int32_t id);

    // Point 0..3; (0, 0) for another index.
    SPoint GetPoint(int index) const;
    // Stores the point directly; another index changes nothing.
    void SetPoint(int index, SPoint point);
    // Records COpArcChangePoint with a transaction that keeps a history, else stores at once.
    void SetPointWithUndo(COperationTransaction* transaction, int index, SPoint point);

    // The start height when start is true, else the end height.
    int32_t GetEndHeight(bool start) const { return start ? m_points[0].y : m_points[3].y; }
    // The height of point 1 is negative.
    bool IsCurvedDown() const { return m_points[1].y < 0; }
    // Both control heights turned up (|y|) or down (-|y|); x values unchanged.
    void SetCurveSideWithUndo(COperationTransaction* transaction, bool up);
    // Point 0 (start) or point 3 gets the height, its x unchanged.
    void SetEndHeightWithUndo(COperationTransaction* transaction, bool start, int32_t height);
    // Sets the control heights from the difference of the end heights, keeping their signs: ±768 each when
    // the ends lie less than three staff steps apart, else three quarters of the difference at the control
    // point of the lower end's side and ±375 at the other.
    void ShapeCurveWithUndo(COperationTransaction* transaction);

    // Point 3's x becomes the pieces' total length, at least 1.
    void UpdatePieceExtents() override;
    // Records the four points with their current values, so that undoing the deletion restores them.
    bool DeleteWithUndo(COperationTransaction* transaction) override;
    void WriteBody(CZudWriter& writer) override;
    // Fields a short record lacks keep their initial values.
    void Read(CZudReader& reader) override;

private:
    std::array<SPoint, kPointCount> m_points;
};

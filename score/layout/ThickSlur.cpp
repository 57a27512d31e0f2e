// The outline of a slur or tie: a cubic curve, thin at its ends and thickest over its middle, drawn with
// plain lines so that it looks the same on screen and on paper at any zoom.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "score/layout/MusicFontCache.h"

namespace {

// A curve is evaluated in 20 steps per unit of thickness, never fewer than this.
constexpr int kMinSteps = 100;
// A step is emitted when the direction turned by this much (the cross product of the unit tangents).
constexpr double kTurnToEmit = 0.03;
// Tangents shorter than this are too short to give a direction; such steps are skipped.
constexpr double kShortestTangent = 0.0001;
// Fill lines are drawn across a band at most this many times (one per device unit along it).
constexpr int64_t kMaxFillLines = 4096;

struct PointF {
    double x = 0;
    double y = 0;
};

DcPoint Rounded(PointF p) {
    return {static_cast<int32_t>(std::lround(std::clamp(p.x, -1e9, 1e9))),
            static_cast<int32_t>(std::lround(std::clamp(p.y, -1e9, 1e9)))};
}

} // namespace

int CMusicFontCache::DrawThickSlur(IDrawContext* dc, std::span<const DcPoint, 4> p, int32_t thickness,
                                   bool fill) {
    if (!dc || p[0] == p[3])
        return 0;
    if (thickness < 2) {
        dc->PolyBezier({p[0], p[1], p[2], p[3]});
        return 1;
    }
    const int n = std::max(kMinSteps, static_cast<int>(std::min<int64_t>(int64_t(thickness) * 20, 100000)));
    const double h = 1.0 / n;
    // Polynomial coefficients of the cubic, then its forward differences for the step h.
    auto coefficients = [&](auto get) {
        const double p0 = get(p[0]), p1 = get(p[1]), p2 = get(p[2]), p3 = get(p[3]);
        const double a = -p0 + 3 * p1 - 3 * p2 + p3;
        const double b = 3 * p0 - 6 * p1 + 3 * p2;
        const double c = -3 * p0 + 3 * p1;
        return std::array<double, 4>{p0, a * h * h * h + b * h * h + c * h, 6 * a * h * h * h + 2 * b * h * h,
                                     6 * a * h * h * h};
    };
    std::array<double, 4> fx = coefficients([](const DcPoint& q) { return double(q.x); });
    std::array<double, 4> fy = coefficients([](const DcPoint& q) { return double(q.y); });

    bool started = false;
    PointF lastTangent;
    double lastWidth = 0;
    DcPoint lastCentre;
    DcPoint lastUpper;
    DcPoint lastLower;
    double carryX = 0;
    double carryY = 0;
    PointF tangent{fx[1], fy[1]};
    for (int i = 0; i <= n; ++i) {
        const PointF point{fx[0], fy[0]};
        // The first difference points to the next step; the last step keeps the one before it.
        if (i < n)
            tangent = {fx[1], fy[1]};
        fx[0] += fx[1];
        fx[1] += fx[2];
        fx[2] += fx[3];
        fy[0] += fy[1];
        fy[1] += fy[2];
        fy[2] += fy[3];

        const double length = std::hypot(tangent.x, tangent.y);
        if (length < kShortestTangent)
            continue;
        const PointF unit{tangent.x / length, tangent.y / length};
        double d = n / 2.0 - std::abs(n / 2.0 - i);
        d = std::max(d, n / 8.0);
        const double r = std::min(d / (n / 2.0), 0.8);
        const double width = r * thickness / 0.8;
        const bool last = i == n;
        if (started) {
            const double turn = std::abs(unit.x * lastTangent.y - unit.y * lastTangent.x);
            if (turn < kTurnToEmit && !last && std::abs(width - lastWidth) < 1)
                continue;
        }
        const DcPoint centre{RoundNearestCarry(point.x, &carryX), RoundNearestCarry(point.y, &carryY)};
        if (started && !last && std::abs(int64_t(centre.x) - lastCentre.x) < 2 &&
            std::abs(int64_t(centre.y) - lastCentre.y) < 2)
            continue;
        const PointF normal{-unit.y * width / 2, unit.x * width / 2};
        const DcPoint upper = Rounded({centre.x + normal.x, centre.y + normal.y});
        const DcPoint lower = Rounded({centre.x - normal.x, centre.y - normal.y});
        if (started && width > 0.3) {
            if (!fill) {
                dc->Line(lastUpper.x, lastUpper.y, upper.x, upper.y);
                dc->Line(lastLower.x, lastLower.y, lower.x, lower.y);
                if (last)
                    dc->Line(upper.x, upper.y, lower.x, lower.y);
            } else {
                // Lines across the band, one per device unit along its longer extent, and its centre line.
                const int64_t span = std::min<int64_t>(
                    kMaxFillLines, std::max<int64_t>({1, std::llabs(int64_t(centre.x) - lastCentre.x),
                                                      std::llabs(int64_t(centre.y) - lastCentre.y)}));
                for (int64_t j = 0; j <= span; ++j) {
                    const double f = double(j) / double(span);
                    const DcPoint a = Rounded({lastUpper.x + (upper.x - lastUpper.x) * f,
                                               lastUpper.y + (upper.y - lastUpper.y) * f});
                    const DcPoint b = Rounded({lastLower.x + (lower.x - lastLower.x) * f,
                                               lastLower.y + (lower.y - lastLower.y) * f});
                    dc->Line(a.x, a.y, b.x, b.y);
                }
                dc->Line(lastCentre.x, lastCentre.y, centre.x, centre.y);
            }
        }
        started = true;
        lastTangent = unit;
        lastWidth = width;
        lastCentre = centre;
        lastUpper = upper;
        lastLower = lower;
    }
    return n;
}

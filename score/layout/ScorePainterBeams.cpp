// Beam lines, two-chord tremolo strokes and the curves of slurs and ties.

#include <algorithm>
#include <array>
#include <cstdlib>

#include "platform/Arithmetic.h"
#include "score/layout/ScorePainter.h"

namespace {

// Beam thickness in fine position units: 187/256 of a step, half that for small beams.
constexpr int32_t kBeamThickness = 187;
constexpr int32_t kSmallBeamThickness = 93;
// Distance between the tops of stacked beam lines.
constexpr int32_t kBeamDistance = 375;
constexpr int32_t kSmallBeamDistance = 187;

} // namespace

// Fills one beam line as a slanted band whose upper left corner is at x and code; the band hangs
// down from there, because smaller codes lie lower on the page. Length and rise describe the whole
// beam, while clipLeft and clipRight pick the piece to show, so pieces drawn separately keep one
// common slope.
void CScorePainter::DrawBeamBand(int32_t length, int32_t rise, int32_t x, int32_t clipLeft, int32_t clipRight,
                                 int32_t code, bool small, bool inset) {
    const PainterStaffRecord* r = GetCurrentStaffRecord();
    if (!m_dc || !r || clipLeft >= clipRight || length < 1)
        return;
    const int32_t m = small ? kSmallBeamThickness : kBeamThickness;
    // An inset band is half as thick: 187 becomes 93.
    const int32_t t = inset ? m / 2 : m;
    const int32_t xa = DevX(x);
    const int32_t xb = DevX(ClampToInt32(int64_t(x) + length));
    const int32_t endCode = ClampToInt32(int64_t(code) + rise);
    const int32_t topA = PosCodeToY(code);
    const int32_t topB = PosCodeToY(endCode);
    int32_t bottomA = PosCodeToY(ClampToInt32(int64_t(code) - t));
    int32_t bottomB = PosCodeToY(ClampToInt32(int64_t(endCode) - t));
    // The end that would come out thinner gets one pixel more, so both ends show the same thickness.
    const int64_t thickA = int64_t(bottomA) - topA;
    const int64_t thickB = int64_t(bottomB) - topB;
    if (thickA < thickB)
        bottomA = ClampToInt32(int64_t(bottomA) + 1);
    else if (thickB < thickA)
        bottomB = ClampToInt32(int64_t(bottomB) + 1);
    // The polygon keeps its full length and slope when inset; only the clip moves in by half a
    // spacing on each side, which cuts the ends upright.
    const int32_t shrink = inset ? r->spacing / 2 : 0;
    const int32_t top = std::min({topA, topB, bottomA, bottomB});
    const int32_t bottom = std::max({topA, topB, bottomA, bottomB});
    BeginClip(ClampToInt32(int64_t(DevX(clipLeft)) + shrink), ClampToInt32(int64_t(top) - 1),
              ClampToInt32(int64_t(DevX(clipRight)) - shrink), ClampToInt32(int64_t(bottom) + 1));
    m_dc->Polygon({{xa, topA}, {xb, topB}, {xb, bottomB}, {xa, bottomA}});
    EndClip();
}

void CScorePainter::DrawBeams(int32_t count, int32_t length, int32_t rise, int32_t x, int32_t clipLeft,
                              int32_t clipRight, int32_t code, bool upward, bool small) {
    const int32_t distance = small ? kSmallBeamDistance : kBeamDistance;
    // Beam counts come from note values; more lines than a 256th note has are never drawn.
    count = std::min(count, 16);
    // Upwards, the first band starts half a distance higher so that it rests on code: 375 / 2 =
    // 187, and the thickness of 187 brings its lower edge back to code. Three full-size beams then
    // have their tops at code + 187, + 562 and + 937.
    int64_t band = upward ? int64_t(code) + distance / 2 : code;
    for (int32_t i = 0; i < count; ++i) {
        DrawBeamBand(length, rise, x, clipLeft, clipRight, ClampToInt32(band), small, false);
        band += upward ? distance : -distance;
    }
}

// Stacks strokes as DrawBeams does at full size, but only the first spans the whole width; the
// later ones are inset, so thinner and shorter.
void CScorePainter::DrawTremoloBeams(int32_t count, int32_t length, int32_t rise, int32_t x, int32_t clipLeft,
                                     int32_t clipRight, int32_t code, bool upward) {
    count = std::min(count, 16);
    int64_t band = upward ? int64_t(code) + kBeamThickness : code;
    for (int32_t i = 0; i < count; ++i) {
        DrawBeamBand(length, rise, x, clipLeft, clipRight, ClampToInt32(band), false, i > 0);
        band += upward ? kBeamDistance : -kBeamDistance;
    }
}

void CScorePainter::DrawSlurCurve(std::span<const int32_t, 8> points, int32_t clipLeft, int32_t clipRight) {
    const PainterStaffRecord* r = GetCurrentStaffRecord();
    if (!m_dc || !r)
        return;
    std::array<DcPoint, 4> device;
    int32_t top = 0;
    int32_t bottom = 0;
    for (size_t i = 0; i < 4; ++i) {
        device[i] = {DevX(points[2 * i]), PosCodeToY(points[2 * i + 1])};
        // The first point seeds both bounds, so the starting zeros never widen them.
        top = i == 0 ? device[i].y : std::min(top, device[i].y);
        bottom = i == 0 ? device[i].y : std::max(bottom, device[i].y);
    }
    BeginClip(DevX(clipLeft), ClampToInt32(int64_t(top) - 5), ClampToInt32(int64_t(DevX(clipRight)) + 1),
              ClampToInt32(int64_t(bottom) + 5));
    // Spacing / 6 is 0 below six pixels, so the thickness is held at 1 or more.
    m_fontCache.DrawThickSlur(m_dc, device, std::max(1, r->spacing / 6), true);
    EndClip();
}

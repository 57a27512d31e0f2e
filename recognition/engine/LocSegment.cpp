#include "recognition/engine/LocSegment.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "recognition/engine/RleImage.h"

void TLocSegment::Set(int ax0, int ay0, int ax1, int ay1, int t) {
    x0 = ax0;
    y0 = ay0;
    x1 = ax1;
    y1 = ay1;
    thickness = t;
}

void TLocSegment::SetFrom(const int32_t words[4], int t) {
    Set(words[0], words[1], words[2], words[3], t);
}

int TLocSegment::GetTop() const {
    return std::min(y0, y1);
}

int TLocSegment::GetBottom() const {
    return std::max(y0, y1);
}

TBox TLocSegment::GetBox() const {
    const int64_t width = int64_t(x1) - x0 + 1;
    const int64_t height = int64_t(GetBottom()) + thickness - GetTop();
    return TBox{x0, GetTop(), int32_t(std::clamp<int64_t>(width, INT32_MIN, INT32_MAX)),
                int32_t(std::clamp<int64_t>(height, INT32_MIN, INT32_MAX))};
}

int TLocSegment::YAt(int x) const {
    int64_t width = int64_t(x1) - x0;
    const int64_t rise = int64_t(y1) - y0;
    int64_t along = int64_t(x) - x0;
    if (width == 0 || rise * along == 0)
        return y0;
    // Ends given right to left: the same line with a positive width, so that the sign below is the sign of
    // the whole offset and halves round away from zero.
    if (width < 0) {
        width = -width;
        along = -along;
    }
    const int64_t sign = (rise * along) < 0 ? -1 : 1;
    return int(
        std::clamp<int64_t>(y0 + (sign * width + 2 * rise * along) / (2 * width), INT32_MIN, INT32_MAX));
}

namespace {
// A beam runs through a box when at least this share of its band inside the box is black (per mille).
constexpr int kRunThroughFill = 650;
} // namespace

bool TLocSegment::RunsThroughBox(const TBox& box, const CRleImage& image) const {
    if (box.IsEmpty())
        return false;
    // The box clipped to the page, then the columns the segment covers.
    const int left = std::max({box.x, std::min(x0, x1), 0});
    const int right = int(
        std::min<int64_t>({int64_t(box.x) + box.width - 1, std::max(x0, x1), int64_t(image.GetWidth()) - 1}));
    const int boxTop = std::max(box.y, 0);
    const int boxBottom = int(std::min<int64_t>(int64_t(box.y) + box.height, image.GetHeight()));
    const int band = std::max(thickness, 1);
    int64_t inside = 0, black = 0;
    for (int x = left; x <= right; ++x) {
        const int line = YAt(x);
        const int top = std::max(line, boxTop);
        const int bottom = int(std::min<int64_t>(int64_t(line) + band, boxBottom));
        if (top >= bottom)
            continue;
        inside += bottom - top;
        black += CRleImage::CountRecordBlack(top, bottom, image.GetColumnRecord(x));
    }
    return inside > 0 && black * 1000 / inside >= kRunThroughFill;
}

namespace {

struct TEnds {
    int64_t x1, y1, x2, y2;
};

// The segment's ends with the smaller x first.
TEnds Ordered(const TLocSegment& s) {
    TEnds e{s.x0, s.y0, s.x1, s.y1};
    if (e.x2 < e.x1) {
        std::swap(e.x1, e.x2);
        std::swap(e.y1, e.y2);
    }
    return e;
}

} // namespace

bool SegmentsIntersect(const TLocSegment& sa, const TLocSegment& sb, int* parallel, int* pointX,
                       int* pointY) {
    const TEnds a = Ordered(sa);
    const TEnds b = Ordered(sb);
    if (a.x2 < b.x1 || b.x2 < a.x1)
        return false;
    if (std::max(a.y1, a.y2) < std::min(b.y1, b.y2) || std::max(b.y1, b.y2) < std::min(a.y1, a.y2))
        return false;

    const int64_t wA = a.x2 - a.x1, dA = a.y2 - a.y1;
    const int64_t wB = b.x2 - b.x1, dB = b.y2 - b.y1;

    if (wB * dA == dB * wA) {
        if (parallel)
            *parallel = 1;
        if (a.x1 == a.x2) {
            const int64_t low = std::min(b.y1, b.y2), high = std::max(b.y1, b.y2);
            return (a.y1 >= low && a.y1 <= high) || (a.y2 >= low && a.y2 <= high);
        }
        // Parallel segments meet only when they lie on one line; B lying strictly inside A does not count.
        if ((b.y1 + b.y2) * wA - (b.x1 + b.x2) * dA != (a.y1 + a.y2) * wA - (a.x1 + a.x2) * dA)
            return false;
        return !(a.x1 < b.x1 && a.x2 > b.x2);
    }

    if (parallel)
        *parallel = 0;
    const bool aVertical = a.x1 == a.x2;
    const bool bVertical = b.x1 == b.x2;
    if (!aVertical && !bVertical) {
        // Slopes and mid-line offsets in single precision, as the recognisers always measured them.
        const float kA = float(double(dA) / double(wA));
        const float kB = float(double(dB) / double(wB));
        const float cA = float((float(a.y1 + a.y2) - float(a.x1 + a.x2) * kA) * 0.5f);
        const float cB = float((float(b.y1 + b.y2) - float(b.x1 + b.x2) * kB) * 0.5f);
        const float denominator = kA - kB;
        const double xf = double(cB - cA) / double(denominator);
        if (!std::isfinite(xf) || std::fabs(xf) > 2e9)
            return false;
        const int64_t x = int64_t(xf);
        if (x < a.x1 || x > a.x2 || x < b.x1 || x > b.x2)
            return false;
        if (pointX)
            *pointX = int(x);
        if (pointY)
            *pointY = int(cA + kA * float(x));
        return true;
    }

    const TEnds& v = aVertical ? a : b;
    const TEnds& s = aVertical ? b : a;
    const int64_t wS = s.x2 - s.x1, dS = s.y2 - s.y1;
    const int64_t y = ((2 * v.x1 - s.x2 - s.x1) * dS / wS + s.y1 + s.y2) / 2;
    if (y < std::min(v.y1, v.y2) || y > std::max(v.y1, v.y2))
        return false;
    if (pointX)
        *pointX = int(v.x1);
    if (pointY)
        *pointY = int(y);
    return true;
}

/*
 * Fits a page rectangle given in inches to what an open scanner accepts, and cuts the scanned page
 * where the two differ. NegotiateScanFrame converts the edges to the device's units, sets them,
 * reads them back and compares. When it returns 1, the caller passes the same request and the
 * negotiated frame to CropToRequestedFrame after the transfer. No state is kept here between
 * calls: the frame lives in the device's options. Resolution must be set before negotiating, since
 * a device that measures in pixels is converted at its current resolution.
 */
#include "image/scanning/ScanFrame.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <sane/saneopts.h>

#include "image/ImagePixels.h"
#include "image/PageImage.h"
#include "image/scanning/ScanHost.h"
#include "image/scanning/ScanOptionRules.h"

namespace {

constexpr double kMillimetresPerInch = 25.4;

// The four frame options and how many of their units make an inch.
struct SFrameOptions {
    SScanOption edge[4];                                                 // tl-x, tl-y, br-x, br-y
    double unitsPerInch[2] = {kMillimetresPerInch, kMillimetresPerInch}; // across, down

    // Even edges (0 and 2) run across and odd ones (1 and 3) down, so edge % 2 picks the direction
    // and 2 + direction is its far edge.
    double PerInch(int edge) const { return unitsPerInch[edge % 2]; }
};

bool ReadFrameOptions(IScanOptionAccess& device, SFrameOptions& options) {
    const char* names[4] = {SANE_NAME_SCAN_TL_X, SANE_NAME_SCAN_TL_Y, SANE_NAME_SCAN_BR_X,
                            SANE_NAME_SCAN_BR_Y};
    for (int i = 0; i < 4; ++i) {
        if (!FindSettableScanOption(device, names[i], options.edge[i]) ||
            (options.edge[i].type != EScanOptionType::Int && options.edge[i].type != EScanOptionType::Fixed))
            return false;
    }
    // Millimetres, or device pixels at the current resolution.
    for (int direction = 0; direction < 2; ++direction) {
        // The far edge's unit decides for both edges of its direction.
        if (options.edge[2 + direction].unit == "pel")
            options.unitsPerInch[direction] = CurrentScanResolution(device, direction == 1, 300.0);
    }
    return true;
}

bool ReadBackFrame(IScanOptionAccess& device, SFrameOptions& options, SScanFrame& frame) {
    const char* names[4] = {SANE_NAME_SCAN_TL_X, SANE_NAME_SCAN_TL_Y, SANE_NAME_SCAN_BR_X,
                            SANE_NAME_SCAN_BR_Y};
    for (int i = 0; i < 4; ++i) {
        // The options are read afresh because the device may have adjusted the values;
        // unitsPerInch stays as first determined.
        if (!FindSettableScanOption(device, names[i], options.edge[i]))
            return false;
        frame.Edge(i) = options.edge[i].number / options.PerInch(i);
    }
    return true;
}

bool SetFrame(IScanOptionAccess& device, const SFrameOptions& options, const SScanFrame& frame) {
    bool ok = true;
    for (int i = 0; i < 4; ++i) {
        const double units = NearestScanValue(frame.Edge(i) * options.PerInch(i), options.edge[i]);
        // The call stands before "&& ok" so that the remaining edges are still set after one is
        // refused.
        ok = device.SetNumber(options.edge[i].index, units) >= 0 && ok;
    }
    return ok;
}

} // namespace

bool FindSettableScanOption(IScanOptionAccess& device, const std::string& name, SScanOption& option) {
    for (SScanOption& candidate : device.ReadOptions()) {
        if (candidate.name == name) {
            // The first option of that name decides, and option is overwritten even when the
            // answer is false.
            option = std::move(candidate);
            return option.active && option.settable && option.valueCount == 1;
        }
    }
    return false;
}

double CurrentScanResolution(IScanOptionAccess& device, bool vertical, double fallback) {
    SScanOption option;
    // A direction's own option that is settable but holds 0 leads to the fallback; the common
    // option is then not tried.
    if ((FindSettableScanOption(device, vertical ? SANE_NAME_SCAN_Y_RESOLUTION : SANE_NAME_SCAN_X_RESOLUTION,
                                option) ||
         FindSettableScanOption(device, SANE_NAME_SCAN_RESOLUTION, option)) &&
        option.number > 0.0)
        return option.number;
    return fallback;
}

int NegotiateScanFrame(IScanOptionAccess& device, const SScanFrame& requested, SScanFrame& result) {
    result = requested;
    SFrameOptions options;
    if (!ReadFrameOptions(device, options))
        return 0;
    // Clamped to the bed: left and right at most its width, top and bottom at most its height.
    SScanFrame clamped = requested;
    for (int direction = 0; direction < 2; ++direction) {
        const SScanOption& far = options.edge[2 + direction];
        const double size = std::max(far.maximum, far.minimum) / options.unitsPerInch[direction];
        // Only a range limits the frame: a br-x maximum of 215.9 mm gives 8.5 inches, so a right
        // edge of 9 becomes 8.5.
        if (far.constraint == EScanConstraint::Range && size > 0.0) {
            clamped.Edge(direction) = std::min(clamped.Edge(direction), size);
            clamped.Edge(2 + direction) = std::min(clamped.Edge(2 + direction), size);
        }
    }
    result = clamped;
    SScanFrame back;
    if (!SetFrame(device, options, clamped) || !ReadBackFrame(device, options, back))
        return 0;
    bool same = true;
    for (int i = 0; i < 4; ++i) {
        // In device units: half a step, but at least a thousandth of an inch, which is 0.0254 mm
        // or 0.3 pixel at 300 dpi. The 1e-9 below absorbs floating-point rounding.
        const double tolerance = std::max(options.edge[i].quant / 2.0, 0.001 * options.PerInch(i));
        same = same && std::fabs(back.Edge(i) - clamped.Edge(i)) * options.PerInch(i) <= tolerance + 1e-9;
    }
    if (same)
        return 0;
    for (int direction = 0; direction < 2; ++direction) {
        const int far = 2 + direction;
        // At least one whole unit is added, even when quant is 0 or smaller: 1 mm widens the frame
        // by about 0.039 inch.
        if (back.Edge(far) < clamped.Edge(far))
            back.Edge(far) += std::max(options.edge[far].quant, 1.0) / options.PerInch(far);
    }
    // The outcome is not checked, because the read-back shows what the device really holds.
    SetFrame(device, options, back);
    if (!ReadBackFrame(device, options, result))
        result = back;
    return 1;
}

void CropToRequestedFrame(PageImage*& page, const SScanFrame& requested, const SScanFrame& device) {
    const double sourceWidth = std::fabs(device.right - device.left);
    const double sourceHeight = std::fabs(device.bottom - device.top);
    if (!page || sourceWidth <= 0.0 || sourceHeight <= 0.0)
        return;
    int32_t w = 0, h = 0;
    GetImageSize(page, &w, &h);
    const auto whole = [](double value) {
        // Clamped first, since converting an out-of-range double to int32_t is undefined; the
        // fraction is dropped.
        return int32_t(std::clamp(value, double(INT32_MIN), double(INT32_MAX)));
    };
    // For example, 2550 pixels over 8.5 inches put a left edge 1 inch further in at x = 300.
    const int32_t x = whole(std::fabs(requested.left - device.left) * w / sourceWidth);
    const int32_t y = whole(std::fabs(requested.top - device.top) * h / sourceHeight);
    const int32_t cw = whole(std::fabs(requested.right - requested.left) * w / sourceWidth);
    const int32_t ch = whole(std::fabs(requested.bottom - requested.top) * h / sourceHeight);
    if (PageImage* cropped = ExtractSubImage(page, x, y, cw, ch)) {
        // The caller's pointer is replaced, so other copies of the old one become invalid.
        FreeImage(page);
        page = cropped;
    }
}

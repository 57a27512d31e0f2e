#include "image/scanning/ScanAdvice.h"

#include <algorithm>
#include <cstdlib>

int ClampScanResolution(int dpi) {
    return std::clamp(dpi, kMinScanResolution, kMaxScanResolution);
}

int ProposeResolutionFromPreview(int spacing) {
    if (spacing < 1)
        return kNoScanAdvice;
    // The preview is scanned at 100 dpi: 23 pixels there want 2300 / spacing dpi.
    return ClampScanResolution(kBestStaffSpacing * 100 / spacing / 10 * 10);
}

namespace {

// resolution × 23 / d rounded down to a multiple of step and clamped, when d strays too far from 23.
int AdviseResolution(int resolution, int spacing, int step) {
    if (spacing <= 0 || std::abs(spacing - kBestStaffSpacing) <= kStaffSpacingTolerance)
        return kNoScanAdvice;
    // 64 bits: the resolution comes from the caller and may lie far outside 150..600 before the clamp.
    const long long advised = static_cast<long long>(resolution) * kBestStaffSpacing / spacing / step * step;
    return int(std::clamp<long long>(advised, kMinScanResolution, kMaxScanResolution));
}

} // namespace

int AdviseScanResolution(int resolution, int spacing) {
    return AdviseResolution(resolution, spacing, 10);
}

int AdviseQuickScanResolution(int resolution, int spacing) {
    return AdviseResolution(resolution, spacing, 1);
}

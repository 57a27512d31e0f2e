/*
 * Table-driven checks of three functions that turn a measured staff spacing into a scan
 * resolution. The preview proposal works from the spacing alone; the other two also take the
 * resolution the page was scanned at. A spacing of 0 must give kNoScanAdvice from all three.
 */
#include <gtest/gtest.h>

#include "image/scanning/ScanAdvice.h"

namespace {

struct SAdviceCase {
    // The preview test fills this in but never passes it on.
    int resolution;
    int spacing;
    int expected;
};

TEST(ScanAdvice, PreviewProposalIsRoundedDownToTensAndClamped) {
    // 2300 / 7 = 328 → 320; 2300 / 3 = 766 → 600; 2300 / 20 = 115 → 110 → 150; no staves → nothing.
    const SAdviceCase cases[] = {{100, 7, 320}, {100, 3, 600},           {100, 20, 150},
                                 {100, 1, 600}, {100, 0, kNoScanAdvice}, {100, -5, kNoScanAdvice}};
    for (const SAdviceCase& c : cases)
        EXPECT_EQ(ProposeResolutionFromPreview(c.spacing), c.expected) << "spacing " << c.spacing;
}

TEST(ScanAdvice, FinalScanAdviceOnlyWhenSpacingStraysFromTheBest) {
    // Advice scales the resolution by 23 / spacing, so 300 dpi gives 300 * 23 = 6900 to divide. In
    // the last row 2000000000 * 23 exceeds 32 bits, yet the result must still clamp to 600.
    const SAdviceCase cases[] = {
        {300, 30, 230},           // 6900 / 30 = 230
        {300, 26, kNoScanAdvice}, // |26 - 23| = 3, within the tolerance
        {300, 19, kNoScanAdvice}, // |19 - 23| = 4, still within
        {300, 18, 380},           // 6900 / 18 = 383 → 380
        {300, 12, 570},           // 575 rounded down to tens
        {150, 28, 150},           // 123 → 120, clamped up: the caller sees it equals the resolution
        {600, 2, 600},            // far above 600, clamped
        {300, 0, kNoScanAdvice},  // no staves found
        {2000000000, 100, 600},   // an absurd resolution does not overflow
    };
    for (const SAdviceCase& c : cases)
        EXPECT_EQ(AdviseScanResolution(c.resolution, c.spacing), c.expected)
            << c.resolution << " dpi, spacing " << c.spacing;
}

TEST(ScanAdvice, QuickScanAdviceIsNotRoundedToTens) {
    // Spacing 12 gives 6900 / 12 = 575 unrounded, where the final scan advice gives 570; spacing 5
    // gives 1380, clamped to 600.
    const SAdviceCase cases[] = {
        {300, 12, 575}, {300, 30, 230}, {300, 25, kNoScanAdvice}, {300, 5, 600}, {300, 0, kNoScanAdvice}};
    for (const SAdviceCase& c : cases)
        EXPECT_EQ(AdviseQuickScanResolution(c.resolution, c.spacing), c.expected)
            << c.resolution << " dpi, spacing " << c.spacing;
}

} // namespace

#pragma once

// Resolution advice of the scan dialogs, taken from the staff spacing measured on a scanned page.
// EstimateSkewAndSpacing gives the spacing in pixels of the page; 23 pixels is the spacing the recogniser
// reads best, so the advice scales the resolution towards it. Scanners are asked for 150 to 600 dpi.

constexpr int kMinScanResolution = 150;
constexpr int kMaxScanResolution = 600;
// Staff spacing in pixels that recognition reads best, and how far a page may stray from it before the
// resolution is advised anew.
constexpr int kBestStaffSpacing = 23;
constexpr int kStaffSpacingTolerance = 4;
// The value the advice functions give when they have nothing to propose.
constexpr int kNoScanAdvice = -1;

// The resolution clamped to 150..600 dpi.
int ClampScanResolution(int dpi);

// The resolution proposed from a 100-dpi preview whose staves have spacing d pixels: 2300 / d rounded down to
// a multiple of 10 and clamped to 150..600; kNoScanAdvice when d < 1 (no staves found).
int ProposeResolutionFromPreview(int spacing);

// The resolution advised by the Scan dialog for a page scanned at resolution dpi whose staves have spacing d
// pixels: 10 × (resolution × 23 / d / 10) clamped to 150..600 when d > 0 and d strays from 23 by more than 4;
// kNoScanAdvice otherwise.
int AdviseScanResolution(int resolution, int spacing);
// The same advice for the quick scan, which is not rounded to a multiple of 10: resolution × 23 / d clamped
// to 150..600 (300 dpi with spacing 12 advises 575).
int AdviseQuickScanResolution(int resolution, int spacing);

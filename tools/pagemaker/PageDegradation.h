#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "image/PageImage.h"
#include "tools/pagemaker/InkPage.h"

// The degraded page: an engraver's clean render made to look like a scan of a printed page. The steps, in
// order, each drawing its random numbers from a stream of its own (PageRandom.h):
//   1. geometry: the page turned, scaled and shifted about its centre, the page size kept;
//   2. toner dropout: faded patches, and pores that break thin strokes (staff lines, stems, ledger lines);
//   3. blur of the optics;
//   4. a slowly varying lighting field and sensor noise, then a threshold drawn for the page;
//   5. on the 1-bit page: salt-and-pepper specks, dust and pin-holes.
// How hard each step hits is its strength (0..1). The page's severity scales them all: drawn from the seed,
// every strength is the severity times a draw in [0.5, 1]; given on the command line, every strength is
// the severity itself, so --severity 1 shows the worst corner of the ranges.

// An affine map of page coordinates: x' = a x + b y + c, y' = d x + e y + f. Coordinates are continuous,
// with the page's top left corner at (0, 0) and pixel (i, j) covering [i, i + 1) x [j, j + 1), so a symbol
// box's corners map as they are.
struct SAffine {
    double a = 1, b = 0, c = 0;
    double d = 0, e = 1, f = 0;

    double MapX(double x, double y) const { return a * x + b * y + c; }
    double MapY(double x, double y) const { return d * x + e * y + f; }
    SAffine Inverse() const;
};

// Every drawn parameter of one degraded page.
struct SDegradeParams {
    uint64_t seed = 0;
    double severity = 0; // 0..1
    bool severityGiven = false;
    int32_t width = 0;
    int32_t height = 0;

    // 1. geometry
    double rotationDegrees = 0; // clockwise on the page as seen
    double scale = 1;
    double shiftX = 0; // pixels
    double shiftY = 0;
    SAffine transform; // clean page -> degraded page

    // 2. toner dropout
    double fadeDepth = 0;    // ink lost at the heart of a faded patch (0..1)
    double fadeCoverage = 0; // share of the page under faded patches (about)
    double fadeCellPx = 0;   // size of the patches' pattern
    double poresPerMegapixel = 0;
    double poreRadiusMax = 0; // pixels; radii are drawn from 0.7 up to this
    double poreDepthMin = 0;  // ink lost inside a pore is drawn from this up to 1
    int64_t poreCount = 0;

    // 3. blur
    double blurSigma = 0; // pixels

    // 4. lighting, noise and threshold, on the brightness of the page (0 black, 1 white paper)
    double lightingDepth = 0;  // the darkest corner of the lighting field is this much below white
    double lightingCellPx = 0; // size of its blotches
    double lightingAngle = 0;  // direction of its gradient, radians
    double noiseSigma = 0;     // brightness
    double threshold = 0.5;    // a pixel darker than this is black

    // 5. specks on the 1-bit page
    int64_t pepperCount = 0;  // black single pixels
    int64_t saltCount = 0;    // white single pixels
    int64_t dustCount = 0;    // black blobs
    int64_t pinholeCount = 0; // white holes
};

// Draws the parameters of a page of the given size from its seed; severity, when given, sets every
// strength (clamped to 0..1).
SDegradeParams DrawDegradeParams(uint64_t seed, int32_t width, int32_t height,
                                 std::optional<double> severity);

// The degraded 1-bit page of a clean render under the parameters (set bits are ink, kPageDpi). kImageOk or
// the image library's status.
int DegradePage(const SInkPage& clean, const SDegradeParams& params, PageImage& page);

// The parameters and the transform as a JSON object, the same bytes for the same parameters.
std::string DegradeParamsJson(const SDegradeParams& params);

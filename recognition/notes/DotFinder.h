#pragma once

#include <cstdint>
#include <span>

class CLocPageHub;
class CLocStaveParams;
class CRleImage;
struct TBox;
struct TShortRect;

// Finds small round dots on the run-length page: augmentation dots, staccato dots and the dots of a bass
// clef. FindDot looks for a dot of a size range in a box by the bands of its row projection and the
// convexity of the blob's outline; FindDotInRegion grows the black runs of probe rows into blobs and accepts
// a compact one; IsDot asks the page's dot network.
// The square of side window around the box's centre: the box IsDot asks the dot network about.
TBox DotTestSquare(const TBox& box, int window);

class DotFinder {
public:
    // hub gives the page size and the classifier for IsDot and FindDotInRegion; without one no net is asked.
    explicit DotFinder(const CRleImage& image, CLocPageHub* hub = nullptr) : m_image(image), m_hub(hub) {}

    // A dot at least f and at most u pixels wide and high inside box (its right edge left of box.right - g
    // when g >= 1). projection holds the box's row projection, edges two words per traced row. Non-zero
    // when found, its low 16 bits the dot's rightmost column; result is then the dot (bottom exclusive).
    int FindDot(const TShortRect& box, std::span<int16_t> projection, std::span<int16_t> edges, int f, int u,
                int g, TShortRect& result) const;
    // True when the dot network answers "dot" for the square of side window around the box's centre, which
    // must lie inside the page. False while the network is not loaded.
    bool IsDot(const TBox& box, int window) const;
    // A compact blob in region (clipped to the page) overlapping none of the exclusion boxes, sized by the
    // stave: result is the dot, or empty. A clean, very black blob needs no network; a blob with one ragged
    // side must be confirmed by IsDot.
    void FindDotInRegion(TBox& result, const TBox& region, const TBox* exclusions, int exclusionCount,
                         const CLocStaveParams& params) const;

private:
    const CRleImage& m_image;
    CLocPageHub* m_hub;
};

// The box of the given size centred on (x, y).
TBox BoxFromCentre(int x, int y, int width, int height);

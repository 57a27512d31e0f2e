#pragma once

#include <cstdint>
#include <memory>

class CImage;

// One glyph of a run image: a connected ink component (FindComponents), or several joined by the text-line
// finder (a dot with its stem, the two dots of an umlaut). A copyable record: copies share the glyph's image,
// which is freed with the last glyph that holds it.
//
// Box coordinates are those of the run image the glyph was found in. The glyph's image has the box's size
// and holds the glyph's pixels as clear bits on a background of set bits, the polarity of the page before the
// text recogniser inverts it; the recogniser inverts each glyph image before reading it.
class CGlyph {
public:
    // The gap fields before any glyph was measured against this one.
    static constexpr int kNoGap = INT32_MAX;

    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int leftGap = kNoGap;          // smallest horizontal gap to a glyph on its left (MergeParts)
    int gapBelow = kNoGap;         // smallest vertical gap to a glyph below that spans it (MergeParts)
    int dotLike = -1;              // the line finder's dot test: -1 not yet tested, 0 no, 1 yes
    std::shared_ptr<CImage> image; // the glyph's pixels as clear bits; shared by copies
    int pixelCount = 0;            // pixels of the component(s); -1 after SetImage until the caller counts

    // Last column and last row of the box (inclusive).
    int Right() const { return left + width - 1; }
    int Bottom() const { return top + height - 1; }
    // The row of the box's vertical centre (integer halving).
    int CentreY() const { return top + height / 2; }

    // Shares newImage (or none) in place of the image held so far, takes its size as the box's size and
    // marks the pixel count as not counted (-1).
    void SetImage(std::shared_ptr<CImage> newImage);
    // Joins other into this glyph: the box becomes the union of both boxes, a new image of that size holds
    // the pixels of both glyphs, and the pixel counts add up. The dot test is asked again for the new shape.
    void Unite(const CGlyph& other);
};

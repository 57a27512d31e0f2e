/*
 * Reduces a 1-bit page to a small grey picture and locates the part of a page that carries
 * content. ComputeThumbnailSize picks one whole factor for both axes; MakeGreyThumbnail takes that
 * size, sums the ink of factor x factor blocks and shades them against the densest one.
 * FindContentRectInImage searches the full-size page with up to two passes of NarrowContentRect
 * and divides the result by the factor it is given. No state is kept between calls.
 */
#include "image/Thumbnail.h"

#include <algorithm>
#include <cmath>

#include "image/PageImage.h"

namespace {

// The leftmost pixel is the highest bit of its byte: x = 10 reads byte 1 with mask 0x20.
inline bool BitSet(const uint8_t* row, int32_t x) {
    return (row[x >> 3] & (0x80 >> (x & 7))) != 0;
}

bool IsBilevel(const PageImage* image) {
    int32_t width = 0, height = 0;
    GetImageSize(image, &width, &height);
    return image != nullptr && image->header != nullptr && GetImageBitCount(image) == 1 && width > 0 &&
           height > 0;
}

// A share of set pixels that is neither (almost) empty paper nor (almost) solid.
bool IsMixed(double density) {
    return density > 0.005 && density < 0.995;
}

// One narrowing pass over rect (inclusive, rows counted from the top). False when it found nothing new.
bool NarrowContentRect(const PageImage* image, SContentRect& rect) {
    const int32_t columns = rect.right - rect.left + 1;
    const int32_t rows = rect.bottom - rect.top + 1;
    if (columns <= 0 || rows <= 0)
        return false;
    const int32_t groups = (columns + 7) / 8;
    std::vector<int64_t> groupSet(size_t(groups), 0);
    std::vector<int64_t> rowSet(size_t(rows), 0);
    for (int32_t r = 0; r < rows; ++r) {
        const uint8_t* row = GetImageRow(image, rect.top + r);
        int64_t count = 0;
        for (int32_t c = 0; c < columns; ++c) {
            if (BitSet(row, rect.left + c)) {
                ++count;
                ++groupSet[size_t(c / 8)];
            }
        }
        rowSet[size_t(r)] = count;
    }

    int32_t firstGroup = -1, lastGroup = -1;
    for (int32_t g = 0; g < groups; ++g) {
        // The last group may be narrower than 8: 20 columns make three groups, the last 4 wide,
        // and its share must be taken over those 4.
        const int32_t groupWidth = std::min(8, columns - 8 * g);
        if (IsMixed(double(groupSet[size_t(g)]) / (double(rows) * groupWidth))) {
            if (firstGroup < 0)
                firstGroup = g;
            lastGroup = g;
        }
    }
    auto rowMixed = [&](int32_t r) { return IsMixed(double(rowSet[size_t(r)]) / columns); };
    // The top edge is the row after the first run of six mixed rows from the top; the bottom edge likewise
    // from the bottom row upward. A shorter run is taken as noise.
    constexpr int kRunRows = 6;
    // Without a run of six, both indexes stay 0 or the edges cross, so the rectangle comes out
    // empty and rect is left untouched.
    int32_t topIndex = 0, bottomIndex = 0;
    for (int32_t r = 0, run = 0; r < rows; ++r) {
        run = rowMixed(r) ? run + 1 : 0;
        if (run == kRunRows) {
            // Mixed rows from index 40 on complete the run at 45 and give 46; the min keeps the
            // index inside when the run ends on the last row.
            topIndex = std::min(r + 1, rows - 1);
            break;
        }
    }
    for (int32_t r = rows - 1, run = 0; r > 0; --r) {
        run = rowMixed(r) ? run + 1 : 0;
        if (run == kRunRows) {
            bottomIndex = r - 1;
            break;
        }
    }

    SContentRect narrowed;
    narrowed.left = rect.left + 8 * std::max(firstGroup, 0);
    narrowed.right = rect.left + 8 * std::max(lastGroup, 0);
    narrowed.top = rect.top + topIndex;
    narrowed.bottom = rect.top + bottomIndex;
    if (narrowed.IsEmpty())
        return false;
    const bool changed = narrowed.left != rect.left || narrowed.right != rect.right ||
                         narrowed.top != rect.top || narrowed.bottom != rect.bottom;
    rect = narrowed;
    return changed;
}

} // namespace

SThumbnailSize ComputeThumbnailSize(int32_t imageWidth, int32_t imageHeight, int32_t areaWidth,
                                    int32_t areaHeight) {
    SThumbnailSize size;
    if (imageWidth <= 0 || imageHeight <= 0 || areaWidth <= 0 || areaHeight <= 0)
        return size;
    int32_t factor = std::max(imageHeight / areaHeight, imageWidth / areaWidth);
    if (factor == 0)
        factor = 1;
    // The quotients round down, so the first factor can be too small. A 2480 x 3508 page in a 200
    // x 300 area starts at 12, which gives a width of 206, and ends at 13 with 190 x 269.
    while (imageWidth / factor > areaWidth || imageHeight / factor > areaHeight)
        ++factor;
    size.factor = factor;
    size.width = imageWidth / factor;
    size.height = imageHeight / factor;
    return size;
}

std::vector<uint8_t> MakeGreyThumbnail(const PageImage* image, const SThumbnailSize& size, int inkBit) {
    if (!IsBilevel(image) || size.width <= 0 || size.height <= 0 || size.factor <= 0)
        return {};
    int32_t width = 0, height = 0;
    GetImageSize(image, &width, &height);
    const int32_t f = size.factor;
    const int64_t blockPixels = int64_t(f) * f;
    // Ink per block, in stored row order (bottom row first, as the pixel buffer holds them).
    std::vector<int32_t> values(size_t(size.width) * size_t(size.height), 0);
    int32_t largest = 0;
    for (int32_t i = 0; i < size.height; ++i) {
        for (int32_t j = 0; j < size.width; ++j) {
            int64_t ink = 0;
            for (int32_t s = i * f; s < i * f + f && s < height; ++s) {
                const uint8_t* row = image->bits + int64_t(s) * image->bytesPerRow;
                for (int32_t x = j * f; x < j * f + f && x < width; ++x)
                    ink += BitSet(row, x) == (inkBit != 0) ? 1 : 0;
            }
            // Ink as a share of 0 to 255, rounded down: from factor 16 on, a single ink pixel in a
            // block counts as 0.
            const int32_t value = int32_t(ink * 255 / blockPixels);
            values[size_t(i) * size_t(size.width) + size_t(j)] = value;
            largest = std::max(largest, value);
        }
    }
    std::vector<uint8_t> grey(values.size(), 255);
    if (largest == 0)
        return grey; // no ink at all: white paper
    for (int32_t i = 0; i < size.height; ++i) {
        // Block row 0 is the bottom of the page, so the order is reversed here to put the top row
        // first.
        uint8_t* out = grey.data() + size_t(size.height - 1 - i) * size_t(size.width);
        for (int32_t j = 0; j < size.width; ++j) {
            const double light = 1.0 - double(values[size_t(i) * size_t(size.width) + size_t(j)]) / largest;
            // Squaring darkens the lighter blocks: the densest gives 0, one with half its ink 64
            // instead of about 128, and an empty one 255.
            out[j] = uint8_t(255 - int(std::trunc(255.0 * (1.0 - light * light))));
        }
    }
    return grey;
}

bool FindContentRectInImage(const PageImage* image, int32_t factor, SContentRect* rect) {
    if (rect != nullptr)
        *rect = SContentRect{};
    if (rect == nullptr || !IsBilevel(image))
        return false;
    int32_t width = 0, height = 0;
    GetImageSize(image, &width, &height);
    SContentRect search{0, 0, width - 1, height - 1};
    // The second pass measures shares over the smaller rectangle, where blank borders no longer
    // dilute them. A pass that returns false has left search as it was.
    if (NarrowContentRect(image, search))
        NarrowContentRect(image, search);

    // The margin comes from the whole page, not the narrowed area: 2480 x 3508 gives min(77, 109)
    // = 77 pixels.
    const int32_t margin = std::min(width >> 5, height >> 5);
    search.left = std::clamp(search.left - margin, 0, width - 1);
    search.top = std::clamp(search.top - margin, 0, height - 1);
    search.right = std::clamp(search.right + margin, 0, width - 1);
    search.bottom = std::clamp(search.bottom + margin, 0, height - 1);
    const int32_t f = std::max(factor, 1);
    *rect = SContentRect{search.left / f, search.top / f, search.right / f, search.bottom / f};
    // Dividing by a large factor can make opposite edges equal, so emptiness is tested on the
    // reduced rectangle.
    return !rect->IsEmpty();
}

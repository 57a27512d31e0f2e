#pragma once

#include <cstdint>

struct TShortRect;

// Copies rectangles of a saved copy of the page bitmap back into the page image's bitmap. The used-area mask
// of the symbol pass implements it; the stem records restore the zones beside their stems and heads through
// it, so they need nothing else of the mask.
class IPageRectRestorer {
public:
    // Copies the rectangle (already clipped to the page, right and bottom exclusive) from savedPage.
    virtual void RestoreRect(const TShortRect& rect, const uint8_t* savedPage) = 0;

protected:
    ~IPageRectRestorer() = default;
};

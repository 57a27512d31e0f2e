#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "recognition/engine/PageBitmap.h"
#include "recognition/engine/RleImage.h"
#include "recognition/engine/ShortRect.h"
#include "tools/stavepages/StavePageGenerator.h"

// A small page drawn by hand (ink on paper), and the run-length image the note searches read, made from it
// by Build once the drawing is done.
struct TDrawnRlePage {
    TDrawnRlePage(int width, int height) : rle(&bitmap, &sixth, &unit) {
        page.width = width;
        page.height = height;
        page.ink.assign(size_t(width) * size_t(height), 0);
    }
    void Build() {
        SetPageBitmapSize(bitmap, page.width, page.height);
        bits = PackBottomUp(page, true);
        ASSERT_TRUE(rle.Rebuild(bitmap, bits.data()));
    }

    TInkPage page;
    TPageBitmap bitmap;
    int sixth = 50;
    int unit = 4;
    std::vector<uint8_t> bits;
    CRleImage rle;
};

// The rectangle from (left, top) up to, not including, (right, bottom).
inline TShortRect Rect(int left, int top, int right, int bottom) {
    TShortRect rect;
    rect.Set(left, top, right, bottom);
    return rect;
}

/*
 * Checks a page's size and derives its row and data sizes.
 */
#include "recognition/engine/PageBitmap.h"

bool SetPageBitmapSize(TPageBitmap& bitmap, int width, int height) {
    if (width <= 0 || height <= 0 || width > kMaxRunPageWidth || height > kMaxRunPageHeight)
        return false;
    bitmap.width = uint16_t(width);
    bitmap.height = uint16_t(height);
    // 33 pixels give 64 >> 3 = 8 bytes; 32 give 7, masked to 4.
    bitmap.bytesPerRow = uint16_t(((width + 31) >> 3) & 0xfffc);
    bitmap.dataSize = uint32_t(bitmap.bytesPerRow) * uint32_t(height);
    return true;
}

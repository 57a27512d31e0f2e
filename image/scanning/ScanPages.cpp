/*
 * Holds the pages of one scanning run and brings their resolutions to whole dots per inch. Each
 * slot points to a separately allocated cell, and the cell points to the page, so freeing a cell
 * and giving up a page are two steps. Counting and finding a free index both go through Page and
 * rely on the pages standing without gaps from index 0.
 */
#include "image/scanning/ScanPages.h"

#include <cmath>

#include "image/PageImage.h"

CScanPages::~CScanPages() {
    FreeAll();
}

PageImage* CScanPages::Page(int index) const {
    if (index < 0 || index >= kMaxPages)
        return nullptr;
    ImageSlot slot = m_slots[size_t(index)];
    return SlotHasImage(slot) ? *slot : nullptr;
}

int CScanPages::Count() const {
    int count = 0;
    // Stops at the first gap: with pages at 0, 1 and 3 the count is 2.
    while (count < kMaxPages && Page(count))
        ++count;
    return count;
}

int CScanPages::NextFreeIndex() const {
    const int count = Count();
    return count < kMaxPages ? count : -1;
}

PageImage* CScanPages::Take(int index) {
    PageImage* page = Page(index);
    if (!page)
        return nullptr;
    // The cell gives its page up before it is freed, so only the cell goes.
    *m_slots[size_t(index)] = nullptr;
    delete m_slots[size_t(index)];
    m_slots[size_t(index)] = nullptr;
    return page;
}

void CScanPages::FreeAll() {
    for (ImageSlot& slot : m_slots)
        FreeSlot(&slot);
}

std::pair<int, int> NormaliseSlotDpi(ImageSlot slot) {
    uint32_t xNumerator = 0, xDenominator = 1, yNumerator = 0, yDenominator = 1;
    int unit = 0;
    if (GetSlotResolution(slot, &xNumerator, &xDenominator, &yNumerator, &yDenominator, &unit) != 0)
        return {0, 0};
    // Some devices report hundredths of a dot per inch; a resolution above 7000 dpi is taken as such.
    auto toDpi = [](uint32_t numerator, uint32_t denominator) {
        // 0.0254 converts from dots per metre: 11811 / 1 gives 299.9994, rounded to 300.
        double dpi = denominator ? double(numerator) / denominator * 0.0254 : 0.0;
        if (dpi > 7000.0)
            dpi /= 100.0;
        return int(std::lround(dpi));
    };
    const int xDpi = toDpi(xNumerator, xDenominator);
    const int yDpi = toDpi(yNumerator, yDenominator);
    SetSlotResolution(slot, uint32_t(xDpi), 1, uint32_t(yDpi), 1, kSlotUnitDpi);
    return {xDpi, yDpi};
}

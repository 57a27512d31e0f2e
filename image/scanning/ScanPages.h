#pragma once

#include <array>
#include <cstddef>
#include <utility>

#include "image/ImageSlot.h"

struct PageImage;

// The page slots of one scanning run: at most 32 pages, filled in order. The slots own their pages until
// they are taken or freed; destruction frees what is left.
class CScanPages {
public:
    static constexpr int kMaxPages = 32;

    CScanPages() = default;
    ~CScanPages();
    CScanPages(const CScanPages&) = delete;
    CScanPages& operator=(const CScanPages&) = delete;

    // The slot at index (0 to 31); its cell may be null.
    ImageSlot& Slot(int index) { return m_slots[size_t(index)]; }
    ImageSlot Slot(int index) const { return m_slots[size_t(index)]; }
    // The page in the slot at index, or null.
    PageImage* Page(int index) const;
    // Pages held, counted from the first slot up to the first empty one.
    int Count() const;
    // The index of the first empty slot, or -1 when all 32 hold pages.
    int NextFreeIndex() const;
    // Takes the page out of the slot at index (the slot is freed); the caller owns it. Null when empty.
    PageImage* Take(int index);
    // Frees every slot and its page.
    void FreeAll();

private:
    std::array<ImageSlot, kMaxPages> m_slots{};
};

// The slot's resolution turned into dots per inch (values above 7000 are taken as hundredths and divided by
// 100), stored back in dots per inch and returned rounded: (x dpi, y dpi). (0, 0) for an empty slot.
std::pair<int, int> NormaliseSlotDpi(ImageSlot slot);

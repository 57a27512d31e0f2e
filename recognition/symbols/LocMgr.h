#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct TBox;
struct TPixelRect;
class CLocPageHub;
class CLocUsedArea;
class CRecogPageResult;

// Base of every collector of the symbols recognised on one page. A recogniser files each symbol it accepts as
// one item (stave, rectangle, value); nothing reaches the score while the page is searched. At the end of the
// page the manager applies its items in stave order to the page result, reports the areas they cover to the
// used-area mask, and answers overlap questions of other recognisers in between. Managers are members of the
// page's localiser hub and are emptied at the end of every page.
class CLocMgr {
public:
    // One filed symbol. Managers that need more per item derive from it and append their fields.
    struct TLocMgrData {
        virtual ~TLocMgrData() = default;

        int32_t stave = 0; // stave number on the page from the top, 0-based
        int32_t left = 0;  // rectangle in page pixels, right and bottom exclusive
        int32_t top = 0;
        int32_t right = 0;
        int32_t bottom = 0;
        int32_t value = 0; // kind or code of the symbol, as the manager defines it
    };

    // hub: the owning hub, fixed for the manager's life (may be null where a manager is used on its own).
    explicit CLocMgr(CLocPageHub* hub);
    virtual ~CLocMgr();
    CLocMgr(const CLocMgr&) = delete;
    CLocMgr& operator=(const CLocMgr&) = delete;

    // Files a symbol.
    void AddItem(int stave, const TPixelRect& rect, int value);
    // Files a symbol that carries no value (trash areas, trills); its value reads 0.
    void AddShortItem(int stave, const TPixelRect& rect);
    // True when some item's rectangle shares a pixel with rect.
    bool IntersectsAnyItem(const TPixelRect& rect) const;
    // Item n; throws CLocExc_BadNum(n) when n is not below the count.
    TLocMgrData& GetItem(int n);
    const TLocMgrData& GetItem(int n) const;
    // Removes and frees item n, moving the later items down; throws CLocExc_BadNum(n) when out of range.
    void RemoveAt(int n);

    // Order of items i and j: negative when i comes first. Stave numbers ascend; inside a stave left edges
    // descend (right to left). Only a negative answer is tested.
    virtual int Compare(int i, int j) const;
    virtual void Swap(int i, int j);
    virtual int GetCount() const;
    // Turns item i into the page result's chunks on the stave under the cursor; the base files nothing.
    virtual void ApplyItem(int i, CRecogPageResult& pageResult, int cursor);
    virtual void RemoveAll();
    // Ends the page's filing: the base sorts the items.
    virtual void Finish();
    // Sorts the items and applies each, moving the page result's cursor to an item's stave once per run of
    // items on the same stave.
    virtual void ApplyAll(CRecogPageResult& pageResult, int cursor);
    // Paints every item's rectangle into the used-area mask.
    virtual void CollectAreas(CLocUsedArea& usedArea);
    // Largest area (square pixels) that box shares with an item's rectangle; 0 without items.
    virtual int64_t GetMaxOverlap(const TBox& box) const;

    CLocPageHub* GetHub() const { return m_hub; }

protected:
    // The item's rectangle in the page result's convention, whose right and bottom are the last column and
    // row.
    static TPixelRect ResultBox(const TLocMgrData& item);
    // Appends an item of a derived kind.
    void AppendItem(std::unique_ptr<TLocMgrData> item);
    // Inserts an item at position (clamped to 0 .. count), later items moving up.
    void InsertItem(int position, std::unique_ptr<TLocMgrData> item);
    // Selection sort through Compare and Swap, so managers with their own order sort by it; of equal
    // minima the first stays first.
    void SortItems();
    TLocMgrData& ItemAt(int n) { return *m_items[size_t(n)]; }
    const TLocMgrData& ItemAt(int n) const { return *m_items[size_t(n)]; }

private:
    std::vector<std::unique_ptr<TLocMgrData>> m_items;
    CLocPageHub* m_hub;
};

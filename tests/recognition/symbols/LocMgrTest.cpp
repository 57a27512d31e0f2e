/*
 * Exercises two containers of symbol positions: CLocMgr, which keeps rectangles with a stave
 * number and a value, and TBoxList, an array of boxes with a fixed capacity. The manager tests add
 * items in mixed order, let Finish or ApplyAll sort them, and read the result back by index. A
 * recording subclass turns the cursor state that ApplyAll leaves for each item into data that can
 * be compared. The area test passes its items on to a CLocUsedArea, which gets its page through
 * Init before the areas are collected. The list tests compare the count with the array contents,
 * because a refused change shows there and not as an exception.
 */
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "image/PageImage.h"
#include "recognition/engine/Box.h"
#include "recognition/engine/LocExc.h"
#include "recognition/engine/PageBitmap.h"
#include "recognition/engine/PixelRect.h"
#include "recognition/engine/RecogPageResult.h"
#include "recognition/engine/RleImage.h"
#include "recognition/engine/StaveTable.h"
#include "recognition/symbols/BoxList.h"
#include "recognition/symbols/LocMgr.h"
#include "recognition/symbols/LocUsedArea.h"
#include "tests/recognition/symbols/ThreeStavePage.h"

namespace {

// Records, for every applied item, its left edge and the system (one stave each) the cursor stood on, then
// moves the cursor off the page: an item that finds no stave under the cursor was not given one by ApplyAll.
class CRecordingMgr : public CLocMgr {
public:
    CRecordingMgr() : CLocMgr(nullptr) {}
    // The cursor has to be read before it is reset, otherwise every entry would record -1. The
    // system index is asked for only when a stave is under the cursor.
    void ApplyItem(int i, CRecogPageResult& pageResult, int cursor) override {
        applied.emplace_back(GetItem(i).left, pageResult.GetCursorStave(cursor) != nullptr
                                                  ? pageResult.GetCursorSystemIndex(cursor)
                                                  : -1);
        pageResult.ResetCursor(cursor);
    }
    std::vector<std::pair<int, int>> applied;
};

// Lists the items in index order, so one comparison checks both the grouping by stave and the
// order within it.
std::vector<std::pair<int, int>> StavesAndLefts(const CLocMgr& manager) {
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < manager.GetCount(); ++i)
        out.emplace_back(manager.GetItem(i).stave, manager.GetItem(i).left);
    return out;
}

TPixelRect Rect(int left, int top, int right, int bottom) {
    return TPixelRect{left, top, right, bottom};
}

} // namespace

TEST(LocMgr, SortsByStaveThenRightToLeft) {
    CLocMgr manager(nullptr);
    // Finishing a manager without items is allowed and leaves it empty.
    manager.Finish();
    EXPECT_EQ(manager.GetCount(), 0);
    manager.AddItem(2, Rect(10, 0, 20, 10), 1);
    manager.AddItem(2, Rect(50, 0, 60, 10), 2);
    manager.AddItem(2, Rect(30, 0, 40, 10), 3);
    manager.AddItem(1, Rect(70, 0, 80, 10), 4);
    manager.Finish();
    using P = std::pair<int, int>;
    EXPECT_EQ(StavesAndLefts(manager), (std::vector<P>{{1, 70}, {2, 50}, {2, 30}, {2, 10}}));
    // The item with left edge 50 was added with value 2, so sorting has kept value and rectangle
    // together.
    EXPECT_EQ(manager.GetItem(1).value, 2);
}

TEST(LocMgr, IndicesOutsideTheItemsThrowWithTheIndex) {
    CLocMgr manager(nullptr);
    manager.AddItem(0, Rect(0, 0, 1, 1), 7);
    manager.AddItem(0, Rect(1, 0, 2, 1), 8);
    // With two items the valid indices are 0 and 1; -1 and 2 are the nearest ones outside on
    // either side.
    for (int n : {-1, 2}) {
        SCOPED_TRACE(n);
        try {
            manager.GetItem(n);
            ADD_FAILURE() << "no exception";
        } catch (const CLocExc_BadNum& e) {
            EXPECT_EQ(e.GetNumber(), n);
            EXPECT_EQ(e.GetText(), "CLocExc_BadNum(" + std::to_string(n) + ")");
        }
        EXPECT_THROW(manager.RemoveAt(n), CLocExc_BadNum);
    }
    manager.RemoveAt(0);
    // A count of one also shows that the refused RemoveAt calls above took nothing out.
    ASSERT_EQ(manager.GetCount(), 1);
    EXPECT_EQ(manager.GetItem(0).value, 8);
    manager.RemoveAll();
    EXPECT_EQ(manager.GetCount(), 0);
    EXPECT_THROW(manager.GetItem(0), CLocExc_BadNum);
}

TEST(LocMgr, ApplyAllSortsAndMovesTheCursorOncePerStave) {
    CThreeStavePage page;
    CRecordingMgr manager;
    manager.ApplyAll(*page.result, 1);
    EXPECT_TRUE(manager.applied.empty());
    manager.AddItem(2, Rect(10, 0, 20, 10), 0);
    manager.AddItem(0, Rect(40, 0, 50, 10), 0);
    manager.AddItem(2, Rect(30, 0, 40, 10), 0);
    manager.AddItem(0, Rect(90, 0, 95, 10), 0);
    manager.AddItem(1, Rect(20, 0, 30, 10), 0);
    // Finish is not called first, so the order expected below comes from ApplyAll itself.
    manager.ApplyAll(*page.result, 1);
    // Only the first item of each stave finds the cursor placed; the recording manager moved it away after
    // every item.
    using P = std::pair<int, int>;
    EXPECT_EQ(manager.applied, (std::vector<P>{{90, 0}, {40, -1}, {20, 1}, {30, 2}, {10, -1}}));
}

TEST(LocMgr, AreasAndOverlapsUseTheItemRectangles) {
    CLocMgr manager(nullptr);
    EXPECT_EQ(manager.GetMaxOverlap(TBox{0, 0, 100, 100}), 0);
    manager.AddItem(0, Rect(10, 10, 20, 20), 0); // 10 x 10
    manager.AddItem(0, Rect(30, 5, 60, 9), 0);   // 30 x 4
    // TBox holds x, y, width and height, while the items hold edges. The first item shares columns
    // 15 to 19 and rows 15 to 19, 5 x 5 = 25; the second ends above row 15.
    EXPECT_EQ(manager.GetMaxOverlap(TBox{15, 15, 100, 100}), 25);
    // Both items lie wholly inside, and the answer is the larger area, 120, not the sum of 220.
    EXPECT_EQ(manager.GetMaxOverlap(TBox{0, 0, 100, 100}), 120);
    EXPECT_EQ(manager.GetMaxOverlap(TBox{20, 20, 5, 5}), 0); // touching at a corner only
    // Columns 40 to 49 cross only the second item, which is 4 rows high: 10 x 4 = 40.
    EXPECT_EQ(manager.GetMaxOverlap(TBox{40, 0, 10, 100}), 40);

    // Both rectangles are painted as paper into the working page.
    TPageBitmap bitmap;
    SetPageBitmapSize(bitmap, 64, 32);
    int sixth = 33, unit = 2;
    CRleImage rle(&bitmap, &sixth, &unit);
    PageImage page;
    ASSERT_EQ(AllocImage(&page, 32, 64, kImageBilevel), kImageOk);
    CLocUsedArea usedArea(&rle);
    usedArea.Init(&page, TStaveTable{}, 3);
    manager.CollectAreas(usedArea);
    // Eight pixels share a byte with the leftmost in the highest bit: x = 10 is byte 1, mask 0x20.
    // A set bit is paper.
    auto paper = [&](int x, int y) { return (GetImageRow(&page, y)[x >> 3] & (0x80 >> (x & 7))) != 0; };
    EXPECT_TRUE(paper(10, 10));
    EXPECT_TRUE(paper(19, 19));
    // Right and bottom edges are exclusive: column 20 is the first one outside the first
    // rectangle, as row 9 is for the second.
    EXPECT_FALSE(paper(20, 19));
    EXPECT_TRUE(paper(59, 8));
    EXPECT_FALSE(paper(59, 9));
    // Column 25 lies in the gap between the rectangles, so painting their common bounding box
    // would fail here.
    EXPECT_FALSE(paper(25, 7));
}

TEST(BoxList, EraseMovesLaterBoxesDown) {
    const TBox a{1, 0, 1, 1}, b{2, 0, 1, 1}, c{3, 0, 1, 1};
    // Erase changes the list, so each case starts from a fresh one.
    auto make = [&] {
        TBoxList list;
        list.Append(a);
        list.Append(b);
        list.Append(c);
        return list;
    };
    TBoxList first = make();
    // Erase returns the position it was given, even when nothing is erased, so only the count
    // tells whether a box went.
    EXPECT_EQ(first.Erase(0), 0);
    EXPECT_EQ(first.count, 2);
    EXPECT_EQ(first.boxes[0], b);
    EXPECT_EQ(first.boxes[1], c);
    TBoxList last = make();
    EXPECT_EQ(last.Erase(2), 2);
    EXPECT_EQ(last.count, 2);
    EXPECT_EQ(last.boxes[0], a);
    EXPECT_EQ(last.boxes[1], b);
    // Positions that hold no box in use change nothing.
    for (int position : {-1, 3, 999, 1000}) {
        TBoxList list = make();
        EXPECT_EQ(list.Erase(position), position);
        EXPECT_EQ(list.count, 3);
        EXPECT_EQ(list.boxes[2], c);
    }
}

TEST(BoxList, HoldsAtMostAThousandBoxes) {
    auto list = std::make_unique<TBoxList>();
    // Each box carries its own index as x, which lets the checks below tell which box sits in the
    // last slot.
    for (int i = 0; i < TBoxList::kCapacity; ++i)
        ASSERT_TRUE(list->Append(TBox{i, 0, 1, 1}));
    // A full list refuses the box by returning false and keeps its count and its last box.
    EXPECT_FALSE(list->Append(TBox{-5, 0, 1, 1}));
    EXPECT_EQ(list->count, 1000);
    EXPECT_EQ(list->boxes[999].x, 999);
    EXPECT_EQ(list->Erase(999), 999);
    // Erasing the last box frees one slot, and the next append fills exactly that one.
    EXPECT_TRUE(list->Append(TBox{-5, 0, 1, 1}));
    EXPECT_EQ(list->boxes[999].x, -5);
}

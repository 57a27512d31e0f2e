#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "image/PageImage.h"
#include "recognition/engine/Box.h"
#include "recognition/engine/LocStave.h"
#include "recognition/engine/PageBitmap.h"
#include "recognition/engine/PageRecognizer.h"
#include "recognition/engine/PixelRect.h"
#include "recognition/engine/RleImage.h"
#include "recognition/engine/StaveTable.h"
#include "recognition/symbols/LocMgrFingering.h"
#include "recognition/symbols/LocMgrKinds.h"
#include "recognition/symbols/LocMgrRest.h"
#include "recognition/symbols/LocPageHub.h"
#include "recognition/symbols/LocUsedArea.h"
#include "score/model/RestChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "tests/recognition/engine/RecordingNotifier.h"
#include "tests/recognition/symbols/ThreeStavePage.h"
#include "tools/stavepages/StavePageGenerator.h"

namespace {

TPixelRect Rect(int left, int top, int right, int bottom) {
    return TPixelRect{left, top, right, bottom};
}

// A hub whose stave 0 has a line spacing of 20.
struct CSpacingHub {
    CSpacingHub() : recognizer(notifier) {
        recognizer.SetPageSize(1000, 1000);
        stave.spacing = 20;
        stave.sectionCount = 2;
        for (int s = 0; s < 2; ++s) {
            stave.sections[size_t(s)].x = s == 0 ? 0 : 1000;
            stave.sections[size_t(s)].lineCount = 5;
            for (int i = 0; i < 5; ++i)
                stave.sections[size_t(s)].y[size_t(i)] = 100 + 20 * i;
        }
        stave.leftEnd = 0;
        stave.rightEnd = 1000;
        recognizer.GetHub().GetOrCreateStave(0).GetParams().Init(&stave, &recognizer.GetPageBitmap(), 10, 12,
                                                                 7);
    }
    CLocMgrRest& Rests() { return recognizer.GetHub().GetRestManager(); }

    CRecordingNotifier notifier;
    CPageRecognizer recognizer;
    TStave stave;
};

// The rests of every measure of the page: (note value, dots, fermata).
std::vector<std::vector<int>> RestsOfPage(const CThreeStavePage& page) {
    std::vector<std::vector<int>> out;
    const CSystemManager* grid = page.result->GetPart()->GetSystemManager();
    for (int s = 0; s < grid->GetSystemCount(); ++s)
        for (int m = 0; m < grid->GetSystem(s)->GetMeasureCount(); ++m) {
            const CMeasure* measure = grid->GetSystem(s)->GetMeasure(m);
            for (int i = 0; i < measure->GetChunkCount(); ++i) {
                const auto* event = dynamic_cast<const CVerticalEventChunk*>(measure->GetChunk(i));
                for (int slot = 0; event && slot < 4; ++slot)
                    if (const auto* rest = dynamic_cast<const CRestChunk*>(event->GetVoiceChunk(slot)))
                        out.push_back({rest->GetNoteValue(), rest->GetDots(), rest->GetFermata()});
            }
        }
    return out;
}

// A rest manager whose questions to the note code are answered by the test.
class CAnsweringRests : public CLocMgrRest {
public:
    explicit CAnsweringRests(CLocPageHub* hub) : CLocMgrRest(hub) {}
    int fermata = 0;
    std::vector<TBox> dots;
    bool dotBeside = false;
    std::vector<TPixelRect> windows;

protected:
    int FindFermata(const TPixelRect& rest, TPixelRect& box) override {
        box = TPixelRect{rest.left, rest.top - 30, rest.right, rest.top - 20};
        return fermata;
    }
    bool FindDot(const TPixelRect& window, int, int, TBox& dot) override {
        windows.push_back(window);
        if (windows.size() > dots.size())
            return false;
        dot = dots[windows.size() - 1];
        return true;
    }
    bool PassesDotTest(const TBox&, int) override { return true; }
    bool FindDotBeside(const TBox&) override { return dotBeside; }
};

} // namespace

TEST(LocMgrRest, ClassifierPiecesNextToABlockRestAreAbsorbed) {
    struct Case {
        const char* name;
        int blockWidth;
        int gap; // columns from the block's last column to the piece's first
        int classCode;
        int count;     // items afterwards
        int rightEdge; // of the block afterwards
    };
    const std::vector<Case> cases = {
        {"narrow block grows", 3, 20, 112, 1, 303 + 19 + 5},
        {"wide block stays", 15, 20, 112, 1, 315},
        {"class 113 too", 3, 20, 113, 1, 303 + 19 + 5},
        {"one column too far", 3, 21, 112, 2, 303},
        {"other class", 3, 20, 114, 2, 303},
    };
    for (const Case& c : cases) {
        CSpacingHub hub;
        hub.Rests().AddRest(0, Rect(300, 100, 300 + c.blockWidth, 110), 2, 0);
        const int first = 300 + c.blockWidth - 1 + c.gap;
        hub.Rests().AddRest(0, Rect(first, 105, first + 5, 115), 5, c.classCode);
        EXPECT_EQ(hub.Rests().GetCount(), c.count) << c.name;
        EXPECT_EQ(hub.Rests().GetRest(0).right, c.rightEdge) << c.name;
        EXPECT_EQ(hub.Rests().GetRest(0).value, 2) << c.name;
    }
}

TEST(LocMgrRest, HalvesJoinAndSecondFindsAreDropped) {
    CSpacingHub hub;
    CLocMgrRest& rests = hub.Rests();
    // Upper and lower halves of one rest within half a spacing (10) of each other become one item.
    rests.AddRest(0, Rect(400, 100, 410, 120), 6, 197);
    rests.AddRest(0, Rect(402, 129, 410, 150), 6, 198);
    ASSERT_EQ(rests.GetCount(), 1);
    EXPECT_EQ(rests.GetRest(0).bottom, 150);
    rests.AddRest(0, Rect(402, 160, 410, 170), 6, 114); // 11 rows below: a new item
    EXPECT_EQ(rests.GetCount(), 2);
    // The same rest kind found twice keeps one; another kind at the same place is a new item.
    rests.AddRest(0, Rect(600, 100, 612, 130), 4, 0);
    rests.AddRest(0, Rect(605, 110, 615, 140), 4, 0);
    EXPECT_EQ(rests.GetCount(), 3);
    rests.AddRest(0, Rect(605, 110, 615, 140), 5, 0);
    EXPECT_EQ(rests.GetCount(), 4);
    rests.AddRest(0, Rect(612, 100, 620, 130), 4, 0); // touching only
    EXPECT_EQ(rests.GetCount(), 5);
}

TEST(LocMgrRest, AppliedRestsGoIntoTheMeasureUnderTheirLeftEdge) {
    CThreeStavePage page;
    CLocMgrRest rests(nullptr);
    rests.AddRest(1, Rect(500, 730, 512, 760), 4, 0); // stave 1: lines 700 .. 780
    rests.ApplyAll(*page.result, 0);
    EXPECT_EQ(RestsOfPage(page), (std::vector<std::vector<int>>{{4, 0, 0}}));

    // A fermata answer of 4 is the fermata over the rest (-1), 8 the one under it (+1); its box becomes the
    // item's mark area. Dots follow each other; without one there, the wider search may give one.
    struct Case {
        int fermata;
        std::vector<TBox> dots;
        bool dotBeside;
        std::vector<int> rest;
    };
    const std::vector<Case> cases = {
        {4, {}, false, {4, 0, -1}},
        {8, {{520, 340, 4, 4}, {530, 340, 4, 4}}, false, {4, 2, 1}},
        {0, {}, true, {4, 1, 0}},
        {2, {{520, 340, 4, 4}, {530, 340, 4, 4}, {540, 340, 4, 4}, {550, 340, 4, 4}}, true, {4, 3, 0}},
    };
    CSpacingHub hub; // stave 0 of spacing 20
    for (const Case& c : cases) {
        CThreeStavePage fresh;
        CAnsweringRests answering(&hub.recognizer.GetHub());
        answering.fermata = c.fermata;
        answering.dots = c.dots;
        answering.dotBeside = c.dotBeside;
        answering.AddRest(0, Rect(500, 330, 512, 360), 4, 0);
        answering.ApplyAll(*fresh.result, 0);
        EXPECT_EQ(RestsOfPage(fresh), (std::vector<std::vector<int>>{c.rest})) << c.fermata;
        const bool marked = c.fermata == 4 || c.fermata == 8;
        EXPECT_EQ(answering.IsInsideExtraArea(TBox{500, 300, 12, 10}), marked);
        // Grown by half its size (6 x 5): 494 .. 517 x 295 .. 314.
        EXPECT_EQ(answering.IsInsideExtraArea(TBox{494, 295, 24, 20}), marked);
        EXPECT_FALSE(answering.IsInsideExtraArea(TBox{493, 295, 24, 20}));
        // The first window runs from 0.3 to 1.2 spacings right of the rest; each next one from the dot
        // before.
        EXPECT_EQ(answering.windows[0], Rect(518, 324, 536, 360));
        if (c.dots.size() >= 2) {
            EXPECT_EQ(answering.windows[1].left, c.dots[0].x + c.dots[0].width);
            EXPECT_EQ(answering.windows[1].right, c.dots[0].x + c.dots[0].width + 24);
        }
    }
}

TEST(LocMgrRest, DotsBesideARestAreFoundOnThePage) {
    // The page's run-length image holds a round, clean dot right of one rest and nothing right of another.
    // The first search's dots need the dot network, which is not loaded, so the dot comes from the second
    // search, which takes a clean black blob on its own.
    CSpacingHub hub;
    TInkPage ink;
    ink.width = 1000;
    ink.height = 1000;
    ink.ink.assign(size_t(ink.width) * size_t(ink.height), 0);
    // The hub's stave 0, so that the page has a stave to be read by.
    for (int i = 0; i < 5; ++i)
        for (int y = 99 + 20 * i; y < 102 + 20 * i; ++y)
            std::fill_n(ink.ink.begin() + y * 1000 + 50, 900, uint8_t(1));
    for (int y = 342; y < 349; ++y)
        for (int x = 522; x < 529; ++x)
            if ((x - 525) * (x - 525) + (y - 345) * (y - 345) <= 12)
                ink.ink[size_t(y) * 1000 + size_t(x)] = 1;
    const std::vector<uint8_t> bits = PackBottomUp(ink, true);
    const int32_t pels = 11811; // 300 dpi
    hub.recognizer.SetResolution(pels, pels);
    ASSERT_TRUE(hub.recognizer.SetPageSize(1000, 1000));
    hub.recognizer.PrepareRunLengthPage(bits.data());
    ASSERT_TRUE(hub.recognizer.GetRleImage().IsBuilt());
    CThreeStavePage page;
    CLocMgrRest& rests = hub.Rests();
    rests.AddRest(0, Rect(500, 330, 512, 360), 4, 0);
    rests.AddRest(0, Rect(800, 330, 812, 360), 5, 0);
    rests.ApplyAll(*page.result, 0);
    EXPECT_EQ(RestsOfPage(page), (std::vector<std::vector<int>>{{4, 1, 0}, {5, 0, 0}}));
}

TEST(LocMgrKinds, JumpsMultiRestsAndRepeatsApplyTheirValues) {
    CThreeStavePage page;
    const int before = page.document.counter.load();
    CLocMgrJumps jumps(nullptr);
    jumps.AddItem(0, Rect(90, 250, 120, 280), 'X');
    jumps.ApplyAll(*page.result, 0);
    EXPECT_EQ(page.document.counter.load(), before); // nothing created
    jumps.AddItem(0, Rect(2380, 250, 2410, 280), 'S');
    jumps.ApplyAll(*page.result, 0);
    EXPECT_GT(page.document.counter.load(), before);

    // Trash and the other managers that finish without sorting keep their filing order.
    CLocMgrTrash trash(nullptr);
    trash.AddShortItem(1, Rect(10, 0, 20, 10));
    trash.AddShortItem(0, Rect(30, 0, 40, 10));
    trash.Finish();
    EXPECT_EQ(trash.GetItem(0).stave, 1);
    EXPECT_EQ(trash.GetItem(0).value, 0);
    EXPECT_TRUE(trash.IntersectsAnyItem(Rect(19, 9, 25, 12)));
    EXPECT_FALSE(trash.IntersectsAnyItem(Rect(20, 0, 30, 10)));
}

TEST(LocMgrFingering, KeepsOnlyPagesWithThreeFrequentDigits) {
    struct Case {
        std::vector<int> counts; // items of digits 0 .. 5
        bool kept;
    };
    const std::vector<Case> cases = {
        {{0, 4, 3, 1, 0, 3}, true},
        {{0, 4, 3}, false},
        {{5, 4, 3, 0, 0, 0}, false}, // 0 is not a fingering digit
        {{0, 3, 3, 3, 3, 3}, true},
    };
    for (const Case& c : cases) {
        CLocMgrFingering fingering(nullptr);
        int x = 0;
        for (int digit = 0; digit < int(c.counts.size()); ++digit)
            for (int k = 0; k < c.counts[size_t(digit)]; ++k, x += 20)
                fingering.AddItem(k % 2, Rect(x, 10, x + 8, 22 + k), digit);
        fingering.AddItem(0, Rect(x, 0, x + 8, 12), 12); // no digit: not counted
        const int total = fingering.GetCount();
        fingering.Finish();
        EXPECT_EQ(fingering.GetCount(), c.kept ? total : 0);
    }
    CLocMgrFingering heights(nullptr);
    EXPECT_EQ(heights.GetMeanHeight(0), 0);
    heights.AddItem(0, Rect(0, 10, 8, 22), 1);
    heights.AddItem(0, Rect(0, 10, 8, 25), 1);
    heights.AddItem(1, Rect(0, 10, 8, 40), 1);
    EXPECT_EQ(heights.GetMeanHeight(0), 13);
}

TEST(LocMgrKinds, TrebleClefsArePaintedTallerThanTheirBox) {
    TPageBitmap bitmap;
    SetPageBitmapSize(bitmap, 64, 64);
    int sixth = 33, unit = 2;
    CRleImage rle(&bitmap, &sixth, &unit);
    PageImage image;
    ASSERT_EQ(AllocImage(&image, 64, 64, kImageBilevel), kImageOk);
    CLocUsedArea usedArea(&rle);
    usedArea.Init(&image, TStaveTable{}, 3);
    CLocMgrClef clefs(nullptr);
    clefs.AddItem(0, Rect(4, 20, 10, 38), 1);     // treble: 18 / 6 = 3 rows more above and below
    clefs.AddItem(0, Rect(20, 20, 26, 38), 2);    // bass: as it is
    clefs.AddItem(0, Rect(40, 20, 46, 38), 0x81); // a clef change (low byte negative): as it is
    clefs.CollectAreas(usedArea);
    const auto paper = [&](int x, int y) {
        return (GetImageRow(&image, y)[x >> 3] & (0x80 >> (x & 7))) != 0;
    };
    EXPECT_TRUE(paper(5, 17) && paper(5, 40));
    EXPECT_FALSE(paper(5, 16) || paper(5, 41));
    EXPECT_TRUE(paper(21, 20) && paper(21, 37));
    EXPECT_FALSE(paper(21, 19) || paper(21, 38) || paper(41, 19) || paper(41, 38));
}

TEST(LocMgrRest, AFermataDrawnOverOrUnderARestGivesItsPlacement) {
    // A rest inside stave 0 (lines 100 .. 180, their thickness summing to 10) with a fermata drawn over it
    // (placed above, -1) or under it (placed below, +1): an arch of radius 13 opening toward the rest with
    // its dot.
    for (const bool over : {true, false}) {
        CSpacingHub hub;
        hub.stave.lineBandLevel = 10;
        TInkPage ink;
        ink.width = 1000;
        ink.height = 1000;
        ink.ink.assign(size_t(ink.width) * size_t(ink.height), 0);
        const auto put = [&ink](int x, int y) { ink.ink[size_t(y) * 1000 + size_t(x)] = 1; };
        for (int i = 0; i < 5; ++i)
            for (int y = 100 + 20 * i; y < 102 + 20 * i; ++y)
                for (int x = 50; x < 950; ++x)
                    put(x, y);
        for (int y = 130; y < 160; ++y)
            for (int x = 500; x < 512; ++x)
                put(x, y);
        const int cx = 506, cy = over ? 90 : 190, dotY = over ? 84 : 196;
        for (int y = cy - 16; y <= cy + 16; ++y)
            for (int x = cx - 16; x <= cx + 16; ++x) {
                const double d = std::hypot(x - cx, y - cy);
                const bool openSide = over ? y > cy : y < cy;
                if ((d >= 11.5 && d <= 14.5 && !openSide) || std::hypot(x - cx, y - dotY) <= 3)
                    put(x, y);
            }
        const std::vector<uint8_t> bits = PackBottomUp(ink, true);
        const int32_t pels = 11811; // 300 dpi
        hub.recognizer.SetResolution(pels, pels);
        ASSERT_TRUE(hub.recognizer.SetPageSize(1000, 1000));
        hub.recognizer.PrepareRunLengthPage(bits.data());
        ASSERT_TRUE(hub.recognizer.GetRleImage().IsBuilt());
        hub.recognizer.GetHub().InitStaveParams(0, hub.stave, 16, 18, 7);
        CThreeStavePage page;
        CLocMgrRest& rests = hub.Rests();
        rests.AddRest(0, Rect(500, 130, 512, 160), 4, 0);
        rests.ApplyAll(*page.result, 0);
        EXPECT_EQ(RestsOfPage(page), (std::vector<std::vector<int>>{{4, 0, over ? -1 : 1}})) << over;
        // The fermata's box is kept as the rest's mark area.
        EXPECT_TRUE(rests.IsInsideExtraArea(TBox{cx - 2, dotY - 2, 4, 4})) << over;
        EXPECT_FALSE(rests.IsInsideExtraArea(TBox{500, 130, 12, 30})) << over;
    }
}

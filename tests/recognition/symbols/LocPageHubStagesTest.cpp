// The hub's stages built here: the stem census, the stave-start stems, the line-thickness measure, the area
// stage with the long-symbol stage's page swap, and the clean-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "image/PageImage.h"
#include "recognition/engine/Box.h"
#include "recognition/engine/LocStave.h"
#include "recognition/engine/PageRecognizer.h"
#include "recognition/engine/PixelRect.h"
#include "recognition/engine/RleImage.h"
#include "recognition/engine/Stave.h"
#include "recognition/engine/StaveTable.h"
#include "recognition/engine/SymbolPass.h"
#include "recognition/notes/LocStem.h"
#include "recognition/symbols/LocPageHub.h"
#include "tests/recognition/engine/RecordingNotifier.h"
#include "tools/stavepages/StavePageGenerator.h"

namespace {

TStave FlatStave(int top, int left, int right) {
    TStave stave;
    stave.spacing = 20;
    stave.leftEnd = left;
    stave.rightEnd = right;
    stave.sectionCount = 2;
    for (int s = 0; s < 2; ++s) {
        TStaveLines& section = stave.sections[size_t(s)];
        section.x = s == 0 ? left : right;
        section.lineCount = 5;
        for (int i = 0; i < 5; ++i)
            section.y[size_t(i)] = top + 20 * i;
    }
    return stave;
}

// A recogniser whose run-length page holds a drawn page (set bits paper), with the working 1-bit copy.
struct CDrawnHubPage {
    explicit CDrawnHubPage(const TInkPage& ink) : recognizer(notifier), hub(recognizer.GetHub()) {
        bits = PackBottomUp(ink, true);
        page.reset(NewBilevelImage(ink.height, ink.width));
        std::memcpy(page->bits, bits.data(),
                    std::min(bits.size(), size_t(page->bytesPerRow) * size_t(ink.height)));
        EXPECT_TRUE(recognizer.SetPage(*page));
        EXPECT_GT(recognizer.PrepareRunLengthPage(page->bits), 0);
    }
    // Black pixels of the run-length page in the box.
    int InkIn(int x, int y, int width, int height) const {
        std::vector<int16_t> buffer(size_t(std::max(width, height)) + 1);
        return recognizer.GetRleImage().CountBlack(TBox{x, y, width, height}, buffer);
    }

    CRecordingNotifier notifier;
    CPageRecognizer recognizer;
    CLocPageHub& hub;
    std::vector<uint8_t> bits;
    std::unique_ptr<PageImage, void (*)(PageImage*)> page{nullptr, FreeImage};
};

} // namespace

TEST(LocPageHubStages, StemCensusSetsTheThinStemFlag) {
    struct Case {
        int wide, thin;
        bool flag;
    };
    for (const Case c :
         {Case{0, 3, true}, Case{0, 0, true}, Case{10, 5, true}, Case{10, 4, false}, Case{1, 0, false}}) {
        SCOPED_TRACE(testing::Message() << c.wide << " wide, " << c.thin << " thin");
        CRecordingNotifier notifier;
        CPageRecognizer recognizer(notifier);
        CLocPageHub& hub = recognizer.GetHub();
        CLocStave& stave = hub.GetOrCreateStave(0);
        for (int k = 0; k < c.wide + c.thin; ++k) {
            const int16_t left = int16_t(10 * k);
            stave.InsertStemBox(TShortRect{left, 10, int16_t(left + (k < c.wide ? 3 : 2)), 60});
        }
        hub.CensusStemWidths();
        EXPECT_EQ(hub.IsThinStemPage(), c.flag);
        // The census never clears the flag; the clean-up does.
        hub.SetThinStemPage(true);
        hub.CensusStemWidths();
        EXPECT_TRUE(hub.IsThinStemPage());
        hub.CleanUpPage();
        EXPECT_FALSE(hub.IsThinStemPage());
    }
}

TEST(LocPageHubStages, StaveStartStemsLeftOfTheContentStartGo) {
    CRecordingNotifier notifier;
    CPageRecognizer recognizer(notifier);
    CLocPageHub& hub = recognizer.GetHub();
    for (int n = 0; n < 2; ++n)
        for (int16_t left : {50, 199, 200, 300})
            hub.GetOrCreateStave(n).InsertStemBox(TShortRect{left, 10, int16_t(left + 2), 60});
    const std::vector<int32_t> contentStart = {200, 100000};
    hub.RemoveStaveStartStems(contentStart);
    std::vector<int> kept;
    for (int m = 0; m < hub.GetStave(0)->GetStemCount(); ++m)
        kept.push_back(hub.GetStave(0)->GetStem(m).stemBox.left);
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<int>{200, 300}));
    EXPECT_EQ(hub.GetStave(1)->GetStemCount(), 0);
}

// Ink over rows [y0, y1) and columns [x0, x1) of a drawn page.
void Ink(TInkPage& page, int x0, int y0, int x1, int y1) {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            page.ink[size_t(y) * size_t(page.width) + size_t(x)] = 1;
}

TEST(LocPageHubStages, LineThicknessIsTheMedianWindowCount) {
    TPageDrawing drawing = MakeStavePage(1275, 1650, 300, 1, 20, 3);
    drawing.staves[0].barlines = false;
    const TStaveDrawing& drawn = drawing.staves[0];
    for (int thickened : {0, 2, 3}) {
        SCOPED_TRACE(thickened);
        // The first `thickened` lines are 5 pixels thick instead of 3.
        TInkPage ink = DrawStavePage(drawing);
        for (int line = 0; line < thickened; ++line) {
            const int y = drawn.top + line * drawn.spacing;
            Ink(ink, drawn.left, y - 1, drawn.right, y + 4);
        }
        CDrawnHubPage page(ink);
        ASSERT_EQ(page.recognizer.GetStaveTable()->staveCount, 1);
        const TStave& stave = page.recognizer.GetStaveTable()->staves[0];
        // Windows one spacing wide and (2s + 3) / 6 = 7 rows high hold a whole line: s x thickness pixels;
        // the element at count / 2 is a thick line's only when three of the five lines are thick.
        EXPECT_EQ(page.hub.MeasureLineThickness(stave), 20 * (thickened >= 3 ? 5 : 3));
    }
    // A stave shorter than two spacings gives no window: its height over its line count.
    CDrawnHubPage page(DrawStavePage(drawing));
    EXPECT_EQ(page.hub.MeasureLineThickness(FlatStave(100, 200, 230)), 80 / 5);
}

TEST(LocPageHubStages, AreaStagePaintsTheWorkingCopyAndLongSymbolsSeeTheUntouchedPage) {
    TPageDrawing drawing = MakeStavePage(1275, 1650, 300, 1, 20, 3);
    drawing.staves[0].barlines = false;
    const TStaveDrawing& drawn = drawing.staves[0];
    // A blot above the stave's start, under a clef item that the area stage paints out.
    TInkPage ink = DrawStavePage(drawing);
    const int bx = drawn.left + 40, by = drawn.top - 25;
    Ink(ink, bx, by, bx + 10, by + 10);
    CDrawnHubPage page(ink);
    ASSERT_EQ(page.InkIn(bx, by, 10, 10), 100);
    page.hub.GetClefManager().AddItem(
        0, TPixelRect{drawn.left + 20, drawn.top - 30, drawn.left + 80, drawn.top + 110}, 1);
    std::vector<uint8_t> holder;
    page.hub.CollectUsedAreas(*page.page, *page.recognizer.GetStaveTable(), &holder);
    ASSERT_NE(page.hub.GetSavedPage(), nullptr);
    // The run-length page shows the cleaned page, whose stave lines are drawn back; the holder has the
    // cleaned page as ink 0 and paper 255.
    EXPECT_EQ(page.InkIn(bx, by, 10, 10), 0);
    EXPECT_GT(page.InkIn(bx, drawn.top, 10, 3), 0);
    ASSERT_EQ(holder.size(), size_t(1275) * 1650);
    EXPECT_EQ(holder[size_t(by) * 1275 + size_t(bx)], 255);
    EXPECT_EQ(holder[size_t(drawn.top + 1) * 1275 + size_t(drawn.right - 40)], 0);
    page.hub.LocateLongSymbols();
    // The run-length page is rebuilt from the untouched page; the page image holds the cleaned one.
    EXPECT_EQ(page.InkIn(bx, by, 10, 10), 100);
    std::vector<uint8_t> cleaned;
    MakeTwoLevelImage(*page.page, cleaned);
    ASSERT_EQ(cleaned.size(), holder.size());
    EXPECT_EQ(cleaned[size_t(by) * 1275 + size_t(bx)], 255);
    page.hub.CleanUpPage();
    EXPECT_EQ(page.hub.GetSavedPage(), nullptr);
    EXPECT_EQ(page.hub.GetClefManager().GetCount(), 0);
}

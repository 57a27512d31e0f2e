// System finding: staves joined at their left ends by a stroke, barlines joining them at the right ends,
// two-stave pages and systems split at a wide white gap; and the barline stroke test it asks.
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image/ImageFiles.h"
#include "image/ImagePixels.h"
#include "image/ImageShell.h"
#include "image/PageImage.h"
#include "recognition/engine/PageRecognizer.h"
#include "tests/recognition/engine/RecordingNotifier.h"
#include "tools/stavepages/StavePageGenerator.h"

namespace {

int32_t PelsPerMetre(int dpi) {
    return int32_t(std::lround(dpi / 0.0254));
}

void Ink(TInkPage& page, int x0, int y0, int x1, int y1) {
    for (int y = std::max(0, y0); y < std::min(page.height, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(page.width, x1); ++x)
            page.ink[size_t(y) * size_t(page.width) + size_t(x)] = 1;
}

int Recognise(CPageRecognizer& recognizer, const TInkPage& page, int dpi) {
    const std::vector<uint8_t> bits = PackBottomUp(page, true);
    recognizer.SetResolution(PelsPerMetre(dpi), PelsPerMetre(dpi));
    if (!recognizer.SetPageSize(page.width, page.height))
        return 0;
    return recognizer.PrepareRunLengthPage(bits.data());
}

// Staves of a drawing grouped into systems of the given sizes: each system's staves are joined by a start
// barline and by their barlines, which run through the gaps between them.
TInkPage SystemPage(TPageDrawing& drawing, const std::vector<int>& systems) {
    TInkPage page = DrawStavePage(drawing);
    size_t first = 0;
    for (int size : systems) {
        const TStaveDrawing& top = drawing.staves[first];
        const TStaveDrawing& bottom = drawing.staves[first + size_t(size) - 1];
        const int bottomY = bottom.top + 4 * bottom.spacing + bottom.thickness;
        const int bar = std::max(2, top.thickness);
        for (int m = 0; m <= 4; ++m) {
            const int x = top.left + (top.right - top.left - bar) * m / 4;
            Ink(page, x, top.top, x + bar, bottomY);
        }
        first += size_t(size);
    }
    return page;
}

bool Has(int32_t word, int32_t flag) {
    return (word & flag) != 0;
}

} // namespace

TEST(Systems, OneStaveNeverJoinsAnother) {
    TPageDrawing drawing = MakeStavePage(2550, 3300, 300, 1, 20, 3);
    drawing.staves[0].top = 1500;
    CRecordingNotifier notifier;
    CPageRecognizer recognizer(notifier);
    ASSERT_EQ(Recognise(recognizer, DrawStavePage(drawing), 300), 1);
    const TStave& stave = recognizer.GetStaveTable()->staves[0];
    EXPECT_EQ(stave.systemWord & ~StaveSystem::LeftStroke, 0);
    EXPECT_TRUE(Has(stave.systemWord, StaveSystem::LeftStroke)); // the drawn start barline
}

TEST(Systems, StartBarlineJoinsStavesAtOneLeftEnd) {
    // Two systems of two staves, then a stave of its own; the second system's lower stave starts further
    // right, and the start barline moves its end onto the stroke.
    TPageDrawing drawing = MakeStavePage(2550, 3300, 300, 5, 20, 3);
    drawing.staves[3].left += 6;
    const TInkPage page = SystemPage(drawing, {2, 2, 1});
    CRecordingNotifier notifier;
    CPageRecognizer recognizer(notifier);
    ASSERT_EQ(Recognise(recognizer, page, 300), 5);
    const TStaveTable& table = *recognizer.GetStaveTable();
    const int unit = recognizer.GetUnit();
    for (int pair : {0, 2}) {
        SCOPED_TRACE(pair);
        const TStave& upper = table.staves[size_t(pair)];
        const TStave& lower = table.staves[size_t(pair + 1)];
        EXPECT_TRUE(Has(upper.systemWord, StaveSystem::NextInSystem));
        EXPECT_FALSE(Has(upper.systemWord, StaveSystem::PrevInSystem));
        EXPECT_TRUE(Has(lower.systemWord, StaveSystem::PrevInSystem));
        EXPECT_FALSE(Has(lower.systemWord, StaveSystem::NextInSystem));
        EXPECT_EQ(upper.leftEnd, lower.leftEnd);
        EXPECT_EQ(upper.FirstSection().x, upper.leftEnd);
        EXPECT_EQ(lower.FirstSection().x, lower.leftEnd);
        EXPECT_NEAR(upper.leftEnd, drawing.staves[size_t(pair)].left, 2 * unit);
        // The closing barline joins them.
        EXPECT_TRUE(Has(upper.connectionWord, 4));
        EXPECT_TRUE(Has(lower.connectionWord, 8));
    }
    // The stave of its own is in no system with its neighbours.
    EXPECT_FALSE(Has(table.staves[3].systemWord, StaveSystem::NextInSystem));
    EXPECT_EQ(table.staves[4].systemWord & (StaveSystem::NextInSystem | StaveSystem::PrevInSystem), 0);
}

TEST(Systems, PartNamesOnTheLineRowsDoNotMoveTheStartStroke) {
    // Two staves joined by a start stroke, each with a part name left of it whose letters stand on the
    // line rows: stems from the top line to the fourth, serifs on the first, second and fourth line rows.
    // Tracking runs the lines on into the letters; the staves still begin at the stroke and form one
    // system.
    TPageDrawing drawing = MakeStavePage(2550, 3300, 300, 2, 20, 3);
    drawing.staves[1].top = drawing.staves[0].top + 220;
    TInkPage page = SystemPage(drawing, {2});
    for (const TStaveDrawing& stave : drawing.staves) {
        const int lineY[5] = {stave.top, stave.top + stave.spacing, stave.top + 2 * stave.spacing,
                              stave.top + 3 * stave.spacing, stave.top + 4 * stave.spacing};
        for (int x = stave.left - 100; x < stave.left - 25; x += 15) {
            Ink(page, x + 4, lineY[0], x + 7, lineY[3] + stave.thickness);
            for (int k : {0, 1, 3})
                Ink(page, x, lineY[k], x + 11, lineY[k] + stave.thickness);
        }
    }
    CRecordingNotifier notifier;
    CPageRecognizer recognizer(notifier);
    ASSERT_EQ(Recognise(recognizer, page, 300), 2);
    const TStaveTable& table = *recognizer.GetStaveTable();
    const int unit = recognizer.GetUnit();
    for (int t = 0; t < 2; ++t)
        EXPECT_NEAR(table.staves[size_t(t)].leftEnd, drawing.staves[size_t(t)].left, 2 * unit) << t;
    EXPECT_TRUE(Has(table.staves[0].systemWord, StaveSystem::NextInSystem));
    EXPECT_TRUE(Has(table.staves[1].systemWord, StaveSystem::PrevInSystem));
}

TEST(Systems, EngravedPianoPageIsSixConnectedPairs) {
    ImageShell* shell = LoadImages(
        std::filesystem::path(QUILLORA_TEST_DATA) / "recognition" / "engraved-piano-300dpi.tif", nullptr);
    ASSERT_NE(shell, nullptr);
    PageImage* image = GetShellImage(shell, 0);
    Invert(image);
    CRecordingNotifier notifier;
    CPageRecognizer recognizer(notifier);
    ASSERT_TRUE(recognizer.SetPage(*image));
    ASSERT_EQ(recognizer.PrepareRunLengthPage(image->bits), 12);
    const TStaveTable& table = *recognizer.GetStaveTable();
    for (int t = 0; t < 12; t += 2) {
        SCOPED_TRACE(t);
        const TStave& upper = table.staves[size_t(t)];
        const TStave& lower = table.staves[size_t(t + 1)];
        EXPECT_TRUE(Has(upper.systemWord, 4) && !Has(upper.systemWord, 8));
        EXPECT_TRUE(Has(lower.systemWord, 8) && !Has(lower.systemWord, 4));
        EXPECT_TRUE(Has(upper.connectionWord, 4));
        EXPECT_TRUE(Has(lower.connectionWord, 8));
        EXPECT_EQ(upper.leftEnd, lower.leftEnd);
        EXPECT_EQ(upper.splitWord | lower.splitWord, 0);
    }
    FreeShell(shell);
}

TEST(Systems, TwoShortSystemsSideBySideAreSplitAtTheGap) {
    // One line of two staves whose lines stop for 200 pixels (two thirds of an inch), each part closed and
    // opened by its own barlines. Tracking stops the staves at the gap, so the split pass is run on the
    // staves as a tracking that crossed the gap would leave them: reaching the right part's end.
    TPageDrawing drawing = MakeStavePage(2550, 3300, 300, 2, 20, 3);
    drawing.staves[1].top = drawing.staves[0].top + 200;
    const int gapStart = 1850, gapEnd = 2050;
    for (int s = 0; s < 2; ++s)
        for (int line = 0; line < 5; ++line)
            drawing.breaks.push_back(TLineBreak{s, line, gapStart, gapEnd});
    TInkPage page = SystemPage(drawing, {2});
    const int top = drawing.staves[0].top, bottom = drawing.staves[1].top + 83;
    Ink(page, gapStart - 3, top, gapStart, bottom);
    Ink(page, gapEnd, top, gapEnd + 3, bottom);
    CRecordingNotifier notifier;
    CPageRecognizer recognizer(notifier);
    ASSERT_EQ(Recognise(recognizer, page, 300), 2);
    TStaveTable& table = *recognizer.GetStaveTable();
    const int right = drawing.staves[0].right;
    for (int t = 0; t < 2; ++t) {
        TStave& stave = table.staves[size_t(t)];
        EXPECT_EQ(stave.splitWord, 0);
        TStaveLines end = stave.LastSection();
        end.x = right;
        stave.sections[size_t(stave.sectionCount)] = end;
        ++stave.sectionCount;
        stave.rightEnd = right;
    }
    ASSERT_EQ(recognizer.SplitSystemsAtGaps(), 1);
    ASSERT_EQ(table.staveCount, 4);
    const int unit = recognizer.GetUnit();
    for (int t = 0; t < 2; ++t) {
        SCOPED_TRACE(t);
        const TStave& left = table.staves[size_t(t)];
        const TStave& rightPart = table.staves[size_t(t + 2)];
        EXPECT_EQ(left.splitWord, 1 | (t == 0 ? 2 : 4));
        EXPECT_EQ(rightPart.splitWord, 16 | (t == 0 ? 32 : 64));
        EXPECT_NEAR(left.rightEnd, gapStart, 2 * unit);
        EXPECT_EQ(left.LastSection().x, left.rightEnd);
        EXPECT_NEAR(rightPart.leftEnd, gapEnd, 2 * unit);
        EXPECT_EQ(rightPart.FirstSection().x, rightPart.leftEnd);
        EXPECT_EQ(rightPart.rightEnd, right);
    }
    // Two systems: the left part's bottom stave is not joined to the right part's top stave.
    EXPECT_FALSE(Has(table.staves[1].systemWord, StaveSystem::NextInSystem));
    EXPECT_FALSE(Has(table.staves[2].systemWord, StaveSystem::PrevInSystem));

    // A table with no room for the copies keeps its staves.
    table.staveCount = 35;
    for (int t = 0; t < 35; ++t)
        table.staves[size_t(t)].systemWord =
            t % 2 == 0 ? StaveSystem::NextInSystem : StaveSystem::PrevInSystem;
    const TStave before = table.staves[34];
    recognizer.SplitSystemsAtGaps();
    EXPECT_LE(table.staveCount, 36);
    EXPECT_EQ(table.staves[34].leftEnd, before.leftEnd);
}

TEST(Systems, PairsOfAPianoPageAreConnectedWhenMostAre) {
    // The pass over a page of two-stave systems, on a table set by hand: five of six pairs joined by
    // barlines connect all six; three of six connect none.
    TPageDrawing drawing = MakeStavePage(2550, 3300, 300, 12, 20, 3);
    CRecordingNotifier notifier;
    CPageRecognizer recognizer(notifier);
    ASSERT_EQ(Recognise(recognizer, DrawStavePage(drawing), 300), 12);
    TStaveTable& table = *recognizer.GetStaveTable();
    for (int joined : {5, 3}) {
        for (int t = 0; t < 12; t += 2) {
            table.staves[size_t(t)].systemWord = 4;
            table.staves[size_t(t + 1)].systemWord = 8;
            table.staves[size_t(t)].connectionWord = t / 2 < joined ? 4 : 0;
            table.staves[size_t(t + 1)].connectionWord = t / 2 < joined ? 8 : 0;
        }
        recognizer.PairTwoStaveSystems();
        for (int t = 0; t < 12; t += 2) {
            EXPECT_EQ(Has(table.staves[size_t(t)].connectionWord, 4), joined == 5 || t / 2 < joined) << t;
            EXPECT_EQ(Has(table.staves[size_t(t + 1)].connectionWord, 8), joined == 5 || t / 2 < joined) << t;
        }
    }
}

TEST(Systems, BarlineStrokeTest) {
    // One stave with a barline in the middle, a stem with note heads on one side, and the closing barline.
    TPageDrawing drawing = MakeStavePage(2550, 3300, 300, 1, 20, 3);
    TStaveDrawing& drawn = drawing.staves[0];
    drawn.top = 1500;
    drawn.barlines = false;
    TInkPage page = DrawStavePage(drawing);
    const int bottom = drawn.top + 4 * drawn.spacing + drawn.thickness;
    Ink(page, 1000, drawn.top, 1003, bottom);         // a barline
    Ink(page, 1400, drawn.top - 20, 1403, bottom);    // a stem ...
    for (int y = drawn.top; y < bottom - 10; y += 20) // ... with heads on its left
        Ink(page, 1378, y + 4, 1400, y + 16);
    Ink(page, drawn.right - 3, drawn.top, drawn.right, bottom); // the closing barline
    CRecordingNotifier notifier;
    CPageRecognizer recognizer(notifier);
    ASSERT_EQ(Recognise(recognizer, page, 300), 1);
    const TStave& stave = recognizer.GetStaveTable()->staves[0];
    auto test = [&](int x) {
        TShortRect box;
        box.Set(x - 12, stave.FirstSection().y[0], x + 12, stave.FirstSection().y[4]);
        const int result = recognizer.TestBarlineStroke(0, box, stave.spacing);
        return std::pair{result, box};
    };
    const auto [barline, barlineBox] = test(1001);
    EXPECT_EQ(barline, 1);
    EXPECT_EQ(barlineBox.left, 1000);
    EXPECT_EQ(barlineBox.right, 1003);
    EXPECT_LE(test(1401).first, 0);
    // At the right end the stroke is taken at once, whatever lies beside it.
    EXPECT_EQ(test(stave.rightEnd - 2).first, 1);
}

TEST(Systems, LastColumnBelowAndReaching) {
    TShortRect box;
    box.Set(10, 0, 16, 5);
    const int16_t profile[] = {5, 1, 7, 2, 9, 0};
    EXPECT_EQ(CPageRecognizer::LastColumnBelow(2, box, profile), 15);
    EXPECT_EQ(CPageRecognizer::LastColumnReaching(7, box, profile), 14);
    EXPECT_EQ(CPageRecognizer::LastColumnReaching(10, box, profile), 9);
    EXPECT_EQ(CPageRecognizer::LastColumnBelow(0, box, profile), 9);
}

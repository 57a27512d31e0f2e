// Gap pieces between joined staves and the wavy line test.
#include <cmath>
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "image/ImageFiles.h"
#include "image/ImagePixels.h"
#include "image/ImageRotation.h"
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

int Recognise(CPageRecognizer& recognizer, const TInkPage& page) {
    const std::vector<uint8_t> bits = PackBottomUp(page, true);
    recognizer.SetResolution(PelsPerMetre(300), PelsPerMetre(300));
    if (!recognizer.SetPageSize(page.width, page.height))
        return 0;
    return recognizer.PrepareRunLengthPage(bits.data());
}

// Moves the second stave 200 rows under the first and draws five barlines through both staves and their
// gap, so the two make one system.
TInkPage JoinedPairPage(TPageDrawing& drawing) {
    drawing.staves[1].top = drawing.staves[0].top + 200;
    TInkPage page = DrawStavePage(drawing);
    const TStaveDrawing& top = drawing.staves[0];
    for (int m = 0; m <= 4; ++m) {
        const int x = top.left + (top.right - top.left - 3) * m / 4;
        Ink(page, x, top.top, x + 3, drawing.staves[1].top + 83);
    }
    return page;
}

} // namespace

TEST(GapPieces, TallPiecesByWidth) {
    // Two staves 200 rows apart; strokes filling the gap between them 3, 12 and 30 pixels wide.
    TPageDrawing drawing = MakeStavePage(2550, 3300, 300, 2, 20, 3);
    drawing.staves[1].top = drawing.staves[0].top + 200;
    TInkPage page = DrawStavePage(drawing);
    const int gapTop = drawing.staves[0].top + 83, gapBottom = drawing.staves[1].top;
    for (auto [x, width] : {std::pair{800, 3}, std::pair{1200, 12}, std::pair{1600, 30}})
        Ink(page, x, gapTop - 3, x + width, gapBottom + 3);
    CRecordingNotifier notifier;
    CPageRecognizer recognizer(notifier);
    ASSERT_EQ(Recognise(recognizer, page), 2);
    recognizer.GetStaveTable()->currentStave = 1;
    TColumnIntervalList list;
    list.words = {6, 0, 800, 3, 1200, 12, 1600, 30};
    const int expected[] = {2, 4, 0};
    for (int k = 2; k <= 6; k += 2) {
        TBarline slot;
        EXPECT_EQ(recognizer.TestGapPiece(list, k, 1, 20, slot), expected[k / 2 - 1]) << k;
    }
}

TEST(GapPieces, OnlyStavesJoinedToTheStaveAboveGetPieces) {
    // A system of two staves whose barlines run through the gap, then a stave alone.
    TPageDrawing drawing = MakeStavePage(2550, 3300, 300, 3, 20, 3);
    TInkPage page = JoinedPairPage(drawing);
    const TStaveDrawing& top = drawing.staves[0];
    CRecordingNotifier notifier;
    CPageRecognizer recognizer(notifier);
    ASSERT_EQ(Recognise(recognizer, page), 3);
    ASSERT_EQ(recognizer.GetBarlines(), 1);
    const TStaveTable& table = *recognizer.GetStaveTable();
    const TBarlineTables& pieces = *recognizer.GetSpaceBarLines();
    EXPECT_EQ(pieces[2].Count(), 0); // not joined to the stave above
    // The first stave never gets pieces of its own; it holds the system's barlines merged from the gap.
    ASSERT_EQ(pieces[0].Count(), 5);
    EXPECT_EQ(pieces[0][1].kind, BarlineKind::Thick);
    ASSERT_EQ(pieces[1].Count(), 5);
    for (int i = 1; i <= 5; ++i) {
        EXPECT_NEAR(pieces[1][i].left, top.left + (top.right - top.left - 3) * (i - 1) / 4,
                    recognizer.GetUnit());
        EXPECT_NE(pieces[1][i].kind, 0);
    }
    EXPECT_TRUE(table.staves[0].gapWord & 4);
    EXPECT_TRUE(table.staves[1].gapWord & 8);
    EXPECT_FALSE(table.staves[2].gapWord & 8);
}

TEST(GapPieces, WavyLinesAreNoBarlines) {
    TPageDrawing drawing = MakeStavePage(1000, 1000, 300, 0, 20, 3);
    TInkPage page = DrawStavePage(drawing);
    // A wavy stroke: 6 pixels wide, swinging 5 pixels either way with a period of 24 rows; a straight one.
    for (int y = 300; y < 500; ++y) {
        const int swing = int(std::lround(5 * std::sin(2 * 3.14159265358979 * y / 24.0)));
        Ink(page, 400 + swing, y, 406 + swing, y + 1);
    }
    Ink(page, 600, 300, 606, 500);
    CRecordingNotifier notifier;
    CPageRecognizer recognizer(notifier);
    Recognise(recognizer, page);
    TShortRect wavy, straight;
    wavy.Set(390, 300, 416, 500);
    straight.Set(590, 300, 616, 500);
    EXPECT_TRUE(recognizer.IsWavyBarline(wavy));
    EXPECT_FALSE(recognizer.IsWavyBarline(straight));
}

TEST(GapPieces, CleanProfileFillsMissingValues) {
    std::vector<int> values = {-1, 4, -1, -1, 10, -1};
    CPageRecognizer::CleanProfile(values, 0, false);
    EXPECT_EQ(values, (std::vector<int>{0, 4, 6, 8, 10, 5}));
    // Filtered: values above the limit and jumps go, and are filled again.
    std::vector<int> filtered = {5, 5, 30, 5, 5, 14, 5};
    CPageRecognizer::CleanProfile(filtered, 20, true);
    EXPECT_EQ(filtered, (std::vector<int>{5, 5, 5, 5, 5, 5, 5}));
}

// Pieces left of the lower stave's start are kept as slots whatever they are, so two of them in a gap
// already join the two staves; one alone does not.
TEST(GapPieces, TwoFilledSlotsJoinTheStaves) {
    for (const int strokes : {1, 2}) {
        SCOPED_TRACE(strokes);
        TPageDrawing drawing = MakeStavePage(2550, 3300, 300, 2, 20, 3);
        drawing.staves[1].top = drawing.staves[0].top + 200;
        TInkPage page = DrawStavePage(drawing);
        const int left = drawing.staves[0].left;
        for (int k = 0; k < strokes; ++k)
            Ink(page, left - 60 + 30 * k, drawing.staves[0].top + 83, left - 57 + 30 * k,
                drawing.staves[1].top);
        CRecordingNotifier notifier;
        CPageRecognizer recognizer(notifier);
        ASSERT_EQ(Recognise(recognizer, page), 2);
        TStaveTable& table = *recognizer.GetStaveTable();
        // The staves start where their lines were drawn, although the end search took the strokes for a
        // start line.
        for (int t = 0; t < 2; ++t)
            table.staves[size_t(t)].leftEnd = left;
        table.staves[1].connectionWord |= 8;
        for (TStave& stave : table.staves)
            stave.gapWord = 0;
        std::vector<int16_t> profile(size_t(page.width) + 32, 0);
        recognizer.SearchGapPieces(profile);
        const TBarlineTable& pieces = (*recognizer.GetSpaceBarLines())[1];
        ASSERT_EQ(pieces.Count(), strokes);
        for (int i = 1; i <= strokes; ++i) {
            EXPECT_LT(pieces[i].right, left);
            EXPECT_TRUE(pieces[i].kind == 0 || pieces[i].kind == BarlineKind::WideBlock) << pieces[i].kind;
        }
        EXPECT_EQ((table.staves[0].gapWord & 4) != 0, strokes == 2);
        EXPECT_EQ((table.staves[1].gapWord & 8) != 0, strokes == 2);
    }
}

// A short piece in a narrow gap is dropped when its darkest column is below 6 units (24 rows at 300 dpi).
TEST(GapPieces, ShortPiecesNeedSixUnitsOfInk) {
    TPageDrawing drawing = MakeStavePage(2550, 3300, 300, 2, 20, 3);
    drawing.staves[1].top = drawing.staves[0].top + 122;
    // The gap's window from the staves as they are found: from a unit under the upper stave's last line to a
    // unit above the lower stave's first.
    int windowTop = 0, windowBottom = 0;
    {
        CRecordingNotifier notifier;
        CPageRecognizer plain(notifier);
        ASSERT_EQ(Recognise(plain, DrawStavePage(drawing)), 2);
        const int u = plain.GetUnit();
        ASSERT_EQ(u, 4);
        TStaveLines above{}, below{};
        above.x = below.x = 1000;
        InterpolateStaveLines(above, plain.GetStaveTable()->staves[0]);
        InterpolateStaveLines(below, plain.GetStaveTable()->staves[1]);
        windowTop = above.y[size_t(above.lineCount - 1)] + u;
        windowBottom = below.y[0] - u;
    }
    const int h = windowBottom - windowTop;
    // Short (under three quarters of the window) yet not too short (five eighths of it) for 23 and 24 rows.
    ASSERT_GE(h, 32);
    ASSERT_LE(h, 36);
    TInkPage page = DrawStavePage(drawing);
    const struct {
        int x, rows;
        bool kept;
    } pieces[] = {{800, 24, true}, {1400, 23, false}, {1800, 30, true}};
    for (const auto& piece : pieces) {
        const int top = windowTop + (h - piece.rows) / 2;
        Ink(page, piece.x, top, piece.x + 3, top + piece.rows);
    }
    CRecordingNotifier notifier;
    CPageRecognizer recognizer(notifier);
    ASSERT_EQ(Recognise(recognizer, page), 2);
    recognizer.GetStaveTable()->currentStave = 1;
    for (const auto& piece : pieces) {
        SCOPED_TRACE(piece.rows);
        TColumnIntervalList list;
        list.words = {2, 0, int16_t(piece.x), 3};
        TBarline slot;
        EXPECT_EQ(recognizer.TestGapPiece(list, 2, 1, 20, slot) != 0, piece.kept);
    }
}

// A stem with note heads on one side is no barline, unless it stands within 1.5 units of the stave's left
// end or 2.5 units of its right end: there it is the stave's start or closing barline.
TEST(GapPieces, StrokesAtTheStaveEndsAreBarlines) {
    TPageDrawing drawing = MakeStavePage(2550, 3300, 300, 6, 20, 3);
    for (TStaveDrawing& stave : drawing.staves)
        stave.barlines = false;
    TInkPage page = DrawStavePage(drawing);
    const int leftEnd = drawing.staves[0].left, rightEnd = drawing.staves[0].right;
    // The stem's first column, two columns wide, and whether the heads stand right of it (else left).
    const struct {
        int x;
        bool headsRight;
        bool barline;
    } strokes[] = {
        {leftEnd + 6, true, true},    {leftEnd + 7, true, false},  {leftEnd - 7, true, true},
        {rightEnd - 11, false, true}, {rightEnd + 9, false, true}, {rightEnd - 12, false, false},
    };
    for (size_t s = 0; s < std::size(strokes); ++s) {
        const int top = drawing.staves[s].top, x = strokes[s].x;
        Ink(page, x, top, x + 2, top + 83);
        for (int space = 0; space < 3; ++space) {
            const int y = top + 20 * space + 4;
            if (strokes[s].headsRight)
                Ink(page, x + 2, y, x + 22, y + 13);
            else
                Ink(page, x - 20, y, x, y + 13);
        }
    }
    CRecordingNotifier notifier;
    CPageRecognizer recognizer(notifier);
    ASSERT_EQ(Recognise(recognizer, page), 6);
    TStaveTable& table = *recognizer.GetStaveTable();
    for (size_t s = 0; s < std::size(strokes); ++s) {
        SCOPED_TRACE(s);
        TStave& stave = table.staves[s];
        // The ends where the lines were drawn, whatever the strokes did to the end search.
        stave.leftEnd = leftEnd;
        stave.rightEnd = rightEnd;
        TShortRect box;
        box.Set(strokes[s].x - 10, drawing.staves[s].top, strokes[s].x + 12, drawing.staves[s].top + 83);
        const int result = recognizer.TestBarlineStroke(int(s), box, 20);
        if (strokes[s].barline)
            EXPECT_EQ(result, 1);
        else
            EXPECT_LE(result, 0);
        EXPECT_EQ(box.left, strokes[s].x);
        EXPECT_EQ(box.right, strokes[s].x + 2);
    }
}

namespace {

// Three staves made one system by hand, with gap pieces set by hand.
struct TSystemOfThree {
    TSystemOfThree() : recognizer(notifier) {
        TPageDrawing drawing = MakeStavePage(2550, 3300, 300, 3, 20, 3);
        staves = Recognise(recognizer, DrawStavePage(drawing));
        TStaveTable& table = *recognizer.GetStaveTable();
        table.staves[0].systemWord = StaveSystem::NextInSystem;
        table.staves[1].systemWord = StaveSystem::NextInSystem | StaveSystem::PrevInSystem;
        table.staves[2].systemWord = StaveSystem::PrevInSystem;
    }
    void Piece(int stave, int left, int width) {
        const TStave& lower = recognizer.GetStaveTable()->staves[size_t(stave)];
        TBarline piece;
        piece.left = int16_t(left);
        piece.right = int16_t(left + width);
        piece.top = int16_t(lower.FirstSection().y[0] - 60);
        piece.bottom = int16_t(lower.FirstSection().y[0]);
        piece.kind = 2;
        (*recognizer.GetSpaceBarLines())[size_t(stave)].Append(piece);
    }
    const TBarlineTable& Merged() const { return (*recognizer.GetSpaceBarLines())[0]; }

    CRecordingNotifier notifier;
    CPageRecognizer recognizer;
    int staves = 0;
};

} // namespace

TEST(SystemBarlines, PiecesOfAllGapsMergedLeftToRight) {
    TSystemOfThree system;
    ASSERT_EQ(system.staves, 3);
    system.Piece(1, 500, 3); // the same position in both gaps: the upper gap's piece
    system.Piece(2, 500, 5);
    system.Piece(1, 900, 3); // within the tolerance of the sweep's first find: that one
    system.Piece(2, 897, 4);
    system.Piece(2, 1500, 3); // in one gap only
    system.recognizer.MergeSystemBarlines();
    const TStaveTable& table = *system.recognizer.GetStaveTable();
    EXPECT_EQ(table.staves[0].alignmentMode, 2);
    // Level staves: an inverse skew of 0 on the first stave and 32767 on the others.
    EXPECT_EQ(table.staves[0].skew, 0);
    EXPECT_EQ(table.staves[1].skew, 32767);
    EXPECT_EQ(table.staves[2].skew, 32767);
    const TBarlineTable& merged = system.Merged();
    ASSERT_EQ(merged.Count(), 3);
    EXPECT_EQ(merged.Counter(0), 3);
    EXPECT_EQ(merged[1].left, 500);
    EXPECT_EQ(merged[1].right, 503);
    EXPECT_EQ(merged[2].left, 900);
    EXPECT_EQ(merged[2].right, 903);
    EXPECT_EQ(merged[3].left, 1500);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(merged[i].kind, BarlineKind::Thick);
        EXPECT_EQ(merged[i].top, table.staves[0].FirstSection().y[0] - system.recognizer.GetUnit());
    }
}

TEST(SystemBarlines, CloseBarlinesArePushedApartAndLoneStavesGetNoList) {
    TSystemOfThree system;
    ASSERT_EQ(system.staves, 3);
    // The second stave starts and ends 4 pixels further right: its positions are carried back by 4.
    TStave& second = system.recognizer.GetStaveTable()->staves[1];
    second.leftEnd += 4;
    second.rightEnd += 4;
    system.Piece(1, 1200, 3);
    system.Piece(1, 1220, 3); // 5 units after the first: closer than 8
    system.recognizer.MergeSystemBarlines();
    const TBarlineTable& merged = system.Merged();
    ASSERT_EQ(merged.Count(), 2);
    EXPECT_EQ(merged[1].left, 1196);
    EXPECT_EQ(merged[2].left, 1216 + system.recognizer.GetUnit());

    // Three staves each alone: no merged list anywhere.
    TSystemOfThree alone;
    for (TStave& stave : alone.recognizer.GetStaveTable()->staves)
        stave.systemWord = 0;
    alone.Piece(1, 500, 3);
    alone.recognizer.MergeSystemBarlines();
    EXPECT_EQ(alone.Merged().Count(), 0);
    EXPECT_EQ((*alone.recognizer.GetSpaceBarLines())[1].Count(), 1); // the stave's own pieces stay
}

TEST(SystemBarlines, BarlinesThroughTheGapsAreFoundOnEveryStave) {
    // A system of two staves whose barlines run through the gap, then a stave alone with its own barlines.
    TPageDrawing drawing = MakeStavePage(2550, 3300, 300, 3, 20, 3);
    drawing.staves[1].top = drawing.staves[0].top + 200;
    TInkPage page = DrawStavePage(drawing);
    const TStaveDrawing& top = drawing.staves[0];
    std::vector<int> drawn;
    for (int m = 0; m <= 4; ++m) {
        drawn.push_back(top.left + (top.right - top.left - 3) * m / 4);
        Ink(page, drawn.back(), top.top, drawn.back() + 3, drawing.staves[1].top + 83);
    }
    CRecordingNotifier notifier;
    CPageRecognizer recognizer(notifier);
    ASSERT_EQ(Recognise(recognizer, page), 3);
    ASSERT_EQ(recognizer.GetBarlines(), 1);
    for (int t = 0; t < 3; ++t) {
        SCOPED_TRACE(t);
        const TBarlineTable& barlines = (*recognizer.GetBarLines())[size_t(t)];
        ASSERT_EQ(barlines.Count(), 5);
        for (int i = 1; i <= 5; ++i) {
            EXPECT_NEAR(barlines[i].left, drawn[size_t(i - 1)], recognizer.GetUnit());
            EXPECT_EQ(barlines[i].kind, BarlineKind::Thin);
        }
    }
}

// The verification of a merged barline near the staves' start: a merged barline within a spacing of a
// stave's left end is looked for at the left end, and a run found within two units of it is the start
// barline (kind 8, before the width classes replace the kind bits).
TEST(SystemBarlines, MergedBarlinesNearTheStartAreStartBarlines) {
    TPageDrawing drawing = MakeStavePage(2550, 3300, 300, 2, 20, 3);
    TInkPage page = JoinedPairPage(drawing);
    CRecordingNotifier notifier;
    CPageRecognizer recognizer(notifier);
    ASSERT_EQ(Recognise(recognizer, page), 2);
    ASSERT_EQ(recognizer.GetBarlines(), 1);
    TStaveTable& table = *recognizer.GetStaveTable();
    TBarlineTable& merged = (*recognizer.GetSpaceBarLines())[0];
    ASSERT_GE(merged.Count(), 2);
    const int leftEnd = table.staves[0].leftEnd, sp = table.staves[0].spacing, x1 = merged[1].left;
    ASSERT_LE(std::abs(x1 - leftEnd), 2 * recognizer.GetUnit());
    for (int start : {x1, leftEnd + sp - 1}) {
        SCOPED_TRACE(start - leftEnd);
        merged[1].left = int16_t(start);
        merged[1].right = int16_t(start + 3);
        for (int t = 0; t < 2; ++t)
            (*recognizer.GetBarLines())[size_t(t)].Clear();
        TStaveLines lines{};
        lines.x = start;
        InterpolateStaveLines(lines, table.staves[0]);
        recognizer.VerifySystemBarline(1, 0, 2, lines.y[0], 0);
        recognizer.VerifySystemBarline(2, 0, 2, lines.y[0], 0);
        for (int t = 0; t < 2; ++t) {
            const TBarlineTable& barlines = (*recognizer.GetBarLines())[size_t(t)];
            ASSERT_EQ(barlines.Count(), 2) << t;
            EXPECT_EQ(barlines[1].kind, BarlineKind::StartBar) << t;
            EXPECT_LE(std::abs(barlines[1].left - table.staves[size_t(t)].leftEnd), 2 * recognizer.GetUnit());
            EXPECT_EQ(barlines[2].kind & BarlineKind::StartBar, 0) << t;
            EXPECT_NEAR(barlines[2].left, merged[2].left, recognizer.GetUnit()) << t;
        }
    }
}

// A merged barline of a system of three staves is filed on all of them or on none: one that runs through both
// gaps but not across the middle stave fails that stave's darkness check and is rejected on every stave.
TEST(SystemBarlines, BarlineMissingOnOneOfThreeStavesIsFiledOnNone) {
    TPageDrawing drawing = MakeStavePage(2550, 3300, 300, 3, 20, 3);
    drawing.staves[1].top = drawing.staves[0].top + 200;
    drawing.staves[2].top = drawing.staves[0].top + 400;
    TInkPage page = DrawStavePage(drawing);
    const TStaveDrawing& top = drawing.staves[0];
    const int bottom = drawing.staves[2].top + 83;
    for (int m = 0; m <= 4; ++m) {
        const int x = top.left + (top.right - top.left - 3) * m / 4;
        Ink(page, x, top.top, x + 3, bottom);
    }
    const int broken = top.left + (top.right - top.left) * 3 / 8; // paper across the middle stave's lines
    Ink(page, broken, top.top, broken + 3, drawing.staves[1].top - 10);
    Ink(page, broken, drawing.staves[1].top + 93, broken + 3, bottom);
    CRecordingNotifier notifier;
    CPageRecognizer recognizer(notifier);
    ASSERT_EQ(Recognise(recognizer, page), 3);
    ASSERT_EQ(recognizer.GetBarlines(), 1);
    const TStaveTable& table = *recognizer.GetStaveTable();
    const TBarlineTable& merged = (*recognizer.GetSpaceBarLines())[0];
    auto mergedAt = [&](int x) {
        for (int i = 1; i <= merged.Count(); ++i)
            if (std::abs(merged[i].left - x) <= 2 * recognizer.GetUnit())
                return i;
        return 0;
    };
    const int whole = mergedAt(top.left + (top.right - top.left - 3) / 2), gap = mergedAt(broken);
    ASSERT_GT(whole, 0);
    ASSERT_GT(gap, 0);
    TStaveLines lines{};
    lines.x = merged[1].left;
    InterpolateStaveLines(lines, table.staves[0]);
    for (auto [i, filed] : {std::pair{whole, 1}, std::pair{gap, 0}}) {
        SCOPED_TRACE(merged[i].left);
        for (int t = 0; t < 3; ++t)
            (*recognizer.GetBarLines())[size_t(t)].Clear();
        recognizer.VerifySystemBarline(i, 0, 3, lines.y[0], 0);
        for (int t = 0; t < 3; ++t)
            EXPECT_EQ((*recognizer.GetBarLines())[size_t(t)].Count(), filed) << t;
    }
}

// A merged barline is filed only where it stands at about one place on every stave: a barline whose
// positions drift from stave to stave by three quarters of a spacing on the mean is filed on none.
TEST(SystemBarlines, OffsetsSpreadingByThreeQuartersOfASpacingReject) {
    const struct {
        int offsets[4]; // of staves 1 to 4 from the first stave's barline
        bool filed;
    } cases[] = {{{8, 16, 24, 26}, true}, {{8, 16, 24, 27}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offsets[3]);
        TPageDrawing drawing = MakeStavePage(2550, 3300, 300, 5, 20, 3);
        for (TStaveDrawing& stave : drawing.staves)
            stave.barlines = false;
        TInkPage page = DrawStavePage(drawing);
        constexpr int x = 1200;
        auto at = [&](int s) { return x + (s == 0 ? 0 : c.offsets[s - 1]); };
        for (int s = 0; s < 5; ++s)
            Ink(page, at(s), drawing.staves[size_t(s)].top, at(s) + 3, drawing.staves[size_t(s)].top + 83);
        CRecordingNotifier notifier;
        CPageRecognizer recognizer(notifier);
        ASSERT_EQ(Recognise(recognizer, page), 5);
        ASSERT_EQ(recognizer.GetBarlines(), 1); // the band levels
        // One system of the five staves, with one gap piece at x.
        TStaveTable& table = *recognizer.GetStaveTable();
        for (int s = 0; s < 5; ++s) {
            table.staves[size_t(s)].systemWord =
                (s < 4 ? StaveSystem::NextInSystem : 0) | (s > 0 ? StaveSystem::PrevInSystem : 0);
            (*recognizer.GetSpaceBarLines())[size_t(s)].Clear();
            (*recognizer.GetBarLines())[size_t(s)].Clear();
        }
        TBarline piece;
        piece.left = x;
        piece.right = x + 3;
        piece.top = int16_t(table.staves[1].FirstSection().y[0] - 60);
        piece.bottom = int16_t(table.staves[1].FirstSection().y[0]);
        piece.kind = 2;
        (*recognizer.GetSpaceBarLines())[1].Append(piece);
        recognizer.MergeSystemBarlines();
        const TBarlineTable& merged = (*recognizer.GetSpaceBarLines())[0];
        ASSERT_EQ(merged.Count(), 1);
        ASSERT_EQ(merged[1].left, x);
        TStaveLines lines{};
        lines.x = x;
        InterpolateStaveLines(lines, table.staves[0]);
        recognizer.VerifySystemBarline(1, 0, 5, lines.y[0], 0);
        for (int s = 0; s < 5; ++s) {
            const TBarlineTable& barlines = (*recognizer.GetBarLines())[size_t(s)];
            ASSERT_EQ(barlines.Count(), c.filed ? 1 : 0) << s;
            if (c.filed) {
                EXPECT_EQ(barlines[1].left, at(s)) << s;
            }
        }
    }
}

// A system joined through its gaps whose verification leaves two barlines or fewer is searched again stave
// by stave and gets the barlines that stop at each stave too; with three verified barlines it keeps those
// and takes the barlines that stop at each stave from the stave search of both staves.
TEST(SystemBarlines, FewVerifiedBarlinesAreSearchedAgainStaveByStave) {
    for (const int joined : {2, 3}) {
        SCOPED_TRACE(joined);
        TPageDrawing drawing = MakeStavePage(2550, 3300, 300, 2, 20, 3);
        drawing.staves[1].top = drawing.staves[0].top + 200;
        TInkPage page = DrawStavePage(drawing);
        const TStaveDrawing& top = drawing.staves[0];
        // The generator's five barlines of each stave; the outer ones, and the middle one for three, also
        // run through the gap.
        std::vector<int> drawn, through;
        for (int m = 0; m <= 4; ++m) {
            drawn.push_back(top.left + (top.right - top.left - 3) * m / 4);
            if (m == 0 || m == 4 || (joined == 3 && m == 2)) {
                through.push_back(drawn.back());
                Ink(page, drawn.back(), top.top + 83, drawn.back() + 3, drawing.staves[1].top);
            }
        }
        CRecordingNotifier notifier;
        CPageRecognizer recognizer(notifier);
        ASSERT_EQ(Recognise(recognizer, page), 2);
        TStaveTable& table = *recognizer.GetStaveTable();
        table.staves[0].systemWord = StaveSystem::NextInSystem;
        table.staves[1].systemWord = StaveSystem::PrevInSystem;
        table.staves[0].connectionWord |= 4;
        table.staves[1].connectionWord |= 8;
        ASSERT_EQ(recognizer.GetBarlines(), 1);
        EXPECT_EQ((*recognizer.GetSpaceBarLines())[0].Count(), int(through.size())); // the merged list
        const std::vector<int>& expected = drawn;
        for (int t = 0; t < 2; ++t) {
            SCOPED_TRACE(t);
            EXPECT_EQ((table.staves[size_t(t)].gapWord & 2) != 0, joined == 3);
            const TBarlineTable& barlines = (*recognizer.GetBarLines())[size_t(t)];
            ASSERT_EQ(barlines.Count(), int(expected.size()));
            for (int i = 1; i <= barlines.Count(); ++i)
                EXPECT_NEAR(barlines[i].left, expected[size_t(i - 1)], recognizer.GetUnit()) << i;
        }
    }
}

TEST(SystemBarlines, EngravedPianoSystemsKeepTheirStavesInStep) {
    ImageShell* shell = LoadImages(
        std::filesystem::path(QUILLORA_TEST_DATA) / "recognition" / "engraved-piano-300dpi.tif", nullptr);
    ASSERT_NE(shell, nullptr);
    PageImage* image = GetShellImage(shell, 0);
    Invert(image);
    CRecordingNotifier notifier;
    CPageRecognizer recognizer(notifier);
    ASSERT_TRUE(recognizer.SetPage(*image));
    ASSERT_EQ(recognizer.PrepareRunLengthPage(image->bits), 12);
    ASSERT_EQ(recognizer.GetBarlines(), 1);
    const int unit = recognizer.GetUnit();
    for (int t = 0; t < 12; t += 2) {
        SCOPED_TRACE(t);
        const TBarlineTable& upper = (*recognizer.GetBarLines())[size_t(t)];
        const TBarlineTable& lower = (*recognizer.GetBarLines())[size_t(t + 1)];
        EXPECT_GE(upper.Count(), 3);
        ASSERT_EQ(upper.Count(), lower.Count());
        for (int i = 1; i <= upper.Count(); ++i)
            EXPECT_NEAR(upper[i].left, lower[i].left, 2 * unit) << i;
        // The system's closing barline at the staves' right end.
        EXPECT_NEAR(upper[upper.Count()].right, recognizer.GetStaveTable()->staves[size_t(t)].rightEnd,
                    2 * unit);
    }
    FreeShell(shell);
}

TEST(Brackets, BracketsLeftOfSystemsNotWideStrokes) {
    // Three two-stave systems, each joined by a start barline running through the gap: the first with a
    // bracket stroke 8 pixels wide left of it, the second with a stroke 30 pixels wide (more than a quarter
    // of a stave's height), the third with nothing.
    TPageDrawing drawing = MakeStavePage(2550, 3300, 300, 6, 20, 3);
    for (int pair = 0; pair < 3; ++pair)
        drawing.staves[size_t(2 * pair + 1)].top = drawing.staves[size_t(2 * pair)].top + 200;
    TInkPage page = DrawStavePage(drawing);
    for (int pair = 0; pair < 3; ++pair) {
        const TStaveDrawing& top = drawing.staves[size_t(2 * pair)];
        const int bottom = drawing.staves[size_t(2 * pair + 1)].top + 83;
        for (int m = 0; m <= 4; ++m) {
            const int x = top.left + (top.right - top.left - 3) * m / 4;
            Ink(page, x, top.top, x + 3, bottom);
        }
        if (pair == 0)
            Ink(page, top.left - 16, top.top - 10, top.left - 8, bottom + 10);
        if (pair == 1)
            Ink(page, top.left - 40, top.top - 10, top.left - 10, bottom + 10);
    }
    CRecordingNotifier notifier;
    CPageRecognizer recognizer(notifier);
    ASSERT_EQ(Recognise(recognizer, page), 6);
    ASSERT_EQ(recognizer.GetBarlines(), 1);
    const TStaveTable& table = *recognizer.GetStaveTable();
    EXPECT_EQ(table.staves[0].bracketWord, 4);
    EXPECT_EQ(table.staves[1].bracketWord, 8);
    for (int t = 2; t < 6; ++t)
        EXPECT_EQ(table.staves[size_t(t)].bracketWord, 0) << t;
    // Straight strokes are no braces.
    for (int t = 0; t < 6; ++t)
        EXPECT_EQ(table.staves[size_t(t)].braceWord, 0) << t;
}

// The tall stretches of a column profile: a stroke's ends lie on the first paper column beside it whether or
// not specks of noise lie further out, and a curved shoulder of three or more columns widens its right end.
TEST(Brackets, StretchEndsStopAtPaper) {
    const struct {
        const char* what;
        std::vector<std::pair<int, int>> columns; // (index, black count) over an empty profile
        int left, right;                          // the stretch found, in page columns
    } cases[] = {
        {"a stroke", {}, 119, 130},
        {"specks beside it", {{32, 1}, {35, 1}, {38, 1}, {17, 1}, {14, 2}, {11, 1}}, 119, 130},
        {"a curved shoulder", {{31, 60}, {32, 40}, {33, 25}}, 119, 134},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TShortRect box;
        box.Set(100, 0, 140, 96);
        std::vector<int16_t> profile(40, 0);
        for (int i = 20; i <= 30; ++i)
            profile[size_t(i)] = 95;
        for (const auto& [i, count] : c.columns)
            profile[size_t(i)] = int16_t(count);
        TStretchList list;
        int position = TStretchList::kWords;
        CPageRecognizer::SplitProfilePeaks(list, profile, position, box, box.right - 1, 84);
        ASSERT_LE(position, 8);
        EXPECT_EQ(list.words[8], c.left);
        EXPECT_EQ(list.words[9], c.right);
    }
}

TEST(Brackets, EngravedPianoSystemsAreBraced) {
    ImageShell* shell = LoadImages(
        std::filesystem::path(QUILLORA_TEST_DATA) / "recognition" / "engraved-piano-300dpi.tif", nullptr);
    ASSERT_NE(shell, nullptr);
    PageImage* image = GetShellImage(shell, 0);
    Invert(image);
    CRecordingNotifier notifier;
    CPageRecognizer recognizer(notifier);
    ASSERT_TRUE(recognizer.SetPage(*image));
    ASSERT_EQ(recognizer.PrepareRunLengthPage(image->bits), 12);
    ASSERT_EQ(recognizer.GetBarlines(), 1);
    const TStaveTable& table = *recognizer.GetStaveTable();
    // Every two-stave system has its brace, and none a bracket.
    for (int t = 0; t < 12; ++t) {
        EXPECT_EQ(table.staves[size_t(t)].braceWord, t % 2 == 0 ? 4 : 8) << t;
        EXPECT_EQ(table.staves[size_t(t)].bracketWord, 0) << t;
    }
    FreeShell(shell);
}

// The engraved piano page (three braced two-stave systems) and ensemble page (bracketed systems, no brace)
// turned by fractions of a degree either way, as scanned pages are: every piano system keeps its brace and no
// ensemble stave gets one. The turn moves the edges of the brace's strokes against the pixel grid, which must
// not take a column off the shape the brace tests read.
TEST(Brackets, BracesOfTurnedPages) {
    const struct {
        const char* page;
        int staves;
        bool braced;
    } pages[] = {{"barlines-piano.tif", 6, true}, {"barlines-ensemble.tif", 11, false}};
    for (const auto& p : pages) {
        ImageShell* shell =
            LoadImages(std::filesystem::path(QUILLORA_TEST_DATA) / "recognition" / p.page, nullptr);
        ASSERT_NE(shell, nullptr);
        for (double degrees : {-0.6, -0.3, 0.0, 0.15, 0.3, 0.45, 0.6}) {
            SCOPED_TRACE(std::string(p.page) + " turned by " + std::to_string(degrees));
            // The file holds ink as set bits: turn it in that form, then hand the recogniser paper as set
            // bits.
            PageImage* turned = NewImage();
            ASSERT_EQ(Rotate(turned, GetShellImage(shell, 0), degrees, 1), 0);
            Invert(turned);
            CRecordingNotifier notifier;
            CPageRecognizer recognizer(notifier);
            ASSERT_TRUE(recognizer.SetPage(*turned));
            EXPECT_EQ(recognizer.PrepareRunLengthPage(turned->bits), p.staves);
            EXPECT_EQ(recognizer.GetBarlines(), 1);
            const TStaveTable& table = *recognizer.GetStaveTable();
            for (int t = 0; t < std::min(table.staveCount, p.staves); ++t)
                EXPECT_EQ(table.staves[size_t(t)].braceWord, p.braced ? (t % 2 == 0 ? 4 : 8) : 0) << t;
            FreeImage(turned);
        }
        FreeShell(shell);
    }
}

// A brace needs its shape beside both staves and in the gap between them: the engraved piano page with the
// brace's lower end taken off the first system and its middle taken off the second keeps only the third
// system's brace.
TEST(Brackets, BraceNeedsBothEndsAndItsMiddle) {
    ImageShell* shell =
        LoadImages(std::filesystem::path(QUILLORA_TEST_DATA) / "recognition" / "barlines-piano.tif", nullptr);
    ASSERT_NE(shell, nullptr);
    PageImage* image = GetShellImage(shell, 0);
    Invert(image);
    TStaveTable found;
    int unit = 0;
    {
        CRecordingNotifier notifier;
        CPageRecognizer recognizer(notifier);
        ASSERT_TRUE(recognizer.SetPage(*image));
        ASSERT_EQ(recognizer.PrepareRunLengthPage(image->bits), 6);
        ASSERT_EQ(recognizer.GetBarlines(), 1);
        found = *recognizer.GetStaveTable();
        unit = recognizer.GetUnit();
    }
    for (int t = 0; t < 6; ++t)
        ASSERT_EQ(found.staves[size_t(t)].braceWord, t % 2 == 0 ? 4 : 8) << t;
    // Paper over the columns left of the staves' start line, down the rows of one stave or of one gap.
    auto erase = [&](const TStave& stave, int top, int bottom) {
        const int x = stave.FirstSection().x, h = stave.FirstSection().y[4] - stave.FirstSection().y[0];
        ASSERT_EQ(FillBilevelRect(image, x - h, top, h - unit, bottom - top, 1), 0);
    };
    const TStave& lower = found.staves[1];
    erase(lower, lower.FirstSection().y[0], lower.FirstSection().y[4] + 1);
    const TStave& upper = found.staves[2];
    erase(upper, upper.FirstSection().y[4] + unit, found.staves[3].FirstSection().y[0] - unit);
    CRecordingNotifier notifier;
    CPageRecognizer recognizer(notifier);
    ASSERT_TRUE(recognizer.SetPage(*image));
    ASSERT_EQ(recognizer.PrepareRunLengthPage(image->bits), 6);
    ASSERT_EQ(recognizer.GetBarlines(), 1);
    const TStaveTable& table = *recognizer.GetStaveTable();
    for (int t = 0; t < 6; ++t)
        EXPECT_EQ(table.staves[size_t(t)].braceWord, t < 4 ? 0 : t % 2 == 0 ? 4 : 8) << t;
    FreeShell(shell);
}

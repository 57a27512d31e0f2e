// The barline search on generated pages: column intervals, band levels and the barlines of every stave.
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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

// The x of every barline the generator draws on a stave.
std::vector<int> DrawnBarlines(const TStaveDrawing& stave) {
    std::vector<int> xs;
    const int bar = std::max(2, stave.thickness);
    for (int m = 0; m <= 4; ++m)
        xs.push_back(stave.left + (stave.right - stave.left - bar) * m / 4);
    return xs;
}

} // namespace

TEST(BarlineSearch, ColumnIntervalsKeepTheFirst99) {
    std::vector<int16_t> profile(300, 0);
    for (size_t i = 0; i < profile.size(); i += 2)
        profile[i] = 5;
    profile[1] = 5; // the first interval is two columns long
    TShortRect box;
    box.Set(100, 0, 400, 10);
    TColumnIntervalList list;
    EXPECT_EQ(CPageRecognizer::FindColumnIntervals(5, box, profile, list), 198);
    EXPECT_EQ(list.Count(), 99);
    EXPECT_EQ(list.Start(2), 100);
    EXPECT_EQ(list.Length(2), 3);
    EXPECT_EQ(list.Start(4), 104);
    EXPECT_EQ(list.Length(4), 1);
    EXPECT_EQ(list.Start(198), 100 + 2 * 98 + 2);
    EXPECT_FALSE(list.Exists(200));
    // Nothing at the level: no interval.
    EXPECT_EQ(CPageRecognizer::FindColumnIntervals(6, box, profile, list), 0);
}

TEST(BarlineSearch, BarlinesOfSingleStavesNotStems) {
    // Five staves, each alone in its system, with its five barlines; stems with heads attached stand in every
    // stave away from the barlines, reaching above or below it.
    TPageDrawing drawing = MakeStavePage(2550, 3300, 300, 5, 20, 3);
    TInkPage page = DrawStavePage(drawing);
    for (const TStaveDrawing& stave : drawing.staves) {
        for (int x : {520, 1600}) {
            Ink(page, x, stave.top + 10, x + 2, stave.top + 80);     // a stem down from the second space
            Ink(page, x + 2, stave.top + 4, x + 24, stave.top + 17); // its head on the right
        }
        for (int x : {1050, 2100}) {
            Ink(page, x, stave.top - 30, x + 2, stave.top + 62);  // a stem up from the third line
            Ink(page, x - 22, stave.top + 56, x, stave.top + 69); // its head on the left
        }
    }
    CRecordingNotifier notifier;
    CPageRecognizer recognizer(notifier);
    ASSERT_EQ(Recognise(recognizer, page, 300), 5);
    ASSERT_EQ(recognizer.GetBarlines(), 1);
    const TStaveTable& table = *recognizer.GetStaveTable();
    const int unit = recognizer.GetUnit();
    for (int t = 0; t < 5; ++t) {
        SCOPED_TRACE(t);
        const TStave& stave = table.staves[size_t(t)];
        EXPECT_NEAR(stave.lineBandLevel, 15, 2); // five lines of 3 pixels
        const TBarlineTable& barlines = (*recognizer.GetBarLines())[size_t(t)];
        std::vector<int> found, kinds;
        for (int i = 1; i <= barlines.Count(); ++i) {
            if (barlines[i].kind != 0) {
                found.push_back(barlines[i].left);
                kinds.push_back(barlines[i].kind);
            }
        }
        const std::vector<int> drawn = DrawnBarlines(drawing.staves[size_t(t)]);
        ASSERT_EQ(found.size(), drawn.size());
        for (size_t i = 0; i < drawn.size(); ++i)
            EXPECT_NEAR(found[i], drawn[i], unit) << i;
        // Barlines of one width are all thin once the widths are settled; the table holds only barlines.
        for (int kind : kinds)
            EXPECT_EQ(kind, BarlineKind::Thin);
        EXPECT_EQ(barlines.Count(), int(drawn.size()));
    }
}

// The bars of a C clef stand from line to line like a thick and a thin barline, within a few spacings of the
// stave's start, where no measure can end: they are no barlines, while the stave's own barlines all stay.
TEST(BarlineSearch, ClefBarsAtTheStaveStartAreNoBarlines) {
    for (const int clefX : {50, 70}) {
        SCOPED_TRACE(clefX);
        TPageDrawing drawing = MakeStavePage(2550, 3300, 300, 5, 20, 3);
        TInkPage page = DrawStavePage(drawing);
        for (const TStaveDrawing& stave : drawing.staves) {
            const int x = stave.left + clefX, bottom = stave.top + 4 * stave.spacing + stave.thickness;
            Ink(page, x, stave.top, x + 9, bottom);       // the thick bar
            Ink(page, x + 13, stave.top, x + 16, bottom); // the thin bar
        }
        CRecordingNotifier notifier;
        CPageRecognizer recognizer(notifier);
        ASSERT_EQ(Recognise(recognizer, page, 300), 5);
        ASSERT_EQ(recognizer.GetBarlines(), 1);
        for (int t = 0; t < 5; ++t) {
            SCOPED_TRACE(t);
            const TBarlineTable& barlines = (*recognizer.GetBarLines())[size_t(t)];
            std::vector<int> found;
            for (int i = 1; i <= barlines.Count(); ++i) {
                if (barlines[i].kind != 0)
                    found.push_back(barlines[i].left);
            }
            const std::vector<int> drawn = DrawnBarlines(drawing.staves[size_t(t)]);
            ASSERT_EQ(found.size(), drawn.size());
            for (size_t i = 0; i < drawn.size(); ++i)
                EXPECT_NEAR(found[i], drawn[i], recognizer.GetUnit()) << i;
        }
    }
}

TEST(BarlineSearch, TallBandsKeepTheDefaultLevel) {
    TPageDrawing drawing = MakeStavePage(2550, 3300, 300, 2, 20, 3);
    CRecordingNotifier notifier;
    CPageRecognizer recognizer(notifier);
    ASSERT_EQ(Recognise(recognizer, DrawStavePage(drawing), 300), 2);
    // The first stave measured as if its lines spread over 2000 rows.
    TStave& stave = recognizer.GetStaveTable()->staves[0];
    stave.sections[0].y[4] = stave.sections[0].y[0] + 2000;
    ASSERT_EQ(recognizer.GetBarlines(), 1);
    EXPECT_EQ(stave.lineBandLevel, recognizer.GetUnit() / 2);
    EXPECT_GT(recognizer.GetStaveTable()->staves[1].lineBandLevel, 10);
}

namespace {

// A page of three staves, each alone, whose barline tables the tests fill by hand.
struct TTablePage {
    TTablePage() : recognizer(notifier) {
        TPageDrawing drawing = MakeStavePage(2550, 3300, 300, 3, 20, 3);
        staves = Recognise(recognizer, DrawStavePage(drawing), 300);
    }
    TBarlineTable& Table(int t) { return (*recognizer.GetBarLines())[size_t(t)]; }
    void Add(int t, int left, int width, int kind = BarlineKind::Accepted) {
        TBarline barline;
        barline.left = int16_t(left);
        barline.right = int16_t(left + width);
        barline.top = 10;
        barline.bottom = 90;
        barline.kind = int16_t(kind);
        Table(t).Append(barline);
    }

    CRecordingNotifier notifier;
    CPageRecognizer recognizer;
    int staves = 0;
};

} // namespace

TEST(BarlineWidths, OneOrTwoClassesPerSystem) {
    {
        // Widths within 3 pixels: every barline thin, the start and open bits cleared.
        TTablePage page;
        ASSERT_EQ(page.staves, 3);
        page.Add(0, 200, 3, BarlineKind::StartBar);
        page.Add(0, 700, 5);
        page.Add(0, 900, 4, BarlineKind::Thick);
        page.Add(1, 200, 3);
        page.Add(1, 700, 2);
        page.recognizer.ClassifyBarlineWidths(0, 2);
        for (int t : {0, 1})
            for (int i = 1; i <= page.Table(t).Count(); ++i)
                EXPECT_EQ(page.Table(t)[i].kind, BarlineKind::Thin) << t << " " << i;
    }
    {
        // Widths 3 and 8: the threshold is 6, and a column is thick when most of the system's staves have
        // it wider than that.
        TTablePage page;
        for (int t = 0; t < 3; ++t) {
            page.Add(t, 200, 3);
            page.Add(t, 700, 8);
            page.Add(t, 900, t == 0 ? 8 : 3);
            page.Add(t, 1100, t == 2 ? 3 : 8);
        }
        page.recognizer.ClassifyBarlineWidths(0, 3);
        const int expected[] = {BarlineKind::Thin, BarlineKind::Thick, BarlineKind::Thin, BarlineKind::Thick};
        for (int t = 0; t < 3; ++t)
            for (int i = 1; i <= 4; ++i)
                EXPECT_EQ(page.Table(t)[i].kind, expected[i - 1]) << t << " " << i;
    }
}

TEST(BarlineWidths, RepeatDotsBesideClosePairs) {
    // One stave alone: a thick-thin pair with dots on the right, the same pair without dots, a thin-thick
    // pair with dots on the left, two thin
    // barlines 4.5 units apart with dots beside them, and a thick-thin pair 8 units apart with dots.
    TPageDrawing drawing = MakeStavePage(2550, 3300, 300, 1, 20, 3);
    TStaveDrawing& stave = drawing.staves[0];
    stave.top = 1500;
    TInkPage page = DrawStavePage(drawing);
    const int bottom = stave.top + 83;
    auto bar = [&](int x, int width) { Ink(page, x, stave.top, x + width, bottom); };
    auto dots = [&](int x) {
        for (int space : {1, 2})
            Ink(page, x, stave.top + 20 * space + 7, x + 6, stave.top + 20 * space + 13);
    };
    bar(500, 10), bar(518, 3), dots(528);               // left repeat
    bar(900, 10), bar(918, 3);                          // thick-thin without dots
    dots(1183), bar(1195, 3), bar(1206, 10);            // right repeat
    bar(1400, 3), bar(1418, 3), dots(1428), dots(1388); // thin-thin, 18 = 4.5 units apart
    bar(1900, 10), bar(1932, 3), dots(1942);            // 32 = 8 units apart
    CRecordingNotifier notifier;
    CPageRecognizer recognizer(notifier);
    const std::vector<uint8_t> bits = PackBottomUp(page, true);
    recognizer.SetResolution(PelsPerMetre(300), PelsPerMetre(300));
    ASSERT_TRUE(recognizer.SetPageSize(page.width, page.height));
    ASSERT_EQ(recognizer.PrepareRunLengthPage(bits.data()), 1);
    ASSERT_EQ(recognizer.GetBarlines(), 1);
    const TBarlineTable& table = (*recognizer.GetBarLines())[0];
    auto kindAt = [&](int x) {
        for (int i = 1; i <= table.Count(); ++i)
            if (std::abs(table[i].left - x) <= recognizer.GetUnit())
                return int(table[i].kind);
        return -1;
    };
    EXPECT_EQ(kindAt(500), BarlineKind::Thick);
    EXPECT_EQ(kindAt(518), BarlineKind::Thin | BarlineKind::RepeatDots);
    EXPECT_EQ(kindAt(900), BarlineKind::Thick);
    EXPECT_EQ(kindAt(918), BarlineKind::Thin);
    EXPECT_EQ(kindAt(1195), BarlineKind::Thin | BarlineKind::RepeatDots);
    EXPECT_EQ(kindAt(1206), BarlineKind::Thick);
    EXPECT_EQ(kindAt(1400), BarlineKind::Thin);
    EXPECT_EQ(kindAt(1418), BarlineKind::Thin);
    EXPECT_EQ(kindAt(1900), BarlineKind::Thick);
    EXPECT_EQ(kindAt(1932), BarlineKind::Thin);
}

// Right of a left repeat's thin barline, at 200, 300 and 400 dpi: round dots up to three fifths of a spacing
// across are repeat dots, although they cover the rows the test looks at as a solid block would; a block
// wider or taller than a dot, or a note head, is none.
TEST(BarlineWidths, RepeatDotsOfEngravedSizesAndBlocks) {
    const struct {
        const char* what;
        int widthPercent, heightPercent; // of the spacing
        bool round;
        bool dots;
    } shapes[] = {
        {"dot 40%", 40, 40, true, true},      {"dot 50%", 50, 50, true, true},
        {"dot 60%", 60, 60, true, true},      {"square dot 50%", 50, 50, false, true},
        {"wide block", 90, 50, false, false}, {"tall block", 45, 75, false, false},
        {"note head", 130, 85, true, false},
    };
    for (const int dpi : {200, 300, 400}) {
        const int spacing = dpi * 20 / 300, thickness = dpi / 100;
        TPageDrawing drawing = MakeStavePage(dpi * 17 / 2, dpi * 11 / 2, dpi, 1, spacing, thickness);
        TStaveDrawing& stave = drawing.staves[0];
        stave.barlines = false;
        TInkPage page = DrawStavePage(drawing);
        const int bottom = stave.top + 4 * spacing + thickness;
        auto bar = [&](int x, int width) { Ink(page, x, stave.top, x + width, bottom); };
        auto shape = [&](int left, int width, int height, bool round) {
            for (int space : {1, 2}) {
                const double cx = left + width / 2.0,
                             cy = stave.top + space * spacing + (thickness + spacing) / 2.0;
                for (int y = int(cy - height / 2.0); y <= int(cy + height / 2.0); ++y) {
                    for (int x = left; x < left + width; ++x) {
                        const double dx = (x + 0.5 - cx) / (width / 2.0),
                                     dy = (y + 0.5 - cy) / (height / 2.0);
                        if (round ? dx * dx + dy * dy <= 1 : std::abs(dy) <= 1)
                            Ink(page, x, y, x + 1, y + 1);
                    }
                }
            }
        };
        bar(stave.left, thickness);
        bar(stave.right - thickness, thickness);
        // Each shape after a left repeat sign: a thick barline half a spacing wide, a thin one, the shape.
        const int step = (stave.right - stave.left) / int(std::size(shapes) + 1);
        std::vector<int> thinBars;
        for (size_t i = 0; i < std::size(shapes); ++i) {
            const int x = stave.left + step * int(i + 1);
            const int thin = x + spacing / 2 + spacing * 2 / 5;
            bar(x, spacing / 2);
            bar(thin, thickness);
            shape(thin + thickness + spacing * 2 / 5, spacing * shapes[i].widthPercent / 100,
                  spacing * shapes[i].heightPercent / 100, shapes[i].round);
            thinBars.push_back(thin);
        }
        CRecordingNotifier notifier;
        CPageRecognizer recognizer(notifier);
        ASSERT_EQ(Recognise(recognizer, page, dpi), 1) << dpi;
        ASSERT_EQ(recognizer.GetBarlines(), 1) << dpi;
        const TBarlineTable& table = (*recognizer.GetBarLines())[0];
        for (size_t i = 0; i < std::size(shapes); ++i) {
            SCOPED_TRACE(std::to_string(dpi) + " dpi, " + shapes[i].what);
            int kind = -1;
            for (int b = 1; b <= table.Count(); ++b)
                if (std::abs(table[b].left - thinBars[i]) <= recognizer.GetUnit())
                    kind = table[b].kind;
            ASSERT_NE(kind, -1);
            EXPECT_EQ(kind & BarlineKind::Thin, BarlineKind::Thin);
            EXPECT_EQ((kind & BarlineKind::RepeatDots) != 0, shapes[i].dots);
        }
    }
}

// Pages that are no music, or music at the page's limits, go through staves, systems and the barline search
// without a crash, a read outside a table or a table past its capacity (the sanitizers watch).
TEST(BarlineSearch, BadPagesGoThroughEveryPass) {
    std::vector<TInkPage> pages;
    {
        TPageDrawing blank = MakeStavePage(1200, 1600, 300, 0, 20, 3);
        pages.push_back(DrawStavePage(blank));
        TInkPage black = pages.back();
        std::fill(black.ink.begin(), black.ink.end(), 1);
        pages.push_back(black);
        blank.noise = 0.3;
        pages.push_back(DrawStavePage(blank));
    }
    {
        // Staves touching the page's edges and cut off by them, turned by 4 degrees.
        TPageDrawing edges = MakeStavePage(1200, 1600, 300, 4, 20, 3);
        for (TStaveDrawing& stave : edges.staves) {
            stave.left = -50;
            stave.right = 1250;
        }
        edges.staves.front().top = -30;
        edges.staves.back().top = 1560;
        pages.push_back(DrawStavePage(edges));
        edges.skewDegrees = 4;
        edges.notes = true;
        pages.push_back(DrawStavePage(edges));
    }
    {
        // 37 staves of two lines each joined by barlines into one system, with noise.
        TPageDrawing many = MakeStavePage(2550, 3900, 300, 37, 12, 2);
        many.notes = true;
        many.noise = 0.01;
        TInkPage page = DrawStavePage(many);
        for (int x : {300, 900, 1500, 2100})
            Ink(page, x, many.staves.front().top, x + 3, many.staves.back().top + 50);
        pages.push_back(page);
    }
    for (size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(i);
        CRecordingNotifier notifier;
        CPageRecognizer recognizer(notifier);
        const int staves = Recognise(recognizer, pages[i], 300);
        EXPECT_LE(staves, TStaveTable::kCapacity);
        if (recognizer.GetStaveTable() == nullptr)
            continue;
        EXPECT_EQ(recognizer.GetBarlines(), 1);
        for (const TBarlineTable& table : *recognizer.GetBarLines())
            EXPECT_LE(table.Count(), TBarlineTable::kCapacity);
    }
}

TEST(BarlineAlignment, FewDroppedMissingAdded) {
    // Five staves joined into one system; barlines set by hand.
    TPageDrawing drawing = MakeStavePage(2550, 3300, 300, 5, 20, 3);
    CRecordingNotifier notifier;
    CPageRecognizer recognizer(notifier);
    ASSERT_EQ(Recognise(recognizer, DrawStavePage(drawing), 300), 5);
    TStaveTable& table = *recognizer.GetStaveTable();
    TBarlineTables& rows = *recognizer.GetBarLines();
    const int u = recognizer.GetUnit();
    auto add = [&](int s, int left, int kind) {
        TBarline barline;
        barline.left = int16_t(left);
        barline.right = int16_t(left + 3);
        barline.top = int16_t(table.staves[size_t(s)].FirstSection().y[0]);
        barline.bottom = int16_t(barline.top + 80);
        barline.kind = int16_t(kind);
        rows[size_t(s)].Append(barline);
    };
    for (int s = 0; s < 5; ++s) {
        table.staves[size_t(s)].connectionWord = (s < 4 ? 4 : 0) | (s > 0 ? 8 : 0);
        add(s, 500 + s, s == 3 ? BarlineKind::Thick : BarlineKind::Thin); // on all five
        if (s == 2)
            add(s, 800, BarlineKind::Thin); // on one of five: dropped
        if (s != 4)
            add(s, 1100 + s, BarlineKind::Thin); // on four of five: added on the fifth
        add(s, 1500, BarlineKind::Thin);
    }
    recognizer.AlignSystemBarlines();
    for (int s = 0; s < 5; ++s) {
        SCOPED_TRACE(s);
        const TBarlineTable& row = rows[size_t(s)];
        ASSERT_EQ(row.Count(), 3);
        EXPECT_EQ(row[1].left, 500 + s);
        // The column's bits by majority; bits 4 and 8 stay each stave's own.
        EXPECT_EQ(row[1].kind, s == 3 ? BarlineKind::Thin | BarlineKind::Thick : BarlineKind::Thin);
        EXPECT_EQ(row[2].left, s == 4 ? 1100 : 1100 + s);
        EXPECT_EQ(row[3].left, 1500);
    }
    EXPECT_EQ(rows[4][2].right - rows[4][2].left, u);
}

// Two staves of one system whose barlines run through the gap between them, with a double barline and the
// closing thin and thick pair drawn on each stave alone, as a key change's double barline and a score's last
// barline often are: the verification of the system's gap pieces never sees those, the stave search of each
// stave does, also when the lower stave shows only the double barline's second line: both staves then keep
// as many barlines. A stem with its head, a chord's stem from line to line with heads at both ends, and stems
// of both staves in one column that reach far into the gap but leave it white between them (the upper one
// from a beam above its stave to a beam below it), stay no barlines.
TEST(BarlineSearch, BarlinesOffTheGapsOfAJoinedSystem) {
    for (const bool lowerShowsOneLine : {false, true}) {
        SCOPED_TRACE(lowerShowsOneLine);
        TPageDrawing drawing = MakeStavePage(2550, 3300, 300, 5, 20, 3);
        for (TStaveDrawing& stave : drawing.staves)
            stave.barlines = false;
        TInkPage page = DrawStavePage(drawing);
        const TStaveDrawing& top = drawing.staves[0];
        auto bottomOf = [](const TStaveDrawing& stave) {
            return stave.top + 4 * stave.spacing + stave.thickness;
        };
        const int bar = 3, length = top.right - top.left - bar;
        std::vector<int> expected;
        for (int m : {0, 1, 2}) { // through the gap
            const int x = top.left + length * m / 4;
            Ink(page, x, top.top, x + bar, bottomOf(drawing.staves[1]));
            expected.push_back(x);
        }
        const int doubleX = top.left + length * 3 / 4, thickX = top.right - 9, thinX = thickX - 11;
        const int stemX = top.left + length * 3 / 8, chordX = top.left + length * 5 / 8;
        // The stems into the gap: the upper one ends 40 rows above the gap's middle, the lower one 40 below.
        const int gapStemX = top.left + length * 7 / 8;
        const int gapMiddle = (bottomOf(top) + drawing.staves[1].top) / 2;
        Ink(page, gapStemX, top.top - 60, gapStemX + 3, gapMiddle - 40);
        Ink(page, gapStemX, top.top - 60, gapStemX + 120, top.top - 50);     // the beam above
        Ink(page, gapStemX, gapMiddle - 50, gapStemX + 120, gapMiddle - 40); // the beam below
        Ink(page, gapStemX - 1, gapMiddle + 40, gapStemX + 2, bottomOf(drawing.staves[1]));
        for (int t : {0, 1}) {
            const TStaveDrawing& stave = drawing.staves[size_t(t)];
            if (t == 0 || !lowerShowsOneLine)
                Ink(page, doubleX, stave.top, doubleX + bar, bottomOf(stave));
            Ink(page, doubleX + 11, stave.top, doubleX + 11 + bar, bottomOf(stave));
            Ink(page, thinX, stave.top, thinX + bar, bottomOf(stave));
            Ink(page, thickX, stave.top, top.right, bottomOf(stave));
            Ink(page, stemX, stave.top + 10, stemX + 2, stave.top + 80); // a stem down from the second space
            Ink(page, stemX + 2, stave.top + 4, stemX + 24, stave.top + 17); // its head on the right
            // A chord's column from the top line to the bottom line: a stem with a second at each end, the
            // heads on both sides of it.
            Ink(page, chordX, stave.top, chordX + 2, bottomOf(stave));
            Ink(page, chordX - 22, stave.top - 6, chordX, stave.top + 7);
            Ink(page, chordX + 2, stave.top + 4, chordX + 24, stave.top + 17);
            Ink(page, chordX - 22, bottomOf(stave) - 17, chordX, bottomOf(stave) - 4);
            Ink(page, chordX + 2, bottomOf(stave) - 7, chordX + 24, bottomOf(stave) + 6);
        }
        expected.insert(expected.end(), {doubleX, doubleX + 11, thinX, thickX});
        CRecordingNotifier notifier;
        CPageRecognizer recognizer(notifier);
        ASSERT_EQ(Recognise(recognizer, page, 300), 5);
        const TStaveTable& table = *recognizer.GetStaveTable();
        ASSERT_TRUE(table.staves[0].systemWord & StaveSystem::NextInSystem);
        ASSERT_EQ(recognizer.GetBarlines(), 1);
        ASSERT_TRUE(table.staves[1].gapWord & 2) << "the system was verified through its gap";
        for (int t : {0, 1}) {
            SCOPED_TRACE(t);
            const TBarlineTable& barlines = (*recognizer.GetBarLines())[size_t(t)];
            std::vector<int> found;
            for (int i = 1; i <= barlines.Count(); ++i)
                found.push_back(barlines[i].left);
            ASSERT_EQ(found.size(), expected.size());
            for (size_t i = 0; i < expected.size(); ++i)
                EXPECT_NEAR(found[i], expected[i], recognizer.GetUnit()) << i;
            // The double barline is two thin lines, the closing pair a thin and a thick one.
            auto width = [&](int i) { return barlines[i].kind & (BarlineKind::Thin | BarlineKind::Thick); };
            const int n = barlines.Count();
            EXPECT_EQ(width(n - 3), BarlineKind::Thin);
            EXPECT_EQ(width(n - 2), BarlineKind::Thin);
            EXPECT_EQ(width(n - 1), BarlineKind::Thin);
            EXPECT_EQ(width(n), BarlineKind::Thick);
        }
    }
}

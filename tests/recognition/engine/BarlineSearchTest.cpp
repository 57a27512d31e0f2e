// The barline search on generated pages: column intervals, band levels and the barlines of every stave.
#include <cmath>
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
        EXPECT_EQ(kinds[0], BarlineKind::StartBar);
        for (size_t i = 1; i < kinds.size(); ++i)
            EXPECT_TRUE(kinds[i] == BarlineKind::Thin || kinds[i] == BarlineKind::Accepted) << kinds[i];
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

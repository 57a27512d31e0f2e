#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "image/ImageFiles.h"
#include "image/ImagePixels.h"
#include "image/ImageShell.h"
#include "image/PageImage.h"
#include "recognition/engine/PageRecognizer.h"
#include "tests/recognition/engine/HandDrawnPages.h"
#include "tests/recognition/engine/RecordingNotifier.h"
#include "tools/stavepages/StavePageGenerator.h"

namespace {

// Pixels per metre of a resolution in dots per inch, as a scanner header holds it.
int32_t PelsPerMetre(int dpi) {
    return int32_t(std::lround(dpi / 0.0254));
}

// Runs the run-length step over an inked page, as the page driver does; 0 when the page size is refused.
int RecogniseInk(CPageRecognizer& recognizer, const TInkPage& page, int dpi) {
    const std::vector<uint8_t> bits = PackBottomUp(page, true);
    recognizer.SetResolution(PelsPerMetre(dpi), PelsPerMetre(dpi));
    if (!recognizer.SetPageSize(page.width, page.height))
        return 0;
    return recognizer.PrepareRunLengthPage(bits.data());
}

// Draws the page and runs the run-length step over it.
int Recognise(CPageRecognizer& recognizer, const TPageDrawing& drawing) {
    return RecogniseInk(recognizer, DrawStavePage(drawing), drawing.dpi);
}

// Where a drawn point lies on the skewed page (the generator's rotation about the page centre).
std::pair<double, double> OnPage(const TPageDrawing& drawing, double x, double y) {
    const double slope = std::tan(drawing.skewDegrees * 3.14159265358979323846 / 180.0);
    const double cx = drawing.width / 2.0, cy = drawing.height / 2.0;
    return {cx + (x - cx) + (y - cy) * slope, cy + (y - cy) - (x - cx) * slope};
}

// Every drawn stave is found in order, with its spacing and its ends within one unit.
void ExpectStaves(const CPageRecognizer& recognizer, const TPageDrawing& drawing) {
    const TStaveTable* table = recognizer.GetStaveTable();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->staveCount, int(drawing.staves.size()));
    const int unit = recognizer.GetUnit();
    for (size_t i = 0; i < drawing.staves.size(); ++i) {
        SCOPED_TRACE("stave " + std::to_string(i));
        const TStaveDrawing& drawn = drawing.staves[i];
        const TStave& found = table->staves[i];
        EXPECT_NEAR(found.spacing, drawn.spacing, 1);
        const auto leftEnd = OnPage(drawing, drawn.left, drawn.top);
        const auto rightEnd = OnPage(drawing, drawn.right, drawn.top);
        EXPECT_NEAR(found.leftEnd, leftEnd.first, unit);
        EXPECT_NEAR(found.rightEnd, rightEnd.first, unit);
        EXPECT_EQ(found.FirstSection().x, found.leftEnd);
        EXPECT_EQ(found.LastSection().x, found.rightEnd);
        ASSERT_EQ(found.FirstSection().lineCount, drawn.lineCount);
        EXPECT_NEAR(found.FirstSection().y[0], leftEnd.second, drawn.thickness + 1);
        EXPECT_NEAR(found.LastSection().y[0], rightEnd.second, drawn.thickness + 1);
        for (int line = 1; line < drawn.lineCount; ++line)
            EXPECT_NEAR(found.sections[2].y[size_t(line)] - found.sections[2].y[size_t(line - 1)],
                        drawn.spacing, 2);
    }
}

} // namespace

TEST(PageRecognizer, ResolutionAndUnits) {
    CRecordingNotifier notifier;
    CPageRecognizer recognizer(notifier);
    const struct {
        int32_t perMetre;
        int resolution, unit, sixth;
    } cases[] = {{11811, 300, 4, 50}, {0, 300, 4, 50},    {5000, 127, 1, 21},
                 {5040, 128, 2, 21},  {3937, 100, 1, 16}, {-400, 300, 4, 50}};
    for (const auto& c : cases) {
        recognizer.SetResolution(c.perMetre, c.perMetre);
        EXPECT_EQ(recognizer.GetResolution(), c.resolution) << c.perMetre;
        EXPECT_EQ(recognizer.GetUnit(), c.unit) << c.perMetre;
        EXPECT_EQ(recognizer.GetSixth(), c.sixth) << c.perMetre;
    }
    ASSERT_TRUE(recognizer.SetPageSize(2550, 3300));
    EXPECT_EQ(recognizer.GetPageBitmap().bytesPerRow, 320);
    EXPECT_EQ(recognizer.GetPageBitmap().dataSize, 320u * 3300u);
    EXPECT_EQ(recognizer.GetPageBitmap().polarity, 1);
    EXPECT_TRUE(notifier.messages.empty());
}

TEST(PageRecognizer, RectanglesClippedToThePage) {
    CRecordingNotifier notifier;
    CPageRecognizer recognizer(notifier);
    ASSERT_TRUE(recognizer.SetPageSize(100, 50));
    TPixelRect out;
    EXPECT_FALSE(recognizer.ClipToPage(out, TPixelRect{5, 5, 5, 9})); // empty
    EXPECT_TRUE(recognizer.ClipToPage(out, TPixelRect{-5, -5, 200, 20}));
    EXPECT_EQ(out, (TPixelRect{0, 0, 100, 20}));
    EXPECT_FALSE(recognizer.ClipToPage(out, TPixelRect{120, 5, 130, 9})); // nothing left
    TPixelRect rect{10, 10, 20, 20};
    EXPECT_TRUE(recognizer.InflateRect(rect, 5, 5));
    EXPECT_EQ(rect, (TPixelRect{5, 5, 25, 25}));
    EXPECT_FALSE(recognizer.InflateRect(rect, 10, 30));
    EXPECT_EQ(rect, (TPixelRect{0, 0, 35, 50}));
}

TEST(PageRecognizer, PagesBeyondTheRunFormatFailWithAMessage) {
    CRecordingNotifier notifier;
    CPageRecognizer recognizer(notifier);
    recognizer.SetResolution(PelsPerMetre(300), PelsPerMetre(300));
    EXPECT_TRUE(recognizer.SetPageSize(32736, 10));
    EXPECT_TRUE(recognizer.SetPageSize(10, 32767));
    EXPECT_TRUE(notifier.messages.empty());
    for (auto [width, height] :
         {std::pair{32737, 10}, std::pair{40000, 10}, std::pair{10, 32768}, std::pair{0, 5}}) {
        notifier.messages.clear();
        EXPECT_FALSE(recognizer.SetPageSize(width, height));
        ASSERT_EQ(notifier.messages.size(), 1u);
        EXPECT_EQ(notifier.messages[0].textId, RecogString::PageTooLarge);
        EXPECT_EQ(notifier.messages[0].icon, ERecogIcon::Error);
    }
    EXPECT_FALSE(GetRecogMessageText(notifier.messages[0]).empty());
    EXPECT_EQ(GetRecogMessageCaption(notifier.messages[0]), "ERROR");

    // A recogniser without a page finds nothing and fails the page.
    CPageRecognizer fresh(notifier);
    const uint8_t pixels[4] = {};
    EXPECT_EQ(fresh.PrepareRunLengthPage(pixels), 0);
}

TEST(StaffLines, SixStavesAt300DpiWithABrokenLine) {
    TPageDrawing drawing = MakeStavePage(2550, 3300, 300, 6, 20, 3);
    drawing.breaks.push_back(TLineBreak{2, 1, 900, 940}); // a short break, bridged
    drawing.breaks.push_back(TLineBreak{4, 3, 300, 500}); // a long break near the left end
    CRecordingNotifier notifier;
    CPageRecognizer recognizer(notifier);
    EXPECT_EQ(Recognise(recognizer, drawing), 6);
    ExpectStaves(recognizer, drawing);
    EXPECT_EQ(recognizer.GetStaveTable()->pageSkew, 0);
    EXPECT_EQ(recognizer.GetStaveTable()->currentStave, 0);
    EXPECT_NE(recognizer.GetBarLines(), nullptr);
    EXPECT_TRUE(notifier.messages.empty());
}

TEST(StaffLines, SixStavesAt200Dpi) {
    TPageDrawing drawing = MakeStavePage(1700, 2200, 200, 6, 14, 2);
    drawing.breaks.push_back(TLineBreak{1, 2, 500, 520});
    CRecordingNotifier notifier;
    CPageRecognizer recognizer(notifier);
    EXPECT_EQ(Recognise(recognizer, drawing), 6);
    ExpectStaves(recognizer, drawing);
}

// A beam under the middle stave, a little more than half a spacing below its bottom line, is long enough to
// be a long line and close enough to be taken as the stave's sixth line. Dropped again as a sixth line, it
// must not leave its distance in the stave's spacing: with the spacing pulled down by it, the end passes
// missed the top line and cut the other four lines back towards the page middle.
TEST(StaffLines, ABeamUnderAStaveLeavesItsSpacingAndEnds) {
    for (int gap : {6, 8, 9, 10, 11, 12}) {
        SCOPED_TRACE("beam " + std::to_string(gap) + " rows under the stave");
        const TPageDrawing drawing = MakeStavePage(2480, 3508, 300, 3, 17, 2);
        TInkPage page = DrawStavePage(drawing);
        const TStaveDrawing& stave = drawing.staves[1];
        const int below = stave.top + 4 * stave.spacing + stave.thickness + gap;
        for (int y = below; y < below + 6; ++y)
            std::fill_n(page.ink.begin() + ptrdiff_t(y) * page.width + 1040, 400, uint8_t(1));
        CRecordingNotifier notifier;
        CPageRecognizer recognizer(notifier);
        EXPECT_EQ(RecogniseInk(recognizer, page, 300), 3);
        ExpectStaves(recognizer, drawing);
    }
}

// Lines one pixel thick in pieces of 14 pixels that alternate between two rows, as a thin line is left when a
// turned page is turned back by shears: no row alone holds enough of a line to be found or followed, the two
// rows together hold all of it.
TEST(StaffLines, ThinLinesInPiecesOnTwoRows) {
    const TPageDrawing drawing = MakeStavePage(1653, 2339, 200, 6, 15, 1);
    TInkPage page = DrawStavePage(drawing);
    for (const TStaveDrawing& stave : drawing.staves) {
        for (int line = 0; line < stave.lineCount; ++line) {
            const size_t row = size_t(stave.top + line * stave.spacing) * size_t(page.width);
            for (int x = stave.left; x < stave.right; ++x) {
                if ((x / 14) % 2 == 1 && page.ink[row + size_t(x)] != 0) {
                    page.ink[row + size_t(x)] = 0;
                    page.ink[row + size_t(page.width) + size_t(x)] = 1;
                }
            }
        }
    }
    CRecordingNotifier notifier;
    CPageRecognizer recognizer(notifier);
    EXPECT_EQ(RecogniseInk(recognizer, page, 200), 6);
    ExpectStaves(recognizer, drawing);
}

TEST(StaffLines, SkewedHalfADegree) {
    TPageDrawing drawing = MakeStavePage(2550, 3300, 300, 6, 20, 3);
    drawing.skewDegrees = 0.5;
    CRecordingNotifier notifier;
    CPageRecognizer recognizer(notifier);
    EXPECT_EQ(Recognise(recognizer, drawing), 6);
    ExpectStaves(recognizer, drawing);
    // Lines rising to the right: every stave falls in page rows, and the page has a skew to correct.
    for (int i = 0; i < 6; ++i)
        EXPECT_LT(recognizer.GetStaveTable()->staves[size_t(i)].skew, -15);
    EXPECT_LT(recognizer.GetStaveTable()->pageSkew, 0);

    drawing.skewDegrees = -0.5;
    EXPECT_EQ(Recognise(recognizer, drawing), 6);
    ExpectStaves(recognizer, drawing);
    EXPECT_GT(recognizer.GetStaveTable()->pageSkew, 0);
}

TEST(StaffLines, LinesSlantedBeyondAStaveSlopeStartNoStave) {
    TPageDrawing drawing = MakeStavePage(2550, 3300, 300, 4, 20, 3);
    drawing.skewDegrees = 5; // about 89/1024
    CRecordingNotifier notifier;
    CPageRecognizer recognizer(notifier);
    EXPECT_EQ(Recognise(recognizer, drawing), 0);
}

// A stave that ends before the page middle, or starts after it, is found by the search across the column
// that its own lines cross.
TEST(StaffLines, AShortStaveOnEitherSideOfThePageMiddle) {
    struct TCase {
        int left;
        int right;
    };
    for (const TCase& c : {TCase{250, 1150}, TCase{1600, 2350}}) {
        SCOPED_TRACE(std::to_string(c.left) + ".." + std::to_string(c.right));
        TPageDrawing drawing = MakeStavePage(2550, 3300, 300, 1, 20, 3);
        drawing.staves[0].left = c.left;
        drawing.staves[0].right = c.right;
        CRecordingNotifier notifier;
        CPageRecognizer recognizer(notifier);
        EXPECT_EQ(Recognise(recognizer, drawing), 1);
        ExpectStaves(recognizer, drawing);
    }
}

// The search across the page middle misses a system that ends before the middle: the short last system of a
// piece, or an indented short system higher up the page. The second search, across a quarter of the width,
// finds its staves, and the table holds them in their place down the page. On a turned page the short staves
// leave the page skew to the long ones: a stave too short to measure its rise has no say, and a longer one
// is measured by the rise its slope gives over the longest stave.
TEST(StaffLines, AShortSystemLeftOfTheMiddleIsFoundBesideTheLongOnes) {
    struct TCase {
        int firstShort; // the short system's staves are this one and the next
        int left;
        int right;
        double skewDegrees;
    };
    for (const TCase& c : {TCase{4, 212, 752, 0}, TCase{2, 400, 1100, 0}, TCase{4, 212, 752, 0.5},
                           TCase{2, 212, 900, -0.5}, TCase{4, 212, 1100, 0.5}}) {
        SCOPED_TRACE("staves " + std::to_string(c.firstShort) + ", " + std::to_string(c.left) + ".." +
                     std::to_string(c.right) + ", " + std::to_string(c.skewDegrees) + " degrees");
        TPageDrawing drawing = MakeStavePage(2550, 3300, 300, 6, 20, 3);
        drawing.skewDegrees = c.skewDegrees;
        for (int i = c.firstShort; i < c.firstShort + 2; ++i) {
            drawing.staves[size_t(i)].left = c.left;
            drawing.staves[size_t(i)].right = c.right;
        }
        CRecordingNotifier notifier;
        CPageRecognizer recognizer(notifier);
        EXPECT_EQ(Recognise(recognizer, drawing), 6);
        ExpectStaves(recognizer, drawing);
        // Lines rising to the right give a negative page skew, falling ones a positive one.
        const int pageSkew = recognizer.GetStaveTable()->pageSkew;
        EXPECT_EQ(pageSkew<0, c.skewDegrees> 0);
        EXPECT_EQ(pageSkew > 0, c.skewDegrees < 0);
    }
}

// Staves that both searches cross, the long staves of a turned page, whose rows at a quarter of the width lie
// off their rows at the middle, and a short stave alone on its page that the search across its long runs
// found, are stored once.
TEST(StaffLines, StavesCrossingBothSearchColumnsAreStoredOnce) {
    struct TCase {
        int staves;
        int left;
        int right;
        double skewDegrees;
    };
    for (const TCase& c : {TCase{6, 212, 2338, 0.5}, TCase{6, 212, 2338, -0.5}, TCase{1, 212, 752, 0},
                           TCase{1, 250, 1150, 0}}) {
        SCOPED_TRACE(std::to_string(c.staves) + " staves, " + std::to_string(c.left) + ".." +
                     std::to_string(c.right) + ", " + std::to_string(c.skewDegrees) + " degrees");
        TPageDrawing drawing = MakeStavePage(2550, 3300, 300, c.staves, 20, 3);
        drawing.skewDegrees = c.skewDegrees;
        for (TStaveDrawing& stave : drawing.staves) {
            stave.left = c.left;
            stave.right = c.right;
        }
        CRecordingNotifier notifier;
        CPageRecognizer recognizer(notifier);
        EXPECT_EQ(Recognise(recognizer, drawing), c.staves);
        ExpectStaves(recognizer, drawing);
    }
}

// Thin staff lines dotted by a worn scan on a page turned by one and a half degrees: neither the search nor
// the strip estimate holds them, and the skew of the page's ink gives the driver the turn to retry with.
TEST(StaffLines, DottedLinesOnATurnedPageGiveThePageSkew) {
    for (const double degrees : {1.5, -1.5}) {
        SCOPED_TRACE(degrees);
        TPageDrawing drawing = MakeStavePage(2550, 3300, 300, 6, 18, 1);
        drawing.skewDegrees = degrees;
        for (int stave = 0; stave < 6; ++stave) {
            for (int line = 0; line < 5; ++line) {
                for (int x = drawing.staves[0].left; x < drawing.staves[0].right; x += 5)
                    drawing.breaks.push_back(TLineBreak{stave, line, x + 2, x + 5});
            }
        }
        CRecordingNotifier notifier;
        CPageRecognizer recognizer(notifier);
        EXPECT_EQ(Recognise(recognizer, drawing), 0);
        // Lines rising to the right fall in rows: a negative figure, about 1 / tan(1.5 degrees) = 38.
        const int figure = recognizer.GetStaveTable()->pageSkew;
        EXPECT_NEAR(std::abs(figure), 38, 2);
        EXPECT_EQ(figure<0, degrees> 0);
    }
}

TEST(StaffLines, BusyPageWithTextNotesAndNoise) {
    TPageDrawing drawing = MakeStavePage(2550, 3300, 300, 6, 20, 3);
    drawing.text = true;
    drawing.notes = true;
    drawing.noise = 0.002;
    drawing.seed = 11;
    CRecordingNotifier notifier;
    CPageRecognizer recognizer(notifier);
    EXPECT_EQ(Recognise(recognizer, drawing), 6);
    ExpectStaves(recognizer, drawing);
}

// A part name printed left of an indented first stave, as on the first page of a piece. The left-end pass
// walks from the lines' start into the name, where it finds two letter strokes instead of five lines, and
// pulls the lines' first points back into the stave by 16 spacings a round; a line whose own first segment
// was shorter than that had its first point moved past its second, and the stave, its rows read from the
// disordered points, was refused. Every stave is found, with its own ends and rows.
TEST(StaffLines, APartNameBesideAnIndentedStaveKeepsTheStave) {
    constexpr int spacing = 22, top = 600;
    for (int nameRight : {530, 490}) {
        SCOPED_TRACE(nameRight);
        TPageDrawing drawing = MakeStavePage(2550, 1800, 300, 4, spacing, 3);
        for (size_t i = 0; i < drawing.staves.size(); ++i) {
            drawing.staves[i].left = i == 0 ? 546 : 248;
            drawing.staves[i].right = 2385;
            drawing.staves[i].top = top + 300 * int(i);
        }
        TInkPage page = DrawStavePage(drawing);
        // Two words of five letters each: rings a spacing tall about the middle line, leftwards from
        // nameRight.
        int x = nameRight;
        for (int word = 0; word < 2; ++word, x -= 30) {
            for (int letter = 0; letter < 5; ++letter, x -= 22) {
                const int cx = x - 10, cy = top + 2 * spacing + 4;
                for (int y = cy - 11; y <= cy + 11; ++y)
                    for (int c = cx - 8; c <= cx + 8; ++c) {
                        const double outer = std::hypot((c - cx) / 8.0, (y - cy) / 11.0);
                        const double inner = std::hypot((c - cx) / 5.0, (y - cy) / 8.0);
                        if (outer <= 1 && inner > 1)
                            Ink(page, c, y, c + 1, y + 1);
                    }
            }
        }
        CRecordingNotifier notifier;
        CPageRecognizer recognizer(notifier);
        EXPECT_EQ(RecogniseInk(recognizer, page, 300), 4);
        ExpectStaves(recognizer, drawing);
    }
}

TEST(StaffLines, BlackBorderAtTheTopIsPassedOver) {
    TPageDrawing drawing = MakeStavePage(2550, 3300, 300, 5, 20, 3);
    const TInkPage clean = DrawStavePage(drawing);
    TInkPage page = clean;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < page.width; ++x)
            page.ink[size_t(y) * size_t(page.width) + size_t(x)] = 1;
    CRecordingNotifier notifier;
    CPageRecognizer recognizer(notifier);
    EXPECT_EQ(RecogniseInk(recognizer, page, 300), 5);
    ExpectStaves(recognizer, drawing);
}

TEST(StaffLines, ThirtySevenStavesKeepThirtySixAndWarnOnce) {
    TPageDrawing drawing = MakeStavePage(2550, 3900, 300, 37, 12, 2);
    CRecordingNotifier notifier;
    CPageRecognizer recognizer(notifier);
    EXPECT_EQ(Recognise(recognizer, drawing), 36);
    ASSERT_EQ(notifier.messages.size(), 1u);
    const TRecogMessage& warning = notifier.messages[0];
    EXPECT_EQ(warning.textId, RecogString::TooManyStaves);
    EXPECT_EQ(warning.captionId, RecogString::Warning);
    EXPECT_EQ(warning.icon, ERecogIcon::Warning);
    EXPECT_EQ(GetRecogMessageText(warning), "This version recognize up to 36 staves on page.");
    EXPECT_EQ(GetRecogMessageCaption(warning), "WARNING");
    // The first 36 staves, top to bottom.
    const TStaveTable* table = recognizer.GetStaveTable();
    for (int i = 0; i < 36; ++i)
        EXPECT_NEAR(table->staves[size_t(i)].FirstSection().y[0], drawing.staves[size_t(i)].top, 3) << i;
}

TEST(StaffLines, StavesOfFewerLines) {
    // A five-line, a three-line and a one-line stave: the one-line stave has no neighbour lines and is not a
    // stave for this stage; the three-line stave is brought to five lines, two of them one spacing outside.
    TPageDrawing drawing = MakeStavePage(2550, 3300, 300, 3, 20, 3);
    drawing.staves[1].lineCount = 3;
    drawing.staves[2].lineCount = 1;
    CRecordingNotifier notifier;
    CPageRecognizer recognizer(notifier);
    EXPECT_EQ(Recognise(recognizer, drawing), 2);
    const TStaveTable* table = recognizer.GetStaveTable();
    EXPECT_EQ(table->staves[0].FirstSection().lineCount, 5);
    const TStave& three = table->staves[1];
    EXPECT_NEAR(three.spacing, 20, 1);
    const TStaveLines& middle = three.sections[size_t(three.sectionCount / 2)];
    int real = 0;
    for (int line = 0; line < middle.lineCount; ++line) {
        for (int k = 0; k < 3; ++k)
            real += std::abs(middle.y[size_t(line)] - (drawing.staves[1].top + 20 * k)) <= 3 ? 1 : 0;
    }
    EXPECT_EQ(real, 3);
}

TEST(StaffLines, ALineTheSearchMissesComesBackFromTheBandSearch) {
    // The middle line keeps only a piece just right of the page middle: too little black for the search's
    // wide window, enough for the band search's narrower one.
    TPageDrawing drawing = MakeStavePage(2550, 3300, 300, 3, 20, 3);
    const int middle = 2550 / 2, sixth = 50;
    drawing.breaks.push_back(TLineBreak{1, 2, 0, middle + sixth / 4});
    drawing.breaks.push_back(TLineBreak{1, 2, middle + 19 * sixth / 10, 2550});
    CRecordingNotifier notifier;
    CPageRecognizer recognizer(notifier);
    EXPECT_EQ(Recognise(recognizer, drawing), 3);
    const TStave& stave = recognizer.GetStaveTable()->staves[1];
    EXPECT_NEAR(stave.spacing, 20, 1);
    EXPECT_EQ(stave.FirstSection().lineCount, 5);
}

TEST(StaffLines, TheMeanLengthIsTakenAgainOnlyWhenAnEndMoved) {
    TPageDrawing drawing = MakeStavePage(1700, 2200, 200, 2, 14, 2);
    CRecordingNotifier notifier;
    CPageRecognizer recognizer(notifier);
    Recognise(recognizer, drawing);
    TLongLineList list;
    ASSERT_GT(recognizer.FindLongLines(list), 1);
    // The search already found the ends of these clean lines: nothing moves and the mean is not taken.
    list.meanLength = 777;
    recognizer.ExtendLineEnds(list, 3);
    EXPECT_EQ(list.meanLength, 777);
    // A line whose right end falls short moves back out, and the mean becomes the sum of the lengths over
    // the entry count (lines + 1).
    const int16_t rightX = list.Line(2).rightX;
    list.Line(2).rightX = int16_t(rightX - 20);
    recognizer.ExtendLineEnds(list, 1);
    EXPECT_EQ(list.Line(2).rightX, rightX);
    int64_t sum = 0;
    for (int i = 1; i <= list.LineCount(); ++i)
        sum += list.Line(i).Length();
    EXPECT_EQ(list.meanLength, int(sum / list.entryCount));
}

TEST(StaffLines, DoubledLinesAreMergedAndSpacingFound) {
    CRecordingNotifier notifier;
    CPageRecognizer recognizer(notifier);
    recognizer.SetResolution(PelsPerMetre(300), PelsPerMetre(300));
    ASSERT_TRUE(recognizer.SetPageSize(2550, 3300));
    TLongLineList list;
    // Two staves of five lines; the second line of the first stave was seen twice, one row apart.
    int rows[] = {400, 420, 421, 440, 460, 480, 900, 920, 940, 960, 980};
    int n = 0;
    for (int row : rows) {
        TLongLine& line = list.Line(++n);
        line.leftX = 200;
        line.rightX = 2350;
        line.coreLeft = 1100;
        line.coreRight = 1400;
        line.leftRow = line.rightRow = line.coreRow = line.firstRow = int16_t(row);
    }
    list.entryCount = n + 1;
    recognizer.MergeDoubledLines(list);
    EXPECT_EQ(list.LineCount(), 10);
    EXPECT_EQ(list.Line(3).coreRow, 440);
    EXPECT_GT(list.lineGap, 0);
    recognizer.FilterByLineSpacing(list);
    EXPECT_EQ(list.spacing, 20);
    EXPECT_EQ(list.LineCount(), 10);

    // Without enough distances of one size, the spacing stays 0.
    TLongLineList few;
    few.Line(1) = list.Line(1);
    few.Line(2) = list.Line(2);
    few.entryCount = 3;
    recognizer.FilterByLineSpacing(few);
    EXPECT_EQ(few.spacing, 0);
}

TEST(StaveTable, PageSkewNeedsConsistentStaves) {
    // The skew estimate over a stored table; staves rising by less than 16 pixels give no skew.
    TPageDrawing drawing = MakeStavePage(2550, 3300, 300, 6, 20, 3);
    CRecordingNotifier notifier;
    CPageRecognizer recognizer(notifier);
    ASSERT_EQ(Recognise(recognizer, drawing), 6);
    TStaveTable& table = *recognizer.GetStaveTable();
    auto setRise = [&](int stave, int rise) {
        TStave& s = table.staves[size_t(stave)];
        for (int line = 0; line < 5; ++line)
            s.LastSection().y[size_t(line)] = s.FirstSection().y[size_t(line)] + rise;
    };
    for (int i = 0; i < 6; ++i)
        setRise(i, 15);
    EXPECT_EQ(recognizer.EstimatePageSkew(), 0);
    for (int i = 0; i < 6; ++i)
        setRise(i, 20);
    const int length = table.staves[0].rightEnd - table.staves[0].leftEnd;
    EXPECT_EQ(recognizer.EstimatePageSkew(), (10 + length) / 20);
    setRise(0, 0);
    setRise(1, 0); // two flat staves and four rising: no consistent direction
    EXPECT_EQ(recognizer.EstimatePageSkew(), 0);

    // Sections out of order are dropped and the right end follows the last section.
    TStave& stave = table.staves[0];
    const int count = stave.sectionCount;
    stave.sections[2].x = stave.sections[1].x;
    recognizer.DropUnorderedSections();
    EXPECT_EQ(stave.sectionCount, count - 1);
    EXPECT_EQ(stave.rightEnd, stave.LastSection().x);
}

namespace {

// A generated page as the image library holds a recognition job's page: a 1-bit image in the recognisers'
// normal form (set bits are paper) with the scanner's resolution in its header.
PageImage* NormalFormImage(const TPageDrawing& drawing) {
    PageImage* image = NewBilevelImage(drawing.height, drawing.width);
    if (image == nullptr)
        return nullptr;
    const TInkPage page = DrawStavePage(drawing);
    for (int y = 0; y < page.height; ++y) {
        uint8_t* row = GetImageRow(image, y);
        for (int x = 0; x < page.width; ++x)
            if (page.At(x, y))
                row[x >> 3] |= uint8_t(0x80 >> (x & 7));
    }
    Invert(image); // files hold ink as set bits; recognition reads set bits as paper
    SetXPelsPerMeter(image, PelsPerMetre(drawing.dpi));
    SetYPelsPerMeter(image, PelsPerMetre(drawing.dpi));
    return image;
}

} // namespace

TEST(StaffLines, PageImageOfTheImageLibrary) {
    TPageDrawing drawing = MakeStavePage(1700, 2200, 200, 6, 14, 2);
    PageImage* image = NormalFormImage(drawing);
    ASSERT_NE(image, nullptr);
    CRecordingNotifier notifier;
    CPageRecognizer recognizer(notifier);
    ASSERT_TRUE(recognizer.SetPage(*image));
    EXPECT_EQ(recognizer.GetResolution(), 200);
    EXPECT_EQ(recognizer.PrepareRunLengthPage(image->bits), 6);
    ExpectStaves(recognizer, drawing);
    recognizer.ReleasePage();
    EXPECT_EQ(recognizer.GetStaveTable(), nullptr);

    // Only 1-bit pages are recognised.
    PageImage grey;
    ASSERT_EQ(AllocImage(&grey, 20, 20, kImageGrey), 0);
    EXPECT_FALSE(recognizer.SetPage(grey));
    FreeImageData(&grey);
    FreeImage(image);
}

namespace {

// An engraved page from tests/data/recognition, turned into the recognisers' normal form.
struct TEngravedPage {
    explicit TEngravedPage(const char* name) {
        shell = LoadImages(std::filesystem::path(QUILLORA_TEST_DATA) / "recognition" / name, nullptr);
        if (shell != nullptr && shell->count == 1) {
            image = GetShellImage(shell, 0);
            Invert(image); // the file holds ink as set bits
        }
    }
    ~TEngravedPage() { FreeShell(shell); }

    ImageShell* shell = nullptr;
    PageImage* image = nullptr;
};

} // namespace

// Pages engraved once from a music engraver's output at 300 and 200 dpi (Group 4 TIFF): a single-stave melody
// with a title, an indented first stave and words under every stave, and a piano piece of six two-stave
// systems joined by braces. Engraved staff spaces are 20.8 pixels at 300 dpi and 13.9 at 200 dpi; the file
// resolution reads as 297 and 198 dpi through the library's pixels-per-metre factor.
TEST(StaffLines, EngravedMelodyPages) {
    const struct {
        const char* name;
        double spacing;
        int left, indentedLeft, right;
    } pages[] = {{"engraved-melody-300dpi.tif", 20.8, 118, 295, 2432},
                 {"engraved-melody-200dpi.tif", 13.9, 78, 196, 1622}};
    for (const auto& page : pages) {
        SCOPED_TRACE(page.name);
        TEngravedPage engraved(page.name);
        ASSERT_NE(engraved.image, nullptr);
        CRecordingNotifier notifier;
        CPageRecognizer recognizer(notifier);
        ASSERT_TRUE(recognizer.SetPage(*engraved.image));
        ASSERT_EQ(recognizer.PrepareRunLengthPage(engraved.image->bits), 7);
        const TStaveTable& table = *recognizer.GetStaveTable();
        EXPECT_EQ(table.pageSkew, 0);
        const int unit = recognizer.GetUnit();
        for (int i = 0; i < 7; ++i) {
            const TStave& stave = table.staves[size_t(i)];
            EXPECT_NEAR(stave.spacing, page.spacing, 2) << i;
            EXPECT_NEAR(stave.leftEnd, i == 0 ? page.indentedLeft : page.left, unit) << i;
            EXPECT_NEAR(stave.rightEnd, page.right, unit) << i;
            const TStaveLines& lines = stave.sections[size_t(stave.sectionCount / 2)];
            ASSERT_EQ(lines.lineCount, 5);
            for (int k = 1; k < 5; ++k)
                EXPECT_NEAR(lines.y[size_t(k)] - lines.y[size_t(k - 1)], page.spacing, 1.5) << i;
        }
    }
}

TEST(StaffLines, EngravedPianoPage) {
    TEngravedPage engraved("engraved-piano-300dpi.tif");
    ASSERT_NE(engraved.image, nullptr);
    CRecordingNotifier notifier;
    CPageRecognizer recognizer(notifier);
    ASSERT_TRUE(recognizer.SetPage(*engraved.image));
    ASSERT_EQ(recognizer.PrepareRunLengthPage(engraved.image->bits), 12);
    const TStaveTable& table = *recognizer.GetStaveTable();
    for (int i = 0; i < 12; ++i) {
        const TStave& stave = table.staves[size_t(i)];
        EXPECT_NEAR(stave.rightEnd, 2432, recognizer.GetUnit()) << i;
        const TStaveLines& lines = stave.FirstSection();
        ASSERT_EQ(lines.lineCount, 5);
        for (int k = 1; k < 5; ++k)
            EXPECT_NEAR(lines.y[size_t(k)] - lines.y[size_t(k - 1)], 20.8, 1.5) << i;
        if (i > 0) { // staves of a system 187 pixels apart, systems 249
            EXPECT_NEAR(lines.y[0] - table.staves[size_t(i - 1)].FirstSection().y[0], i % 2 ? 187 : 249, 3)
                << i;
        }
    }
}

// Engraved pages of small staves (staff space 16.5 pixels) and of five-line systems: every stave runs from
// the clef's line start to the page's right margin with its own spacing. On the times page a beam close under
// the sixth stave was taken as a sixth line during the candidate walk and pulled the candidate's spacing down
// to 13 pixels; the end passes then looked for the lines at that spacing, missed the top line and cut the
// other four back to the first note, so the stave lost its start. Left ends here are where the lines begin
// after the end refinement (a C clef's thick stroke at the very start stands where the lines begin on two
// pages).
TEST(StaffLines, EngravedStaveStartAndBarlinePagesKeepTheirEnds) {
    const struct {
        const char* name;
        std::vector<int> lefts;
    } pages[] = {
        {"stavestart-times.tif", std::vector<int>(16, 117)},
        {"stavestart-changes.tif", {117, 117, 117, 117, 117, 117, 116, 116, 116, 116, 116}},
        {"stavestart-clefs.tif", {117, 117, 132, 133, 133, 117, 117, 117, 117}},
        {"stavestart-keys-bass.tif", std::vector<int>(15, 117)},
        {"stavestart-keys-clefs.tif", std::vector<int>(9, 133)},
        {"stavestart-keys-treble.tif", std::vector<int>(15, 117)},
        {"barlines-ensemble.tif", std::vector<int>(11, 116)},
        {"barlines-onestave.tif", std::vector<int>(4, 117)},
        {"barlines-piano.tif", std::vector<int>(6, 116)},
    };
    for (const auto& page : pages) {
        SCOPED_TRACE(page.name);
        TEngravedPage engraved(page.name);
        ASSERT_NE(engraved.image, nullptr);
        CRecordingNotifier notifier;
        CPageRecognizer recognizer(notifier);
        ASSERT_TRUE(recognizer.SetPage(*engraved.image));
        ASSERT_EQ(recognizer.PrepareRunLengthPage(engraved.image->bits), int(page.lefts.size()));
        const TStaveTable& table = *recognizer.GetStaveTable();
        const int unit = recognizer.GetUnit();
        for (size_t i = 0; i < page.lefts.size(); ++i) {
            SCOPED_TRACE("stave " + std::to_string(i));
            const TStave& stave = table.staves[i];
            EXPECT_NEAR(stave.leftEnd, page.lefts[i], unit);
            EXPECT_NEAR(stave.rightEnd, 2432, unit);
            // The stave's spacing is that of its own lines (the pages hold staves of two sizes).
            for (int k = 0; k < stave.sectionCount; ++k) {
                const TStaveLines& lines = stave.sections[size_t(k)];
                ASSERT_EQ(lines.lineCount, 5);
                const double spacing = (lines.y[4] - lines.y[0]) / 4.0;
                EXPECT_NEAR(stave.spacing, spacing, 1);
                for (int line = 1; line < 5; ++line)
                    EXPECT_NEAR(lines.y[size_t(line)] - lines.y[size_t(line - 1)], spacing, 1);
            }
        }
    }
}

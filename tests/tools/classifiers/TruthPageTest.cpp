/*
 * Checks how ReadTruthPage turns a page's truth JSON into an STruthPage, first from a stored
 * fixture and then from files the tests write into a TempFolder. Unusable boxes are dropped and
 * counted, while an unusable file fails with an error that names it. The last test moves a
 * synthetic page by a known affine transform and compares the staves read for the degraded image
 * with the same transform worked out in the test, first from the box pairs alone and then with a
 * transform record beside the truth.
 */
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "tools/classifiers/TruthPage.h"

namespace fs = std::filesystem;

namespace {

const fs::path kQualityData = fs::path(QUILLORA_TEST_DATA) / "quality";

// A fresh folder under the test's temporary folder.
fs::path TempFolder(const std::string& name) {
    // The name keeps the tests of one run apart, and the process id keeps apart test programs that
    // run at the same time.
    const fs::path folder =
        fs::temp_directory_path() / ("truthpage-" + name + "-" + std::to_string(::getpid()));
    // Clears what an earlier run under the same process id may have left behind, since a failed
    // ASSERT leaves a test before its own clean-up.
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

void WriteText(const fs::path& file, const std::string& text) {
    // The stream closes when the function returns, so a reader called next finds the whole text.
    std::ofstream out(file, std::ios::binary);
    out << text;
}

TEST(TruthPage, ReadsTheFixturePageSymbolsAndStaves) {
    STruthPage page;
    std::string error;
    // Starts at -1, so the 0 expected below must have been written by the reader.
    int skipped = -1;
    const fs::path file = kQualityData / "fixture-ly-s0000-p1.truth.json";
    ASSERT_TRUE(ReadTruthPage(file, EPageVariant::Clean, page, error, &skipped)) << error;
    EXPECT_EQ(skipped, 0);
    EXPECT_EQ(page.pageId, "fixture-ly-s0000-p1");
    EXPECT_EQ(page.engraver, "lilypond");
    EXPECT_EQ(page.image, kQualityData / "fixture-ly-s0000-p1.clean.tif");
    EXPECT_EQ(page.width, 2480);
    EXPECT_EQ(page.height, 838);
    ASSERT_EQ(page.symbols.size(), 91u);
    EXPECT_EQ(page.symbols[0].kind, "notehead-solid");
    EXPECT_EQ(page.symbols[0].box, (TBox{1535, 421, 24, 20}));
    EXPECT_EQ(page.symbols[0].staff, 0);
    EXPECT_EQ(page.symbols[0].measure, 3);
    // Two systems of one staff each.
    ASSERT_EQ(page.staves.size(), 2u);
    EXPECT_DOUBLE_EQ(page.staves[1].lineY[0], 705.8);
    EXPECT_DOUBLE_EQ(page.staves[1].lineY[4], 776.2);
    EXPECT_DOUBLE_EQ(page.staves[1].left, 178.1);
    // The spacing follows from the outer lines of the staff: (776.2 - 705.8) / 4 = 17.6.
    EXPECT_NEAR(page.staves[1].Spacing(), 17.6, 1e-9);
    EXPECT_EQ(page.staves[1].slope, 0.0);
    // The file numbers staves within their system; the second system's 3/8 sits on the page's staff 1, and
    // its digits take the measure's numerator and denominator.
    std::string timeDigits;
    for (const STruthSymbol& symbol : page.symbols)
        if (symbol.kind == "time-digit")
            timeDigits += std::to_string(symbol.staff) + ":" + symbol.text + " ";
    EXPECT_EQ(timeDigits, "0:6 0:8 0:6 0:8 1:3 1:8 ");

    // Reads into the same page again: the staff count must stay at two, so a read has to replace
    // the earlier contents and not add to them.
    ASSERT_TRUE(ReadTruthPage(file, EPageVariant::Degraded, page, error, &skipped)) << error;
    EXPECT_EQ(page.image, kQualityData / "fixture-ly-s0000-p1.degraded.tif");
    EXPECT_EQ(page.symbols[0].box, (TBox{1523, 418, 25, 21}));
    ASSERT_EQ(page.staves.size(), 2u);
}

TEST(TruthPage, FilesThatAreNoTruthFailWithTheirName) {
    const fs::path folder = TempFolder("bad-files");
    WriteText(folder / "broken.truth.json", "{\"boxes\": {\"clean\": [");
    WriteText(folder / "array.truth.json", "[1, 2]");
    WriteText(folder / "noboxes.truth.json", "{\"width_px\": 10, \"height_px\": 10}");
    WriteText(folder / "nosize.truth.json", "{\"boxes\": {\"clean\": [], \"degraded\": []}}");
    // Holds only the clean list, so its case below asks for the degraded variant to reach the
    // absent one.
    WriteText(folder / "nodegraded.truth.json",
              "{\"width_px\": 10, \"height_px\": 10, \"boxes\": {\"clean\": []}}");
    const struct {
        const char* file;
        EPageVariant variant;
    } cases[] = {
        {"missing.truth.json", EPageVariant::Clean}, {"broken.truth.json", EPageVariant::Clean},
        {"array.truth.json", EPageVariant::Clean},   {"noboxes.truth.json", EPageVariant::Clean},
        {"nosize.truth.json", EPageVariant::Clean},  {"nodegraded.truth.json", EPageVariant::Degraded},
    };
    for (const auto& c : cases) {
        STruthPage page;
        std::string error;
        EXPECT_FALSE(ReadTruthPage(folder / c.file, c.variant, page, error)) << c.file;
        EXPECT_NE(error.find(c.file), std::string::npos) << error;
    }
    fs::remove_all(folder);
}

TEST(TruthPage, MalformedEmptyAndOffPageBoxesAreSkippedAndCounted) {
    const fs::path folder = TempFolder("boxes");
    // Only the first and last entries are usable. The nine between them have three numbers, a
    // fraction, a string, reversed corners, no width, a left edge of -1, a right edge of 101 on a
    // page 100 wide, no kind, and no object at all. The last box ends exactly at 100 and 50 and is
    // kept, as right and bottom edges are exclusive.
    WriteText(folder / "p.truth.json", R"({"width_px": 100, "height_px": 50, "boxes": {"clean": [
        {"kind": "dot", "box": [10, 10, 14, 14], "staff": 0, "measure": 2},
        {"kind": "dot", "box": [10, 10, 14]},
        {"kind": "dot", "box": [10, 10, 14.5, 14]},
        {"kind": "dot", "box": [10, 10, "14", 14]},
        {"kind": "dot", "box": [14, 10, 10, 14]},
        {"kind": "dot", "box": [10, 10, 10, 14]},
        {"kind": "dot", "box": [-1, 10, 4, 14]},
        {"kind": "dot", "box": [90, 40, 101, 50]},
        {"box": [10, 10, 14, 14]},
        "dot",
        {"kind": "number", "box": [0, 40, 100, 50], "staff": null, "text": "12", "role": "tuplet"}
    ], "degraded": []}})");
    STruthPage page;
    std::string error;
    int skipped = 0;
    ASSERT_TRUE(ReadTruthPage(folder / "p.truth.json", EPageVariant::Clean, page, error, &skipped)) << error;
    EXPECT_EQ(skipped, 9);
    ASSERT_EQ(page.symbols.size(), 2u);
    // The file gives two corners, while TBox holds left, top, width and height: 14 - 10 = 4 both
    // ways.
    EXPECT_EQ(page.symbols[0].box, (TBox{10, 10, 4, 4}));
    EXPECT_EQ(page.symbols[0].measure, 2);
    // A null staff reads as -1, which cannot be mistaken for the page's first staff, 0.
    EXPECT_EQ(page.symbols[1].staff, -1);
    EXPECT_EQ(page.symbols[1].text, "12");
    EXPECT_EQ(page.symbols[1].role, "tuplet");
    // The file has no systems, which leaves the staves empty without failing the read.
    EXPECT_TRUE(page.staves.empty());
    fs::remove_all(folder);
}

// A page with one staff and a grid of boxes, its degraded boxes moved by a turn, a scale and a shift the
// way the development set moves them.
std::string TurnedPageTruth(double a, double b, double c, double d, double e, double f) {
    // Both lists grow in step, so the box at an index in one is the moved form of the box at that
    // index in the other.
    std::string clean, degraded;
    for (int row = 0; row < 6; ++row) {
        for (int column = 0; column < 10; ++column) {
            const double x0 = 150 + 200 * column, y0 = 200 + 400 * row, x1 = x0 + 20, y1 = y0 + 16;
            // Start beyond any coordinate of the page, so the first corner replaces all four.
            double left = 1e9, top = 1e9, right = -1e9, bottom = -1e9;
            for (double x : {x0, x1})
                for (double y : {y0, y1}) {
                    // A turned box no longer has upright sides, so the extremes of its four moved
                    // corners give the upright box around it.
                    left = std::min(left, a * x + b * y + c), right = std::max(right, a * x + b * y + c);
                    top = std::min(top, d * x + e * y + f), bottom = std::max(bottom, d * x + e * y + f);
                }
            const std::string separator = clean.empty() ? "" : ", ";
            clean += separator + "{\"kind\": \"dot\", \"box\": [" + std::to_string(int(x0)) + ", " +
                     std::to_string(int(y0)) + ", " + std::to_string(int(x1)) + ", " +
                     std::to_string(int(y1)) + "]}";
            // Left and top are cut down and right and bottom rounded up to whole pixels. With the
            // transform of the test below, the first box moves to about (143.01, 172.18)-(163.38,
            // 188.55) and is written as [143, 172, 164, 189].
            degraded += separator + "{\"kind\": \"dot\", \"box\": [" + std::to_string(int(left)) + ", " +
                        std::to_string(int(top)) + ", " + std::to_string(int(right + 0.999)) + ", " +
                        std::to_string(int(bottom + 0.999)) + "]}";
        }
    }
    return R"({"page_id": "turned", "width_px": 2480, "height_px": 3508,
        "systems": [{"staff_lines": [[1000, 1020, 1040, 1060, 1080]], "staff_x": [[200, 2200]]}],
        "boxes": {"clean": [)" +
           clean + "], \"degraded\": [" + degraded + "]}}";
}

TEST(TruthPage, DegradedStavesMoveWithThePage) {
    // A turn of 0.6 degrees, a scale of 1 %, and a shift.
    const double turn = 0.6 * M_PI / 180, scale = 1.01;
    // A point moves to x' = a*x + b*y + c and y' = d*x + e*y + f; turn and scale alone make e
    // equal a and d equal -b.
    const double a = scale * std::cos(turn), b = -scale * std::sin(turn), d = scale * std::sin(turn);
    const double e = a, c = -6.2, f = -31.4;
    const fs::path folder = TempFolder("turned");
    WriteText(folder / "turned.truth.json", TurnedPageTruth(a, b, c, d, e, f));
    // The staff's middle is (1200, 1040): line 2 moves there exactly, and the lines slope with the turn.
    const double middleY = d * 1200 + e * 1040 + f;
    // Along a level line one step in x moves a point by a across and d down, so the slope is d / a
    // = tan(0.6 degrees), about 0.0105.
    const double slope = d / a;

    // Told from the boxes alone, to within a small part of a pixel.
    STruthPage page;
    std::string error;
    // The folder holds no degradation record yet. This read must come before the record is
    // written, or it would not test the boxes alone.
    ASSERT_TRUE(ReadTruthPage(folder / "turned.truth.json", EPageVariant::Degraded, page, error)) << error;
    ASSERT_EQ(page.staves.size(), 1u);
    EXPECT_NEAR(page.staves[0].lineY[2], middleY, 0.3);
    EXPECT_NEAR(page.staves[0].Spacing(), 20 * e, 0.05);
    EXPECT_NEAR(page.staves[0].slope, slope, 1e-3);
    EXPECT_NEAR(page.staves[0].left, a * 200 + b * 1040 + c, 0.3);
    // Line 0 at the staff's left end.
    EXPECT_NEAR(page.staves[0].LineYAt(0, page.staves[0].left), d * 200 + e * 1000 + f, 0.5);

    // From the degradation record beside the truth, exactly.
    std::ostringstream record;
    // Seventeen digits carry a double through text unchanged. The default six would cut e from
    // 1.0099446 to 1.00994, an error of about 0.005 pixels at y = 1040, far over the 1e-4 allowed
    // below.
    record.precision(17);
    record << "{\"format\": 1, \"transform\": [[" << a << ", " << b << ", " << c << "], [" << d << ", " << e
           << ", " << f << "]]}";
    WriteText(folder / "turned.degraded.json", record.str());
    ASSERT_TRUE(ReadTruthPage(folder / "turned.truth.json", EPageVariant::Degraded, page, error)) << error;
    EXPECT_NEAR(page.staves[0].lineY[2], middleY, 1e-4);
    EXPECT_NEAR(page.staves[0].slope, slope, 1e-6);
    // The clean image keeps the recorded lines.
    ASSERT_TRUE(ReadTruthPage(folder / "turned.truth.json", EPageVariant::Clean, page, error)) << error;
    EXPECT_EQ(page.staves[0].lineY[2], 1040.0);
    fs::remove_all(folder);
}

} // namespace

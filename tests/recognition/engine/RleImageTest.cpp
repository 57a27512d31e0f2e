#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "recognition/engine/Box.h"
#include "recognition/engine/LocSegment.h"
#include "recognition/engine/RleImage.h"
#include "tests/recognition/engine/RecordingNotifier.h"

namespace {

// A small page drawn as text, '#' for ink, packed as the recognisers read it (set bits are paper) or, with
// inkBits, as files hold it (set bits are ink, polarity 0).
class CTestPage {
public:
    explicit CTestPage(const std::vector<std::string>& rows, bool inkBits = false)
        : rle(&bitmap, &sixth, &unit, &notifier) {
        const int width = int(rows.at(0).size()), height = int(rows.size());
        SetPageBitmapSize(bitmap, width, height);
        bitmap.polarity = inkBits ? 0 : 1;
        data.assign(bitmap.dataSize, inkBits ? 0x00 : 0xFF);
        for (int y = 0; y < height; ++y) {
            uint8_t* row = data.data() + size_t(height - 1 - y) * bitmap.bytesPerRow;
            for (int x = 0; x < width; ++x) {
                if (rows[size_t(y)][size_t(x)] == '#')
                    row[x >> 3] ^= uint8_t(0x80 >> (x & 7));
            }
        }
        built = rle.Rebuild(bitmap, data.data());
    }

    TPageBitmap bitmap;
    int sixth = 50;
    int unit = 4;
    CRecordingNotifier notifier;
    std::vector<uint8_t> data;
    CRleImage rle;
    bool built = false;
};

std::vector<std::pair<int, int>> Pairs(const int16_t* record) {
    std::vector<std::pair<int, int>> pairs;
    for (int i = RunRecord::FirstPair; i < RecordLength(record); i += 2)
        pairs.emplace_back(record[i], record[i + 1]);
    return pairs;
}

using TPairs = std::vector<std::pair<int, int>>;

} // namespace

TEST(RleImage, RecordFormatOfWhiteBlackAndMixedRows) {
    CTestPage page({"....................", // white
                    "####################", // black from 0 to the width
                    "..##....###.........", // runs in the middle
                    "#.................##"});
    ASSERT_TRUE(page.built);
    const CRleImage& rle = page.rle;
    const int lineLength = 8 * page.bitmap.bytesPerRow; // 32: the fill bits are part of every row
    ASSERT_EQ(lineLength, 32);

    const int16_t* white = rle.GetRowRecord(0);
    EXPECT_EQ(RecordLength(white), 10);
    EXPECT_EQ(white[RunRecord::PreviousLength], 0);
    EXPECT_EQ(white[RunRecord::BlackTotal], 0);
    EXPECT_EQ(Pairs(white), (TPairs{{lineLength, lineLength}}));
    for (int x : {0, 7, 19}) {
        int start = x, end = -1;
        EXPECT_EQ(rle.GetRowRun(start, end, 0), 1);
        EXPECT_EQ(start, 0);
        EXPECT_EQ(end, 20);
    }

    // The fill bits are white, so the black row ends with a gap and an empty pair.
    const int16_t* black = rle.GetRowRecord(1);
    EXPECT_EQ(black[RunRecord::PreviousLength], 10);
    EXPECT_EQ(black[RunRecord::BlackTotal], 20);
    EXPECT_EQ(Pairs(black), (TPairs{{0, 20}, {lineLength, lineLength}}));

    const int16_t* mixed = rle.GetRowRecord(2);
    EXPECT_EQ(Pairs(mixed), (TPairs{{2, 4}, {8, 11}, {lineLength, lineLength}}));
    EXPECT_EQ(mixed[RunRecord::BlackTotal], 5);
    int x = 9, end = 0;
    EXPECT_EQ(rle.GetRowRun(x, end, 2), 0);
    EXPECT_EQ(x, 8);
    EXPECT_EQ(end, 11);
    x = 5;
    EXPECT_EQ(rle.GetRowRun(x, end, 2), 1);
    EXPECT_EQ(x, 4);
    EXPECT_EQ(end, 8);
    x = 0;
    EXPECT_EQ(rle.GetRowRun(x, end, 2), 1); // the gap before the first run
    EXPECT_EQ(x, 0);
    EXPECT_EQ(end, 2);
    x = 15;
    EXPECT_EQ(rle.GetRowRun(x, end, 2), 1); // the last gap reaches the width
    EXPECT_EQ(x, 11);
    EXPECT_EQ(end, 20);

    // Outside the page: empty gap results.
    for (int y : {-1, 4}) {
        x = 3;
        EXPECT_EQ(rle.GetRowRun(x, end, y), 1);
        EXPECT_EQ(x, 0);
        EXPECT_EQ(end, 0);
    }
    x = -2;
    EXPECT_EQ(rle.GetRowRun(x, end, 2), 1);
    EXPECT_EQ(x, 0);
    x = 20;
    EXPECT_EQ(rle.GetRowRun(x, end, 2), 1);
    EXPECT_EQ(x, 20);
    EXPECT_EQ(end, 20);

    // Columns: column 0 is black in rows 1 and 3.
    EXPECT_EQ(Pairs(rle.GetColumnRecord(0)), (TPairs{{1, 2}, {3, 4}}));
    EXPECT_EQ(rle.GetColumnRecord(0)[RunRecord::BlackTotal], 2);
    int y = 0;
    EXPECT_EQ(rle.GetColumnRun(19, y = 3, end), 0);
    EXPECT_EQ(y, 3);
    EXPECT_EQ(end, 4);
    EXPECT_EQ(rle.GetColumnRecord(20), nullptr);
}

TEST(RleImage, BlackFillBitsCountAndLookupsClampToTheWidth) {
    // Ink bits with polarity 0; the last row's fill bits are black, so the row ends black at the full length.
    CTestPage page({"..........", "##########"}, true);
    page.data[0] = page.data[1] = page.data[2] = page.data[3] =
        0xFF; // bottom row (first in memory), fill too
    ASSERT_TRUE(page.rle.Rebuild(page.bitmap, page.data.data()));
    const int16_t* row = page.rle.GetRowRecord(1);
    EXPECT_EQ(Pairs(row), (TPairs{{0, 32}}));
    EXPECT_EQ(row[RunRecord::BlackTotal], 32);
    int x = 4, end = 0;
    EXPECT_EQ(page.rle.GetRowRun(x, end, 1), 0);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(end, 10);
    // The fill columns beyond the width are in the column table too, but not reachable by lookups.
    EXPECT_EQ(page.rle.GetColumnRecord(10), nullptr);
}

TEST(RleImage, IndexReachesEveryRowAndColumn) {
    // 40 rows and 40 columns: row y holds one black pixel at column y.
    std::vector<std::string> rows(40, std::string(40, '.'));
    for (int y = 0; y < 40; ++y)
        rows[size_t(y)][size_t(y)] = '#';
    CTestPage page(rows);
    for (int y : {0, 15, 16, 31, 32, 39}) {
        EXPECT_EQ(Pairs(page.rle.GetRowRecord(y)).front(), std::make_pair(y, y + 1)) << y;
        EXPECT_EQ(Pairs(page.rle.GetColumnRecord(y)).front(), std::make_pair(y, y + 1)) << y;
    }
}

TEST(RleImage, TablesAgreeWithThePixelsOfARandomPage) {
    // A random page: every count and run lookup is checked against the pixels.
    std::mt19937 random(7);
    const int width = 77, height = 53;
    std::vector<std::string> rows(size_t(height), std::string(size_t(width), '.'));
    for (auto& row : rows)
        for (char& c : row)
            c = (random() % 3 == 0) ? '#' : '.';
    for (int x = 10; x < 60; ++x)
        rows[20][size_t(x)] = '#'; // a long run too
    CTestPage page(rows);
    ASSERT_TRUE(page.built);
    auto ink = [&](int x, int y) { return rows[size_t(y)][size_t(x)] == '#'; };
    for (int trial = 0; trial < 400; ++trial) {
        const int y = int(random() % height), a = int(random() % (width + 10)) - 5,
                  b = int(random() % (width + 10)) - 5;
        int expected = 0;
        for (int x = std::max(a, 0); x < std::min(b, width); ++x)
            expected += ink(x, y);
        EXPECT_EQ(CRleImage::CountRecordBlack(a, b, page.rle.GetRowRecord(y)), expected);
        // The black before ascending positions (some off the row, one repeated) from one walk.
        std::array<int, 4> ys = {a, b, int(random() % (width + 10)) - 5, b};
        std::sort(ys.begin(), ys.end());
        std::array<int, 4> before{};
        CRleImage::CountRecordBlackBefore(page.rle.GetRowRecord(y), ys, before);
        for (size_t k = 0; k < ys.size(); ++k) {
            int inkBefore = 0;
            for (int x = 0; x < std::min(ys[k], width); ++x)
                inkBefore += ink(x, y);
            EXPECT_EQ(before[k], inkBefore) << ys[k];
        }

        const int x = int(random() % width);
        int start = x, end = 0;
        const int gap = page.rle.GetRowRun(start, end, y);
        EXPECT_EQ(gap, ink(x, y) ? 0 : 1);
        EXPECT_LE(start, x);
        EXPECT_GT(end, x);
        for (int k = start; k < end; ++k)
            EXPECT_EQ(ink(k, y), !gap);
        if (start > 0) {
            EXPECT_EQ(ink(start - 1, y), bool(gap));
        }
        if (end < width) {
            EXPECT_EQ(ink(end, y), bool(gap));
        }

        int top = y, bottom = 0;
        const int columnGap = page.rle.GetColumnRun(x, top, bottom);
        EXPECT_EQ(columnGap, ink(x, y) ? 0 : 1);
        for (int k = top; k < bottom; ++k)
            EXPECT_EQ(ink(x, k), !columnGap);
    }
    for (int y = 0; y < height; ++y) {
        int total = 0;
        for (int x = 0; x < width; ++x)
            total += ink(x, y);
        EXPECT_EQ(page.rle.GetRowRecord(y)[RunRecord::BlackTotal], total);
    }
    std::array<int, 2> before = {-1, -1};
    CRleImage::CountRecordBlackBefore(nullptr, std::array<int, 2>{3, 9}, before);
    EXPECT_EQ(before, (std::array<int, 2>{0, 0}));
    // Both polarities give the same tables.
    CTestPage inverse(rows, true);
    EXPECT_EQ(inverse.rle.GetRowTable(), page.rle.GetRowTable());
    EXPECT_EQ(inverse.rle.GetColumnTable(), page.rle.GetColumnTable());
}

TEST(RleImage, LongPaperAndInkStretchesGiveTheirRuns) {
    // Rows 200 pixels wide (25 bytes): stretches of a whole 64-pixel word of paper or ink next to runs that
    // start or end inside a word, at its edges and at the row's end.
    const int width = 200;
    auto row = [&](std::initializer_list<std::pair<int, int>> runs) {
        std::string text(size_t(width), '.');
        for (const auto& [start, end] : runs)
            for (int x = start; x < end; ++x)
                text[size_t(x)] = '#';
        return text;
    };
    const std::vector<std::string> rows = {row({}),
                                           row({{0, width}}),
                                           row({{64, 128}}),
                                           row({{0, 130}}),
                                           row({{3, 64}, {100, 101}}),
                                           row({{63, 65}, {127, 192}}),
                                           row({{130, width}}),
                                           row({{0, 64}, {128, 192}})};
    CTestPage page(rows);
    ASSERT_TRUE(page.built);
    const int lineLength = 8 * page.bitmap.bytesPerRow;
    for (size_t y = 0; y < rows.size(); ++y) {
        TPairs expected;
        int total = 0;
        for (int x = 0; x < width; ++x) {
            if (rows[y][size_t(x)] != '#')
                continue;
            ++total;
            if (expected.empty() || expected.back().second != x)
                expected.emplace_back(x, x + 1);
            else
                ++expected.back().second;
        }
        // A row that ends white (the fill bits past the width are paper) closes with an empty pair at the
        // line's length.
        if (expected.empty() || expected.back().second < lineLength)
            expected.emplace_back(lineLength, lineLength);
        EXPECT_EQ(Pairs(page.rle.GetRowRecord(int(y))), expected) << y;
        EXPECT_EQ(page.rle.GetRowRecord(int(y))[RunRecord::BlackTotal], total) << y;
    }
    CTestPage inverse(rows, true);
    EXPECT_EQ(inverse.rle.GetRowTable(), page.rle.GetRowTable());
    EXPECT_EQ(inverse.rle.GetColumnTable(), page.rle.GetColumnTable());
}

TEST(RleImage, ProjectionsRefuseBoxesOutsideThePage) {
    CTestPage page({"..........", ".####.....", ".####.....", "..........", "......###."});
    std::vector<int16_t> buffer(64, -1);
    int min = -1, max = -1, mean = -1, total = -1;
    TShortRect box;
    box.Set(0, 0, 10, 5); // right = width and bottom = height: accepted
    EXPECT_EQ(page.rle.GetRowProjection(box, min, max, mean, buffer), 4);
    EXPECT_EQ(min, 0);
    EXPECT_EQ(max, 4);
    EXPECT_EQ(mean, 2); // (11 + 2) / 5
    EXPECT_EQ(buffer[4], 3);
    EXPECT_EQ(page.rle.GetColumnProjection(box, min, max, mean, buffer, &total), 2);
    EXPECT_EQ(total, 11);
    for (TShortRect outside : {TShortRect{0, 0, 11, 5}, TShortRect{0, 0, 10, 6}, TShortRect{-1, 0, 5, 5},
                               TShortRect{0, -1, 5, 5}, TShortRect{3, 0, 3, 5}}) {
        EXPECT_EQ(page.rle.GetRowProjection(outside, min, max, mean, buffer), 0);
        EXPECT_EQ(min + max + mean, 0);
        EXPECT_EQ(page.rle.GetColumnProjection(outside, min, max, mean, buffer, &total), 0);
        EXPECT_EQ(min + max + mean + total, 0);
    }
    // A buffer too small for the box is refused the same way.
    EXPECT_EQ(page.rle.GetRowProjection(box, min, max, mean, std::span<int16_t>(buffer.data(), 4)), 0);

    // A box in white: all zero, and CountBlack gives 0.
    box.Set(6, 0, 10, 3);
    EXPECT_EQ(page.rle.GetRowProjection(box, min, max, mean, buffer), 0);
    EXPECT_EQ(min + max + mean, 0);
    EXPECT_EQ(page.rle.CountBlack(TBox{6, 0, 4, 3}, buffer), 0);
    // Wide boxes count by rows, tall ones by columns, with the same result.
    EXPECT_EQ(page.rle.CountBlack(TBox{0, 0, 10, 3}, buffer), 8);
    EXPECT_EQ(page.rle.CountBlack(TBox{1, 0, 2, 5}, buffer), 4);
    EXPECT_EQ(page.rle.CountBlackByColumns(TBox{0, 0, 10, 5}, buffer), 11);
}

TEST(RleImage, CountsAlongASegment) {
    std::vector<std::string> rows(12, std::string(30, '.'));
    for (int x = 0; x < 30; ++x) // a line falling by one row every ten columns
        rows[size_t(2 + x / 10)][size_t(x)] = rows[size_t(3 + x / 10)][size_t(x)] = '#';
    CTestPage page(rows);
    std::vector<int16_t> buffer(40);
    TLocSegment segment;
    segment.Set(0, 2, 29, 4, 2);
    // The band follows the digital line, which steps at other columns than the drawn line.
    std::vector<int> line(30);
    TraceDigitalLine(0, 2, 29, 4, line, 0);
    int expected = 0;
    for (int x = 0; x < 30; ++x)
        for (int y = line[size_t(x)]; y < line[size_t(x)] + 2; ++y)
            expected += rows[size_t(y)][size_t(x)] == '#';
    EXPECT_GT(expected, 50);
    EXPECT_EQ(page.rle.CountBlackAlongSegment(segment, buffer), expected);
    EXPECT_EQ(buffer[0], 2);
    segment.Set(0, 0, 10000, 0, 2);
    std::vector<int16_t> big(10001);
    EXPECT_EQ(page.rle.CountBlackAlongSegment(segment, big), -1);

    std::vector<int> ys(5, -1);
    EXPECT_EQ(TraceDigitalLine(0, 0, 4, 8, ys, 0), 8);
    EXPECT_EQ(ys[0], 0);
    EXPECT_EQ(ys[2], 4);
    EXPECT_EQ(ys[4], 8);
}

TEST(RleImage, RunListings) {
    CTestPage page({"##..###...#.....", "................", "..#.............", "..#.............",
                    "................", "..#............."});
    TRunInterval out[8];
    int count = 8;
    const TRunInterval intervals[] = {{0, 3}, {2, 12}};
    EXPECT_EQ(page.rle.ListRowRuns(intervals, 0, out, count, 0), 1);
    ASSERT_EQ(count, 3); // the run met by both intervals is listed once
    EXPECT_EQ(out[0], (TRunInterval{0, 1}));
    EXPECT_EQ(out[1], (TRunInterval{4, 6}));
    EXPECT_EQ(out[2], (TRunInterval{10, 10}));
    count = 2;
    EXPECT_EQ(page.rle.ListRowRuns(intervals, 0, out, count, 0), 0); // full
    EXPECT_EQ(count, 2);
    count = 8;
    EXPECT_EQ(page.rle.ListRowRuns(intervals, 0, out, count, 1), 1);
    EXPECT_EQ(out[0], (TRunInterval{2, 3}));

    std::vector<TRunInterval> columnRuns;
    const TRunInterval rowIntervals[] = {{1, 4}};
    page.rle.CollectColumnRuns(rowIntervals, 2, columnRuns, TBox{}, 0, false);
    EXPECT_EQ(columnRuns, (std::vector<TRunInterval>{{2, 3}}));
    columnRuns.clear();
    page.rle.CollectColumnRuns(rowIntervals, 2, columnRuns, TBox{}, 0, true);
    EXPECT_EQ(columnRuns, (std::vector<TRunInterval>{{2, 3}, {5, 5}}));
    columnRuns.clear();
    page.rle.CollectColumnRuns(rowIntervals, 2, columnRuns, TBox{0, 3, 16, 3}, 0, true);
    EXPECT_EQ(columnRuns, (std::vector<TRunInterval>{{3, 3}, {5, 5}}));
}

TEST(RleImage, LevelsHistogramsAndFits) {
    CTestPage page({"....", "...."});
    TShortRect box;
    box.Set(0, 0, 4, 3);
    const int16_t profile[] = {0, 2, 3, 1};
    int16_t levels[3] = {9, 9, 9};
    EXPECT_EQ(page.rle.CountLevels(box, 0, 4, profile, levels), 0);
    EXPECT_EQ(levels[0], 4);
    EXPECT_EQ(levels[1], 3);
    EXPECT_EQ(levels[2], 2);

    THistogramRecord histogram;
    box.Set(0, 0, 6, 5);
    const int16_t values[] = {2, 2, 3, 4, 4, 4};
    EXPECT_EQ(BuildValueHistogram(box, values, histogram), 3);
    EXPECT_EQ(histogram.counts[2], 2);
    histogram.reference = 4000; // a limit beyond any value: no peak can be placed
    EXPECT_EQ(FindHistogramPeak(histogram), 4087);
    // A reference count below 8 never lowers the threshold: the candidate steps down from 4095 to the limit.
    histogram.reference = 3;
    histogram.referenceCount = 4;
    EXPECT_EQ(FindHistogramPeak(histogram), 3);

    // Counts 1 2 3 14 13 15 4 1 for the values 2 .. 9, reference count 16 (threshold 12 lowered by 2 a
    // pass while it is at least 8). Pass 1 (above 10): values 5 to 7, the highest after the first is 7.
    // Pass 2 (above 8): 7 again, so it steps down to 6. Pass 3 (above 6): 7. Then the threshold is spent.
    histogram.counts = {0, 0, 1, 2, 3, 14, 13, 15, 4, 1};
    histogram.referenceCount = 16;
    for (auto [reference, peak] : {std::pair{4, 7}, std::pair{5, 6}, std::pair{6, 7}, std::pair{7, 7}}) {
        histogram.reference = reference; // limit: reference + reference / 4
        EXPECT_EQ(FindHistogramPeak(histogram), peak) << reference;
    }

    float slope = 0, intercept = 0, residual = -1;
    const int16_t zeroFirst[] = {5, 0, 3, 4, 5, 6};
    EXPECT_EQ(page.rle.FitLine(zeroFirst, 6, slope, intercept, residual), 0);
    // The points (i, 2i + 1) for i = 1 .. 8; n = 9 stands in for the point count in the sums, so the fit
    // is slope 1116/540 and intercept 336/540 rather than 2 and 1.
    const int16_t line[] = {0, 3, 5, 7, 9, 11, 13, 15, 17, 0};
    EXPECT_EQ(page.rle.FitLine(line, 10, slope, intercept, residual), 9);
    EXPECT_NEAR(slope, 1116.0 / 540.0, 1e-5);
    EXPECT_NEAR(intercept, 336.0 / 540.0, 1e-5);
    EXPECT_NEAR(residual, 0.0261180, 1e-5);
    float a = 0, b = 0, c = 0;
    EXPECT_EQ(page.rle.FitQuadratic(line, 10, a, b, c, residual), 9);
    EXPECT_NEAR(a, -1.0 / 33.0, 1e-4);
    EXPECT_NEAR(b, 2.3090909, 1e-3);
    EXPECT_NEAR(c, 0.3393939, 1e-3);
    EXPECT_NEAR(residual, 0.0249117, 1e-4);
}

TEST(RleImage, GrowAndTraceBoxes) {
    CTestPage page({"..............", "...######.....", "...######.....", "..............", "......#.......",
                    "......#.......", "..............", "......#.......", "......##......", ".......#......",
                    ".......#......", ".......#......"});
    page.sixth = 4;
    page.unit = 1;
    TShortRect box;
    box.Set(4, 1, 5, 2);
    EXPECT_EQ(page.rle.GrowBoxToLimit(box, 100), 1);
    EXPECT_EQ(box.left, 3); // a column is tested one past the right edge, so the last black column stays out
    EXPECT_EQ(box.right, 8);
    EXPECT_EQ(box.top, 1);
    EXPECT_EQ(box.bottom, 2);

    box.Set(5, 4, 8, 8);
    int topX = 0, topY = 0, bottomX = 0, bottomY = 0;
    EXPECT_EQ(page.rle.TraceVerticalLine(box, 2, topX, topY, bottomX, bottomY), 1);
    EXPECT_EQ(topX, 6);
    EXPECT_EQ(topY, 1);    // one-row gaps are bridged: up into the block, down at row 6
    EXPECT_EQ(bottomX, 7); // and the line is followed into the next column
    EXPECT_EQ(bottomY, 12);
}

TEST(RleImage, ClipsRectanglesToThePage) {
    CTestPage page({"....", "...."});
    TShortRect rect;
    rect.Set(-3, -1, 9, 7);
    page.rle.ClipShortRectToPage(rect);
    EXPECT_EQ(rect, (TShortRect{0, 0, 4, 2}));
    TPixelRect wide{-100, 1, 100000, 1};
    page.rle.ClipRectToPage(wide);
    EXPECT_EQ(wide, (TPixelRect{0, 1, 4, 1}));
}

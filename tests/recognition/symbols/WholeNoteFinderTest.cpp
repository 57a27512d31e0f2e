#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "recognition/classifiers/Sagacor.h"
#include "recognition/classifiers/SagacorImage.h"
#include "recognition/engine/StaveTable.h"
#include "recognition/symbols/BoxMoments.h"
#include "recognition/symbols/SymbolFeatureExtractor.h"
#include "tests/recognition/classifiers/NetTestTables.h"
#include "tests/recognition/notes/DrawnRlePage.h"
#include "tests/recognition/notes/DrawnStavePage.h"

// Reaches the finder's steps before the net and its measures, and answers the ledger-line count itself.
class CWholeNoteFinderProbe : public CSymbolFeatureExtractor {
public:
    using CSymbolFeatureExtractor::CollectHeads;
    using CSymbolFeatureExtractor::CSymbolFeatureExtractor;

    int CountLedgerLines(int, const TPixelRect&) const override { return ledgers; }
    bool SetStave(int stave) { return CSymbolFeatureExtractor::SetStave(stave); }
    bool TryHead(const TPixelRect& box) { return CSymbolFeatureExtractor::TryHead(box); }
    int Position() const { return m_position; }
    bool LineThrough() const { return m_lineThrough; }

    // Measures that pass every limit of a head without a line at spacing 100; each case changes some.
    void SetMeasures(bool lineThrough, int width, double phi1, double sqrtPhi2) {
        m_spacing = 100;
        m_position = 131;
        m_strokes = 2;
        m_counterHeight = 70;
        m_counterWidth = 60;
        m_riseRatio = 0.1;
        m_meanCounterWidth = 40;
        m_headHeight = 100;
        m_lineThrough = lineThrough;
        m_headWidth = int16_t(width);
        m_phi1 = phi1;
        m_sqrtPhi2 = sqrtPhi2;
    }
    bool PassesMeasures() const { return CSymbolFeatureExtractor::PassesMeasures(); }

    int ledgers = 0;
};

namespace {

// The drawn stave page (spacing 20, lines two rows thick at y 100, 120, ..., 180) with its stave table.
struct TWholeNotePage : TDrawnStavePage {
    TWholeNotePage() : TDrawnStavePage(420, 320, 100) {
        table.staves[0] = stave;
        table.staveCount = 1;
    }
    // A whole note centred on (cx, cy): a level oval 1.7 spacings wide and one high, its counter tilted down
    // to the right.
    void WholeNote(double cx, double cy) {
        for (int y = 0; y < ink.height; ++y)
            for (int x = 0; x < ink.width; ++x) {
                const double dx = x + 0.5 - cx, dy = cy - (y + 0.5);
                const double c = std::cos(-0.6), s = std::sin(-0.6);
                const double u = dx * c + dy * s, v = -dx * s + dy * c;
                if ((dx * dx) / (17 * 17) + (dy * dy) / (10 * 10) <= 1.0 &&
                    (u * u) / (10 * 10) + (v * v) / (6.5 * 6.5) >= 1.0)
                    ink.ink[size_t(y) * size_t(ink.width) + size_t(x)] = 1;
            }
    }
    CWholeNoteFinderProbe Finder() {
        return CWholeNoteFinderProbe(hub, *hub.GetRleImage(), nullptr, table, {});
    }

    TStaveTable table;
};

TBox BoxAround(int cx, int cy) {
    return TBox{cx - 20, cy - 13, 40, 26};
}

constexpr int kWholeNotesNet = 20; // the whole-note net's index in the classifier library

} // namespace

TEST(WholeNoteFinder, FindsOneHeadOnEachPositionWithItsCode) {
    // In two spaces, on the middle line (crossed by it) and on a ledger line two steps below the stave; the
    // search for a chord's other heads beside it finds nothing more.
    struct TCase {
        int cx, cy;
        int position;
        bool crossed;
    };
    const TCase cases[] = {
        {60, 150, 131, false}, {130, 131, 133, false}, {200, 141, 132, true}, {270, 201, 126, true}};
    TWholeNotePage p;
    for (const TCase& c : cases)
        p.WholeNote(c.cx, c.cy);
    p.Fill(240, 200, 300, 202); // the ledger line
    p.Build();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.position);
        CWholeNoteFinderProbe finder = p.Finder();
        finder.ledgers = 1;
        ASSERT_TRUE(finder.CollectHeads(BoxAround(c.cx, c.cy), 0));
        ASSERT_EQ(finder.GetHeadCount(), 1);
        const TWholeHead& head = finder.GetHeads()[0];
        EXPECT_EQ(head.position, c.position);
        EXPECT_EQ(finder.LineThrough(), c.crossed);
        EXPECT_NEAR((head.box.left + head.box.right) / 2.0, c.cx, 2);
        EXPECT_NEAR(head.box.Width(), 32, 2);
        EXPECT_EQ(finder.GetAcceptedCount(), 1);
    }
}

TEST(WholeNoteFinder, FindsTheOtherHeadOfASecond) {
    // A chord of a second: the head on the line stands right of the one in the space, half a head higher,
    // outside the candidate box that holds the first.
    TWholeNotePage p;
    p.WholeNote(100, 150);
    p.WholeNote(135, 141);
    p.Build();
    CWholeNoteFinderProbe finder = p.Finder();
    ASSERT_TRUE(finder.CollectHeads(BoxAround(100, 150), 0));
    std::vector<int> positions;
    for (const TWholeHead& head : finder.GetHeads())
        positions.push_back(head.position);
    std::sort(positions.begin(), positions.end());
    EXPECT_EQ(positions, (std::vector<int>{131, 132}));
}

TEST(WholeNoteFinder, RefusesStavesItCannotJudge) {
    // Index 35 is the last a box may name; 36 and beyond, negative ones, a stave without a spacing and one
    // whose spacing exceeds the page are refused before the head list is touched.
    TWholeNotePage p;
    p.WholeNote(100, 150);
    p.Build();
    p.table.staves[35] = p.stave;
    p.table.staves[2] = p.stave;
    p.table.staves[2].spacing = INT32_MAX;
    for (const auto& [stave, taken] : {std::pair{35, true}, std::pair{36, false}, std::pair{100, false},
                                       std::pair{-1, false}, std::pair{1, false}, std::pair{2, false}}) {
        SCOPED_TRACE(stave);
        CWholeNoteFinderProbe finder = p.Finder();
        finder.AddHead({1, 2, 3, 4}, 140);
        EXPECT_EQ(finder.CollectHeads(BoxAround(100, 150), stave), taken);
        EXPECT_EQ(finder.GetHeadCount(), 1);
        if (!taken) {
            EXPECT_EQ(finder.GetHeads()[0].position, 140);
        }
    }
}

TEST(WholeNoteFinder, ListsEachPositionOnceAndTenHeadsAtMost) {
    TWholeNotePage p;
    p.WholeNote(100, 150);
    p.Build();
    const TPixelRect box{80, 137, 120, 163};
    CWholeNoteFinderProbe finder = p.Finder();
    ASSERT_TRUE(finder.SetStave(0));
    finder.AddHead({0, 0, 10, 10}, 131);
    EXPECT_FALSE(finder.TryHead(box)); // position 131 is listed already
    finder.ClearHeads();
    for (int k = 0; k < 10; ++k)
        finder.AddHead({0, 0, 10, 10}, 100 + k);
    // An eleventh head is judged and counted into the mean size, but not listed.
    EXPECT_TRUE(finder.TryHead(box));
    EXPECT_EQ(finder.GetHeadCount(), 10);
    EXPECT_EQ(finder.GetAcceptedCount(), 1);
    finder.AddHead({0, 0, 10, 10}, 120);
    EXPECT_EQ(finder.GetHeadCount(), 10);
    EXPECT_EQ(finder.GetHeads().back().position, 109);
}

TEST(WholeNoteFinder, WidthAndMomentLimitsDependOnTheLineThroughTheHead) {
    // Spacing 100: a crossed head must be wider than 1.29 spacings, a free one wider than 1.32; the moment
    // ranges differ, and a crossed head's wider second range needs a head listed already.
    struct TCase {
        bool crossed;
        int width;
        double phi1, sqrtPhi2;
        bool listed;
        bool passes;
    };
    const TCase cases[] = {
        {true, 129, 0.33, 0.1, false, false},   {true, 130, 0.33, 0.1, false, true},
        {false, 130, 0.33, 0.1, false, false},  {false, 132, 0.33, 0.1, false, false},
        {false, 133, 0.33, 0.1, false, true},   {false, 251, 0.33, 0.1, false, false},
        {false, 150, 0.30, 0.1, false, false},  {true, 150, 0.30, 0.1, false, true},
        {false, 150, 0.40, 0.1, false, true},   {true, 150, 0.40, 0.1, false, false},
        {false, 150, 0.33, 0.21, false, true},  {true, 150, 0.33, 0.21, false, false},
        {true, 150, 0.33, 0.21, true, true},    {true, 150, 0.33, 0.232, true, false},
        {false, 150, 0.33, 0.232, false, true}, {false, 150, 0.33, 0.24, false, false},
        {true, 150, 0.33, 0.05, false, false},  {false, 150, 0.33, 0.05, false, true},
    };
    TWholeNotePage p;
    p.Build();
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.crossed << " " << c.width << " " << c.phi1 << " " << c.sqrtPhi2 << " " << c.listed);
        CWholeNoteFinderProbe finder = p.Finder();
        if (c.listed)
            finder.AddHead({0, 0, 10, 10}, 140);
        finder.SetMeasures(c.crossed, c.width, c.phi1, c.sqrtPhi2);
        EXPECT_EQ(finder.PassesMeasures(), c.passes);
    }
}

TEST(WholeNoteFinder, AHeadBeyondTheStaveNeedsItsLedgerLines) {
    // Two steps below the stave exactly one ledger line must be found; the space just below needs none.
    TWholeNotePage p;
    p.WholeNote(100, 201);
    p.Fill(70, 200, 130, 202);
    p.WholeNote(200, 191);
    p.Build();
    for (const auto& [cx, cy, ledgers, taken] :
         {std::tuple{100, 201, 0, false}, std::tuple{100, 201, 1, true}, std::tuple{100, 201, 2, false},
          std::tuple{200, 191, 0, true}, std::tuple{200, 191, 3, true}}) {
        SCOPED_TRACE(testing::Message() << cx << " " << ledgers);
        CWholeNoteFinderProbe finder = p.Finder();
        finder.ledgers = ledgers;
        ASSERT_TRUE(finder.CollectHeads(BoxAround(cx, cy), 0));
        EXPECT_EQ(finder.GetHeadCount(), taken ? 1 : 0);
    }
}

TEST(WholeNoteFinder, TheWholeNoteNetConfirmsEveryHead) {
    TWholeNotePage p;
    p.WholeNote(100, 150);
    p.Build();
    int kind = -1, aux = -1;
    {
        // No classifier: the net is not loaded and nothing is kept.
        CSymbolFeatureExtractor finder(p.hub, *p.hub.GetRleImage(), nullptr, p.table, {});
        EXPECT_FALSE(finder.FindHeads(BoxAround(100, 150), 0, kind, aux, p.Params()));
        EXPECT_EQ(finder.GetHeadCount(), 0);
        EXPECT_EQ(kind, 0);
        EXPECT_EQ(aux, 0);
    }
    for (const auto& [answer, kept] : {std::pair{97, true}, std::pair{171, false}}) {
        SCOPED_TRACE(answer);
        sagacor::Sagacor library(nullptr, 1);
        const std::vector<float> table =
            net_test_tables::MakeConstantAnswerTable(library.GetNet(kWholeNotesNet), answer, 0.9f);
        library.GetNet(kWholeNotesNet).SetTable(table);
        library.LoadNets();
        library.SetImage(std::make_shared<sagacor::Image>(420u, 320u, 1u, 1u, 255));
        std::vector<sagacor::ClassifyCall> calls;
        library.SetCallRecord(&calls);
        p.hub.SetClassifier(&library);
        CSymbolFeatureExtractor finder(p.hub, *p.hub.GetRleImage(), nullptr, p.table, {});
        EXPECT_EQ(finder.FindHeads(BoxAround(100, 150), 0, kind, aux, p.Params()), kept);
        EXPECT_EQ(finder.GetHeadCount(), kept ? 1 : 0);
        p.hub.SetClassifier(nullptr);
        // The net sees a square of three spacings around the head.
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].width, 60);
        EXPECT_EQ(calls[0].height, 60);
        EXPECT_NEAR(calls[0].x + 30, 100, 2);
    }
}

TEST(WholeNoteFinder, BadBoxesAndNoisePagesNeverBreakIt) {
    TWholeNotePage p;
    std::mt19937 random(7);
    for (uint8_t& pixel : p.ink.ink)
        pixel = uint8_t(pixel | (random() % 100 < 30 ? 1 : 0));
    p.Fill(300, 220, 400, 300); // a solid block
    p.Build();
    CWholeNoteFinderProbe finder = p.Finder();
    std::uniform_int_distribution<int> coordinate(-500, 900), size(-10, 1500);
    std::vector<TBox> boxes = {{-100, -100, 50, 50},       {0, 0, 420, 320}, {300, 220, 100, 80},
                               {400, 300, 100000, 100000}, {10, 10, 0, 0},   {INT32_MAX - 5, 0, 10, 10}};
    for (int k = 0; k < 200; ++k)
        boxes.push_back({coordinate(random), coordinate(random), size(random), size(random)});
    for (const TBox& box : boxes) {
        finder.ledgers = int(random() % 3);
        finder.CollectHeads(box, 0);
        EXPECT_LE(finder.GetHeadCount(), CSymbolFeatureExtractor::kMaxHeads);
    }
}

TEST(BoxMoments, MatchTheCentralMomentsOfTheInk) {
    // An uneven shape against central moments summed directly over its pixels.
    TDrawnRlePage page(60, 50);
    auto ink = [&](int l, int t, int r, int b) {
        for (int y = t; y < b; ++y)
            for (int x = l; x < r; ++x)
                page.page.ink[size_t(y) * 60 + size_t(x)] = 1;
    };
    ink(10, 10, 40, 14);
    ink(10, 14, 15, 40);
    ink(30, 25, 38, 31);
    page.Build();
    const int left = 8, top = 6, right = 45, bottom = 44;
    const double b = std::sqrt(37.0 * 37.0 + 38.0 * 38.0) / 2;
    std::vector<std::pair<double, double>> points;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            if (page.page.At(x, y))
                points.push_back({(x - left - 37 / 2) / b, (y - top - 38 / 2) / b});
    double mx = 0, my = 0;
    for (auto [u, v] : points)
        mx += u, my += v;
    mx /= double(points.size());
    my /= double(points.size());
    auto mu = [&](int p, int q) {
        double sum = 0;
        for (auto [u, v] : points)
            sum += std::pow(u - mx, p) * std::pow(v - my, q);
        return sum / double(points.size());
    };
    const double n20 = mu(2, 0), n02 = mu(0, 2), n11 = mu(1, 1), n30 = mu(3, 0), n03 = mu(0, 3),
                 n21 = mu(2, 1), n12 = mu(1, 2);
    const double p = n30 + n12, q = n21 + n03;
    CBoxMoments moments(page.rle);
    moments.Compute(left, top, right, bottom);
    EXPECT_EQ(moments.GetBlackCount(), int(points.size()));
    EXPECT_NEAR(moments.Feature1(), n20 + n02, 1e-9);
    EXPECT_NEAR(moments.Feature2(), std::sqrt((n20 - n02) * (n20 - n02) + 4 * n11 * n11), 1e-9);
    EXPECT_NEAR(moments.Feature3(), std::hypot(n30 - 3 * n12, 3 * n21 - n03), 1e-9);
    EXPECT_NEAR(moments.Feature4(), std::hypot(p, q), 1e-9);
    EXPECT_NEAR(moments.Feature5(),
                std::sqrt(std::fabs((n30 - 3 * n12) * p * (p * p - 3 * q * q) +
                                    (3 * n21 - n03) * q * (3 * p * p - q * q))),
                1e-9);
    EXPECT_NEAR(moments.Feature6(), std::sqrt(std::fabs((p * p - q * q) * (n20 - n02) + 4 * n11 * p * q)),
                1e-9);
    EXPECT_GT(moments.Feature3(), 0.001);

    // No ink, a box one pixel wide and a box beyond the page give zero moments.
    for (const auto& [l, t, r, bt] : {std::tuple{45, 40, 58, 48}, std::tuple{12, 10, 13, 40},
                                      std::tuple{-30, -30, -5, -5}, std::tuple{55, 45, 90, 90}}) {
        moments.Compute(l, t, r, bt);
        EXPECT_EQ(moments.Feature1(), 0.0);
        EXPECT_EQ(moments.Feature2(), 0.0);
    }
}

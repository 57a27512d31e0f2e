// The slope search for the beams at a stem's ends on drawn pages: sloped beams at either end and side, the
// steepest slope it knows, probes on stave and ledger lines, the white band beyond a beam, the shortest beam,
// a stem with beams at both ends, the choice among candidates, the gap cut of a short piece, and pages of
// strokes that leave the page or touch stems.
#include <cmath>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "recognition/engine/LocSegment.h"
#include "recognition/notes/LocBeamTrace.h"
#include "recognition/notes/LocStem.h"
#include "recognition/notes/LocStemBeamSearch.h"
#include "tests/recognition/notes/BeamPage.h"

namespace {

// Spacing 20 on the drawn pages: the band thicknesses tried are 6, 8, 11 and 13 rows and a beam must reach
// 40 columns.
constexpr int kStemLeft = 200;

// A stem of columns 200 and 201 from row top down to row bottom (exclusive), drawn and bound to the hub.
CLocStem DrawStem(TBeamPage& page, int top, int bottom) {
    Ink(page.page, kStemLeft, top, kStemLeft + 2, bottom);
    CLocStem stem;
    stem.Init(&page.hub, true);
    stem.stemBox = Rect(kStemLeft, top, kStemLeft + 2, bottom);
    return stem;
}

// A beam band from column x0 up to x1 (exclusive), thick rows tall, whose top passes through (ax, ay) with
// the slope.
void DrawBeamThrough(TBeamPage& page, int x0, int x1, int ax, int ay, double slope, int thick) {
    for (int x = x0; x < x1; ++x) {
        const int top = ay + int(std::floor(slope * (x - ax) + 0.5));
        Ink(page.page, x, top, x + 1, top + thick);
    }
}

struct TEndBeams {
    TLocBeamTrace top;
    TLocBeamTrace bottom;
};

TEndBeams SearchBeams(TBeamPage& page, const CLocStem& stem) {
    TEndBeams beams;
    CLocStemBeamSearch(stem, &page.hub, page.params).FindEndBeams(beams.top, beams.bottom);
    return beams;
}

double Slope(int degrees) {
    return std::tan(degrees * std::numbers::pi / 180.0);
}

// ---- Sloped beams at either end

struct TBeamCase {
    int end;      // 0: the beam at the stem's top, 1: at its bottom
    bool toRight; // the beam leaves the stem to the right
    double slope;
};

class BeamAtStemEnd : public ::testing::TestWithParam<TBeamCase> {};

} // namespace

// A stem from row 100 to 260 with a 12-row beam 160 columns long leaving its tip; the beam's upper edge lies
// on the tip at the top end and its lower edge at the bottom end.
TEST_P(BeamAtStemEnd, IsFoundWithItsSlopeAndSpan) {
    const TBeamCase c = GetParam();
    TBeamPage page(500, 400);
    CLocStem stem = DrawStem(page, 100, 260);
    const int anchorX = c.toRight ? kStemLeft : kStemLeft + 1;
    const int anchorY = c.end == 0 ? 100 : 260 - 12;
    const int x0 = c.toRight ? kStemLeft : kStemLeft + 2 - 160;
    DrawBeamThrough(page, x0, x0 + 160, anchorX, anchorY, c.slope, 12);
    page.Finish();

    const TEndBeams beams = SearchBeams(page, stem);
    const TLocBeamTrace& found = c.end == 0 ? beams.top : beams.bottom;
    const TLocBeamTrace& other = c.end == 0 ? beams.bottom : beams.top;
    ASSERT_EQ(found.present, 1);
    EXPECT_EQ(other.present, 0);
    EXPECT_EQ(found.hub, &page.hub);
    EXPECT_NEAR(found.slope, c.slope, 0.03);
    EXPECT_NEAR(found.x0, x0, 3);
    EXPECT_NEAR(found.x1, x0 + 159, 3);
    EXPECT_GE(found.thickness, 6);
    EXPECT_LE(found.thickness, 13);
    // The line lies on the beam: its band starts inside the drawn rows at both ends.
    for (const int x : {found.x0 + 5, found.x1 - 5}) {
        const int drawnTop = anchorY + int(std::floor(c.slope * (x - anchorX) + 0.5));
        EXPECT_NEAR(found.GetY(x), drawnTop, 3) << x;
    }
}

INSTANTIATE_TEST_SUITE_P(BeamSearch, BeamAtStemEnd,
                         ::testing::Values(TBeamCase{0, true, 0.0}, TBeamCase{0, true, 0.2},
                                           TBeamCase{0, false, -0.15}, TBeamCase{1, false, 0.1},
                                           TBeamCase{1, true, -0.3}, TBeamCase{1, false, -0.25}));

TEST(BeamSearch, ABeamAt38DegreesIsFoundAndOneAt40IsNot) {
    // A beam 20 rows tall in every column rising to the right from the stem's bottom end. At 40 degrees the
    // steepest band of the slope table (38) leaves the beam, and the extended line's band beyond it (below
    // at the bottom end) takes in the beam's lower part.
    for (const auto& [degrees, found] :
         {std::pair{30, true}, std::pair{38, true}, std::pair{40, false}, std::pair{45, false}}) {
        TBeamPage page(500, 600);
        CLocStem stem = DrawStem(page, 200, 400);
        DrawBeamThrough(page, kStemLeft, kStemLeft + 150, kStemLeft, 400 - 20, -Slope(degrees), 20);
        page.Finish();
        const TEndBeams beams = SearchBeams(page, stem);
        EXPECT_EQ(beams.bottom.present, found ? 1 : 0) << degrees;
        EXPECT_EQ(beams.top.present, 0) << degrees;
        if (found) {
            EXPECT_NEAR(beams.bottom.slope, -Slope(degrees), 0.08) << degrees; // a 13-row band in 20 rows
        }
    }
}

// ---- Lines at the tip

TEST(BeamSearch, IsLineLikeComparesTheBandWithAPieceOfStaveLine) {
    TBeamPage page(300, 200);
    Ink(page.page, 100, 50, 140, 62); // 40 x 12 black
    page.Finish();
    CLocStem stem = DrawStem(page, 150, 190);
    CLocStemBeamSearch search(stem, &page.hub, page.params);
    TLocSegment band;
    band.Set(100, 50, 119, 50, 8); // 160 black pixels

    struct TCase {
        int reference;
        bool lineLike;
    };
    // 160 x 1000 / reference against 1600: a reference of 100 is the limit.
    for (const TCase c :
         {TCase{0, true}, TCase{-5, true}, TCase{101, true}, TCase{100, false}, TCase{40, false}}) {
        page.params.SetSizeValue(c.reference);
        EXPECT_EQ(search.IsLineLike(band), c.lineLike) << c.reference;
    }
    // A band leaving the page is no line (it cannot be measured).
    page.params.SetSizeValue(140);
    band.Set(290, 50, 309, 50, 8);
    EXPECT_FALSE(search.IsLineLike(band));
}

TEST(BeamSearch, AStaveOrLedgerLineAtTheTipIsNoBeam) {
    // Lines 8 rows thick; the reference is what the stave measure gives for them: a window of one spacing
    // by 7 rows, all black. A beam 12 rows thick at the same tip is still found.
    enum class EInk { StaveLine, LedgerLine, Beam };
    for (const EInk ink : {EInk::StaveLine, EInk::LedgerLine, EInk::Beam}) {
        TBeamPage page(500, 400);
        CLocStem stem = DrawStem(page, 96, 260);
        if (ink == EInk::StaveLine)
            Ink(page.page, 20, 96, 480, 104);
        else if (ink == EInk::LedgerLine)
            Ink(page.page, 186, 96, 216, 104);
        else
            DrawBeamThrough(page, kStemLeft, kStemLeft + 160, kStemLeft, 96, 0.1, 12);
        page.Finish();
        page.params.SetSizeValue(20 * 7);
        CLocStemBeamSearch search(stem, &page.hub, page.params);
        if (ink != EInk::Beam) {
            // The line fills the probe: measured against a thin line's piece (2 rows) it would pass.
            EXPECT_FALSE(search.ProbeAtStemEnd(8, 0).IsFound()) << int(ink);
            page.params.SetSizeValue(20 * 2);
            EXPECT_TRUE(search.ProbeAtStemEnd(8, 0).IsFound()) << int(ink);
            page.params.SetSizeValue(20 * 7);
        }
        const TEndBeams beams = SearchBeams(page, stem);
        EXPECT_EQ(beams.top.present, ink == EInk::Beam ? 1 : 0) << int(ink);
        EXPECT_EQ(beams.bottom.present, 0) << int(ink);
    }
}

// ---- The band beyond the beam

TEST(BeamSearch, ABandBlackBeyondTheBeamRefusesIt) {
    // A flat beam at the top end (rows 100..111), and above it: nothing, a second beam touching it (as where
    // two groups' beams meet), or a slur over its left half only.
    enum class EAbove { Nothing, TouchingBeam, SlurOverHalf };
    for (const EAbove above : {EAbove::Nothing, EAbove::TouchingBeam, EAbove::SlurOverHalf}) {
        TBeamPage page(500, 400);
        CLocStem stem = DrawStem(page, 100, 260);
        DrawBeamThrough(page, kStemLeft, kStemLeft + 120, kStemLeft, 100, 0, 12);
        if (above == EAbove::TouchingBeam)
            Ink(page.page, kStemLeft - 40, 88, kStemLeft + 160, 100);
        else if (above == EAbove::SlurOverHalf)
            Ink(page.page, kStemLeft - 10, 90, kStemLeft + 40, 100);
        page.Finish();
        CLocStemBeamSearch search(stem, &page.hub, page.params);

        TLocScoredSegment beam;
        beam.segment.Set(kStemLeft, 100, kStemLeft + 119, 100, 12);
        const TLocScoredSegment checked = search.CheckOuterBand(beam, 0);
        EXPECT_EQ(checked.IsFound(), above == EAbove::Nothing) << int(above);
        if (checked.IsFound()) {
            EXPECT_EQ(checked.fill, 1000);
            EXPECT_EQ(checked.outerFill, 0);
        }
        // At the bottom end the band beyond is the white one below.
        EXPECT_TRUE(search.CheckOuterBand(beam, 1).IsFound()) << int(above);
        EXPECT_EQ(SearchBeams(page, stem).top.present, above == EAbove::Nothing ? 1 : 0) << int(above);
    }
}

TEST(BeamSearch, ABandOrOuterBandLeavingThePageIsNotFound) {
    TBeamPage page(300, 200);
    Ink(page.page, 100, 0, 200, 12);
    page.Finish();
    CLocStem stem = DrawStem(page, 0, 150);
    CLocStemBeamSearch search(stem, &page.hub, page.params);
    TLocScoredSegment beam;
    beam.segment.Set(100, 0, 199, 0, 10);
    EXPECT_EQ(search.MeasureFill(beam.segment), 1000);
    EXPECT_FALSE(search.CheckOuterBand(beam, 0).IsFound()); // the band above starts at row -10
    EXPECT_TRUE(search.CheckOuterBand(beam, 1).IsFound());
    beam.segment.Set(250, 0, 300, 0, 10); // column 300 is outside
    EXPECT_EQ(search.MeasureFill(beam.segment), -1);
    EXPECT_FALSE(search.CheckOuterBand(beam, 1).IsFound());
}

// ---- Length, both ends, candidates

TEST(BeamSearch, ABeamShorterThanTwoSpacingsAfterExtensionIsDropped) {
    for (const auto& [length, found] :
         {std::pair{30, false}, std::pair{38, false}, std::pair{46, true}, std::pair{60, true}}) {
        TBeamPage page(500, 400);
        CLocStem stem = DrawStem(page, 100, 260);
        DrawBeamThrough(page, kStemLeft, kStemLeft + length, kStemLeft, 100, 0, 12);
        page.Finish();
        const TEndBeams beams = SearchBeams(page, stem);
        EXPECT_EQ(beams.top.present, found ? 1 : 0) << length;
        if (found) {
            EXPECT_GE(beams.top.x1 - beams.top.x0 + 1, 40) << length;
        }
    }
}

TEST(BeamSearch, BeamsAtBothEndsKeepTheLongerAndOnEqualLengthsTheBottom) {
    struct TCase {
        int topLength;
        int bottomLength;
        bool keepsTop;
    };
    for (const TCase c : {TCase{160, 100, true}, TCase{100, 160, false}, TCase{120, 120, false}}) {
        TBeamPage page(500, 400);
        CLocStem stem = DrawStem(page, 100, 260);
        DrawBeamThrough(page, kStemLeft, kStemLeft + c.topLength, kStemLeft, 100, 0, 12);
        DrawBeamThrough(page, kStemLeft, kStemLeft + c.bottomLength, kStemLeft, 248, 0, 12);
        page.Finish();
        CLocStemBeamSearch search(stem, &page.hub, page.params);
        ASSERT_TRUE(search.SearchEnd(0).IsFound());
        ASSERT_TRUE(search.SearchEnd(1).IsFound());
        const TEndBeams beams = SearchBeams(page, stem);
        EXPECT_EQ(beams.top.present, c.keepsTop ? 1 : 0) << c.topLength << " " << c.bottomLength;
        EXPECT_EQ(beams.bottom.present, c.keepsTop ? 0 : 1) << c.topLength << " " << c.bottomLength;
        EXPECT_EQ(beams.top.hub, &page.hub);
        EXPECT_EQ(beams.bottom.hub, &page.hub);
    }
}

TEST(BeamSearch, PickBestPrefersFillThenLengthThenThickness) {
    auto candidate = [](int fill, int length, int thickness) {
        TLocScoredSegment c;
        c.segment.Set(0, 0, length, 0, thickness);
        c.fill = fill;
        return c;
    };
    struct TCase {
        TLocScoredSegment first;
        TLocScoredSegment second;
        bool takesSecond;
    };
    // Tolerance 20 columns.
    const TCase cases[] = {
        {candidate(800, 100, 6), candidate(901, 50, 6), true},   // blacker by more than 100
        {candidate(800, 100, 6), candidate(900, 50, 6), false},  // blacker by 100: not by fill
        {candidate(800, 100, 6), candidate(900, 121, 6), true},  // as black, longer by more than 20
        {candidate(900, 100, 6), candidate(800, 120, 6), false}, // longer by 20 only, not thicker
        {candidate(900, 100, 6), candidate(800, 80, 8), true},   // lengths within 20, thicker
        {candidate(900, 100, 8), candidate(1000, 100, 8), false},
        {candidate(1000, 100, 6), candidate(899, 200, 13), false}, // less black by more than 100
    };
    for (const TCase& c : cases) {
        const TLocScoredSegment list[2] = {c.first, c.second};
        const TLocScoredSegment best = CLocStemBeamSearch::PickBest(list, 20);
        EXPECT_EQ(best.fill, c.takesSecond ? c.second.fill : c.first.fill)
            << c.second.fill << " " << c.second.segment.x1 << " " << c.second.segment.thickness;
    }
    EXPECT_FALSE(CLocStemBeamSearch::PickBest({}, 20).IsFound());
}

// ---- The gap cut

TEST(BeamSearch, TrimAtGapOfAPieceTooShortForASliceGivesTheCurrentBand) {
    TBeamPage page(300, 200);
    Ink(page.page, 50, 50, 250, 60);
    page.Finish();
    CLocStem stem = DrawStem(page, 100, 190);
    CLocStemBeamSearch search(stem, &page.hub, page.params);
    TLocScoredSegment piece, current, result;
    piece.segment.Set(100, 50, 101, 50, 10); // two columns: no 3-column slice
    piece.fill = 1000;
    current.segment.Set(110, 50, 111, 50, 10);
    current.fill = 1000;
    result.segment.Set(100, 50, 130, 50, 10);
    const TLocScoredSegment answer = search.TrimAtGap(piece, current, result);
    EXPECT_EQ(answer.segment.x0, 110);
    EXPECT_EQ(answer.segment.x1, 111);
    EXPECT_EQ(answer.fill, 1000);
    // A piece that did not move is its own answer.
    EXPECT_EQ(search.TrimAtGap(piece, piece, result).segment.x0, 100);
    // A three-column piece has one slice: the result is cut at the first slice reaching past the black
    // (columns 248..250), one column in.
    piece.segment.Set(100, 50, 102, 50, 10);
    result.segment.Set(200, 50, 270, 50, 10);
    const TLocScoredSegment cut = search.TrimAtGap(piece, current, result);
    EXPECT_EQ(cut.segment.x0, 200);
    EXPECT_EQ(cut.segment.x1, 249);
    EXPECT_EQ(cut.fill, -1);
}

// ---- Bad pages

TEST(BeamSearch, StrokesLeavingThePageOrTouchingStemsGoThrough) {
    struct TPage {
        const char* name;
        void (*draw)(TBeamPage&);
        int stemTop;
        int stemBottom;
    };
    const TPage pages[] = {
        {"beam off the right edge", [](TBeamPage& p) { DrawBeamThrough(p, 200, 300, 200, 100, 0.2, 12); },
         100, 260},
        {"beam off the top edge", [](TBeamPage& p) { DrawBeamThrough(p, 200, 300, 200, 10, -0.3, 12); }, 10,
         260},
        {"beam off the left edge", [](TBeamPage& p) { DrawBeamThrough(p, 0, 202, 201, 248, 0.2, 12); }, 100,
         260},
        {"beam off the bottom edge", [](TBeamPage& p) { DrawBeamThrough(p, 200, 300, 200, 288, 0.4, 12); },
         100, 300},
        {"beam at 45 degrees", [](TBeamPage& p) { DrawBeamThrough(p, 200, 290, 200, 100, 1.0, 14); }, 100,
         260},
        {"vertical strokes", [](TBeamPage& p) { Ink(p.page, 190, 0, 230, 300); }, 100, 260},
        {"long horizontal strokes",
         [](TBeamPage& p) {
             for (int y = 0; y < 300; y += 16)
                 Ink(p.page, 0, y, 300, y + 12);
         },
         100, 260},
        {"thick diagonal across the page", [](TBeamPage& p) { DrawBeamThrough(p, 0, 300, 0, 0, 1.0, 30); }, 0,
         300},
    };
    for (const TPage& t : pages) {
        TBeamPage page(300, 300);
        CLocStem stem = DrawStem(page, t.stemTop, t.stemBottom);
        t.draw(page);
        page.Finish();
        const TEndBeams beams = SearchBeams(page, stem);
        for (const TLocBeamTrace* trace : {&beams.top, &beams.bottom}) {
            if (!trace->present)
                continue;
            EXPECT_GE(trace->x0, 0) << t.name;
            EXPECT_LT(trace->x1, 300) << t.name;
            EXPECT_LE(trace->x0, trace->x1) << t.name;
            EXPECT_GE(std::min(trace->y0, trace->y1), 0) << t.name;
            EXPECT_LE(std::max(trace->y0, trace->y1) + trace->thickness, 300) << t.name;
        }
        EXPECT_FALSE(beams.top.present && beams.bottom.present) << t.name;
    }
}

TEST(BeamSearch, AStemBoxBeyondThePageOrWithoutAStaveFindsNothingAndReadsNoFurther) {
    TBeamPage page(300, 300);
    Ink(page.page, 0, 0, 300, 300);
    page.Finish();
    for (const TShortRect box : {Rect(290, 250, 320, 400), Rect(-40, -60, -38, 20), Rect(5, 5, 5, 5)}) {
        CLocStem stem;
        stem.Init(&page.hub, true);
        stem.stemBox = box;
        const TEndBeams beams = SearchBeams(page, stem);
        for (const TLocBeamTrace* trace : {&beams.top, &beams.bottom})
            if (trace->present) {
                EXPECT_GE(std::min(trace->x0, trace->y0), 0);
                EXPECT_LE(trace->x1, 299);
            }
    }
    // Without a stave (spacing 0) the search finds nothing.
    CLocStaveParams none;
    CLocStem stem = DrawStem(page, 100, 200);
    TEndBeams beams;
    beams.top.Set(1, 1, 2, 2, 1);
    CLocStemBeamSearch(stem, &page.hub, none).FindEndBeams(beams.top, beams.bottom);
    EXPECT_EQ(beams.top.present, 0);
    EXPECT_EQ(beams.bottom.present, 0);
}

// ---- The refinement of stem ends

TEST(BeamSearch, RefineWithCompareTakesTheSearchedLineWhereTheEdgeTracesFindNone) {
    // A beam broken by a white column every 8 columns (a worn print): the traces from the stem's edges stop
    // at the first break, the slope search runs over them.
    TBeamPage page(500, 400);
    CLocStem drawn = DrawStem(page, 100, 260);
    DrawBeamThrough(page, kStemLeft, kStemLeft + 160, kStemLeft, 100, 0.1, 12);
    for (int x = kStemLeft + 7; x < kStemLeft + 160; x += 8)
        for (int y = 0; y < 400; ++y)
            page.page.ink[size_t(y) * size_t(page.page.width) + size_t(x)] = 0;
    page.Finish();

    CLocStem stem = drawn;
    EXPECT_EQ(stem.RefineStemEnds(page.params, false), 0);
    stem = drawn;
    EXPECT_EQ(stem.RefineStemEnds(page.params, true), 1);
    const TLocBeamTrace& top = stem.endTraces[0];
    ASSERT_EQ(top.present, 1);
    EXPECT_NEAR(top.slope, 0.1, 0.03);
    EXPECT_NEAR(top.x0, kStemLeft, 3);
    EXPECT_GT(top.x1, kStemLeft + 140);
    EXPECT_EQ(stem.endTraces[1].present, 0);
}

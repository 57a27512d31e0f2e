#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "image/PageImage.h"
#include "recognition/engine/LocStave.h"
#include "recognition/engine/PageRecognizer.h"
#include "recognition/stavestart/KeySignRecognisers.h"
#include "recognition/stavestart/KeySignatureReader.h"
#include "recognition/stavestart/LocMgrKeySign.h"
#include "recognition/symbols/LocPageHub.h"
#include "tests/recognition/engine/RecordingNotifier.h"
#include "tests/recognition/stavestart/AccidentalPage.h"

namespace {

// A page recogniser whose hub holds the drawn page's stave as stave 0 (no classifier net is loaded).
struct CRecogniserPage {
    explicit CRecogniserPage(TAccidentalPage& drawn) : recognizer(notifier), hub(recognizer.GetHub()) {
        page.reset(NewBilevelImage(drawn.bitmap.height, drawn.bitmap.width));
        std::memcpy(page->bits, drawn.data.data(),
                    std::min(drawn.data.size(), size_t(page->bytesPerRow) * size_t(drawn.bitmap.height)));
        EXPECT_TRUE(recognizer.SetPage(*page));
        recognizer.PrepareRunLengthPage(page->bits);
        stave = drawn.stave;
        hub.GetOrCreateStave(0).GetParams().Init(&stave, &recognizer.GetPageBitmap(), 10, 12, 7);
    }

    CRecordingNotifier notifier;
    CPageRecognizer recognizer;
    CLocPageHub& hub;
    TStave stave;
    std::unique_ptr<PageImage, void (*)(PageImage*)> page{nullptr, FreeImage};
};

TAccidentalPage TrebleSharps(std::initializer_list<int> lefts) {
    TAccidentalPage page;
    const std::array<int, 3> positions = {136, 133, 137};
    size_t k = 0;
    for (int left : lefts)
        page.Sharp(left, positions[k++]);
    return page;
}

bool Inside(int x, const TShortRect& box) {
    return box.left <= x && x < box.right;
}

} // namespace

TEST(KeySignRecognisers, TemplatesFindTheFirstTwoSharpsWhereTheKeyReaderDoes) {
    TAccidentalPage drawn = TrebleSharps({160, 185, 210});
    ASSERT_TRUE(drawn.Build());
    CRecogniserPage page(drawn);
    // The key reader's boxes for the sharps.
    CKeySignatureReader reader(drawn.rle, drawn.unit, drawn.stave);
    std::array<TShortRect, 8> boxes{};
    boxes[0].Set(80, drawn.LineY(0), 150, drawn.LineY(4));
    ASSERT_EQ(reader.ReadKeySignature(true, 1, boxes), 0x103);
    // The treble recogniser's first two templates and column refinement.
    TrebleSharpSignatureRecognizer recogniser(page.hub);
    std::array<TKeyTemplate, 7> templates;
    std::array<int, 7> positions{};
    recogniser.BuildTemplates(templates);
    recogniser.GetPositionOrder(positions);
    const int e = recogniser.MatchTemplate(page.stave, 50, 700, templates[0]);
    ASSERT_NE(e, -1);
    const int f = recogniser.RefineColumn(page.stave, e, positions[0]);
    EXPECT_TRUE(Inside(f, boxes[0])) << f;
    const int match = recogniser.MatchTemplate(page.stave, f + 2, 500, templates[1]);
    ASSERT_NE(match, -1);
    const int m = recogniser.RefineColumn(page.stave, match, positions[1]);
    EXPECT_TRUE(Inside(m, boxes[1])) << m;
    // Its strokes are balanced and the band of position 7 between them is clear; with no net loaded the
    // classifier confirms no sharp, so the stave gives no candidate.
    TStrokePair s1, s2;
    ASSERT_TRUE(recogniser.LocateStrokes(page.stave, f, positions[0], s1));
    ASSERT_TRUE(recogniser.LocateStrokes(page.stave, m, positions[1], s2));
    EXPECT_TRUE(recogniser.IsStrokeBalanced(s1));
    EXPECT_TRUE(recogniser.VerifyGroup(page.stave, s1, s2));
    EXPECT_TRUE(recogniser.FitSharpBox(page.stave, s1, positions[0]).IsEmpty());
    std::vector<TKeySignCandidate> out(CLocMgrKeySign::kGroupCapacity);
    EXPECT_EQ(recogniser.RecognizeAll(out), 0);
}

TEST(KeySignRecognisers, SecondSharpTooCloseMakesThePairInvalid) {
    // The second sharp 0.7 spacings (14 columns) right of the first.
    TAccidentalPage drawn = TrebleSharps({160, 174});
    ASSERT_TRUE(drawn.Build());
    CRecogniserPage page(drawn);
    TrebleSharpSignatureRecognizer recogniser(page.hub);
    std::array<TKeyTemplate, 7> templates;
    recogniser.BuildTemplates(templates);
    const int start = page.stave.leftEnd + 10;
    const int e = recogniser.MatchTemplate(page.stave, start, page.stave.rightEnd - 9 - start, templates[0]);
    ASSERT_NE(e, -1);
    std::vector<TKeySignCandidate> out(4);
    EXPECT_EQ(recogniser.RecognizeStave(*page.hub.GetStave(0), out, 0), 0);
    const std::vector<int>& starts = recogniser.GetSearchStarts();
    ASSERT_GE(starts.size(), 2u);
    EXPECT_EQ(starts[0], start);
    EXPECT_EQ(starts[1], e + 2);
}

TEST(KeySignRecognisers, StrokeTests) {
    TAccidentalPage drawn;
    drawn.Fill(500, 40, 502, 55); // 30 pixels
    drawn.Fill(510, 40, 512, 60); // 40
    drawn.Fill(520, 40, 522, 60); // 41 with the one below
    drawn.Ink(520, 60);
    ASSERT_TRUE(drawn.Build());
    CRecogniserPage page(drawn);
    KeySignatureRecognizer recogniser(page.hub);
    const TBox thirty{500, 30, 2, 40}, forty{510, 30, 2, 40}, fortyOne{520, 30, 2, 40};
    EXPECT_TRUE(recogniser.IsStrokeBalanced(TStrokePair{thirty, forty}));
    EXPECT_FALSE(recogniser.IsStrokeBalanced(TStrokePair{thirty, fortyOne}));
    EXPECT_FALSE(KeySignatureRecognizer::AreCountsBalanced(0, 0));
    // A stave whose spacing would make the second-stroke search span more than 300 columns.
    TStave wide = page.stave;
    wide.spacing = 460;
    TStrokePair pair;
    EXPECT_EQ(recogniser.FindSecondStroke(wide, 200, 3), -1);
    EXPECT_FALSE(recogniser.LocateStrokes(wide, 200, 3, pair));
    EXPECT_NE(recogniser.FindSecondStroke(page.stave, 200, 3), -1);
    // The base recogniser finds nothing; position templates have their shapes.
    std::vector<TKeySignCandidate> out(2);
    EXPECT_EQ(recogniser.RecognizeAll(out), 0);
    TKeyTemplate line, space;
    KeySignatureRecognizer::BuildPositionTemplate(line, 4);
    KeySignatureRecognizer::BuildPositionTemplate(space, 3);
    EXPECT_EQ(line.count, 2 + 2);  // 3 and 5 black; -1 and 9 light
    EXPECT_EQ(space.count, 1 + 3); // 3 black; 7 at 400, 9 at 350 and -1 at 400
    EXPECT_EQ(space.position, 3);
}

TEST(KeySignRecognisers, NoNetNoCandidates) {
    TAccidentalPage drawn = TrebleSharps({160, 185, 210});
    ASSERT_TRUE(drawn.Build());
    CRecogniserPage page(drawn);
    CLocMgrKeySign& keys = page.hub.GetKeySignManager();
    keys.RunRecognisers();
    EXPECT_EQ(keys.GetCount(), 0);
    std::vector<TKeySignCandidate> out(CLocMgrKeySign::kGroupCapacity);
    BassSharpSignatureRecognizer bass(page.hub);
    CClefSharpSignatureRecognizer cClef(page.hub);
    EXPECT_EQ(bass.RecognizeAll(out), 0);
    EXPECT_EQ(cClef.RecognizeAll(out), 0);
}

TEST(KeySignRecognisers, NaturalCandidatesOverlapping) {
    auto naturals = [](int count, int x, int width) {
        TKeySignCandidate c;
        c.kind = 2;
        c.count = count;
        for (int k = 0; k < count; ++k)
            c.boxes[size_t(k)] = TBox{x + 20 * k, 300, width, 60};
        return c;
    };
    struct TCase {
        const char* name;
        std::vector<TKeySignCandidate> candidates;
        int kept;
        int keptCount; // naturals of the first survivor
        int keptX;
    };
    const std::vector<TCase> cases = {
        // 3 naturals at 100 .. 150 and 4 at 130 .. 200: 20 of 50 columns (400 per mille).
        {"fewer naturals go", {naturals(3, 100, 10), naturals(4, 130, 10)}, 1, 4, 130},
        {"fewer naturals go, either order", {naturals(4, 130, 10), naturals(3, 100, 10)}, 1, 4, 130},
        // 3 naturals from 100 and from 143 (7 of 50 columns, 140 per mille): both stay.
        {"little overlap", {naturals(3, 100, 10), naturals(3, 143, 10)}, 2, 3, 100},
        {"equal counts: the later goes", {naturals(2, 100, 10), naturals(2, 110, 10)}, 1, 2, 100},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TKeySignCandidate> list = c.candidates;
        ASSERT_EQ(NaturalSignatureRecognizer::RemoveOverlaps(list), c.kept);
        EXPECT_EQ(list[0].count, c.keptCount);
        EXPECT_EQ(list[0].boxes[0].x, c.keptX);
    }
    // Equal counts: the one whose widths spread more goes.
    std::vector<TKeySignCandidate> list = {naturals(2, 100, 10), naturals(2, 105, 10)};
    list[0].boxes[1].width = 16;
    ASSERT_EQ(NaturalSignatureRecognizer::RemoveOverlaps(list), 1);
    EXPECT_EQ(list[0].boxes[0].x, 105);
}

TEST(KeySignRecognisers, NaturalStrokesOnTheStave) {
    // Naturals cancelling the treble key of sharps: positions 0 and 3 (codes 136 and 133).
    TAccidentalPage drawn;
    drawn.Natural(drawn.Natural(160, 136) + 8, 133);
    ASSERT_TRUE(drawn.Build());
    CRecogniserPage page(drawn);
    NaturalSignatureRecognizer recogniser(page.hub);
    TKeyTemplate a, b;
    NaturalSignatureRecognizer::BuildNaturalTemplate(a, 0, 1, false);
    NaturalSignatureRecognizer::BuildNaturalTemplate(b, 0, 0, true);
    // Position 0's light entries (5, 7, 9) lie below it: restricted to side 1 (above) none is left.
    TKeyTemplate above;
    NaturalSignatureRecognizer::BuildNaturalTemplate(above, 0, 1, true);
    EXPECT_EQ(a.count, 5);
    EXPECT_EQ(b.count, 5);
    EXPECT_EQ(above.count, 2);
    const TStrokePair first = recogniser.FindStrokePair(page.stave, 150, 100, a, b);
    ASSERT_TRUE(first.IsComplete());
    EXPECT_GE(first.first.x, 158);
    EXPECT_LE(first.second.x, 174);
    // With no net loaded no natural is confirmed, and the recogniser offers nothing.
    EXPECT_TRUE(recogniser.FitNaturalBox(page.stave, first, 0).IsEmpty());
    std::vector<TKeySignCandidate> out(CLocMgrKeySign::kGroupCapacity);
    EXPECT_EQ(recogniser.RecognizeAll(out), 0);
}

TEST(KeySignRecognisers, FlatBoxTestsAndBlobs) {
    TAccidentalPage drawn;
    ASSERT_TRUE(drawn.Build());
    CRecogniserPage page(drawn);
    // Staff position p lies at row 150 + 10 p on this stave (0 the top line).
    FlatSignatureRecognizer bass(page.hub, 1);
    EXPECT_EQ(bass.GetOrder(), (std::array<int, 7>{6, 3, 7, 4, 8, 5, -1}));
    const TBox flat{300, 170, 14, 60}; // rows 170 .. 229: a flat of the bass key's first position
    struct TCase {
        int p;
        bool inside;
        bool covers;
    };
    for (const TCase& c :
         {TCase{1, false, false}, TCase{2, true, true}, TCase{3, true, true}, TCase{7, true, true},
          TCase{8, false, true}, TCase{9, false, false}, TCase{-1, false, false}}) {
        SCOPED_TRACE(c.p);
        EXPECT_EQ(bass.IsInside(page.stave, flat, c.p), c.inside);
        EXPECT_EQ(bass.Covers(page.stave, flat, c.p), c.covers);
    }
    // Of the 21 rows from position 6 to position 8 (210 .. 230), 7 are a third: not covered; 8 are.
    EXPECT_FALSE(bass.Covers(page.stave, TBox{300, 170, 14, 47}, 7));
    EXPECT_TRUE(bass.Covers(page.stave, TBox{300, 170, 14, 48}, 7));
    TFlatTemplate first;
    first.a = {{-1, true, false}, {1, false, false}, {3, true, true},
               {5, true, true},   {7, true, true},   {9, true, false}};
    const std::vector<TBox> boxes = {TBox{100, 170, 14, 60}, TBox{200, 100, 14, 60}, flat,
                                     TBox{400, 170, 14, 60}};
    EXPECT_EQ(bass.FindFlatBlob(page.stave, boxes, 150, 300, first, TBox{}, TBox{}), flat);
    EXPECT_TRUE(bass.FindFlatBlob(page.stave, boxes, 150, 150, first, TBox{}, TBox{}).IsEmpty());
    EXPECT_EQ(bass.FindFlatBlob(page.stave, boxes, 99, 10, first, TBox{}, TBox{}), boxes[0]);
    // A blob must overlap the flat before the previous one vertically.
    EXPECT_TRUE(bass.FindFlatBlob(page.stave, boxes, 150, 300, first, TBox{}, TBox{0, 0, 5, 20}).IsEmpty());
    // Line positions need a bowl top; space positions do not.
    EXPECT_TRUE(bass.HasBowlTop(page.stave, 3, flat, flat));
    EXPECT_FALSE(bass.HasBowlTop(page.stave, 4, TBox{600, 150, 20, 40}, TBox{600, 150, 4, 40}));
    // No net: no flat is fitted, so neither recogniser nor mode 4 (no positions) offers a candidate.
    EXPECT_TRUE(bass.FitFlatBox(page.stave, boxes, 6, flat, true).IsEmpty());
    FlatSignatureRecognizer none(page.hub, 4);
    EXPECT_EQ(none.GetOrder(), (std::array<int, 7>{-1, -1, -1, -1, -1, -1, -1}));
    std::vector<TKeySignCandidate> out(CLocMgrKeySign::kGroupCapacity);
    EXPECT_EQ(none.RecognizeAll(out), 0);
    EXPECT_EQ(bass.RecognizeAll(out), 0);
    TrebleFlatSignatureRecognizer treble(page.hub);
    EXPECT_EQ(treble.RecognizeAll(out), 0);
}

namespace {
// The band counts of the base recogniser, for the tests that compare its ways of measuring them.
class CBandRecogniser : public KeySignatureRecognizer {
public:
    using KeySignatureRecognizer::BandBlack;
    using KeySignatureRecognizer::BandBlacks;
    using KeySignatureRecognizer::KeySignatureRecognizer;
    using KeySignatureRecognizer::MeasureCoverage;
};
} // namespace

TEST(KeySignRecognisers, RunsOfBandsCountAsBandByBandAlsoAtThePageEdges) {
    // Strokes at both side edges and a sharp in the middle; bands reaching past the left, right, top or
    // bottom edge count 0 band by band, and a run of bands measured with one projection must agree.
    TAccidentalPage drawn;
    drawn.Fill(0, 100, 3, 300);
    drawn.Fill(795, 120, 800, 280);
    drawn.Sharp(400, 133);
    ASSERT_TRUE(drawn.Build());
    CRecogniserPage page(drawn);
    CBandRecogniser recogniser(page.hub);
    const int width = drawn.bitmap.width, height = drawn.bitmap.height;
    const std::pair<int, int> bands[] = {{90, 310}, {-5, 200}, {350, height + 3}, {200, 200}};
    for (const auto& [top, bottom] : bands)
        for (int x0 : {-20, -3, 0, 390, width - 40, width - 16, width - 3})
            for (int n : {1, 15, 40}) {
                std::vector<int> counts(size_t(n), -1);
                recogniser.BandBlacks(x0, top, bottom, counts);
                for (int i = 0; i < n; ++i)
                    EXPECT_EQ(counts[size_t(i)], recogniser.BandBlack(x0 + i, top, bottom))
                        << x0 << " + " << i << " rows " << top << " .. " << bottom;
            }
}

TEST(KeySignRecognisers, SharedCoverageMemoAnswersWhatEachStaveMeasures) {
    // Four staves on one page: the drawn one, one half a spacing lower (its lines on the first one's spaces),
    // one so high that its upper positions lie above the page and reaching the right edge, one so low that
    // its lower positions lie below it. Coverage asked through one shared memo, stave after stave and back,
    // at positions inside and outside the memo's range and at columns up to the page's edge, answers what
    // measuring the one band afresh answers (0 for a band reaching off the page, -1 for an empty band).
    TAccidentalPage drawn;
    drawn.Sharp(300, 133);
    drawn.Sharp(330, 136);
    ASSERT_TRUE(drawn.Build());
    CRecogniserPage page(drawn);
    auto shifted = [&](int dy) {
        TStave stave = page.stave;
        for (TStaveLines& section : stave.sections)
            for (int32_t& y : section.y)
                y += dy;
        return stave;
    };
    const TStave lower = shifted(10), below = shifted(140);
    TStave above = shifted(-140);
    above.rightEnd = drawn.bitmap.width - 5;
    CKeyCoverageMemo memo;
    KeySignatureRecognizer first(page.hub), second(page.hub);
    first.UseCoverageMemo(&memo);
    second.UseCoverageMemo(&memo);
    CBandRecogniser band(page.hub);
    const TStave* staves[] = {&page.stave, &lower, &above, &below, &page.stave};
    for (int round = 0; round < 2; ++round)
        for (const TStave* stave : staves)
            for (int x : {0, 25, 299, 304, 318, 333, 770, 790, 798, 799})
                for (int p : {-6, -5, -4, -1, 0, 3, 7, 11, 12, 13}) {
                    const int expected = band.MeasureCoverage(*stave, x, p);
                    EXPECT_EQ(first.Coverage(*stave, x, p), expected) << x << ", " << p;
                    EXPECT_EQ(second.Coverage(*stave, x, p), expected) << x << ", " << p;
                }
    memo.Clear();
    EXPECT_EQ(first.Coverage(page.stave, 304, 3), band.MeasureCoverage(page.stave, 304, 3));
}

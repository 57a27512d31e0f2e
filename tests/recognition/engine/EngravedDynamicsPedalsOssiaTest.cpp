// The dynamics-pedals and ossia pages: the dynamics marks, "Ped." marks and release stars, pedal brackets
// with their change notches, measure-repeat signs and ossia staves the page driver files on the clean, skewed
// and noisy copies, against each page's expected file; the expected files' mark lines as the reader takes
// them, and the walk that reads the marks back from a page result.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "image/PageImage.h"
#include "recognition/engine/RecogPageResult.h"
#include "recognition/engine/StaveTable.h"
#include "score/structure/Measure.h"
#include "score/structure/System.h"
#include "tests/recognition/EngravedPages.h"
#include "tests/recognition/engine/EngravedFacts.h"
#include "tests/recognition/engine/OneStaveResultPage.h"
#include "tests/recognition/engine/StraightStave.h"

using namespace engraved;

namespace {

std::filesystem::path PagePath(const std::string& name, const char* extension) {
    return std::filesystem::path(QUILLORA_TEST_DATA) / "recognition" / (name + extension);
}

TExpectedPage ReadPage(const std::string& name) {
    TExpectedPage page;
    std::string error;
    EXPECT_TRUE(ReadExpectedFile(PagePath(name, ".expect"), page, error)) << error;
    return page;
}

// What the page driver filed for one copy of a page, read while the page result still held its systems.
struct TRecognisedMarks {
    bool recognised = false;
    TFoundMarks marks;
    TFoundLongSymbols longs;
    std::vector<int> measures;                       // per system, the measures the page result built
    std::vector<std::vector<TExpectedStave>> starts; // per system, each own stave's start
};

TRecognisedMarks RecogniseCopy(const std::string& name, ECopy copy, bool ossias) {
    TRecognisedMarks page;
    const TExpectedPage expected = ReadPage(name);
    std::vector<int> stavesPerSystem;
    for (const TExpectedSystem& system : expected.systems)
        stavesPerSystem.push_back(system.staves);
    TPageImagePtr image = LoadEngravedCopy(name + ".tif", copy);
    EXPECT_NE(image, nullptr);
    if (image == nullptr)
        return page;
    CEngravedRun run;
    run.SetOssias(ossias);
    run.SetOnApplied([&](CRecogPageResult& result) {
        page.marks = FoundMarks(result, stavesPerSystem);
        page.longs = FoundLongSymbols(result, stavesPerSystem);
        const std::vector<CSystem*>& firsts = result.GetFirstColumns();
        for (size_t s = 0; s < firsts.size() && s < stavesPerSystem.size(); ++s) {
            // The system's own staves at its start, passing over ossia staves.
            page.starts.emplace_back();
            for (int m = 0; m < firsts[s]->GetMeasureCount(); ++m) {
                const CMeasure* bar = firsts[s]->GetMeasure(m);
                if (bar != nullptr && bar->IsVisible() && !bar->IsOnOssiaStaff())
                    page.starts.back().push_back(MeasureStart(bar));
            }
            int measures = 0;
            for (const CSystem* column = firsts[s]; column != nullptr; column = column->GetNext()) {
                ++measures;
                if (result.IsLineEnd(column))
                    break;
            }
            page.measures.push_back(measures);
        }
    });
    page.recognised = run.Recognise(*image) == 1;
    return page;
}

// Each page and copy is recognised once for all the tests that read it.
const TRecognisedMarks& Recognised(const std::string& name, ECopy copy, bool ossias = false) {
    static std::map<std::tuple<std::string, ECopy, bool>, TRecognisedMarks> pages;
    const auto key = std::make_tuple(name, copy, ossias);
    auto it = pages.find(key);
    if (it == pages.end())
        it = pages.emplace(key, RecogniseCopy(name, copy, ossias)).first;
    return it->second;
}

constexpr ECopy kCopies[] = {ECopy::Clean, ECopy::Skewed, ECopy::Noisy};
constexpr double kDegradedShare = 0.9; // of the marks of a kind reached on the skewed and noisy copies
constexpr int kMaxExtraPerPage = 1;    // symbols of the tested kinds found where the page has none

// One kind of mark on every copy of a page: all of them on the clean copy, 90 % on the skewed and noisy ones.
template <typename T>
void ExpectReached(const char* kind, const std::vector<T>& wanted,
                   const std::function<std::vector<T>(const TRecognisedMarks&)>& found,
                   const std::string& name, bool ossias = false) {
    ASSERT_FALSE(wanted.empty()) << kind;
    for (ECopy copy : kCopies) {
        SCOPED_TRACE(name + " " + CopyName(copy) + " " + kind);
        const TRecognisedMarks& page = Recognised(name, copy, ossias);
        ASSERT_TRUE(page.recognised);
        const std::vector<T> facts = found(page);
        const int reached = Reached(wanted, facts).first;
        const std::string misses = "expected" + Listed(wanted) + "; found" + Listed(facts);
        if (copy == ECopy::Clean)
            EXPECT_EQ(reached, int(wanted.size())) << misses;
        else
            EXPECT_GE(double(reached) / double(wanted.size()), kDegradedShare) << misses;
    }
}

// Every copy of a page keeps its systems, their measures and each own stave's clef, key and time.
void ExpectStructure(const std::string& name, bool ossias) {
    const TExpectedPage expected = ReadPage(name);
    for (ECopy copy : kCopies) {
        SCOPED_TRACE(name + " " + CopyName(copy));
        const TRecognisedMarks& page = Recognised(name, copy, ossias);
        ASSERT_TRUE(page.recognised);
        ASSERT_EQ(page.measures.size(), expected.systems.size());
        for (size_t s = 0; s < expected.systems.size(); ++s) {
            const TExpectedSystem& system = expected.systems[s];
            EXPECT_EQ(page.measures[s], int(system.barlines.size())) << "system " << s + 1;
            ASSERT_EQ(page.starts[s].size(), system.starts.size()) << "system " << s + 1;
            for (size_t t = 0; t < system.starts.size(); ++t)
                EXPECT_EQ(DescribeStart(page.starts[s][t]), DescribeStart(system.starts[t]))
                    << "system " << s + 1 << " stave " << t + 1;
        }
    }
}

const char kDynamicsPage[] = "dynamics-pedals";
const char kOssiaPage[] = "ossia";

using TFourFacts = std::tuple<int, int, int, int>;
using TThreeFacts = std::tuple<int, int, int>;
using TFiveFacts = std::tuple<int, int, int, int, int>;

} // namespace

// The mark lines: the dynamics, pedal marks, measure repeats and ossias of the two pages, the facts the tests
// compare (sf and sfz apart from the filed kinds), and the lines the reader refuses.
TEST(ExpectedMarks, ReaderTakesTheMarkLines) {
    const TExpectedPage dynamics = ReadPage(kDynamicsPage);
    const TFoundMarks marks = ExpectedMarks(dynamics);
    EXPECT_EQ(marks.dynamics.size(), 21u) << "seven kinds above, between and below the staves";
    EXPECT_EQ(UnfiledDynamics(dynamics),
              (std::vector<TFourFacts>{{2, 1, 3, DynamicSF}, {2, 2, 3, DynamicSFZ}}));
    EXPECT_EQ(marks.pedalMarks.size(), 6u);
    EXPECT_EQ(marks.measureRepeats, (std::vector<TThreeFacts>{{4, 1, 2}, {4, 1, 4}}));
    EXPECT_TRUE(marks.ossias.empty());
    EXPECT_EQ(ExpectedLongSymbols(dynamics).pedals,
              (std::vector<TFiveFacts>{{4, 2, 1, 2, 1}, {4, 2, 3, 4, 2}}));
    EXPECT_EQ(ExpectedMarks(ReadPage(kOssiaPage)).ossias, (std::vector<TFourFacts>{{1, 1, 2, 3}}));

    const std::string head =
        "system 2 row 100 brace\nstave treble key 0 time 2/4\nstave bass key 0 time 2/4\n"
        "barlines 500:single 900:single\n";
    TExpectedPage page;
    std::string error;
    ASSERT_TRUE(ReadExpectedText(head + "dynamic fp 1 2:1/4 below  # between the staves\n"
                                        "dynamic sfz 2 1:0 above\n"
                                        "pedalmark down 2 1:0\n"
                                        "pedalmark up 2 2:1/8\n"
                                        "measure-repeat 1 2\n"
                                        "ossia 2 1 2\n",
                                 page, error))
        << error;
    const TExpectedSystem& system = page.systems[0];
    ASSERT_EQ(system.dynamics.size(), 2u);
    EXPECT_EQ(system.dynamics[0].kind, DynamicFP);
    EXPECT_EQ(system.dynamics[0].place, (TExpectedPlace{2, 1, 4}));
    EXPECT_FALSE(system.dynamics[0].above);
    EXPECT_TRUE(system.dynamics[1].above);
    ASSERT_EQ(system.pedalMarks.size(), 2u);
    EXPECT_TRUE(system.pedalMarks[0].down);
    EXPECT_FALSE(system.pedalMarks[1].down);
    const TFoundMarks facts = ExpectedMarks(page);
    EXPECT_EQ(facts.dynamics, (std::vector<TFourFacts>{{1, 1, 2, DynamicFP}})) << "sfz is not filed";
    EXPECT_EQ(facts.pedalMarks, (std::vector<TFourFacts>{{1, 2, 1, 1}, {1, 2, 2, 0}}));
    EXPECT_EQ(facts.measureRepeats, (std::vector<TThreeFacts>{{1, 1, 2}}));
    EXPECT_EQ(facts.ossias, (std::vector<TFourFacts>{{1, 2, 1, 2}}));

    for (const char* line :
         {"dynamic fff 1 1:0 above", "dynamic p 1 1:0", "dynamic p 3 1:0 below", "dynamic p 1 0:0 below",
          "dynamic p 1 1:0 below extra", "pedalmark star 1 1:0", "pedalmark down 1", "pedalmark up 3 1:0",
          "measure-repeat 1", "measure-repeat 0 1", "measure-repeat 1 150", "ossia 1 2 1", "ossia 3 1 1",
          "ossia 1 1"}) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(ReadExpectedText(head + line + "\n", page, error));
    }
}

// The walk reads back what a one-stave page result filed, split by a barline at 1100 into two measures: a
// dynamics mark of each measure with its kind (an sf too, as the score would hold it), a "Ped." and a
// release star, and the second measure's measure-repeat sign.
TEST(FoundMarksWalk, ReadsDynamicsPedalMarksAndMeasureRepeats) {
    TOneStaveResultPage page;
    CRecogPageResult& result = *page.result;
    result.InsertBarline(0, 1100, -1);
    ASSERT_NE(result.InsertDynamics(0, TPixelRect{300, 420, 360, 450}, DynamicMF), nullptr);
    ASSERT_NE(result.InsertDynamics(0, TPixelRect{1300, 240, 1350, 270}, DynamicSF), nullptr);
    ASSERT_NE(result.InsertPedalMark(0, TPixelRect{500, 420, 580, 450}, 1), nullptr);
    ASSERT_NE(result.InsertPedalMark(0, TPixelRect{1500, 420, 1530, 450}, 0), nullptr);
    ASSERT_NE(result.InsertMeasureRepeat(0, TPixelRect{1600, 320, 1700, 360}, false), nullptr);

    const TFoundMarks found = FoundMarks(result, {1});
    EXPECT_EQ(found.dynamics, (std::vector<TFourFacts>{{1, 1, 1, DynamicMF}, {1, 1, 2, DynamicSF}}));
    EXPECT_EQ(found.pedalMarks, (std::vector<TFourFacts>{{1, 1, 1, 1}, {1, 1, 2, 0}}));
    EXPECT_EQ(found.measureRepeats, (std::vector<TThreeFacts>{{1, 1, 2}}));
    EXPECT_TRUE(found.ossias.empty());
}

// An ossia stave over the whole stave, built as the ossia pass has the page result build it: the walk reports
// it above stave 1 over the system's one measure, and a mark on the main stave stays on stave 1.
TEST(FoundMarksWalk, ReadsAnOssiaAboveItsStave) {
    TOneStaveResultPage page;
    CRecogPageResult& result = *page.result;
    TStaveTable table;
    FillStraightStave(table.staves[0], 300);
    table.staveCount = 1;
    table.staves[0].ossiaWord = 1;
    result.BuildOssias(table);
    // The ossia record takes number 0, the main stave 1.
    ASSERT_TRUE(result.SelectStaveByNumber(0, 1));
    ASSERT_NE(result.InsertDynamics(0, TPixelRect{300, 420, 360, 450}, DynamicPP), nullptr);

    const TFoundMarks found = FoundMarks(result, {1});
    EXPECT_EQ(found.ossias, (std::vector<TFourFacts>{{1, 1, 1, 1}}));
    EXPECT_EQ(found.dynamics, (std::vector<TFourFacts>{{1, 1, 1, DynamicPP}}));
}

// Every filed dynamics mark of dynamics-pedals (pp, p, mp, mf, f, ff and fp above the upper stave, between
// the staves and below the lower one) reaches the score with its kind, stave and measure.
TEST(EngravedDynamicsPedals, EveryDynamicReachesTheScore) {
    ExpectReached<TFourFacts>(
        "dynamics", ExpectedMarks(ReadPage(kDynamicsPage)).dynamics,
        [](const TRecognisedMarks& page) { return page.marks.dynamics; }, kDynamicsPage);
}

// The sf above the upper stave and the sfz below the lower one are recognised but never filed: no dynamics
// mark of any kind stands in their measures beyond the filed ones expected there, and no sf or sfz is filed
// anywhere.
TEST(EngravedDynamicsPedals, SfAndSfzCreateNothing) {
    const TExpectedPage expected = ReadPage(kDynamicsPage);
    const std::vector<TFourFacts> unfiled = UnfiledDynamics(expected);
    ASSERT_EQ(unfiled.size(), 2u);
    const std::vector<TFourFacts> filed = ExpectedMarks(expected).dynamics;
    for (ECopy copy : kCopies) {
        SCOPED_TRACE(CopyName(copy));
        const TRecognisedMarks& page = Recognised(kDynamicsPage, copy);
        ASSERT_TRUE(page.recognised);
        for (const auto& [system, stave, measure, kind] : unfiled) {
            SCOPED_TRACE(std::string(DynamicName(kind)) + " in system " + std::to_string(system) +
                         " measure " + std::to_string(measure));
            const auto there = [&](const TFourFacts& fact) {
                return std::get<0>(fact) == system && std::get<2>(fact) == measure;
            };
            EXPECT_LE(std::count_if(page.marks.dynamics.begin(), page.marks.dynamics.end(), there),
                      std::count_if(filed.begin(), filed.end(), there))
                << Listed(page.marks.dynamics);
        }
        for (const TFourFacts& fact : page.marks.dynamics)
            EXPECT_TRUE(IsFiledDynamic(std::get<3>(fact))) << Listed(page.marks.dynamics);
    }
}

// Every "Ped." mark and release star under the lower stave reaches the score.
TEST(EngravedDynamicsPedals, EveryPedalMarkReachesTheScore) {
    ExpectReached<TFourFacts>(
        "pedal marks", ExpectedMarks(ReadPage(kDynamicsPage)).pedalMarks,
        [](const TRecognisedMarks& page) { return page.marks.pedalMarks; }, kDynamicsPage);
}

// Both pedal brackets reach the score with their change notches: one with a notch, one with two.
TEST(EngravedDynamicsPedals, BothPedalBracketsWithTheirNotches) {
    ExpectReached<TFiveFacts>(
        "pedal brackets", ExpectedLongSymbols(ReadPage(kDynamicsPage)).pedals,
        [](const TRecognisedMarks& page) { return page.longs.pedals; }, kDynamicsPage);
}

// Both measure-repeat signs of the upper stave reach their measures.
TEST(EngravedDynamicsPedals, BothMeasureRepeatsReachTheScore) {
    ExpectReached<TThreeFacts>(
        "measure repeats", ExpectedMarks(ReadPage(kDynamicsPage)).measureRepeats,
        [](const TRecognisedMarks& page) { return page.marks.measureRepeats; }, kDynamicsPage);
}

// No copy holds more than one dynamics mark, pedal mark, pedal bracket or measure repeat the page does not
// show, and each keeps its four piano systems of four measures with their clefs and times.
TEST(EngravedDynamicsPedals, AtMostOneExtraSymbolAndThePageKeepsItsMeasures) {
    const TExpectedPage expected = ReadPage(kDynamicsPage);
    const TFoundMarks want = ExpectedMarks(expected);
    const TFoundLongSymbols wantLongs = ExpectedLongSymbols(expected);
    for (ECopy copy : kCopies) {
        SCOPED_TRACE(CopyName(copy));
        const TRecognisedMarks& page = Recognised(kDynamicsPage, copy);
        ASSERT_TRUE(page.recognised);
        const int extra = Reached(want.dynamics, page.marks.dynamics).second +
                          Reached(want.pedalMarks, page.marks.pedalMarks).second +
                          Reached(wantLongs.pedals, page.longs.pedals).second +
                          Reached(want.measureRepeats, page.marks.measureRepeats).second;
        EXPECT_LE(extra, kMaxExtraPerPage)
            << "dynamics" << Listed(page.marks.dynamics) << "\npedal marks" << Listed(page.marks.pedalMarks)
            << "\npedal brackets" << Listed(page.longs.pedals) << "\nmeasure repeats"
            << Listed(page.marks.measureRepeats);
    }
    ExpectStructure(kDynamicsPage, false);
}

// With setting 529 on, the ossia stave over the second and third measures of the first system reaches the
// score above its stave, and no other; the page keeps its two one-stave systems of four measures.
TEST(EngravedOssia, TheOssiaStaveReachesTheScore) {
    const std::vector<TFourFacts> want = ExpectedMarks(ReadPage(kOssiaPage)).ossias;
    ExpectReached<TFourFacts>(
        "ossias", want, [](const TRecognisedMarks& page) { return page.marks.ossias; }, kOssiaPage, true);
    for (ECopy copy : kCopies) {
        SCOPED_TRACE(CopyName(copy));
        const TRecognisedMarks& page = Recognised(kOssiaPage, copy, true);
        EXPECT_LE(Reached(want, page.marks.ossias).second, kMaxExtraPerPage) << Listed(page.marks.ossias);
    }
    ExpectStructure(kOssiaPage, true);
}

// With setting 529 off no ossia is looked for: the page holds none, and the ossia's lines make no stave or
// system of their own.
TEST(EngravedOssia, NoOssiaWithTheSettingOff) {
    const TRecognisedMarks& page = Recognised(kOssiaPage, ECopy::Clean, false);
    ASSERT_TRUE(page.recognised);
    EXPECT_TRUE(page.marks.ossias.empty()) << Listed(page.marks.ossias);
    ASSERT_EQ(page.measures.size(), 2u);
    EXPECT_EQ(page.starts[0].size(), 1u);
}

// The long-symbol pages: the ties, slurs, hairpins, tuplets, endings, octave lines and pedal brackets of
// long-arcs, long-hairpins-tuplets and long-endings-octaves as the page driver files them on the clean,
// skewed and noisy copies, beside each page's clefs, keys, times and measures; and the expected files' long
// lines as the reader takes them.
#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "image/PageImage.h"
#include "recognition/engine/RecogPageResult.h"
#include "score/structure/System.h"
#include "tests/recognition/EngravedPages.h"
#include "tests/recognition/engine/EngravedFacts.h"

using namespace engraved;

namespace {

std::filesystem::path PagePath(const std::string& name, const char* extension) {
    return std::filesystem::path(QUILLORA_TEST_DATA) / "recognition" / (name + extension);
}

// The long symbols of one copy of a page against its expected file, kind by kind.
struct TLongFigures {
    int expected = 0;
    int reached = 0;
    int extra = 0;
    std::string misses; // per kind: what was expected and what was found, where they differ
    std::vector<std::vector<TExpectedStave>> starts;
    std::vector<int> measures; // per system, the measures the page result built
};

template <typename T>
void Add(TLongFigures& figures, const char* kind, const std::vector<T>& wanted, const std::vector<T>& found) {
    const auto [reached, extra] = Reached(wanted, found);
    figures.expected += int(wanted.size());
    figures.reached += reached;
    figures.extra += extra;
    if (reached != int(wanted.size()) || extra != 0)
        figures.misses +=
            std::string(kind) + ": expected" + Listed(wanted) + "; found" + Listed(found) + "\n";
}

TLongFigures LongFigures(const std::string& name, ECopy copy, bool pedals = false) {
    TLongFigures figures;
    TExpectedPage expected;
    std::string error;
    EXPECT_TRUE(ReadExpectedFile(PagePath(name, ".expect"), expected, error)) << error;
    std::vector<int> stavesPerSystem;
    for (const TExpectedSystem& system : expected.systems)
        stavesPerSystem.push_back(system.staves);
    TPageImagePtr image = LoadEngravedCopy(name + ".tif", copy);
    EXPECT_NE(image, nullptr);
    if (image == nullptr)
        return figures;
    TFoundLongSymbols found;
    CEngravedRun run;
    run.SetOnApplied([&](CRecogPageResult& result) {
        found = FoundLongSymbols(result, stavesPerSystem);
        const std::vector<CSystem*>& firsts = result.GetFirstColumns();
        for (size_t s = 0; s < firsts.size() && s < stavesPerSystem.size(); ++s) {
            figures.starts.emplace_back();
            for (int t = 0; t < stavesPerSystem[s]; ++t)
                figures.starts.back().push_back(MeasureStart(result.GetStaveMeasure(firsts[s], t)));
            int measures = 0;
            for (const CSystem* column = firsts[s]; column != nullptr; column = column->GetNext()) {
                ++measures;
                if (result.IsLineEnd(column))
                    break;
            }
            figures.measures.push_back(measures);
        }
    });
    EXPECT_EQ(run.Recognise(*image), 1);
    const TFoundLongSymbols want = ExpectedLongSymbols(expected);
    if (pedals) {
        Add(figures, "pedal", want.pedals, found.pedals);
        return figures;
    }
    Add(figures, "tie", want.ties, found.ties);
    Add(figures, "slur", want.slurs, found.slurs);
    Add(figures, "hairpin", want.hairpins, found.hairpins);
    Add(figures, "tuplet", want.tuplets, found.tuplets);
    Add(figures, "octave line", want.octaves, found.octaves);
    Add(figures, "ending start", want.endingStarts, found.endingStarts);
    Add(figures, "ending end", want.endingEnds, found.endingEnds);
    return figures;
}

const char* const kPages[] = {"long-arcs", "long-hairpins-tuplets", "long-endings-octaves"};
constexpr double kDegradedShare = 0.9; // of the long symbols reached on the skewed and noisy copies
constexpr int kMaxExtraPerPage = 1;

} // namespace

// The expected files' long lines: the counts of each kind on the three pages, the facts the tests compare
// (a tie per tied head, with its chord's onset order), and the lines the reader refuses.
TEST(ExpectedLongSymbols, ReaderTakesTheLongLines) {
    const struct {
        const char* name;
        size_t ties, slurs, hairpins, tuplets, octaves, pedals, endings, closed;
    } pages[] = {{"long-arcs", 8, 7, 0, 0, 0, 0, 0, 0},
                 {"long-hairpins-tuplets", 0, 0, 5, 7, 0, 0, 0, 0},
                 {"long-endings-octaves", 0, 0, 0, 0, 2, 1, 4, 3}};
    for (const auto& p : pages) {
        SCOPED_TRACE(p.name);
        TExpectedPage page;
        std::string error;
        ASSERT_TRUE(ReadExpectedFile(PagePath(p.name, ".expect"), page, error)) << error;
        const TFoundLongSymbols facts = ExpectedLongSymbols(page);
        EXPECT_EQ(facts.ties.size(), p.ties);
        EXPECT_EQ(facts.slurs.size(), p.slurs);
        EXPECT_EQ(facts.hairpins.size(), p.hairpins);
        EXPECT_EQ(facts.tuplets.size(), p.tuplets);
        EXPECT_EQ(facts.octaves.size(), p.octaves);
        EXPECT_EQ(facts.pedals.size(), p.pedals);
        EXPECT_EQ(facts.endingStarts.size(), p.endings);
        EXPECT_EQ(facts.endingEnds.size(), p.closed);
    }

    const std::string head =
        "system 1 row 100\nstave treble key 0 time 2/4\nbarlines 500:single 900:single\n";
    TExpectedPage page;
    std::string error;
    ASSERT_TRUE(ReadExpectedText(head + "notes 1 1 0:4u:128,130:tie 1/4:4u:128,130\n"
                                        "slur 1 1:0 2:1/4 above\n"
                                        "tuplet 1 3 2:0 2:1/6 below bracket\n"
                                        "ending 1,2 2 2 closed\n"
                                        "octave 8vb 1 1:1/4 2:1/2\n"
                                        "pedal 1 1:0 2:1/4 notch 1:1/2 2:0\n",
                                 page, error))
        << error;
    const TExpectedSystem& system = page.systems[0];
    ASSERT_EQ(system.longs.size(), 4u);
    EXPECT_EQ(system.longs[1].number, 3);
    EXPECT_TRUE(system.longs[1].bracket);
    EXPECT_FALSE(system.longs[1].above);
    EXPECT_EQ(system.longs[1].stop, (TExpectedPlace{2, 1, 6}));
    EXPECT_FALSE(system.longs[2].alta);
    EXPECT_EQ(system.longs[3].notches.size(), 2u);
    ASSERT_EQ(system.endings.size(), 1u);
    EXPECT_EQ(system.endings[0].numbers, 3);
    const TFoundLongSymbols facts = ExpectedLongSymbols(page);
    EXPECT_EQ(facts.ties,
              (std::vector<std::tuple<int, int, int, int, int>>{{1, 1, 1, 0, 128}, {1, 1, 1, 0, 130}}));
    EXPECT_EQ(facts.endingEnds, (std::vector<std::tuple<int, int>>{{1, 2}}));

    for (const char* line :
         {"slur 1 1:0 1:1/4", "slur 2 1:0 1:1/4 above", "slur 1 1:1/4 1:0 above",
          "hairpin up 1 1:0 1:1/4 below", "tuplet 1 11 1:0 1:1/4 above",
          "tuplet 1 3 1:0 1:1/4 above brackets", "ending 0 1 1", "ending 1 2 1", "ending 32 1 1",
          "ending 1 1 1 open", "octave 15ma 1 1:0 1:1/2", "pedal 1 1:0 1:1/4 notch",
          "pedal 1 1:0 1:1/4 notch 1:1/2", "notes 1 1 0:4r:132:tie", "notes 1 1 0:4u:130:tie:tie"}) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(ReadExpectedText(head + line + "\n", page, error));
    }
}

// Every tie, slur, hairpin, tuplet, ending and octave line of the three pages reaches the score on the clean
// copy and at least 90 % of them on the skewed and noisy copies, with no more than one extra symbol on a
// page; and each page keeps its clefs, keys, times and measures.
TEST(EngravedLongSymbols, EveryLongSymbolReachesTheScore) {
    for (const char* name : kPages) {
        TExpectedPage expected;
        std::string error;
        ASSERT_TRUE(ReadExpectedFile(PagePath(name, ".expect"), expected, error)) << error;
        for (ECopy copy : {ECopy::Clean, ECopy::Skewed, ECopy::Noisy}) {
            SCOPED_TRACE(std::string(name) + " " + CopyName(copy));
            const TLongFigures figures = LongFigures(name, copy);
            ASSERT_GT(figures.expected, 0);
            if (copy == ECopy::Clean)
                EXPECT_EQ(figures.reached, figures.expected) << figures.misses;
            else
                EXPECT_GE(double(figures.reached) / figures.expected, kDegradedShare) << figures.misses;
            EXPECT_LE(figures.extra, kMaxExtraPerPage) << figures.misses;
            ASSERT_EQ(figures.starts.size(), expected.systems.size());
            for (size_t s = 0; s < expected.systems.size(); ++s) {
                const TExpectedSystem& system = expected.systems[s];
                EXPECT_EQ(figures.measures[s], int(system.barlines.size())) << "system " << s + 1;
                for (size_t t = 0; t < system.starts.size() && t < figures.starts[s].size(); ++t)
                    EXPECT_EQ(DescribeStart(figures.starts[s][t]), DescribeStart(system.starts[t]))
                        << "system " << s + 1 << " stave " << t + 1;
            }
        }
    }
}

// The pedal bracket of long-endings-octaves with its change notch, once the pedal-line tracer finds it.
TEST(EngravedLongSymbols, PedalBracketWithItsNotch) {
    for (ECopy copy : {ECopy::Clean, ECopy::Skewed, ECopy::Noisy}) {
        SCOPED_TRACE(CopyName(copy));
        const TLongFigures figures = LongFigures("long-endings-octaves", copy, true);
        EXPECT_EQ(figures.reached, figures.expected) << figures.misses;
        EXPECT_EQ(figures.extra, 0) << figures.misses;
    }
}

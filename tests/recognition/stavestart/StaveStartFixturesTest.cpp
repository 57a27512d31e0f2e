// The engraved stave-start pages through the page driver, clean, skewed by 0.3 degrees and with light noise:
// every stave's clef, key and time signature in its system's first measure, and the keys, times and clefs
// that hold from later measures on, compared with the expected-result files written from the pages'
// engraving sources.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "recognition/classifiers/Sagacor.h"
#include "recognition/engine/BarlineTable.h"
#include "recognition/engine/PageRecognizer.h"
#include "recognition/engine/RecogPageResult.h"
#include "recognition/stavestart/LocMgrKeySign.h"
#include "recognition/stavestart/LocMgrTimeSign.h"
#include "recognition/symbols/LocMgrKinds.h"
#include "recognition/symbols/LocPageHub.h"
#include "score/model/ClefChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/System.h"
#include "tests/recognition/EngravedPages.h"
#include "tests/recognition/classifiers/NetTestTables.h"

using namespace engraved;

namespace {

// The kind of the last clef placed inside a measure after its start (a clef change before the measure's end
// barline), 0 when there is none.
int ClefChangeIn(const CMeasure* measure) {
    int kind = 0;
    int32_t at = 0;
    for (int i = 0; measure && i < measure->GetChunkCount(); ++i)
        if (const auto* clef = dynamic_cast<const CClefChunk*>(measure->GetChunk(i));
            clef && clef->GetPosition() > at) {
            at = clef->GetPosition();
            kind = clef->GetKind();
        }
    return kind;
}

// The readings of one system: each stave's first measure, then what holds from each measure the expected
// changes name.
struct TSystemReadings {
    int staves = 0;
    std::vector<TExpectedStave> starts;
    std::vector<TExpectedStave> changes; // in the expected file's order of changes
};

// Reads the page result's systems as the expected file describes them (called while the result holds them).
std::vector<TSystemReadings> ReadSystems(CRecogPageResult& result, const TExpectedPage& expected) {
    std::vector<TSystemReadings> readings;
    constexpr int c = 3;
    result.ResetCursor(c);
    for (int s = 0; s < result.GetSystemCount(); ++s) {
        TSystemReadings system;
        result.SelectSystem(c, s);
        system.staves = result.GetCursorStaveCount(c);
        for (int i = 0; i < system.staves; ++i) {
            result.SelectSystem(c, s);
            result.SelectStave(c, i);
            const CMeasure* first = result.GetCursorMeasure(c);
            system.starts.push_back(MeasureStart(first));
            if (size_t(s) >= expected.systems.size())
                continue;
            for (const TExpectedChange& change : expected.systems[size_t(s)].changes) {
                if (change.stave != i + 1)
                    continue;
                const CSystem* column = first ? first->GetSystem() : nullptr;
                const CSystem* before = nullptr;
                for (int m = 1; m < change.measure && column; ++m) {
                    before = column;
                    column = column->GetNext();
                }
                TExpectedStave reading =
                    column ? MeasureStart(result.GetStaveMeasure(column, i)) : TExpectedStave{};
                // A clef changed before the barline stands at its place at the end of the measure before.
                if (reading.clef == 0 && before)
                    reading.clef = ClefChangeIn(result.GetStaveMeasure(before, i));
                system.changes.push_back(reading);
            }
        }
        readings.push_back(system);
    }
    return readings;
}

struct TTrashArea {
    int stave = 0;
    int left = 0;
    int right = 0;
};

std::vector<TTrashArea> TrashAreas(CPageRecognizer& recognizer) {
    std::vector<TTrashArea> areas;
    const CLocMgrTrash& trash = recognizer.GetHub().GetTrashManager();
    for (int i = 0; i < trash.GetCount(); ++i) {
        const auto& item = trash.GetItem(i);
        areas.push_back({item.stave, item.left, item.right});
    }
    return areas;
}

// Per page stave: where the symbol pass starts the first measure's content, and the right edges of the keys
// with accidentals that the stave-start parser filed for it (left edge and right edge).
struct TStaveStart {
    int contentStart = 0;
    std::vector<std::pair<int, int>> keys;
};

std::vector<TStaveStart> StaveStarts(CPageRecognizer& recognizer) {
    std::vector<TStaveStart> starts;
    if (const TBarlineTables* rows = recognizer.GetBarLines())
        for (const TBarlineTable& row : *rows)
            starts.push_back({row.Count() >= 1 ? int(row[1].right) : 0, {}});
    const CLocMgrKeySign& keys = recognizer.GetHub().GetKeySignManager();
    for (int i = 0; i < keys.GetCount(); ++i) {
        const CLocMgrKeySign::TKeyRecord& record = keys.GetRecord(i);
        if (record.count > 0 && !record.recognised && record.stave >= 0 &&
            size_t(record.stave) < starts.size())
            starts[size_t(record.stave)].keys.push_back({record.left, record.right});
    }
    return starts;
}

// The first measure's content starts right of the key at the stave's start.
void ExpectContentRightOfKey(const CEngravedRun& run, const std::vector<TStaveStart>& starts) {
    for (size_t n = 0; n < starts.size() && n < run.GetStaves().size(); ++n) {
        const std::vector<int>& barlines = run.GetStaves()[n].rowBarlines;
        for (const auto& [left, right] : starts[n].keys) {
            if (barlines.empty() || left < barlines.front()) {
                EXPECT_GE(starts[n].contentStart, right) << "stave " << n;
            }
        }
    }
}

// The page's number of the first stave of system s.
int FirstStave(const TExpectedPage& page, size_t s) {
    int n = 0;
    for (size_t i = 0; i < s && i < page.systems.size(); ++i)
        n += page.systems[i].staves;
    return n;
}

// A trash area on page stave n that starts right of the barline opening measure m (counted from 1), within
// about three line spacings of it.
void ExpectNaturalsArea(const CEngravedRun& run, const std::vector<TTrashArea>& trash, int n, int m) {
    ASSERT_LT(size_t(n), run.GetStaves().size());
    const std::vector<int>& barlines = run.GetStaves()[size_t(n)].rowBarlines;
    ASSERT_GE(m, 2);
    ASSERT_LE(size_t(m - 1), barlines.size());
    const int barline = barlines[size_t(m - 2)];
    const int reach = 15 * std::max(1, run.GetUnit());
    const bool found = std::any_of(trash.begin(), trash.end(), [&](const TTrashArea& area) {
        return area.stave == n && area.left > barline && area.left < barline + reach &&
               area.right > area.left;
    });
    EXPECT_TRUE(found) << "no naturals' area right of the barline at " << barline << " on stave " << n;
}

// Time-signature nets that answer "none" (class 171) to every question the page pass asks, counting them.
struct CNoTimeSignNets : ITimeSignClassifier {
    int questions = 0;
    int ClassifyNumber(const TBox& /*box*/) override { return ++questions, 171; }
    int ClassifySemicircle(const TBox& /*box*/) override { return ++questions, 171; }
};

// Tables for the classifier library under which every net that has the class "none" (171) answers it for
// any box; the other nets have no table and stay unloaded, as without trained tables.
std::shared_ptr<net_test_tables::CNetTableSet> NoneTables() {
    auto tables = std::make_shared<net_test_tables::CNetTableSet>();
    const sagacor::Sagacor library;
    for (int i = 0; i < sagacor::Sagacor::kNetCount; ++i) {
        const sagacor::ClassListNet& net = library.GetNet(i);
        for (int k = 0; k < net.GetOutputCount(); ++k)
            if (net.GetClassId(k) == 171) {
                tables->Add(net, net_test_tables::MakeConstantAnswerTable(net, 171, 0.9f));
                break;
            }
    }
    return tables;
}

// How the time-signature page pass is answered.
enum class ETimeSignNets {
    Counting, // a double of the nets that answers "none" and counts the questions
    Library,  // the page's classifier library with tables that answer "none"
};

void ComparePage(const char* name, ETimeSignNets netKind, int minQuestions);

// The page's readings with the time-signature page pass asking nets that answer "none": they are the
// stave-start parser's alone. minQuestions: how many questions the pass asks at least on each copy of the
// counting double.
void ComparePage(const char* name, int minQuestions = 0) {
    for (const ETimeSignNets nets : {ETimeSignNets::Counting, ETimeSignNets::Library}) {
        SCOPED_TRACE(nets == ETimeSignNets::Counting ? "counting nets" : "library nets");
        ComparePage(name, nets, minQuestions);
    }
}

void ComparePage(const char* name, ETimeSignNets netKind, int minQuestions) {
    TExpectedPage expected;
    std::string error;
    ASSERT_TRUE(ReadExpectedFile(std::filesystem::path(QUILLORA_TEST_DATA) / "recognition" /
                                     (std::string(name) + ".expect"),
                                 expected, error))
        << error;
    for (ECopy copy : {ECopy::Clean, ECopy::Skewed, ECopy::Noisy}) {
        SCOPED_TRACE(std::string(name) + " " + CopyName(copy));
        TPageImagePtr image = LoadEngravedCopy(std::string(name) + ".tif", copy);
        ASSERT_NE(image, nullptr);
        CEngravedRun run;
        CNoTimeSignNets nets;
        if (netKind == ETimeSignNets::Counting)
            run.GetRecognizer().GetHub().GetTimeSignManager().SetClassifier(&nets);
        else
            run.SetClassifierTables(NoneTables());
        std::vector<TSystemReadings> readings;
        std::vector<TTrashArea> trash;
        std::vector<TStaveStart> starts;
        run.SetOnApplied([&](CRecogPageResult& result) {
            readings = ReadSystems(result, expected);
            trash = TrashAreas(run.GetRecognizer());
            starts = StaveStarts(run.GetRecognizer());
        });
        EXPECT_EQ(run.Recognise(*image), 1);
        if (netKind == ETimeSignNets::Counting) {
            EXPECT_GE(nets.questions, minQuestions);
        }
        ASSERT_EQ(readings.size(), expected.systems.size());
        ExpectContentRightOfKey(run, starts);
        for (size_t s = 0; s < readings.size(); ++s) {
            SCOPED_TRACE("system " + std::to_string(s + 1));
            const TExpectedSystem& want = expected.systems[s];
            ASSERT_EQ(readings[s].staves, want.staves);
            for (size_t i = 0; i < want.starts.size(); ++i)
                EXPECT_EQ(DescribeStart(readings[s].starts[i]), DescribeStart(want.starts[i]))
                    << "stave " << i + 1;
            size_t k = 0;
            for (const TExpectedChange& change : want.changes) {
                // Naturals that cancel the key with no new one leave their area to the trash manager,
                // right after the barline that opens the measure.
                if (change.what == TExpectedChange::EWhat::Key && change.value.keyCount == 0)
                    ExpectNaturalsArea(run, trash, FirstStave(expected, s) + change.stave - 1,
                                       change.measure);
                SCOPED_TRACE("stave " + std::to_string(change.stave) + " measure " +
                             std::to_string(change.measure));
                ASSERT_LT(k, readings[s].changes.size());
                const TExpectedStave& found = readings[s].changes[k++];
                switch (change.what) {
                case TExpectedChange::EWhat::Key:
                    EXPECT_EQ(found.keyCount, change.value.keyCount);
                    EXPECT_EQ(found.keyKind, change.value.keyKind);
                    break;
                case TExpectedChange::EWhat::Time:
                    EXPECT_TRUE(found.time);
                    EXPECT_EQ(found.numerator, change.value.numerator);
                    EXPECT_EQ(found.denominator, change.value.denominator);
                    break;
                case TExpectedChange::EWhat::Clef:
                    EXPECT_EQ(found.clef, change.value.clef);
                    break;
                }
            }
        }
    }
}

} // namespace

// These wait for the clef, key and time readers; CMakeLists.txt leaves them out of ctest until they land.
TEST(StaveStartFixtures, Clefs) {
    ComparePage("stavestart-clefs");
}

TEST(StaveStartFixtures, KeysInTheTrebleClef) {
    ComparePage("stavestart-keys-treble");
}

TEST(StaveStartFixtures, KeysInTheBassClef) {
    ComparePage("stavestart-keys-bass");
}

TEST(StaveStartFixtures, KeysInTheAltoAndTenorClefs) {
    ComparePage("stavestart-keys-clefs");
}

TEST(StaveStartFixtures, TimeSignatures) {
    // The pass meets every signature of the page and asks about it.
    ComparePage("stavestart-times", 20);
}

TEST(StaveStartFixtures, ChangesAtBarlinesAndSystemsOfSeveralStaves) {
    ComparePage("stavestart-changes", 20);
}

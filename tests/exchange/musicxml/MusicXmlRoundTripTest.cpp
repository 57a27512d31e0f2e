// MusicXML round trips of the project's own scores: every score the export tests build is exported,
// imported into a new document and compared with the original in what the importer reads; what it does not
// read is asserted absent after the import; and the imported score exported and imported again gives the
// same score (a fixed point after one round).
//
// Events compare by their order in the measure, not by their fraction: the importer places them at fractions
// of its own.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "exchange/musicxml/MusicXmlExport.h"
#include "exchange/musicxml/MusicXmlImport.h"
#include "platform/RecordingDrawContext.h"
#include "score/layout/PainterSettings.h"
#include "score/spanning/All8ChunkData.h"
#include "score/structure/Score.h"
#include "tests/exchange/musicxml/MusicXmlScoreSummary.h"
#include "tests/exchange/musicxml/MusicXmlTestSupport.h"
#include "tests/exchange/musicxml/import/MusicXmlImportTestSupport.h"

using namespace musicxml_test;

namespace {

// A score read from a MusicXML file as the document's open command reads it: the importer over a
// transaction without history into the empty score of a new document, then the texts measured and every part
// laid out.
class CReadScore : public musicxml_import_test::CImportedScore {
public:
    explicit CReadScore(const std::filesystem::path& path) {
        document.settings.AddInt(8240, false, 0);
        document.settings.AddInt(8247, false, 0);
        RegisterTextSymbolSettings(document.settings);
        if (ImportFile(path)) {
            document.score->MeasureAndRelayout(m_measurer);
            document.score->RelayoutPages();
        }
    }

private:
    CRecordingDrawContext m_measurer;
};

// Writes the score with the export command's writer; the file of its only part.
std::filesystem::path ExportScore(CScore& score, const std::filesystem::path& path) {
    std::string message;
    EXPECT_TRUE(ExportScoreAsMusicXml(&score, path, nullptr, message)) << message;
    EXPECT_EQ(score.GetPartCount(), 1) << "the fixture scores have one part each";
    return path;
}

// Lines of a category whose last word is one of the values, left out.
std::vector<std::string> Without(const std::vector<std::string>& lines,
                                 const std::vector<std::string>& values) {
    std::vector<std::string> kept;
    for (const std::string& line : lines) {
        const std::string last = line.substr(line.rfind(' ') + 1);
        if (std::find(values.begin(), values.end(), last) == values.end())
            kept.push_back(line);
    }
    return kept;
}

// What the original holds that comes back otherwise, by design of the file format or of the importer. Each
// entry changes the original's summary into what the import is expected to give.
void ExpectedAfterImport(const std::string& fixture, CPartSummary& summary) {
    // "sf" and "sfz" have no dynamics kind of their own on import, and a sforzato mark is written as "sfz".
    summary["dynamics"] = Without(summary["dynamics"], {"11", "12"});
    if (summary["dynamics"].empty())
        summary.erase("dynamics");
    // The writer names an accidental only for the flags of a sharp, flat, natural or their doubles; a
    // parenthesis and flags that name none are not written.
    if (fixture == "Accidentals") {
        summary["accidentals"] = {"p0 s0m0e0v0h0 128"};
    }
    (void)fixture;
}

class MusicXmlRoundTrip : public CMusicXmlFixture,
                          public ::testing::WithParamInterface<CMusicXmlFixture::FixtureScore> {
protected:
    void SetUp() override {
        (this->*GetParam().build)();
        Refresh();
    }
    std::filesystem::path File(const std::string& name) const { return folder.Path() / name; }
};

TEST_P(MusicXmlRoundTrip, ComesBackInWhatTheImportReads) {
    const std::filesystem::path file = ExportScore(*document.score, File("score.xml"));
    CReadScore imported(file);
    ASSERT_TRUE(imported.result) << imported.message;
    CPartSummary expected = ImportedContent(SummarizeScore(*document.score));
    ExpectedAfterImport(GetParam().name, expected);
    const CPartSummary read = ImportedContent(SummarizeScore(*imported.Score()));
    for (const std::string& category : ImportedCategories())
        EXPECT_EQ(SummaryLines(read, category), SummaryLines(expected, category)) << category;
}

TEST_P(MusicXmlRoundTrip, LeavesOutWhatTheImportDoesNotRead) {
    CReadScore imported(ExportScore(*document.score, File("score.xml")));
    ASSERT_TRUE(imported.result) << imported.message;
    const CPartSummary read = SummarizeScore(*imported.Score());
    for (const auto& [kind, count] : CountIgnoredKinds(read))
        EXPECT_EQ(count, 0) << kind << ":\n" << SummaryText(read);
}

TEST_P(MusicXmlRoundTrip, SecondRoundTripGivesTheSameScore) {
    CReadScore first(ExportScore(*document.score, File("first.xml")));
    ASSERT_TRUE(first.result) << first.message;
    CReadScore second(ExportScore(*first.Score(), File("second.xml")));
    ASSERT_TRUE(second.result) << second.message;
    // Compared as text, so that a failure shows the lines that differ.
    EXPECT_EQ(SummaryText(SummarizeScore(*second.Score())), SummaryText(SummarizeScore(*first.Score())));
}

INSTANTIATE_TEST_SUITE_P(ExportFixtures, MusicXmlRoundTrip,
                         ::testing::ValuesIn(CMusicXmlFixture::FixtureScores()),
                         [](const auto& info) { return std::string(info.param.name); });

// The fixture scores do hold every kind the import leaves out (but guitar chords, which the writer does not
// write), so that the absence after the import means something.
class MusicXmlRoundTripFixtures : public CMusicXmlFixture {};

TEST_F(MusicXmlRoundTripFixtures, HoldEveryKindTheImportLeavesOut) {
    std::map<std::string, int> held;
    for (const FixtureScore& fixture : FixtureScores()) {
        CGridTestDocument fresh;
        std::swap(document.score, fresh.score);
        document.score->SetDocument(&document);
        (this->*fixture.build)();
        Refresh();
        for (const auto& [kind, count] : CountIgnoredKinds(SummarizeScore(*document.score)))
            held[kind] += count;
        std::swap(document.score, fresh.score);
    }
    held.erase("guitar chords");
    for (const auto& [kind, count] : held)
        EXPECT_GT(count, 0) << kind;
}

} // namespace

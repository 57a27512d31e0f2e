// MusicXML round trips of the project's own scores: every score the export tests build is exported,
// imported into a new document and compared with the original in what the importer reads; what it does not
// read is asserted absent after the import; and the imported score exported and imported again gives the
// same score (a fixed point after one round).
//
// Events compare by their order in the measure, not by their fraction: the importer places them at fractions
// of its own.

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "exchange/musicxml/MusicXmlExport.h"
#include "exchange/musicxml/MusicXmlImport.h"
#include "exchange/musicxml/MusicXmlWriter.h"
#include "platform/RecordingDrawContext.h"
#include "score/layout/PainterSettings.h"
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

// The meters as the file states them and the import reads them: a column without a meter is written 4/4;
// cut and common time (beat type 0) are written as 2/2 and 4/4 with a symbol the import does not read; a
// meter of no beats is refused by the import's bounds, so the meter before it stays.
std::vector<std::string> MetersAfterImport(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    std::string previous;
    for (const std::string& line : lines) {
        const size_t space = line.rfind(' ');
        std::string meter = line.substr(space + 1);
        const size_t slash = meter.find('/');
        if (meter == "none")
            meter = "4/4";
        else if (meter.substr(0, slash) == "0")
            continue;
        else if (meter.substr(slash + 1) == "0")
            meter = meter.substr(0, slash) + "/" + meter.substr(0, slash);
        if (meter != previous)
            out.push_back(line.substr(0, space + 1) + meter);
        previous = meter;
    }
    return out;
}

// The import braces the staves of every MusicXML part of several staves (first and last marked), and each
// staff it makes is a barline group of its own; a part of one staff is grouped with nothing.
std::vector<std::string> StaffGroupsAfterImport(const CPart& part) {
    constexpr uint32_t kAlone = CStaff::GroupBarline | CStaff::GroupBarlineStart | CStaff::GroupBarlineEnd;
    std::vector<std::string> lines;
    for (const auto& scorePart : CMusicXmlWriter::CollectScoreParts(part)) {
        const size_t count = scorePart->staves.size();
        for (size_t j = 0; count > 1 && j < count; ++j) {
            uint32_t flags = kAlone | CStaff::GroupBrace;
            if (j == 0)
                flags |= CStaff::GroupBraceStart;
            if (j + 1 == count)
                flags |= CStaff::GroupBraceEnd;
            lines.push_back("p0 s" + std::to_string(scorePart->staves[j]->GetIndex()) + " " +
                            std::to_string(flags));
        }
    }
    return lines;
}

// The original's summary changed into what the import is expected to give: what the file format or the
// importer gives back otherwise by design. Differences that are faults are not listed here.
CPartSummary ExpectedAfterImport(const std::string& fixture, const CScore& original) {
    const CPartSummary whole = SummarizeScore(original);
    CPartSummary summary = ImportedContent(whole);
    // A written crescendo or decrescendo line is a wedge in the file, like a hairpin, and comes back as one.
    for (const std::string& line : SummaryLines(whole, "crescendo lines"))
        summary["hairpins"].push_back(line);
    summary["times"] = MetersAfterImport(summary["times"]);
    summary["staff groups"] = StaffGroupsAfterImport(*original.GetPart(0));
    // "sf" and "sfz" have no dynamics kind on import, and a sforzato mark is written as "sfz".
    summary["dynamics"] = Without(summary["dynamics"], {"11", "12"});
    if (fixture == "MultiMeasureRest") {
        // The writer spells the rest of four measures out as four measures, the last with the final barline.
        summary["measures"] = {"p0 8"};
        summary["barlines"].back() = "p0 m4 right 1";
        for (int m = 5; m < 8; ++m) {
            summary["barlines"].push_back("p0 m" + std::to_string(m) + " right " + (m == 7 ? "3" : "1"));
            summary["clefs"].push_back("p0 s0m" + std::to_string(m) + " 1");
            summary["keys"].push_back("p0 s0m" + std::to_string(m) + " none");
        }
        // Each of the four measures holds a whole-measure rest, which comes back as the measure's rest.
        for (int m = 4; m < 8; ++m) {
            const std::string event = "p0 s0m" + std::to_string(m) + "e0v0";
            summary["voices"].push_back(event + " 0");
            summary["note values"].push_back(event + " 2");
            summary["dots"].push_back(event + " 0");
            summary["rests"].push_back(event);
        }
    } else if (fixture == "CutTimeAndClefChange") {
        // The bass clef stands in a measure without notes, so the file has it at the measure's start, and it
        // comes back as the measure's own clef.
        summary["clefs"] = {"p0 s0m0 1", "p0 s0m1 2"};
    } else if (fixture == "CrossStaffBeam") {
        // The first eighth's head is written on the staff above, so the file gives that note the upper staff;
        // the import writes a beam's notes in the staff of its first note, and the upper staff's whole note
        // moves to the next free voice slot.
        summary["voices"] = {"p0 s0m0e0v0 0", "p0 s0m0e0v1 1", "p0 s0m0e1v0 0"};
        summary["note values"] = {"p0 s0m0e0v0 5", "p0 s0m0e0v1 2", "p0 s0m0e1v0 5"};
        summary["dots"] = {"p0 s0m0e0v0 0", "p0 s0m0e0v1 0", "p0 s0m0e1v0 0"};
        summary["pitches"] = {"p0 s0m0e0v0h0 step 5 midi 72", "p0 s0m0e0v1h0 step 5 midi 72",
                              "p0 s0m0e1v0h0 step 5 midi 72"};
        summary["beams"] = {"p0 s0m0e0v0 s0m0e1v0"};
    } else if (fixture == "QuartersUnderOctaveLines") {
        // Octave lines are not imported: the notes under them come back written where they sound.
        summary["pitches"][0] = "p0 s0m0e0v0h0 step 12 midi 84";
        summary["pitches"][4] = "p0 s0m1e0v0h0 step -2 midi 60";
    } else if (fixture == "OddScore") {
        // One staff-visible flag serves the whole MusicXML part, and the last staff's details (shown) set it.
        summary.erase("hidden measures");
    } else if (fixture == "Accidentals") {
        // Flags that name no accidental (flat and natural together) are not written.
        summary["accidentals"] = {"p0 s0m0e0v0h0 132"};
    }
    for (auto it = summary.begin(); it != summary.end();)
        it = it->second.empty() ? summary.erase(it) : std::next(it);
    return summary;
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
    const CPartSummary expected = ExpectedAfterImport(GetParam().name, *document.score);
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

// The export of a whole score: one file per part, failures collected without stopping later parts.

#include "exchange/musicxml/MusicXmlExport.h"
#include "platform/ProgressDlg.h"
#include "tests/exchange/musicxml/MusicXmlTestSupport.h"

using namespace musicxml_test;

namespace {

class MusicXmlExportTest : public CMusicXmlFixture {
protected:
    void AddParts(int count) {
        for (int p = 0; p < count; ++p) {
            BuildPart(1, 1);
            AddChord(AddEvent(Measure(0, 0, p), 1000), 0, CDurationChunk::kWhole, {5});
        }
        Refresh();
    }
};

TEST_F(MusicXmlExportTest, EveryPartGetsItsOwnValidFile) {
    AddParts(3);
    std::string failure;
    ASSERT_TRUE(ExportScoreAsMusicXml(document.score.get(), folder.Path() / "name.xml", nullptr, failure))
        << failure;
    EXPECT_EQ(failure, "");
    for (const char* name : {"name_part1.xml", "name_part2.xml", "name_part3.xml"}) {
        EXPECT_EQ(Validate(folder.Path() / name), "") << name;
        auto root = Parse(ReadFile(folder.Path() / name));
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->All("part").size(), 1u);
    }
}

TEST_F(MusicXmlExportTest, OnePartIsWrittenToTheChosenPath) {
    AddParts(1);
    std::string failure;
    ASSERT_TRUE(ExportScoreAsMusicXml(document.score.get(), folder.Path() / "solo", nullptr, failure))
        << failure;
    EXPECT_EQ(Validate(folder.Path() / "solo"), "");
}

TEST_F(MusicXmlExportTest, FailedPartDoesNotStopTheOthers) {
    AddParts(1);
    BuildPart(std::vector<int32_t>{2}, 1); // ossia staves only: nothing of it reaches a file
    AddParts(1);
    std::string failure;
    EXPECT_FALSE(ExportScoreAsMusicXml(document.score.get(), folder.Path() / "s.xml", nullptr, failure));
    EXPECT_NE(failure.find("part 2"), std::string::npos) << failure;
    EXPECT_TRUE(std::filesystem::exists(folder.Path() / "s_part1.xml"));
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "s_part2.xml"));
    EXPECT_TRUE(std::filesystem::exists(folder.Path() / "s_part3.xml"));
}

TEST_F(MusicXmlExportTest, WriteFailureNamesTheFileAndKeepsOldFiles) {
    AddParts(2);
    std::ofstream(folder.Path() / "s_part1.xml", std::ios::binary) << "old one";
    std::string failure;
    {
        FileSizeLimit limit(16);
        EXPECT_FALSE(ExportScoreAsMusicXml(document.score.get(), folder.Path() / "s.xml", nullptr, failure));
    }
    EXPECT_NE(failure.find("s_part1.xml"), std::string::npos) << failure;
    EXPECT_NE(failure.find("s_part2.xml"), std::string::npos) << failure;
    EXPECT_EQ(ReadFile(folder.Path() / "s_part1.xml"), "old one");
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "s_part2.xml"));
}

TEST_F(MusicXmlExportTest, EachWriteStepsThroughAPhaseOfItsOwn) {
    AddParts(3);
    // The command's phase: one step per part. Each Write steps through a phase of one step of its own and
    // closes it again, so that the caller's step is still to come while the bar already shows it done.
    CProgressDlg tracker;
    tracker.BeginPhase(3);
    for (int part = 0; part < 3; ++part) {
        CMusicXmlWriter writer(document.score.get(), folder.Path() / "s.xml");
        ASSERT_TRUE(writer.Write(&tracker, part)) << writer.GetMessage();
        EXPECT_DOUBLE_EQ(tracker.GetPosition(), part / 3.0) << part;
        EXPECT_DOUBLE_EQ(tracker.GetDisplayedPosition(), (part + 1) / 3.0) << part;
        tracker.Step(1);
    }
    tracker.EndPhase();
    // A failing Write also steps and closes its phase.
    CMusicXmlWriter writer(document.score.get(), folder.Path() / "s.xml");
    tracker.BeginPhase(1);
    EXPECT_FALSE(writer.Write(&tracker, 7));
    EXPECT_DOUBLE_EQ(tracker.GetPosition(), 0.0);
    tracker.EndPhase();
}

TEST_F(MusicXmlExportTest, ScoreWithoutPartsFails) {
    std::string failure;
    EXPECT_FALSE(ExportScoreAsMusicXml(document.score.get(), folder.Path() / "s.xml", nullptr, failure));
    EXPECT_FALSE(failure.empty());
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}

} // namespace

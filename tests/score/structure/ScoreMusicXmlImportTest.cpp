// The score's MusicXML import as the document uses it: the importer runs as the worker of a progress dialog
// on a thread of its own, showing "Loading file" with the full path; afterwards the score is laid out on the
// calling thread, with no window to measure texts in; a failed import hands back the importer's message and
// leaves the score without a part.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ProgressDlg.h"
#include "score/structure/Score.h"
#include "tests/platform/TestEnvironment.h"
#include "tests/score/structure/GridTestDocument.h"

namespace fs = std::filesystem;

namespace {

class ScoreMusicXmlImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_wasQuiet = CProgressDlg::IsQuietMode();
        // The worker runs on its own thread, as it does under the program's window.
        CProgressDlg::SetQuietMode(false);
        m_progress.onTick = [this](CProgressDlg&, const CProgressDlg::STick& tick) {
            m_statusTexts.push_back(tick.status);
        };
        CProgressDlg::SetWindowFactory(&m_progress);
    }
    void TearDown() override {
        CProgressDlg::SetWindowFactory(nullptr);
        CProgressDlg::SetQuietMode(m_wasQuiet);
    }
    fs::path Write(const std::string& name, const std::string& text) {
        const fs::path path = m_home.Root() / name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    CTestHome m_home;
    CGridTestDocument m_document;
    CWindowlessProgress m_progress{5};
    std::vector<std::string> m_statusTexts;
    bool m_wasQuiet = false;
};

TEST_F(ScoreMusicXmlImportTest, TheImportRunsUnderTheProgressDialogAndTheScoreIsLaidOutWithoutAWindow) {
    const fs::path path = Write("song.musicxml", R"(<?xml version="1.0" encoding="UTF-8"?>
<score-partwise version="2.0">
  <part-list><score-part id="P1"><part-name>Flute</part-name></score-part></part-list>
  <part id="P1">
    <measure number="1"><attributes><divisions>1</divisions><time><beats>2</beats><beat-type>4</beat-type></time>
      <clef><sign>G</sign><line>2</line></clef></attributes>
      <note><pitch><step>G</step><octave>4</octave></pitch><duration>2</duration><voice>1</voice><type>half</type></note>
    </measure>
    <measure number="2">
      <note><pitch><step>A</step><octave>4</octave></pitch><duration>2</duration><voice>1</voice><type>half</type></note>
    </measure>
  </part>
</score-partwise>
)");
    CScore* score = m_document.GetScore();
    std::string message = "untouched";
    ASSERT_TRUE(score->ImportMusicXml(&m_document, path, nullptr, &message));
    EXPECT_EQ(message, "untouched");
    EXPECT_EQ(score->GetDocument(), &m_document);
    ASSERT_EQ(score->GetPartCount(), 1);
    EXPECT_EQ(m_document.Grid()->GetStaffCount(), 1);
    EXPECT_EQ(m_document.Grid()->GetSystemCount(), 2);
    // Laid out although no window measured its texts.
    EXPECT_GE(score->GetPageCount(), 1);
    ASSERT_FALSE(m_statusTexts.empty());
    EXPECT_EQ(m_statusTexts.back(), "Loading file\n" + path.string() + "\nplease wait...");
}

TEST_F(ScoreMusicXmlImportTest, AFailedImportHandsBackTheImportersMessageAndLeavesNoPart) {
    struct SCase {
        const char* name;
        const char* text;
    };
    const SCase cases[] = {
        {"timewise.xml", "<score-timewise version=\"2.0\"><part-list/></score-timewise>"},
        {"cut.xml", "<score-partwise version=\"2.0\"><part-list><score-part id=\"P1\">"},
        {"empty.musicxml", ""},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = Write(c.name, c.text);
        CScore score;
        std::string message;
        EXPECT_FALSE(score.ImportMusicXml(&m_document, path, nullptr, &message));
        EXPECT_NE(message.find(path.string()), std::string::npos) << message;
        EXPECT_EQ(score.GetPartCount(), 0);
        // Without a place for the message the result is the same.
        CScore quiet;
        EXPECT_FALSE(quiet.ImportMusicXml(&m_document, path));
    }
}

} // namespace

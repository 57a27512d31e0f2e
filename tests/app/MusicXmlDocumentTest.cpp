// The score document's MusicXML side as a user meets it: a ".xml", ".musicxml" or ".mxl" file given on the
// command line, dropped on the main window or opened by name becomes a score window whose Save asks for a
// score file beside it; the score saves as a score file that loads back the same; files that are not
// score-partwise MusicXML leave one message and nothing open; and the first page of an opened file as the
// score view draws it.

#include <QStringList>
#include <QTest>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/MainFrame.h"
#include "midi/model/Midi.h"
#include "platform/MessageBox.h"
#include "score/model/MeasureChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/Staff.h"
#include "score/structure/SystemManager.h"
#include "tests/app/AppTestRig.h"
#include "ui/score/Quillora4View.h"

namespace fs = std::filesystem;

namespace {

// A piano piece of three measures: two staves, the second staff's voice numbered 5 as other programs write
// it; quarters in the second measure and a chord in the third, which ends with a final barline.
constexpr const char* kPianoPiece = R"(<?xml version="1.0" encoding="UTF-8" standalone="no"?>
<!DOCTYPE score-partwise PUBLIC "-//Recordare//DTD MusicXML 2.0 Partwise//EN" "http://www.musicxml.org/dtds/partwise.dtd">
<score-partwise version="2.0">
  <work><work-title>Little Piece</work-title></work>
  <part-list><score-part id="P1"><part-name>Piano</part-name></score-part></part-list>
  <part id="P1">
    <measure number="1">
      <attributes>
        <divisions>1</divisions><key><fifths>0</fifths></key>
        <time><beats>4</beats><beat-type>4</beat-type></time><staves>2</staves>
        <clef number="1"><sign>G</sign><line>2</line></clef><clef number="2"><sign>F</sign><line>4</line></clef>
      </attributes>
      <note><pitch><step>C</step><octave>5</octave></pitch><duration>4</duration><voice>1</voice><type>whole</type><staff>1</staff></note>
      <backup><duration>4</duration></backup>
      <note><pitch><step>C</step><octave>3</octave></pitch><duration>4</duration><voice>5</voice><type>whole</type><staff>2</staff></note>
    </measure>
    <measure number="2">
      <note><pitch><step>C</step><octave>5</octave></pitch><duration>1</duration><voice>1</voice><type>quarter</type><staff>1</staff></note>
      <note><pitch><step>D</step><octave>5</octave></pitch><duration>1</duration><voice>1</voice><type>quarter</type><staff>1</staff></note>
      <note><pitch><step>E</step><octave>5</octave></pitch><duration>1</duration><voice>1</voice><type>quarter</type><staff>1</staff></note>
      <note><pitch><step>F</step><octave>5</octave></pitch><duration>1</duration><voice>1</voice><type>quarter</type><staff>1</staff></note>
      <backup><duration>4</duration></backup>
      <note><pitch><step>G</step><octave>2</octave></pitch><duration>4</duration><voice>5</voice><type>whole</type><staff>2</staff></note>
    </measure>
    <measure number="3">
      <note><pitch><step>C</step><octave>5</octave></pitch><duration>4</duration><voice>1</voice><type>whole</type><staff>1</staff></note>
      <note><chord/><pitch><step>E</step><octave>5</octave></pitch><duration>4</duration><voice>1</voice><type>whole</type><staff>1</staff></note>
      <note><chord/><pitch><step>G</step><octave>5</octave></pitch><duration>4</duration><voice>1</voice><type>whole</type><staff>1</staff></note>
      <backup><duration>4</duration></backup>
      <note><pitch><step>C</step><octave>3</octave></pitch><duration>4</duration><voice>5</voice><type>whole</type><staff>2</staff></note>
      <barline location="right"><bar-style>light-heavy</bar-style></barline>
    </measure>
  </part>
</score-partwise>
)";

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The chunks of a measure with the tag.
int CountChunks(const CMeasure* measure, uint32_t tag) {
    int count = 0;
    for (int i = 0; measure != nullptr && i < measure->GetChunkCount(); ++i)
        count += measure->GetChunk(i)->GetTag() == tag ? 1 : 0;
    return count;
}

// The events (the vertical events holding the chords and rests) of each measure of a staff.
std::vector<int> EventsPerMeasure(const CStaff* staff) {
    std::vector<int> events;
    for (int m = 0; m < staff->GetMeasureCount(); ++m)
        events.push_back(CountChunks(staff->GetMeasure(m), MakeTag("vert")));
    return events;
}

// What two scores must share to be the same score here: per part its staves and columns, and per measure
// of each staff its chunks in order, by tag.
std::vector<std::string> Summary(const CScore* score) {
    std::vector<std::string> lines{"parts " + std::to_string(score->GetPartCount())};
    for (int p = 0; p < score->GetPartCount(); ++p) {
        const CSystemManager* grid = score->GetPart(p)->GetSystemManager();
        lines.push_back("part " + std::to_string(p) + ": " + std::to_string(grid->GetStaffCount()) +
                        " staves, " + std::to_string(grid->GetSystemCount()) + " columns");
        for (int s = 0; s < grid->GetStaffCount(); ++s) {
            const CStaff* staff = grid->GetStaff(s);
            for (int m = 0; m < staff->GetMeasureCount(); ++m) {
                const CMeasure* measure = staff->GetMeasure(m);
                std::string line = "staff " + std::to_string(s) + " measure " + std::to_string(m) + ":";
                for (int c = 0; c < measure->GetChunkCount(); ++c) {
                    const uint32_t tag = measure->GetChunk(c)->GetTag();
                    line += ' ';
                    for (int shift = 24; shift >= 0; shift -= 8)
                        line += char((tag >> shift) & 0xff);
                }
                lines.push_back(line);
            }
        }
    }
    return lines;
}

class MusicXmlDocTest : public CAppTestRig {
protected:
    fs::path Write(const std::string& name, const std::string& text) {
        const fs::path path = m_home.Root() / name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // The messages the user saw since the answerer was last cleared.
    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const SUiQuestion& question : m_answerer.asked)
            if (question.kind == SUiQuestion::MessageBox)
                texts.push_back(question.text);
        return texts;
    }
    // What a user sees of the opened piano piece: a score window on one score part of two staves and three
    // columns, notes where the file has them, its sequence built and attached, pages laid out, the main
    // window in its score layout, the file and its folder remembered, and the document unmodified under the
    // file's name, marked as read from another format.
    void ExpectOpenedPiece(CQuillora4Doc* document, const fs::path& path) {
        ASSERT_NE(document, nullptr);
        ASSERT_TRUE(document->HasScore());
        CScore* score = document->GetScore();
        ASSERT_EQ(score->GetPartCount(), 1);
        const CSystemManager* grid = score->GetPart(0)->GetSystemManager();
        ASSERT_EQ(grid->GetStaffCount(), 2);
        EXPECT_EQ(grid->GetSystemCount(), 3);
        EXPECT_EQ(EventsPerMeasure(grid->GetStaff(0)), (std::vector<int>{1, 4, 1}));
        EXPECT_EQ(EventsPerMeasure(grid->GetStaff(1)), (std::vector<int>{1, 1, 1}))
            << ::testing::PrintToString(Summary(score));
        EXPECT_GE(score->GetPageCount(), 1);
        ASSERT_NE(document->GetMidi(), nullptr);
        EXPECT_EQ(document->GetMidi()->GetScore(), score);
        EXPECT_FALSE(document->GetViews().empty());
        EXPECT_EQ(document->GetPathName(), path.string());
        EXPECT_FALSE(document->IsModified());
        EXPECT_TRUE(document->IsReady());
        EXPECT_FALSE(document->IsBusy());
        EXPECT_TRUE(document->IsFromForeignFile());
        EXPECT_EQ(m_app->GetMainFrame()->GetLayoutKind(), 1);
        EXPECT_EQ(m_app->GetSettingString(265), path.string());
        EXPECT_EQ(m_app->GetSettingString(266), m_home.Root().string() + "/");
    }
};

// Every MusicXML name, whatever the case of its extension, goes to the score documents.
TEST_F(MusicXmlDocTest, MusicXmlNamesOpenAsScoreDocuments) {
    ASSERT_TRUE(Start());
    for (const char* name : {"/a/b.xml", "/a/b.musicxml", "/a/b.mxl", "/a/b.MusicXML", "/a/b.MXL"}) {
        SCOPED_TRACE(name);
        CDocument* open = nullptr;
        EXPECT_EQ(m_app->FindTemplateForFile(name, open), m_app->GetTemplate(CQuillora4App::ScoreTemplate));
        EXPECT_EQ(open, nullptr);
    }
}

// `quillora piano.xml` opens the piece as a score window, and dropping piano.musicxml on the main window
// opens it the same way. Save asks for a score file named after the MusicXML file, writes it there and never
// writes over the MusicXML file; the score file opens to the same score.
TEST_F(MusicXmlDocTest, AMusicXmlFileOpensAsAScoreWindowAndSavesAsAScoreFileBesideIt) {
    const fs::path xml = Write("piano.xml", kPianoPiece);
    ASSERT_TRUE(Start({xml.string()}));
    EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
    ASSERT_EQ(ScoreDocuments().size(), 1u);
    CQuillora4Doc* opened = ScoreDocuments().front();
    ExpectOpenedPiece(opened, xml);
    EXPECT_EQ(m_app->GetRecentFileList().GetFiles().front(), xml.string());
    const std::vector<std::string> imported = Summary(opened->GetScore());
    opened->OnCloseDocument();
    Spin();
    ASSERT_TRUE(ScoreDocuments().empty());

    const fs::path musicxml = Write("piano.musicxml", kPianoPiece);
    m_answerer.asked.clear();
    emit m_app->GetMainFrame()->FilesDropped({QString::fromStdString(musicxml.string())});
    Spin();
    EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
    ASSERT_EQ(ScoreDocuments().size(), 1u);
    CQuillora4Doc* dropped = ScoreDocuments().front();
    ExpectOpenedPiece(dropped, musicxml);
    EXPECT_EQ(Summary(dropped->GetScore()), imported);

    // Save proposes "piano" in the file's folder (the dialog's score filter adds ".zud"); the name is
    // taken as proposed.
    m_answerer.asked.clear();
    m_answerer.answers = {{1, 0, (m_home.Root() / "piano").string(), 0}};
    dropped->OnFileSave();
    ASSERT_EQ(m_answerer.asked.size(), 1u);
    EXPECT_EQ(m_answerer.asked[0].kind, SUiQuestion::SaveFileChooser);
    EXPECT_EQ(m_answerer.asked[0].path, (m_home.Root() / "piano").string());
    const fs::path zud = m_home.Root() / "piano.zud";
    EXPECT_EQ(dropped->GetPathName(), zud.string());
    EXPECT_FALSE(dropped->IsFromForeignFile());
    EXPECT_FALSE(dropped->IsModified());
    EXPECT_EQ(ReadBytes(musicxml), kPianoPiece);
    dropped->OnCloseDocument();
    Spin();

    auto* reloaded = dynamic_cast<CQuillora4Doc*>(m_app->OpenDocumentFile(zud.string()));
    ASSERT_NE(reloaded, nullptr);
    ASSERT_TRUE(reloaded->HasScore());
    EXPECT_EQ(Summary(reloaded->GetScore()), imported);
    EXPECT_FALSE(reloaded->IsFromForeignFile());
}

// Files that are not score-partwise MusicXML each fail with one message naming the file: nothing is left
// open, neither a document nor a window, and a document opened without user interaction shows none.
TEST_F(MusicXmlDocTest, AFileThatIsNotScorePartwiseShowsOneMessageAndLeavesNothingOpen) {
    ASSERT_TRUE(Start());
    const std::string piece = kPianoPiece;
    struct SCase {
        const char* name;
        std::string text;
    };
    const SCase cases[] = {
        {"timewise.xml",
         "<?xml version=\"1.0\"?>\n<score-timewise version=\"2.0\"><part-list/><measure number=\"1\"/>"
         "</score-timewise>\n"},
        {"cut.xml", piece.substr(0, piece.size() / 2)},
        {"unclosed.musicxml", "<score-partwise version=\"2.0\"><part-list>\n</score-partwise>\n"},
        {"page.xml", "<?xml version=\"1.0\"?>\n<html><body/></html>\n"},
        {"binary.xml", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
        {"notazip.mxl", piece},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = Write(c.name, c.text);
        m_answerer.asked.clear();
        EXPECT_EQ(m_app->OpenDocumentFile(path.string()), nullptr);
        Spin();
        const std::vector<std::string> messages = Messages();
        ASSERT_EQ(messages.size(), 1u) << ::testing::PrintToString(messages);
        EXPECT_NE(messages[0].find(c.name), std::string::npos) << messages[0];
        EXPECT_TRUE(ScoreDocuments().empty());
        EXPECT_EQ(WindowCount(), 0);

        // The same file opened without user interaction (a jukebox piece, an export request) fails silently.
        m_answerer.asked.clear();
        m_app->SetModeFlag(CQuillora4App::ModeNoUserInteraction);
        EXPECT_EQ(m_app->OpenDocumentFile(path.string()), nullptr);
        m_app->ClearModeFlag(CQuillora4App::ModeNoUserInteraction);
        EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
        EXPECT_TRUE(ScoreDocuments().empty());
    }
}

// The piano piece another notation program wrote, as ".musicxml" and compressed as ".mxl", opens from the
// command line as score windows of the same score: one score part of two staves over its four measures.
TEST_F(MusicXmlDocTest, ThePeerProgramsPianoPieceOpensAlikeFromBothFiles) {
    const fs::path peer = QUILLORA_MUSICXML_PEER_DIR;
    if (!fs::is_regular_file(peer / "piano.mxl") || !fs::is_regular_file(peer / "piano.musicxml"))
        GTEST_SKIP() << "the peer files are not in " << peer;
    for (const char* name : {"piano.mxl", "piano.musicxml"})
        fs::copy_file(peer / name, m_home.Root() / name);
    ASSERT_TRUE(Start({(m_home.Root() / "piano.mxl").string(), (m_home.Root() / "piano.musicxml").string()}));
    EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
    ASSERT_EQ(ScoreDocuments().size(), 2u);
    EXPECT_EQ(WindowCount(), 2);
    std::vector<std::vector<std::string>> summaries;
    for (CQuillora4Doc* document : ScoreDocuments()) {
        SCOPED_TRACE(document->GetPathName());
        ASSERT_TRUE(document->HasScore());
        const CScore* score = document->GetScore();
        ASSERT_EQ(score->GetPartCount(), 1);
        EXPECT_EQ(score->GetPart(0)->GetSystemManager()->GetStaffCount(), 2);
        EXPECT_EQ(score->GetPart(0)->GetSystemManager()->GetSystemCount(), 4);
        EXPECT_FALSE(document->IsModified());
        EXPECT_TRUE(document->IsFromForeignFile());
        EXPECT_NE(document->GetMidi(), nullptr);
        summaries.push_back(Summary(score));
    }
    EXPECT_EQ(summaries[0], summaries[1]);
}

// The piano piece written by another notation program, compressed as ".mxl" where the tree holds it (the
// piece above otherwise), in its score window as a new user sees it, written as musicxml-import-page1.png
// into the build folder: the first page, drawn by the score view.
TEST_F(MusicXmlDocTest, TheOpenedPiecesFirstPageInTheScoreView) {
    fs::copy_file(QUILLORA_MUSIC_FONT, m_program / "fonts" / "Velmor11.ttf",
                  fs::copy_options::overwrite_existing);
    const fs::path peer = fs::path(QUILLORA_MUSICXML_PEER_DIR) / "piano.mxl";
    const fs::path path =
        fs::is_regular_file(peer) ? m_home.Root() / "piano.mxl" : Write("piano.xml", kPianoPiece);
    if (fs::is_regular_file(peer))
        fs::copy_file(peer, path);
    m_viewFactory = [] { return new CQuillora4View; };
    ASSERT_TRUE(Start());
    auto* document = dynamic_cast<CQuillora4Doc*>(m_app->OpenDocumentFile(path.string()));
    ASSERT_NE(document, nullptr) << ::testing::PrintToString(Messages());
    ASSERT_TRUE(document->HasScore());
    EXPECT_FALSE(document->IsModified());
    CQuillora4View* view = document->FindScoreView();
    ASSERT_NE(view, nullptr);
    view->window()->resize(1000, 1300);
    QTest::qWait(1500); // the window's start-up timers run, as for a user
    view->ScrollView(0, 0);
    view->OnDraw();
    const QImage shot = view->GetBackBuffer().copy();
    ASSERT_FALSE(shot.isNull());
    const fs::path picture = fs::path(QUILLORA_BUILD_DIR) / "musicxml-import-page1.png";
    ASSERT_TRUE(shot.save(QString::fromStdString(picture.string())));
    std::printf("opened %s, first page: %s\n", path.filename().c_str(), picture.c_str());

    // The page shows ink: staff lines and symbols drawn black on white paper.
    int ink = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            ink += qGray(shot.pixel(x, y)) < 128 ? 1 : 0;
    EXPECT_GT(ink, 2000);
}

} // namespace

// The application object is Qt's application itself: each test makes its own.
int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// The score document's NIFF side as a user meets it: a ".nif" file given on the command line or dropped on
// the main window opens as a score window, Save As writes each of the four NIFF flavours, a write that fails
// names the file and leaves nothing behind, and the imported fixture's first page as the score view draws it.

#include <QAction>
#include <QCoreApplication>
#include <QTest>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "app/CommandIds.h"
#include "app/MainFrame.h"
#include "app/Quillora4App.h"
#include "app/Quillora4Doc.h"
#include "exchange/niff/export/Zud_FIN.h"
#include "midi/model/Midi.h"
#include "platform/MemoryProfileStore.h"
#include "platform/MessageBox.h"
#include "platform/ShellUtilities.h"
#include "platform/StringTable.h"
#include "score/layout/ScorePage.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "tests/app/AppTestRig.h"
#include "tests/app/TestDocuments.h"
#include "tests/exchange/niff/NiffFixtureScore.h"
#include "tests/platform/TestEnvironment.h"
#include "ui/score/Quillora4View.h"

namespace fs = std::filesystem;

namespace {

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The form type of a NIFF file (bytes 8 to 11 after 'RIFX' and the size) and the version text of its 'nnfo'
// chunk (the first 8 bytes of its body, up to the first zero); empty when the file is not one.
std::string FormOf(const std::string& bytes) {
    return bytes.size() >= 12 && bytes.compare(0, 4, "RIFX") == 0 ? bytes.substr(8, 4) : std::string();
}
std::string VersionOf(const std::string& bytes) {
    // The length table before it names 'nnfo' too: the chunk is the occurrence whose body is a version.
    for (size_t at = bytes.find("nnfo"); at != std::string::npos && at + 16 <= bytes.size();
         at = bytes.find("nnfo", at + 1)) {
        const std::string text = bytes.substr(at + 8, 8);
        if (std::isdigit(static_cast<unsigned char>(text[0])))
            return text.substr(0, text.find('\0'));
    }
    return {};
}

// The files of a folder, by name.
std::vector<std::string> FilesIn(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class NiffDocTest : public CAppTestRig {
protected:
    void SetUp() override {
        CAppTestRig::SetUp();
        m_song = m_home.Root() / "song.nif";
    }
    // The fixture's first score part (the braced grand staff) written as NIFF 6b to song.nif by the writer.
    void ExportFixture() {
        CNiffFixtureScore fixture;
        CZud_FIN writer;
        ASSERT_EQ(writer.ExportPart(fixture.handles.piano, m_song, 0, true, false, false, false), 0);
        ASSERT_EQ(FormOf(ReadBytes(m_song)), "NIFF");
    }
    // What a user sees of an opened NIFF file: a score window on a score of the fixture's two staves, its
    // sequence built, laid out on pages, the main window in its score layout, the folder remembered, and the
    // document unmodified under the file's name.
    void ExpectOpenedFixture(CQuillora4Doc* document) {
        ASSERT_NE(document, nullptr);
        ASSERT_TRUE(document->HasScore());
        CScore* score = document->GetScore();
        ASSERT_EQ(score->GetPartCount(), 1);
        EXPECT_EQ(score->GetPart(0)->GetSystemManager()->GetStaffCount(), 2);
        EXPECT_EQ(score->GetPart(0)->GetSystemManager()->GetSystemCount(), CNiffFixtureScore::kPianoColumns);
        EXPECT_GE(score->GetPageCount(), 1);
        ASSERT_NE(document->GetMidi(), nullptr);
        EXPECT_EQ(document->GetMidi()->GetScore(), score);
        EXPECT_FALSE(document->GetViews().empty());
        EXPECT_EQ(document->GetPathName(), m_song.string());
        EXPECT_FALSE(document->IsModified());
        EXPECT_TRUE(document->IsReady());
        EXPECT_TRUE(document->IsFromForeignFile());
        EXPECT_EQ(m_app->GetSettingString(266), m_home.Root().string() + "/");
    }
    // A document holding a score of the given number of score parts, each one staff over two columns.
    static std::unique_ptr<CQuillora4Doc> MakeDocument(int parts) {
        auto document = std::make_unique<CQuillora4Doc>();
        auto score = std::make_unique<CScore>();
        CScore* raw = score.get();
        document->SetScore(std::move(score));
        raw->SetTitleAndComposer("Song", "Anonymous");
        for (int p = 0; p < parts; ++p) {
            auto part = std::make_unique<CPart>(TakeNextObjectId(document->GetIdCounter()));
            part->SetScore(raw);
            part->GetSystemManager()->CreateStaff(0, 0, 0);
            for (int column = 0; column < 2; ++column)
                part->GetSystemManager()->InsertSystemAt(column, CSystem::kDefaultWidth,
                                                         CBarlineChunk::TypeSingle);
            raw->AddPart(std::move(part));
        }
        raw->Relayout(nullptr);
        return document;
    }

    fs::path m_song;
};

// `quillora song.nif` opens the exported fixture as a score window; dropping the file on the main window
// opens it the same way. Save then asks for a score file name and never writes over the NIFF file.
TEST_F(NiffDocTest, ANiffFileOpensFromTheCommandLineAndByDroppingAsAScoreWindow) {
    ExportFixture();
    const std::string niffBytes = ReadBytes(m_song);
    ASSERT_TRUE(Start({m_song.string()}));
    ASSERT_EQ(ScoreDocuments().size(), 1u);
    CQuillora4Doc* opened = ScoreDocuments().front();
    ExpectOpenedFixture(opened);
    EXPECT_EQ(m_app->GetMainFrame()->GetLayoutKind(), 1);
    EXPECT_EQ(m_app->GetRecentFileList().GetFiles().front(), m_song.string());

    // Save asks for a name first; the score file is written there and the NIFF file stays as it was.
    opened->SetModifiedFlag(true);
    const fs::path saved = m_home.Root() / "saved";
    m_answerer.asked.clear();
    m_answerer.answers = {{1, 0, saved.string(), 0}};
    opened->OnFileSave();
    ASSERT_EQ(m_answerer.asked.size(), 1u);
    EXPECT_EQ(m_answerer.asked[0].kind, SUiQuestion::SaveFileChooser);
    EXPECT_EQ(m_answerer.asked[0].path, (m_home.Root() / "song").string());
    EXPECT_EQ(opened->GetPathName(), saved.string() + ".zud");
    EXPECT_TRUE(fs::is_regular_file(saved.string() + ".zud"));
    EXPECT_FALSE(opened->IsFromForeignFile());
    EXPECT_EQ(ReadBytes(m_song), niffBytes);
    opened->OnCloseDocument();
    Spin();
    ASSERT_TRUE(ScoreDocuments().empty());

    // Dropped on the main window: the files its drop handler hands on.
    m_answerer.asked.clear();
    emit m_app->GetMainFrame()->FilesDropped({QString::fromStdString(m_song.string())});
    Spin();
    EXPECT_TRUE(m_answerer.Texts().empty()) << ::testing::PrintToString(m_answerer.Texts());
    ASSERT_EQ(ScoreDocuments().size(), 1u);
    ExpectOpenedFixture(ScoreDocuments().front());

    // Closing it modified and answering Yes asks for a name too, so the NIFF file is never overwritten.
    CQuillora4Doc* dropped = ScoreDocuments().front();
    dropped->SetModifiedFlag(true);
    m_answerer.asked.clear();
    m_answerer.answers = {{MessageBoxResult::Yes, 0, {}, 0},
                          {1, 0, (m_home.Root() / "closed.zud").string(), 0}};
    EXPECT_TRUE(dropped->SaveModified());
    ASSERT_EQ(m_answerer.asked.size(), 2u);
    EXPECT_EQ(m_answerer.asked[1].kind, SUiQuestion::SaveFileChooser);
    EXPECT_TRUE(fs::is_regular_file(m_home.Root() / "closed.zud"));
    EXPECT_EQ(ReadBytes(m_song), niffBytes);
}

// Save As through the menu with each NIFF entry of the file-type list: the flavours' files, the message
// about separate files where there are several, and no bookkeeping (the score file's path and modified flag
// stay).
TEST_F(NiffDocTest, SaveAsWritesEachNiffFlavour) {
    ASSERT_TRUE(Start());
    const std::string zud = (m_home.Root() / "song.zud").string();
    ASSERT_TRUE(MakeDocument(3)->SaveAs(zud, CQuillora4Doc::SaveZud, false));
    auto* document = dynamic_cast<CQuillora4Doc*>(m_app->OpenDocumentFile(zud));
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(document->GetScore()->GetPartCount(), 3);
    document->SetModifiedFlag(true);
    CMainFrame* frame = m_app->GetMainFrame();
    QAction* saveAs = frame->GetAction(Command::FileSaveAs);
    const std::string separate = LoadString(24719, "3");
    ASSERT_NE(separate.find("3 score parts"), std::string::npos);

    struct SCase {
        int filter; // counted from 0 in the dialog's list
        const char* entry;
        const char* folder;
        std::vector<std::string> files;
        const char* form;
        const char* version;
        bool message;
    };
    const std::vector<std::string> parts{"song_part1.nif", "song_part2.nif", "song_part3.nif"};
    const SCase cases[] = {
        {4, "NIFF (*.nif)", "b", parts, "NIFF", "6b", true},
        {5, "NIFF 6a (*.nif)", "a", parts, "NIFF", "6a", true},
        {6, "NIFF for Sibelius (*.nif)", "sibelius", parts, "NIFF", "6b", true},
        {7, "NIFF FFIN, all score parts in one file (*.nif)", "ffin", {"song.nif"}, "FFIN", "1.0", false}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.entry);
        const fs::path folder = m_home.Root() / c.folder;
        fs::create_directories(folder);
        m_answerer.asked.clear();
        // The name as typed, without an extension: the entry's ".nif" is added.
        m_answerer.answers = {{1, 0, (folder / "song").string(), c.filter}, {1, 0, {}, 0}};
        frame->UpdateAction(saveAs);
        ASSERT_TRUE(saveAs->isEnabled());
        saveAs->trigger();
        Spin();
        ASSERT_FALSE(m_answerer.asked.empty());
        EXPECT_EQ(m_answerer.asked[0].filters.size(), 8u);
        EXPECT_EQ(m_answerer.asked[0].filters[size_t(c.filter)], c.entry);
        const std::vector<std::string> texts = m_answerer.Texts();
        EXPECT_EQ(std::vector<std::string>(texts.begin() + 1, texts.end()),
                  c.message ? std::vector<std::string>{separate} : std::vector<std::string>{});
        EXPECT_EQ(FilesIn(folder), c.files);
        for (const std::string& name : c.files) {
            SCOPED_TRACE(name);
            const std::string bytes = ReadBytes(folder / name);
            EXPECT_EQ(FormOf(bytes), c.form);
            EXPECT_EQ(VersionOf(bytes), c.version);
        }
        EXPECT_EQ(document->GetPathName(), zud);
        EXPECT_TRUE(document->IsModified());
    }
    // 6a and 6b are different files of the same parts.
    EXPECT_NE(ReadBytes(m_home.Root() / "a" / "song_part1.nif"),
              ReadBytes(m_home.Root() / "b" / "song_part1.nif"));
}

// A NIFF file that cannot be written (a folder that cannot be written to) is reported naming the file; no
// file and no part of one is left, and the document's path and modified flag stay.
TEST_F(NiffDocTest, AFailedNiffWriteNamesTheFileAndLeavesNothing) {
    ASSERT_TRUE(Start());
    // Permissions do not stop the superuser: the kernel's folder does.
    const fs::path locked = ::geteuid() == 0 ? fs::path("/proc") : m_home.Root() / "locked";
    if (::geteuid() != 0) {
        fs::create_directories(locked);
        fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
    }
    // What a save of song.nif could leave: its part files and their temporary files (".song….tmp-…"). The
    // kernel's folder changes on its own as processes come and go, so only these names are compared.
    auto leftovers = [&locked] {
        std::vector<std::string> names = FilesIn(locked);
        names.erase(
            std::remove_if(names.begin(), names.end(),
                           [](const std::string& name) { return name.find("song") == std::string::npos; }),
            names.end());
        return names;
    };
    for (int parts : {1, 3}) {
        SCOPED_TRACE(parts);
        std::unique_ptr<CQuillora4Doc> document = MakeDocument(parts);
        for (int kind : {CQuillora4Doc::SaveNiff, CQuillora4Doc::SaveNiffFfin, CQuillora4Doc::SaveNiff6a,
                         CQuillora4Doc::SaveNiffSibelius}) {
            SCOPED_TRACE(kind);
            m_answerer.asked.clear();
            const fs::path target = locked / "song.nif";
            EXPECT_FALSE(document->SaveAs(target.string(), kind, false));
            ASSERT_FALSE(m_answerer.asked.empty());
            // Of several score parts the first part's file is the one that failed.
            const bool oneFile = parts == 1 || kind == CQuillora4Doc::SaveNiffFfin;
            const fs::path failed = oneFile ? target : locked / "song_part1.nif";
            const SUiQuestion& last = m_answerer.asked.back();
            EXPECT_NE(last.text.find(failed.string()), std::string::npos) << last.text;
            EXPECT_EQ(last.style & MessageBoxStyle::IconMask, MessageBoxStyle::IconExclamation);
            EXPECT_TRUE(leftovers().empty()) << ::testing::PrintToString(leftovers());
            EXPECT_TRUE(document->GetPathName().empty());
            EXPECT_FALSE(document->IsModified());
        }
    }
    if (::geteuid() != 0)
        fs::permissions(locked, fs::perms::owner_all, fs::perm_options::add);
}

// The imported fixture in its score window as a new user sees it, written as niff-imported-page1.png into the
// build folder: the first page, drawn by the score view.
TEST_F(NiffDocTest, TheImportedFixturesFirstPageInTheScoreView) {
    fs::copy_file(QUILLORA_MUSIC_FONT, m_program / "fonts" / "Velmor11.ttf",
                  fs::copy_options::overwrite_existing);
    ExportFixture();
    m_viewFactory = [] { return new CQuillora4View; };
    ASSERT_TRUE(Start());
    auto* document = dynamic_cast<CQuillora4Doc*>(m_app->OpenDocumentFile(m_song.string()));
    ExpectOpenedFixture(document);
    ASSERT_NE(document, nullptr);
    CQuillora4View* view = document->FindScoreView();
    ASSERT_NE(view, nullptr);
    view->window()->resize(1000, 1300);
    QTest::qWait(1500); // the window's start-up timers run, as for a user
    view->ScrollView(0, 0);
    view->OnDraw();
    const QImage shot = view->GetBackBuffer().copy();
    ASSERT_FALSE(shot.isNull());
    const fs::path picture = fs::path(QUILLORA_BUILD_DIR) / "niff-imported-page1.png";
    ASSERT_TRUE(shot.save(QString::fromStdString(picture.string())));
    std::printf("imported NIFF fixture, first page: %s\n", picture.c_str());

    // The page shows ink: staff lines and symbols drawn black on white paper.
    int ink = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            ink += qGray(shot.pixel(x, y)) < 128 ? 1 : 0;
    EXPECT_GT(ink, 2000);
    const CScorePage* page = document->GetScore()->GetPage(0);
    ASSERT_NE(page, nullptr);
}

} // namespace

// The application object is Qt's application itself: each test makes its own.
int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#include "app/Quillora4Doc.h"
#include "midi/playback/sampler/WaveFileWriter.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "app/AutosaveState.h"
#include "app/CommandIds.h"
#include "app/MainFrame.h"
#include "app/Quillora4App.h"
#include "exchange/musicxml/MusicXmlWriter.h"
#include "image/ImageFiles.h"
#include "image/PageImage.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiControlEvents.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiRandomStyle.h"
#include "midi/model/MidiStylesGroup.h"
#include "midi/model/MidiTrack.h"
#include "platform/MemoryProfileStore.h"
#include "platform/MessageBox.h"
#include "platform/ProgressDlg.h"
#include "platform/RecordingDrawContext.h"
#include "platform/ShellUtilities.h"
#include "platform/qt/ProgressWindow.h"
#include "platform/qt/QtTextMeasurer.h"
#include "recognition/engine/RecogList.h"
#include "score/layout/PageTemplateSet.h"
#include "score/layout/PainterSettings.h"
#include "score/layout/ScorePage.h"
#include "score/layout/ScorePainter.h"
#include "score/layout/SystemLine.h"
#include "score/model/BarlineChunk.h"
#include "score/model/ClefChunk.h"
#include "score/model/KeySignatureChunk.h"
#include "score/model/PropertyItem.h"
#include "score/model/PropertySet.h"
#include "score/model/TimeSignatureChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/ScoreFile.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "tests/app/TestDocuments.h"
#include "tests/exchange/musicxml/MusicXmlValidation.h"
#include "tests/platform/TestEnvironment.h"
#include "tests/recognition/EngravedPages.h"
#include "tools/stavepages/StavePageGenerator.h"
#include "ui/dialogs/NewZuvDlg.h"
#include "ui/dialogs/RecognitionDlg.h"
#include "ui/image/ImageDoc.h"
#include "ui/image/ImageView.h"
#include "ui/playback/MidiConsole.h"
#include "ui/score/PaletteManager.h"
#include "ui/score/Quillora4View.h"
#include "ui/score/ScoreEditor.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kNotAvailable = "This is not available yet.";
constexpr const char* kInvalidImages = "Invalid image associations.";

class DocTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_program = m_home.Root() / "program";
        fs::create_directories(m_program / "fonts");
        std::ofstream(m_program / "fonts" / "Velmor11.ttf") << "font";
        SetProgramFolder(m_program);
        SetUiAnswerer(&m_answerer);
        CQuillora4Doc::ResetRecoveryAnswer();
    }
    void TearDown() override {
        m_app.reset();
        SetUiAnswerer(nullptr);
        SetProgramFolder({});
    }
    bool Start(const std::vector<std::string>& arguments = {}) {
        m_arguments = {"quillora"};
        m_arguments.insert(m_arguments.end(), arguments.begin(), arguments.end());
        for (std::string& argument : m_arguments)
            m_argv.push_back(argument.data());
        m_argc = int(m_argv.size());
        m_app = std::make_unique<CQuillora4App>(m_argc, m_argv.data());
        m_app->SetProfileOverride(&m_profile);
        m_app->SetInstanceServerPath(QString::fromStdString((m_home.Root() / "runtime" / "socket").string()));
        m_app->SetTemplateClasses(
            CQuillora4App::ScoreTemplate, [] { return std::make_unique<CQuillora4Doc>(); },
            [] { return new CZudFrame; }, m_viewFactory);
        if (m_withImageWindows)
            m_app->SetTemplateClasses(
                CQuillora4App::ImageTemplate, [] { return std::make_unique<CImageDoc>(); },
                [] { return new CImageFrame; }, [] { return new CImageView; });
        return m_app->InitInstance();
    }
    // A document holding a titled score of one part with two staves and three columns.
    static std::unique_ptr<CQuillora4Doc> MakeDocument(const std::string& title = "Sonata") {
        auto document = std::make_unique<CQuillora4Doc>();
        auto score = std::make_unique<CScore>();
        CScore* raw = score.get();
        document->SetScore(std::move(score));
        raw->SetTitleAndComposer(title, "Anonymous");
        auto part = std::make_unique<CPart>(101);
        part->SetScore(raw);
        for (int row = 0; row < 2; ++row)
            part->GetSystemManager()->CreateStaff(0, 0, row);
        for (int column = 0; column < 3; ++column)
            part->GetSystemManager()->InsertSystemAt(column, CSystem::kDefaultWidth,
                                                     CBarlineChunk::TypeSingle);
        raw->AddPart(std::move(part));
        return document;
    }
    std::string WriteFixture(const std::string& name) {
        const std::string path = (m_home.Root() / name).string();
        auto document = MakeDocument();
        EXPECT_TRUE(document->SaveRecoveryCopy(path));
        return path;
    }
    size_t OpenDocuments() const {
        return m_app->GetTemplate(CQuillora4App::ScoreTemplate)->GetDocuments().size();
    }
    // Recognises the engraved page tests/data/recognition/<name>.tif as a new user does, writes its score
    // window as recognised-<name>.png into the build folder and saves it as MusicXML, which must validate;
    // answers the MusicXML text, empty (with a failure) when the page was not recognised or saved.
    std::string RecogniseEngravedPage(const char* name);
    // Saves the active score document through File > Save As with MusicXML chosen in the dialog's filter
    // list; answers the file's text, empty when nothing was saved.
    std::string SaveAsMusicXml(const fs::path& saved) {
        m_answerer.asked.clear();
        m_answerer.answers = {{1, 0, saved.string(), CQuillora4Doc::SaveMusicXml}, {1, 0, {}, 0}};
        CMainFrame* frame = m_app->GetMainFrame();
        QAction* saveAs = frame->GetAction(Command::FileSaveAs);
        frame->UpdateAction(saveAs);
        if (!saveAs->isEnabled())
            return {};
        saveAs->trigger();
        Spin();
        return fs::is_regular_file(saved) ? musicxml_test::ReadFile(saved) : std::string();
    }

    void Spin() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    // Starts the program as a user recognising pages finds it: the music font installed, score documents
    // shown in the program's own score views beside their page images. False when it does not start.
    bool StartWithScoreAndImageWindows() {
        fs::copy_file(QUILLORA_MUSIC_FONT, m_program / "fonts" / "Velmor11.ttf",
                      fs::copy_options::overwrite_existing);
        m_viewFactory = [] { return new CQuillora4View; };
        m_withImageWindows = true;
        if (!Start())
            return false;
        Spin();
        return true;
    }

    CTestHome m_home;
    fs::path m_program;
    CMemoryProfileStore m_profile;
    CScriptedAnswerer m_answerer;
    std::vector<std::string> m_arguments;
    std::vector<char*> m_argv;
    int m_argc = 0;
    // Score windows hold test views unless a test asks for the program's score views.
    CMultiDocTemplate::ViewFactory m_viewFactory = [] { return new CTestView; };
    bool m_withImageWindows = false;
    std::unique_ptr<CQuillora4App> m_app;
};

TEST_F(DocTest, OpeningChoosesByExtension) {
    ASSERT_TRUE(Start());
    const std::string zud = WriteFixture("song.ZUD");
    struct SCase {
        std::string name;
        bool opens;
        std::string message = {};   // the one message shown
        bool readerMessage = false; // one message of the file's reader, whatever its text
    };
    // A name whose last extension is "mid" is read as a MIDI file (these four bytes are too short for one);
    // one whose extension is "nif" as a NIFF file, and "xml", "musicxml" and "mxl" as MusicXML, which these
    // bytes are not.
    const SCase cases[] = {
        {"song.ZUD", true},         {"a.b.mid", false, "MIDI File does not exist. at position 0"},
        {"noextension", false},     {"x.NIF", false, {}, true},
        {"x.xml", false, {}, true}, {"x.MusicXML", false, {}, true},
        {"x.Mxl", false, {}, true}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = m_home.Root() / c.name;
        if (!fs::exists(path))
            std::ofstream(path) << "data";
        m_answerer.asked.clear();
        const size_t before = OpenDocuments();
        CDocument* document =
            m_app->GetTemplate(CQuillora4App::ScoreTemplate)->OpenDocumentFile(path.string());
        EXPECT_EQ(document != nullptr, c.opens);
        EXPECT_EQ(OpenDocuments(), before + (c.opens ? 1 : 0));
        const std::vector<std::string> texts = m_answerer.Texts();
        EXPECT_EQ(std::count(texts.begin(), texts.end(), kNotAvailable), 0);
        if (!c.message.empty()) {
            EXPECT_EQ(texts, std::vector<std::string>{c.message});
        } else if (c.readerMessage) {
            EXPECT_EQ(texts.size(), 1u) << ::testing::PrintToString(texts);
        } else if (!c.opens) {
            EXPECT_TRUE(texts.empty());
        }
    }
}

TEST_F(DocTest, OpeningAZudFileGivesTheSavedScoreAndItsFolder) {
    ASSERT_TRUE(Start());
    const std::string path = WriteFixture("song.zud");
    auto* document =
        static_cast<CQuillora4Doc*>(m_app->GetTemplate(CQuillora4App::ScoreTemplate)->OpenDocumentFile(path));
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(document->HasScore());
    EXPECT_EQ(document->GetScore()->GetTitle(), "Sonata");
    ASSERT_EQ(document->GetScore()->GetPartCount(), 1);
    EXPECT_EQ(document->GetScore()->GetPart(0)->GetSystemManager()->GetSystemCount(), 3);
    EXPECT_EQ(m_app->GetSettingString(265), path);
    EXPECT_EQ(m_app->GetSettingString(266), m_home.Root().string() + "/");
    EXPECT_TRUE(document->IsReady());
    EXPECT_FALSE(document->IsBusy());
    EXPECT_FALSE(document->IsModified());
    EXPECT_EQ(m_app->GetMainFrame()->GetLayoutKind(), 1);
}

TEST_F(DocTest, AnOpenedScoreGetsItsSequenceAndHistory) {
    ASSERT_TRUE(Start());
    const std::string path = WriteFixture("models.zud");
    auto* document =
        static_cast<CQuillora4Doc*>(m_app->GetTemplate(CQuillora4App::ScoreTemplate)->OpenDocumentFile(path));
    ASSERT_NE(document, nullptr);
    // The sequence is linked to the score and owned by this document; one MIDI part per score part.
    CMidi* midi = document->GetMidi();
    ASSERT_NE(midi, nullptr);
    EXPECT_EQ(midi->GetScore(), document->GetScore());
    EXPECT_EQ(document->GetScore()->GetMidi(), midi);
    EXPECT_TRUE(document->IsMidiDocument());
    ASSERT_EQ(midi->GetPartCount(), 1);
    EXPECT_EQ(midi->GetPart(0)->GetSystemCount(), 3);
    EXPECT_EQ(document->GetRecordingState(), CQuillora4Doc::SRecordingState());
    // The transaction records into the document's history, which feeds the autosave count: the third edit,
    // undo or redo writes the recovery copy.
    COperationTransaction* transaction = document->GetTransaction();
    ASSERT_NE(transaction, nullptr);
    EXPECT_EQ(transaction->GetHistory(), &document->GetHistory());
    m_app->SetPreferenceInt(112, 1);
    m_app->SetPreferenceInt(118, 3);
    const std::string copy = document->GetAutosaveState().GetPath();
    for (int32_t value : {1, 0}) {
        transaction->Begin(0);
        ASSERT_TRUE(document->GetScore()->SetParam(transaction, 0, value));
        transaction->End();
    }
    EXPECT_TRUE(document->IsModified());
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_EQ(document->GetHistory().Undo(), 1);
    EXPECT_EQ(document->GetScore()->GetParam(0), 1);
    EXPECT_TRUE(fs::exists(copy));
}

TEST_F(DocTest, SwingAndRandomizerFollowTheirSettingsOnTheSequencesStyles) {
    ASSERT_TRUE(Start());
    const std::string path = WriteFixture("styles.zud");
    auto* document =
        static_cast<CQuillora4Doc*>(m_app->GetTemplate(CQuillora4App::ScoreTemplate)->OpenDocumentFile(path));
    ASSERT_NE(document, nullptr);
    CMidi* midi = document->GetMidi();
    ASSERT_NE(midi, nullptr);
    auto state = [](CQuillora4Doc& target, uint32_t id) {
        CCmdUI ui;
        EXPECT_TRUE(target.OnCmdMsg(id, &ui));
        return std::pair{ui.enabled, ui.checked};
    };
    EXPECT_EQ(state(*document, 32794), (std::pair{true, 0}));
    EXPECT_EQ(state(*document, 32800), (std::pair{true, 0}));

    CMidiTrack* track = midi->GetPart(0)->GetTrack(1);
    ASSERT_NE(track, nullptr);
    ASSERT_TRUE(document->OnCmdMsg(32794, nullptr));
    EXPECT_TRUE(document->GetPreferenceBool(8322));
    EXPECT_EQ(state(*document, 32794), (std::pair{true, 1}));
    EXPECT_NE(track->GetStylesGroup().FindStyle(CMidiNoteGroup::KindSwing), nullptr);
    EXPECT_EQ(midi->GetPart(0)->GetTrack(0)->GetStylesGroup().GetStyleCount(), 0);

    // The randomiser takes the ranges of 8324 and 8326; a later settings change overwrites them in place.
    ASSERT_TRUE(document->OnCmdMsg(32800, nullptr));
    EXPECT_EQ(state(*document, 32800), (std::pair{true, 1}));
    auto* random =
        dynamic_cast<CMidiRandomStyle*>(track->GetStylesGroup().FindStyle(CMidiNoteGroup::KindRandom));
    ASSERT_NE(random, nullptr);
    EXPECT_EQ(random->GetTimeRange(), 5u);
    EXPECT_EQ(random->GetVelocityRange(), 15u);
    document->SetPreferenceInt(8324, 9);
    document->UpdateMidiPlayStyles();
    EXPECT_EQ(midi->GetStylesGroup().FindStyle(CMidiNoteGroup::KindRandom), random);
    EXPECT_EQ(random->GetTimeRange(), 9u);

    ASSERT_TRUE(document->OnCmdMsg(32794, nullptr));
    ASSERT_TRUE(document->OnCmdMsg(32800, nullptr));
    EXPECT_EQ(state(*document, 32794), (std::pair{true, 0}));
    EXPECT_EQ(track->GetStylesGroup().GetStyleCount(), 0);
    EXPECT_EQ(midi->GetStylesGroup().GetStyleCount(), 0);

    // A document without a score (and without its own sequence) offers neither.
    CQuillora4Doc empty;
    EXPECT_EQ(state(empty, 32794).first, false);
    EXPECT_EQ(state(empty, 32800), (std::pair{false, 0}));

    // A score saved with Swing on swings as soon as it is opened again.
    ASSERT_TRUE(document->OnCmdMsg(32794, nullptr));
    const std::string swung = (fs::path(path).parent_path() / "swung.zud").string();
    ASSERT_TRUE(document->OnSaveDocument(swung));
    auto* reopened = static_cast<CQuillora4Doc*>(
        m_app->GetTemplate(CQuillora4App::ScoreTemplate)->OpenDocumentFile(swung));
    ASSERT_NE(reopened, nullptr);
    ASSERT_NE(reopened->GetMidi(), nullptr);
    EXPECT_NE(reopened->GetMidi()->GetStylesGroup().FindStyle(CMidiNoteGroup::KindSwing), nullptr);
    EXPECT_NE(
        reopened->GetMidi()->GetPart(0)->GetTrack(1)->GetStylesGroup().FindStyle(CMidiNoteGroup::KindSwing),
        nullptr);
}

// Velocity as modulation follows its program setting as soon as the preferences are applied: every chord's
// modulation controller leaves the sequence when it is turned off and comes back when it is turned on.
TEST_F(DocTest, VelocityAsModulationFollowsItsSettingWhenPreferencesApply) {
    ASSERT_TRUE(Start());
    auto* document = static_cast<CQuillora4Doc*>(
        m_app->GetTemplate(CQuillora4App::ScoreTemplate)->OpenDocumentFile(WriteFixture("styles.zud")));
    ASSERT_NE(document, nullptr);
    ASSERT_NE(document->GetMidi(), nullptr);
    {
        // A quarter note to carry the controller, placed without undo.
        COperationTransaction direct(document, nullptr, document->GetIdCounter());
        CMeasure* measure = document->GetScore()->GetPart(0)->GetSystemManager()->GetStaff(1)->GetMeasure(0);
        ASSERT_NE(measure->InsertNoteAt(&direct, 72, 0.0, 0x80, 0), nullptr);
        document->GetScore()->SettleDerivedState(&direct);
    }
    auto controllers = [&] {
        int count = 0;
        CMidiPart* part = document->GetMidi()->GetPart(0);
        for (int t = 0; t < part->GetTrackCount(); ++t)
            for (int m = 0; m < part->GetTrack(t)->GetMeasureCount(); ++m)
                for (int e = 0; e < part->GetTrack(t)->GetMeasure(m)->GetEventCount(); ++e)
                    count += dynamic_cast<CMidiControlEvent*>(
                                 part->GetTrack(t)->GetMeasure(m)->GetEvent(e)) != nullptr;
        return count;
    };
    for (bool on : {true, false, true}) {
        m_app->SetSettingBool(1825, on);
        document->OnPreferencesChanged();
        if (on)
            EXPECT_GT(controllers(), 0);
        else
            EXPECT_EQ(controllers(), 0);
    }
}

TEST_F(DocTest, MissingPageImagesAreReportedUnlessNoOneIsAsked) {
    ASSERT_TRUE(Start());
    const std::string plain = WriteFixture("plain.zud");
    const std::string withImage = (m_home.Root() / "image.zud").string();
    {
        auto document = MakeDocument();
        ASSERT_TRUE(document->GetScore()->GetPart(0)->GetSourcePages().SetPage(
            0, (m_home.Root() / "gone.tif").string(), 0));
        EXPECT_TRUE(document->GetScore()->HasPageImages());
        EXPECT_FALSE(document->GetScore()->PageImagesValid());
        ASSERT_TRUE(document->SaveRecoveryCopy(withImage));
    }
    // A score whose scanned page is there: the page loads through the program's page reader.
    const std::string withFoundImage = (m_home.Root() / "found.zud").string();
    {
        const std::string scan = (m_home.Root() / "found-scan.tif").string();
        PageImage* page = NewBilevelImage(16, 16);
        ASSERT_NE(page, nullptr);
        GetImageRow(page, 3)[0] = 0xFF;
        ASSERT_EQ(SaveImage(scan, page, kSaveTiffGroup4), 0);
        FreeImage(page);
        auto document = MakeDocument();
        ASSERT_TRUE(document->GetScore()->GetPart(0)->GetSourcePages().SetPage(0, scan, 0));
        EXPECT_TRUE(document->GetScore()->PageImagesValid());
        ASSERT_TRUE(document->SaveRecoveryCopy(withFoundImage));
    }
    Spin();
    struct SCase {
        const std::string* path;
        bool quiet;
        bool warned;
    };
    for (const SCase& c : {SCase{&plain, false, false}, SCase{&withImage, true, false},
                           SCase{&withImage, false, true}, SCase{&withFoundImage, false, false}}) {
        SCOPED_TRACE(*c.path + (c.quiet ? " quiet" : ""));
        if (c.quiet)
            m_app->SetModeFlag(CQuillora4App::ModeNoUserInteraction);
        m_answerer.asked.clear();
        CQuillora4Doc document;
        EXPECT_TRUE(document.OnOpenDocument(*c.path)); // the warning does not fail the open
        m_app->ClearModeFlag(CQuillora4App::ModeNoUserInteraction);
        const std::vector<std::string> texts = m_answerer.Texts();
        const bool warned = std::any_of(texts.begin(), texts.end(), [](const std::string& text) {
            return text.find(kInvalidImages) != std::string::npos;
        });
        EXPECT_EQ(warned, c.warned) << ::testing::PrintToString(texts);
        EXPECT_TRUE(document.IsReady());
        EXPECT_FALSE(document.IsBusy());
        if (c.path == &withFoundImage) {
            const CSourcePageImage* image = document.GetScore()->GetPart(0)->GetSourcePages().GetImage(0);
            ASSERT_NE(image, nullptr);
            EXPECT_TRUE(image->IsLoaded());
            EXPECT_EQ(image->GetPage().CountInk(), 8);
        }
    }
}

TEST_F(DocTest, TheFileIsReadByAWorkerWhileTheDocumentIsBusy) {
    ASSERT_TRUE(Start());
    const std::string path = WriteFixture("worker.zud");
    CQuillora4Doc document;
    // The progress dialog's ticks run on this thread while the worker reads. The file reader's own progress
    // dialog, nested on the worker, ticks through the same window factory on the worker's thread: only this
    // thread's ticks are the document's.
    CWindowlessProgress progress(1);
    std::vector<std::pair<bool, bool>> seen;
    std::string status;
    const std::thread::id testThread = std::this_thread::get_id();
    progress.onTick = [&](CProgressDlg& dialog, const CProgressDlg::STick&) {
        if (std::this_thread::get_id() != testThread)
            return;
        seen.emplace_back(document.IsBusy(), document.IsReady());
        status = dialog.GetStatusText();
    };
    CProgressDlg::SetWindowFactory(&progress);
    const bool opened = document.OnOpenDocument(path);
    CProgressDlg::SetWindowFactory(nullptr);
    ASSERT_TRUE(opened);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), std::make_pair(true, false));
    EXPECT_FALSE(status.empty());
    EXPECT_FALSE(document.IsBusy());
    EXPECT_TRUE(document.IsReady());
}

TEST_F(DocTest, APaletteStateTravelsWithTheScoreFile) {
    ASSERT_TRUE(Start());
    auto document = MakeDocument();
    // A new document's palette state is stored as the single byte 0.
    EXPECT_FALSE(document->GetPaletteState()->valid);
    CPaletteStateRecord& palette = *document->GetPaletteState();
    palette.valid = true;
    palette.toolMode = 0x800000;
    palette.selected[3] = 1;
    palette.values[2] = 77;
    palette.bars[1] = {true, 120, 340};
    const std::string path = (m_home.Root() / "palette.zud").string();
    ASSERT_TRUE(document->SaveRecoveryCopy(path));
    CQuillora4Doc reopened;
    ASSERT_TRUE(reopened.OnOpenDocument(path));
    EXPECT_EQ(*reopened.GetPaletteState(), palette);
}

// A document that goes while its palette state is the active one leaves the manager without it, so the next
// activation does not capture into freed memory.
TEST_F(DocTest, AClosedDocumentTakesItsPaletteStateFromThePaletteManager) {
    ASSERT_TRUE(Start());
    CPaletteManager& palette = CPaletteManager::Get();
    auto document = MakeDocument();
    palette.SetActiveState(document->GetPaletteState());
    ASSERT_EQ(palette.GetActiveState(), document->GetPaletteState());
    document.reset();
    EXPECT_EQ(palette.GetActiveState(), nullptr);
    auto next = MakeDocument();
    palette.SetActiveState(next->GetPaletteState());
    palette.SetActiveState(nullptr);
}

TEST_F(DocTest, ACopyOfAnotherDocumentTakesItsPartsAndSettings) {
    ASSERT_TRUE(Start());
    auto source = MakeDocument("Suite");
    CScore* from = source->GetScore();
    auto second = std::make_unique<CPart>(202);
    second->SetScore(from);
    second->GetSystemManager()->CreateStaff(0, 0, 0);
    for (int column = 0; column < 5; ++column)
        second->GetSystemManager()->InsertSystemAt(column, CSystem::kDefaultWidth, CBarlineChunk::TypeSingle);
    CPart* secondPart = second.get();
    from->AddPart(std::move(second));
    source->SetPreferenceInt(8240, 9);

    struct SCase {
        CPart* part;
        std::vector<int> systemCounts;
    };
    for (const SCase& c : {SCase{nullptr, {3, 5}}, SCase{secondPart, {5}}}) {
        SCOPED_TRACE(c.part ? "one part" : "all parts");
        CQuillora4Doc copy;
        copy.SetModifiedFlag(true);
        ASSERT_TRUE(copy.InitFromDocument(*source, c.part));
        ASSERT_TRUE(copy.HasScore());
        CScore* score = copy.GetScore();
        EXPECT_EQ(score->GetTitle(), "Suite");
        ASSERT_EQ(score->GetPartCount(), int(c.systemCounts.size()));
        for (size_t i = 0; i < c.systemCounts.size(); ++i) {
            EXPECT_EQ(score->GetPart(int(i))->GetSystemManager()->GetSystemCount(), c.systemCounts[i]);
            EXPECT_EQ(score->GetPart(int(i))->GetScore(), score);
        }
        EXPECT_EQ(copy.GetPreferenceInt(8240), 9);
        ASSERT_NE(copy.GetMidi(), nullptr);
        EXPECT_EQ(copy.GetMidi()->GetScore(), score);
        EXPECT_TRUE(copy.IsReady());
        EXPECT_FALSE(copy.IsModified());
        EXPECT_TRUE(copy.GetPathName().empty());
        // The source is left as it was.
        EXPECT_EQ(from->GetPartCount(), 2);
    }
    // A part of another score cannot be copied from this one.
    auto other = MakeDocument("Other");
    CQuillora4Doc copy;
    EXPECT_FALSE(copy.InitFromDocument(*source, other->GetScore()->GetPart(0)));
    EXPECT_FALSE(copy.HasScore());
}

TEST_F(DocTest, ATruncatedFileShowsTheReadersMessageAndLeavesNoDocument) {
    ASSERT_TRUE(Start());
    const std::string path = WriteFixture("cut.zud");
    fs::resize_file(path, fs::file_size(path) / 2);
    Spin(); // the start-up prompts
    m_answerer.asked.clear();
    EXPECT_EQ(m_app->GetTemplate(CQuillora4App::ScoreTemplate)->OpenDocumentFile(path), nullptr);
    EXPECT_EQ(OpenDocuments(), 0u);
    ASSERT_EQ(m_answerer.asked.size(), 1u) << ::testing::PrintToString(m_answerer.Texts());
    EXPECT_FALSE(m_answerer.asked[0].text.empty());
}

TEST_F(DocTest, SaveAsWritesTheFileAndDoesTheBookkeeping) {
    ASSERT_TRUE(Start());
    auto document = MakeDocument();
    document->SetModifiedFlag(true);
    const std::string path = (m_home.Root() / "out.zud").string();
    ASSERT_TRUE(document->SaveAs(path, CQuillora4Doc::SaveZud, false));
    EXPECT_EQ(document->GetPathName(), path);
    EXPECT_FALSE(document->IsModified());
    EXPECT_EQ(m_app->GetSettingString(265), path);
    EXPECT_EQ(m_app->GetSettingString(266), m_home.Root().string() + "/");
    EXPECT_EQ(m_app->GetRecentFileList().GetFiles().front(), path);
    CScoreFile::SResult result;
    CQuillora4Doc reopened;
    ASSERT_NE(CScoreFile::LoadFile(&reopened, path, result), nullptr) << result.message;
}

TEST_F(DocTest, AFailedSaveChangesNothingAndSaysSo) {
    ASSERT_TRUE(Start());
    Spin(); // the start-up's own questions come first
    auto document = MakeDocument();
    const std::string old = (m_home.Root() / "old.zud").string();
    ASSERT_TRUE(document->SaveAs(old, CQuillora4Doc::SaveZud, false));
    document->SetModifiedFlag(true);
    const std::string oldBytes = [&] {
        std::ifstream in(old, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    const auto recent = m_app->GetRecentFileList().GetFiles();
    const fs::path folder = m_home.Root() / "folder.zud";
    fs::create_directories(folder);
    m_answerer.asked.clear();
    for (int kind : {CQuillora4Doc::SaveZud, CQuillora4Doc::SaveMidi0, CQuillora4Doc::SaveMidi1,
                     CQuillora4Doc::SaveMusicXml, CQuillora4Doc::SaveNiff}) {
        SCOPED_TRACE(kind);
        EXPECT_FALSE(document->SaveAs(folder.string(), kind, false));
        EXPECT_EQ(document->GetPathName(), old);
        EXPECT_TRUE(document->IsModified());
        EXPECT_EQ(m_app->GetSettingString(265), old);
        EXPECT_EQ(m_app->GetRecentFileList().GetFiles(), recent);
    }
    // The ZUD, MusicXML and NIFF write errors. This document has no sequence, so the MIDI kinds have nothing
    // to write (a failing MIDI write is in MidiDocumentTest.cpp).
    EXPECT_EQ(m_answerer.asked.size(), 3u);
    const std::vector<std::string> texts = m_answerer.Texts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), kNotAvailable), 0);
    EXPECT_NE(texts.back().find(folder.string()), std::string::npos) << texts.back();
    std::ifstream in(old, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), oldBytes);
}

TEST_F(DocTest, SaveAsDialogCancelAndRecognisedDocuments) {
    ASSERT_TRUE(Start());
    auto document = MakeDocument();
    const std::string old = (m_home.Root() / "old.zud").string();
    ASSERT_TRUE(document->SaveAs(old, CQuillora4Doc::SaveZud, false));
    document->SetModifiedFlag(true);
    // Cancelled: nothing changes.
    m_answerer.asked.clear();
    m_answerer.answers = {{2, 0, {}, 0}};
    document->OnFileSaveAs();
    ASSERT_EQ(m_answerer.asked.size(), 1u);
    EXPECT_EQ(m_answerer.asked[0].kind, SUiQuestion::SaveFileChooser);
    EXPECT_EQ(m_answerer.asked[0].path, (m_home.Root() / "old").string());
    EXPECT_EQ(m_answerer.asked[0].filters.size(), 8u);
    EXPECT_TRUE(document->IsModified());
    // A recognised document's Save asks for a name even though it has a path.
    document->SetMadeByRecognition(true);
    const std::string chosen = (m_home.Root() / "new").string();
    m_answerer.asked.clear();
    m_answerer.answers = {{1, 0, chosen, 0}};
    ASSERT_TRUE(m_app->GetMainFrame() != nullptr);
    document->OnCmdMsg(57603, nullptr);
    EXPECT_EQ(m_answerer.asked.size(), 1u);
    EXPECT_EQ(document->GetPathName(), chosen + ".zud");
    EXPECT_FALSE(document->IsMadeByRecognition());
    EXPECT_FALSE(document->IsModified());
}

TEST_F(DocTest, DefaultSaveNames) {
    ASSERT_TRUE(Start());
    m_app->SetSettingString(266, "/scores/");
    auto titled = MakeDocument("Night/../Song");
    auto untitled = MakeDocument("");
    EXPECT_EQ(untitled->GetDefaultSaveName("", "zud"), "/scores/Unnamed.zud");
    EXPECT_EQ(titled->GetDefaultSaveName("", "zud"), "/scores/Night_.._Song");
    EXPECT_EQ(titled->GetDefaultSaveName("/a.b/song.zud", "zud"), "/a.b/song");
    EXPECT_EQ(titled->GetDefaultSaveName("/a.b/song", "zud"), "/a.b/song");
}

TEST_F(DocTest, AutosaveNumbersSkipExistingFiles) {
    ASSERT_TRUE(Start());
    m_app->SetSettingInt(1537, 9999);
    {
        CQuillora4Doc document;
        EXPECT_EQ(document.GetAutosaveState().GetFileName(), "recover0000.zud");
    }
    m_app->SetSettingInt(1537, 4);
    std::ofstream(CAutosaveState::GetAutosaveFolder() + "recover0005.zud") << "crash";
    CQuillora4Doc document;
    EXPECT_EQ(document.GetAutosaveState().GetNumber(), 6);
    EXPECT_EQ(m_app->GetSettingInt(1537), 6);
}

TEST_F(DocTest, AutosaveTriggersFollowTheRule) {
    ASSERT_TRUE(Start());
    auto document = MakeDocument();
    const std::string path = document->GetAutosaveState().GetPath();
    m_app->SetPreferenceInt(112, 1);
    m_app->SetPreferenceInt(118, 30);
    for (int i = 1; i <= 29; ++i)
        document->OnAutosaveEdit();
    for (int i = 0; i < 100; ++i)
        document->OnMinuteTick(1);
    EXPECT_FALSE(fs::exists(path));
    document->OnAutosaveEdit();
    ASSERT_TRUE(fs::exists(path));
    CScoreFile::SResult result;
    CQuillora4Doc check;
    EXPECT_NE(CScoreFile::LoadFile(&check, path, result), nullptr) << result.message;
    fs::remove(path);
    m_app->SetPreferenceInt(112, 0);
    m_app->SetPreferenceInt(116, 10);
    for (int i = 1; i <= 9; ++i)
        document->OnMinuteTick(1);
    document->OnMinuteTick(2); // another timer
    EXPECT_FALSE(fs::exists(path));
    document->OnMinuteTick(1);
    EXPECT_TRUE(fs::exists(path));
    // Rule 3 writes nothing; destruction still leaves no file.
    fs::remove(path);
    m_app->SetPreferenceInt(112, 3);
    for (int i = 0; i < 40; ++i)
        document->OnAutosaveEdit();
    EXPECT_FALSE(fs::exists(path));
    document.reset();
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(DocTest, AutosaveCountsBelowOneAsOne) {
    ASSERT_TRUE(Start());
    m_app->SetPreferenceInt(112, 2);
    for (int value : {0, -3}) {
        SCOPED_TRACE(value);
        m_profile.Clear();
        auto document = MakeDocument();
        const std::string path = document->GetAutosaveState().GetPath();
        m_app->SetPreferenceInt(116, value);
        m_app->SetPreferenceInt(118, value);
        document->OnAutosaveEdit();
        EXPECT_TRUE(fs::exists(path));
        fs::remove(path);
        document->OnMinuteTick(1);
        EXPECT_TRUE(fs::exists(path));
    }
}

TEST_F(DocTest, RecoveryAtStartUpReopensTheFileOnce) {
    const std::string folder = (m_home.Root() / "data" / "Quillora" / "Autosave").string() + "/";
    fs::create_directories(folder + "recover0001.zud.d");
    std::ofstream(folder + "notes.txt") << "keep";
    std::ofstream(folder + "recover12.zud") << "keep";
    std::ofstream(folder + "recover0001.zud") << "unreadable";
    {
        // Written outside the folder: the writing document's own recovery number could be 2.
        auto document = MakeDocument();
        ASSERT_TRUE(document->SaveRecoveryCopy((m_home.Root() / "copy.zud").string()));
    }
    fs::rename(m_home.Root() / "copy.zud", folder + "recover0002.zud");
    m_answerer.answers = {{6, 0, {}, 0}};
    ASSERT_TRUE(Start());
    const auto& posted = m_app->GetMainFrame()->GetPostedCommands();
    EXPECT_EQ(std::count(posted.begin(), posted.end(), 0x805u), 1);
    for (int i = 0; i < 4; ++i)
        Spin();
    EXPECT_FALSE(fs::exists(folder + "recover0001.zud"));
    EXPECT_FALSE(fs::exists(folder + "recover0002.zud"));
    EXPECT_TRUE(fs::exists(folder + "notes.txt"));
    EXPECT_TRUE(fs::exists(folder + "recover12.zud"));
    ASSERT_EQ(OpenDocuments(), 1u) << ::testing::PrintToString(m_answerer.Texts());
    auto* document = static_cast<CQuillora4Doc*>(
        m_app->GetTemplate(CQuillora4App::ScoreTemplate)->GetDocuments().front().get());
    EXPECT_TRUE(document->GetPathName().empty());
    EXPECT_TRUE(document->IsModified());
    EXPECT_TRUE(document->IsFromRecovery());
    EXPECT_FALSE(m_app->TestModeFlag(CQuillora4App::ModeRecovery));
    // The window shows the recovered score under the recovery file's name.
    EXPECT_EQ(document->GetTitle(), "recover0002.zud");
    EXPECT_TRUE(document->HasScore());
    const std::vector<std::string> texts = m_answerer.Texts();
    EXPECT_EQ(
        std::count_if(texts.begin(), texts.end(),
                      [](const std::string& t) { return t.find("ended abnormally") != std::string::npos; }),
        1);
}

TEST_F(DocTest, RecoveryNoDeletesOnlyTheFirstFileAndOtherNamesGiveNoPrompt) {
    const std::string folder = (m_home.Root() / "data" / "Quillora" / "Autosave").string() + "/";
    fs::create_directories(folder);
    std::ofstream(folder + "recover0001.zud") << "a";
    std::ofstream(folder + "recover0002.zud") << "b";
    m_answerer.answers = {{7, 0, {}, 0}};
    ASSERT_TRUE(Start());
    Spin();
    EXPECT_FALSE(fs::exists(folder + "recover0001.zud"));
    EXPECT_TRUE(fs::exists(folder + "recover0002.zud"));
    EXPECT_EQ(OpenDocuments(), 0u);
    // Only other names: no request.
    fs::remove(folder + "recover0002.zud");
    std::ofstream(folder + "notes.txt") << "keep";
    EXPECT_FALSE(CAutosaveState::HasAutosaveFiles());
}

// ---- Document settings

struct SSettingRow {
    int32_t id;
    char letter;
    int32_t number;   // bool and int defaults
    std::string text; // string defaults
    bool load;
};

std::vector<SSettingRow> DocumentSettingRows() {
    std::vector<SSettingRow> rows;
    const struct {
        int32_t base;
        const char* font;
        bool bold, italic;
    } symbols[] = {{8256, "Times New Roman", true, true}, {8262, "Times New Roman", true, true},
                   {8268, "Times New Roman", true, true}, {8274, "Times New Roman", true, true},
                   {8280, "Times New Roman", true, true}, {8286, "Times New Roman", false, true},
                   {8293, "Arial", false, false}};
    for (const auto& row : symbols) {
        rows.push_back({row.base, 's', 0, row.font, false});
        rows.push_back({row.base + 1, 'b', row.bold, {}, false});
        rows.push_back({row.base + 2, 'b', row.italic, {}, false});
        rows.push_back({row.base + 3, 'b', 0, {}, false});
        rows.push_back({row.base + 4, 'i', 100, {}, false});
    }
    const SSettingRow shared[] = {{8240, 'i', 5, {}, true},
                                  {8241, 'b', 1, {}, true},
                                  {8242, 'i', 1, {}, true},
                                  {8243, 'i', 2, {}, true},
                                  {8254, 'i', 0, {}, true},
                                  {8247, 'i', 0, {}, true},
                                  {8248, 'i', 0, {}, true},
                                  {8251, 'b', 1, {}, true},
                                  {8252, 'b', 1, {}, true},
                                  {8253, 'b', 1, {}, true},
                                  {8208, 'i', 0, {}, true},
                                  {8209, 'b', 0, {}, true},
                                  {8213, 's', 0, "Times New Roman", true},
                                  {8214, 'i', 100, {}, true},
                                  {8225, 'b', 1, {}, true},
                                  {8224, 'i', 0, {}, true},
                                  {8244, 'i', 2, {}, true},
                                  {8245, 'i', 2, {}, true},
                                  {8246, 'i', 1, {}, true},
                                  {8300, 'i', 1, {}, true},
                                  {8320, 'i', 1, {}, false},
                                  {8321, 'i', 0, {}, false},
                                  {8322, 'b', 0, {}, false},
                                  {8323, 'b', 0, {}, false},
                                  {8324, 'i', 5, {}, false},
                                  {8326, 'i', 15, {}, false},
                                  {8194, 'i', 0, {}, true}};
    rows.insert(rows.end(), std::begin(shared), std::end(shared));
    return rows;
}

TEST_F(DocTest, DocumentSettingsStartFromDefaultsOrTheProfile) {
    ASSERT_TRUE(Start());
    const std::vector<SSettingRow> rows = DocumentSettingRows();
    // A profile value for every id: only the loaded ones take it.
    for (const SSettingRow& row : rows) {
        const std::string name = CPropertyItem::GetProfileName(row.id);
        if (row.letter == 's')
            m_profile.WriteString(CPropertyItem::kProfileSection, name, "Profile Font");
        else
            m_profile.WriteInt(CPropertyItem::kProfileSection, name, row.letter == 'b' ? !row.number : 7);
    }
    CQuillora4Doc document;
    for (const SSettingRow& row : rows) {
        SCOPED_TRACE(row.id);
        const CPropertyItem* item = document.GetPreferenceSet()->FindItem(row.id);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->GetTypeLetter(), row.letter);
        if (row.letter == 's')
            EXPECT_EQ(document.GetPreferenceString(row.id), row.load ? "Profile Font" : row.text);
        else if (row.letter == 'b')
            EXPECT_EQ(document.GetPreferenceBool(row.id), row.load ? !row.number : bool(row.number));
        else
            EXPECT_EQ(document.GetPreferenceInt(row.id), row.load ? 7 : row.number);
    }
    EXPECT_EQ(document.GetPreferenceSet()->GetItems().size(), rows.size() + 1); // and the Text styles command
    EXPECT_EQ(document.GetSettingInt(8299), 2);
    // The new-score path: every item reloads from the profile.
    document.ResetAllToDefaults();
    document.ReloadAllFromProfile();
    EXPECT_EQ(document.GetPreferenceString(8256), "Profile Font");
    EXPECT_EQ(document.GetPreferenceInt(8320), 7);
}

TEST_F(DocTest, AScoreFileBringsItsOwnSettings) {
    ASSERT_TRUE(Start());
    auto document = MakeDocument();
    document->SetPreferenceInt(8240, 2);
    document->SetPreferenceInt(8324, 40);
    document->SetSettingInt(8299, 1);
    const std::string path = (m_home.Root() / "settings.zud").string();
    ASSERT_TRUE(document->SaveAs(path, CQuillora4Doc::SaveZud, false));
    auto* reopened =
        static_cast<CQuillora4Doc*>(m_app->GetTemplate(CQuillora4App::ScoreTemplate)->OpenDocumentFile(path));
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->GetPreferenceInt(8240), 2);
    EXPECT_EQ(reopened->GetPreferenceInt(8324), 40);
    EXPECT_EQ(reopened->GetSettingInt(8299), 1);
    EXPECT_EQ(reopened->GetPreferenceString(8293), "Arial");
}

TEST_F(DocTest, ExportRequestsAnswerTheExportsResult) {
    ASSERT_TRUE(Start());
    const std::string path = WriteFixture("export.zud");
    Spin();
    m_answerer.asked.clear();
    EXPECT_EQ(CQuillora4Doc::AnswerExportRequest(0x806, path, (m_home.Root() / "out.mid").string()), 1);
    const bool soundFont = !FindConversionSoundFont().empty();
    EXPECT_EQ(CQuillora4Doc::AnswerExportRequest(0x807, path, (m_home.Root() / "out.wav").string()),
              soundFont ? 1 : 0);
    if (soundFont) {
        EXPECT_TRUE(m_answerer.asked.empty());
    }
    EXPECT_FALSE(m_app->TestModeFlag(CQuillora4App::ModeNoUserInteraction));
    Spin();
    EXPECT_EQ(OpenDocuments(), 0u);
    EXPECT_TRUE(fs::exists(m_home.Root() / "out.mid"));
    EXPECT_EQ(fs::exists(m_home.Root() / "out.wav"), soundFont);
    if (soundFont) {
        std::ifstream wave(m_home.Root() / "out.wav", std::ios::binary);
        char riff[4] = {};
        wave.read(riff, 4);
        EXPECT_EQ(std::string(riff, 4), "RIFF");
    }
    // A target the conversion cannot write: nothing is left and the answer is 0.
    const fs::path unwritable = m_home.Root() / "no-such-folder" / "out.wav";
    EXPECT_EQ(CQuillora4Doc::AnswerExportRequest(0x807, path, unwritable.string()), 0);
    EXPECT_FALSE(fs::exists(unwritable));
    EXPECT_FALSE(m_app->TestModeFlag(CQuillora4App::ModeNoUserInteraction));
}

TEST_F(DocTest, AScoreNamedOnTheCommandLineOpensAndSaves) {
    const std::string path = (m_home.Root() / "song.zud").string();
    {
        auto source = MakeDocument();
        ASSERT_TRUE(source->SaveRecoveryCopy(path));
    }
    ASSERT_TRUE(Start({path}));
    Spin();
    ASSERT_EQ(OpenDocuments(), 1u);
    auto* document = static_cast<CQuillora4Doc*>(
        m_app->GetTemplate(CQuillora4App::ScoreTemplate)->GetDocuments().front().get());
    CMainFrame* frame = m_app->GetMainFrame();
    CChildFrame* child = frame->GetActiveChildFrame();
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(child->windowTitle().contains("song.zud"));
    EXPECT_EQ(frame->GetLayoutKind(), 1);
    EXPECT_TRUE(frame->IsMiniConsoleCompact());
    // Save through the command route writes the file.
    fs::remove(path);
    document->SetModifiedFlag(true);
    EXPECT_TRUE(frame->RouteCommand(57603));
    EXPECT_TRUE(fs::exists(path));
    EXPECT_FALSE(document->IsModified());
    // Closing a modified document asks; Yes with a failing write keeps the window open.
    document->SetModifiedFlag(true);
    fs::remove(path);
    fs::create_directories(path); // the target is now a folder: the write fails
    m_answerer.answers = {{6, 0, {}, 0}};
    EXPECT_FALSE(document->SaveModified());
    EXPECT_EQ(OpenDocuments(), 1u);
    EXPECT_TRUE(document->IsModified());
}

TEST_F(DocTest, RecognizeMakesANewScoreNamedAfterTheFirstJob) {
    ASSERT_TRUE(Start());
    CQuillora4Doc::SetRecognitionThreads(2);
    // Two pages of single staves at 200 dpi.
    std::vector<PageImage*> pages;
    for (int staves : {2, 3}) {
        const std::vector<uint8_t> bits =
            PackBottomUp(DrawStavePage(MakeStavePage(1700, 2200, 200, staves, 14, 2)), false);
        PageImage* image = NewBilevelImage(2200, 1700);
        std::memcpy(image->bits, bits.data(), std::min(bits.size(), size_t(image->bytesPerRow) * 2200));
        SetXPelsPerMeter(image, 7874);
        SetYPelsPerMeter(image, 7874);
        pages.push_back(image);
    }
    const fs::path tiff = m_home.Root() / "etude.tif";
    ASSERT_EQ(SaveImageArray(tiff, pages.data(), 2, kSaveTiffGroup4), 0);
    for (PageImage* page : pages)
        FreeImage(page);
    CQuillora4Doc::SetJobListFiller([&](CRecogList& list) {
        list.AddItem(std::make_unique<CRecogItem>("Etude", 0, std::make_unique<CRecogList>()));
        for (int p = 1; p <= 2; ++p)
            list.AddItem(std::make_unique<CRecogItem>(tiff.string(), p, nullptr));
        return true;
    });
    for (const std::string& folder : {std::string(), (m_home.Root() / "scores").string()}) {
        SCOPED_TRACE(folder);
        m_app->SetSettingString(266, folder);
        CPaletteManager::Get().SetModeFlags(0, CPaletteManager::AutoBeaming | CPaletteManager::AutoSpacing);
        const auto recent = m_app->GetRecentFileList().GetFiles();
        const size_t before = OpenDocuments();
        m_app->OnRecognize();
        ASSERT_EQ(OpenDocuments(), before + 1);
        auto* document = static_cast<CQuillora4Doc*>(
            m_app->GetTemplate(CQuillora4App::ScoreTemplate)->GetDocuments().back().get());
        EXPECT_EQ(document->GetPathName(), folder.empty() ? "Etude.zud" : folder + "/Etude.zud");
        EXPECT_EQ(m_app->GetRecentFileList().GetFiles(), recent);
        EXPECT_TRUE(document->IsMadeByRecognition());
        ASSERT_TRUE(document->HasScore());
        ASSERT_EQ(document->GetScore()->GetPartCount(), 1);
        // One bar column per drawn measure: four on each of the five staves.
        EXPECT_EQ(document->GetScore()->GetPart(0)->GetSystemManager()->GetSystemCount(), 4 * 5);
        EXPECT_EQ(document->GetRecognitionSummary()[0], 5);
        EXPECT_EQ(document->GetRecognitionSummary()[1], 2);
        EXPECT_FALSE(m_app->TestModeFlag(CQuillora4App::ModeRecognize));
        // The recognised score plays at once, and automatic beaming and spacing leave its layout alone.
        EXPECT_NE(document->GetMidi(), nullptr);
        EXPECT_EQ(CPaletteManager::Get().GetToolMode() &
                      (CPaletteManager::AutoBeaming | CPaletteManager::AutoSpacing),
                  0u);
    }
    // A cancelled dialog makes no document.
    CQuillora4Doc::SetJobListFiller([](CRecogList&) { return false; });
    const size_t before = OpenDocuments();
    m_app->OnRecognize();
    EXPECT_EQ(OpenDocuments(), before);
    CQuillora4Doc::SetJobListFiller({});
    CQuillora4Doc::SetRecognitionThreads(0);
}

// The largest page size counts only the pages of 200 to 1200 dpi in both directions, as their files state
// them, both bounds included.
TEST_F(DocTest, TheLargestPageCountsOnlyPagesOf200To1200Dpi) {
    const struct {
        int width, height, xdpi, ydpi;
    } sizes[] = {
        {400, 600, 200, 200},     // 2 x 3 inches
        {3600, 1200, 1200, 1200}, // 3 x 1 inches
        {1000, 1000, 199, 199},   // 5 inches square, too coarse
        {7000, 64, 1201, 1201},   // 5.8 inches wide, too fine
        {1800, 1500, 300, 150},   // 6 x 10 inches, too coarse downwards
        {96, 4000, 150, 300},     // 13 inches tall, too coarse across
    };
    std::vector<PageImage*> pages;
    for (const auto& size : sizes) {
        PageImage* image = NewBilevelImage(size.height, size.width);
        SetXPelsPerMeter(image, int32_t(std::lround(size.xdpi / 0.0254)));
        SetYPelsPerMeter(image, int32_t(std::lround(size.ydpi / 0.0254)));
        pages.push_back(image);
    }
    const fs::path tiff = m_home.Root() / "sizes.tif";
    ASSERT_EQ(SaveImageArray(tiff, pages.data(), int(pages.size()), kSaveTiffGroup4), 0);
    for (PageImage* page : pages)
        FreeImage(page);
    // The pages one by one, then all of them after a group item and before a page the file does not hold.
    for (size_t page = 1; page <= std::size(sizes); ++page) {
        SCOPED_TRACE(page);
        CRecogList list;
        list.AddItem(std::make_unique<CRecogItem>(tiff.string(), int(page), nullptr));
        CQuillora4Doc::MeasureLargestPage(list);
        const auto& size = sizes[page - 1];
        const bool counted = page <= 2;
        EXPECT_DOUBLE_EQ(list.GetLargestWidth(), counted ? double(size.width) / size.xdpi : 0);
        EXPECT_DOUBLE_EQ(list.GetLargestHeight(), counted ? double(size.height) / size.ydpi : 0);
    }
    CRecogList list;
    list.AddItem(std::make_unique<CRecogItem>("Sizes", 0, std::make_unique<CRecogList>()));
    for (size_t page = 1; page <= std::size(sizes) + 1; ++page)
        list.AddItem(std::make_unique<CRecogItem>(tiff.string(), int(page), nullptr));
    CQuillora4Doc::MeasureLargestPage(list);
    EXPECT_DOUBLE_EQ(list.GetLargestWidth(), 3.0);
    EXPECT_DOUBLE_EQ(list.GetLargestHeight(), 3.0);
}

// A multi-page TIFF of single-stave pages at 200 dpi with the given stave counts (0: a blank page).
void WriteStavePages(const fs::path& path, const std::vector<int>& staves) {
    std::vector<PageImage*> pages;
    for (int count : staves) {
        TPageDrawing drawing = MakeStavePage(1700, 2200, 200, std::max(count, 1), 14, 2);
        if (count == 0)
            drawing.staves.clear();
        const std::vector<uint8_t> bits = PackBottomUp(DrawStavePage(drawing), false);
        PageImage* image = NewBilevelImage(2200, 1700);
        std::memcpy(image->bits, bits.data(), std::min(bits.size(), size_t(image->bytesPerRow) * 2200));
        SetXPelsPerMeter(image, 7874);
        SetYPelsPerMeter(image, 7874);
        pages.push_back(image);
    }
    EXPECT_EQ(SaveImageArray(path, pages.data(), int32_t(pages.size()), kSaveTiffGroup4), 0);
    for (PageImage* page : pages)
        FreeImage(page);
}

// Answers like its base and notes, for every question, whether it was asked on the user-interface thread.
class CThreadNotingAnswerer : public CScriptedAnswerer {
public:
    SUiAnswer Answer(const SUiQuestion& question) override {
        onUiThread.push_back(std::this_thread::get_id() == m_uiThread);
        return CScriptedAnswerer::Answer(question);
    }
    std::vector<bool> onUiThread;

private:
    std::thread::id m_uiThread = std::this_thread::get_id();
};

// The page index of every bar column's recognition rectangle, left to right; empty without a score.
std::vector<int> ColumnPages(CQuillora4Doc& document) {
    std::vector<int> pages;
    if (!document.HasScore() || document.GetScore()->GetPartCount() == 0)
        return pages;
    const CSystemManager* grid = document.GetScore()->GetPart(0)->GetSystemManager();
    for (int c = 0; c < grid->GetSystemCount(); ++c)
        pages.push_back(grid->GetSystem(c)->GetMeasure(0)->GetRecognitionRect().page);
    return pages;
}

TEST_F(DocTest, AFailedPageIsAskedAboutOnTheUiThreadAndTheAnswerDecides) {
    ASSERT_TRUE(Start());
    Spin(); // the start-up's own questions come first
    const fs::path tiff = m_home.Root() / "blank2.tif";
    WriteStavePages(tiff, {2, 0, 3});
    CQuillora4Doc::SetRecognitionThreads(1);
    CQuillora4Doc::SetJobListFiller([&](CRecogList& list) {
        list.AddItem(std::make_unique<CRecogItem>("Blank", 0, std::make_unique<CRecogList>()));
        for (int p = 1; p <= 3; ++p)
            list.AddItem(std::make_unique<CRecogItem>(tiff.string(), p, nullptr));
        return true;
    });
    // OK goes on with page 3; Cancel stops the run there and keeps page 1. Each page's four drawn measures a
    // stave are its bar columns; the failed page takes no page index.
    const std::vector<int> okPages = [] {
        std::vector<int> pages(2 * 4, 0);
        pages.insert(pages.end(), 3 * 4, 1);
        return pages;
    }();
    for (const auto& [button, expected] : {std::pair{1, okPages}, std::pair{2, std::vector<int>(2 * 4, 0)}}) {
        SCOPED_TRACE(button);
        CThreadNotingAnswerer answerer;
        answerer.answers = {{button, 0, {}, 0}};
        SetUiAnswerer(&answerer);
        const size_t before = OpenDocuments();
        m_app->OnRecognize();
        SetUiAnswerer(&m_answerer);
        ASSERT_EQ(answerer.asked.size(), 1u);
        EXPECT_EQ(answerer.asked[0].text, "Recognition failed for page blank2.tif, p. 2");
        EXPECT_EQ(answerer.asked[0].caption, "WARNING");
        EXPECT_EQ(answerer.asked[0].style & 0xF, MessageBoxStyle::OkCancel);
        EXPECT_TRUE(answerer.onUiThread[0]) << "the worker's question crosses to the user-interface thread";
        ASSERT_EQ(OpenDocuments(), before + 1);
        auto* document = static_cast<CQuillora4Doc*>(
            m_app->GetTemplate(CQuillora4App::ScoreTemplate)->GetDocuments().back().get());
        EXPECT_EQ(ColumnPages(*document), expected);
    }
    CQuillora4Doc::SetJobListFiller({});
    CQuillora4Doc::SetRecognitionThreads(0);
}

TEST_F(DocTest, CancelInTheProgressWindowStopsTheRunWithoutAMessage) {
    ASSERT_TRUE(Start());
    Spin(); // the start-up's own questions come first
    // Enough pages that Cancel comes long before the last one, however late the progress window shows.
    constexpr int kPages = 30;
    const fs::path tiff = m_home.Root() / "many.tif";
    WriteStavePages(tiff, std::vector<int>(kPages, 2));
    CQuillora4Doc::SetRecognitionThreads(2);
    CQuillora4Doc::SetJobListFiller([&](CRecogList& list) {
        list.AddItem(std::make_unique<CRecogItem>("Many", 0, std::make_unique<CRecogList>()));
        for (int p = 1; p <= kPages; ++p)
            list.AddItem(std::make_unique<CRecogItem>(tiff.string(), p, nullptr));
        return true;
    });
    // The user presses Cancel in the progress window once a page is finished.
    bool pressed = false;
    QTimer press;
    QObject::connect(&press, &QTimer::timeout, [&] {
        CProgressWindow* window = CProgressWindow::Current();
        const auto* run = window ? dynamic_cast<CMultithreadProgressDlg*>(&window->GetDialog()) : nullptr;
        if (!pressed && run && run->GetFinishedUnits() >= 1 && window->isVisible() &&
            window->GetCancelButton()->isEnabled()) {
            window->GetCancelButton()->click();
            pressed = true;
        }
    });
    press.start(5);
    const size_t before = OpenDocuments();
    m_answerer.asked.clear();
    m_app->OnRecognize();
    press.stop();
    CQuillora4Doc::SetJobListFiller({});
    CQuillora4Doc::SetRecognitionThreads(0);

    ASSERT_TRUE(pressed);
    EXPECT_TRUE(m_answerer.asked.empty()) << "a cancelled page is no failed page";
    // What was finished before Cancel stays, in page order; the pages after it were never recognised.
    ASSERT_EQ(OpenDocuments(), before + 1);
    auto* document = static_cast<CQuillora4Doc*>(
        m_app->GetTemplate(CQuillora4App::ScoreTemplate)->GetDocuments().back().get());
    std::vector<int> pages = ColumnPages(*document);
    EXPECT_TRUE(std::is_sorted(pages.begin(), pages.end()));
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    EXPECT_GE(pages.size(), 1u);
    EXPECT_LT(pages.size(), size_t(kPages));
}

// The grid of a document's first part as text: per column its width and time signature, per measure its
// line count, start clef, key signature and how many chunks it holds.
std::string DescribeGrid(CQuillora4Doc& document) {
    std::ostringstream out;
    const CSystemManager* grid = document.GetScore()->GetPart(0)->GetSystemManager();
    out << grid->GetStaffCount() << " staves\n";
    for (int c = 0; c < grid->GetSystemCount(); ++c) {
        const CSystem* column = grid->GetSystem(c);
        out << "column " << c << " width " << column->GetStoredWidth();
        if (const CTimeSignatureChunk* time = column->GetTimeSignature())
            out << " time " << time->GetNumerator() << "/" << time->GetDenominator();
        for (int m = 0; m < column->GetMeasureCount(); ++m) {
            const CMeasure* measure = column->GetMeasure(m);
            out << " | lines " << measure->GetParam(CMeasure::ParamLineCount) << " chunks "
                << measure->GetChunkCount();
            if (const CClefChunk* clef = measure->GetStartClef())
                out << " clef " << clef->GetKind();
            if (const CKeySignatureChunk* key = measure->GetKeySignature())
                out << " key " << key->GetCount() << "/" << int(key->GetKind());
        }
        out << "\n";
    }
    return out.str();
}

// The printed lines of a document's first part as text: per page, per line its first column and how many
// columns it holds.
std::string DescribeLines(CQuillora4Doc& document) {
    std::ostringstream out;
    const CPart* part = document.GetScore()->GetPart(0);
    for (int p = 0; p < part->GetPageCount(); ++p) {
        const CScorePage* page = part->GetPage(p);
        out << "page " << p << ":";
        for (int l = 0; l < page->GetLineCount(); ++l) {
            const CSystemLine* line = page->GetLine(l);
            out << " " << (line->GetColumnCount() > 0 ? line->GetSystem(0)->GetIndex() : -1) << "+"
                << line->GetColumnCount();
        }
        out << "\n";
    }
    return out.str();
}

// Recognises "Sample Page 1" through the application's Recognize command and answers the new document.
CQuillora4Doc* RecogniseSamplePage(CQuillora4App& app, const fs::path& home) {
    const fs::path sample = fs::path(QUILLORA_SAMPLES) / "Sample Page 1.tif";
    if (!fs::exists(sample))
        return nullptr;
    CQuillora4Doc::SetRecognitionThreads(2);
    CQuillora4Doc::SetJobListFiller([&](CRecogList& list) {
        list.AddItem(std::make_unique<CRecogItem>(sample.string(), 1, nullptr));
        return true;
    });
    app.SetSettingString(266, home.string());
    app.OnRecognize();
    CQuillora4Doc::SetJobListFiller({});
    CQuillora4Doc::SetRecognitionThreads(0);
    const auto& documents = app.GetTemplate(CQuillora4App::ScoreTemplate)->GetDocuments();
    return documents.empty() ? nullptr : static_cast<CQuillora4Doc*>(documents.back().get());
}

TEST_F(DocTest, TheRecognisedSamplePageKeepsItsPrintedLines) {
    ASSERT_TRUE(Start());
    CQuillora4Doc* recognised = RecogniseSamplePage(*m_app, m_home.Root());
    ASSERT_NE(recognised, nullptr);
    ASSERT_TRUE(recognised->IsMadeByRecognition());
    ASSERT_TRUE(recognised->HasScore());
    const CPart* part = recognised->GetScore()->GetPart(0);
    ASSERT_NE(part, nullptr);
    // The page holds two systems of eight bars each; the finished score lays them out on the recognised
    // page, so the lines break where the page's systems did.
    EXPECT_EQ(part->GetPageTemplates().GetMode(), CPageTemplateSet::ModeFromRecognition);
    EXPECT_EQ(DescribeLines(*recognised), "page 0: 0+8 8+8\n") << DescribeGrid(*recognised);
    // Bar 9 opens the second line, so its clef is that line's start clef and not a change inside a line.
    const CSystem* bar9 = part->GetSystemManager()->GetSystem(8);
    ASSERT_NE(bar9, nullptr);
    const CSystemLine* second = part->FindPrintedSystemOf(bar9);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetSystem(0), bar9);
    ASSERT_NE(bar9->GetMeasure(0), nullptr);
    EXPECT_NE(bar9->GetMeasure(0)->GetClefAt(0), nullptr);
}

TEST_F(DocTest, TheRecognisedSamplePageSavesAndOpensAgainEqual) {
    ASSERT_TRUE(Start());
    CQuillora4Doc* recognised = RecogniseSamplePage(*m_app, m_home.Root());
    ASSERT_NE(recognised, nullptr);
    ASSERT_TRUE(recognised->IsMadeByRecognition());
    ASSERT_TRUE(recognised->HasScore());
    ASSERT_EQ(recognised->GetScore()->GetPartCount(), 1);
    const std::string before = DescribeGrid(*recognised);
    EXPECT_GT(recognised->GetScore()->GetPart(0)->GetSystemManager()->GetSystemCount(), 1) << before;

    const std::string path = (m_home.Root() / "sample.zud").string();
    ASSERT_TRUE(recognised->SaveAs(path, CQuillora4Doc::SaveZud, false));
    auto* reopened =
        static_cast<CQuillora4Doc*>(m_app->GetTemplate(CQuillora4App::ScoreTemplate)->OpenDocumentFile(path));
    ASSERT_NE(reopened, nullptr);
    ASSERT_TRUE(reopened->HasScore());
    ASSERT_EQ(reopened->GetScore()->GetPartCount(), 1);
    EXPECT_EQ(DescribeGrid(*reopened), before);
    // The page set-up is saved with the part, so the reopened score breaks its lines in the same places.
    reopened->GetScore()->Relayout(nullptr);
    EXPECT_EQ(DescribeLines(*reopened), DescribeLines(*recognised));
    EXPECT_EQ(reopened->GetScore()->GetPart(0)->GetSourcePages().GetSlotCount(),
              recognised->GetScore()->GetPart(0)->GetSourcePages().GetSlotCount());
}

// The score pane of a document's window (the only pane, or the right one of two).
CQuillora4View* ScorePane(CQuillora4Doc& document) {
    for (CView* view : document.GetViews())
        if (auto* pane = dynamic_cast<CQuillora4View*>(view); pane != nullptr && !pane->IsImagePane())
            return pane;
    return nullptr;
}

// A pixel of a drawn page is ink when it is at least half covered, paper when it is nearly white.
constexpr int kInkBelow = 128;
constexpr int kPaperFrom = 200;

// The box of the pixels darker than a grey level inside a region of a picture; empty when there are none.
QRect InkBox(const QImage& image, const QRect& region, int darkerThan = kInkBelow) {
    QRect box;
    const QRect inside = region & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (qGray(image.pixel(x, y)) < darkerThan)
                box |= QRect(x, y, 1, 1);
    return box;
}

// The counters of a glyph: areas of paper inside its ink box that do not reach the box's edge (an 8 has two,
// a 9 one).
int CountCounters(const QImage& image, const QRect& box) {
    std::vector<char> seen(size_t(box.width() * box.height()), 0);
    auto paper = [&](int x, int y) { return qGray(image.pixel(x, y)) >= kPaperFrom; };
    int counters = 0;
    for (int y0 = box.top(); y0 <= box.bottom(); ++y0)
        for (int x0 = box.left(); x0 <= box.right(); ++x0) {
            const size_t first = size_t((y0 - box.top()) * box.width() + (x0 - box.left()));
            if (seen[first] || !paper(x0, y0))
                continue;
            // Flood the area through its four neighbours and note whether it reaches the edge.
            bool edge = false;
            std::vector<QPoint> open = {QPoint(x0, y0)};
            seen[first] = 1;
            while (!open.empty()) {
                const QPoint p = open.back();
                open.pop_back();
                edge = edge || p.x() == box.left() || p.x() == box.right() || p.y() == box.top() ||
                       p.y() == box.bottom();
                for (const QPoint& n :
                     {p + QPoint(1, 0), p - QPoint(1, 0), p + QPoint(0, 1), p - QPoint(0, 1)}) {
                    if (!box.contains(n))
                        continue;
                    const size_t index = size_t((n.y() - box.top()) * box.width() + (n.x() - box.left()));
                    if (!seen[index] && paper(n.x(), n.y())) {
                        seen[index] = 1;
                        open.push_back(n);
                    }
                }
            }
            counters += edge ? 0 : 1;
        }
    return counters;
}

// How tall a font's digits stand as a share of its cell (ascent + descent), read at a size where pixel
// rounding does not matter.
double DigitShareOfCell(const tagLogFont& font) {
    tagLogFont probe = font;
    probe.height = -1000;
    const QFontMetricsF metrics(CQtTextMeasurer::MakeQFont(probe));
    return metrics.tightBoundingRect(QStringLiteral("0123456789")).height() /
           (metrics.ascent() + metrics.descent());
}

// The recognised sample page in the program's own score window, shown at 100 % and 200 % from the page's top
// left corner; each view is written as a PNG into the build folder for a person to look at. A recording of
// the same drawing pass tells where each measure number went: its digits stand as tall as the "Measure
// numbers" text style makes them and are smoothed (drawn aliased, the small digits were jagged and an 8 read
// as a 9), an 8 shows its two counters and a 9 one.
TEST_F(DocTest, TheRecognisedSamplePageShowsReadableMeasureNumbers) {
    // The program's music font, loaded at start-up as the program loads it.
    fs::copy_file(QUILLORA_MUSIC_FONT, m_program / "fonts" / "Velmor11.ttf",
                  fs::copy_options::overwrite_existing);
    m_viewFactory = [] { return new CQuillora4View; };
    ASSERT_TRUE(Start());
    CQuillora4Doc* recognised = RecogniseSamplePage(*m_app, m_home.Root());
    ASSERT_NE(recognised, nullptr);
    CQuillora4View* view = ScorePane(*recognised);
    ASSERT_NE(view, nullptr);
    view->window()->resize(1400, 1000);
    Spin();
    // The "Measure numbers" row of the document's text symbols: face, then bold, italic, underline, size.
    const int32_t sizePercent = recognised->GetPreferenceInt(TextSymbolSetting::MeasureNumbers + 4);
    const std::string face = recognised->GetPreferenceString(TextSymbolSetting::MeasureNumbers);
    for (int percent : {100, 200}) {
        SCOPED_TRACE(percent);
        view->ZoomTo(view->GetZoom() * percent / view->GetZoomPercent(), 0, 0, 0, true);
        view->ScrollView(0, 0);
        view->OnDraw();
        const QImage shot = view->GetBackBuffer().copy();
        ASSERT_FALSE(shot.isNull());
        const fs::path png =
            fs::path(QUILLORA_BUILD_DIR) / ("sample-page-" + std::to_string(percent) + ".png");
        ASSERT_TRUE(shot.save(QString::fromStdString(png.string())));
        std::printf("recognised sample page at %d %%: %s\n", percent, png.c_str());

        CRecordingDrawContext recording;
        view->OnPrepareDC(recording);
        view->GetEditor()->DrawScore(recording, {0, 0, shot.width(), shot.height()});
        const DcPoint origin = recording.GetViewportOrigin();
        // The style's cell height follows the typical staff space of the score.
        const int32_t space = view->GetEditor()->GetPainter().GetReferenceSpacing();
        const int32_t cell = sizePercent * (space * 120 / 75) / 100;
        std::vector<std::string> shown;
        int eights = 0;
        for (const DrawCall& call : recording.CallsOf(DrawCall::Kind::TextOut)) {
            if (call.text.empty() || call.text.find_first_not_of(U"0123456789") != std::u32string::npos)
                continue;
            const std::string number(call.text.begin(), call.text.end());
            SCOPED_TRACE(number);
            EXPECT_EQ(call.font.GetFaceName(), face);
            EXPECT_EQ(call.font.height, cell);
            // The digits stand on the baseline at (x, y), centred on x.
            const int x = call.rect.left + origin.x;
            const int y = call.rect.top + origin.y;
            const QFontMetricsF metrics(CQtTextMeasurer::MakeQFont(call.font));
            const int halfWidth =
                int(std::ceil(metrics.horizontalAdvance(QString::fromStdString(number)) / 2));
            const QRect region(x - halfWidth - 1, y - cell - 1, 2 * halfWidth + 2, cell + 2);
            if (!shot.rect().contains(region) || y - cell < view->GetTopStrip())
                continue;
            shown.push_back(number);
            // Height and baseline from every visible pixel (thin strokes and points are light when smoothed);
            // the counters from the pixels that are at least half covered.
            const QRect visible = InkBox(shot, region, kPaperFrom);
            const QRect ink = InkBox(shot, region);
            ASSERT_FALSE(ink.isEmpty());
            EXPECT_NEAR(visible.height(), cell * DigitShareOfCell(call.font), 1.0);
            EXPECT_NEAR(visible.bottom() + 1, y, 1);
            // Smoothed: the digits' edges are grey, neither ink nor paper.
            int grey = 0;
            for (int gy = ink.top(); gy <= ink.bottom(); ++gy)
                for (int gx = ink.left(); gx <= ink.right(); ++gx)
                    grey += qGray(shot.pixel(gx, gy)) >= 48 && qGray(shot.pixel(gx, gy)) < kPaperFrom ? 1 : 0;
            EXPECT_GT(grey, 0);
            if (number == "8" || number == "9") {
                EXPECT_EQ(CountCounters(shot, ink), number == "8" ? 2 : 1);
                eights += number == "8" ? 1 : 0;
            }
        }
        // Two lines of eight bars: at 100 % the window shows every number, at 200 % the first ones.
        EXPECT_GE(shown.size(), percent == 100 ? 16u : 3u) << ::testing::PrintToString(shown);
        if (percent == 100) {
            EXPECT_EQ(eights, 1);
        }
    }
}

// Writes the score window of a recognised document into the build folder as name, for a person to look at;
// the window's start-up timers run first, as they would for a user.
void SaveScoreWindowPicture(CQuillora4Doc& recognised, const char* name) {
    QTest::qWait(1500);
    CQuillora4View* view = ScorePane(recognised);
    ASSERT_NE(view, nullptr);
    const fs::path picture = fs::path(QUILLORA_BUILD_DIR) / name;
    EXPECT_TRUE(view->window()->grab().save(QString::fromStdString(picture.string())));
    std::cout << "recognised page in its score window: " << picture.string() << "\n";
}

// A sample page as a new user recognises it: File > Open of the real sample file, then Recognize from its
// image window with the Begin Recognition dialog's defaults (its OK answered through the modal seam). Answers
// the recognised score document, shown beside the page image; null unless it holds a score of one part.
CQuillora4Doc* RecogniseSamplePage(CQuillora4App& app, CScriptedAnswerer& answerer, const fs::path& home,
                                   const char* file = "Sample Page 2.tif") {
    const fs::path sample = fs::path(QUILLORA_SAMPLES) / file;
    CMainFrame* frame = app.GetMainFrame();
    frame->resize(1400, 1000);
    SUiAnswer page;
    page.paths = {sample.string()};
    answerer.answers = {page};
    frame->GetAction(Command::FileOpen)->trigger();
    app.SetSettingString(266, home.string());
    answerer.asked.clear();
    answerer.answers = {SUiAnswer{}};
    QAction* recognise = frame->GetAction(Command::Recognize);
    frame->UpdateAction(recognise);
    if (!recognise->isEnabled())
        return nullptr;
    recognise->trigger();
    if (answerer.asked.empty() || answerer.asked[0].caption != "Begin Recognition")
        return nullptr;
    const auto& documents = app.GetTemplate(CQuillora4App::ScoreTemplate)->GetDocuments();
    auto* recognised = documents.empty() ? nullptr : static_cast<CQuillora4Doc*>(documents.back().get());
    if (recognised == nullptr || !recognised->HasScore() || recognised->GetScore()->GetPartCount() != 1)
        return nullptr;
    return recognised;
}

// The recognised Sample Page 2 in the score window beside its page image, written as recognised-sample-2.png
// into the build folder for a person to look at, and saved through File > Save As as MusicXML, which
// validates against the MusicXML 2.0 DTD and schema with xmllint.
TEST_F(DocTest, TheRecognisedSamplePage2ShowsAndSavesAsValidMusicXml) {
    ASSERT_TRUE(StartWithScoreAndImageWindows());
    CQuillora4Doc* recognised = RecogniseSamplePage(*m_app, m_answerer, m_home.Root());
    ASSERT_NE(recognised, nullptr) << ::testing::PrintToString(m_answerer.Texts());
    EXPECT_EQ(recognised->GetScore()->GetPart(0)->GetSystemManager()->GetStaffCount(), 2) << "a piano system";

    SaveScoreWindowPicture(*recognised, "recognised-sample-2.png");
    // The playback console comes up on the recognised score at the right edge of the main window.
    for (int i = 0; i < 100 && CMidiConsole::GetConsole() == nullptr; ++i)
        QTest::qWait(10);
    ASSERT_NE(CMidiConsole::GetConsole(), nullptr);
    EXPECT_EQ(CMidiConsole::GetConsole()->GetMidi(), recognised->GetMidi());
    EXPECT_EQ(CMidiConsole::GetConsole()->frameGeometry().right(), m_app->GetMainFrame()->geometry().right());

    const fs::path saved = m_home.Root() / "sample-2.xml";
    const std::string xml = SaveAsMusicXml(saved);
    ASSERT_FALSE(xml.empty()) << ::testing::PrintToString(m_answerer.Texts());
    EXPECT_NE(xml.find("<note>"), std::string::npos) << "the page's notes were saved";
    EXPECT_EQ(musicxml_test::Validate(saved), "");
}

// A page made as the development set's pages are (the fixture split: LilyPond, two sharps, 4/4) as a new user
// recognises it, with the classifier tables compiled into the program: its score window shows the key and
// time signatures read (recognised-fixture-ly-s0001-p1.png in the build folder), and the saved MusicXML holds
// them.
TEST_F(DocTest, ARecognisedDevelopmentSetPageShowsItsKeyAndTimeSignatures) {
    ASSERT_TRUE(StartWithScoreAndImageWindows());
    const fs::path page = fs::path(QUILLORA_TEST_DATA) / "quality" / "fixture-ly-s0001-p1.clean.tif";
    CQuillora4Doc* recognised = RecogniseSamplePage(*m_app, m_answerer, m_home.Root(), page.string().c_str());
    ASSERT_NE(recognised, nullptr) << ::testing::PrintToString(m_answerer.Texts());
    SaveScoreWindowPicture(*recognised, "recognised-fixture-ly-s0001-p1.png");

    const std::string xml = SaveAsMusicXml(m_home.Root() / "fixture-ly-s0001-p1.xml");
    ASSERT_FALSE(xml.empty()) << ::testing::PrintToString(m_answerer.Texts());
    EXPECT_NE(xml.find("<fifths>2</fifths>"), std::string::npos) << "the key of two sharps";
    EXPECT_NE(xml.find("<beats>4</beats>"), std::string::npos) << "four beats";
    EXPECT_NE(xml.find("<beat-type>4</beat-type>"), std::string::npos) << "of a quarter";
}

// The recognised Sample Page 5 in its score window, written as recognised-sample-5.png: its eighths stand in
// beamed pairs and its dotted eighth and sixteenth share a beam with a partial second beam.
TEST_F(DocTest, TheRecognisedSamplePage5ShowsItsBeamedGroups) {
    ASSERT_TRUE(StartWithScoreAndImageWindows());
    CQuillora4Doc* recognised = RecogniseSamplePage(*m_app, m_answerer, m_home.Root(), "Sample Page 5.tif");
    ASSERT_NE(recognised, nullptr) << ::testing::PrintToString(m_answerer.Texts());
    engraved::TExpectedPage expected;
    std::string error;
    ASSERT_TRUE(engraved::ReadExpectedFile(
        fs::path(QUILLORA_TEST_DATA) / "recognition" / "sample-page-5.expect", expected, error))
        << error;
    const std::vector<engraved::TFoundChord> chords =
        engraved::ScoreChords(*recognised->GetScore()->GetPart(0));
    std::map<const void*, int> beamed;
    for (const engraved::TFoundChord& chord : chords)
        if (chord.beam != nullptr)
            ++beamed[chord.beam];
    int expectedBeams = 0; // the groups are counted per system
    for (const engraved::TExpectedSystem& system : expected.systems) {
        int groups = 0;
        for (const engraved::TExpectedChord& chord : system.chords)
            groups = std::max(groups, chord.beam);
        expectedBeams += groups;
    }
    EXPECT_EQ(int(beamed.size()), expectedBeams) << "one score beam a group";
    for (const auto& [beam, count] : beamed)
        EXPECT_EQ(count, 2) << "every group of the page joins two chords";
    const auto sixteenth = std::find_if(chords.begin(), chords.end(), [](const engraved::TFoundChord& chord) {
        return chord.noteValue == 6 && chord.beam != nullptr;
    });
    EXPECT_NE(sixteenth, chords.end()) << "the dotted eighth's sixteenth keeps its partial beam";

    SaveScoreWindowPicture(*recognised, "recognised-sample-5.png");
}

// Sample Page 1 and the engraved rests page as a new user recognises them, each shown in its score window
// beside the page image and written as a picture into the build folder (recognised-sample-1.png,
// recognised-rests.png): Sample Page 1 keeps the whole notes of every fourth bar, with no stem, and saves as
// MusicXML that validates; the rests page keeps its rests.
TEST_F(DocTest, TheRecognisedSamplePage1AndRestsPageShowTheirWholeNotesAndRests) {
    ASSERT_TRUE(StartWithScoreAndImageWindows());
    CQuillora4Doc* sample = RecogniseSamplePage(*m_app, m_answerer, m_home.Root(), "Sample Page 1.tif");
    ASSERT_NE(sample, nullptr) << ::testing::PrintToString(m_answerer.Texts());
    const std::vector<engraved::TFoundChord> chords = engraved::ScoreChords(*sample->GetScore()->GetPart(0));
    const auto wholeNotes =
        std::count_if(chords.begin(), chords.end(),
                      [](const engraved::TFoundChord& chord) { return !chord.rest && chord.noteValue == 2; });
    EXPECT_GE(wholeNotes, 3) << "the whole notes of every fourth bar";
    SaveScoreWindowPicture(*sample, "recognised-sample-1.png");

    const fs::path saved = m_home.Root() / "sample-1.xml";
    const std::string xml = SaveAsMusicXml(saved);
    ASSERT_FALSE(xml.empty()) << ::testing::PrintToString(m_answerer.Texts());
    EXPECT_NE(xml.find("<type>whole</type>"), std::string::npos);
    EXPECT_EQ(musicxml_test::Validate(saved), "");

    const fs::path restsPage = fs::path(QUILLORA_TEST_DATA) / "recognition" / "rests-all.tif";
    CQuillora4Doc* rests = RecogniseSamplePage(*m_app, m_answerer, m_home.Root(), restsPage.string().c_str());
    ASSERT_NE(rests, nullptr) << ::testing::PrintToString(m_answerer.Texts());
    ASSERT_NE(rests, sample);
    const std::vector<engraved::TFoundChord> restChords =
        engraved::ScoreChords(*rests->GetScore()->GetPart(0));
    EXPECT_GE(std::count_if(restChords.begin(), restChords.end(),
                            [](const engraved::TFoundChord& chord) { return chord.rest; }),
              10)
        << "the page's rests";
    SaveScoreWindowPicture(*rests, "recognised-rests.png");
}

std::string DocTest::RecogniseEngravedPage(const char* name) {
    const fs::path file = fs::path(QUILLORA_TEST_DATA) / "recognition" / (std::string(name) + ".tif");
    CQuillora4Doc* recognised = RecogniseSamplePage(*m_app, m_answerer, m_home.Root(), file.string().c_str());
    if (recognised == nullptr) {
        ADD_FAILURE() << name << " was not recognised: " << ::testing::PrintToString(m_answerer.Texts());
        return {};
    }
    SaveScoreWindowPicture(*recognised, ("recognised-" + std::string(name) + ".png").c_str());
    const fs::path saved = m_home.Root() / (std::string(name) + ".xml");
    const std::string xml = SaveAsMusicXml(saved);
    EXPECT_FALSE(xml.empty()) << name << ": " << ::testing::PrintToString(m_answerer.Texts());
    EXPECT_EQ(musicxml_test::Validate(saved), "");
    return xml;
}

// The three long-symbol pages as a new user recognises them, each shown in its score window beside the page
// image and written as a picture into the build folder (recognised-long-arcs.png,
// recognised-long-hairpins-tuplets.png, recognised-long-endings-octaves.png), and saved as MusicXML that
// validates and holds the page's ties and slurs, hairpins and triplets, endings and octave lines.
TEST_F(DocTest, TheRecognisedLongSymbolPagesShowTheirArcsHairpinsTupletsEndingsAndOctaveLines) {
    ASSERT_TRUE(StartWithScoreAndImageWindows());
    struct TLongPage {
        const char* name;
        std::vector<const char*> marks; // what the saved MusicXML must hold
    };
    const TLongPage pages[] = {
        {"long-arcs", {"<tied type=\"start\"", "<slur type=\"start\""}},
        {"long-hairpins-tuplets",
         {"<wedge type=\"crescendo\"", "<wedge type=\"diminuendo\"", "<tuplet type=\"start\"",
          "<actual-notes>3</actual-notes>"}},
        {"long-endings-octaves", {"<ending ", "<octave-shift "}},
    };
    for (const TLongPage& page : pages) {
        SCOPED_TRACE(page.name);
        const std::string xml = RecogniseEngravedPage(page.name);
        for (const char* mark : page.marks)
            EXPECT_NE(xml.find(mark), std::string::npos) << mark;
    }
}

// The dynamics-pedals page (dynamics, "Ped." marks and release stars, pedal brackets, measure-repeat signs on
// piano systems) and the ossia page (recognised with setting 529 "Ossias" on) as a new user recognises them,
// each shown in its score window beside the page image and written as a picture into the build folder
// (recognised-dynamics-pedals.png, recognised-ossia.png), and saved as MusicXML that validates.
TEST_F(DocTest, TheRecognisedDynamicsPedalsAndOssiaPagesShowTheirMarks) {
    ASSERT_TRUE(StartWithScoreAndImageWindows());
    constexpr int32_t kOssias = 529;
    const struct {
        const char* name;
        bool ossias;
    } pages[] = {{"dynamics-pedals", false}, {"ossia", true}};
    for (const auto& page : pages) {
        SCOPED_TRACE(page.name);
        m_app->SetSettingBool(kOssias, page.ossias);
        RecogniseEngravedPage(page.name);
    }
    m_app->SetSettingBool(kOssias, false);
}

// The recognised Sample Page 2 holds every measure's chords as its expected-result file writes them (note
// value, dots, stem, heads with their accidentals), walked from the document's score line by line.
TEST_F(DocTest, TheRecognisedSamplePage2HoldsTheExpectedChords) {
    engraved::TExpectedPage expected;
    std::string error;
    ASSERT_TRUE(engraved::ReadExpectedFile(
        fs::path(QUILLORA_TEST_DATA) / "recognition" / "sample-page-2.expect", expected, error))
        << error;
    m_withImageWindows = true;
    ASSERT_TRUE(Start());
    Spin();
    CQuillora4Doc* recognised = RecogniseSamplePage(*m_app, m_answerer, m_home.Root());
    ASSERT_NE(recognised, nullptr) << ::testing::PrintToString(m_answerer.Texts());
    EXPECT_EQ(
        engraved::ChordDifferences(expected, engraved::ScoreChords(*recognised->GetScore()->GetPart(0))), "");
}

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

TEST_F(DocTest, MusicXmlExportWritesEveryPartUnderTheProgressDialogAndSaysHowManyFiles) {
    ASSERT_TRUE(Start());
    Spin(); // the start-up's own questions come first
    auto document = MakeDocument();
    CScore* score = document->GetScore();
    auto second = std::make_unique<CPart>(202);
    second->SetScore(score);
    second->GetSystemManager()->CreateStaff(0, 0, 0);
    second->GetSystemManager()->InsertSystemAt(0, CSystem::kDefaultWidth, CBarlineChunk::TypeSingle);
    score->AddPart(std::move(second));

    const fs::path path = m_home.Root() / "export.xml";
    m_answerer.asked.clear();
    ASSERT_TRUE(document->SaveAs(path.string(), CQuillora4Doc::SaveMusicXml, false));
    ASSERT_EQ(m_answerer.asked.size(), 1u) << ::testing::PrintToString(m_answerer.Texts());
    EXPECT_EQ(m_answerer.asked[0].text,
              "This ZUD contains 2 score parts.\nEach one will be saved in a separate file.");
    for (int part = 0; part < 2; ++part)
        EXPECT_TRUE(fs::is_regular_file(CMusicXmlWriter::GetPartPath(path, part))) << part;
    EXPECT_FALSE(document->IsExporting());
    EXPECT_FALSE(document->IsBusy());

    // Without user interaction neither the count nor a failure is shown; the failure is still answered.
    m_app->SetModeFlag(CQuillora4App::ModeNoUserInteraction);
    m_answerer.asked.clear();
    const fs::path unwritable = m_home.Root() / "no such folder" / "export.xml";
    EXPECT_TRUE(document->SaveAs(path.string(), CQuillora4Doc::SaveMusicXml, true));
    EXPECT_FALSE(document->SaveAs(unwritable.string(), CQuillora4Doc::SaveMusicXml, true));
    EXPECT_TRUE(m_answerer.asked.empty()) << ::testing::PrintToString(m_answerer.Texts());
    EXPECT_FALSE(document->IsExporting());
    m_app->ClearModeFlag(CQuillora4App::ModeNoUserInteraction);

    // One part: no count, and a failure is shown once, after the worker.
    auto single = MakeDocument();
    EXPECT_TRUE(single->SaveAs((m_home.Root() / "single.xml").string(), CQuillora4Doc::SaveMusicXml, false));
    EXPECT_TRUE(m_answerer.asked.empty()) << ::testing::PrintToString(m_answerer.Texts());
    EXPECT_FALSE(single->SaveAs(unwritable.string(), CQuillora4Doc::SaveMusicXml, false));
    EXPECT_EQ(m_answerer.asked.size(), 1u);
}

TEST_F(DocTest, SaveAsMusicXmlWritesThePartFilesAndLeavesTheDocumentAsItWas) {
    ASSERT_TRUE(Start());
    Spin();
    auto document = MakeDocument();
    CScore* score = document->GetScore();
    for (int32_t id : {202, 203}) {
        auto part = std::make_unique<CPart>(id);
        part->SetScore(score);
        part->GetSystemManager()->CreateStaff(0, 0, 0);
        part->GetSystemManager()->InsertSystemAt(0, CSystem::kDefaultWidth, CBarlineChunk::TypeSingle);
        score->AddPart(std::move(part));
    }
    const std::string zud = (m_home.Root() / "sonata.zud").string();
    ASSERT_TRUE(document->SaveAs(zud, CQuillora4Doc::SaveZud, false));
    document->SetModifiedFlag(true);
    const std::array<std::string, 3> settings = {m_app->GetSettingString(265), m_app->GetSettingString(266),
                                                 m_app->GetSettingString(267)};

    // The worker runs under the dialog with the document busy and exporting.
    CWindowlessProgress progress(1);
    std::vector<std::pair<bool, bool>> seen;
    const std::thread::id testThread = std::this_thread::get_id();
    progress.onTick = [&](CProgressDlg&, const CProgressDlg::STick&) {
        if (std::this_thread::get_id() == testThread)
            seen.emplace_back(document->IsBusy(), document->IsExporting());
    };
    // A name typed without an extension gets ".xml" from the chosen filter.
    const fs::path chosen = m_home.Root() / "export";
    m_answerer.asked.clear();
    m_answerer.answers = {{1, 0, chosen.string(), CQuillora4Doc::SaveMusicXml}, {1, 0, {}, 0}};
    CProgressDlg::SetWindowFactory(&progress);
    document->OnFileSaveAs();
    CProgressDlg::SetWindowFactory(nullptr);

    ASSERT_EQ(m_answerer.asked.size(), 2u) << ::testing::PrintToString(m_answerer.Texts());
    EXPECT_EQ(m_answerer.asked[0].kind, SUiQuestion::SaveFileChooser);
    EXPECT_EQ(m_answerer.asked[1].text,
              "This ZUD contains 3 score parts.\nEach one will be saved in a separate file.");
    for (const char* name : {"export_part1.xml", "export_part2.xml", "export_part3.xml"})
        EXPECT_TRUE(fs::is_regular_file(m_home.Root() / name)) << name;
    EXPECT_FALSE(fs::exists(chosen));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), std::make_pair(true, true));
    EXPECT_FALSE(document->IsBusy());
    EXPECT_FALSE(document->IsExporting());
    // The document stays the ZUD it was: path, modified flag and the file settings.
    EXPECT_EQ(document->GetPathName(), zud);
    EXPECT_TRUE(document->IsModified());
    EXPECT_EQ(m_app->GetSettingString(265), settings[0]);
    EXPECT_EQ(m_app->GetSettingString(266), settings[1]);
    EXPECT_EQ(m_app->GetSettingString(267), settings[2]);
}

// One pipeline: an engraved page recognised through the document (Recognize with the job list the Begin
// Recognition dialog makes of the file, then Save As MusicXML) and through quillora-recognise gives the same
// MusicXML. Only the encoding date may differ, when the two writes fall on either side of midnight.
TEST_F(DocTest, TheDocumentAndTheRecogniseCommandWriteTheSameMusicXml) {
    ASSERT_TRUE(Start());
    Spin(); // the start-up's own questions come first
    const fs::path page = fs::path(QUILLORA_TEST_DATA) / "recognition" / "engraved-melody-300dpi.tif";
    CQuillora4Doc::SetRecognitionThreads(1);
    CQuillora4Doc::SetJobListFiller([&](CRecogList& list) {
        list.AddItem(
            std::make_unique<CRecogItem>("engraved-melody-300dpi", 0, std::make_unique<CRecogList>()));
        list.AddItem(std::make_unique<CRecogItem>(page.string(), 1, nullptr));
        return true;
    });
    const size_t before = OpenDocuments();
    m_app->OnRecognize();
    CQuillora4Doc::SetJobListFiller({});
    CQuillora4Doc::SetRecognitionThreads(0);
    ASSERT_EQ(OpenDocuments(), before + 1);
    auto* document = static_cast<CQuillora4Doc*>(
        m_app->GetTemplate(CQuillora4App::ScoreTemplate)->GetDocuments().back().get());
    const fs::path viaDocument = m_home.Root() / "document.musicxml";
    ASSERT_TRUE(document->SaveAs(viaDocument.string(), CQuillora4Doc::SaveMusicXml, false));

    const fs::path viaCommand = m_home.Root() / "command.musicxml";
    ASSERT_TRUE(RunAndWait(QUILLORA_RECOGNISE, {page.string(), "-o", viaCommand.string(), "--threads", "1"}));

    const auto read = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::string text(std::istreambuf_iterator<char>(in), {});
        const size_t date = text.find("<encoding-date>");
        if (date != std::string::npos)
            text.erase(date, text.find("</encoding-date>", date) - date);
        return text;
    };
    const std::string expected = read(viaDocument);
    ASSERT_NE(expected.find("<measure number=\"2\""), std::string::npos) << "the page's bars were read";
    EXPECT_EQ(read(viaCommand), expected);
}

// Per staff and measure, every chunk's tag and position: what a reopened score must give back.
std::string DescribeChunks(CQuillora4Doc& document) {
    std::ostringstream out;
    const CSystemManager* grid = document.GetScore()->GetPart(0)->GetSystemManager();
    for (int c = 0; c < grid->GetSystemCount(); ++c) {
        const CSystem* column = grid->GetSystem(c);
        for (int m = 0; m < column->GetMeasureCount(); ++m) {
            const CMeasure* measure = column->GetMeasure(m);
            out << "measure " << c << " staff " << m << ":";
            for (int i = 0; i < measure->GetChunkCount(); ++i) {
                const uint32_t tag = measure->GetChunk(i)->GetTag();
                out << ' ' << char(tag >> 24) << char(tag >> 16) << char(tag >> 8) << char(tag) << '@'
                    << measure->GetChunk(i)->GetPosition();
            }
            out << "\n";
        }
    }
    return out.str();
}

// A user's first session, through the main window's menus only: open the sample page, recognise it, save
// the score under a new name, close it and open it again. The editing steps in between wait for the score
// editor's selection and are reported as skipped.
TEST_F(DocTest, AFirstSessionThroughTheMenus) {
    const fs::path sample = fs::path(QUILLORA_SAMPLES) / "Sample Page 1.tif";
    ASSERT_TRUE(fs::exists(sample));
    fs::copy_file(QUILLORA_MUSIC_FONT, m_program / "fonts" / "Velmor11.ttf",
                  fs::copy_options::overwrite_existing);
    m_viewFactory = [] { return new CQuillora4View; };
    m_withImageWindows = true;
    ASSERT_TRUE(Start());
    CMainFrame* frame = m_app->GetMainFrame();
    frame->resize(1280, 900);
    auto choose = [&](uint32_t id) {
        QAction* action = frame->GetAction(id);
        frame->UpdateAction(action);
        ASSERT_TRUE(action->isEnabled()) << id << " " << action->statusTip().toStdString();
        action->trigger();
        Spin();
    };
    auto& scores = m_app->GetTemplate(CQuillora4App::ScoreTemplate)->GetDocuments();
    // A change, then the Save button: the file is written again, under its name, without asking.
    auto changeAndSave = [&](CQuillora4Doc& document, const std::string& title) {
        const std::string path = document.GetPathName();
        const uintmax_t sizeBefore = fs::file_size(path);
        document.GetScore()->SetTitleAndComposer(title, "Anonymous");
        document.SetModifiedFlag(true);
        m_answerer.asked.clear();
        QAction* save = frame->GetAction(Command::FileSave);
        frame->UpdateToolBoxes();
        ASSERT_TRUE(save->isEnabled());
        save->trigger();
        EXPECT_TRUE(m_answerer.asked.empty());
        EXPECT_FALSE(document.IsModified());
        EXPECT_NE(fs::file_size(path), sizeBefore) << title;
    };

    // File > Open: the file dialog, answered through the modal seam, chooses the sample page.
    SUiAnswer page;
    page.paths = {sample.string()};
    m_answerer.answers = {page};
    choose(Command::FileOpen);
    ASSERT_EQ(m_app->GetTemplate(CQuillora4App::ImageTemplate)->GetDocuments().size(), 1u);

    // Recognize, from the image window: the recognition dialog opens with the page listed, and OK (answered
    // through the modal seam) recognises it.
    CQuillora4Doc::SetRecognitionThreads(2);
    m_app->SetSettingString(266, m_home.Root().string());
    m_answerer.asked.clear();
    m_answerer.answers = {SUiAnswer{}};
    choose(Command::Recognize);
    ASSERT_FALSE(m_answerer.asked.empty());
    EXPECT_EQ(m_answerer.asked[0].caption, "Begin Recognition");
    EXPECT_EQ(m_answerer.asked[0].text, "Sample Page 1.tif\n");
    CQuillora4Doc::SetRecognitionThreads(0);
    ASSERT_EQ(scores.size(), 1u);
    auto* recognised = static_cast<CQuillora4Doc*>(scores.front().get());
    ASSERT_TRUE(recognised->HasScore());
    const std::string grid = DescribeGrid(*recognised);
    const std::string chunks = DescribeChunks(*recognised);
    const int recognisedPages = recognised->GetScore()->GetPageCount();
    ASSERT_GT(recognisedPages, 0);

    // Edit > Delete, Undo and Redo of a selected note need the score editor's selection: until it is in,
    // the rows are greyed with their reason and the steps are skipped.
    for (uint32_t id : {Command::EditUndo, Command::EditRedo}) {
        QAction* action = frame->GetAction(id);
        frame->UpdateAction(action);
        EXPECT_FALSE(action->isEnabled());
        EXPECT_FALSE(action->statusTip().isEmpty());
    }
    std::cout
        << "[ SKIPPED  ] select a note, Edit > Delete, Undo, Redo: they need the score editor's selection\n";

    // File > Save As to a new file, then File > Close.
    const std::string saved = (m_home.Root() / "morning.zud").string();
    SUiAnswer name;
    name.path = saved;
    m_answerer.answers = {name};
    choose(Command::FileSaveAs);
    ASSERT_TRUE(fs::exists(saved));
    EXPECT_EQ(recognised->GetTitle(), "morning.zud");
    EXPECT_FALSE(recognised->IsModified());
    changeAndSave(*recognised, "Morning Song");
    choose(Command::FileClose);
    EXPECT_TRUE(scores.empty());

    // File > Open of the saved score gives the same measures and, per staff, the same symbols.
    SUiAnswer again;
    again.paths = {saved};
    m_answerer.answers = {again};
    choose(Command::FileOpen);
    ASSERT_EQ(scores.size(), 1u);
    auto* reopened = static_cast<CQuillora4Doc*>(scores.front().get());
    ASSERT_TRUE(reopened->HasScore());
    EXPECT_EQ(DescribeGrid(*reopened), grid);
    EXPECT_EQ(DescribeChunks(*reopened), chunks);
    // It opens laid out on its pages, as it was saved.
    EXPECT_EQ(reopened->GetScore()->GetPageCount(), recognisedPages);

    changeAndSave(*reopened, "An Evening Song");

    // File > Save As "MIDI Format 1", the articulations left in: a standard MIDI file beside the score file,
    // which stays the document's file.
    const std::string platformName = QGuiApplication::platformName().toStdString();
    const fs::path midiFile =
        fs::path(QUILLORA_BUILD_DIR) /
        (platformName == "offscreen" ? "shell-e2e.mid" : "shell-e2e-" + platformName + ".mid");
    fs::remove(midiFile);
    m_answerer.asked.clear();
    m_answerer.answers = {{1, 0, midiFile.string(), CQuillora4Doc::SaveMidi1},
                          {MessageBoxResult::No, 0, {}, 0}};
    choose(Command::FileSaveAs);
    ASSERT_EQ(m_answerer.asked.size(), 2u);
    EXPECT_EQ(m_answerer.asked[1].kind, SUiQuestion::CheckedMessageBox);
    ASSERT_TRUE(fs::exists(midiFile));
    EXPECT_EQ(reopened->GetPathName(), saved);
    std::cout << "the reopened score as a MIDI file: " << midiFile.string() << "\n";

    // The score window's start-up timers run before the picture is taken, as they would for a user.
    QTest::qWait(1500);
    // One picture per platform, so the offscreen and the X server runs do not write the same file.
    const std::string platform = QGuiApplication::platformName().toStdString();
    const fs::path picture = fs::path(QUILLORA_BUILD_DIR) /
                             (platform == "offscreen" ? "shell-e2e.png" : "shell-e2e-" + platform + ".png");
    EXPECT_TRUE(frame->grab().save(QString::fromStdString(picture.string())));
    std::cout << "main window after the reopen: " << picture.string() << "\n";
}

// The command walk with the program's own windows: a score window and an image window, each active in turn.
TEST_F(DocTest, EveryCommandAnswersInScoreAndImageWindows) {
    m_viewFactory = [] { return new CQuillora4View; };
    m_withImageWindows = true;
    ASSERT_TRUE(Start());
    CMainFrame* frame = m_app->GetMainFrame();
    const std::string score = WriteFixture("walk.zud");
    ASSERT_NE(m_app->OpenDocumentFile(score), nullptr);
    Spin();
    EXPECT_EQ(CommandsWithoutAnAnswer(frame), std::vector<std::string>{}) << "a score window";
    const fs::path sample = fs::path(QUILLORA_SAMPLES) / "Sample Page 1.tif";
    ASSERT_NE(m_app->OpenDocumentFile(sample.string()), nullptr);
    Spin();
    ASSERT_EQ(m_app->GetActiveViewKind(7), 4u);
    EXPECT_EQ(CommandsWithoutAnAnswer(frame), std::vector<std::string>{}) << "an image window";
}

// File > New as a new user makes a piano score: the New Score dialog, written as new-score.png as it is
// asked, answered with "Piano" (four systems of four measures on Letter paper), then a score window with
// the template's grand staff: one part of two staves joined by a brace on one page, and an empty undo
// history.
TEST_F(DocTest, FileNewMakesAPianoScoreInAScoreWindow) {
    // The program folder holds the shipped system templates and their score files.
    const fs::path shipped =
        (fs::path(QUILLORA_TEST_DATA) / ".." / ".." / "resources" / "templates").lexically_normal();
    fs::copy(shipped, m_program, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    fs::copy_file(QUILLORA_MUSIC_FONT, m_program / "fonts" / "Velmor11.ttf",
                  fs::copy_options::overwrite_existing);
    m_viewFactory = [] { return new CQuillora4View; };
    ASSERT_TRUE(Start());
    m_app->GetMainFrame()->resize(1200, 900);
    Spin();

    // Answers the New Score dialog after taking its picture, and records every question.
    class CNewScoreUser : public IUiAnswerer {
    public:
        SUiAnswer Answer(const SUiQuestion& question) override {
            asked.push_back(question);
            SUiAnswer answer;
            if (question.kind != SUiQuestion::Dialog)
                return answer;
            for (QWidget* window : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<CNewZuvDlg*>(window)) {
                    const fs::path picture = fs::path(QUILLORA_BUILD_DIR) / "new-score.png";
                    EXPECT_TRUE(dialog->grab().save(QString::fromStdString(picture.string())));
                    std::cout << "new score dialog: " << picture.string() << "\n";
                }
            answer.paths = {"System Type in Score=Piano", "Title=Little Piece"};
            return answer;
        }
        std::vector<SUiQuestion> asked;
    } user;
    SetUiAnswerer(&user);
    QAction* fileNew = m_app->GetMainFrame()->GetAction(Command::FileNew);
    m_app->GetMainFrame()->UpdateAction(fileNew);
    ASSERT_TRUE(fileNew->isEnabled());
    fileNew->trigger();
    Spin();
    SetUiAnswerer(&m_answerer);

    ASSERT_FALSE(user.asked.empty());
    EXPECT_EQ(user.asked[0].caption, "New Quillora Document");
    EXPECT_EQ(user.asked.size(), 1u) << ::testing::PrintToString(user.asked.back().text);
    ASSERT_EQ(OpenDocuments(), 1u);
    auto* document = dynamic_cast<CQuillora4Doc*>(
        m_app->GetTemplate(CQuillora4App::ScoreTemplate)->GetDocuments().front().get());
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(document->HasScore());
    CScore& score = *document->GetScore();
    EXPECT_EQ(score.GetTitle(), "Little Piece");
    EXPECT_EQ(document->GetTitle(), "ZUD1");
    ASSERT_EQ(score.GetPartCount(), 1);
    CSystemManager* grid = score.GetPart(0)->GetSystemManager();
    ASSERT_EQ(grid->GetStaffCount(), 2);
    EXPECT_NE(grid->GetStaff(0)->GetGroupFlags() & CStaff::GroupBrace, 0u);
    EXPECT_NE(grid->GetStaff(1)->GetGroupFlags() & CStaff::GroupBrace, 0u);
    EXPECT_EQ(score.GetPageCount(), 1);
    EXPECT_EQ(document->GetHistory().CountUndoable(), 0);
    EXPECT_FALSE(document->GetHistory().CanUndo());

    // The score window shows it.
    CQuillora4View* view = ScorePane(*document);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->GetEditor(), nullptr);
    QTest::qWait(500);
    const fs::path picture = fs::path(QUILLORA_BUILD_DIR) / "new-score-window.png";
    EXPECT_TRUE(view->window()->grab().save(QString::fromStdString(picture.string())));
    std::cout << "new piano score in its window: " << picture.string() << "\n";
}

// A part of an open score opened as a document of its own: an unnamed score document in a window of its own,
// marked as derived, holding a copy of that part. A template that cannot make the document says so (61700)
// and keeps nothing.
TEST_F(DocTest, APartOpensAsADocumentOfItsOwn) {
    ASSERT_TRUE(Start());
    const std::string path = WriteFixture("parts.zud");
    auto* source = dynamic_cast<CQuillora4Doc*>(m_app->OpenDocumentFile(path));
    ASSERT_NE(source, nullptr);
    auto* scores = dynamic_cast<CQuilloraMultiDocTemplate*>(m_app->GetTemplate(CQuillora4App::ScoreTemplate));
    ASSERT_NE(scores, nullptr);
    CQuillora4Doc* opened = scores->OpenPartDocument(*source, source->GetScore()->GetPart(0));
    ASSERT_NE(opened, nullptr);
    EXPECT_NE(opened, source);
    EXPECT_TRUE(opened->IsDerivedDocument());
    EXPECT_FALSE(source->IsDerivedDocument());
    EXPECT_TRUE(opened->GetPathName().empty());
    // Unnamed documents are numbered.
    EXPECT_EQ(opened->GetTitle(), "ZUD1");
    EXPECT_FALSE(opened->GetViews().empty());
    ASSERT_TRUE(opened->HasScore());
    ASSERT_EQ(opened->GetScore()->GetPartCount(), 1);
    EXPECT_EQ(opened->GetScore()->GetPart(0)->GetSystemManager()->GetSystemCount(), 3);
    EXPECT_EQ(OpenDocuments(), 2u);
    CQuillora4Doc* again = scores->OpenPartDocument(*source, source->GetScore()->GetPart(0));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetTitle(), "ZUD2");

    m_answerer.asked.clear();
    CQuilloraMultiDocTemplate bare(129, nullptr, nullptr, nullptr);
    EXPECT_EQ(bare.OpenPartDocument(*source, nullptr), nullptr);
    EXPECT_EQ(m_answerer.Texts(), std::vector<std::string>{"Failed to create empty document."});
    EXPECT_TRUE(bare.GetDocuments().empty());
}

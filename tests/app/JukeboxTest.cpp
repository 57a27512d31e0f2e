// The jukebox with real documents: MIDI files written by our writer and a score file play one after the
// other on the engine's virtual clock with a capture output; the pause between pieces, the user's pause,
// files that fail to open, the documents' own transport commands while it plays, and the way through the
// menu command, the "Jukebox" dialog and the floating window.

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GMajorRepeatFixture.h"
#include "MidiModelFixture.h"
#include "app/CommandIds.h"
#include "app/Jukebox.h"
#include "app/MainFrame.h"
#include "app/Quillora4App.h"
#include "app/Quillora4Doc.h"
#include "midi/files/MidiFileWriter.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiInstrument.h"
#include "midi/model/MidiNote.h"
#include "midi/playback/MidiPlayback.h"
#include "midi/playback/MidiTransport.h"
#include "midi/playback/engine/CaptureDevices.h"
#include "midi/playback/engine/EngineClock.h"
#include "midi/playback/engine/TimerEngine.h"
#include "platform/MemoryProfileStore.h"
#include "platform/ProgressDlg.h"
#include "platform/PumpMessageTarget.h"
#include "platform/ShellUtilities.h"
#include "score/structure/ScoreFile.h"
#include "tests/app/CaptureEngine.h"
#include "tests/app/TestDocuments.h"
#include "tests/platform/TestEnvironment.h"
#include "ui/playback/JukeboxDialog.h"

namespace fs = std::filesystem;

namespace {

// A listener window of the jukebox that keeps the notices it is given.
class CNoticeListener {
public:
    CNoticeListener() {
        target.SetMessageHandler(
            [this](uint32_t message, uintptr_t, intptr_t) { notices.push_back(message); });
    }
    CPumpMessageTarget target;
    std::vector<uint32_t> notices;
};

class JukeboxTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_program = m_home.Root() / "program";
        fs::create_directories(m_program / "fonts");
        std::ofstream(m_program / "fonts" / "Velmor11.ttf") << "font";
        SetProgramFolder(m_program);
        SetUiAnswerer(&m_answerer);
        m_engine.Install();
        m_argv.push_back(m_name.data());
        m_app = std::make_unique<CQuillora4App>(m_argc, m_argv.data());
        m_app->SetProfileOverride(&m_profile);
        m_app->SetInstanceServerPath(QString::fromStdString((m_home.Root() / "socket").string()));
        // Every hidden window is a pump target: the test delivers what is posted.
        m_app->SetMessageTargetOverride([] { return std::make_unique<CPumpMessageTarget>(); });
        m_app->SetTemplateClasses(
            CQuillora4App::ScoreTemplate, [] { return std::make_unique<CQuillora4Doc>(); },
            [] { return new CZudFrame; }, [] { return new CTestView; });
        ASSERT_TRUE(m_app->InitInstance());
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        m_answerer.asked.clear();
    }
    void TearDown() override {
        m_app.reset();
        EXPECT_EQ(GetJukebox(false), nullptr); // the program's exit ends the jukebox
        m_engine.Remove();
        SetUiAnswerer(nullptr);
        SetProgramFolder({});
    }

    CMainFrame* Frame() const { return m_app->GetMainFrame(); }
    static CPumpMessageTarget* Pump(CMessageTarget* target) {
        return static_cast<CPumpMessageTarget*>(target);
    }
    CJukebox* Jukebox() const { return GetJukebox(true); }
    // Delivers what every hidden window holds, until nothing is left.
    void Deliver() {
        for (size_t delivered = 1; delivered > 0;) {
            delivered = Pump(GetMidiPlayback()->GetWindow())->DeliverPosted();
            if (CJukebox* jukebox = GetJukebox(false))
                delivered += Pump(jukebox->GetWindow())->DeliverPosted();
            delivered += m_listener.target.DeliverPosted();
            if (CJukeboxFloating* floating = CJukeboxFloating::GetInstance())
                delivered += Pump(floating->GetWindow())->DeliverPosted();
        }
    }
    // Moves the engine's clock and the windows' timers on in steps of 10 ms, delivering as it goes.
    void Advance(uint64_t milliseconds) {
        for (uint64_t done = 0; done < milliseconds; done += 10) {
            m_engine.Advance(10);
            Pump(GetMidiPlayback()->GetWindow())->AdvanceTime(10);
            if (CJukebox* jukebox = GetJukebox(false))
                Pump(jukebox->GetWindow())->AdvanceTime(10);
            Deliver();
        }
    }
    // Advances until the jukebox plays another document than the one given (or none), at most the limit.
    void AdvanceUntilNotPlaying(CQuillora4Doc* document, uint64_t limitMs = 10000) {
        for (uint64_t done = 0; done < limitMs; done += 10) {
            if (Jukebox()->GetCurrent() != document || !document->GetMidi()->IsPlaying())
                return;
            Advance(10);
        }
    }
    // A MIDI file of one track holding quarter notes of the keys, one after the other (120 ticks per quarter
    // at the default tempo: half a second each), written by our writer.
    std::string WriteMidiFile(const std::string& name, const std::vector<int>& keys) {
        CMidiModelDocument document;
        document.instruments.SetDocument(&document);
        CMidiPart* part = document.AddPart(2, 1);
        CMidiInstrument* instrument = document.instruments.CreateInstrument();
        instrument->SetChannel(0);
        CMidiMeasure* measure = part->GetSystem(0)->GetMeasure(1);
        int32_t time = 0;
        for (int key : keys) {
            auto note = std::make_unique<CMidiNote>(document.midi.NewObjectId(), key, 80, time, 120);
            CMidiNote* added = note.get();
            measure->AddEvent(std::move(note));
            added->SetInstrument(instrument);
            time += 120;
        }
        const fs::path path = m_home.Root() / name;
        EXPECT_TRUE(CMidiFileWriter(&document.midi).Save(1, path.string()));
        return path.string();
    }
    // The G-major fixture as a score file.
    std::string WriteScoreFile(const std::string& name) {
        const fs::path path = m_home.Root() / name;
        CGMajorRepeatFixture fixture;
        fixture.Build();
        EXPECT_TRUE(CScoreFile::SaveFile(*fixture.document.score, path.string()).ok);
        return path.string();
    }
    // Open documents of the program's templates.
    size_t OpenDocumentCount() const {
        size_t count = 0;
        for (auto which : {CQuillora4App::ScoreTemplate, CQuillora4App::MidiTemplate})
            if (CMultiDocTemplate* documents = m_app->GetTemplate(which))
                count += documents->GetDocuments().size();
        return count;
    }
    // Starts the list with the test's listener and delivers until the first piece plays.
    void StartList(const std::vector<std::string>& paths, int pauseSeconds) {
        Jukebox()->GetPlayList() = paths;
        Jukebox()->SetPauseSeconds(pauseSeconds);
        Jukebox()->AddListenerAndStart(&m_listener.target);
        Deliver();
    }
    bool Noticed(uint32_t notice) const {
        return std::find(m_listener.notices.begin(), m_listener.notices.end(), notice) !=
               m_listener.notices.end();
    }

    CTestHome m_home;
    fs::path m_program;
    CMemoryProfileStore m_profile;
    CScriptedAnswerer m_answerer;
    CCaptureEngine m_engine;
    CNoticeListener m_listener;
    std::string m_name = "quillora";
    std::vector<char*> m_argv;
    int m_argc = 1;
    std::unique_ptr<CQuillora4App> m_app;
};

} // namespace

// With no pause the next piece starts as soon as the previous one stops; a file that fails to open in
// between is skipped without a word; the list ends after the last piece with a refresh, and every document
// the jukebox opened is closed and deleted without ever being one of the program's open documents.
TEST_F(JukeboxTest, APauseOfZeroPlaysTheNextPieceAsSoonAsThePreviousStops) {
    const std::string first = WriteMidiFile("first.mid", {60, 64});
    const std::string broken = (m_home.Root() / "broken.mid").string();
    std::ofstream(broken) << "not a MIDI file";
    const std::string second = WriteMidiFile("second.mid", {62});
    StartList({first, broken, second}, 0);

    CQuillora4Doc* playing = Jukebox()->GetCurrent();
    ASSERT_NE(playing, nullptr);
    EXPECT_EQ(Jukebox()->GetCurrentIndex(), 0);
    EXPECT_TRUE(IsJukeboxPlaying());
    EXPECT_TRUE(playing->GetMidi()->IsPlaying());
    // The next piece is opened while this one plays: the broken file is passed over.
    ASSERT_NE(Jukebox()->GetNext(), nullptr);
    EXPECT_EQ(Jukebox()->GetNextIndex(), 2);
    EXPECT_EQ(OpenDocumentCount(), 0u);
    EXPECT_TRUE(Noticed(CJukebox::kNoticeLoading));
    EXPECT_TRUE(Noticed(CJukebox::kNoticeLoaded));
    EXPECT_TRUE(Noticed(CJukebox::kNoticeRefresh));

    AdvanceUntilNotPlaying(playing);
    const int64_t stoppedMs = m_engine.NowMs();
    ASSERT_NE(Jukebox()->GetCurrent(), nullptr);
    EXPECT_NE(Jukebox()->GetCurrent(), playing);
    EXPECT_EQ(Jukebox()->GetCurrentIndex(), 2);
    EXPECT_EQ(Jukebox()->GetEntryName(Jukebox()->GetCurrentIndex()), "second.mid");
    Advance(100);
    const int64_t nextOnMs = m_engine.FirstNoteOnMs(62);
    ASSERT_GE(nextOnMs, 0);
    EXPECT_LE(nextOnMs - stoppedMs, 30);
    EXPECT_GE(m_engine.FirstNoteOnMs(64), 0); // the first piece played to its end

    m_listener.notices.clear();
    AdvanceUntilNotPlaying(Jukebox()->GetCurrent());
    EXPECT_EQ(Jukebox()->GetCurrent(), nullptr);
    EXPECT_EQ(Jukebox()->GetNext(), nullptr);
    EXPECT_FALSE(Jukebox()->IsRunning());
    EXPECT_FALSE(IsJukeboxPlaying());
    EXPECT_TRUE(Noticed(CJukebox::kNoticeRefresh));
    EXPECT_EQ(OpenDocumentCount(), 0u);
    // Nobody was asked about the broken file (the once-a-run notice of a machine without sound devices
    // aside), and the application's modes are as they were.
    for (const SUiQuestion& question : m_answerer.asked)
        EXPECT_EQ(question.kind, SUiQuestion::CheckedMessageBox) << question.text;
    EXPECT_FALSE(m_app->TestModeFlag(CQuillora4App::ModeNoUserInteraction));
    EXPECT_FALSE(CProgressDlg::IsQuietMode());
}

// A list whose entries all fail (missing, a folder, not a MIDI file, a damaged NIFF file, MusicXML cut off
// before its end) ends at once: the listener is told with a refresh, nothing plays and no document is left.
TEST_F(JukeboxTest, AListWhoseFilesAllFailEndsAtOnce) {
    const fs::path folder = m_home.Root() / "folder.mid";
    fs::create_directories(folder);
    const fs::path junk = m_home.Root() / "junk.mid";
    std::ofstream(junk) << "MThd";
    const fs::path xml = m_home.Root() / "song.xml";
    std::ofstream(xml) << "<score-partwise version=\"2.0\"><part-list>";
    const fs::path niff = m_home.Root() / "song.nif";
    std::ofstream(niff) << "RIFF";
    StartList({(m_home.Root() / "missing.zud").string(), folder.string(), junk.string(), xml.string(),
               niff.string()},
              2);
    EXPECT_FALSE(Jukebox()->IsRunning());
    EXPECT_EQ(Jukebox()->GetCurrent(), nullptr);
    EXPECT_EQ(Jukebox()->GetNext(), nullptr);
    EXPECT_FALSE(GetMidiPlayback()->IsPlaying());
    ASSERT_FALSE(m_listener.notices.empty());
    EXPECT_EQ(m_listener.notices.back(), CJukebox::kNoticeRefresh);
    EXPECT_EQ(OpenDocumentCount(), 0u);
    EXPECT_TRUE(m_answerer.asked.empty()) << ::testing::PrintToString(m_answerer.Texts());
}

// A MusicXML piece in the list opens through the score document's open path and plays like a score: its
// note sounds, then the next piece follows, and no document or message is left behind.
TEST_F(JukeboxTest, AMusicXmlPiecePlaysLikeAScore) {
    const fs::path xml = m_home.Root() / "melody.musicxml";
    std::ofstream(xml) << R"(<?xml version="1.0" encoding="UTF-8"?>
<score-partwise version="2.0">
  <part-list><score-part id="P1"><part-name>Melody</part-name></score-part></part-list>
  <part id="P1"><measure number="1">
    <attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type></time>
      <clef><sign>G</sign><line>2</line></clef></attributes>
    <note><pitch><step>A</step><octave>4</octave></pitch><duration>4</duration><voice>1</voice><type>whole</type></note>
  </measure></part>
</score-partwise>
)";
    const std::string after = WriteMidiFile("after.mid", {62});
    StartList({xml.string(), after}, 0);
    CQuillora4Doc* playing = Jukebox()->GetCurrent();
    ASSERT_NE(playing, nullptr);
    EXPECT_EQ(Jukebox()->GetCurrentIndex(), 0);
    EXPECT_TRUE(playing->HasScore());
    EXPECT_TRUE(playing->GetMidi()->IsPlaying());
    AdvanceUntilNotPlaying(playing);
    EXPECT_GE(m_engine.FirstNoteOnMs(69), 0); // A4
    ASSERT_NE(Jukebox()->GetCurrent(), nullptr);
    EXPECT_EQ(Jukebox()->GetCurrentIndex(), 1);
    EXPECT_EQ(OpenDocumentCount(), 0u);
    for (const SUiQuestion& question : m_answerer.asked)
        EXPECT_EQ(question.kind, SUiQuestion::CheckedMessageBox) << question.text;
}

// With a pause of 2 s the jukebox waits on its timer before the next piece: nothing plays until the timer
// has run for 2 s. Toggling pause during that wait starts the next piece at once.
TEST_F(JukeboxTest, ThePauseBetweenPiecesWaitsForTheTimerAndTogglingPauseEndsIt) {
    const std::string first = WriteMidiFile("first.mid", {60});
    const std::string second = WriteMidiFile("second.mid", {62});
    const std::string third = WriteMidiFile("third.mid", {65});
    StartList({first, second, third}, 2);
    CPumpMessageTarget* window = Pump(Jukebox()->GetWindow());

    AdvanceUntilNotPlaying(Jukebox()->GetCurrent());
    EXPECT_EQ(Jukebox()->GetCurrent(), nullptr);
    EXPECT_EQ(Jukebox()->GetPause(), CJukebox::EPause::On);
    EXPECT_TRUE(window->IsTimerSet(CJukebox::kPauseTimerId));
    EXPECT_FALSE(GetMidiPlayback()->IsPlaying());
    Advance(1900);
    EXPECT_EQ(Jukebox()->GetCurrent(), nullptr);
    EXPECT_EQ(m_engine.FirstNoteOnMs(62), -1);
    Advance(200);
    ASSERT_NE(Jukebox()->GetCurrent(), nullptr);
    EXPECT_FALSE(window->IsTimerSet(CJukebox::kPauseTimerId));
    EXPECT_EQ(Jukebox()->GetPause(), CJukebox::EPause::None);
    EXPECT_EQ(Jukebox()->GetCurrentIndex(), 1);
    EXPECT_TRUE(GetMidiPlayback()->IsPlaying());

    // The second wait: pause is on, so the toggle answers false, and the third piece starts at once.
    AdvanceUntilNotPlaying(Jukebox()->GetCurrent());
    ASSERT_TRUE(window->IsTimerSet(CJukebox::kPauseTimerId));
    EXPECT_FALSE(Jukebox()->TogglePause());
    Deliver();
    EXPECT_FALSE(window->IsTimerSet(CJukebox::kPauseTimerId));
    ASSERT_NE(Jukebox()->GetCurrent(), nullptr);
    EXPECT_EQ(Jukebox()->GetCurrentIndex(), 2);
    EXPECT_EQ(Jukebox()->GetPause(), CJukebox::EPause::None);
    EXPECT_TRUE(GetMidiPlayback()->IsPlaying());
}

// The user's pause stops the piece and keeps it; the stop it causes does not move the list on; the second
// toggle resumes the same piece where it stopped.
TEST_F(JukeboxTest, TheUsersPauseKeepsThePieceAndResumesIt) {
    const std::string first = WriteMidiFile("first.mid", {60, 62, 64, 65});
    const std::string second = WriteMidiFile("second.mid", {67});
    StartList({first, second}, 0);
    CQuillora4Doc* playing = Jukebox()->GetCurrent();
    ASSERT_NE(playing, nullptr);
    Advance(600);
    EXPECT_TRUE(Jukebox()->TogglePause());
    Deliver();
    EXPECT_EQ(Jukebox()->GetPause(), CJukebox::EPause::On);
    EXPECT_FALSE(GetMidiPlayback()->IsPlaying());
    EXPECT_EQ(Jukebox()->GetCurrent(), playing);
    EXPECT_FALSE(IsJukeboxPlaying());
    const int32_t stoppedAt = playing->GetMidi()->GetTransport(false)->GetTime();
    EXPECT_GT(stoppedAt, 0);
    Advance(3000);
    EXPECT_EQ(Jukebox()->GetCurrent(), playing);
    EXPECT_EQ(m_engine.FirstNoteOnMs(67), -1);

    EXPECT_FALSE(Jukebox()->TogglePause());
    Deliver();
    EXPECT_EQ(Jukebox()->GetPause(), CJukebox::EPause::None);
    EXPECT_TRUE(playing->GetMidi()->IsPlaying());
    EXPECT_GE(playing->GetMidi()->GetTransport(false)->GetTime(), stoppedAt);
    AdvanceUntilNotPlaying(playing);
    Advance(50);
    EXPECT_GE(m_engine.FirstNoteOnMs(67), 0);
}

// While the jukebox plays, an open document's Play-Pause and Rewind, from its menu or called directly, do
// nothing: the jukebox's piece goes on. A score file in the list opens without touching the remembered last
// document and the main window's arrangement. Stopping the list stops the piece and closes its documents.
TEST_F(JukeboxTest, WhileItPlaysTheDocumentsPlayPauseAndRewindDoNothing) {
    const std::string score = WriteScoreFile("gmajor.zud");
    auto* open = static_cast<CQuillora4Doc*>(
        m_app->GetTemplate(CQuillora4App::ScoreTemplate)->OpenDocumentFile(WriteScoreFile("mine.zud")));
    ASSERT_NE(open, nullptr);
    m_app->SetSettingString(265, "last.zud");
    const int layout = Frame()->GetLayoutKind();
    StartList({score, WriteMidiFile("after.mid", {60})}, 0);
    CQuillora4Doc* playing = Jukebox()->GetCurrent();
    ASSERT_NE(playing, nullptr);
    EXPECT_TRUE(playing->HasScore());
    EXPECT_EQ(m_app->GetSettingString(265), "last.zud");
    EXPECT_EQ(Frame()->GetLayoutKind(), layout);
    Advance(500);
    ASSERT_TRUE(IsJukeboxPlaying());
    const int32_t time = playing->GetMidi()->GetTransport(false)->GetTime();

    for (uint32_t id : {Command::PlayPause, Command::PlayPauseKey, Command::Rewind}) {
        CCmdUI ui;
        EXPECT_TRUE(Frame()->RouteUpdate(id, ui));
        EXPECT_FALSE(ui.enabled) << id;
        Frame()->RouteCommand(id);
    }
    open->OnPlayPause();
    open->OnRewind();
    open->Play();
    Deliver();
    EXPECT_FALSE(open->GetMidi()->IsPlaying());
    EXPECT_TRUE(playing->GetMidi()->IsPlaying());
    EXPECT_EQ(Jukebox()->GetCurrent(), playing);
    EXPECT_GE(playing->GetMidi()->GetTransport(false)->GetTime(), time);

    Jukebox()->RemoveListenerAndStop(&m_listener.target);
    Deliver();
    EXPECT_FALSE(GetMidiPlayback()->IsPlaying());
    EXPECT_EQ(Jukebox()->GetCurrent(), nullptr);
    EXPECT_EQ(Jukebox()->GetNext(), nullptr);
    EXPECT_FALSE(Jukebox()->IsRunning());
    EXPECT_EQ(OpenDocumentCount(), 1u);
    // The user's document plays again.
    open->OnPlayPause();
    EXPECT_TRUE(open->GetMidi()->IsPlaying());
}

// "Jukebox..." from the menus: the dialog adds the chosen files and "Play this list" opens the floating
// window, which starts the list and shows the piece playing and the next one. The command again only brings
// the window up; its Stop ends the list and opens the dialog again. The dialog offers "Play this list" only
// while nothing plays.
TEST_F(JukeboxTest, TheMenuCommandRunsTheDialogAndTheFloatingWindow) {
    const std::string first = WriteMidiFile("first.mid", {60, 62, 64, 65});
    const std::string second = WriteMidiFile("second.mid", {67});
    QMenu* window = Frame()->findChild<QMenu*>("windowMenu");
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->actions().contains(Frame()->GetAction(Command::Jukebox)));
    Jukebox()->SetPauseSeconds(0);

    m_answerer.answers = {SUiAnswer{1, 0, {}, 0, {"2012"}}, SUiAnswer{1, 0, {}, 0, {first, second}}};
    ASSERT_TRUE(Frame()->RouteCommand(Command::Jukebox));
    ASSERT_EQ(m_answerer.asked.size(), 2u);
    EXPECT_EQ(m_answerer.asked[0].caption, "Jukebox");
    EXPECT_EQ(m_answerer.asked[1].kind, SUiQuestion::OpenFileChooser);
    EXPECT_EQ(Jukebox()->GetPlayList(), (std::vector<std::string>{first, second}));
    CJukeboxFloating* floating = CJukeboxFloating::GetInstance();
    ASSERT_NE(floating, nullptr);
    EXPECT_TRUE(floating->isVisible());
    Deliver();
    ASSERT_TRUE(IsJukeboxPlaying());
    auto* nowPlaying = floating->findChild<QLabel*>("2142");
    auto* nextUp = floating->findChild<QLabel*>("2141");
    ASSERT_NE(nowPlaying, nullptr);
    ASSERT_NE(nextUp, nullptr);
    EXPECT_EQ(nowPlaying->text(), "first.mid");
    EXPECT_EQ(nextUp->text(), "second.mid");
    EXPECT_FALSE(floating->findChild<QLabel*>("2143")->isVisible());
    const std::string picture = std::string(QUILLORA_BUILD_DIR) + "/jukebox-floating.png";
    EXPECT_TRUE(floating->grab().save(QString::fromStdString(picture)));
    std::printf("%s\n", picture.c_str());

    // Pause reads "Resume" while the jukebox is paused.
    auto* pause = floating->findChild<QPushButton*>("4");
    ASSERT_NE(pause, nullptr);
    pause->click();
    Deliver();
    EXPECT_EQ(pause->text(), "Resume");
    EXPECT_FALSE(GetMidiPlayback()->IsPlaying());
    pause->click();
    Deliver();
    EXPECT_EQ(pause->text(), "Pause");
    EXPECT_TRUE(IsJukeboxPlaying());

    // While the window is open the command only brings it up.
    m_answerer.asked.clear();
    ASSERT_TRUE(Frame()->RouteCommand(Command::Jukebox));
    EXPECT_TRUE(m_answerer.asked.empty());
    EXPECT_EQ(CJukeboxFloating::GetInstance(), floating);

    // The second piece plays next, and the window follows.
    AdvanceUntilNotPlaying(Jukebox()->GetCurrent());
    EXPECT_EQ(nowPlaying->text(), "second.mid");
    EXPECT_EQ(nextUp->text(), "----");

    // Stop ends the list and the window; the command it posts opens the dialog again (closed here).
    m_answerer.answers = {SUiAnswer{2, 0, {}, 0, {}}};
    floating->findChild<QPushButton*>("2")->click();
    EXPECT_EQ(CJukeboxFloating::GetInstance(), nullptr);
    Deliver();
    EXPECT_FALSE(Jukebox()->IsRunning());
    EXPECT_EQ(Jukebox()->GetCurrent(), nullptr);
    EXPECT_FALSE(GetMidiPlayback()->IsPlaying());
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    ASSERT_EQ(m_answerer.asked.size(), 1u);
    EXPECT_EQ(m_answerer.asked[0].caption, "Jukebox");

    // "Play this list" is offered only while nothing plays, and follows the controller's notices.
    auto* mine = static_cast<CQuillora4Doc*>(
        m_app->GetTemplate(CQuillora4App::ScoreTemplate)->OpenDocumentFile(WriteScoreFile("mine.zud")));
    ASSERT_NE(mine, nullptr);
    mine->OnPlayPause();
    Deliver();
    CJukeboxDialog dialog(Frame());
    auto* play = dialog.findChild<QPushButton*>("1");
    ASSERT_NE(play, nullptr);
    EXPECT_FALSE(play->isEnabled());
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    mine->OnStop();
    Deliver();
    Pump(dialog.GetWindow())->DeliverPosted();
    EXPECT_TRUE(play->isEnabled());
    mine->OnPlayPause();
    Deliver();
    Pump(dialog.GetWindow())->DeliverPosted();
    EXPECT_FALSE(play->isEnabled());
    mine->OnStop();
}

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

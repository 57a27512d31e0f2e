// The program's playback wiring: the score window's Playback menu and the main window's MIDI commands with
// their enabling and check marks, the transport commands driving the real engine on a virtual clock with a
// capture output (the score view lit as the notes sound), the Mini Console's buttons, note previews, and a
// closing document stopping its playback first.

#include <QAction>
#include <QCoreApplication>
#include <QMdiArea>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GMajorRepeatFixture.h"
#include "app/CommandIds.h"
#include "app/DocumentWave.h"
#include "app/MainFrame.h"
#include "app/MiniConsole.h"
#include "app/Quillora4App.h"
#include "app/Quillora4Doc.h"
#include "midi/files/MidiFileWriter.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiNote.h"
#include "midi/model/MidiTrack.h"
#include "midi/playback/MidiDeviceManager.h"
#include "midi/playback/MidiPlayback.h"
#include "midi/playback/MidiRecorder.h"
#include "midi/playback/MidiTransport.h"
#include "midi/playback/PlayHighlight.h"
#include "midi/playback/TimerLibrary.h"
#include "midi/playback/engine/CaptureDevices.h"
#include "midi/playback/engine/EngineClock.h"
#include "midi/playback/engine/TimerEngine.h"
#include "midi/playback/sampler/NativeSoundsPlayer.h"
#include "midi/playback/sampler/PlayerEngine.h"
#include "midi/playback/sampler/WaveDevice.h"
#include "platform/MemoryProfileStore.h"
#include "platform/PumpMessageTarget.h"
#include "platform/ShellUtilities.h"
#include "score/model/NotePreview.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/ScoreFile.h"
#include "score/structure/Staff.h"
#include "score/structure/SystemManager.h"
#include "score/undo/Operation.h"
#include "tests/app/CaptureEngine.h"
#include "tests/app/TestDocuments.h"
#include "tests/platform/TestEnvironment.h"
#include "tests/ui/score/ScoreWindowFixture.h"
#include "ui/midi/MidiBaseFrame.h"
#include "ui/midi/MidiMeasureRect.h"
#include "ui/midi/MidiOverView.h"
#include "ui/midi/MidiPlayRangeDialog.h"
#include "ui/score/ToolBox.h"

namespace fs = std::filesystem;

namespace {

// A score window's view that keeps what playback tells it: each highlight (on or off, with its score object)
// and the last play-time hint's flag.
class CHighlightView : public CTestView {
public:
    struct SLit {
        const void* object;
        bool on;
    };
    void OnUpdate(CView* sender, intptr_t hint, void* data) override {
        if (hint == kHintPlayHighlight && data != nullptr) {
            const auto* highlight = static_cast<const CPlayHighlight*>(data);
            lit.push_back({highlight->object, highlight->on});
        }
        CTestView::OnUpdate(sender, hint, data);
    }
    std::vector<SLit> lit;
};

class PlaybackWiringTest : public ::testing::Test {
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
        // The controller's window is a pump target: the test delivers what the engine posts.
        m_app->SetMessageTargetOverride([] { return std::make_unique<CPumpMessageTarget>(); });
        m_app->SetTemplateClasses(
            CQuillora4App::ScoreTemplate, [] { return std::make_unique<CQuillora4Doc>(); },
            [] { return new CZudFrame; }, [] { return new CHighlightView; });
        // MIDI views open in the MIDI window on the track overview.
        m_app->SetTemplateClasses(
            CQuillora4App::MidiTemplate, [] { return std::make_unique<CQuillora4Doc>(); },
            [] { return new CMidiBaseFrame; }, [] { return new CMidiOverView; });
        ASSERT_TRUE(m_app->InitInstance());
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        m_answerer.asked.clear();
    }
    void TearDown() override {
        m_app.reset();
        m_engine.Remove();
        SetUiAnswerer(nullptr);
        SetProgramFolder({});
    }

    CMainFrame* Frame() const { return m_app->GetMainFrame(); }
    CPumpMessageTarget* Window() const {
        return static_cast<CPumpMessageTarget*>(GetMidiPlayback()->GetWindow());
    }
    // Advances the engine's clock and delivers what it posted meanwhile, in steps of 10 ms.
    void Advance(uint64_t milliseconds) {
        for (uint64_t done = 0; done < milliseconds; done += 10) {
            m_engine.Advance(10);
            Window()->AdvanceTime(10);
            Window()->DeliverPosted();
        }
    }
    // The G-major repeat fixture written as a score file and opened as a user opens it.
    CQuillora4Doc* OpenFixture() {
        const fs::path path = m_home.Root() / "gmajor.zud";
        {
            CGMajorRepeatFixture fixture;
            fixture.Build();
            EXPECT_TRUE(CScoreFile::SaveFile(*fixture.document.score, path.string()).ok);
        }
        return static_cast<CQuillora4Doc*>(
            m_app->GetTemplate(CQuillora4App::ScoreTemplate)->OpenDocumentFile(path.string()));
    }
    CHighlightView* ViewOf(CQuillora4Doc* document) const {
        return document->GetViews().empty() ? nullptr
                                            : dynamic_cast<CHighlightView*>(document->GetViews()[0]);
    }
    // The state the route gives the command: enabled, and its check mark (-1 none).
    std::pair<bool, int> StateOf(uint32_t id) const {
        CCmdUI ui;
        const bool handled = Frame()->RouteUpdate(id, ui);
        return {handled && ui.enabled, ui.checked};
    }
    QMenu* PlaybackMenu() const {
        for (QMenu* menu : Frame()->GetDocumentMenus(CZudFrame::kMenuId))
            if (menu->objectName() == "menu47401")
                return menu;
        return nullptr;
    }

    CTestHome m_home;
    fs::path m_program;
    CMemoryProfileStore m_profile;
    CScriptedAnswerer m_answerer;
    CCaptureEngine m_engine;
    std::string m_name = "quillora";
    std::vector<char*> m_argv;
    int m_argc = 1;
    std::unique_ptr<CQuillora4App> m_app;
};

TEST_F(PlaybackWiringTest, StartUpLoadsTheEngineAndInstallsThePreviewAndExitEndsPlayback) {
    EXPECT_TRUE(IsTimerLibraryLoaded());
    ASSERT_NE(FindMidiPlayback(), nullptr);
    EXPECT_NE(GetNotePreview(), nullptr);
    m_app->ExitInstance();
    EXPECT_EQ(FindMidiPlayback(), nullptr);
    EXPECT_FALSE(IsTimerLibraryLoaded());
    EXPECT_EQ(GetNotePreview(), nullptr);
}

TEST_F(PlaybackWiringTest, CommandsFollowTheirUpdateRules) {
    // Without a score window the transport has nothing to play.
    for (uint32_t id : {Command::PlayPause, Command::Stop, Command::Rewind, Command::ConsolePlayPause,
                        Command::ConsoleRecord})
        EXPECT_FALSE(StateOf(id).first) << id;
    // The application's MIDI commands stand alone.
    for (uint32_t id : {Command::MidiEcho, Command::MidiDevices, Command::MidiPanic})
        EXPECT_TRUE(StateOf(id).first) << id;

    CQuillora4Doc* document = OpenFixture();
    ASSERT_NE(document, nullptr);
    struct SRow {
        uint32_t id;
        bool enabled;
        int checked;
    };
    // A score document with its sequence, the engine loaded, no MIDI input on this machine; settings at their
    // defaults (echo and metronome on, external timer and synchro start off).
    const SRow rows[] = {
        {Command::PlayPause, true, -1},
        {Command::PlayPauseKey, true, -1},
        {Command::Stop, true, -1},
        {Command::Rewind, true, -1},
        {Command::SetPlayRange, true, -1},
        {Command::Record, false, -1},
        {Command::RecordNewTrack, false, 0},    // no MIDI input
        {Command::StepTimeRecording, false, 0}, // no MIDI input
        {Command::RecordDrumKit, false, 0},     // a score document
        {Command::ExternalTimer, true, 0},
        {Command::SynchroStart, true, 0},
        {Command::Metronome, true, 1},
        {Command::MetronomeSettings, true, -1},
        {Command::MidiEcho, true, 1},
        {Command::ConsoleToBeginning, true, -1},
        {Command::ConsoleStop, true, -1},
        {Command::ConsolePlayPause, true, -1},
        {Command::ConsoleRecord, false, -1},
    };
    for (const SRow& row : rows) {
        const auto [enabled, checked] = StateOf(row.id);
        EXPECT_EQ(enabled, row.enabled) << row.id;
        EXPECT_EQ(checked, row.checked) << row.id;
    }
    // The options toggle their program settings, and the check marks follow.
    for (const auto& [id, setting] :
         {std::pair{Command::ExternalTimer, 1430}, std::pair{Command::SynchroStart, 1440},
          std::pair{Command::Metronome, 1431}, std::pair{Command::MidiEcho, 1429}}) {
        const bool before = m_app->GetSettingBool(setting);
        EXPECT_TRUE(Frame()->RouteCommand(id));
        EXPECT_NE(m_app->GetSettingBool(setting), before) << id;
        EXPECT_EQ(StateOf(id).second, before ? 0 : 1) << id;
    }
}

TEST_F(PlaybackWiringTest, TheMenusHoldTheCommandsWithTheKeysTheirTextsName) {
    ASSERT_NE(OpenFixture(), nullptr);
    QMenu* playback = PlaybackMenu();
    ASSERT_NE(playback, nullptr);
    std::map<uint32_t, QAction*> items;
    for (QAction* action : playback->actions())
        if (!action->isSeparator())
            items[action->data().toUInt()] = action;
    for (uint32_t id :
         {Command::PlayPause, Command::Stop, Command::Rewind, Command::SetPlayRange, Command::RecordNewTrack,
          Command::RecordDrumKit, Command::StepTimeRecording, Command::ExternalTimer, Command::SynchroStart,
          Command::Metronome, Command::MetronomeSettings})
        EXPECT_EQ(items.count(id), 1u) << id;
    EXPECT_EQ(items[Command::PlayPause]->shortcut(), QKeySequence(Qt::Key_Space));
    EXPECT_EQ(items[Command::Rewind]->shortcut(), QKeySequence(Qt::Key_Comma));
    EXPECT_EQ(items[Command::PlayPause]->text(), "Play-Pause\t(Spacebar)");
    // The application's commands in the main window's Window menu, beside Instrument Settings.
    QMenu* window = Frame()->findChild<QMenu*>("windowMenu");
    ASSERT_NE(window, nullptr);
    for (uint32_t id :
         {Command::MidiDevices, Command::MidiEcho, Command::MidiPanic, Command::InstrumentSettings})
        EXPECT_TRUE(window->actions().contains(Frame()->GetAction(id))) << id;
    // Each of them answers: enabled, or greyed with the reason in its status tip.
    for (const auto& [id, action] : items) {
        CCmdUI ui;
        EXPECT_TRUE(Frame()->RouteUpdate(id, ui)) << id;
        EXPECT_TRUE(ui.enabled || !ui.reason.empty()) << id;
    }
}

TEST_F(PlaybackWiringTest, PlayPauseLightsTheScoreStopSilencesAndRewindGoesBack) {
    CQuillora4Doc* document = OpenFixture();
    ASSERT_NE(document, nullptr);
    CHighlightView* view = ViewOf(document);
    ASSERT_NE(view, nullptr);
    CMidi* midi = document->GetMidi();
    // The space bar's command plays.
    EXPECT_TRUE(Frame()->RouteCommand(Command::PlayPauseKey));
    EXPECT_TRUE(midi->IsPlaying());
    EXPECT_TRUE(Frame()->GetMiniConsole()->GetButton(CQLMiniConsole::kPlayPause)->GetCheck());
    Advance(1200);
    EXPECT_TRUE(midi->IsPlaying());
    // The first notes lit up with their score objects, and the engine sent their sound.
    int on = 0;
    for (const auto& lit : view->lit)
        on += lit.on && lit.object != nullptr ? 1 : 0;
    EXPECT_GE(on, 2);
    EXPECT_FALSE(m_engine.NoteOns().empty());
    ASSERT_NE(midi->GetTransport(false), nullptr);
    EXPECT_GT(midi->GetTransport(false)->GetTime(), 0);

    EXPECT_TRUE(Frame()->RouteCommand(Command::Stop));
    EXPECT_FALSE(midi->IsPlaying());
    EXPECT_TRUE(m_engine.AllNotesOffSent());
    EXPECT_FALSE(Frame()->GetMiniConsole()->GetButton(CQLMiniConsole::kPlayPause)->GetCheck());
    // Every note lit was put out again.
    int balance = 0;
    for (const auto& lit : view->lit)
        balance += lit.on ? 1 : -1;
    EXPECT_EQ(balance, 0);

    EXPECT_TRUE(Frame()->RouteCommand(Command::Rewind));
    EXPECT_EQ(midi->GetPlayStartTime(), -1);
    EXPECT_TRUE(Frame()->RouteCommand(Command::PlayPause));
    EXPECT_TRUE(midi->IsPlaying());
    EXPECT_LE(midi->GetTransport(false)->GetTime(), 1);
}

// The tempo mark of the third column (quarter = 60) lives in the staff's track, not in the conductor
// track: it is heard, so the column's whole G4 lasts 4 s instead of the 2.4 s of the first tempo.
TEST_F(PlaybackWiringTest, AScoresTempoMarkIsHeard) {
    CQuillora4Doc* document = OpenFixture();
    ASSERT_NE(document, nullptr);
    CMidi* midi = document->GetMidi();
    ASSERT_TRUE(Frame()->RouteCommand(Command::PlayPause));
    // The first column twice and the second take 7.2 s; the G4 starts after them.
    for (int i = 0; i < 150 && midi->IsPlaying(); ++i)
        Advance(100);
    const int64_t on = m_engine.FirstSentUs(67, true, 7'000'000);
    const int64_t off = m_engine.FirstSentUs(67, false, on);
    ASSERT_GE(on, 0);
    ASSERT_GT(off, on);
    EXPECT_GT(off - on, 3'500'000);
    EXPECT_LT(off - on, 4'500'000);
}

TEST_F(PlaybackWiringTest, WhilePlayingTheArrowKeysOfTheScoreViewStepThePlayPositionAMeasure) {
    CQuillora4Doc* document = OpenFixture();
    ASSERT_NE(document, nullptr);
    CQuillora4View* view = OpenScoreWindow(*Frame(), *document, *m_app, nullptr);
    ASSERT_NE(view, nullptr);
    CMidi* midi = document->GetMidi();
    // A 4/4 measure in played ticks; the fixture plays its columns 0 1 0 1 2.
    const int32_t measure = 4 * midi->GetResolution();
    // Stopped, the arrows scroll and leave the play position.
    const int32_t stopped = midi->GetTransport(true)->GetTime();
    view->OnKeyDown(Qt::Key_Right, Qt::NoModifier, {});
    EXPECT_EQ(midi->GetTransport(false)->GetTime(), stopped);

    EXPECT_TRUE(Frame()->RouteCommand(Command::PlayPause));
    Advance(300);
    // Each press restarts playback at the start of the next or previous measure in play order, past the
    // repeat: Right twice reaches the repeated first column, Left goes back once.
    const struct {
        int key;
        int32_t start;
    } presses[] = {{Qt::Key_Right, measure}, {Qt::Key_Right, 2 * measure}, {Qt::Key_Left, measure}};
    for (const auto& press : presses) {
        view->OnKeyDown(press.key, Qt::NoModifier, {});
        EXPECT_TRUE(midi->IsPlaying());
        EXPECT_EQ(midi->GetTransport(false)->GetTime(), press.start) << press.key;
        Advance(100);
        EXPECT_GT(midi->GetTransport(false)->GetTime(), press.start);
    }
    // Left at the first measure stays there.
    view->OnKeyDown(Qt::Key_Left, Qt::NoModifier, {});
    view->OnKeyDown(Qt::Key_Left, Qt::NoModifier, {});
    EXPECT_EQ(midi->GetTransport(false)->GetTime(), 0);
}

TEST_F(PlaybackWiringTest, TheMiniConsoleDrivesTheActiveDocumentAndItsTempoSliderReachesTheEngine) {
    CQuillora4Doc* document = OpenFixture();
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(Frame()->RouteCommand(Command::ConsolePlayPause));
    EXPECT_TRUE(document->GetMidi()->IsPlaying());
    // Halfway to the right end: 200 % speed.
    Frame()->GetMiniConsole()->GetSlider()->SetPos(75);
    EXPECT_EQ(m_engine.LastWord(0x9D), CQLTempoToolBoxSlider::TempoWord(100, 200));
    EXPECT_TRUE(Frame()->RouteCommand(Command::ConsolePlayPause));
    EXPECT_FALSE(document->GetMidi()->IsPlaying());
    EXPECT_TRUE(Frame()->RouteCommand(Command::ConsoleToBeginning));
    EXPECT_EQ(document->GetMidi()->GetPlayStartTime(), -1);
}

TEST_F(PlaybackWiringTest, ANotePreviewSendsItsNoteOnAndItsNoteOffAfterItsDurationOrEndPreview) {
    ASSERT_NE(GetNotePreview(), nullptr);
    PlayNotePreview(64, 120, nullptr, false);
    EXPECT_EQ(m_engine.NoteOns(), std::vector<int>{64});
    EXPECT_TRUE(m_engine.NoteOffs().empty());
    // 120 ticks at 120 ticks per quarter and 120 quarters per minute: half a second.
    Advance(500);
    EXPECT_EQ(m_engine.NoteOffs(), std::vector<int>{64});
    PlayNotePreview(67, 0, nullptr, true);
    Advance(2000);
    EXPECT_EQ(m_engine.NoteOffs(), std::vector<int>{64});
    EndPreview();
    EXPECT_EQ(m_engine.NoteOffs(), (std::vector<int>{64, 67}));
}

TEST_F(PlaybackWiringTest, SetPlayRangeOpensOneDialogThatPlaysTheRangeAndClosesWithItsDocument) {
    CQuillora4Doc* document = OpenFixture();
    ASSERT_NE(document, nullptr);
    CMidi* midi = document->GetMidi();
    EXPECT_TRUE(Frame()->RouteCommand(Command::SetPlayRange));
    CMidiPlayRangeDialog* dialog = CMidiPlayRangeDialog::GetInstance();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->GetMidi(), midi);
    EXPECT_EQ(dialog->GetToMeasure(), midi->GetMeasureCount());
    // The command again keeps the one dialog, filled again.
    midi->SetPlayRange(1, 1, false, false);
    EXPECT_TRUE(Frame()->RouteCommand(Command::SetPlayRange));
    EXPECT_EQ(CMidiPlayRangeDialog::GetInstance(), dialog);
    EXPECT_EQ(dialog->GetFromMeasure(), 2);

    // Play plays the range; Play while playing stops and rewinds.
    dialog->findChild<QPushButton*>("1")->click();
    EXPECT_TRUE(midi->IsPlaying());
    EXPECT_FALSE(midi->IsWholePiece());
    Advance(300);
    dialog->findChild<QPushButton*>("1")->click();
    EXPECT_FALSE(midi->IsPlaying());
    EXPECT_EQ(midi->GetPlayStartTime(), -1);

    // Closing the document closes the dialog.
    QPointer<CMidiPlayRangeDialog> alive(dialog);
    document->OnCloseDocument();
    EXPECT_EQ(CMidiPlayRangeDialog::GetInstance(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
}

TEST_F(PlaybackWiringTest, ClosingADocumentStopsItsPlaybackFirst) {
    CQuillora4Doc* document = OpenFixture();
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(Frame()->RouteCommand(Command::PlayPause));
    Advance(300);
    ASSERT_TRUE(GetMidiPlayback()->IsPlaying());
    document->OnCloseDocument();
    EXPECT_FALSE(GetMidiPlayback()->IsPlaying());
    EXPECT_TRUE(m_engine.AllNotesOffSent());
    // Nothing the engine still had queued reaches a freed sequence.
    Advance(500);
    EXPECT_EQ(m_app->GetTemplate(CQuillora4App::ScoreTemplate)->GetDocuments().size(), 0u);
}

// The program with a MIDI keyboard chosen as its input, so that recording can start. The parameter says how
// the recording ends: true by MIDI Stop (0xFC) from the keyboard, false by reaching the play range's end.
// The sampled-sound player as the program's output: setting 1824 names the sine test instrument, so at a
// first start "VST plugins" is the only output chosen. The player's engine ticks on a clock of its own beside
// the event engine's and renders into a capture sink.
class PlayerPlaybackTest : public PlaybackWiringTest {
protected:
    void SetUp() override {
        SetPlayerEngineClock(m_playerClock);
        SetWaveSinkFactory([this] { return std::make_unique<CCaptureWaveSink>(m_playerClock, m_captured); });
        m_profile.WriteString("Settings", "720",
                              std::string(QUILLORA_TEST_PLUGIN_DIR) + "/quillora_sine.so\n");
        PlaybackWiringTest::SetUp();
    }
    void TearDown() override {
        PlaybackWiringTest::TearDown();
        SetWaveSinkFactory(nullptr);
        SetPlayerEngineClock(nullptr);
    }
    // One 10 ms step of both clocks, each rendered block finished before the next step; records the samples
    // captured so far and whether a note of the score is lit.
    void Step(const CHighlightView& view) {
        Advance(10);
        m_playerClock->AdvanceBy(10000);
        if (CNativeSoundsPlayer* player = GetNativeSoundsPlayer()) {
            EXPECT_TRUE(player->GetEngine().GetThread().WaitUntilIdle(5000));
        }
        int balance = 0;
        for (const auto& lit : view.lit)
            balance += lit.on ? 1 : -1;
        std::lock_guard lock(m_captured->mutex);
        m_steps.push_back({m_captured->samples.size(), balance > 0});
    }
    // The loudest sample captured between two steps.
    int Peak(size_t fromStep, size_t toStep) const {
        std::lock_guard lock(m_captured->mutex);
        int peak = 0;
        for (size_t i = m_steps[fromStep].samples; i < m_steps[toStep].samples; ++i)
            peak = std::max(peak, std::abs(int(m_captured->samples[i])));
        return peak;
    }

    struct SStep {
        size_t samples;
        bool sounding;
    };
    std::shared_ptr<CVirtualEngineClock> m_playerClock = std::make_shared<CVirtualEngineClock>();
    std::shared_ptr<CCaptureWaveSink::SShared> m_captured = std::make_shared<CCaptureWaveSink::SShared>();
    std::vector<SStep> m_steps;
};

TEST_F(PlayerPlaybackTest, TheScorePlaysThroughThePlugInChainWithAToneInsideEachNotesWindow) {
    const CMidiDeviceManager* devices = GetMidiDeviceManager();
    ASSERT_NE(devices, nullptr);
    const CMidiOutDevice* first = devices->GetOutputDevice(devices->GetFirstActiveDevice());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetName(), kCustomOutputName);
    CQuillora4Doc* document = OpenFixture();
    ASSERT_NE(document, nullptr);
    CHighlightView* view = ViewOf(document);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(Frame()->RouteCommand(Command::PlayPause));
    ASSERT_TRUE(document->GetMidi()->IsPlaying());
    ASSERT_NE(GetNativeSoundsPlayer(), nullptr);
    for (int i = 0; i < 300; ++i)
        Step(*view);
    // Every stretch in which a note is lit holds sound once the render latency (one block) has passed.
    int windows = 0;
    for (size_t start = 0; start < m_steps.size();) {
        if (!m_steps[start].sounding) {
            ++start;
            continue;
        }
        size_t end = start;
        while (end < m_steps.size() && m_steps[end].sounding)
            ++end;
        if (end - start >= 10) {
            EXPECT_GT(Peak(start + 4, end - 1), 500) << "steps " << start << "-" << end;
            ++windows;
        }
        start = end;
    }
    EXPECT_GE(windows, 1);

    EXPECT_TRUE(Frame()->RouteCommand(Command::Stop));
    EXPECT_FALSE(document->GetMidi()->IsPlaying());
    const size_t stopped = m_steps.size();
    for (int i = 0; i < 20; ++i)
        Step(*view);
    EXPECT_LT(Peak(stopped + 5, m_steps.size() - 1), 50) << "silence after Stop";
}

// "Save as .WAV" through the player: the writer on the player's wave output records the document as it plays
// and the progress run ends with playback; the file lasts as long as playback did, with sound from its start.
TEST_F(PlayerPlaybackTest, SavingAsWaveThroughThePlayerRecordsThePieceAsItPlays) {
    CQuillora4Doc* document = OpenFixture();
    ASSERT_NE(document, nullptr);
    CMidi* midi = document->GetMidi();
    const fs::path path = m_home.Root() / "played.wav";
    // The clocks move on while the progress window's loop runs; the steps taken while playing are counted.
    int playingSteps = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [this, midi, &playingSteps] {
        if (midi->IsPlaying())
            ++playingSteps;
        Advance(10);
        m_playerClock->AdvanceBy(10000);
        if (CNativeSoundsPlayer* player = GetNativeSoundsPlayer())
            player->GetEngine().GetThread().WaitUntilIdle(5000);
    });
    ticker.start(0);
    EXPECT_TRUE(RecordPlaybackToWave(*document, path.string()));
    ticker.stop();
    EXPECT_FALSE(midi->IsPlaying());

    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_GT(bytes.size(), 44u);
    const auto u32 = [&bytes](size_t at) {
        uint32_t value = 0;
        for (int i = 3; i >= 0; --i)
            value = value << 8 | uint8_t(bytes[at + size_t(i)]);
        return value;
    };
    const auto sample = [&bytes](size_t at) {
        return int(int16_t(uint16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8)));
    };
    EXPECT_EQ(std::string(bytes.data(), 4), "RIFF");
    EXPECT_EQ(std::string(bytes.data() + 8, 4), "WAVE");
    EXPECT_EQ(u32(24), 44100u);
    EXPECT_EQ(u32(4), bytes.size() - 8);
    const uint32_t dataBytes = u32(40);
    ASSERT_EQ(size_t(dataBytes) + 44, bytes.size());
    // The recording lasts as long as playback, give or take a render period, then the writer's silent tail.
    const double seconds = double(dataBytes - 91728) / 176400.0;
    EXPECT_GT(playingSteps, 1000);
    EXPECT_NEAR(seconds, playingSteps / 100.0, 0.1);
    int peak = 0;
    for (size_t at = 44; at + 1 < 44 + 176400 && at + 1 < bytes.size(); at += 2)
        peak = std::max(peak, std::abs(sample(at)));
    EXPECT_GT(peak, 500) << "sound in the first second";
}

class PlaybackRecordingTest : public PlaybackWiringTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        m_engine.SetInputs({"Keyboard In"});
        // The device manager lists the machine's input ports: here the engine's capture input.
        SetMidiInputSource([] { return std::vector<std::string>{"Keyboard In"}; });
        m_profile.WriteString(kMidiDevsSection, kInpDevNamesValue, "Keyboard In\n");
        PlaybackWiringTest::SetUp();
    }
    void TearDown() override {
        PlaybackWiringTest::TearDown();
        SetMidiInputSource({});
    }
    // Where the notes of the key start (written ticks).
    static std::vector<int32_t> KeyStarts(const CMidiTrack& track, int key) {
        std::vector<int32_t> starts;
        for (int m = 0; m < track.GetMeasureCount(); ++m)
            if (const CMidiMeasure* measure = track.GetMeasure(m))
                for (int e = 0; e < measure->GetEventCount(); ++e)
                    if (const auto* note = dynamic_cast<const CMidiNote*>(measure->GetEvent(e));
                        note != nullptr && !note->IsNoteOff() && note->GetKey() == key)
                        starts.push_back(note->GetNotatedTime());
        return starts;
    }
    // (written tick, key, written tied length) of the score's notes before a tick: first pieces, no notes
    // that performance groups generate, sorted.
    static std::vector<std::array<int32_t, 3>> NotesBefore(CMidiTrack& track, int32_t tick) {
        std::vector<std::array<int32_t, 3>> notes;
        for (int m = 0; m < track.GetMeasureCount(); ++m)
            if (CMidiMeasure* measure = track.GetMeasure(m))
                for (int e = 0; e < measure->GetEventCount(); ++e)
                    if (auto* note = dynamic_cast<CMidiNote*>(measure->GetEvent(e));
                        note != nullptr && !note->IsNoteOff() && note->GetTiedFrom() == nullptr &&
                        note->GetGeneratingGroup() == nullptr && note->GetNotatedTime() < tick)
                        notes.push_back(
                            {note->GetNotatedTime(), note->GetKey(), note->GetTiedDuration(true)});
        std::sort(notes.begin(), notes.end());
        return notes;
    }
};

TEST_P(PlaybackRecordingTest, ARecordingEndedInTheEngineIsFoldedBackLikeOneStoppedFromTheDocument) {
    const bool byMidiStop = GetParam();
    CQuillora4Doc* document = OpenFixture();
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(CQuillora4Doc::IsRecordingPossible());
    CMidi* midi = document->GetMidi();
    CScore* score = document->GetScore();
    auto* track =
        dynamic_cast<CMidiTrack*>(score->GetPart(0)->GetSystemManager()->GetStaff(0)->GetCounterpart());
    ASSERT_NE(track, nullptr);
    const int undoBefore = document->GetHistory().CountUndoable();
    // Stopping quantizes the played note and notates again only the measure it lands in: the grace notes,
    // the triplet and the other notes of the first two columns stay as they are (quantizing the whole track
    // to quarters would have taken the grace notes and the triplet away).
    const auto earlierBefore = NotesBefore(*track, 960);
    // The treble staff is the record target; recording starts at once, without a count-in, at the third
    // column (a whole G4) although the first column repeats, and ends with the range unless MIDI Stop ends
    // it first.
    GetMidiPlayback()->SetCountIn(0);
    document->GetRecordingState().recordTrack = track;
    midi->SetPlayStartTime(960);
    if (!byMidiStop)
        midi->SetPlayRange(2, 2, false, false);
    ASSERT_TRUE(Frame()->RouteCommand(Command::PlayPause));
    ASSERT_TRUE(midi->IsRecording());

    // A C6 played for about a quarter on the second beat (the fixture has no C6): 600 ms is a quarter at
    // the first tempo and near enough to the beat at quarter = 60.
    Advance(600);
    ASSERT_TRUE(m_engine.Inject(0x00645490));
    Advance(600);
    ASSERT_TRUE(m_engine.Inject(0x00005480));
    Advance(100);
    if (byMidiStop) {
        ASSERT_TRUE(m_engine.Inject(0xFC));
    }
    // The column lasts 2.4 s at 600,000 µs a quarter, 4 s at quarter = 60.
    Advance(byMidiStop ? 50 : 3500);
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();

    EXPECT_FALSE(midi->IsRecording());
    EXPECT_FALSE(midi->IsPlaying());
    EXPECT_FALSE(document->IsRecordArmed());
    // The note is in the third column of the staff track, on the beat, folded in as one undo step.
    EXPECT_EQ(KeyStarts(*track, 84), std::vector<int32_t>{1080});
    EXPECT_EQ(NotesBefore(*track, 960), earlierBefore);
    EXPECT_EQ(document->GetHistory().CountUndoable(), undoBefore + 1);
}

// From an active MIDI window Play-Pause starts at the play start set there; from the score window playback
// starts where the transport stands.
TEST_F(PlaybackWiringTest, FromAMidiWindowPlayPauseStartsAtThePlayStart) {
    CQuillora4Doc* document = OpenFixture();
    ASSERT_NE(document, nullptr);
    CMidi* midi = document->GetMidi();
    midi->SetPlayStartTime(960);
    ASSERT_TRUE(Frame()->RouteCommand(Command::PlayPause));
    ASSERT_TRUE(midi->IsPlaying());
    EXPECT_EQ(midi->FindTransport()->GetPosition(), 0);
    ASSERT_TRUE(Frame()->RouteCommand(Command::Stop));

    ASSERT_NE(document->OpenMidiView(2, nullptr, nullptr), nullptr);
    QCoreApplication::processEvents();
    ASSERT_NE(dynamic_cast<CMidiView*>(Frame()->GetActiveView()), nullptr);
    ASSERT_TRUE(Frame()->RouteCommand(Command::PlayPause));
    ASSERT_TRUE(midi->IsPlaying());
    EXPECT_EQ(midi->FindTransport()->GetPosition(), 960);
    // Paused, it goes on where it stopped.
    Advance(500);
    ASSERT_TRUE(Frame()->RouteCommand(Command::PlayPause));
    ASSERT_TRUE(midi->IsPaused());
    const int32_t paused = midi->FindTransport()->GetPosition();
    EXPECT_GT(paused, 960);
    ASSERT_TRUE(Frame()->RouteCommand(Command::PlayPause));
    EXPECT_NEAR(midi->FindTransport()->GetPosition(), paused, 1);
    ASSERT_TRUE(Frame()->RouteCommand(Command::Stop));
}

// The notes that sound light up in the track overview, whether the whole piece plays or a looped range, in a
// score's MIDI form and in a MIDI file.
TEST_F(PlaybackWiringTest, TheOverviewLightsTheNotesThatSound) {
    CQuillora4Doc* score = OpenFixture();
    ASSERT_NE(score, nullptr);
    const fs::path file = m_home.Root() / "gmajor.mid";
    ASSERT_TRUE(CMidiFileWriter(score->GetMidi()).Save(1, file.string()));
    auto* midiFile = static_cast<CQuillora4Doc*>(
        m_app->GetTemplate(CQuillora4App::MidiTemplate)->OpenDocumentFile(file.string()));
    ASSERT_NE(midiFile, nullptr);
    for (CQuillora4Doc* document : {score, midiFile}) {
        CMidi* midi = document->GetMidi();
        auto* view = dynamic_cast<CMidiOverView*>(document->OpenMidiView(2, nullptr, nullptr));
        ASSERT_NE(view, nullptr);
        QCoreApplication::processEvents();
        const auto lit = [view] {
            int count = 0;
            for (const auto& row : view->GetRows())
                for (const auto& cell : row)
                    for (const auto& rect : cell->GetRects())
                        count += rect->GetHighlightCount() > 0 ? 1 : 0;
            return count;
        };
        for (const bool range : {false, true}) {
            if (range)
                midi->SetPlayRange(1, 1, false, true);
            midi->SetPlayStartTime(range ? 1200 : -1);
            ASSERT_TRUE(Frame()->RouteCommand(Command::PlayPause)) << range;
            ASSERT_TRUE(midi->IsPlaying()) << range;
            int most = 0;
            for (int i = 0; i < 30; ++i) {
                Advance(100);
                QCoreApplication::processEvents();
                most = std::max(most, lit());
            }
            EXPECT_GT(most, 0) << range << " " << (document == score ? "score" : "file");
            ASSERT_TRUE(Frame()->RouteCommand(Command::Stop));
            QCoreApplication::processEvents();
            EXPECT_EQ(lit(), 0) << range;
        }
    }
}

// A looped range that is the first thing played after the file opens lights its notes as they sound, each
// for as long as it sounds.
TEST_F(PlaybackWiringTest, ALoopedRangePlayedFirstLightsItsNotes) {
    CQuillora4Doc* score = OpenFixture();
    ASSERT_NE(score, nullptr);
    const fs::path file = m_home.Root() / "gmajor.mid";
    ASSERT_TRUE(CMidiFileWriter(score->GetMidi()).Save(1, file.string()));
    score->OnCloseDocument();
    auto* document = static_cast<CQuillora4Doc*>(
        m_app->GetTemplate(CQuillora4App::MidiTemplate)->OpenDocumentFile(file.string()));
    ASSERT_NE(document, nullptr);
    CMidi* midi = document->GetMidi();
    auto* view = dynamic_cast<CMidiOverView*>(document->OpenMidiView(2, nullptr, nullptr));
    ASSERT_NE(view, nullptr);
    QCoreApplication::processEvents();
    midi->SetPlayStartTime(1200);
    midi->SetPlayRange(1, 1, false, true);
    ASSERT_TRUE(Frame()->RouteCommand(Command::PlayPause));
    ASSERT_TRUE(midi->IsPlaying());
    int litSteps = 0;
    for (int i = 0; i < 30; ++i) {
        Advance(100);
        QCoreApplication::processEvents();
        int count = 0;
        for (const auto& row : view->GetRows())
            for (const auto& cell : row)
                for (const auto& rect : cell->GetRects())
                    count += rect->GetHighlightCount() > 0 ? 1 : 0;
        litSteps += count > 0 ? 1 : 0;
    }
    // Notes sound through most of the 3 s.
    EXPECT_GT(litSteps, 15);
    ASSERT_TRUE(Frame()->RouteCommand(Command::Stop));
}

// Record New Track opens the track overview of the new track; when the recording starts its window comes to
// the top.
class RecordViewTest : public PlaybackWiringTest {
protected:
    void SetUp() override {
        m_engine.SetInputs({"Keyboard In"});
        SetMidiInputSource([] { return std::vector<std::string>{"Keyboard In"}; });
        m_profile.WriteString(kMidiDevsSection, kInpDevNamesValue, "Keyboard In\n");
        PlaybackWiringTest::SetUp();
    }
    void TearDown() override {
        PlaybackWiringTest::TearDown();
        SetMidiInputSource({});
    }
};

TEST_F(RecordViewTest, TheRecordViewShowsTheNewTrackAndComesToTheTopWhenTheRecordingStarts) {
    CQuillora4Doc* document = OpenFixture();
    ASSERT_NE(document, nullptr);
    QCoreApplication::processEvents();
    CChildFrame* scoreFrame = Frame()->GetActiveChildFrame();
    ASSERT_NE(scoreFrame, nullptr);
    ASSERT_TRUE(Frame()->RouteCommand(Command::RecordNewTrack));
    QCoreApplication::processEvents();
    ASSERT_TRUE(document->IsRecordArmed());
    CMidiTrack* track = document->GetRecordingState().recordTrack;
    auto* view = dynamic_cast<CMidiOverView*>(document->GetRecordView());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetPart(), track->GetPart());
    CChildFrame* recordFrame = view->GetParentFrame();
    ASSERT_NE(recordFrame, nullptr);

    // The score window is brought forward; starting the recording brings the record view back on top.
    Frame()->GetMdiArea()->setActiveSubWindow(scoreFrame);
    scoreFrame->raise();
    QCoreApplication::processEvents();
    ASSERT_EQ(Frame()->GetMdiArea()->subWindowList(QMdiArea::StackingOrder).last(), scoreFrame);
    GetMidiPlayback()->SetCountIn(0);
    ASSERT_TRUE(Frame()->RouteCommand(Command::PlayPause));
    EXPECT_TRUE(document->GetMidi()->IsRecording());
    EXPECT_EQ(Frame()->GetMdiArea()->subWindowList(QMdiArea::StackingOrder).last(), recordFrame);
    ASSERT_TRUE(Frame()->RouteCommand(Command::Stop));
    EXPECT_FALSE(document->GetMidi()->IsRecording());
}

INSTANTIATE_TEST_SUITE_P(EndedBy, PlaybackRecordingTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "MidiStop" : "RangeEnd";
                         });

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

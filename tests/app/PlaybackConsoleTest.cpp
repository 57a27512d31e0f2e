// The playback console in the program: opened, moved and closed by "Playback Console..." from the menus and
// the Main tool box, following the active document, opening for a MIDI file, going with its document; and
// the console itself on a score document and on a MIDI document, with the real engine on a virtual clock and
// a capture output: ports and general volume, transposition, tempo by hand, the position slider and its
// hold-off, the update codes, closing with the MIDI-to-notation offer, its window, and a picture of each.

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GMajorRepeatFixture.h"
#include "app/CommandIds.h"
#include "app/MainFrame.h"
#include "app/Quillora4App.h"
#include "app/Quillora4Doc.h"
#include "midi/files/MidiFileWriter.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiInstrument.h"
#include "midi/model/MidiMetaEvents.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiTrack.h"
#include "midi/playback/MidiDeviceManager.h"
#include "midi/playback/MidiPlayback.h"
#include "midi/playback/MidiTransport.h"
#include "midi/playback/PlaybackConsole.h"
#include "midi/playback/engine/CaptureDevices.h"
#include "midi/playback/engine/EngineClock.h"
#include "midi/playback/engine/TimerEngine.h"
#include "platform/MemoryProfileStore.h"
#include "platform/PumpMessageTarget.h"
#include "platform/ShellUtilities.h"
#include "score/structure/Score.h"
#include "score/structure/ScoreFile.h"
#include "score/undo/Operation.h"
#include "tests/BuildPaths.h"
#include "tests/app/CaptureEngine.h"
#include "tests/app/TestDocuments.h"
#include "tests/platform/TestEnvironment.h"
#include "ui/midi/MidiBaseFrame.h"
#include "ui/midi/MidiConsoleViewProxy.h"
#include "ui/midi/MidiOverView.h"
#include "ui/playback/MidiConsole.h"
#include "ui/playback/TrPlDlg.h"
#include "ui/playback/TrPlStrip.h"
#include "ui/playback/kit/ControlKit.h"
#include "ui/playback/kit/MCButton.h"
#include "ui/playback/kit/MCComboBox.h"
#include "ui/playback/kit/MCScrollBar.h"

namespace fs = std::filesystem;

namespace {

namespace Id = ConsoleId;

// A document that counts the conversions it is asked for instead of running them.
class CCountingDocument : public CQuillora4Doc {
public:
    void ConvertMidiToScore() override { ++conversions; }
    int conversions = 0;
};

class PlaybackConsoleTest : public ::testing::Test {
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
        m_app->SetMessageTargetOverride([] { return std::make_unique<CPumpMessageTarget>(); });
        m_app->SetTemplateClasses(
            CQuillora4App::ScoreTemplate, [] { return std::make_unique<CCountingDocument>(); },
            [] { return new CZudFrame; }, [] { return new CTestView; });
        m_app->SetTemplateClasses(
            CQuillora4App::MidiTemplate, [] { return std::make_unique<CCountingDocument>(); },
            [] { return new CMidiBaseFrame; }, [] { return new CMidiOverView; });
        ASSERT_TRUE(m_app->InitInstance());
        Frame()->resize(1100, 800);
        Frame()->show();
        Spin();
        m_answerer.asked.clear();
    }
    void TearDown() override {
        m_app.reset();
        m_engine.Remove();
        SetUiAnswerer(nullptr);
        SetProgramFolder({});
    }

    static void Spin() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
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
    // The G-major fixture as a score document, opened as a user opens a file.
    CCountingDocument* OpenScore() {
        const fs::path path = m_home.Root() / "gmajor.zud";
        if (!fs::exists(path)) {
            CGMajorRepeatFixture fixture;
            fixture.Build();
            EXPECT_TRUE(CScoreFile::SaveFile(*fixture.document.score, path.string()).ok);
        }
        return static_cast<CCountingDocument*>(
            m_app->GetTemplate(CQuillora4App::ScoreTemplate)->OpenDocumentFile(path.string()));
    }
    // The fixture's sequence written as a MIDI file and opened as a MIDI document.
    CCountingDocument* OpenMidiFile() {
        const fs::path path = m_home.Root() / "gmajor.mid";
        if (!fs::exists(path)) {
            CGMajorRepeatFixture fixture;
            fixture.Build();
            EXPECT_TRUE(CMidiFileWriter(fixture.document.GetMidi()).Save(1, path.string()));
        }
        return static_cast<CCountingDocument*>(
            m_app->GetTemplate(CQuillora4App::MidiTemplate)->OpenDocumentFile(path.string()));
    }
    static CMidiConsole* Console() { return CMidiConsole::GetConsole(); }
    template <class T> static T* Control(int id) {
        CMidiConsole* console = Console();
        return console != nullptr ? console->findChild<T*>(QString::number(id)) : nullptr;
    }
    static QString Text(int id) {
        const QLabel* label = Control<QLabel>(id);
        return label != nullptr ? label->text() : QString("<none>");
    }
    static bool Shown(int id) {
        const QWidget* control = Control<QWidget>(id);
        return control != nullptr && control->isVisibleTo(Console());
    }
    std::pair<bool, int> StateOf(uint32_t id) const {
        CCmdUI ui;
        const bool handled = Frame()->RouteUpdate(id, ui);
        return {handled && ui.enabled, ui.checked};
    }
    QMdiSubWindow* FrameOf(CQuillora4Doc* document) const {
        for (CView* view : document->GetViews())
            if (CChildFrame* frame = view->GetParentFrame())
                return frame;
        return nullptr;
    }
    void Activate(CQuillora4Doc* document) {
        QMdiSubWindow* frame = FrameOf(document);
        ASSERT_NE(frame, nullptr);
        frame->mdiArea()->setActiveSubWindow(frame);
        Spin();
    }
    // The console's item texts of a pop-up combo box.
    static std::vector<std::string> Items(int id) {
        std::vector<std::string> items;
        if (CMCComboBox* combo = Control<CMCComboBox>(id))
            for (int i = 0; i < combo->GetCount(); ++i)
                items.push_back(combo->GetLBText(i).toStdString());
        return items;
    }
    // Opens the console on the document with the command, as the menu item does.
    void OpenConsoleOn(CQuillora4Doc* document) {
        Activate(document);
        CMidiConsole* console = Console();
        if (console != nullptr && console->GetMidi() == document->GetMidi())
            return;
        ASSERT_TRUE(Frame()->RouteCommand(Command::PlaybackConsole));
        Spin();
        ASSERT_NE(Console(), nullptr);
        ASSERT_EQ(Console()->GetMidi(), document->GetMidi());
    }
    void SavePicture(const char* name) {
        CMidiConsole* console = Console();
        ASSERT_NE(console, nullptr);
        console->show();
        Spin();
        const std::string path = std::string(QUILLORA_BUILD_DIR) + "/" + name;
        EXPECT_TRUE(console->grab().save(QString::fromStdString(path)));
        std::printf("%s\n", path.c_str());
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

// ---- The command and its wiring

TEST_F(PlaybackConsoleTest, CtrlNineFromEitherWindowsPlaybackMenuOpensAndClosesTheConsole) {
    CCountingDocument* score = OpenScore();
    ASSERT_NE(score, nullptr);
    EXPECT_EQ(Console(), nullptr);
    EXPECT_EQ(StateOf(Command::PlaybackConsole), std::make_pair(true, 0));
    // The score window's and the MIDI window's Playback menus, and the Main tool box's button.
    QAction* item = nullptr;
    for (QMenu* menu : Frame()->GetDocumentMenus(CZudFrame::kMenuId))
        for (QAction* action : menu->actions())
            if (action->data().toUInt() == Command::PlaybackConsole)
                item = action;
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), "Playback Console...");
    EXPECT_EQ(item->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_9));
    EXPECT_NE(Frame()->GetAction(Command::PlaybackConsole), nullptr);

    item->trigger();
    Spin();
    ASSERT_NE(Console(), nullptr);
    EXPECT_EQ(Console()->GetMidi(), score->GetMidi());
    EXPECT_TRUE(Console()->isVisible());
    EXPECT_EQ(StateOf(Command::PlaybackConsole), std::make_pair(true, 1));
    // The console's hidden view is one of the document's views and hears its MIDI updates.
    const auto& views = score->GetViews();
    EXPECT_EQ(
        std::count_if(views.begin(), views.end(),
                      [](CView* view) { return dynamic_cast<CMidiConsoleViewProxy*>(view) != nullptr; }),
        1);
    EXPECT_EQ(GetPlaybackConsoleLink(), Console());

    // Once more closes it: a score document is offered no conversion.
    Frame()->GetAction(Command::PlaybackConsole)->trigger();
    Spin();
    EXPECT_EQ(Console(), nullptr);
    EXPECT_EQ(GetPlaybackConsoleLink(), nullptr);
    EXPECT_EQ(StateOf(Command::PlaybackConsole), std::make_pair(true, 0));
    EXPECT_EQ(score->conversions, 0);
    EXPECT_EQ(
        std::count_if(views.begin(), views.end(),
                      [](CView* view) { return dynamic_cast<CMidiConsoleViewProxy*>(view) != nullptr; }),
        0);

    // The MIDI window's Playback menu holds it too.
    ASSERT_NE(OpenMidiFile(), nullptr);
    Spin();
    bool inMidiMenu = false;
    for (QMenu* menu : Frame()->GetDocumentMenus(CMidiBaseFrame::kMenuId))
        for (QAction* action : menu->actions())
            inMidiMenu = inMidiMenu || action->data().toUInt() == Command::PlaybackConsole;
    EXPECT_TRUE(inMidiMenu);
}

TEST_F(PlaybackConsoleTest, AMidiFileOpensWithItsConsoleAndClosingItOffersTheConversion) {
    CCountingDocument* midiFile = OpenMidiFile();
    ASSERT_NE(midiFile, nullptr);
    Spin();
    ASSERT_NE(Console(), nullptr);
    EXPECT_EQ(Console()->GetMidi(), midiFile->GetMidi());
    // The Close button: the document without a score is offered its conversion, once.
    Control<QAbstractButton>(Id::Close)->click();
    Spin();
    EXPECT_EQ(Console(), nullptr);
    EXPECT_EQ(midiFile->conversions, 1);
    // Escape closes a console the same way.
    OpenConsoleOn(midiFile);
    QTest::keyClick(Console(), Qt::Key_Escape);
    Spin();
    EXPECT_EQ(Console(), nullptr);
    EXPECT_EQ(midiFile->conversions, 2);
}

TEST_F(PlaybackConsoleTest, TheConsoleFollowsTheActiveDocumentWithoutOfferingAConversion) {
    CCountingDocument* score = OpenScore();
    CCountingDocument* midiFile = OpenMidiFile();
    ASSERT_TRUE(score && midiFile);
    Spin();
    ASSERT_NE(Console(), nullptr);
    ASSERT_EQ(Console()->GetMidi(), midiFile->GetMidi());
    // Another document's window becomes active: the console shows its sequence.
    Activate(score);
    ASSERT_NE(Console(), nullptr);
    EXPECT_EQ(Console()->GetMidi(), score->GetMidi());
    EXPECT_EQ(midiFile->conversions, 0);
    Activate(midiFile);
    ASSERT_NE(Console(), nullptr);
    EXPECT_EQ(Console()->GetMidi(), midiFile->GetMidi());
    // The command on another document moves the console there, without closing it.
    Activate(score);
    Console()->SetFollowActive(false);
    Activate(midiFile);
    EXPECT_EQ(Console()->GetMidi(), score->GetMidi());
    ASSERT_TRUE(Frame()->RouteCommand(Command::PlaybackConsole));
    Spin();
    ASSERT_NE(Console(), nullptr);
    EXPECT_EQ(Console()->GetMidi(), midiFile->GetMidi());
    EXPECT_EQ(StateOf(Command::PlaybackConsole).second, 1);
    EXPECT_EQ(midiFile->conversions, 0);
    EXPECT_EQ(score->conversions, 0);
}

TEST_F(PlaybackConsoleTest, ADocumentThatGoesTakesItsConsoleWithIt) {
    // Closing the document: the console goes at once, nothing is offered.
    CCountingDocument* midiFile = OpenMidiFile();
    ASSERT_NE(midiFile, nullptr);
    Spin();
    ASSERT_NE(Console(), nullptr);
    midiFile->OnCloseDocument();
    Spin();
    EXPECT_EQ(Console(), nullptr);
    EXPECT_TRUE(m_app->GetTemplate(CQuillora4App::MidiTemplate)->GetDocuments().empty());

    // Closing the document's last window: the console's hidden view alone does not keep it open.
    CCountingDocument* score = OpenScore();
    ASSERT_NE(score, nullptr);
    OpenConsoleOn(score);
    FrameOf(score)->close();
    Spin();
    EXPECT_TRUE(m_app->GetTemplate(CQuillora4App::ScoreTemplate)->GetDocuments().empty());
    EXPECT_EQ(Console(), nullptr);
}

TEST_F(PlaybackConsoleTest, ANewDeviceSetUpOpensTheConsoleAgainWithItsPorts) {
    CCountingDocument* score = OpenScore();
    ASSERT_NE(score, nullptr);
    OpenConsoleOn(score);
    const CMidiConsole* before = Console();
    EXPECT_EQ(Items(Id::PortCombo), (std::vector<std::string>{"A"}));
    CMidiDeviceManager* manager = GetMidiDeviceManager();
    std::vector<CMidiOutDevice> devices = manager->GetOutputDevices();
    devices.resize(1);
    devices.emplace_back(0, "Port A");
    manager->SetOutputDevices(devices, DeviceMaskBit(-1) | DeviceMaskBit(0));
    ASSERT_TRUE(GetMidiDeviceUi().reopenConsole);
    GetMidiDeviceUi().reopenConsole();
    Spin();
    ASSERT_NE(Console(), nullptr);
    EXPECT_NE(Console(), before);
    EXPECT_EQ(Console()->GetMidi(), score->GetMidi());
    EXPECT_EQ(Items(Id::PortCombo), (std::vector<std::string>{"All devices", "A", "B"}));
    EXPECT_EQ(score->conversions, 0);
}

// ---- The console's fields

TEST_F(PlaybackConsoleTest, GeneralVolumeOfOnePortAndOfAllDevices) {
    CMidiDeviceManager* manager = GetMidiDeviceManager();
    std::vector<CMidiOutDevice> devices = manager->GetOutputDevices();
    devices.resize(1);
    devices.emplace_back(0, "Port A");
    manager->SetOutputDevices(devices, DeviceMaskBit(-1) | DeviceMaskBit(0));
    CCountingDocument* score = OpenScore();
    ASSERT_NE(score, nullptr);
    OpenConsoleOn(score);
    CMidi* midi = score->GetMidi();
    CMCComboBox* ports = Control<CMCComboBox>(Id::PortCombo);
    ASSERT_NE(ports, nullptr);
    // The hidden master list keeps the device indexes.
    EXPECT_EQ(Items(Id::PortCombo), (std::vector<std::string>{"All devices", "A", "B"}));
    EXPECT_EQ(Text(Id::VolumeValue), "100%");

    // 50 % on port B: its left and right volumes, in the sequence and the device, and the word to the engine.
    ports->SetCurSel(2);
    ports->SendNotification(CBN_SELCHANGE);
    m_engine.Clear();
    Console()->OnSliderScroll(Id::VolumeSlider, SB_THUMBPOSITION, 50);
    EXPECT_EQ(midi->GetLeftLevel(1), 32767);
    EXPECT_EQ(midi->GetRightLevel(1), 32767);
    EXPECT_EQ(manager->GetOutputDevice(1)->GetLeftVolume(), 32767u);
    EXPECT_EQ(manager->GetOutputDevice(1)->GetRightVolume(), 32767u);
    EXPECT_EQ(m_engine.LastWord(0x85), 0x85010032u);
    EXPECT_EQ(Text(Id::VolumeValue), "50%");
    EXPECT_EQ(Control<CMCScrollBar>(Id::VolumeSlider)->GetPos(), 50);
    // Port A keeps its volume; a line step goes down by one percent.
    EXPECT_EQ(midi->GetLeftLevel(0), 65535);
    Console()->OnSliderScroll(Id::VolumeSlider, SB_LINELEFT, 0);
    EXPECT_EQ(m_engine.LastWord(0x85), 0x85010031u);

    // All devices: every active device and the sequence take the value; the loudest is shown.
    ports->SetCurSel(0);
    ports->SendNotification(CBN_SELCHANGE);
    EXPECT_EQ(Text(Id::VolumeValue), "100%");
    Console()->OnSliderScroll(Id::VolumeSlider, SB_THUMBPOSITION, 80);
    for (int index : {0, 1}) {
        EXPECT_EQ(midi->GetLeftLevel(index), 52428) << index;
        EXPECT_EQ(manager->GetOutputDevice(index)->GetRightVolume(), 52428u) << index;
    }
    EXPECT_EQ(Text(Id::VolumeValue), "80%");
}

TEST_F(PlaybackConsoleTest, OneActiveOutputListsNoAllDevices) {
    CMidiDeviceManager* manager = GetMidiDeviceManager();
    std::vector<CMidiOutDevice> devices = manager->GetOutputDevices();
    devices.resize(1);
    devices.emplace_back(0, "Port A");
    manager->SetOutputDevices(devices, DeviceMaskBit(0));
    CCountingDocument* score = OpenScore();
    ASSERT_NE(score, nullptr);
    OpenConsoleOn(score);
    EXPECT_EQ(Items(Id::PortCombo), (std::vector<std::string>{"B"}));
}

TEST_F(PlaybackConsoleTest, TheGeneralTranspositionGoesToTheSequenceAndTheEngine) {
    CCountingDocument* score = OpenScore();
    ASSERT_NE(score, nullptr);
    OpenConsoleOn(score);
    CMCComboBox* combo = Control<CMCComboBox>(Id::TranspositionCombo);
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->GetCount(), 49);
    EXPECT_EQ(combo->GetLBText(0), "24");
    EXPECT_EQ(combo->GetLBText(48), "-24");
    EXPECT_EQ(combo->GetCurSel(), 24);
    const struct {
        int halftones;
        uint32_t word;
    } cases[] = {{12, 0x82FFF00Cu}, {-3, 0x82FFFFFDu}, {0, 0x82FFF000u}};
    for (const auto& c : cases) {
        combo->SetCurSel(24 - c.halftones);
        combo->SendNotification(CBN_SELCHANGE);
        EXPECT_EQ(score->GetMidi()->GetPlaybackTransposition(), c.halftones);
        EXPECT_EQ(Console()->GetTransposition(), c.halftones);
        EXPECT_EQ(m_engine.LastWord(0x82), c.word) << c.halftones;
    }
    // A console opened again shows the sequence's transposition.
    score->GetMidi()->SetPlaybackTransposition(-7);
    Console()->Refresh();
    EXPECT_EQ(combo->GetCurSel(), 31);
}

TEST_F(PlaybackConsoleTest, DraggingThePositionShowsTheBeatAndLocatesOnRelease) {
    CCountingDocument* score = OpenScore();
    ASSERT_NE(score, nullptr);
    OpenConsoleOn(score);
    CMidi* midi = score->GetMidi();
    CMidiTransport* transport = midi->GetTransport(false);
    CMCScrollBar* slider = Control<CMCScrollBar>(Id::PositionSlider);
    ASSERT_NE(slider, nullptr);
    int min = -1, max = -1;
    slider->GetRange(min, max);
    EXPECT_EQ(min, 0);
    EXPECT_EQ(max, midi->GetRangeEndTick());
    EXPECT_EQ(Text(Id::PositionValue), "1:1");
    const int32_t before = transport->GetPosition();

    // Third measure, third beat (480 ticks to a 4/4 measure): the text follows the thumb, playback stays.
    Console()->OnSliderScroll(Id::PositionSlider, SB_THUMBTRACK, 1200);
    EXPECT_TRUE(Console()->IsPositionDragging());
    EXPECT_EQ(Text(Id::PositionValue), "3:3");
    EXPECT_EQ(transport->GetPosition(), before);
    // The transport's own reports meanwhile leave the display alone.
    NotifyConsoleTransportPosition(midi);
    EXPECT_EQ(Text(Id::PositionValue), "3:3");

    // The release locates there; the next two reports still leave the display alone, the third moves it.
    Console()->OnSliderScroll(Id::PositionSlider, SB_THUMBPOSITION, 1200);
    EXPECT_FALSE(Console()->IsPositionDragging());
    EXPECT_NE(transport->GetPosition(), before);
    EXPECT_EQ(slider->GetPos(), 1200);
    for (int report = 0; report < 2; ++report) {
        transport->Locate(0);
        EXPECT_EQ(Text(Id::PositionValue), "3:3") << report;
        EXPECT_EQ(slider->GetPos(), 1200) << report;
    }
    transport->Locate(0);
    EXPECT_EQ(Text(Id::PositionValue), "1:1");
    EXPECT_EQ(slider->GetPos(), 0);

    // The same with the pointer on the slider's thumb.
    const QPoint thumb = slider->GetThumbRect().center();
    const int32_t located = transport->GetPosition();
    QTest::mousePress(slider, Qt::LeftButton, {}, thumb);
    QMouseEvent move(QEvent::MouseMove, QPointF(thumb + QPoint(slider->width() / 2, 0)),
                     slider->mapToGlobal(QPointF(thumb + QPoint(slider->width() / 2, 0))), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(slider, &move);
    EXPECT_TRUE(Console()->IsPositionDragging());
    EXPECT_NE(Text(Id::PositionValue), "1:1");
    EXPECT_EQ(transport->GetPosition(), located);
    QTest::mouseRelease(slider, Qt::LeftButton, {}, thumb + QPoint(slider->width() / 2, 0));
    EXPECT_FALSE(Console()->IsPositionDragging());
    EXPECT_NE(transport->GetPosition(), located);
    EXPECT_GT(slider->GetPos(), 0);
    for (int report = 0; report < 3; ++report)
        transport->Locate(0);

    // Line and page steps move by a quarter and by two measures, within the range.
    Console()->OnSliderScroll(Id::PositionSlider, SB_LINERIGHT, 0);
    EXPECT_EQ(slider->GetPos(), 120);
    Console()->OnSliderScroll(Id::PositionSlider, SB_PAGERIGHT, 0);
    EXPECT_EQ(slider->GetPos(), 1080);
    Console()->OnSliderScroll(Id::PositionSlider, SB_PAGELEFT, 0);
    Console()->OnSliderScroll(Id::PositionSlider, SB_PAGELEFT, 0);
    EXPECT_EQ(slider->GetPos(), 0);
    Console()->OnSliderScroll(Id::PositionSlider, SB_RIGHT, 0);
    EXPECT_EQ(slider->GetPos(), max);
}

TEST_F(PlaybackConsoleTest, AScoreShowsDefaultTempoAndAMidiFileTheTempoSlider) {
    CCountingDocument* score = OpenScore();
    ASSERT_NE(score, nullptr);
    OpenConsoleOn(score);
    EXPECT_TRUE(Shown(Id::DefaultTempo));
    EXPECT_FALSE(Shown(Id::TempoSlider));
    // The tempo value stands before the button.
    EXPECT_LT(Control<QWidget>(Id::TempoValue)->x(), Control<QWidget>(Id::DefaultTempo)->x());
    // A score's sequence is linked: the Lock button and the System Manager heading; no "Part Name" label.
    EXPECT_TRUE(Shown(Id::Lock));
    EXPECT_TRUE(Shown(Id::SystemManagerHeading));
    EXPECT_FALSE(Shown(Id::PartNameHeading));
    SavePicture("playback_console_score.png");

    CCountingDocument* midiFile = OpenMidiFile();
    ASSERT_NE(midiFile, nullptr);
    Spin();
    ASSERT_NE(Console(), nullptr);
    ASSERT_EQ(Console()->GetMidi(), midiFile->GetMidi());
    EXPECT_FALSE(Shown(Id::DefaultTempo));
    EXPECT_TRUE(Shown(Id::TempoSlider));
    EXPECT_LT(Control<QWidget>(Id::TempoSlider)->x(), Control<QWidget>(Id::TempoValue)->x());
    EXPECT_FALSE(Shown(Id::Lock));
    EXPECT_FALSE(Shown(Id::SystemManagerHeading));
    EXPECT_TRUE(Shown(Id::PartNameHeading));
    SavePicture("playback_console_midi.png");

    // Moved back to the score by the command, the console shows the button again.
    Console()->SetFollowActive(false);
    Activate(score);
    ASSERT_TRUE(Frame()->RouteCommand(Command::PlaybackConsole));
    ASSERT_EQ(Console()->GetMidi(), score->GetMidi());
    EXPECT_TRUE(Shown(Id::DefaultTempo));
    EXPECT_FALSE(Shown(Id::TempoSlider));
}

TEST_F(PlaybackConsoleTest, DefaultTempoEditsTheScoresTempoAsOneUndoGroup) {
    CCountingDocument* score = OpenScore();
    ASSERT_NE(score, nullptr);
    OpenConsoleOn(score);
    EXPECT_TRUE(StateOf(32889).first);
    SUiAnswer answer;
    answer.button = 1;
    answer.paths = {"Tempo value=90"};
    m_answerer.answers = {answer};
    const bool couldUndo = score->GetHistory().CanUndo();
    Control<QAbstractButton>(Id::DefaultTempo)->click();
    int32_t unit = 0, dots = 0, rate = 0;
    score->GetScore()->GetDefaultTempo(unit, dots, rate);
    EXPECT_EQ(rate, 90);
    EXPECT_EQ(Text(Id::TempoValue), " 90");
    ASSERT_TRUE(score->GetHistory().CanUndo());
    score->GetHistory().Undo();
    score->GetScore()->GetDefaultTempo(unit, dots, rate);
    EXPECT_NE(rate, 90);
    EXPECT_EQ(score->GetHistory().CanUndo(), couldUndo);
}

TEST_F(PlaybackConsoleTest, TheTempoSliderSetsAHandTempoThatPlaybackKeeps) {
    CCountingDocument* midiFile = OpenMidiFile();
    ASSERT_NE(midiFile, nullptr);
    Spin();
    ASSERT_NE(Console(), nullptr);
    // The file's tempo (quarter = 100).
    EXPECT_EQ(Text(Id::TempoValue), "100");
    Console()->OnSliderScroll(Id::TempoSlider, SB_THUMBPOSITION, 90);
    CMidiTransport* transport = midiFile->GetMidi()->FindTransport();
    ASSERT_NE(transport, nullptr);
    EXPECT_TRUE(transport->IsTempoByHand());
    EXPECT_EQ(transport->GetTempo(), 666666);
    EXPECT_EQ(Text(Id::TempoValue), " 90");
    // Steps stay within 20 ... 300.
    Console()->OnSliderScroll(Id::TempoSlider, SB_LEFT, 0);
    Console()->OnSliderScroll(Id::TempoSlider, SB_LINELEFT, 0);
    EXPECT_EQ(Control<CMCScrollBar>(Id::TempoSlider)->GetPos(), 20);
    Console()->OnSliderScroll(Id::TempoSlider, SB_THUMBPOSITION, 90);

    // Play: the engine gets the hand tempo, and the console still shows it.
    m_engine.Clear();
    Control<QAbstractButton>(Id::Play)->click();
    ASSERT_TRUE(midiFile->GetMidi()->IsPlaying());
    Advance(200);
    EXPECT_EQ(m_engine.LastWord(0x89), 0x89000000u | 666666u);
    EXPECT_EQ(Text(Id::TempoValue), " 90");
    // The transport buttons show playing: Stop and Play in their playing variants.
    EXPECT_EQ(Control<CMCButton>(Id::Play)->GetVariant(), 2);
    EXPECT_EQ(Control<CMCButton>(Id::Stop)->GetVariant(), 1);
    Control<QAbstractButton>(Id::Play)->click();
    EXPECT_EQ(Control<CMCButton>(Id::Play)->GetVariant(), 1);
    Control<QAbstractButton>(Id::Stop)->click();
    EXPECT_EQ(Control<CMCButton>(Id::Play)->GetVariant(), 0);
    EXPECT_EQ(Control<CMCButton>(Id::Stop)->GetVariant(), 0);
}

TEST_F(PlaybackConsoleTest, TheUpdateCodesRefreshTheirFields) {
    CCountingDocument* score = OpenScore();
    ASSERT_NE(score, nullptr);
    OpenConsoleOn(score);
    CMidi* midi = score->GetMidi();
    // 14: the tempo the transport plays at.
    CMidiTransport* transport = midi->GetTransport(false);
    transport->TakeTempo(400000);
    EXPECT_EQ(Text(Id::TempoValue), "100");
    UpdatePlaybackConsole(score, 14, nullptr);
    EXPECT_EQ(Text(Id::TempoValue), "150");
    // 0: the lock follows the sequence.
    midi->SetChannelLock(true);
    UpdatePlaybackConsole(score, 0, nullptr);
    EXPECT_TRUE(Control<QAbstractButton>(Id::Lock)->isChecked());
    // 5, 6, 8, 9 and 19 read everything again; 12 and codes of another document do nothing.
    midi->SetPlaybackTransposition(5);
    UpdatePlaybackConsole(score, 12, nullptr);
    EXPECT_EQ(Control<CMCComboBox>(Id::TranspositionCombo)->GetCurSel(), 24);
    CGMajorRepeatFixture other;
    other.Build();
    UpdatePlaybackConsole(&other.document, 19, nullptr);
    EXPECT_EQ(Control<CMCComboBox>(Id::TranspositionCombo)->GetCurSel(), 24);
    for (int code : {5, 6, 8, 9, 19}) {
        midi->SetPlaybackTransposition(code);
        UpdatePlaybackConsole(score, code, nullptr);
        EXPECT_EQ(Control<CMCComboBox>(Id::TranspositionCombo)->GetCurSel(), 24 - code) << code;
    }
    // 13: the transport buttons.
    midi->Play();
    EXPECT_EQ(Control<CMCButton>(Id::Play)->GetVariant(), 2);
    midi->Stop();
    UpdatePlaybackConsole(score, 13, nullptr);
    EXPECT_EQ(Control<CMCButton>(Id::Play)->GetVariant(), 0);
}

// Codes 13 to 18 refresh the strip fields of their table and no others: the first row's instrument changes
// where the strips do not see it (an instrument that is not sounding tells nobody; its channel is set
// directly), then each code shows its share (18, the program, refreshes the channel with the program).
TEST_F(PlaybackConsoleTest, TheDeviceCodesRefreshExactlyTheirStripFields) {
    CCountingDocument* score = OpenScore();
    ASSERT_NE(score, nullptr);
    OpenConsoleOn(score);
    CTrPlDlg* strips = Console()->GetStrips();
    ASSERT_NE(strips, nullptr);
    ASSERT_GE(strips->GetRowCount(), 1);
    CMidiInstrument* instrument = strips->GetRow(0)->GetInstrument();
    ASSERT_NE(instrument, nullptr);
    auto fields = [strips] {
        auto text = [strips](int kind) {
            const QWidget* control = strips->GetRow(0)->GetControl(kind);
            if (const auto* label = qobject_cast<const QLabel*>(control))
                return label->text().toStdString();
            if (const auto* combo = qobject_cast<const CMCComboBox*>(control))
                return std::to_string(combo->GetCurSel());
            if (const auto* slider = qobject_cast<const CMCScrollBar*>(control))
                return std::to_string(slider->GetPos());
            return std::string("?");
        };
        return std::vector<std::string>{text(CTrPlLayout::KindVolume), text(CTrPlLayout::KindVolumeText),
                                        text(CTrPlLayout::KindPanText), text(CTrPlLayout::KindTransposition),
                                        text(CTrPlLayout::KindChannel)};
    };
    const std::vector<std::string> before = fields();
    auto change = [instrument](int step) {
        instrument->SetVolume(50 + step);
        instrument->SetPan(20 + step);
        instrument->SetTransposition(5 + step);
        instrument->SetChannel(uint8_t(3 + step));
    };
    change(0);
    EXPECT_EQ(fields(), before) << "nothing is told";
    const std::vector<std::string> volume = {"50", "50", before[2], before[3], before[4]};
    UpdatePlaybackConsole(nullptr, 15, nullptr);
    EXPECT_EQ(fields(), volume) << "15 channel volume";
    const std::vector<std::string> pan = {"50", "50", "-44", before[3], before[4]};
    UpdatePlaybackConsole(nullptr, 16, nullptr);
    EXPECT_EQ(fields(), pan) << "16 channel pan";
    const std::vector<std::string> transposition = {"50", "50", "-44", "19", before[4]};
    UpdatePlaybackConsole(nullptr, 17, nullptr);
    EXPECT_EQ(fields(), transposition) << "17 channel transposition";
    UpdatePlaybackConsole(nullptr, 18, nullptr);
    EXPECT_EQ(fields(), (std::vector<std::string>{"50", "50", "-44", "19", "3"})) << "18 channel program";
    // 14 is the tempo alone; 13 brings every one of these fields back.
    change(1);
    UpdatePlaybackConsole(nullptr, 14, nullptr);
    EXPECT_EQ(fields(), (std::vector<std::string>{"50", "50", "-44", "19", "3"})) << "14 tempo";
    UpdatePlaybackConsole(score, 13, nullptr);
    EXPECT_EQ(fields(), (std::vector<std::string>{"51", "51", "-43", "18", "4"})) << "13 transport state";
}

TEST_F(PlaybackConsoleTest, LockSetsTheSequencesChannelLockAndTheStripsReleaseIt) {
    CCountingDocument* score = OpenScore();
    ASSERT_NE(score, nullptr);
    OpenConsoleOn(score);
    CMidi* midi = score->GetMidi();
    Control<QAbstractButton>(Id::Lock)->click();
    EXPECT_TRUE(midi->GetChannelLock());
    CMidiConsole::ReleaseLock();
    EXPECT_FALSE(midi->GetChannelLock());
    EXPECT_FALSE(Control<QAbstractButton>(Id::Lock)->isChecked());
}

// ---- The window

TEST_F(PlaybackConsoleTest, TheWindowKeepsItsWidthAndShowsMoreStripsWhenTaller) {
    CCountingDocument* score = OpenScore();
    ASSERT_NE(score, nullptr);
    OpenConsoleOn(score);
    CMidiConsole* console = Console();
    EXPECT_TRUE(console->windowFlags().testFlag(Qt::FramelessWindowHint));
    const QSize size = console->size();
    CTrPlDlg* strips = console->GetStrips();
    ASSERT_NE(strips, nullptr);
    const QRect stripsBefore = strips->geometry();
    // The strips span the client area less the margin, below the headings.
    EXPECT_GT(stripsBefore.top(), Control<QWidget>(Id::TrackHeading)->geometry().bottom());
    EXPECT_EQ(stripsBefore.left() * 2 + stripsBefore.width(), console->width());

    console->resize(size.width() + 120, size.height());
    EXPECT_EQ(console->size(), size);
    EXPECT_EQ(strips->geometry(), stripsBefore);
    console->resize(size.width(), size.height() + 60);
    EXPECT_EQ(console->height(), size.height() + 60);
    EXPECT_EQ(strips->height(), stripsBefore.height() + 60);
    // Lower than its rows: fewer show, and the strips scroll up and down.
    ASSERT_GE(strips->GetRowCount(), 2);
    EXPECT_FALSE(strips->GetScrollBar(Qt::Vertical)->isVisible());
    console->resize(size.width(), size.height() - strips->GetLayout().rowStep);
    EXPECT_TRUE(strips->GetScrollBar(Qt::Vertical)->isVisible());
    console->resize(size);
    EXPECT_FALSE(strips->GetScrollBar(Qt::Vertical)->isVisible());
    // Never below the band.
    console->resize(size.width(), 10);
    EXPECT_EQ(console->height(), console->GetMinimumWindowSize().height());
    EXPECT_EQ(strips->height(), 0);
}

TEST_F(PlaybackConsoleTest, TheWindowStandsAtItsSavedPlaceOnTheWorkArea) {
    m_app->SetSettingInt(CMidiConsole::kSettingLeft, 40);
    m_app->SetSettingInt(CMidiConsole::kSettingTop, 30);
    CCountingDocument* score = OpenScore();
    ASSERT_NE(score, nullptr);
    OpenConsoleOn(score);
    // The place, kept on the work area (the test screen may be narrower than the console).
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    const int left = std::max(work.left(), std::min(40, work.right() + 1 - Console()->width()));
    EXPECT_EQ(Console()->pos(), QPoint(left, 30));
    // Moving it by its face or through its strips is saved.
    Console()->MoveWindowBy(15, 10);
    EXPECT_EQ(m_app->GetSettingInt(CMidiConsole::kSettingLeft), left + 15);
    EXPECT_EQ(m_app->GetSettingInt(CMidiConsole::kSettingTop), 40);
    ASSERT_TRUE(Frame()->RouteCommand(Command::PlaybackConsole));
    Spin();
    ASSERT_EQ(Console(), nullptr);

    // A place off the screen comes back onto the work area.
    m_app->SetSettingInt(CMidiConsole::kSettingLeft, 50000);
    m_app->SetSettingInt(CMidiConsole::kSettingTop, -9000);
    OpenConsoleOn(score);
    const QRect shown = Console()->geometry();
    EXPECT_TRUE(work.contains(shown.topLeft())) << shown.x() << "," << shown.y();
    EXPECT_TRUE(shown.right() <= work.right() || shown.left() == work.left()) << shown.x();
    EXPECT_LE(shown.bottom(), work.bottom());
}

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// A track deleted in the track overview reaches the console only as a general update: the strips are built
// again without the track's rows (their controls would otherwise read the deleted track), and undo brings
// the rows back.
TEST_F(PlaybackConsoleTest, ATrackDeletedInTheOverviewLeavesTheStripsAndUndoBringsItBack) {
    CCountingDocument* midiFile = OpenMidiFile();
    ASSERT_NE(midiFile, nullptr);
    OpenConsoleOn(midiFile);
    auto* view = dynamic_cast<CMidiOverView*>(midiFile->OpenMidiView(2, nullptr, nullptr));
    ASSERT_NE(view, nullptr);
    Spin();
    CMidiPart* part = midiFile->GetMidi()->GetPart(0);
    ASSERT_GE(part->GetTrackCount(), 3);
    const int rows = Console()->GetStrips()->GetRowCount();
    CMidiTrack* track = part->GetTrack(part->GetTrackCount() - 1);
    const auto rowsOf = [](const CTrPlDlg* strips, const CMidiTrack* t) {
        int count = 0;
        for (int i = 0; i < strips->GetRowCount(); ++i)
            count += strips->GetRow(i)->GetTrack() == t ? 1 : 0;
        return count;
    };
    const int trackRows = rowsOf(Console()->GetStrips(), track);
    ASSERT_GT(trackRows, 0);
    midiFile->GetMidi()->UnmarkAll(true);
    track->MarkAll(true);
    view->OnDeleteTrack();
    Spin();
    ASSERT_NE(Console(), nullptr);
    EXPECT_EQ(Console()->GetStrips()->GetRowCount(), rows - trackRows);
    EXPECT_TRUE(Console()->GetStrips()->ShowsCurrentRows());
    ASSERT_TRUE(Frame()->RouteCommand(57643));
    Spin();
    EXPECT_EQ(Console()->GetStrips()->GetRowCount(), rows);
    EXPECT_TRUE(Console()->GetStrips()->ShowsCurrentRows());
}

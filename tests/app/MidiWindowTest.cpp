// The MIDI window in the program: MIDI views opening in it (only the track overview exists), the MIDI Views
// and Overview commands, File > Open of a standard MIDI file, New MIDI and MIDI input, the display units of
// the MIDI views, the window's menus and activation, and views following the removal of their part.

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QMdiArea>
#include <QMenuBar>
#include <QProcess>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GMajorRepeatFixture.h"
#include "app/CommandIds.h"
#include "app/MainFrame.h"
#include "app/Quillora4App.h"
#include "app/Quillora4Doc.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiTrack.h"
#include "midi/playback/MidiTransport.h"
#include "platform/MemoryProfileStore.h"
#include "platform/RecordingDrawContext.h"
#include "platform/ShellUtilities.h"
#include "score/structure/Score.h"
#include "score/structure/ScoreFile.h"
#include "score/undo/Operation.h"
#include "tests/app/TestDocuments.h"
#include "tests/platform/TestEnvironment.h"
#include "ui/midi/MidiBaseFrame.h"
#include "ui/midi/MidiNewView.h"
#include "ui/midi/MidiOverView.h"

namespace fs = std::filesystem;

namespace {

// The track overview, counting the rebuilds (code 0) it is told.
class CCountingOverView : public CMidiOverView {
public:
    void OnUpdate(CView* sender, intptr_t hint, void* data) override {
        if (hint == 0)
            ++rebuilds;
        CMidiOverView::OnUpdate(sender, hint, data);
    }
    int rebuilds = 0;
};

// Writes a format-1 file of a conductor track and three named tracks of one note each with mido (Debian
// python3-mido).
constexpr const char* kWriteThreeTracks = R"PY(
import sys, mido
f = mido.MidiFile(type=1, ticks_per_beat=96)
conductor = mido.MidiTrack()
conductor.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))
conductor.append(mido.MetaMessage('time_signature', numerator=4, denominator=4, time=0))
f.tracks.append(conductor)
for channel, (name, key) in enumerate([('Flute', 72), ('Cello', 48), ('Harp', 60)]):
    t = mido.MidiTrack()
    t.append(mido.MetaMessage('track_name', name=name, time=0))
    t.append(mido.Message('note_on', channel=channel, note=key, velocity=90, time=96 * channel))
    t.append(mido.Message('note_off', channel=channel, note=key, velocity=0, time=192))
    f.tracks.append(t)
f.save(sys.argv[1])
print('written')
)PY";

// What the system's Python prints for a script (with its arguments); empty when it cannot run.
std::string RunPython(const char* script, const QStringList& arguments = {}) {
    QProcess process;
    process.start("/usr/bin/python3", QStringList{"-c", script} + arguments);
    if (!process.waitForFinished(60000))
        return {};
    return process.readAllStandardOutput().toStdString();
}

bool HasMido() {
    static const bool found = RunPython("import mido; print('mido ok')").find("mido ok") != std::string::npos;
    return found;
}

// Every text the view draws.
std::vector<std::string> DrawnTexts(CMidiViewBase& view) {
    CRecordingDrawContext dc;
    view.Paint(dc);
    std::vector<std::string> texts;
    for (const DrawCall& call : dc.CallsOf(DrawCall::Kind::TextOut)) {
        std::string text;
        for (char32_t c : call.text)
            text += c < 0x80 ? char(c) : '?';
        texts.push_back(text);
    }
    return texts;
}

class MidiWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_program = m_home.Root() / "program";
        fs::create_directories(m_program / "fonts");
        std::ofstream(m_program / "fonts" / "Velmor11.ttf") << "font";
        SetProgramFolder(m_program);
        SetUiAnswerer(&m_answerer);
        Start();
    }
    // Makes the application with the arguments and runs its start-up; the main window is 1100 × 800.
    void Start(std::vector<std::string> arguments = {}) {
        m_app.reset();
        m_arguments = {m_name};
        m_arguments.insert(m_arguments.end(), arguments.begin(), arguments.end());
        m_argv.clear();
        for (std::string& argument : m_arguments)
            m_argv.push_back(argument.data());
        m_argc = int(m_argv.size());
        m_app = std::make_unique<CQuillora4App>(m_argc, m_argv.data());
        m_app->SetProfileOverride(&m_profile);
        m_app->SetInstanceServerPath(QString::fromStdString((m_home.Root() / "socket").string()));
        m_app->SetTemplateClasses(
            CQuillora4App::ScoreTemplate, [] { return std::make_unique<CQuillora4Doc>(); },
            [] { return new CZudFrame; }, [] { return new CTestView; });
        m_app->SetTemplateClasses(
            CQuillora4App::MidiTemplate, [] { return std::make_unique<CQuillora4Doc>(); },
            [] { return new CMidiBaseFrame; }, [] { return new CCountingOverView; });
        ASSERT_TRUE(m_app->InitInstance());
        Frame()->resize(1100, 800);
        Spin();
        m_answerer.asked.clear();
    }
    void TearDown() override {
        m_app.reset();
        SetUiAnswerer(nullptr);
        SetProgramFolder({});
    }

    CMainFrame* Frame() const { return m_app->GetMainFrame(); }
    void Spin() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    int WindowCount() const { return int(Frame()->GetMdiArea()->subWindowList().size()); }
    std::pair<bool, int> StateOf(uint32_t id) const {
        CCmdUI ui;
        const bool handled = Frame()->RouteUpdate(id, ui);
        return {handled && ui.enabled, ui.checked};
    }
    // The G-major repeat fixture written as a score file and opened as a user opens it.
    CQuillora4Doc* OpenFixture() {
        const fs::path path = m_home.Root() / "gmajor.zud";
        {
            CGMajorRepeatFixture fixture;
            fixture.Build();
            EXPECT_TRUE(CScoreFile::SaveFile(*fixture.document.score, path.string()).ok);
        }
        auto* document = static_cast<CQuillora4Doc*>(
            m_app->GetTemplate(CQuillora4App::ScoreTemplate)->OpenDocumentFile(path.string()));
        Spin();
        return document;
    }
    // The MIDI views of a document.
    static std::vector<CCountingOverView*> Overviews(CDocument* document) {
        std::vector<CCountingOverView*> views;
        for (CView* view : document->GetViews())
            if (auto* overview = dynamic_cast<CCountingOverView*>(view))
                views.push_back(overview);
        return views;
    }
    std::vector<std::string> VisibleMenuTitles() const {
        std::vector<std::string> titles;
        for (QAction* action : Frame()->menuBar()->actions())
            if (action->isVisible())
                titles.push_back(action->text().toStdString());
        return titles;
    }
    // A picture of the window as the user sees it, under the build folder.
    void SavePicture(QWidget* window, const char* name) {
        Spin();
        const fs::path path = fs::path(QUILLORA_BUILD_DIR) / name;
        EXPECT_TRUE(window->grab().save(QString::fromStdString(path.string())));
        std::printf("%s\n", path.string().c_str());
    }

    CTestHome m_home;
    fs::path m_program;
    CMemoryProfileStore m_profile;
    CScriptedAnswerer m_answerer;
    std::string m_name = "quillora";
    std::vector<std::string> m_arguments;
    std::vector<char*> m_argv;
    int m_argc = 1;
    std::unique_ptr<CQuillora4App> m_app;
};

} // namespace

TEST_F(MidiWindowTest, OnlyTheOverviewOpensAndItShowsThePartOfTheTrackAsked) {
    CQuillora4Doc* document = OpenFixture();
    ASSERT_NE(document, nullptr);
    auto* scoreFrame = Frame()->GetActiveChildFrame();
    CMidiPart* part = document->GetMidi()->GetPart(0);
    ASSERT_NE(part, nullptr);
    CMidiTrack* track = part->GetTrack(1);
    const int windows = WindowCount();
    for (int kind : {0, 1, 3, -1, 4})
        EXPECT_EQ(document->OpenMidiView(kind, part, track), nullptr) << kind;
    EXPECT_EQ(WindowCount(), windows);

    CView* view = document->OpenMidiView(2, nullptr, track);
    auto* overview = dynamic_cast<CMidiOverView*>(view);
    ASSERT_NE(overview, nullptr);
    auto* frame = dynamic_cast<CMidiBaseFrame*>(view->GetParentFrame());
    ASSERT_NE(frame, nullptr);
    Spin();
    EXPECT_EQ(WindowCount(), windows + 1);
    EXPECT_EQ(overview->GetPart(), part);
    EXPECT_EQ(overview->GetDocument(), document);
    EXPECT_EQ(overview->GetMidi(), document->GetMidi());
    // Active, the MIDI window shows its menus and the MIDI arrangement of the tool boxes.
    EXPECT_EQ(Frame()->GetActiveChildFrame(), frame);
    EXPECT_EQ(Frame()->GetLayoutKind(), 2);
    EXPECT_EQ(VisibleMenuTitles(), (std::vector<std::string>{"&File", "&Edit", "&MIDI", "&Playback", "&View",
                                                             "&Window", "&Help"}));
    // Every command of the window is enabled or says why it is greyed.
    EXPECT_EQ(CommandsWithoutAnAnswer(Frame()), std::vector<std::string>{});
    // The window's title: the document's title, its window number, and what the view names.
    document->SetMidiViewTitle(view, "Strings");
    EXPECT_EQ(frame->windowTitle().toStdString(), document->GetTitle() + ":2 : Strings");
    document->SetMidiViewTitle(view, "");
    EXPECT_EQ(frame->windowTitle().toStdString(), document->GetTitle() + ":2");
    SavePicture(frame, "midi-window-fixture.png");

    // The score window active again, then the MIDI window: the arrangement follows.
    Frame()->GetMdiArea()->setActiveSubWindow(scoreFrame);
    Spin();
    Frame()->SetViewKind(1, true);
    EXPECT_NE(Frame()->GetLayoutKind(), 2);
    Frame()->GetMdiArea()->setActiveSubWindow(frame);
    Spin();
    EXPECT_EQ(Frame()->GetLayoutKind(), 2);
}

TEST_F(MidiWindowTest, TheMidiViewsCommandOpensTheChosenKindForTheChosenEntry) {
    CQuillora4Doc* document = OpenFixture();
    ASSERT_NE(document, nullptr);
    CMidiPart* part = document->GetMidi()->GetPart(0);
    const std::string entry = part->GetName().empty() ? part->GetCaption(false) : part->GetName();
    EXPECT_EQ(StateOf(Command::MidiViews), std::make_pair(true, -1));
    EXPECT_EQ(StateOf(Command::MidiOverview), std::make_pair(true, -1));
    // The piano roll and the event list are not in this program: greyed, with the reason.
    for (uint32_t id : {Command::PianoRollView, Command::EventListView}) {
        CCmdUI ui;
        EXPECT_TRUE(Frame()->RouteUpdate(id, ui)) << id;
        EXPECT_FALSE(ui.enabled) << id;
        EXPECT_FALSE(ui.reason.empty()) << id;
    }
    const int windows = WindowCount();
    // A piano roll chosen in the dialog opens nothing, as does Cancel.
    m_answerer.answers = {{1, 0, {}, 0, {"20889=Piano Roll"}}};
    EXPECT_TRUE(Frame()->RouteCommand(Command::MidiViews));
    Spin();
    ASSERT_EQ(m_answerer.asked.size(), 1u);
    EXPECT_EQ(m_answerer.asked[0].caption, "MIDI Views");
    EXPECT_EQ(WindowCount(), windows);
    m_answerer.answers = {{2, 0, {}, 0, {"20889=Track Overview", "20890=" + entry}}};
    EXPECT_TRUE(Frame()->RouteCommand(Command::MidiViews));
    Spin();
    EXPECT_EQ(WindowCount(), windows);
    // The overview of the chosen part opens.
    m_answerer.answers = {{1, 0, {}, 0, {"20889=Track Overview", "20890=" + entry}}};
    EXPECT_TRUE(Frame()->RouteCommand(Command::MidiViews));
    Spin();
    EXPECT_EQ(WindowCount(), windows + 1);
    ASSERT_EQ(Overviews(document).size(), 1u);
    EXPECT_EQ(Overviews(document)[0]->GetPart(), part);

    // Overview with one part opens it at once, asking nothing.
    m_answerer.asked.clear();
    EXPECT_TRUE(Frame()->RouteCommand(Command::MidiOverview));
    Spin();
    EXPECT_TRUE(m_answerer.asked.empty());
    EXPECT_EQ(Overviews(document).size(), 2u);
}

TEST_F(MidiWindowTest, OverviewWithSeveralPartsAsksWhichPartInTheDialogPresetToTheOverview) {
    // The dialog as the user meets it: its kind, its entries.
    class CDialogUser : public IUiAnswerer {
    public:
        SUiAnswer Answer(const SUiQuestion& question) override {
            SUiAnswer answer;
            if (question.kind != SUiQuestion::Dialog)
                return answer;
            for (QWidget* window : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<CMidiNewView*>(window)) {
                    kind = dialog->findChild<QComboBox*>("20889")->currentText().toStdString();
                    answer.paths = {"20890=" + choose};
                }
            return answer;
        }
        std::string choose;
        std::string kind;
    } user;
    ASSERT_TRUE(Frame()->RouteCommand(Command::NewMidi));
    Spin();
    auto* document = dynamic_cast<CQuillora4Doc*>(Frame()->GetActiveView()->GetDocument());
    ASSERT_NE(document, nullptr);
    CMidiPart* second = document->GetMidi()->NewPart(1);
    ASSERT_NE(second, nullptr);
    second->SetName("Second");
    user.choose = "Second";
    SetUiAnswerer(&user);
    EXPECT_TRUE(Frame()->RouteCommand(Command::MidiOverview));
    Spin();
    SetUiAnswerer(&m_answerer);
    EXPECT_EQ(user.kind, "Track Overview");
    const std::vector<CCountingOverView*> views = Overviews(document);
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[1]->GetPart(), second);
}

TEST_F(MidiWindowTest, FileOpenOfAMidiFileShowsItsTracksInTheOverview) {
    if (!HasMido())
        GTEST_SKIP() << "/usr/bin/python3 without mido (Debian python3-mido): the MIDI file is not written";
    const fs::path path = m_home.Root() / "three.mid";
    ASSERT_NE(RunPython(kWriteThreeTracks, {QString::fromStdString(path.string())}).find("written"),
              std::string::npos);
    // File > Open, the file chosen in the open dialog.
    m_answerer.answers = {{1, 0, {}, 0, {path.string()}}};
    ASSERT_TRUE(Frame()->RouteCommand(Command::FileOpen));
    Spin();
    CView* active = Frame()->GetActiveView();
    ASSERT_NE(active, nullptr);
    auto* document = dynamic_cast<CQuillora4Doc*>(active->GetDocument());
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->GetDocTemplate(), m_app->GetTemplate(CQuillora4App::MidiTemplate));
    EXPECT_TRUE(document->IsMidiDocument());
    auto* overview = dynamic_cast<CMidiOverView*>(active);
    ASSERT_NE(overview, nullptr);
    EXPECT_NE(dynamic_cast<CMidiBaseFrame*>(overview->GetParentFrame()), nullptr);
    EXPECT_EQ(overview->GetPart(), document->GetMidi()->GetPart(0));
    // One row per named track; the conductor track of a format-1 file is not shown.
    EXPECT_EQ(overview->GetRowEnd() - overview->GetFirstRow(), 3);
    SavePicture(overview->GetParentFrame(), "midi-window-file.png");
    // The header column made wide enough for the whole names.
    overview->SetHeaderWidth(200);
    const std::vector<std::string> texts = DrawnTexts(*overview);
    for (const char* name : {"Flute", "Cello", "Harp"})
        EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const std::string& text) {
            return text.find(name) != std::string::npos;
        })) << name;
}

// A MIDI file named on the command line opens while the main window is not yet on screen; its window still
// takes a usable part of the client area once the main window is laid out.
TEST_F(MidiWindowTest, AMidiFileNamedOnTheCommandLineOpensInAUsableWindow) {
    if (!HasMido())
        GTEST_SKIP() << "/usr/bin/python3 without mido (Debian python3-mido): the MIDI file is not written";
    const fs::path path = m_home.Root() / "three.mid";
    ASSERT_NE(RunPython(kWriteThreeTracks, {QString::fromStdString(path.string())}).find("written"),
              std::string::npos);
    Start({path.string()});
    Spin();
    auto* frame = dynamic_cast<CMidiBaseFrame*>(Frame()->GetActiveChildFrame());
    ASSERT_NE(frame, nullptr);
    const QSize room = Frame()->GetMdiArea()->viewport()->size();
    EXPECT_GE(frame->width(), room.width() * 3 / 4);
    EXPECT_GE(frame->height(), room.height() * 3 / 4);
}

TEST_F(MidiWindowTest, NewMidiMakesAnEmptyTrackAndMidiInputArmsItInTheOverview) {
    QAction* newMidi = Frame()->GetAction(Command::NewMidi);
    Frame()->UpdateAction(newMidi);
    ASSERT_TRUE(newMidi->isEnabled());
    newMidi->trigger();
    Spin();
    auto* document = dynamic_cast<CQuillora4Doc*>(Frame()->GetActiveView()->GetDocument());
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->GetDocTemplate(), m_app->GetTemplate(CQuillora4App::MidiTemplate));
    CMidi* midi = document->GetMidi();
    ASSERT_NE(midi, nullptr);
    ASSERT_EQ(midi->GetPartCount(), 1);
    EXPECT_EQ(midi->GetPart(0)->GetTrackCount(true), 1);
    EXPECT_EQ(midi->GetPart(0)->GetSystemCount(), 1);
    EXPECT_FALSE(document->IsRecordArmed());
    EXPECT_EQ(m_app->GetModeFlags() & (CQuillora4App::ModeMidiDocument | CQuillora4App::ModeMidiInput), 0u);
    ASSERT_EQ(Overviews(document).size(), 1u);
    EXPECT_EQ(Overviews(document)[0]->GetPart(), midi->GetPart(0));
    // The transport moved (as step-time entry moves it) shows its position as the view's play line.
    EXPECT_EQ(Overviews(document)[0]->GetPlayPosition(), -1);
    midi->GetTransport(false)->Locate(240);
    EXPECT_EQ(Overviews(document)[0]->GetPlayPosition(), 240);

    // MIDI input: the new track is the record target and its overview the record view.
    ASSERT_TRUE(Frame()->RouteCommand(Command::MidiInput));
    Spin();
    auto* input = dynamic_cast<CQuillora4Doc*>(Frame()->GetActiveView()->GetDocument());
    ASSERT_NE(input, nullptr);
    ASSERT_NE(input, document);
    EXPECT_TRUE(input->IsRecordArmed());
    EXPECT_EQ(input->GetRecordingState().recordTrack, input->GetMidi()->GetPart(0)->GetTrack(1));
    ASSERT_EQ(Overviews(input).size(), 1u);
    EXPECT_EQ(input->GetRecordView(), Overviews(input)[0]);
    EXPECT_EQ(m_app->GetModeFlags() & (CQuillora4App::ModeMidiDocument | CQuillora4App::ModeMidiInput), 0u);
}

TEST_F(MidiWindowTest, TheDisplayUnitsToggleTheirSettingsAndCheckMarksAndRebuildEveryMidiView) {
    ASSERT_TRUE(Frame()->RouteCommand(Command::NewMidi));
    ASSERT_TRUE(Frame()->RouteCommand(Command::NewMidi));
    Spin();
    std::vector<CCountingOverView*> views;
    for (const auto& document : m_app->GetTemplate(CQuillora4App::MidiTemplate)->GetDocuments())
        for (CCountingOverView* view : Overviews(document.get()))
            views.push_back(view);
    ASSERT_EQ(views.size(), 2u);
    struct SRow {
        uint32_t id;
        uint32_t partner;
        int32_t setting;
        int32_t value;
    };
    // Time as ticks (1282 = 1) or measure:beat:tick (0); velocity as 0-127 (1283 = 1) or a percentage (0).
    const SRow rows[] = {{Command::TimeAsTicks, Command::TimeAsMeasureBeatTick, 1282, 1},
                         {Command::TimeAsMeasureBeatTick, Command::TimeAsTicks, 1282, 0},
                         {Command::VelocityAsPercent, Command::VelocityAs127, 1283, 0},
                         {Command::VelocityAs127, Command::VelocityAsPercent, 1283, 1}};
    for (const SRow& row : rows) {
        std::vector<int> before;
        for (CCountingOverView* view : views)
            before.push_back(view->rebuilds);
        ASSERT_TRUE(Frame()->RouteCommand(row.id)) << row.id;
        EXPECT_EQ(m_app->GetSettingInt(row.setting), row.value) << row.id;
        EXPECT_EQ(StateOf(row.id).second, 1) << row.id;
        EXPECT_EQ(StateOf(row.partner).second, 0) << row.id;
        for (size_t i = 0; i < views.size(); ++i)
            EXPECT_GT(views[i]->rebuilds, before[i]) << row.id << " view " << i;
        // The command in force again changes nothing.
        const int rebuilds = views[0]->rebuilds;
        ASSERT_TRUE(Frame()->RouteCommand(row.id));
        EXPECT_EQ(views[0]->rebuilds, rebuilds) << row.id;
    }
}

TEST_F(MidiWindowTest, AViewWhosePartGoesShowsTheNextPartElseThePreviousElseClosesItsWindow) {
    ASSERT_TRUE(Frame()->RouteCommand(Command::NewMidi));
    Spin();
    auto* document = dynamic_cast<CQuillora4Doc*>(Frame()->GetActiveView()->GetDocument());
    ASSERT_NE(document, nullptr);
    CMidi* midi = document->GetMidi();
    CMidiPart* first = midi->GetPart(0);
    CMidiPart* middle = midi->NewPart(1);
    CMidiPart* last = midi->NewPart(2);
    ASSERT_TRUE(middle && last);
    auto* onFirst = dynamic_cast<CMidiOverView*>(Overviews(document)[0]);
    auto* onMiddle = dynamic_cast<CMidiOverView*>(document->OpenMidiView(2, middle, nullptr));
    auto* onLast = dynamic_cast<CMidiOverView*>(document->OpenMidiView(2, last, nullptr));
    ASSERT_TRUE(onFirst && onMiddle && onLast);
    Spin();
    midi->RemovePart(middle).reset();
    Spin();
    EXPECT_EQ(onMiddle->GetPart(), last) << "the next part";
    EXPECT_EQ(onFirst->GetPart(), first);
    midi->RemovePart(last).reset();
    Spin();
    EXPECT_EQ(onMiddle->GetPart(), first) << "the previous part";
    EXPECT_EQ(onLast->GetPart(), first);
    // The only part goes: every window closes, after the removal is told, and the document with them.
    EXPECT_EQ(WindowCount(), 3);
    midi->RemovePart(first).reset();
    for (int i = 0; i < 5; ++i) {
        Spin();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_EQ(WindowCount(), 0);
    EXPECT_TRUE(m_app->GetTemplate(CQuillora4App::MidiTemplate)->GetDocuments().empty());
}

// The rows of a sequence's table in a fixed order: events of one tick may come back from an undo in another
// order, which changes nothing that is played or written.
static std::vector<std::string> SortedRows(const CMidi& midi) {
    std::vector<std::string> rows = midi_test::TableRows(midi);
    std::sort(rows.begin(), rows.end());
    return rows;
}

// An edit in the MIDI window of a score, undone and redone from that window: the sequence comes back and goes
// again, and the score is laid out anew each time.
TEST_F(MidiWindowTest, UndoAndRedoInAScoresMidiWindowRelayoutTheScore) {
    CQuillora4Doc* document = OpenFixture();
    ASSERT_NE(document, nullptr);
    CMidi* midi = document->GetMidi();
    ASSERT_NE(document->OpenMidiView(2, midi->GetPart(0), nullptr), nullptr);
    Spin();
    const std::vector<std::string> before = SortedRows(*midi);
    ASSERT_TRUE(Frame()->RouteCommand(57642)); // Select All
    ASSERT_TRUE(Frame()->RouteCommand(57632)); // Delete
    Spin();
    const std::vector<std::string> deleted = SortedRows(*midi);
    ASSERT_NE(deleted, before);

    const int32_t generation = document->GetScore()->GetLayoutGeneration();
    ASSERT_TRUE(Frame()->RouteCommand(57643)); // Undo
    Spin();
    EXPECT_EQ(SortedRows(*midi), before);
    const int32_t undone = document->GetScore()->GetLayoutGeneration();
    EXPECT_GT(undone, generation);
    ASSERT_TRUE(Frame()->RouteCommand(57644)); // Redo
    Spin();
    EXPECT_EQ(SortedRows(*midi), deleted);
    EXPECT_GT(document->GetScore()->GetLayoutGeneration(), undone);
}

// The application object is made by each test; only the platform is chosen here.
int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

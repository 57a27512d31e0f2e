/*
 * Drives the application object through start-up, commands, document opening, window layouts and
 * closing, with no user and no desktop. AppTest sets up a program folder, a memory profile and
 * hooks; its Start then builds a CTestApp and runs InitInstance, so calling it again in one test
 * plays a later run on the same profile. Questions go to a scripted answerer that records them in
 * asked and replies from answers, and desktop targets land in m_opened. Commands posted at
 * start-up take effect once events are processed, so it matters whether a check stands before or
 * after Spin. One test instead runs the built program as two processes.
 */
#include "app/Quillora4App.h"

#include <QDir>
#include <QLabel>
#include <QLocalSocket>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QScreen>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <fstream>

#include <gtest/gtest.h>

#include "app/CommandIcon.h"
#include "app/CommandIds.h"
#include "app/MainFrame.h"
#include "app/PreferencesHost.h"
#include "app/QLStatusBar.h"
#include "app/SingleInstance.h"
#include "app/Splash.h"
#include "midi/model/MidiParams.h"
#include "platform/MemoryProfileStore.h"
#include "platform/MessageBox.h"
#include "platform/NamedSettings.h"
#include "platform/ShellUtilities.h"
#include "recognition/classifiers/Sagacor.h"
#include "score/model/PropertyItem.h"
#include "tests/app/TestDocuments.h"
#include "tests/app/VirtualSplashTimer.h"
#include "tests/platform/TestEnvironment.h"
#include "ui/dialogs/TaskDlg.h"

namespace fs = std::filesystem;

namespace {

// The application object with the about-box step counted.
class CTestApp : public CQuillora4App {
public:
    using CQuillora4App::CQuillora4App;
    // Counts each request for the box and shows it only when realAboutBox is set, so the other
    // tests do not find an extra question in the answerer's list.
    void ShowStartupAboutBox() override {
        ++aboutBoxes;
        if (realAboutBox)
            CQuillora4App::ShowStartupAboutBox();
    }
    // Start copies it from the fixture before InitInstance, as the box is asked for during
    // start-up.
    bool realAboutBox = false;
    // A start-up step between the splash's opening and its closing.
    void CreatePlaybackController() override {
        // Most tests leave the hook empty. The base class version is not called here.
        if (duringStartUp)
            duringStartUp(*this);
    }
    // Starts at 0 for each application object, so it counts one start and not the whole test.
    int aboutBoxes = 0;
    std::function<void(CTestApp&)> duringStartUp;
};

// An object whose event handler throws.
class CThrowing : public QObject {
public:
    // Only the User event throws. Other events keep their usual handling, so the object can live
    // and die like any QObject.
    bool event(QEvent* event) override {
        if (event->type() == QEvent::User)
            throw std::runtime_error("handler");
        return QObject::event(event);
    }
};

// The shared fixture. A test prepares files, profile values and scripted answers first and then
// calls Start; Frame() and m_app can be used only after that.
class AppTest : public ::testing::Test {
protected:
    // Installs hooks that belong to the whole process, so each one set here has its counterpart in
    // TearDown.
    void SetUp() override {
        m_program = m_home.Root() / "program";
        fs::create_directories(m_program / "fonts");
        // The content is no real font. The start-up check is content with a file of this name, as
        // MusicFontCheck shows by swapping the names.
        std::ofstream(m_program / "fonts" / "Velmor11.ttf") << "font";
        SetProgramFolder(m_program);
        SetUiAnswerer(&m_answerer);
        // Nothing is handed to the desktop: what would open is recorded.
        CQuillora4App::SetDesktopOpener([this](const std::string& target) {
            m_opened.push_back(target);
            // Reports success, so the program carries on as if the target had been opened.
            return true;
        });
    }
    // The application is destroyed while the hooks are still in place. After that the answerer
    // pointer and the opener, which refer to this fixture, are cleared so that they do not outlive
    // it.
    void TearDown() override {
        m_app.reset();
        CQuillora4App::SetDesktopOpener({});
        SetUiAnswerer(nullptr);
        SetProgramFolder({});
    }
    // Makes the application object with the arguments, test classes for the three templates, and runs the
    // start-up sequence.
    bool Start(const std::vector<std::string>& arguments = {}) {
        // The old application goes first. Assigning the new one directly would have both alive for
        // a moment, and Qt allows one application object at a time.
        m_app.reset();
        m_arguments = {"quillora"};
        m_arguments.insert(m_arguments.end(), arguments.begin(), arguments.end());
        m_argv.clear();
        // The pointers lead into the strings of m_arguments, so they are collected after that
        // vector is complete. Adding to it later could move the strings and leave the pointers
        // dangling.
        for (std::string& argument : m_arguments)
            m_argv.push_back(argument.data());
        // Qt keeps using argc and argv for as long as the application exists, which is why they
        // are members and not locals.
        m_argc = int(m_argv.size());
        m_app = std::make_unique<CTestApp>(m_argc, m_argv.data());
        // This and the following settings have to be in place before InitInstance, which uses them
        // during start-up.
        m_app->SetProfileOverride(&m_profile);
        m_app->SetSplashTimer(m_splashTimer);
        m_app->duringStartUp = m_duringStartUp;
        m_app->realAboutBox = m_realAboutBox;
        // A socket under the test home keeps the start from handing over to a copy of the program
        // that is running on the same machine.
        m_app->SetInstanceServerPath(QString::fromStdString((m_home.Root() / "runtime" / "socket").string()));
        // All three templates get the same test classes. Which template was chosen therefore shows
        // in the document lists and not in the type of the document.
        for (auto which :
             {CQuillora4App::ScoreTemplate, CQuillora4App::MidiTemplate, CQuillora4App::ImageTemplate})
            m_app->SetTemplateClasses(
                which, [] { return std::make_unique<CTestDocument>(); }, [] { return new CChildFrame; },
                [] { return new CTestView; });
        return m_app->InitInstance();
    }
    // Several rounds, so that work queued while one round runs gets its turn as well.
    void Spin() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // Writes a file of four bytes and overwrites one of the same name. The content does not
    // matter, as the test document class stands in for the real ones.
    fs::path MakeFile(const std::string& name) {
        const fs::path path = m_home.Root() / name;
        std::ofstream(path) << "data";
        return path;
    }
    CMainFrame* Frame() const { return m_app->GetMainFrame(); }

    // Declared first, so it is made before the other members and destroyed after them.
    CTestHome m_home;
    fs::path m_program;
    // Belongs to the fixture and not to the application, so values written in one Start are there
    // for the next.
    CMemoryProfileStore m_profile;
    CScriptedAnswerer m_answerer;
    std::vector<std::string> m_opened;
    std::unique_ptr<CTestApp> m_app;
    // Not owned. While it is null, start-up shows no splash.
    ISplashTimer* m_splashTimer = nullptr;
    // Handed to the application by the next Start, so setting it after Start has no effect on the
    // running one.
    std::function<void(CTestApp&)> m_duringStartUp;
    bool m_realAboutBox = false;
    std::vector<std::string> m_arguments;
    std::vector<char*> m_argv;
    int m_argc = 0;
};

// Reads the command ids from the actions' data in button order and skips separators, so a check
// covers the order but not the grouping.
std::vector<uint32_t> ButtonIds(QToolBar* box) {
    std::vector<uint32_t> ids;
    for (QAction* action : box->actions())
        if (!action->isSeparator())
            ids.push_back(action->data().toUInt());
    return ids;
}

} // namespace

TEST_F(AppTest, FirstWindowOnAnEmptyProfile) {
    ASSERT_TRUE(Start());
    CMainFrame* frame = Frame();
    ASSERT_NE(frame, nullptr);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Without a stored rectangle the window fills the work area except for a strip of 54 pixels at
    // the left.
    EXPECT_EQ(frame->geometry(), area.adjusted(54, 0, 0, 0));
    EXPECT_EQ(frame->GetLayoutKind(), 0);
    // Lets the window's pending show and layout events run before visibility is checked.
    Spin();
    for (auto bar : {CMainFrame::MainBar, CMainFrame::NavigatorBar, CMainFrame::ZudBar})
        EXPECT_TRUE(frame->GetToolBox(bar)->isVisible()) << bar;
    for (auto bar : {CMainFrame::ImageBar, CMainFrame::PrintPreviewBar, CMainFrame::MiniConsoleBar})
        EXPECT_FALSE(frame->GetToolBox(bar)->isVisible()) << bar;
    EXPECT_TRUE(frame->statusBar()->isVisible());
    EXPECT_EQ(frame->toolBarArea(frame->GetToolBox(CMainFrame::NavigatorBar)), Qt::LeftToolBarArea);
    EXPECT_EQ(ButtonIds(frame->GetToolBox(CMainFrame::NavigatorBar)),
              (std::vector<uint32_t>{32914, 32867, 32863, 32853, 32819, 32818, 34109, 57600, 57651, 34103}));
    EXPECT_EQ(ButtonIds(frame->GetToolBox(CMainFrame::PrintPreviewBar)),
              (std::vector<uint32_t>{57607, 33207, 375, 32818, 33199}));
    // Only the number of buttons is checked for the main bar, so a swapped button would not fail
    // here.
    EXPECT_EQ(ButtonIds(frame->GetToolBox(CMainFrame::MainBar)).size(), 20u);
    EXPECT_EQ(ButtonIds(frame->GetToolBox(CMainFrame::ZudBar)).front(), 33186u);
    // Without a handler a command is disabled; Reset Tools and Palettes has one.
    frame->UpdateToolBoxes();
    EXPECT_TRUE(frame->GetAction(Command::Recognize)->isEnabled());
    EXPECT_TRUE(frame->GetAction(Command::ResetToolsAndPalettes)->isEnabled());
    // The scanner library starts at start-up (no device is looked for), which enables Acquire.
    EXPECT_TRUE(frame->GetAction(Command::Acquire)->isEnabled());

    // The screenshot, checked by structure: the tool boxes sit above and left of the document area.
    const QImage shot = frame->grab().toImage();
    const fs::path folder = fs::path(QUILLORA_BUILD_DIR) / "screenshots";
    fs::create_directories(folder);
    ASSERT_TRUE(shot.save(QString::fromStdString((folder / "main-window.png").string())));
    const QRect mdi = frame->GetMdiArea()->geometry();
    // QRect::bottom() is top + height - 1, so a bar that touches the document area still passes.
    EXPECT_LE(frame->GetToolBox(CMainFrame::MainBar)->geometry().bottom(), mdi.top());
    EXPECT_LE(frame->GetToolBox(CMainFrame::NavigatorBar)->geometry().right(), mdi.left());
    EXPECT_GE(frame->statusBar()->geometry().top(), mdi.bottom());
}

TEST_F(AppTest, ToolBoxButtonsShowTheProgramsOwnPictures) {
    // The rule for file names: lower case, each run of other characters becomes one hyphen, and
    // none is left at the ends. " / " turns into a single hyphen, and "///" leaves nothing.
    const std::pair<std::string, std::string> names[] = {{"Black / White Toggle", "black-white-toggle"},
                                                         {"Convert to B/W", "convert-to-b-w"},
                                                         {"  Voice 3 ", "voice-3"},
                                                         {"VST plugin editor", "vst-plugin-editor"},
                                                         {"///", ""}};
    for (const auto& [name, file] : names)
        EXPECT_EQ(CommandIconFileName(name), file) << name;

    ASSERT_TRUE(Start());
    CMainFrame* frame = Frame();
    for (auto bar : {CMainFrame::MainBar, CMainFrame::ZudBar, CMainFrame::ImageBar, CMainFrame::NavigatorBar,
                     CMainFrame::PrintPreviewBar}) {
        for (QAction* action : frame->GetToolBox(bar)->actions()) {
            if (action->isSeparator())
                continue;
            // Qt derives iconText from the menu text without the ampersand and the trailing dots,
            // so it can serve as the picture's name where text() could not.
            const std::string name = action->iconText().toStdString();
            EXPECT_TRUE(HasCommandPicture(name)) << bar << " " << name;
            EXPECT_FALSE(action->icon().isNull()) << name;
        }
    }
    for (const char* name : {"Voice 1", "Voice 4", "Voices Shown", "Voices Hidden"})
        EXPECT_TRUE(HasCommandPicture(name)) << name;
    // A picture is drawn, not blank: the Save picture holds ink at 24 pixels and scales to the Navigator's
    // size.
    const QImage save = CommandIcon("Save").pixmap(24, 24).toImage();
    // An assertion, because the loop reads 24 by 24 pixels, and a scaled screen could deliver
    // another size.
    ASSERT_EQ(save.size(), QSize(24, 24));
    int inked = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x)
            inked += qAlpha(save.pixel(x, y)) > 128 ? 1 : 0;
    EXPECT_GT(inked, 100);
    EXPECT_FALSE(CommandIcon("Save").pixmap(41, 46).isNull());
    // A command without a picture falls back to its initials.
    EXPECT_FALSE(HasCommandPicture("No Such Command"));
    EXPECT_FALSE(HasCommandPicture("///"));
    EXPECT_FALSE(CommandIcon("No Such Command").isNull());

    // A sheet of every picture at both sizes, written under the build folder to be looked at.
    const QStringList files = QDir(":/icons").entryList({"*.svg"}, QDir::Files, QDir::Name);
    ASSERT_GE(files.size(), 50);
    const int columns = 10;
    // Rows are rounded up: 53 files would need (53 + 9) / 10 = 6 rows, which makes the sheet 336
    // pixels high.
    QImage sheet(columns * 80, int((files.size() + columns - 1) / columns) * 56, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    for (int i = 0; i < files.size(); ++i) {
        // Removes the four characters of ".svg".
        const std::string name = files[i].chopped(4).toStdString();
        const QIcon icon = CommandIcon(name);
        // Each cell is 80 by 56 pixels. The large picture begins 4 pixels in; the small one begins
        // at 4 + 52 = 56 and ends at 80, and its 12 pixels of drop centre it beside the 48-pixel
        // picture.
        const QPoint at((i % columns) * 80 + 4, (i / columns) * 56 + 4);
        painter.drawPixmap(at, icon.pixmap(48, 48));
        painter.drawPixmap(at + QPoint(52, 12), icon.pixmap(24, 24));
    }
    // Ends the painting before the image is saved, so that the file holds the finished sheet.
    painter.end();
    const fs::path folder = fs::path(QUILLORA_BUILD_DIR) / "screenshots";
    fs::create_directories(folder);
    EXPECT_TRUE(sheet.save(QString::fromStdString((folder / "tool-pictures.png").string())));
}

TEST_F(AppTest, StartUpRecordsTheClassifierDataFolder) {
    // Sets another folder first, so the check can pass only if start-up itself records the right
    // one.
    sagacor::Initialize("elsewhere");
    ASSERT_TRUE(Start());
    EXPECT_EQ(sagacor::GetDataFolder(), m_program.string() + "/sagacor/");
}

TEST_F(AppTest, RunCounterCongratulatesAtAThousand) {
    ASSERT_TRUE(Start()); // a first run
    EXPECT_EQ(m_app->aboutBoxes, 1);
    // The key is 146 in hexadecimal. With 999 stored, the next start is the thousandth.
    m_profile.WriteInt("Settings", "92", 999); // setting 146
    ASSERT_TRUE(Start());
    // The thousandth run shows the about box as well as the message. The count is 1 and not 2
    // because Start made a new application object.
    EXPECT_EQ(m_app->aboutBoxes, 1);
    EXPECT_EQ(m_answerer.asked.back().text, "1000!\nCongratulations!");
    m_answerer.asked.clear();
    // Run 1001 is an ordinary one again: no box and no message, which also shows that the count
    // was saved.
    ASSERT_TRUE(Start());
    EXPECT_EQ(m_app->aboutBoxes, 0);
    EXPECT_TRUE(m_answerer.asked.empty());
}

TEST_F(AppTest, StartUpAboutBoxClosesItselfAndHelpOpensTheAboutBoxAndTheManual) {
    // The first run's box is the one that closes itself.
    m_realAboutBox = true;
    ASSERT_TRUE(Start());
    ASSERT_EQ(m_answerer.asked.size(), 1u);
    EXPECT_EQ(m_answerer.asked[0].caption, "About Quillora Z5 Keys Vuvozav");
    // checkState tells whether the box closes itself: 1 for the start-up box, 0 for the one from
    // the Help menu below.
    EXPECT_EQ(m_answerer.asked[0].checkState, 1);
    // Help > About: the same box without the timer.
    m_answerer.asked.clear();
    Frame()->GetAction(Command::About)->trigger();
    ASSERT_EQ(m_answerer.asked.size(), 1u);
    EXPECT_EQ(m_answerer.asked[0].caption, "About Quillora Z5 Keys Vuvozav");
    EXPECT_EQ(m_answerer.asked[0].checkState, 0);
    // Help > Using Quillora Z5 without the manual says where it belongs; with it, the manual opens.
    m_answerer.asked.clear();
    Frame()->GetAction(Command::UsingQuillora)->trigger();
    ASSERT_EQ(m_answerer.asked.size(), 1u);
    // Only the beginning of the message is compared; searching backwards from position 0 finds a
    // match at the start alone.
    EXPECT_EQ(m_answerer.asked[0].text.rfind("Manual not found in " + m_program.string() + " directory.", 0),
              0u);
    EXPECT_TRUE(m_opened.empty());
    // The file only has to exist, since the opener records the path and nothing reads the content.
    std::ofstream(m_program / "Using_Quillora_Z5.pdf") << "%PDF";
    Frame()->GetAction(Command::UsingQuillora)->trigger();
    // Comparing the whole list also shows that the first try, without the manual, opened nothing.
    EXPECT_EQ(m_opened, std::vector<std::string>{(m_program / "Using_Quillora_Z5.pdf").string()});
    // Help > Download: the dialog, and OK opens the maker's site.
    m_answerer.asked.clear();
    Frame()->GetAction(Command::DownloadManual)->trigger();
    ASSERT_EQ(m_answerer.asked.size(), 1u);
    EXPECT_EQ(m_answerer.asked[0].caption, "Download complete user manual");
    EXPECT_EQ(m_opened.back(), "https://quillora.org/");
}

TEST_F(AppTest, SamplePagesAreCopiedWhenMissing) {
    fs::create_directories(m_program / "samples");
    // Three cases follow: page 1 is missing at the target and gets copied, page 2 is there with
    // other content and is left alone, and page 3 is not among the program's samples and must not
    // appear.
    std::ofstream(m_program / "samples" / "Sample Page 1.tif") << "page one";
    std::ofstream(m_program / "samples" / "Sample Page 2.tif") << "page two";
    const fs::path target = m_home.Home() / "Documents" / "Quillora Sample Files";
    fs::create_directories(target);
    std::ofstream(target / "Sample Page 2.tif") << "the user's own";
    ASSERT_TRUE(Start());
    std::ifstream one(target / "Sample Page 1.tif");
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(one)), std::istreambuf_iterator<char>()),
              "page one");
    std::ifstream two(target / "Sample Page 2.tif");
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(two)), std::istreambuf_iterator<char>()),
              "the user's own");
    EXPECT_FALSE(fs::exists(target / "Sample Page 3.tif"));
    EXPECT_EQ(std::distance(fs::directory_iterator(target), fs::directory_iterator()),
              2); // no temporary left
    // Start-up also records the program's own path in the profile.
    EXPECT_EQ(m_profile.GetString("QLLite", "Run", ""),
              QCoreApplication::applicationFilePath().toStdString());
}

// Start-up registers score files with the user's desktop: the entry opens them with this program, a second
// start writes nothing, and with preference 71 off nothing is written.
TEST_F(AppTest, StartUpRegistersScoreFilesWithTheDesktop) {
    fs::create_directories(m_program / "desktop");
    std::ofstream(m_program / "desktop" / "quillora.svg") << "<svg xmlns=\"http://www.w3.org/2000/svg\"/>";
    const fs::path data = m_home.Root() / "data";
    const fs::path files[] = {data / "applications" / "quillora.desktop",
                              data / "mime" / "packages" / "quillora.xml",
                              data / "icons" / "hicolor" / "scalable" / "apps" / "quillora.svg"};
    ASSERT_TRUE(Start());
    for (const fs::path& file : files)
        ASSERT_TRUE(fs::is_regular_file(file)) << file;
    std::ifstream entry(files[0]);
    const std::string text((std::istreambuf_iterator<char>(entry)), std::istreambuf_iterator<char>());
    // Searches for the whole line with its line breaks, so that a longer or partly equal entry
    // does not match. %f is the desktop entry format's placeholder for one file.
    EXPECT_NE(text.find("\nExec=" + QCoreApplication::applicationFilePath().toStdString() + " %f\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\nMimeType=application/x-zud;\n"), std::string::npos);

    // Dated back a whole day, so a rewrite shows in the time stamp however coarse the file
    // system's clock is.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24);
    for (const fs::path& file : files)
        fs::last_write_time(file, old);
    ASSERT_TRUE(Start());
    for (const fs::path& file : files)
        EXPECT_EQ(fs::last_write_time(file), old) << file;

    // Ends the running application before its registered files are taken away.
    m_app.reset();
    // Removes what the earlier starts wrote, so anything found at the end comes from the last
    // start.
    for (const char* folder : {"applications", "mime", "icons"})
        fs::remove_all(data / folder);
    m_profile.WriteInt(CPropertyItem::kProfileSection, CPropertyItem::GetProfileName(71), 0);
    ASSERT_TRUE(Start());
    for (const char* folder : {"applications", "mime", "icons"})
        EXPECT_FALSE(fs::exists(data / folder)) << folder;
}

TEST_F(AppTest, MusicFontCheck) {
    ASSERT_TRUE(Start());
    EXPECT_EQ(m_app->GetMusicFontFace(), "Velmor11");
    EXPECT_TRUE(m_answerer.asked.empty());
    fs::remove(m_program / "fonts" / "Velmor11.ttf");
    std::ofstream(m_program / "fonts" / "Velmor09.ttf") << "font";
    // Start-up still succeeds with the older font: it takes that face and warns about it.
    ASSERT_TRUE(Start());
    EXPECT_EQ(m_app->GetMusicFontFace(), "Velmor09");
    ASSERT_FALSE(m_answerer.asked.empty());
    // The list was empty after the first start, so the first entry is the second start's first
    // question.
    EXPECT_EQ(m_answerer.asked[0].text.rfind("Incorrect Velmor font version", 0), 0u);
}

// Show Task Window (Ctrl+W) opens the task window; a document opened from elsewhere while it is open closes
// it, and its buttons follow what the main window takes: the recent score's row once there is one.
TEST_F(AppTest, TheTaskWindowClosesWhenADocumentOpens) {
    ASSERT_TRUE(Start());
    Spin();
    QAction* show = Frame()->GetAction(Command::ShowTaskWindow);
    EXPECT_EQ(show->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_W));
    Frame()->UpdateAction(show);
    // An assertion, because Qt ignores trigger() on a disabled action and the rest of the test
    // would then check nothing.
    ASSERT_TRUE(show->isEnabled());
    // The real modal window: while it runs, a document opens.
    SetUiAnswerer(nullptr);
    const fs::path file = MakeFile("opened.zud");
    // Starts as false, so the test fails if the timer's code does not run while the window is
    // open.
    bool wasOpen = false;
    std::vector<int> shown;
    CDocument* opened = nullptr;
    // The trigger below returns only when the window closes, so this has to be queued beforehand.
    // It then runs inside the window's own event loop, where the local variables it refers to are
    // still alive.
    QTimer::singleShot(0, [&] {
        CTaskDlg* dialog = CTaskDlg::GetOpen();
        wasOpen = dialog != nullptr && dialog->isVisible();
        for (int id = 100; id <= 107; ++id)
            if (dialog != nullptr && dialog->GetButton(id)->isVisible())
                shown.push_back(id);
        // Opening the document is what closes the window and lets the trigger below return.
        opened = m_app->OpenDocumentFile(file.string());
    });
    // A window that stayed open would hold the test: it is closed after a while, and the checks then fail.
    QTimer::singleShot(5000, [] {
        if (CTaskDlg* dialog = CTaskDlg::GetOpen())
            dialog->reject();
    });
    show->trigger();
    // Put back before the checks, so that later questions are scripted again and do not wait for a
    // user.
    SetUiAnswerer(&m_answerer);
    EXPECT_TRUE(wasOpen);
    // Of the eight ids looked at, 100 and 106 are not visible.
    EXPECT_EQ(shown, (std::vector<int>{101, 102, 103, 104, 105, 107}));
    EXPECT_NE(opened, nullptr);
    EXPECT_EQ(CTaskDlg::GetOpen(), nullptr);

    // The scripted user's choice of MIDI to ZUD posts its command, New ZUD file posts File > New.
    m_app->SetSettingString(265, file.string());
    m_answerer.asked.clear();
    // Each answer is button 1 together with the text of the chosen row. The two ShowTaskWindow
    // commands below take them in this order.
    m_answerer.answers = {SUiAnswer{1, 0, {}, 0, {}, "MIDI to ZUD"},
                          SUiAnswer{1, 0, {}, 0, {}, "New ZUD file"}};
    // The list of posted commands keeps growing, so its length is noted here and only the tail is
    // compared.
    const size_t before = Frame()->GetPostedCommands().size();
    Frame()->RouteCommand(Command::ShowTaskWindow);
    Frame()->RouteCommand(Command::ShowTaskWindow);
    ASSERT_EQ(m_answerer.asked.size(), 2u);
    EXPECT_EQ(m_answerer.asked[0].filters.front(), "Recent score");
    EXPECT_EQ(std::vector<uint32_t>(Frame()->GetPostedCommands().begin() + long(before),
                                    Frame()->GetPostedCommands().end()),
              (std::vector<uint32_t>{Command::TaskOpenMidi, Command::FileNew}));
}

TEST_F(AppTest, QuickReferencePromptAndCommandLineSwitches) {
    // 6 is Yes and 1 is the ticked check box.
    m_answerer.answers = {{6, 1, {}}};
    ASSERT_TRUE(Start());
    // Read before Spin, so the list holds only what InitInstance posted.
    EXPECT_EQ(Frame()->GetPostedCommands(),
              (std::vector<uint32_t>{Command::ShowTaskWindow, Command::QuickReferencePrompt}));
    Spin();
    // The task window comes first (the scripted user closes it without a choice), then the prompt.
    ASSERT_EQ(m_answerer.asked.size(), 2u);
    EXPECT_EQ(m_answerer.asked[0].caption, "Quillora Task Window");
    EXPECT_EQ(m_answerer.asked[1].caption, "Quick Reference Guide");
    EXPECT_FALSE(m_app->GetSettingBool(82)); // ticked
    // No guide is installed in the program folder: Yes opens the one on the web site.
    EXPECT_EQ(Frame()->GetPostedCommands().back(), Command::OnlineQuickReference);
    // The command posted by the answer still has to run before the opener is called.
    Spin();
    EXPECT_EQ(m_opened, std::vector<std::string>{"https://quillora.org/quick-reference"});

    // A lone switch takes the place of the task window and the quick reference prompt.
    ASSERT_TRUE(Start({"-r"}));
    EXPECT_EQ(Frame()->GetPostedCommands(), std::vector<uint32_t>{Command::Recognize});
    ASSERT_TRUE(Start({"-s"}));
    EXPECT_EQ(Frame()->GetPostedCommands(), std::vector<uint32_t>{Command::Acquire});
    ASSERT_TRUE(Start({"-R"})); // not a switch: an unknown option
    EXPECT_EQ(Frame()->GetPostedCommands().back(), Command::QuickReferencePrompt);
    const fs::path file = MakeFile("x.zud");
    ASSERT_TRUE(Start({"-r", file.string()})); // "-r" followed by more: the file is opened
    EXPECT_EQ(m_app->GetTemplate(CQuillora4App::ScoreTemplate)->GetDocuments().size(), 1u);
    EXPECT_EQ(Frame()->GetPostedCommands().back(), Command::QuickReferencePrompt);
}

TEST_F(AppTest, CommandLineFileThatCannotBeOpenedFailsStartUp) {
    // A folder with a score's extension exists and matches a template by name, yet it cannot be
    // opened as a file.
    fs::create_directories(m_home.Root() / "folder.zud");
    EXPECT_FALSE(Start({(m_home.Root() / "folder.zud").string()}));
    ASSERT_FALSE(m_answerer.asked.empty());
    EXPECT_NE(m_answerer.asked.back().text.find("folder.zud"), std::string::npos);
}

TEST_F(AppTest, SecondStartHandsOverToTheFirst) {
    ASSERT_TRUE(Start());
    // The same path that Start gave to the first instance.
    const QString server = QString::fromStdString((m_home.Root() / "runtime" / "socket").string());
    const fs::path file = MakeFile("handed.zud");
    CSingleInstance second(server);
    // The file name is sent in quotes; the receiving side has to remove them before it opens the
    // file.
    ASSERT_TRUE(second.HandOver({"\"" + QString::fromStdString(file.string()) + "\""}));
    // Both ends live in this one process, so the event loop has to run for the first instance to
    // accept and read the message.
    QTest::qWait(100);
    Spin();
    // A reference to the template's live list, so the size checked at the end of the test includes
    // documents opened after this point.
    const auto& documents = m_app->GetTemplate(CQuillora4App::ScoreTemplate)->GetDocuments();
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_EQ(documents[0]->GetPathName(), file.string()); // without the quotes

    ASSERT_TRUE(second.HandOver({"-r"}));
    QTest::qWait(100);
    Spin();
    EXPECT_EQ(Frame()->GetPostedCommands().back(), Command::Recognize);
    // Options other than the switches are ignored; a message past the bound is dropped whole.
    const size_t posted = Frame()->GetPostedCommands().size();
    ASSERT_TRUE(second.HandOver({"--exec=rm", "-R"}));
    QLocalSocket big;
    big.connectToServer(server);
    ASSERT_TRUE(big.waitForConnected(1000));
    // Ten bytes over the bound, so the whole message has to be dropped.
    big.write(QByteArray(CSingleInstance::kMaxMessageBytes + 10, 'a'));
    big.flush();
    big.disconnectFromServer();
    QTest::qWait(200);
    Spin();
    // An unchanged count shows that neither the unknown options nor the oversized message caused a
    // command.
    EXPECT_EQ(Frame()->GetPostedCommands().size(), posted);
    // The handed-over file and the new document of the Recognize command.
    EXPECT_EQ(documents.size(), 2u);
}

TEST_F(AppTest, StaleSocketDoesNotStopTheNextStart) {
    const fs::path socket = m_home.Root() / "runtime" / "socket";
    // An ordinary file stands where the socket belongs. Start-up has to clear it away before it
    // can listen there.
    std::ofstream(socket) << "left by a killed instance";
    ASSERT_TRUE(Start());
    QLocalSocket probe;
    probe.connectToServer(QString::fromStdString(socket.string()));
    // A plain file would refuse the connection, so success means that the new instance is
    // listening.
    EXPECT_TRUE(probe.waitForConnected(1000));
}

TEST_F(AppTest, OpeningByName) {
    ASSERT_TRUE(Start());
    CDocument* open = nullptr;
    // None of these paths exists, so the template is picked from the extension alone, with upper
    // and lower case treated alike.
    EXPECT_EQ(m_app->FindTemplateForFile("/a/b.ZUD", open), m_app->GetTemplate(CQuillora4App::ScoreTemplate));
    EXPECT_EQ(m_app->FindTemplateForFile("/a/b.MIDI", open), m_app->GetTemplate(CQuillora4App::MidiTemplate));
    EXPECT_EQ(m_app->FindTemplateForFile("/a/b.PDF", open), m_app->GetTemplate(CQuillora4App::ImageTemplate));
    EXPECT_EQ(m_app->FindTemplateForFile("/a/b.nif", open), m_app->GetTemplate(CQuillora4App::ScoreTemplate));
    EXPECT_EQ(m_app->FindTemplateForFile("/a/b.xml", open), m_app->GetTemplate(CQuillora4App::ScoreTemplate));

    const fs::path file = MakeFile("song.zud");
    CDocument* document = m_app->OpenDocumentFile(file.string());
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(m_app->GetRecentFileList().GetFiles().front(), file.string());
    // Another spelling of the same path: the open, unmodified document gets a second window, ":2".
    fs::create_symlink(file, m_home.Root() / "link.zud");
    const std::string dotted = (m_home.Root() / "." / "song.zud").string();
    EXPECT_EQ(m_app->OpenDocumentFile(dotted), document);
    EXPECT_EQ(m_app->OpenDocumentFile((m_home.Root() / "link.zud").string()), document);
    // One window from the first opening and one each for the dotted path and the link. All three
    // lead to one document because they name the same file.
    ASSERT_EQ(document->GetViews().size(), 3u);
    EXPECT_EQ(document->GetViews()[1]->GetParentFrame()->windowTitle(), "song.zud:2");
    // A path that differs only in case is another file.
    std::ofstream(m_home.Root() / "SONG.zud") << "data";
    CDocument* other = m_app->OpenDocumentFile((m_home.Root() / "SONG.zud").string());
    EXPECT_NE(other, document);

    // Open and modified: message 26; No activates it, Yes reloads it.
    document->SetModifiedFlag(true);
    // 7 is No: the document stays as it is, and no further window is added.
    m_answerer.answers = {{7, 0, {}}};
    EXPECT_EQ(m_app->OpenDocumentFile(file.string()), document);
    EXPECT_EQ(document->GetViews().size(), 3u);
    EXPECT_NE(m_answerer.asked.back().text.find("has been modified since last saving"), std::string::npos);
    m_answerer.answers = {{6, 0, {}}};
    // Yes closes the old document, so the earlier pointer is not used after this call. The check
    // looks at the opens count and not at the address, because a new object may be placed where
    // the old one was.
    CDocument* reloaded = m_app->OpenDocumentFile(file.string());
    ASSERT_NE(reloaded, nullptr);
    EXPECT_EQ(static_cast<CTestDocument*>(reloaded)->opens, 1);
    // Still two: the reloaded song.zud and SONG.zud.
    EXPECT_EQ(m_app->GetTemplate(CQuillora4App::ScoreTemplate)->GetDocuments().size(), 2u);
    EXPECT_FALSE(reloaded->IsModified());
}

TEST_F(AppTest, TemplatesWithoutClassesAndBadFilesFailCleanly) {
    ASSERT_TRUE(Start());
    // A template without factories, the state of a document kind that the program cannot make. It
    // has to say so and add nothing to its list.
    CMultiDocTemplate bare(129, nullptr, nullptr, nullptr);
    const fs::path file = MakeFile("any.zud");
    EXPECT_EQ(bare.OpenDocumentFile(file.string()), nullptr);
    EXPECT_EQ(m_answerer.asked.back().text, "This kind of document is not available yet.");
    EXPECT_TRUE(bare.GetDocuments().empty());
    // Opening a pipe for reading blocks until something writes to it, so the program has to look
    // at the kind of file before it opens it.
    ASSERT_EQ(::mkfifo((m_home.Root() / "pipe.zud").c_str(), 0600), 0);
    EXPECT_EQ(m_app->OpenDocumentFile((m_home.Root() / "pipe.zud").string()), nullptr); // never hangs
    EXPECT_EQ(m_app->OpenDocumentFile((m_home.Root() / "missing.zud").string()), nullptr);
    EXPECT_TRUE(m_app->GetTemplate(CQuillora4App::ScoreTemplate)->GetDocuments().empty());
}

TEST_F(AppTest, ClosingAModifiedDocumentAsksToSave) {
    ASSERT_TRUE(Start());
    // An empty name makes a new document. It has no path yet, so answering Yes on closing leads to
    // the name chooser.
    auto* document = static_cast<CTestDocument*>(m_app->OpenDocumentFile(""));
    ASSERT_NE(document, nullptr);
    document->SetModifiedFlag(true);
    CChildFrame* frame = document->GetViews().front()->GetParentFrame();
    m_answerer.answers = {{2, 0, {}}}; // Cancel: stays open
    EXPECT_FALSE(frame->close());
    // Two answers for two questions: 6 is Yes to saving, and 2 cancels the name chooser.
    // Cancelling there cancels the closing as well.
    m_answerer.answers = {{6, 0, {}}, {2, 0, {}}}; // Yes, then the name chooser is cancelled: stays open
    EXPECT_FALSE(frame->close());
    EXPECT_TRUE(document->saved.empty());
    document->saveSucceeds = false;
    m_answerer.answers = {{6, 0, {}}, {1, 0, (m_home.Root() / "named.zud").string()}}; // the save fails
    EXPECT_FALSE(frame->close());
    // The save was tried once, but as it failed the document stays open and modified, and nothing
    // is lost.
    EXPECT_EQ(document->saved.size(), 1u);
    EXPECT_TRUE(document->IsModified());
    document->saveSucceeds = true;
    m_answerer.answers = {{6, 0, {}}, {1, 0, (m_home.Root() / "named.zud").string()}};
    // A successful close also ends the document, so the pointer must not be used afterwards. Only
    // the template's list is checked.
    EXPECT_TRUE(frame->close());
    EXPECT_TRUE(m_app->GetTemplate(CQuillora4App::ScoreTemplate)->GetDocuments().empty());
}

TEST_F(AppTest, DockLayoutsFollowTheActiveWindow) {
    ASSERT_TRUE(Start());
    CMainFrame* frame = Frame();
    QToolBar* navigator = frame->GetToolBox(CMainFrame::NavigatorBar);
    frame->SetViewKind(1, true);
    // Layout numbers are not view kinds: a score view of kind 1 first gets layout 5, the one with
    // the compact console.
    EXPECT_EQ(frame->GetLayoutKind(), 5);
    EXPECT_TRUE(frame->IsMiniConsoleCompact());
    frame->SwitchDockLayout(4, false); // print preview
    frame->SetViewKind(1, true);       // a score view activated during print preview
    // Activating a view does not end print preview. Layout 4 stays until SwitchDockLayout leaves
    // it.
    EXPECT_EQ(frame->GetLayoutKind(), 4);
    Spin();
    EXPECT_TRUE(frame->GetToolBox(CMainFrame::PrintPreviewBar)->isVisible());
    frame->SwitchDockLayout(1, true); // leaving print preview
    Spin();
    EXPECT_EQ(frame->GetLayoutKind(), 1);
    EXPECT_FALSE(frame->GetToolBox(CMainFrame::PrintPreviewBar)->isVisible());
    EXPECT_TRUE(frame->GetToolBox(CMainFrame::MiniConsoleBar)->isVisible());

    // A tool box moved while a MIDI view is active changes only the MIDI arrangement.
    frame->SetViewKind(2, true);
    // Adding a tool bar that is already in the window moves it, which stands for a user dragging
    // it.
    frame->addToolBar(Qt::RightToolBarArea, navigator);
    // Changing the view kind puts away the MIDI arrangement with the moved bar and brings back the
    // score's, where the bar is still at the left.
    frame->SetViewKind(1, true);
    EXPECT_EQ(frame->toolBarArea(navigator), Qt::LeftToolBarArea);
    frame->SetViewKind(2, true);
    EXPECT_EQ(frame->toolBarArea(navigator), Qt::RightToolBarArea);

    // Closing the last document window returns to arrangement 0.
    CDocument* document = m_app->OpenDocumentFile(MakeFile("a.zud").string());
    ASSERT_NE(document, nullptr);
    frame->SetViewKind(1, true);
    // This is the document's only window, so closing it leaves the main window without any.
    document->GetViews().front()->GetParentFrame()->close();
    Spin();
    EXPECT_EQ(frame->GetLayoutKind(), 0);
}

TEST_F(AppTest, ResetCommandsAndVoiceButtons) {
    ASSERT_TRUE(Start());
    CMainFrame* frame = Frame();
    QToolBar* navigator = frame->GetToolBox(CMainFrame::NavigatorBar);
    // Both the window and a tool box are moved away first, so that the scope of each of the two
    // reset commands can be seen.
    frame->setGeometry(300, 200, 700, 500);
    frame->addToolBar(Qt::RightToolBarArea, navigator);
    EXPECT_TRUE(frame->RouteCommand(Command::ResetWindow));
    EXPECT_EQ(frame->geometry(), CMainFrame::GetDefaultRect());
    EXPECT_EQ(frame->toolBarArea(navigator), Qt::RightToolBarArea); // the window only
    EXPECT_TRUE(frame->RouteCommand(Command::ResetToolsAndPalettes));
    EXPECT_EQ(frame->toolBarArea(navigator), Qt::LeftToolBarArea);
    CCmdUI acquire; // greyed while the scanner library has not started
    // Start-up had set this flag, so it is taken away to reach the disabled state.
    m_app->ClearModeFlag(CQuillora4App::ModeScannerPresent);
    // True means that the command was answered. A greyed command is still handled, and it gives
    // its reason.
    EXPECT_TRUE(frame->RouteUpdate(Command::Acquire, acquire));
    EXPECT_FALSE(acquire.enabled);
    EXPECT_EQ(acquire.reason, "The scanner library (SANE) could not be started");

    frame->SetVoiceButtons(3, false);
    EXPECT_EQ(frame->GetVoiceButtonVoice(), 3);
    EXPECT_FALSE(frame->GetVoiceButtonShown());
    Spin();
    EXPECT_FALSE(frame->GetVoiceColorButtonRect().isEmpty());
}

TEST_F(AppTest, ProgramPreferencesFromTheWindowMenu) {
    ASSERT_TRUE(Start());
    QAction* preferences = Frame()->GetAction(Command::ProgramPreferences);
    QMenu* window = nullptr;
    // Finds the menu by what it contains and not by its caption, so renaming the menu does not
    // break the test.
    for (QAction* action : Frame()->menuBar()->actions())
        if (action->menu() != nullptr && action->menu()->actions().contains(preferences))
            window = action->menu();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->actions().contains(Frame()->GetAction(Command::ResetWindow)));
    // Sent by hand in place of a real opening, since that is when the menu brings its rows up to
    // date.
    emit window->aboutToShow();
    EXPECT_TRUE(preferences->isEnabled());
    EXPECT_EQ(preferences->text(), "Program Preferences");
    // The dialog is asked through the modal seam; OK applies the values as they stand.
    m_answerer.asked.clear();
    preferences->trigger();
    ASSERT_EQ(m_answerer.asked.size(), 1u);
    EXPECT_EQ(m_answerer.asked[0].kind, SUiQuestion::PropertiesDialog);
    EXPECT_EQ(m_answerer.asked[0].caption, "Program Preferences");
    // The text of the question is the page that the dialog opens on: the first one when no start
    // page is given.
    EXPECT_EQ(m_answerer.asked[0].text, "User Interface");
    // With a start page the dialog opens there.
    EXPECT_EQ(m_app->OnProgramPreferences(47202), 1);
    EXPECT_EQ(m_answerer.asked.back().text, "ZUD-PDF");

    // Instrument Settings sits beside it and opens the instrument settings dialog on the MIDI devices.
    QAction* instruments = Frame()->GetAction(Command::InstrumentSettings);
    EXPECT_TRUE(window->actions().contains(instruments));
    instruments->trigger();
    EXPECT_EQ(m_answerer.asked.back().caption, "Instrument Settings");
}

TEST_F(AppTest, MenusAskTheRouteBeforeOpeningAndDropsOpenFiles) {
    ASSERT_TRUE(Start());
    QMenu* view = nullptr;
    for (QAction* action : Frame()->menuBar()->actions())
        if (action->menu() != nullptr &&
            action->menu()->actions().contains(Frame()->GetAction(Command::SplitVertical)))
            view = action->menu();
    ASSERT_NE(view, nullptr);
    emit view->aboutToShow();
    EXPECT_FALSE(Frame()->GetAction(Command::SplitVertical)->isEnabled()); // no score window
    // Emits the signal that a drop of files would cause, with no mouse action involved.
    emit Frame()->FilesDropped({QString::fromStdString(MakeFile("dropped.zud").string())});
    EXPECT_EQ(m_app->GetTemplate(CQuillora4App::ScoreTemplate)->GetDocuments().size(), 1u);
}

TEST_F(AppTest, WindowRectangleIsStoredOnCloseAndRestoredClipped) {
    ASSERT_TRUE(Start());
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // QRect::right() is the last pixel inside, so starting 399 to the left of it keeps 400 of the
    // 800 pixels on the screen.
    Frame()->setGeometry(area.right() - 399, area.top() + 20, 800, 500); // reaches past the right edge
    // Taken before closing, for comparison with the rectangle that closing stores.
    const QRect frame = Frame()->frameGeometry();
    Frame()->close();
    SNamedRect stored;
    ASSERT_TRUE(GetNamedRect(NamedSetting::MainWindowRect, stored));
    // The stored right and bottom are left + width and top + height, one more than QRect::right()
    // and bottom() would give.
    EXPECT_EQ(stored, (SNamedRect{frame.left(), frame.top(), frame.left() + frame.width(),
                                  frame.top() + frame.height()}));
    ASSERT_TRUE(Start());
    // Clipping keeps the left edge and makes the window narrower; it does not push the window back
    // onto the screen.
    EXPECT_EQ(Frame()->frameGeometry().left(), frame.left());
    EXPECT_EQ(Frame()->frameGeometry().right(), area.right()); // cut at the work area's edge
    Frame()->showMaximized();
    Frame()->close();
    SNamedRect kept;
    GetNamedRect(NamedSetting::MainWindowRect, kept);
    EXPECT_EQ(kept, stored); // a maximised window keeps the stored rectangle
}

TEST_F(AppTest, ExceptionInAnEventHandlerShowsMessage1176) {
    ASSERT_TRUE(Start());
    Spin(); // the start-up prompts
    m_answerer.asked.clear();
    CThrowing target;
    // Qt takes ownership of a posted event, so it is created with new and not deleted here. Spin
    // delivers it while target still exists.
    QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
    Spin();
    ASSERT_EQ(m_answerer.asked.size(), 1u);
    EXPECT_EQ(m_answerer.asked[0].text.rfind("A critical error has occurred.", 0), 0u);
    // As in Windows message boxes, these bits of the style choose the icon, and 0x10 is the error
    // icon.
    EXPECT_EQ(m_answerer.asked[0].style & 0xF0u, 0x10u);
}

TEST_F(AppTest, ModeFlagsAndOnlyDefinedBits) {
    ASSERT_TRUE(Start());
    EXPECT_TRUE(m_app->TestModeFlag(CQuillora4App::ModeScannerPresent)); // the scanner library started
    // Start-up may leave this flag set, so it is removed to make the exact values below
    // predictable.
    m_app->ClearModeFlag(CQuillora4App::ModeScannerPresent);
    m_app->SetModeFlag(CQuillora4App::ModeRecognize | CQuillora4App::ModeMidiInput);
    m_app->ClearModeFlag(0x8); // no mode uses it
    // 0x40000 for MIDI input plus 0x1 for Recognize. Clearing a bit that was not set changes
    // nothing.
    EXPECT_EQ(m_app->GetModeFlags(), 0x40001u);
    m_app->ClearModeFlag(CQuillora4App::ModeRecognize);
    EXPECT_EQ(m_app->GetModeFlags(), 0x40000u);

    // The status bar's page and position panes tell the Go To dialog which of them asked: 2 or 3 in the
    // two-bit field, the other bits untouched.
    CQLStatusBar* bar = Frame()->GetStatusBar();
    QTest::mouseClick(bar->GetPane(2), Qt::LeftButton);
    // The field is bits 8 and 9: pane 2 writes 3, which adds 0x300 to the 0x40000 that was there.
    EXPECT_EQ(m_app->GetModeFlags(), 0x40300u);
    QTest::mouseClick(bar->GetPane(1), Qt::LeftButton);
    // 3 becomes 2, so the field is emptied before it is written. Merely adding the bits of 2 would
    // have left 3.
    EXPECT_EQ(m_app->GetModeFlags(), 0x40200u);
    EXPECT_EQ(Frame()->GetPostedCommands().back(), 32876u);
}

TEST(ProgramEndToEnd, SecondProcessHandsOverAndEnds) {
    // This test uses no fixture and makes no application object here; the two child processes take
    // their settings from the environment and the files below.
    CTestHome home;
    const fs::path program = home.Root() / "program";
    fs::create_directories(program / "fonts");
    std::ofstream(program / "fonts" / "Velmor11.ttf") << "font";
    // A profile that asks nothing at start.
    fs::create_directories(home.Root() / "config" / "Brenhold");
    // The keys are ids in hexadecimal: 82 is the quick reference prompt, switched off, 67 is a
    // preference, and 146 is the run counter. At 5 the start is neither the first nor the
    // thousandth, so no box appears.
    std::ofstream(home.Root() / "config" / "Brenhold" / "Quillora.ini") << "[Settings]\n52=0\n43=0\n92=5\n";
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // SetProgramFolder reaches only this process, so the children are told through the
    // environment.
    environment.insert("QUILLORA_PROGRAM_FOLDER", QString::fromStdString(program.string()));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess first;
    first.setProcessEnvironment(environment);
    first.start(QUILLORA_PROGRAM, {});
    ASSERT_TRUE(first.waitForStarted());
    const fs::path socket = home.Root() / "runtime" / "QuilloraKEClass";
    // Waits up to 200 times 50 ms, ten seconds, for the first process to create its socket. The
    // second one can hand over only after that.
    for (int i = 0; i < 200 && !fs::exists(socket); ++i)
        QTest::qWait(50);
    ASSERT_TRUE(fs::exists(socket));
    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(QUILLORA_PROGRAM, {"-r"});
    EXPECT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 0); // handing over is this start's success
    // Taking the message must not end the first process.
    EXPECT_EQ(first.state(), QProcess::Running);
    // The first process would run on without a user, so it is killed and then waited for before
    // the test home goes away.
    first.kill();
    first.waitForFinished(5000);
}

// The platform has to be chosen before any test creates an application object. The last argument
// of setenv is 0, so a platform already set in the environment stays in force. Tests defined below
// main still run, because they register themselves before main is entered.
int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

TEST_F(AppTest, EveryCommandIsEnabledOrSaysWhyNot) {
    ASSERT_TRUE(Start());
    // Checked without and then with a document, since many commands depend on one. A command that
    // is disabled and gives no reason ends up in this list.
    EXPECT_EQ(CommandsWithoutAnAnswer(Frame()), std::vector<std::string>{}) << "no document";
    ASSERT_NE(m_app->OpenDocumentFile(MakeFile("one.zud").string()), nullptr);
    EXPECT_EQ(CommandsWithoutAnAnswer(Frame()), std::vector<std::string>{}) << "a document";
}

TEST_F(AppTest, FileMenuRowsInOrder) {
    ASSERT_TRUE(Start());
    QMenu* file = Frame()->findChild<QMenu*>("fileMenu");
    ASSERT_NE(file, nullptr);
    // Added first, so it becomes the second row: the list puts the latest file on top.
    m_app->GetRecentFileList().Add(MakeFile("older.zud").string());
    m_app->GetRecentFileList().Add(MakeFile("newer & better.zud").string());
    emit file->aboutToShow();
    std::vector<std::string> rows;
    for (QAction* action : file->actions())
        if (!action->isSeparator())
            rows.push_back(action->text().toStdString());
    // An ampersand in a file name is doubled in the menu. Qt would otherwise take it as the mark
    // of a shortcut letter and not show it.
    const std::vector<std::string> expected = {"New &ZUD...",
                                               "New &MIDI",
                                               "New MIDI from &Input",
                                               "&Open...",
                                               "Sca&n",
                                               "&Close",
                                               "&Save",
                                               "Save &As...",
                                               "Save as PDF",
                                               "Save as .WAV",
                                               "Save and Open MusicXML file in Finale",
                                               "&Print...",
                                               "Print Preview",
                                               "&Page Setup...",
                                               "Print Set&up...",
                                               "CD &Writer...",
                                               "&1 " + (m_home.Root() / "newer && better.zud").string(),
                                               "&2 " + (m_home.Root() / "older.zud").string(),
                                               "E&xit"};
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(Frame()->GetAction(Command::FileOpen)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    // The second recent row opens its file.
    Frame()->GetAction(Command::RecentFile1 + 1)->trigger();
    ASSERT_EQ(m_app->GetTemplate(CQuillora4App::ScoreTemplate)->GetDocuments().size(), 1u);
    // older.zud is the second row, so the command ids of the recent files count in the same order
    // as the rows.
    EXPECT_EQ(m_app->GetTemplate(CQuillora4App::ScoreTemplate)->GetDocuments()[0]->GetTitle(), "older.zud");
}

TEST_F(AppTest, OpenDialogFiltersFoldersAndFailures) {
    ASSERT_TRUE(Start());
    const fs::path image = MakeFile("page.tif");
    const fs::path score = MakeFile("song.zud");
    const fs::path scores = m_home.Root() / "scores";
    fs::create_directories(scores);
    m_app->SetSettingString(266, scores.string());
    // The setting counts filters from 1 and the question from 0, so 3 is asked as filter 2. In the
    // same way, 6 below is the last of the six filters.
    m_app->SetSettingInt(177, 3);
    m_answerer.asked.clear();
    SUiAnswer chosen;
    chosen.filter = 2;
    chosen.paths = {score.string()};
    m_answerer.answers = {chosen};
    Frame()->GetAction(Command::FileOpen)->trigger();
    ASSERT_EQ(m_answerer.asked.size(), 1u);
    EXPECT_EQ(m_answerer.asked[0].kind, SUiQuestion::OpenFileChooser);
    EXPECT_EQ(m_answerer.asked[0].filter, 2); // "Image Files", as remembered
    EXPECT_EQ(m_answerer.asked[0].path, scores.string());
    EXPECT_EQ(m_answerer.asked[0].filters.size(), 6u);
    EXPECT_EQ(m_app->GetSettingInt(177), 6); // the next plain Open shows every readable file
    EXPECT_EQ(m_app->GetTemplate(CQuillora4App::ScoreTemplate)->GetDocuments().size(), 1u);

    // The task window's Open File always starts with every readable file.
    m_app->SetSettingInt(177, 1);
    m_answerer.asked.clear();
    SUiAnswer cancelled;
    cancelled.button = MessageBoxResult::Cancel;
    m_answerer.answers = {cancelled};
    // The setting was just put to 1, so the filter 5 expected below comes from this command and
    // not from the remembered choice.
    m_app->OnCmdMsg(Command::OpenFile, nullptr);
    ASSERT_EQ(m_answerer.asked.size(), 1u);
    EXPECT_EQ(m_answerer.asked[0].filter, 5);
    // The mark for this kind of opening is down again even though the chooser was cancelled, so
    // the next plain Open is not affected.
    EXPECT_FALSE(m_app->TestModeFlag(CQuillora4App::ModeShortcutOpen));

    // Two files, the first gone: one message, and the second still opens.
    m_answerer.asked.clear();
    SUiAnswer two;
    // The missing file comes first, so a loop that stopped at the first failure would not reach
    // the image.
    two.paths = {(m_home.Root() / "gone.zud").string(), image.string()};
    m_answerer.answers = {two, SUiAnswer{}};
    Frame()->GetAction(Command::FileOpen)->trigger();
    ASSERT_EQ(m_answerer.asked.size(), 2u);
    EXPECT_EQ(m_answerer.asked[1].kind, SUiQuestion::MessageBox);
    EXPECT_NE(m_answerer.asked[1].text.find("gone.zud"), std::string::npos);
    EXPECT_EQ(m_app->GetTemplate(CQuillora4App::ImageTemplate)->GetDocuments().size(), 1u);
}

TEST_F(AppTest, OneExitClosesDocumentsAndTheProgram) {
    ASSERT_TRUE(Start());
    ASSERT_NE(m_app->OpenDocumentFile(MakeFile("one.zud").string()), nullptr);
    ASSERT_NE(m_app->OpenDocumentFile(MakeFile("two.zud").string()), nullptr);
    // Neither document was changed, so no save question comes up and a single trigger closes
    // everything.
    Frame()->GetAction(Command::AppExit)->trigger();
    EXPECT_FALSE(Frame()->isVisible());
    EXPECT_TRUE(m_app->GetTemplate(CQuillora4App::ScoreTemplate)->GetDocuments().empty());
}

TEST_F(AppTest, WindowTitleFollowsTheDocumentsName) {
    ASSERT_TRUE(Start());
    CDocument* document = m_app->OpenDocumentFile(MakeFile("one.zud").string());
    ASSERT_NE(document, nullptr);
    CChildFrame* frame = document->GetViews().front()->GetParentFrame();
    EXPECT_EQ(frame->windowTitle().toStdString(), "one.zud");
    // Saving under another name gives the document a new path, and the open window has to follow
    // without being reopened.
    ASSERT_TRUE(document->DoSave((m_home.Root() / "morning.zud").string()));
    EXPECT_EQ(frame->windowTitle().toStdString(), "morning.zud");
}

TEST_F(AppTest, HelpDisplayAndOutsideComponents) {
    ASSERT_TRUE(Start());
    // Web pages open in the desktop's browser; a guide that is not installed is greyed and says so.
    Frame()->GetAction(Command::CheckForUpdates)->trigger();
    EXPECT_EQ(m_opened, std::vector<std::string>{"https://quillora.org/updates"});
    CCmdUI ui;
    ASSERT_TRUE(Frame()->RouteUpdate(Command::PlayerGuide, ui));
    EXPECT_FALSE(ui.enabled);
    EXPECT_EQ(ui.reason, "Not installed: ARIA Player for Quillora Z5.pdf");
    // Created after start-up, so the program must look for the guide when the command is used.
    std::ofstream(m_program / "Quillora_Quick_Reference_Guide.pdf") << "%PDF";
    Frame()->GetAction(Command::OpenQuickReference)->trigger();
    EXPECT_EQ(m_opened.back(), (m_program / "Quillora_Quick_Reference_Guide.pdf").string());

    // Display units: each row sets its value and shows the check mark while it is in force.
    Frame()->GetAction(Command::TimeAsTicks)->trigger();
    EXPECT_EQ(m_app->GetSettingInt(1282), 1);
    // Emptied before it is used again; the greyed state and the reason from the guide's row would
    // otherwise still be in it.
    ui = {};
    Frame()->RouteUpdate(Command::TimeAsMeasureBeatTick, ui);
    // Choosing ticks has taken the check mark from the other row, as both rows stand for values of
    // one setting.
    EXPECT_EQ(ui.checked, 0);
    Frame()->GetAction(Command::VelocityAsPercent)->trigger();
    // The default is 1, so 0 shows that the row changed the setting.
    EXPECT_EQ(m_app->GetSettingInt(1283), 0);
    // The MIDI event columns read these switches from the program's store.
    EXPECT_EQ(GetMidiProgramSettings(), static_cast<const IPropertiesOwner*>(m_app.get()));

    // The CD writer does not exist here; PDF output is built in, so the installers choose it and say so.
    m_answerer.asked.clear();
    m_app->OnCmdMsg(Command::CdWriter, nullptr);
    m_app->OnCmdMsg(Command::InstallPdf995, nullptr);
    EXPECT_EQ(
        m_answerer.Texts(),
        (std::vector<std::string>{"The CD writer is not available on this system.",
                                  "PDF output is built into Quillora: there is no PDF printer driver to "
                                  "install.\nPrinting to PDF uses Quillora's own PDF output from now on."}));
    // The installer command itself chose the built-in PDF output by changing this preference.
    EXPECT_EQ(m_app->GetPreferenceInt(8336), 4);
    EXPECT_NE(m_app->CreatePdfPrinterDC(), nullptr);
    m_app->SetPreferenceInt(8336, 2); // no printer called exactly "PDF995"
    EXPECT_EQ(m_app->CreatePdfPrinterDC(), nullptr);
    EXPECT_FALSE(CQuillora4App::ReadRegistryString("HKLM", "Software", "Path", nullptr));
}

TEST_F(AppTest, UtilitiesFindTemplatesViewsAndMenus) {
    ASSERT_TRUE(Start());
    EXPECT_EQ(m_app->GetDocTemplateByKind(6), m_app->GetTemplate(CQuillora4App::MidiTemplate));
    EXPECT_EQ(m_app->GetDocTemplateByKind(0), nullptr);
    // No window is open yet, so even the widest mask finds nothing.
    EXPECT_EQ(m_app->GetActiveViewKind(7), 0u);
    ASSERT_NE(m_app->OpenDocumentFile(MakeFile("one.zud").string()), nullptr);
    ASSERT_NE(m_app->OpenDocumentFile(MakeFile("page.tif").string()), nullptr);
    // The argument is a mask: the score counts under bit 1 and the image under bit 4, so 5 finds
    // both and 2 finds neither.
    EXPECT_EQ(m_app->CountDocuments(5), 2);
    EXPECT_EQ(m_app->CountDocuments(2), 0);
    EXPECT_EQ(m_app->GetActiveViewKind(7), 4u);
    // The image is the active window, so a mask for scores gives 0 although a score is open as
    // well.
    EXPECT_EQ(m_app->GetActiveViewKind(1), 0u);
    QMenu* view = Frame()->findChild<QMenu*>("viewMenu");
    // The command sits in a submenu, so the search has to go down into nested menus and return the
    // one that holds the row itself.
    QMenu* found = CQuillora4App::FindMenuContaining(view, Command::TimeAsTicks);
    ASSERT_NE(found, nullptr);
    EXPECT_NE(found, view); // the Display submenu
    EXPECT_EQ(CQuillora4App::FindMenuContaining(view, Command::FileOpen), nullptr);
}

TEST_F(AppTest, NewWindowsOpenInsideTheClientAreaAtAUsableSize) {
    ASSERT_TRUE(Start());
    Frame()->resize(1000, 700);
    Spin();
    // Five windows, so that shifting each new one against the last has a chance to run past the
    // edge.
    for (const char* name : {"one.zud", "two.zud", "three.tif", "four.tif", "five.zud"})
        ASSERT_NE(m_app->OpenDocumentFile(MakeFile(name).string()), nullptr) << name;
    // Document windows are placed in the coordinates of this viewport, so their rectangles can be
    // compared with it directly.
    const QRect client = Frame()->GetMdiArea()->viewport()->rect();
    for (QMdiSubWindow* window : Frame()->GetMdiArea()->subWindowList()) {
        EXPECT_TRUE(client.contains(window->geometry())) << window->windowTitle().toStdString();
        EXPECT_GE(window->width(), client.width() * 3 / 4) << window->windowTitle().toStdString();
        EXPECT_GE(window->height(), client.height() * 3 / 4) << window->windowTitle().toStdString();
    }
}

// Tests never see the splash; a test that sets a clock does, and the splash closes after 3 s of that clock
// while start-up is still running.
TEST_F(AppTest, SplashClosesAfterThreeSecondsEvenDuringStartUp) {
    // Starts at the opposite of the expected value, so the test also fails if the hook is not
    // called.
    bool seenDuringStartUp = true;
    m_duringStartUp = [&](CTestApp& app) { seenDuringStartUp = app.GetSplash() != nullptr; };
    ASSERT_TRUE(Start());
    EXPECT_FALSE(seenDuringStartUp);

    // Its time moves only through Advance, so the three seconds pass without waiting.
    CVirtualSplashTimer clock;
    m_splashTimer = &clock;
    bool openAt2999 = false, openAt3000 = true;
    // Runs in the middle of InitInstance. A failed assertion in here leaves only this function,
    // not the test.
    m_duringStartUp = [&](CTestApp& app) {
        CSplash* splash = app.GetSplash();
        ASSERT_NE(splash, nullptr);
        EXPECT_EQ(splash->size(), QSize(454, 548));
        const fs::path folder = fs::path(QUILLORA_BUILD_DIR) / "screenshots";
        fs::create_directories(folder);
        EXPECT_TRUE(splash->grab().save(QString::fromStdString((folder / "splash.png").string())));
        // Steps to one millisecond before the limit and then onto it, so the closing is pinned to
        // exactly 3000.
        clock.Advance(2999);
        openAt2999 = splash->isVisible();
        clock.Advance(1);
        openAt3000 = splash->isVisible();
    };
    ASSERT_TRUE(Start());
    EXPECT_TRUE(openAt2999);
    EXPECT_FALSE(openAt3000);
    // Closing hides the splash at once, but the object goes away later, when events are processed.
    Spin();
    EXPECT_EQ(m_app->GetSplash(), nullptr); // it deleted itself

    // A quick start-up closes it itself and stops the clock.
    m_duringStartUp = nullptr;
    // The clock is not advanced this time, so only the end of start-up can have closed the splash.
    ASSERT_TRUE(Start());
    EXPECT_FALSE(clock.IsRunning());
    Spin();
    EXPECT_EQ(m_app->GetSplash(), nullptr);
    // The clock is a local object, so the fixture must not keep pointing to it.
    m_splashTimer = nullptr;
}

// The preferences dialog's printer button asks through the PDF printer dialog, over this system's outputs.
TEST_F(AppTest, PreferencesHostChoosesThePdfPrinterByName) {
    ASSERT_TRUE(Start());
    CPreferencesHost host(*m_app);
    // Button 1 accepts, and the last field carries the printer that the scripted user picks.
    m_answerer.answers = {SUiAnswer{1, 0, {}, 0, {}, "Office Laser"}};
    std::string name;
    EXPECT_TRUE(host.ChoosePdfPrinter(name));
    EXPECT_EQ(name, "Office Laser");
    ASSERT_FALSE(m_answerer.asked.empty());
    EXPECT_EQ(m_answerer.asked.back().caption, "PDF Printer");
    EXPECT_EQ(m_answerer.asked.back().filters, CQuillora4App::FillPrinterList());
    // Button 2 cancels. The answer still carries a name, so the result has to depend on the
    // button.
    m_answerer.answers = {SUiAnswer{2, 0, {}, 0, {}, "Office Laser"}};
    EXPECT_FALSE(host.ChoosePdfPrinter(name));
}

// A colour button of the preferences dialog asks through the program's colour picker, opened on the colour.
TEST_F(AppTest, PreferencesHostChoosesAColourThroughTheColourPicker) {
    ASSERT_TRUE(Start());
    CPreferencesHost host(*m_app);
    uint32_t colour = 0x00FF0000;
    m_answerer.answers = {SUiAnswer{1, 0, {}, 0, {"Color=#204080"}}};
    EXPECT_TRUE(host.ChooseColour(colour));
    // The lowest byte is red: #204080 has red 20, green 40 and blue 80, which makes 0x00804020.
    EXPECT_EQ(colour, 0x00804020u);
    // A cancelled answer with black in it, so taking over the colour despite Cancel would show.
    m_answerer.answers = {SUiAnswer{2, 0, {}, 0, {"Color=#000000"}}};
    EXPECT_FALSE(host.ChooseColour(colour));
    EXPECT_EQ(colour, 0x00804020u) << "Cancel keeps the colour";
}

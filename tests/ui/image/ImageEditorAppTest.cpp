// The image editor inside the running application: status panes, the busy indicator, the conversion offer
// for grey pages, Save as PDF's enabling and the hand-over to Recognize. One application object per test.
#include <QApplication>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <fstream>
#include <unistd.h>

#include <gtest/gtest.h>

#include "ImageTestSupport.h"
#include "app/ChildFrame.h"
#include "app/MainFrame.h"
#include "app/QLStatusBar.h"
#include "app/Quillora4App.h"
#include "image/ImageFiles.h"
#include "image/ImagePixels.h"
#include "image/ImageShell.h"
#include "platform/MemoryProfileStore.h"
#include "platform/ShellUtilities.h"
#include "tests/app/TestDocuments.h"
#include "tests/platform/TestEnvironment.h"
#include "ui/dialogs/RecognitionDlg.h"
#include "ui/image/ImageDoc.h"
#include "ui/image/ImageView.h"
#include "ui/image/ThresholdDlg.h"

namespace fs = std::filesystem;

namespace {

// Fixture that runs a whole CQuillora4App against a temporary home, an in-memory profile and a
// scripted answerer. Each test opens generated TIFF files through the application and then reads
// the main frame's panes, menus or posted commands.
class ImageEditorAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path program = m_home.Root() / "program";
        fs::create_directories(program / "fonts");
        // The file holds just the four letters "font", so start-up can find it by name but cannot
        // draw with it.
        std::ofstream(program / "fonts" / "Velmor11.ttf") << "font";
        SetProgramFolder(program);
        SetUiAnswerer(&m_answerer);
        // m_argv points into m_name's own buffer, and the application receives m_argc and
        // m_argv.data(). All three are members so that this storage lasts as long as the
        // application does.
        m_argv = {m_name.data()};
        m_app = std::make_unique<CQuillora4App>(m_argc, m_argv.data());
        // Profile, socket path and image template are set before InitInstance, so that start-up
        // already runs with them. The socket path lies in the test home, apart from that of a copy
        // running on the same machine.
        m_app->SetProfileOverride(&m_profile);
        m_app->SetInstanceServerPath(QString::fromStdString((m_home.Root() / "runtime" / "socket").string()));
        m_app->SetTemplateClasses(
            CQuillora4App::ImageTemplate, [] { return std::make_unique<CImageDoc>(); },
            [] { return new CImageFrame; }, [] { return new CImageView; });
        // A fatal failure here makes GoogleTest skip the test body, but TearDown still runs.
        ASSERT_TRUE(m_app->InitInstance());
    }
    void TearDown() override {
        // The application goes first, while the answerer and the program folder are still in place
        // for whatever its destruction needs. Clearing the answerer afterwards keeps the global
        // pointer from outliving m_answerer.
        m_app.reset();
        SetUiAnswerer(nullptr);
        SetProgramFolder({});
    }

    // A TIFF of pages 90 x 70, 1-bit or grey.
    fs::path WriteTiff(const std::string& name, int pages, bool bilevel) {
        ImageShell* shell = NewShell();
        for (int i = 0; i < pages; ++i) {
            // NewBilevelImage takes the height before the width and GreyImage the width before the
            // height, so 70, 90 and 90, 70 both mean a page 90 wide and 70 high, shown as "90x70"
            // in the size pane.
            ImagePtr page = bilevel ? ImagePtr(NewBilevelImage(70, 90))
                                    : GreyImage(90, 70, [](int x, int) { return x < 30 ? 10 : 240; });
            if (bilevel)
                FillBilevelRect(page.get(), 0, 0, 8, 8, 1);
            PutInShell(shell, page.get());
            // release() takes the page away from ImagePtr, whose deleter would otherwise run at
            // the end of the loop body. The plain delete then removes the emptied object.
            delete page.release(); // the pixels moved into the shell
        }
        const fs::path path = m_home.Root() / name;
        // Zero means success. EXPECT is used because GoogleTest's ASSERT macros need a function
        // that returns void, and this one returns the path.
        EXPECT_EQ(SaveImages(path, shell, 32773), 0);
        FreeShell(shell);
        return path;
    }
    // Gives the document's first view, or null when the open failed, there is no view or the view
    // is of another class. Callers assert on the result, so a failed open ends the test instead of
    // crashing it.
    CImageView* ViewOf(CDocument* document) {
        return document != nullptr && !document->GetViews().empty()
                   ? dynamic_cast<CImageView*>(document->GetViews().front())
                   : nullptr;
    }
    void Spin() {
        // Handlers may post further events while they run, so several rounds are made to let such
        // follow-up work finish as well.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    CTestHome m_home;
    CMemoryProfileStore m_profile;
    CScriptedAnswerer m_answerer;
    std::string m_name = "quillora";
    std::vector<char*> m_argv;
    int m_argc = 1;
    // Declared last, so it is destroyed before the profile, the answerer and the argument storage
    // it was given, even without the reset in TearDown.
    std::unique_ptr<CQuillora4App> m_app;
};

TEST_F(ImageEditorAppTest, PanesShowPageSizeAndZoomAndBusyEndsReady) {
    CDocument* document = m_app->OpenDocumentFile(WriteTiff("pages.tif", 3, true).string());
    CImageView* view = ViewOf(document);
    ASSERT_NE(view, nullptr);
    CMainFrame* frame = m_app->GetMainFrame();
    EXPECT_EQ(frame->GetPaneText(1), " Page 1 / 3");
    EXPECT_EQ(frame->GetPaneText(3), "90x70");
    EXPECT_EQ(frame->GetPaneText(9), "33%");
    EXPECT_EQ(frame->GetLayoutKind(), 3);

    document->OnCmdMsg(32808, nullptr); // Next Page runs inside the busy indicator
    EXPECT_EQ(frame->GetPaneText(1), " Page 2 / 3");
    EXPECT_EQ(frame->GetPaneText(0), "Ready");
    view->OnCmdMsg(40280, nullptr); // 200%
    EXPECT_EQ(frame->GetPaneText(9), "200%");
    // A negative extent is shown by its size alone: -5 by 7 reads "5x7".
    view->ShowSizePane(-5, 7, true);
    EXPECT_EQ(frame->GetPaneText(3), "5x7");
    view->ShowPositionPane(12, 34);
    EXPECT_EQ(frame->GetPaneText(2), "12,34");
    const std::vector<uint32_t>& posted = frame->GetPostedCommands();
    EXPECT_EQ(std::count(posted.begin(), posted.end(), 34107u), 0); // 1-bit pages need no conversion
}

TEST_F(ImageEditorAppTest, StatusBarZoomPanePopsTheImageZoomSteps) {
    CDocument* document = m_app->OpenDocumentFile(WriteTiff("pages.tif", 1, true).string());
    ASSERT_NE(ViewOf(document), nullptr);
    CMainFrame* frame = m_app->GetMainFrame();
    Spin();
    // The click has to return with the menu still open. A menu run with exec() would hold the test
    // here.
    QTest::mouseClick(frame->GetStatusBar()->GetPane(9), Qt::LeftButton);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QAction* step = nullptr;
    // Each zoom action carries its command number as data, so the step is found by number and not
    // by its text.
    for (QAction* action : menu->actions())
        if (action->data().toUInt() == 40280)
            step = action;
    ASSERT_NE(step, nullptr);
    EXPECT_TRUE(step->isEnabled()); // the route was asked before the menu opened
    menu->close();
    // No events are processed between close() and trigger(), so a deferred deletion of the menu
    // could not take the action away first.
    step->trigger();
    EXPECT_EQ(frame->GetPaneText(9), "200%");
}

TEST_F(ImageEditorAppTest, ActivationShowsThePanesAndTheImageToolBoxesAgain) {
    CDocument* document = m_app->OpenDocumentFile(WriteTiff("pages.tif", 3, true).string());
    CImageView* view = ViewOf(document);
    ASSERT_NE(view, nullptr);
    CMainFrame* frame = m_app->GetMainFrame();
    // Another window had the panes and the tool boxes of a score window.
    for (int pane : {1, 3, 9})
        frame->SetPaneText(pane, "other");
    frame->SetViewKind(2, true);
    // Proves that the layout really left 3. Otherwise the last check of this test would pass even
    // if activation did nothing.
    ASSERT_NE(frame->GetLayoutKind(), 3);
    QFocusEvent focus(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
    // sendEvent delivers the focus event before it returns, so the panes can be read at once and
    // no real window activation is needed on the offscreen platform.
    QCoreApplication::sendEvent(view, &focus);
    EXPECT_EQ(frame->GetPaneText(1), " Page 1 / 3");
    EXPECT_EQ(frame->GetPaneText(3), "90x70");
    EXPECT_EQ(frame->GetPaneText(9), "33%");
    EXPECT_EQ(frame->GetLayoutKind(), 3);
}

TEST_F(ImageEditorAppTest, ImageMenusStandBetweenFileAndViewWhileAnImageWindowIsActive) {
    CMainFrame* frame = m_app->GetMainFrame();
    // Reads the menu bar afresh at each call and leaves out hidden menus, so it shows what the
    // user would see at that moment.
    auto visibleTitles = [frame] {
        std::vector<std::string> titles;
        for (QAction* action : frame->menuBar()->actions())
            if (action->isVisible())
                titles.push_back(action->text().toStdString());
        return titles;
    };
    EXPECT_EQ(visibleTitles(), (std::vector<std::string>{"&File", "&View", "&Window", "&Help"}));
    CDocument* document = m_app->OpenDocumentFile(WriteTiff("pages.tif", 3, true).string());
    ASSERT_NE(ViewOf(document), nullptr);
    Spin();
    EXPECT_EQ(visibleTitles(), (std::vector<std::string>{"&File", "&Edit", "&Page", "&Image", "&Tools",
                                                         "&Zoom", "&View", "&Window", "&Help"}));
    frame->resize(900, 500);
    frame->show();
    Spin();
    ASSERT_TRUE(frame->grab().save(QString(QUILLORA_BUILD_DIR) + "/image-editor-menus.png"));
    // The five menus come in bar order: 0 Edit, 1 Page, 2 Image, 3 Tools, 4 Zoom. The indexes used
    // below depend on that order.
    const std::vector<QMenu*> menus = frame->GetDocumentMenus(CImageFrame::kMenuId);
    ASSERT_EQ(menus.size(), 5u);
    // Finds an item by its object name, such as "menu130command32808" for Next Page. findChild
    // returns null when no action has that name.
    auto item = [frame](uint32_t id) {
        return frame->findChild<QAction*>(QString("menu130command%1").arg(id));
    };
    ASSERT_NE(item(32807), nullptr);
    EXPECT_EQ(item(365)->text().toStdString(), "Delete Pa&ge");
    EXPECT_EQ(item(57643)->shortcut(), QKeySequence("Ctrl+Z"));
    EXPECT_EQ(item(141)->parent()->objectName().toStdString(), "menu47394"); // Rotate's Any...

    // Before a menu opens, its items take their state from the command route.
    emit menus[1]->aboutToShow();
    EXPECT_FALSE(item(32807)->isEnabled()); // no page before the first
    EXPECT_TRUE(item(32808)->isEnabled());
    item(32808)->trigger(); // Next Page
    EXPECT_EQ(frame->GetPaneText(1), " Page 2 / 3");
    // The page has changed from 1 to 2, so the Page menu is asked to refresh again before Previous
    // Page is expected to be enabled.
    emit menus[1]->aboutToShow();
    EXPECT_TRUE(item(32807)->isEnabled());
    item(40280)->trigger(); // 200%
    emit menus[4]->aboutToShow();
    EXPECT_TRUE(item(40280)->isChecked());
    EXPECT_FALSE(item(40277)->isChecked());
    emit menus[3]->aboutToShow();
    EXPECT_TRUE(item(371)->isChecked()); // the Selection tool
    EXPECT_TRUE(item(32801)->isEnabled());

    // The editing commands answer from the view: Copy and Crop wait for a selection, which Select All makes.
    emit menus[0]->aboutToShow();
    emit menus[2]->aboutToShow();
    EXPECT_FALSE(item(57634)->isEnabled());
    EXPECT_FALSE(item(32805)->isEnabled());
    EXPECT_EQ(item(57634)->shortcut(), QKeySequence("Ctrl+C"));
    item(57642)->trigger(); // Select All
    emit menus[0]->aboutToShow();
    emit menus[2]->aboutToShow();
    EXPECT_TRUE(item(57634)->isEnabled());
    EXPECT_TRUE(item(32805)->isEnabled());

    // Without an image window the menus go again.
    static_cast<CChildFrame*>(frame->GetActiveChildFrame())->CloseWithoutAsking();
    Spin();
    EXPECT_EQ(visibleTitles(), (std::vector<std::string>{"&File", "&View", "&Window", "&Help"}));
}

TEST_F(ImageEditorAppTest, GreyPageOffersConversionOncePerView) {
    // Rejecting the dialog keeps the pages grey whenever it runs, so the second page gives as much
    // reason for an offer as the first.
    CThresholdDlg::SetAnswerer([](CThresholdDlg&) { return int(QDialog::Rejected); });
    CDocument* document = m_app->OpenDocumentFile(WriteTiff("grey.tif", 2, false).string());
    ASSERT_NE(ViewOf(document), nullptr);
    document->OnCmdMsg(32808, nullptr); // another grey page in the same view
    document->UpdateAllViews(nullptr);
    const std::vector<uint32_t>& posted = m_app->GetMainFrame()->GetPostedCommands();
    // Opening the file, turning to page 2 and updating the views are three occasions for the
    // offer, yet the command is posted once. Counting per page would give 2.
    EXPECT_EQ(std::count(posted.begin(), posted.end(), 34107u), 1);
    CThresholdDlg::SetAnswerer(nullptr);
}

TEST_F(ImageEditorAppTest, SaveAsPdfNeedsAPdfPrinterAndRecognizeHandsOverTheFile) {
    const fs::path path = WriteTiff("page.tif", 1, true);
    CDocument* document = m_app->OpenDocumentFile(path.string());
    CImageView* view = ViewOf(document);
    ASSERT_NE(view, nullptr);
    CCmdUI ui;
    // With a CCmdUI the command is not run. The route fills in its state and returns true if some
    // target knows the command. With a null pointer the command is carried out.
    ASSERT_TRUE(view->OnCmdMsg(34106, &ui));
    EXPECT_FALSE(ui.enabled);
    // The same view changes its answer after this call, so the preference must be read at each
    // query and not once when the view is made.
    m_app->SetPreferenceInt(8336, 1);
    ASSERT_TRUE(view->OnCmdMsg(34106, &ui));
    EXPECT_TRUE(ui.enabled);

    std::string handedOver;
    // The handler stands in for the application's Recognize command and copies the path while the
    // command runs. It has to be read there, because the path is empty again once the view's call
    // returns.
    static_cast<CCmdTarget*>(m_app.get())->AddCommand(32863, [&] {
        handedOver = CRecognitionDlg::GetPreloadedImagePath();
    });
    view->OnCmdMsg(32863, nullptr);
    EXPECT_EQ(fs::path(handedOver), fs::path(document->GetPathName()));
    // Rules out that the comparison above matched two empty paths.
    EXPECT_FALSE(handedOver.empty());
    EXPECT_TRUE(CRecognitionDlg::GetPreloadedImagePath().empty());
}

} // namespace

// The last argument 0 of setenv keeps a platform the caller has already chosen, and the variable
// must be set before the first test builds its application. No application is created here, since
// the fixture makes its own.
int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

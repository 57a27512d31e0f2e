// Printing, print preview, Save as PDF and Save and Open MusicXML, offscreen in a main window with one score
// window of two panes, on the layout fixture.
#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMenu>
#include <QPainter>
#include <QPrinter>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <poppler-document.h>
#include <poppler-page.h>

#include "app/MainFrame.h"
#include "app/Quillora4App.h"
#include "app/Quillora4Doc.h"
#include "app/ZudFrame.h"
#include "platform/MessageBox.h"
#include "platform/StringTable.h"
#include "platform/UiRequests.h"
#include "platform/qt/QtDrawContext.h"
#include "score/layout/PageTemplate.h"
#include "score/layout/PageTemplateSet.h"
#include "score/layout/ScorePage.h"
#include "score/layout/ScorePainter.h"
#include "score/model/ProgramSettings.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/undo/OperationHistory.h"
#include "tests/score/layout/FixtureScore.h"
#include "tests/ui/score/ScoreWindowFixture.h"
#include "ui/score/PaletteManager.h"
#include "ui/score/Quillora4View.h"
#include "ui/score/ScoreEditor.h"

namespace fs = std::filesystem;

namespace {

// The tool mode without the bit that only says the cursor shown is the system arrow: showing the page set-up
// over the preview computes the cursor again.
uint32_t ModeWord(uint32_t mode) {
    return mode & ~CPaletteManager::SystemArrowCursor;
}
uint32_t ModeWord(const CPaletteManager& palette) {
    return ModeWord(palette.GetToolMode());
}

constexpr uint32_t kPrint = 57607, kPrintPreview = 34109, kMainView = 33199, kPageSetup = 32818,
                   kSaveAsPdf = 34106, kSaveAsWave = 34112, kSaveMusicXml = 32925;

class CPrintPreferences : public IPropertiesOwner {
public:
    CPrintPreferences() { RegisterProgramSettings(*this); }
};

// Answers the print dialog with its button, names the file of every save dialog (empty: cancelled) and
// closes every other dialog with Esc; message boxes are answered OK. Every question is kept. The PDF driver
// dialog is shown and written to the build tree's screenshots.
class CPrintUser : public IUiAnswerer {
public:
    CPrintUser() { SetUiAnswerer(this); }
    ~CPrintUser() override { SetUiAnswerer(nullptr); }
    SUiAnswer Answer(const SUiQuestion& question) override {
        asked.push_back(question);
        SUiAnswer answer;
        switch (question.kind) {
        case SUiQuestion::SaveFileChooser:
            answer.button = savePath.empty() ? 2 : 1;
            answer.path = savePath;
            break;
        case SUiQuestion::Dialog:
            if (question.caption == "Print") {
                answer.button = printButton;
            } else if (question.caption == "Document Page Setup") {
                answer.paths = pageSetupActions;
                answer.button = pageSetupButton;
            } else {
                if (question.caption == "PDF driver configuration...")
                    Screenshot("361", "config-pdf-export.png");
                answer.button = 2;
            }
            break;
        default:
            if (question.kind == SUiQuestion::MessageBox)
                messages.push_back(question.text);
            answer.button = question.kind == SUiQuestion::CheckedMessageBox ? boxButton : 1;
            answer.checkState = question.kind == SUiQuestion::CheckedMessageBox ? boxCheck : 0;
            break;
        }
        return answer;
    }
    // The page set-up shown before a print: cancelled unless told otherwise.
    std::vector<std::string> pageSetupActions;
    int pageSetupButton = 2;
    int Count(SUiQuestion::EKind kind, const std::string& caption = {}) const {
        int count = 0;
        for (const SUiQuestion& question : asked)
            if (question.kind == kind && (caption.empty() || question.caption == caption))
                ++count;
        return count;
    }
    static void Screenshot(const char* name, const char* file) {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() != name)
                continue;
            widget->show();
            QApplication::processEvents();
            const fs::path folder = fs::path(QUILLORA_BUILD_DIR) / "screenshots";
            fs::create_directories(folder);
            const fs::path png = folder / file;
            EXPECT_TRUE(widget->grab().save(QString::fromStdString(png.string())));
            std::cout << "screenshot: " << png.string() << std::endl;
            widget->hide();
        }
    }

    std::vector<SUiQuestion> asked;
    std::vector<std::string> messages;
    std::string savePath;
    int printButton = 1;
    // The answer to a message box with a check box: its button and the box's state.
    int boxButton = 7;
    int boxCheck = 0;
};

// The pages of a PDF file and whether its first page is wider than high; -1 pages when it cannot be read.
struct SPdfPages {
    int count = -1;
    bool firstLandscape = false;
};
SPdfPages ReadPdf(const fs::path& path) {
    SPdfPages pages;
    std::unique_ptr<poppler::document> document(poppler::document::load_from_file(path.string()));
    if (document == nullptr)
        return pages;
    pages.count = document->pages();
    if (pages.count > 0) {
        std::unique_ptr<poppler::page> first(document->create_page(0));
        const poppler::rectf box = first->page_rect();
        pages.firstLandscape = box.width() > box.height();
    }
    return pages;
}

// A main window with one score window of two stacked panes (image above, score below) over the layout
// fixture, laid out on landscape Letter pages.
class PrintingTest : public ::testing::Test {
protected:
    void SetUp() override {
        CPart* part = fixture.score->GetPart(0);
        CPageTemplateSet& pages = part->GetPageTemplates();
        pages.SetMode(CPageTemplateSet::ModeLooseLeaf);
        CPageTemplate sheet = pages.GetFixedTemplate(CPageTemplateSet::kAllPages);
        sheet.SetPaper(CPageTemplate::kPaperLetter, CPageTemplate::kLandscape);
        pages.SetFixedTemplate(CPageTemplateSet::kAllPages, sheet);
        document.SetScore(std::move(fixture.score));
        document.GetIdCounter()->store(fixture.counter.load());
        document.GetScore()->Relayout(nullptr);
        frame = std::make_unique<CMainFrame>();
        frame->resize(1000, 800);
        frame->show();
        view = OpenScoreWindow(*frame, document, preferences, &palette, &zud);
        ASSERT_NE(view, nullptr);
        // The image pane, made when the window splits, is a score view reading the same settings.
        zud->SetPaneViewFactory([this] {
            auto* pane = new CQuillora4View;
            pane->SetPreferenceSource(&preferences);
            pane->SetProgramSettings(&preferences);
            return pane;
        });
        folder = fs::temp_directory_path() / ("quillora-printing-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override {
        frame.reset();
        fs::remove_all(folder);
    }
    bool Enabled(uint32_t id) {
        CCmdUI ui;
        return view->UpdateCommand(id, ui) && ui.enabled;
    }
    // A PDF printer of the resolution writing to the path.
    static std::unique_ptr<QPrinter> PdfPrinter(const fs::path& path, int dpi = 300) {
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setResolution(dpi);
        printer->setOutputFileName(QString::fromStdString(path.string()));
        return printer;
    }
    int PageCount() const { return const_cast<CQuillora4Doc&>(document).GetScore()->GetPageCount(); }
    // Every file left in the test's folder.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        return names;
    }

    FixtureScore fixture;
    CQuillora4Doc document;
    CPrintPreferences preferences;
    CPaletteManager palette;
    std::unique_ptr<CMainFrame> frame;
    CZudFrame* zud = nullptr;
    CQuillora4View* view = nullptr;
    fs::path folder;
};

} // namespace

TEST(PrintScale, PagesPrintAtNinetySevenPercentOfTheSmallerResolution) {
    EXPECT_NEAR(CQuillora4View::PrintZoom(600, 600), 6.36, 0.005);
    EXPECT_DOUBLE_EQ(CQuillora4View::PrintZoom(600, 300), CQuillora4View::PrintZoom(300, 300));
    EXPECT_DOUBLE_EQ(CQuillora4View::PrintZoom(9144, 1200), 1200 * 0.97 * 100 / 9144);
}

TEST_F(PrintingTest, APrintJobDrawsWithTheHandAloneAndGivesTheToolModeBackExactly) {
    const uint32_t mode = CPaletteManager::ModeInsert | CPaletteManager::ModeHand | 0x3;
    palette.SetToolMode(mode);
    std::unique_ptr<QPrinter> printer = PdfPrinter(folder / "job.pdf", 600);
    {
        QPainter painter(printer.get());
        CQtDrawContext dc(painter, true);
        CQuillora4View::SPrintInfo info;
        info.maxPage = 1;
        view->OnBeginPrinting(dc, info);
        ASSERT_NE(view->GetPrintPainter(), nullptr);
        EXPECT_NEAR(view->GetPrintPainter()->GetZoom(), 6.36, 0.005);
        EXPECT_EQ(palette.GetToolMode(), CPaletteManager::ModeHand);
        view->OnPrint(dc, info);
        view->OnEndPrinting();
    }
    EXPECT_EQ(view->GetPrintPainter(), nullptr);
    EXPECT_EQ(palette.GetToolMode(), mode);
}

TEST_F(PrintingTest, PrintWritesEveryPageInTheFirstPagesOrientation) {
    ASSERT_GE(PageCount(), 2);
    ASSERT_EQ(document.GetScore()->GetPage(0)->GetTemplate().orientation, CPageTemplate::kLandscape);
    const fs::path pdf = folder / "printed.pdf";
    std::unique_ptr<QPrinter> printer = PdfPrinter(pdf);
    view->SetPrintTarget(printer.get());
    preferences.SetPreferenceBool(52, true);
    const int steps = document.GetHistory().CountUndoable();
    const uint32_t mode = palette.GetToolMode();
    CPrintUser user;
    ASSERT_TRUE(Enabled(kPrint));
    view->SendCommand(kPrint);
    printer.reset(); // the PDF is complete at the latest when its printer goes
    EXPECT_EQ(user.Count(SUiQuestion::Dialog, "Print"), 1);
    // Setting 52 shows the page set-up before the print; cancelled, it changes nothing.
    EXPECT_EQ(user.Count(SUiQuestion::Dialog, "Document Page Setup"), 1);
    EXPECT_TRUE(user.messages.empty());
    const SPdfPages pages = ReadPdf(pdf);
    EXPECT_EQ(pages.count, PageCount());
    EXPECT_TRUE(pages.firstLandscape);
    EXPECT_EQ(document.GetHistory().CountUndoable(), steps);
    EXPECT_EQ(ModeWord(palette), ModeWord(mode));
    EXPECT_EQ(view->GetPreviewState(), nullptr);

    // Portrait chosen for the print: the PDF is printed in portrait, and the page set-up is taken back.
    const fs::path portrait = folder / "portrait.pdf";
    printer = PdfPrinter(portrait);
    view->SetPrintTarget(printer.get());
    user.pageSetupActions = {"Orientation=Portrait"};
    user.pageSetupButton = 1;
    view->SendCommand(kPrint);
    printer.reset();
    EXPECT_FALSE(ReadPdf(portrait).firstLandscape);
    EXPECT_EQ(document.GetHistory().CountUndoable(), steps);
    EXPECT_EQ(document.GetScore()->GetPage(0)->GetTemplate().orientation, CPageTemplate::kLandscape);
    EXPECT_EQ(view->GetPreviewState(), nullptr);
    user.pageSetupButton = 2;

    // Cancelled in the print dialog: nothing printed.
    const fs::path cancelled = folder / "cancelled.pdf";
    printer = PdfPrinter(cancelled);
    view->SetPrintTarget(printer.get());
    user.printButton = 2;
    view->SendCommand(kPrint);
    printer.reset();
    EXPECT_FALSE(fs::exists(cancelled));
    EXPECT_TRUE(user.messages.empty());
    view->SetPrintTarget(nullptr);
}

TEST_F(PrintingTest, APrinterThatFailsIsReportedAndLeavesTheScoreAsItWas) {
    std::unique_ptr<QPrinter> printer = PdfPrinter(folder / "missing" / "printed.pdf");
    view->SetPrintTarget(printer.get());
    preferences.SetPreferenceBool(52, true);
    const int steps = document.GetHistory().CountUndoable();
    const uint32_t mode = palette.GetToolMode();
    CPrintUser user;
    view->SendCommand(kPrint);
    ASSERT_EQ(user.messages.size(), 1u);
    EXPECT_EQ(user.messages[0], LoadString(61497));
    EXPECT_EQ(document.GetHistory().CountUndoable(), steps);
    EXPECT_EQ(ModeWord(palette), ModeWord(mode));
    EXPECT_FALSE(fs::exists(folder / "missing"));
    view->SetPrintTarget(nullptr);
}

TEST_F(PrintingTest, PrintPreviewThenMainViewBringsTheViewBack) {
    zud->resize(900, 700);
    QCoreApplication::processEvents();
    CZudSplitter* splitter = zud->GetSplitter();
    splitter->Split(300);
    QCoreApplication::processEvents();
    ASSERT_EQ(splitter->GetPaneCount(), 2);
    const int split = splitter->sizes().front();
    const uint32_t mode = CPaletteManager::ModeInsert;
    palette.SetToolMode(mode);
    view->SetZoom(view->GetZoom() * 1.5);
    view->ScrollTo(0, 400);
    const double zoom = view->GetZoom();
    int32_t scrollX = 0, scrollY = 0;
    view->GetScrollPosition(scrollX, scrollY);
    ASSERT_GT(scrollY, 0);
    ASSERT_EQ(document.GetScore()->GetViewArrangement(), 1);
    ASSERT_TRUE(Enabled(kPrintPreview));

    // The preview: one pane, horizontal pages at 50 %, the Hand alone and the preview's tool boxes.
    view->SendCommand(kPrintPreview);
    QCoreApplication::processEvents();
    ASSERT_NE(view->GetPreviewState(), nullptr);
    EXPECT_TRUE(view->IsInPrintPreview());
    EXPECT_EQ(splitter->GetPaneCount(), 1);
    EXPECT_EQ(document.GetScore()->GetViewArrangement(), 0);
    EXPECT_EQ(palette.GetToolMode(), CPaletteManager::ModeHand);
    EXPECT_NE(view->GetZoom(), zoom);
    EXPECT_EQ(frame->GetLayoutKind(), 4);
    EXPECT_FALSE(Enabled(kPrintPreview));
    EXPECT_TRUE(Enabled(kMainView));
    // A second preview keeps what the first one saved.
    view->EnterPrintPreview();
    EXPECT_EQ(view->GetPreviewState()->zoom, zoom);

    view->SendCommand(kMainView);
    QCoreApplication::processEvents();
    EXPECT_EQ(view->GetPreviewState(), nullptr);
    EXPECT_EQ(splitter->GetPaneCount(), 2);
    EXPECT_NEAR(splitter->sizes().front(), split, 2);
    EXPECT_EQ(document.GetScore()->GetViewArrangement(), 1);
    EXPECT_DOUBLE_EQ(view->GetZoom(), zoom);
    // The arrow-cursor bit follows the pointer over the shown view, not the saved word.
    EXPECT_EQ(palette.GetToolMode() & ~CPaletteManager::SystemArrowCursor, mode);
    int32_t x = -1, y = -1;
    view->GetScrollPosition(x, y);
    EXPECT_EQ(x, scrollX);
    EXPECT_EQ(y, scrollY);
    EXPECT_NE(frame->GetLayoutKind(), 4);
    EXPECT_TRUE(Enabled(kPrintPreview));
    EXPECT_FALSE(Enabled(kMainView));
}

TEST_F(PrintingTest, SaveAsPdfPrintsThroughTheProgramsOutputToTheNamedFile) {
    preferences.SetPreferenceInt(8336, 4);
    document.SetPathName((folder / "Sonata.zud").string());
    CPrintUser user;
    user.savePath = (folder / "Sonata").string();
    ASSERT_TRUE(Enabled(kSaveAsPdf));
    view->SendCommand(kSaveAsPdf);
    ASSERT_EQ(user.Count(SUiQuestion::SaveFileChooser), 1);
    EXPECT_EQ(fs::path(user.asked[0].path).filename(), "Sonata.pdf");
    EXPECT_EQ(user.Count(SUiQuestion::Dialog, "Print"), 0); // no print dialog for a PDF
    EXPECT_TRUE(user.messages.empty());
    const SPdfPages pages = ReadPdf(folder / "Sonata.pdf");
    EXPECT_EQ(pages.count, PageCount());
    EXPECT_TRUE(pages.firstLandscape);
    EXPECT_EQ(Files(), (std::vector<std::string>{"Sonata.pdf"})); // no temporary file left
    EXPECT_FALSE(view->IsPrintingToPdf());
}

TEST_F(PrintingTest, SaveAsPdfToAFolderThatCannotBeWrittenFailsWithAMessage) {
    preferences.SetPreferenceInt(8336, 4);
    CPrintUser user;
    user.savePath = (folder / "missing" / "Sonata.pdf").string();
    view->SendCommand(kSaveAsPdf);
    ASSERT_EQ(user.messages.size(), 1u);
    EXPECT_EQ(user.messages[0], LoadString(61498));
    EXPECT_TRUE(Files().empty());
}

TEST_F(PrintingTest, SaveAsPdfWithoutAUsableOutputAsksForTheDriverFirst) {
    preferences.SetPreferenceInt(8336, 0);
    CPrintUser user;
    user.savePath = (folder / "Sonata.pdf").string();
    view->SendCommand(kSaveAsPdf);
    // Closed with Esc: the preference stays and nothing is printed.
    EXPECT_EQ(user.Count(SUiQuestion::Dialog, "PDF driver configuration..."), 1);
    EXPECT_EQ(user.Count(SUiQuestion::SaveFileChooser), 0);
    EXPECT_EQ(preferences.GetPreferenceInt(8336), 0);
    EXPECT_TRUE(Files().empty());
}

TEST_F(PrintingTest, SaveAndOpenMusicXmlProposesTheBareNameAndOpensTheExportedFile) {
    document.SetPathName((folder / "Etude.zud").string());
    EXPECT_EQ(view->ProposeMusicXmlName(), (folder / "Etude").string());
    std::vector<std::string> opened;
    CQuillora4App::SetDesktopOpener([&opened](const std::string& target) {
        opened.push_back(target);
        return true;
    });
    CPrintUser user;
    user.savePath = (folder / "Etude").string();
    ASSERT_TRUE(Enabled(kSaveMusicXml));
    view->SendCommand(kSaveMusicXml);
    CQuillora4App::SetDesktopOpener(nullptr);
    ASSERT_EQ(user.Count(SUiQuestion::SaveFileChooser), 1);
    EXPECT_EQ(user.asked[0].path, (folder / "Etude").string());
    EXPECT_TRUE(fs::is_regular_file(folder / "Etude.xml"));
    EXPECT_EQ(opened, (std::vector<std::string>{(folder / "Etude.xml").string()}));

    // Without a path: the score's title, then "Unnamed".
    document.SetPathName("");
    document.GetScore()->SetTitleAndComposer("Nocturne", "");
    EXPECT_EQ(view->ProposeMusicXmlName(), "Nocturne");
    document.GetScore()->SetTitleAndComposer("../Op. 9/2", "");
    EXPECT_EQ(view->ProposeMusicXmlName(), ".._Op. 9_2");
    document.GetScore()->SetTitleAndComposer("", "");
    EXPECT_EQ(view->ProposeMusicXmlName(), "Unnamed");
}

TEST_F(PrintingTest, TheFileAndViewMenusRouteThePrintRowsToTheScoreView) {
    struct SRow {
        uint32_t id;
        const char* text;
        const char* menu;
    };
    const SRow rows[] = {
        {kPrint, "&Print...", "fileMenu"},
        {kPrintPreview, "Print Preview", "fileMenu"},
        {kPageSetup, "&Page Setup...", "fileMenu"},
        {kSaveAsPdf, "Save as PDF", "fileMenu"},
        {kSaveAsWave, "Save as .WAV", "fileMenu"},
        {kSaveMusicXml, "Save and Open MusicXML file in Finale", "fileMenu"},
        {kMainView, "Return to Main View", "viewMenu"},
    };
    for (const SRow& row : rows) {
        QMenu* menu = frame->findChild<QMenu*>(row.menu);
        ASSERT_NE(menu, nullptr) << row.menu;
        QAction* action = frame->GetAction(row.id);
        EXPECT_TRUE(menu->actions().contains(action)) << row.text;
        EXPECT_EQ(action->text().toStdString(), row.text);
    }
    EXPECT_EQ(frame->GetAction(kPrint)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
    // The main frame asks the active score view.
    CCmdUI ui;
    ASSERT_TRUE(frame->RouteUpdate(kPrintPreview, ui));
    EXPECT_TRUE(ui.enabled);
    CCmdUI wave;
    ASSERT_TRUE(frame->RouteUpdate(kSaveAsWave, wave));
    EXPECT_TRUE(wave.enabled);
}

TEST_F(PrintingTest, SaveAsWaveWarnsAboutTheDefaultOutputThenProposesTheWaveName) {
    document.SetPathName((folder / "Sonata.zud").string());
    ASSERT_TRUE(Enabled(kSaveAsWave));
    struct SRow {
        bool warn;      // setting 1827 before
        int button;     // the warning's answer
        int check;      // its check box
        bool asksName;  // the save dialog follows
        bool warnAfter; // setting 1827 after
    };
    const SRow rows[] = {
        {true, MessageBoxResult::No, 0, true, true},
        {true, MessageBoxResult::No, 1, true, false},
        {false, MessageBoxResult::Yes, 0, true, false},
        // Yes goes to the MIDI devices instead of saving.
        {true, MessageBoxResult::Yes, 0, false, true},
    };
    for (const SRow& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.warn << row.button << row.check);
        preferences.SetSettingBool(1827, row.warn);
        CPrintUser user;
        user.boxButton = row.button;
        user.boxCheck = row.check;
        view->SendCommand(kSaveAsWave);
        ASSERT_EQ(user.Count(SUiQuestion::CheckedMessageBox), row.warn ? 1 : 0);
        if (row.warn) {
            EXPECT_EQ(user.asked[0].caption, LoadString(63067));
            EXPECT_EQ(user.asked[0].text, LoadString(24765));
        }
        ASSERT_EQ(user.Count(SUiQuestion::SaveFileChooser), row.asksName ? 1 : 0);
        if (row.asksName) {
            EXPECT_EQ(user.asked.back().path, (folder / "Sonata.wav").string());
        }
        EXPECT_EQ(preferences.GetSettingBool(1827), row.warnAfter);
        // "Midi &Devices..." is posted to the main window exactly when the answer was Yes.
        const std::vector<uint32_t>& posted = frame->GetPostedCommands();
        EXPECT_EQ(std::count(posted.begin(), posted.end(), 22433u),
                  row.warn && row.button == MessageBoxResult::Yes);
    }
    // The dialog was cancelled every time: nothing was written.
    EXPECT_TRUE(Files().empty());
}

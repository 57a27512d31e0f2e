// The application's scan commands: their enabling and check marks, the quick scan's resolution advice,
// saving scanned pages (and what a failed save keeps), opening them in the image editor, and a real scan
// through SANE's pnm backend. One application object per test, with a SANE configuration of its own.
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <fstream>
#include <unistd.h>

#include <gtest/gtest.h>

#include "ImageTestSupport.h"
#include "app/CommandIds.h"
#include "app/MainFrame.h"
#include "app/Quillora4App.h"
#include "app/Quillora4Doc.h"
#include "app/ZudFrame.h"
#include "image/ImageFiles.h"
#include "image/ImageShell.h"
#include "image/PageImage.h"
#include "image/scanning/ScanHost.h"
#include "image/scanning/ScanLayer.h"
#include "image/scanning/ScanPages.h"
#include "platform/MemoryProfileStore.h"
#include "platform/MessageBox.h"
#include "platform/ShellUtilities.h"
#include "scanning/SaneTestConfig.h"
#include "tests/app/TestDocuments.h"
#include "tests/platform/TestEnvironment.h"
#include "ui/dialogs/RecognitionDlg.h"
#include "ui/image/ImageDoc.h"
#include "ui/image/ImageView.h"
#include "ui/image/ScanChoiceDlgs.h"
#include "ui/image/ScanDlg.h"
#include "ui/score/Quillora4View.h"

namespace fs = std::filesystem;

namespace {

// Ink drawn on a page in the slots' normal form (set bits are paper): the pixels become clear.
void DrawInk(PageImage* page, int x0, int y0, int x1, int y1) {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            GetImageRow(page, y)[x >> 3] &= uint8_t(~(0x80 >> (x & 7)));
}

// A page as the scanner gives it: 1-bit in normal form at the resolution, with staves of five lines spacing
// pixels apart across the page.
void MakeStaffPage(ImageSlot* slot, int width, int height, int dpi, int spacing) {
    ASSERT_EQ(NewSlotImage(height, width, 0, nullptr, slot), 0);
    for (int staff = 0; staff < 6; ++staff)
        for (int line = 0; line < 5; ++line) {
            const int top = 150 + staff * 8 * spacing + line * spacing;
            DrawInk(**slot, width / 10, top, width - width / 10, std::min(top + 3, height));
        }
    SetSlotResolution(*slot, uint32_t(dpi), 1, uint32_t(dpi), 1, kSlotUnitDpi);
}

SUiAnswer Button(int button) {
    SUiAnswer answer;
    answer.button = button;
    return answer;
}

// The save dialog answered with a path and a filter (0 uncompressed, 1 Group 4).
SUiAnswer SaveAs(const fs::path& path, int filter = 1) {
    SUiAnswer answer;
    answer.path = path.string();
    answer.filter = filter;
    return answer;
}

// Answers the questions of a scan by what they are: advice boxes with Ignore, the next-page question with
// Next Page until the pages wanted were scanned and then Finish, the post-scan choice with Save and Begin
// Recognition, the save dialog with the path given (Group 4), any other box with its first button.
class CScanAnswerer : public IUiAnswerer {
public:
    SUiAnswer Answer(const SUiQuestion& question) override {
        asked.push_back(question);
        auto offers = [&question](const std::string& label) {
            return std::find(question.buttons.begin(), question.buttons.end(), label) !=
                   question.buttons.end();
        };
        if (question.kind == SUiQuestion::SaveFileChooser)
            return SaveAs(savePath);
        if (question.kind == SUiQuestion::CheckedMessageBox)
            return Button(MessageBoxResult::No); // Ignore the advice
        if (offers("Next Page"))
            return Button(++nextPageQuestions < pagesWanted ? 1 : 1024);
        if (offers("Scan &Next Page") && !quickScanChoices.empty()) {
            const int choice = quickScanChoices.front();
            quickScanChoices.erase(quickScanChoices.begin());
            return Button(choice);
        }
        if (offers("Save As and Begin Recognition"))
            return Button(1);
        return Button(1);
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const SUiQuestion& question : asked)
            texts.push_back(question.text);
        return texts;
    }
    std::vector<SUiQuestion> asked;
    fs::path savePath;
    int pagesWanted = 3;
    int nextPageQuestions = 0;
    // The answers to the choice after each page of a quick scan, in order (then Save and Begin Recognition).
    std::vector<int> quickScanChoices;
};

// The engraved test page as the grey PNM file SANE's pnm device scans (ink 0, paper 255).
void WriteEngravedPagePnm(const fs::path& target) {
    ImageShell* shell = LoadBilevelImages(
        fs::path(QUILLORA_TEST_DATA) / "recognition" / "engraved-melody-300dpi.tif", 0, nullptr);
    ASSERT_NE(shell, nullptr);
    const PageImage* page = GetShellImage(shell, 0);
    int32_t width = 0, height = 0;
    GetImageSize(page, &width, &height);
    std::ofstream out(target, std::ios::binary);
    out << "P5\n" << width << " " << height << "\n255\n";
    std::string row(size_t(width), '\0');
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x)
            row[size_t(x)] = PixelSet(page, x, y) ? '\0' : '\xff';
        out.write(row.data(), std::streamsize(row.size()));
    }
    FreeShell(shell);
}

class ScanCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path program = m_home.Root() / "program";
        fs::create_directories(program / "fonts");
        std::ofstream(program / "fonts" / "Velmor11.ttf") << "font";
        SetProgramFolder(program);
        SetUiAnswerer(&m_answerer);
        m_argv = {m_name.data()};
        m_app = std::make_unique<CQuillora4App>(m_argc, m_argv.data());
        m_app->SetProfileOverride(&m_profile);
        m_app->SetInstanceServerPath(QString::fromStdString((m_home.Root() / "runtime" / "socket").string()));
        m_app->SetTemplateClasses(
            CQuillora4App::ScoreTemplate, [] { return std::make_unique<CQuillora4Doc>(); },
            [] { return new CZudFrame; }, [] { return new CQuillora4View; });
        m_app->SetTemplateClasses(
            CQuillora4App::ImageTemplate, [] { return std::make_unique<CImageDoc>(); },
            [] { return new CImageFrame; }, [] { return new CImageView; });
        ASSERT_TRUE(m_app->InitInstance());
        // Recognition is started, not run: the job list records what it was started on and cancels.
        CQuillora4Doc::SetJobListFiller([this](CRecogList&) {
            m_recognisedFiles.push_back(CRecognitionDlg::GetPreloadedImagePath());
            m_recognitionMode = m_app->TestModeFlag(CQuillora4App::ModeRecognize);
            return false;
        });
        m_answerer.asked.clear();
    }
    void TearDown() override {
        ForgetScanDeviceOptions();
        CQuillora4Doc::SetJobListFiller(nullptr);
        CRecognitionDlg::SetPreloadedImagePath(std::string());
        m_app.reset();
        SetUiAnswerer(nullptr);
        SetProgramFolder({});
    }

    // Three pages as the scanner leaves them in their slots: a grey page (dark block at 10..30 on a light
    // page) and two 1-bit pages in normal form with ink at 10..30.
    void FillPages(CScanPages& pages) {
        ImagePtr grey =
            GreyImage(120, 90, [](int x, int y) { return x >= 10 && x < 30 && y < 20 ? 10 : 240; });
        pages.Slot(0) = new PageImage*(grey.release());
        SetSlotResolution(pages.Slot(0), 300, 1, 300, 1, kSlotUnitDpi);
        for (int i = 1; i < 3; ++i) {
            ASSERT_EQ(NewSlotImage(90, 120, 0, nullptr, &pages.Slot(i)), 0);
            DrawInk(*pages.Slot(i), 10, 0, 30, 20);
            SetSlotResolution(pages.Slot(i), 300, 1, 300, 1, kSlotUnitDpi);
        }
        ASSERT_EQ(pages.Count(), 3);
    }
    std::vector<std::string> Captions() const {
        std::vector<std::string> captions;
        for (const SUiQuestion& question : m_answerer.asked)
            captions.push_back(question.caption);
        return captions;
    }

    CTestHome m_home;
    CSaneTestConfig m_sane;
    CMemoryProfileStore m_profile;
    CScriptedAnswerer m_answerer;
    std::string m_name = "quillora";
    std::vector<char*> m_argv;
    int m_argc = 1;
    std::unique_ptr<CQuillora4App> m_app;
    std::vector<std::string> m_recognisedFiles;
    bool m_recognitionMode = false;
};

TEST_F(ScanCommandsTest, ScanMenuRowsFollowTheScannerFlagAndSetting208) {
    CMainFrame* frame = m_app->GetMainFrame();
    auto* scan = frame->findChild<QMenu*>("scanMenu");
    ASSERT_NE(scan, nullptr);
    std::vector<std::string> rows;
    for (QAction* action : scan->actions())
        rows.push_back(action->text().toStdString());
    EXPECT_EQ(rows, (std::vector<std::string>{"&Acquire...", "&Select Scanner...", "", "&Quillora's",
                                              "&Your Scanner's"}));

    // The scanner library started, so Acquire and Select Scanner are enabled; without it both are greyed.
    for (const bool present : {true, false}) {
        if (!present)
            m_app->ClearModeFlag(CQuillora4App::ModeScannerPresent);
        for (uint32_t id : {Command::Acquire, Command::SelectScanner}) {
            CCmdUI ui;
            ASSERT_TRUE(frame->RouteUpdate(id, ui));
            EXPECT_EQ(ui.enabled, present) << id;
        }
    }

    // The default 406 (0x196) scans with the program's dialog; the rows move bit value 0x8 and their marks.
    auto checks = [frame] {
        CCmdUI own, device;
        frame->RouteUpdate(Command::ScanWithOwnDialog, own);
        frame->RouteUpdate(Command::ScanWithDeviceDialog, device);
        return std::pair{own.checked, device.checked};
    };
    EXPECT_EQ(checks(), (std::pair{1, 0}));
    EXPECT_TRUE(frame->RouteCommand(Command::ScanWithDeviceDialog));
    EXPECT_EQ(m_app->GetSettingDword(208), 0x196u | 0x8u);
    EXPECT_EQ(checks(), (std::pair{0, 1}));
    EXPECT_TRUE(frame->RouteCommand(Command::ScanWithOwnDialog));
    EXPECT_EQ(m_app->GetSettingDword(208), 0x196u);
    EXPECT_EQ(checks(), (std::pair{1, 0}));
}

TEST_F(ScanCommandsTest, QuickScanAdvisesTheResolutionFromTheStaffSpacing) {
    const struct {
        int dpi;
        int spacing;
        const char* advice; // null: no box
    } cases[] = {{300, 12, "575"}, {300, 30, "230"}, {300, 25, nullptr}, {400, 12, "600"}, {0, 12, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dpi << " dpi, spacing " << c.spacing);
        for (const int answer : {MessageBoxResult::Yes, MessageBoxResult::No}) {
            ImageSlot slot = nullptr;
            MakeStaffPage(&slot, 1700, 2200, c.dpi, c.spacing);
            m_answerer.asked.clear();
            m_answerer.answers = {Button(answer)};
            const bool kept = m_app->CheckQuickScanPage(slot);
            FreeSlot(&slot);
            if (c.advice == nullptr) {
                EXPECT_TRUE(kept);
                EXPECT_TRUE(m_answerer.asked.empty());
                break;
            }
            ASSERT_EQ(m_answerer.asked.size(), 1u);
            const SUiQuestion& box = m_answerer.asked[0];
            EXPECT_EQ(box.caption, "Improper Resolution");
            EXPECT_EQ(box.text.rfind(std::string("This music should be scanned at ") + c.advice + " dpi.", 0),
                      0u)
                << box.text;
            EXPECT_EQ(box.buttons, (std::vector<std::string>{"Reset", "Ignore"}));
            // Reset (answer 6) scans the page again; Ignore keeps it.
            EXPECT_EQ(kept, answer != MessageBoxResult::Yes);
        }
    }
}

TEST_F(ScanCommandsTest, AFailedSaveKeepsThePagesAndStartsNoRecognition) {
    CScanPages pages;
    FillPages(pages);
    const fs::path unwritable = m_home.Root() / "missing-folder" / "scan.tif";
    m_answerer.answers = {SaveAs(unwritable), Button(1)};
    EXPECT_EQ(m_app->SaveScannedPages(pages, true), CQuillora4App::ScanSaveFailed);
    EXPECT_EQ(pages.Count(), 3);
    EXPECT_TRUE(m_recognisedFiles.empty());
    EXPECT_FALSE(m_app->TestModeFlag(CQuillora4App::ModeRecognize));
    ASSERT_EQ(m_answerer.asked.size(), 2u);
    EXPECT_EQ(m_answerer.asked[0].kind, SUiQuestion::SaveFileChooser);
    EXPECT_EQ(m_answerer.asked[0].filters,
              (std::vector<std::string>{"Tiff Uncompressed (*.tif)", "Tiff CCITT G4 (*.tif)"}));
    EXPECT_EQ(m_answerer.asked[0].filter, 1); // Group 4 is offered first
    EXPECT_NE(m_answerer.asked[1].text.find("could not be saved"), std::string::npos);
    EXPECT_FALSE(fs::exists(unwritable.parent_path()));

    // Saved under another name: one Group 4 TIFF of three 1-bit pages with the ink as set bits, the slots
    // emptied, the folder remembered, and recognition started on that file.
    const fs::path target = m_home.Root() / "scans" / "music.tif";
    fs::create_directories(target.parent_path());
    m_answerer.asked.clear();
    m_answerer.answers = {SaveAs(target)};
    EXPECT_EQ(m_app->SaveScannedPages(pages, true), CQuillora4App::ScanSaveDone);
    EXPECT_EQ(pages.Count(), 0);
    const fs::path written = target.parent_path() / "music.TIF";
    EXPECT_EQ(m_recognisedFiles, std::vector<std::string>{written.string()});
    EXPECT_TRUE(m_recognitionMode);
    EXPECT_EQ(fs::path(m_app->GetSettingString(268)), target.parent_path());
    EXPECT_EQ(m_app->GetRecentFileList().GetFiles().front(), written.string());
    uint16_t format = 0;
    ImageShell* shell = LoadImages(written, &format);
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(format, kSaveTiffGroup4);
    ASSERT_EQ(shell->count, 3);
    for (int i = 0; i < 3; ++i) {
        const PageImage* page = GetShellImage(shell, i);
        EXPECT_EQ(GetImageBitCount(page), 1);
        EXPECT_NEAR(GetXDpi(page), 300, 3);        // the file keeps the resolution in its own unit
        EXPECT_TRUE(PixelSet(page, 15, 5)) << i;   // ink
        EXPECT_FALSE(PixelSet(page, 60, 50)) << i; // paper
    }
    FreeShell(shell);
}

TEST_F(ScanCommandsTest, ThePostScanChoiceComesBackUntilThePagesAreDealtWith) {
    // Save with the file dialog cancelled, then the image editor: the pages survive the cancelled save.
    CScanPages pages;
    FillPages(pages);
    m_answerer.answers = {Button(1), Button(MessageBoxResult::Cancel), Button(1024)};
    EXPECT_EQ(m_app->ChooseForScannedPages(pages, true), 1024);
    EXPECT_EQ(Captions(), (std::vector<std::string>{"Scan", "", "Scan"}));
    EXPECT_EQ(m_answerer.asked[0].buttons,
              (std::vector<std::string>{"Save As and Begin &Recognition", "&Open Pages in Image Editor",
                                        "Scan &Next Page", "Cancel"}));
    EXPECT_EQ(pages.Count(), 0);
    const auto& documents = m_app->GetTemplate(CQuillora4App::ImageTemplate)->GetDocuments();
    ASSERT_EQ(documents.size(), 1u);
    auto* document = dynamic_cast<CImageDoc*>(documents.front().get());
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->GetPageCount(), 3);
    EXPECT_EQ(document->GetCurrentPageIndex(), 0);
    EXPECT_TRUE(document->IsModified());
    EXPECT_EQ(m_app->GetMainFrame()->GetLayoutKind(), 3);
    // The document holds ink as set bits, the grey page as it was scanned.
    EXPECT_EQ(GetImageBitCount(document->GetPage(0)), 8);
    EXPECT_TRUE(PixelSet(document->GetPage(1), 15, 5));
    EXPECT_FALSE(PixelSet(document->GetPage(1), 60, 50));

    // After the Scan dialog there is no next page to scan; Cancel gives the pages up.
    FillPages(pages);
    m_answerer.asked.clear();
    m_answerer.answers = {Button(2)};
    EXPECT_EQ(m_app->ChooseForScannedPages(pages, false), 2);
    EXPECT_EQ(
        m_answerer.asked[0].buttons,
        (std::vector<std::string>{"Save As and Begin Recognition", "Open Pages in Image Editor", "Cancel"}));
    EXPECT_EQ(pages.Count(), 0);
}

TEST_F(ScanCommandsTest, ThreePagesScannedFromTheDeviceAreSavedAsOneGroup4FileAndRecognised) {
    // SANE's pnm device scans our engraved page; the test device is not listed.
    const fs::path pnm = m_home.Root() / "engraved.pnm";
    WriteEngravedPagePnm(pnm);
    std::ofstream(m_sane.Folder() / "dll.conf") << "pnm\n";
    RememberScanDeviceOption("pnm:0", "filename", pnm.string());
    SetDefaultScanDevice("pnm:0");
    // The Scan dialog without the device list first and without previews: Final Scan runs three times.
    m_app->SetSettingBool(215, false);
    m_app->SetSettingDword(208, 0x196 & ~0x4u);
    CScanAnswerer answerer;
    answerer.savePath = m_home.Root() / "scanned.tif";
    SetUiAnswerer(&answerer);

    int presses = 0;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<CScanDlg*>(QApplication::activeModalWidget());
        auto* finalScan = dialog ? dialog->findChild<QPushButton*>("finalScanButton") : nullptr;
        if (finalScan != nullptr && finalScan->isEnabled() && presses < 3 &&
            answerer.nextPageQuestions == presses) {
            ++presses;
            finalScan->click();
        }
    });
    driver.start(20);
    m_app->OnAcquire();
    driver.stop();
    SetUiAnswerer(&m_answerer);

    EXPECT_EQ(presses, 3);
    EXPECT_EQ(answerer.nextPageQuestions, 3);
    const fs::path written = m_home.Root() / "scanned.TIF";
    EXPECT_EQ(m_recognisedFiles, std::vector<std::string>{written.string()});
    EXPECT_TRUE(m_recognitionMode);
    uint16_t format = 0;
    ImageShell* shell = LoadImages(written, &format);
    ASSERT_NE(shell, nullptr) << testing::PrintToString(answerer.Texts());
    EXPECT_EQ(format, kSaveTiffGroup4);
    EXPECT_EQ(shell->count, 3);
    // Each page is the engraved page: mostly paper, with ink.
    for (int i = 0; i < shell->count; ++i) {
        const PageImage* page = GetShellImage(shell, i);
        int32_t width = 0, height = 0;
        GetImageSize(page, &width, &height);
        const int64_t ink = CountSet(page);
        EXPECT_GT(ink, 0) << i;
        EXPECT_LT(ink, int64_t(width) * height / 4) << i;
    }
    FreeShell(shell);
}

TEST_F(ScanCommandsTest, SelectScannerShowsTheAdviceUntilToldNotTo) {
    m_app->SetSettingInt(216, 1);
    // Cancelled advice: nothing else happens.
    m_answerer.answers = {Button(2)};
    EXPECT_EQ(SelectScannerCommand(m_app->GetMainFrame()), -1);
    EXPECT_EQ(Captions(), std::vector<std::string>{"Select Scanner"});
    EXPECT_EQ(
        m_answerer.asked[0].text,
        "Choose your scanner from the list. If the page comes out blank, try scanning in black and white.\n");
    EXPECT_EQ(m_answerer.asked[0].checkText, "Never show this again");
    EXPECT_EQ(m_app->GetSettingInt(216), 1);
    EXPECT_TRUE(m_app->GetSettingBool(214));

    // "Never show this again" and Select Scanner: grey scanning and the device list.
    SUiAnswer never = Button(1);
    never.checkState = 1;
    m_answerer.asked.clear();
    m_answerer.answers = {never, Button(2)};
    SelectScannerCommand(m_app->GetMainFrame());
    EXPECT_EQ(Captions(), (std::vector<std::string>{"Select Scanner", "Select Source"}));
    EXPECT_FALSE(m_app->GetSettingBool(214));
    EXPECT_EQ(m_app->GetSettingInt(216), 8);

    // The menu command goes straight to the device list now.
    m_answerer.asked.clear();
    m_answerer.answers = {Button(2)};
    EXPECT_TRUE(m_app->GetMainFrame()->RouteCommand(Command::SelectScanner));
    EXPECT_EQ(Captions(), std::vector<std::string>{"Select Source"});
}

TEST_F(ScanCommandsTest, WithoutADeviceAcquireSaysScannerNotReadyOnceAndKeepsNothing) {
    std::ofstream(m_sane.Folder() / "dll.conf") << "";
    m_app->SetSettingBool(215, false);
    for (const bool quickScan : {false, true}) {
        SCOPED_TRACE(quickScan ? "quick scan" : "Scan dialog");
        m_app->SetSettingDword(208, quickScan ? 0x196u | 0x8u : 0x196u);
        CScanAnswerer answerer;
        SetUiAnswerer(&answerer);
        auto notReady = [&answerer] {
            const std::vector<std::string> texts = answerer.Texts();
            return std::count_if(texts.begin(), texts.end(), [](const std::string& text) {
                return text.rfind("Scanner not ready.", 0) == 0;
            });
        };
        // The Scan dialog previews at once; once the failure was told, the user cancels.
        QTimer driver;
        QObject::connect(&driver, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<CScanDlg*>(QApplication::activeModalWidget());
            auto* cancel = dialog ? dialog->findChild<QPushButton*>("cancelButton") : nullptr;
            if (cancel != nullptr && cancel->isEnabled() && notReady() > 0)
                cancel->click();
        });
        driver.start(20);
        m_app->OnAcquire();
        driver.stop();
        SetUiAnswerer(&m_answerer);

        EXPECT_EQ(notReady(), 1) << testing::PrintToString(answerer.Texts());
        EXPECT_EQ(IsTwainCancelled(), 0);
        for (const SUiQuestion& question : answerer.asked)
            EXPECT_NE(question.kind, SUiQuestion::SaveFileChooser);
        EXPECT_TRUE(m_app->GetTemplate(CQuillora4App::ImageTemplate)->GetDocuments().empty());
        EXPECT_TRUE(m_recognisedFiles.empty());
    }
}

TEST_F(ScanCommandsTest, QuickScanTakesPagesWithTheDeviceOptionsUntilTheyAreOpenedInTheImageEditor) {
    const fs::path pnm = m_home.Root() / "engraved.pnm";
    WriteEngravedPagePnm(pnm);
    std::ofstream(m_sane.Folder() / "dll.conf") << "pnm\n";
    RememberScanDeviceOption("pnm:0", "filename", pnm.string());
    SetDefaultScanDevice("pnm:0");
    m_app->SetSettingBool(215, false);
    EXPECT_TRUE(m_app->GetMainFrame()->RouteCommand(Command::ScanWithDeviceDialog));
    CScanAnswerer answerer;
    answerer.quickScanChoices = {1025, 1024}; // the next page, then the image editor
    SetUiAnswerer(&answerer);
    // The Navigator's Acquire button runs the command.
    QAction* acquire = nullptr;
    for (QAction* action : m_app->GetMainFrame()->GetToolBox(CMainFrame::NavigatorBar)->actions())
        if (action->data().toUInt() == Command::Acquire)
            acquire = action;
    ASSERT_NE(acquire, nullptr);
    acquire->trigger();
    SetUiAnswerer(&m_answerer);

    // Each page was scanned after the device's options were shown (and accepted).
    int optionDialogs = 0;
    for (const SUiQuestion& question : answerer.asked)
        optionDialogs += question.kind == SUiQuestion::Dialog &&
                         question.buttons == std::vector<std::string>{"OK", "Cancel"};
    EXPECT_EQ(optionDialogs, 2) << testing::PrintToString(answerer.Texts());
    const auto& documents = m_app->GetTemplate(CQuillora4App::ImageTemplate)->GetDocuments();
    ASSERT_EQ(documents.size(), 1u);
    auto* document = dynamic_cast<CImageDoc*>(documents.front().get());
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->GetPageCount(), 2);
    EXPECT_TRUE(document->AreAllPagesBilevel());
    EXPECT_TRUE(m_recognisedFiles.empty());
}

TEST_F(ScanCommandsTest, ChoiceDialogsShowTheirButtonsInOrder) {
    const fs::path folder = fs::path(QUILLORA_BUILD_DIR) / "screenshots";
    fs::create_directories(folder);
    CSelectScannerDlg advice;
    CPostScanDlg afterDialog;
    CPostScanUIDlg afterPage;
    const struct {
        CScanChoiceDlg* dialog;
        std::vector<int> ids;
        const char* file;
    } cases[] = {{&advice, {1}, "scan-select-scanner.png"},
                 {&afterDialog, {1, 1024, 2}, "scan-post-scan.png"},
                 {&afterPage, {1, 1024, 1025, 2}, "scan-post-scan-next-page.png"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        c.dialog->show();
        QCoreApplication::processEvents();
        const QRect inside = c.dialog->rect();
        int lastBottom = -1;
        for (int id : c.ids) {
            QPushButton* button = c.dialog->GetButton(id);
            ASSERT_NE(button, nullptr) << id;
            EXPECT_TRUE(inside.contains(button->geometry())) << id;
            EXPECT_GT(button->geometry().top(), lastBottom) << id; // one below the other, none overlapping
            lastBottom = button->geometry().bottom();
        }
        EXPECT_TRUE(c.dialog->grab().save(QString::fromStdString((folder / c.file).string())));
        c.dialog->hide();
    }
}

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// "&Associate Image Files..." in a score window: the View menu's row, the score's page list behind the
// dialog, the links OK writes (and Disassociate clears), the image pane it opens, and Cancel.
#include <QAction>
#include <QApplication>
#include <QFontDatabase>
#include <QMenu>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/CmdTarget.h"
#include "app/MainFrame.h"
#include "app/Quillora4Doc.h"
#include "app/ZudFrame.h"
#include "image/ImageFiles.h"
#include "image/PageImage.h"
#include "image/SourcePageFile.h"
#include "platform/SourcePageReader.h"
#include "platform/UiRequests.h"
#include "score/model/ProgramSettings.h"
#include "score/structure/ImgList.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "tests/score/layout/FixtureScore.h"
#include "tests/score/structure/ScoreBytes.h"
#include "tests/ui/score/ScoreWindowFixture.h"
#include "ui/dialogs/AssociateDlg.h"
#include "ui/score/PaletteManager.h"
#include "ui/score/Quillora4View.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kAssociate = 32814;

class CPreferences : public IPropertiesOwner {
public:
    CPreferences() { RegisterProgramSettings(*this); }
};

// A TIFF of 1-bit pages with a frame each, as a scan of the fixture's pages.
fs::path WriteScan(const std::string& name, int pages) {
    std::vector<PageImage*> images;
    for (int i = 0; i < pages; ++i) {
        PageImage* image = NewBilevelImage(1100, 850);
        // A frame 0.4 inch in, and as many bands across the page as its number.
        auto row = [image](int32_t y, int32_t from, int32_t to) {
            for (int32_t x = from; x < to; ++x)
                image->bits[size_t(y) * image->bytesPerRow + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
        };
        for (int32_t y = 40; y < 1060; ++y) {
            const bool edge = y < 44 || y >= 1056;
            row(y, 40, edge ? 810 : 44);
            if (!edge)
                row(y, 806, 810);
        }
        for (int band = 0; band <= i; ++band)
            for (int32_t y = 150 + 60 * band; y < 170 + 60 * band; ++y)
                row(y, 100, 750);
        SetXDpi(image, 100);
        SetYDpi(image, 100);
        images.push_back(image);
    }
    const fs::path folder = fs::path(QUILLORA_BUILD_DIR) / "associate-command";
    fs::create_directories(folder);
    const fs::path path = folder / name;
    EXPECT_EQ(SaveImageArray(path, images.data(), int32_t(images.size()), kSaveTiffGroup4), 0);
    for (PageImage* image : images)
        FreeImage(image);
    return path;
}

// Answers the dialog with the actions and button; remembers the rows it listed and takes a picture of it.
class CScript : public IUiAnswerer {
public:
    CScript(std::vector<std::string> actions, int button) : m_actions(std::move(actions)), m_button(button) {
        SetUiAnswerer(this);
    }
    ~CScript() override { SetUiAnswerer(nullptr); }
    SUiAnswer Answer(const SUiQuestion& question) override {
        SUiAnswer answer;
        if (question.kind != SUiQuestion::Dialog) {
            messages.push_back(question.text);
            return answer;
        }
        captions.push_back(question.caption);
        rows = question.filters;
        answer.paths = m_actions;
        answer.button = m_button;
        return answer;
    }
    std::vector<std::string> captions;
    std::vector<std::string> rows;
    std::vector<std::string> messages;

private:
    std::vector<std::string> m_actions;
    int m_button;
};

// A main window with one score window on the layout fixture: one part of three pages, no page images.
class AssociateCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The program loads its music font at start-up; the score pane draws with it.
        static const int font = QFontDatabase::addApplicationFont(QUILLORA_MUSIC_FONT);
        ASSERT_GE(font, 0);
        previousReader = SetSourcePageReader(&ReadSourcePageImage);
        document.SetScore(std::move(fixture.score));
        document.GetIdCounter()->store(fixture.counter.load());
        document.GetScore()->Relayout(nullptr);
        frame = std::make_unique<CMainFrame>();
        frame->resize(1000, 800);
        frame->show();
        view = OpenScoreWindow(*frame, document, preferences, &palette, &zud);
        ASSERT_NE(view, nullptr);
        // The image pane, made when the window splits, is a score view reading the same settings.
        zud->SetPaneViewFactory([this] { return NewView(); });
        ASSERT_EQ(score().GetPart(0)->GetPageCount(), 3);
    }
    void TearDown() override {
        frame.reset();
        SetSourcePageReader(previousReader);
    }
    CScore& score() { return *document.GetScore(); }
    CQuillora4View* NewView() {
        auto* pane = new CQuillora4View;
        pane->SetPreferenceSource(&preferences);
        pane->SetProgramSettings(&preferences);
        return pane;
    }
    const CSourcePageList& PageSlots() { return score().GetPart(0)->GetSourcePages(); }

    SourcePageReaderFn previousReader = nullptr;
    FixtureScore fixture;
    CQuillora4Doc document;
    CPreferences preferences;
    CPaletteManager palette;
    std::unique_ptr<CMainFrame> frame;
    CZudFrame* zud = nullptr;
    CQuillora4View* view = nullptr;
};

} // namespace

TEST_F(AssociateCommandTest, TheScoreListsEveryLaidOutPageAndSetsAndClearsLinks) {
    const fs::path scan = WriteScan("list.tif", 3);
    CImgList empty;
    score().ListPageImages(empty);
    ASSERT_EQ(empty.GetCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(empty.GetAt(i)->page, i);
        EXPECT_EQ(empty.GetAt(i)->part, 0);
        EXPECT_FALSE(empty.GetAt(i)->HasImage());
    }

    ASSERT_TRUE(score().SetPageImage(0, 1, scan.string(), 3));
    CImgList linked;
    score().ListPageImages(linked);
    ASSERT_EQ(linked.GetCount(), 3);
    EXPECT_FALSE(linked.GetAt(0)->HasImage()); // an empty slot before the linked one
    EXPECT_EQ(linked.GetAt(1)->imagePath, scan.string());
    EXPECT_EQ(linked.GetAt(1)->imagePage, 3);
    EXPECT_EQ(linked.GetAt(1)->imagePageCount, 3);
    EXPECT_FALSE(linked.GetAt(2)->HasImage()); // a laid-out page beyond the slots
    EXPECT_EQ(linked.GetAt(2)->page, 2);

    // A cleared record carries page 0; the link goes all the same.
    EXPECT_TRUE(score().SetPageImage(0, 1, "", 0));
    EXPECT_EQ(PageSlots().GetImage(1), nullptr);
    EXPECT_FALSE(score().SetPageImage(1, 0, scan.string(), 1));
    EXPECT_FALSE(score().SetPageImage(-1, 0, scan.string(), 1));
}

TEST_F(AssociateCommandTest, TheViewMenuRowOpensTheDialogAndOkLinksThePages) {
    QMenu* menu = frame->findChild<QMenu*>("viewMenu");
    ASSERT_NE(menu, nullptr);
    QAction* row = frame->GetAction(kAssociate);
    EXPECT_TRUE(menu->actions().contains(row));
    EXPECT_EQ(row->text(), "&Associate Image Files...");
    CCmdUI ui;
    ASSERT_TRUE(frame->RouteUpdate(kAssociate, ui));
    EXPECT_TRUE(ui.enabled);
    ASSERT_EQ(zud->GetSplitter()->GetPaneCount(), 1);
    zud->resize(900, 800);
    QApplication::processEvents();

    const fs::path scan = WriteScan("three.tif", 3);
    const std::vector<uint8_t> before = SaveScoreBytes(score());
    {
        // Pages 1 and 2 of the scan go to score pages 1 and 2; Associate moves on to the next row by itself.
        CScript script({"Load=" + scan.string(), "Row=0", "&Associate", "&Associate"}, 1);
        ASSERT_TRUE(frame->RouteCommand(kAssociate));
        EXPECT_EQ(script.captions, (std::vector<std::string>{"Associate Image Files"}));
        EXPECT_EQ(script.rows, (std::vector<std::string>{"page 1", "page 2", "page 3"}));
        EXPECT_TRUE(script.messages.empty());
    }
    EXPECT_TRUE(document.IsModified());
    EXPECT_NE(SaveScoreBytes(score()), before);
    ASSERT_EQ(PageSlots().GetSlotCount(), 2);
    for (int page = 0; page < 2; ++page) {
        const CSourcePageImage* image = PageSlots().GetImage(page);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->GetPath(), scan.string());
        EXPECT_EQ(image->GetPageIndex(), page);
        EXPECT_TRUE(image->IsLoaded());
    }
    EXPECT_TRUE(score().PageImagesValid());
    // The window shows the scan beside the score now.
    EXPECT_EQ(zud->GetSplitter()->GetPaneCount(), 2);
    QApplication::processEvents();
    const QList<int> sizes = zud->GetSplitter()->sizes();
    ASSERT_EQ(sizes.size(), 2);
    EXPECT_NEAR(sizes[0], sizes[1], 10); // half the height each
    const fs::path png = fs::path(QUILLORA_BUILD_DIR) / "screenshots" / "associate-two-panes.png";
    fs::create_directories(png.parent_path());
    EXPECT_TRUE(zud->grab().save(QString::fromStdString(png.string())));
    std::printf("score window after associating: %s\n", png.string().c_str());

    // Disassociate clears every link on OK; the page without a link stays as it was.
    {
        CScript script({"Disassociate image to ZUD"}, 1);
        document.SetModifiedFlag(false);
        ASSERT_TRUE(frame->RouteCommand(kAssociate));
    }
    EXPECT_TRUE(document.IsModified());
    EXPECT_EQ(PageSlots().GetImage(0), nullptr);
    EXPECT_EQ(PageSlots().GetImage(1), nullptr);
    EXPECT_LE(PageSlots().GetSlotCount(), 2);
}

TEST_F(AssociateCommandTest, CancelAndAnAssociateWithoutARowChangeNothing) {
    const fs::path scan = WriteScan("cancel.tif", 2);
    const std::vector<uint8_t> before = SaveScoreBytes(score());
    {
        CScript script({"Load=" + scan.string(), "&Associate"}, 2);
        ASSERT_TRUE(frame->RouteCommand(kAssociate));
    }
    EXPECT_FALSE(document.IsModified());
    EXPECT_EQ(SaveScoreBytes(score()), before);
    {
        // OK after an Associate with no row chosen: the pages stay without images.
        CScript script({"Load=" + scan.string(), "Row=-1", "&Associate"}, 1);
        ASSERT_TRUE(frame->RouteCommand(kAssociate));
    }
    EXPECT_EQ(PageSlots().GetSlotCount(), 0);
    EXPECT_EQ(SaveScoreBytes(score()), before);
    EXPECT_EQ(zud->GetSplitter()->GetPaneCount(), 1);
}

TEST_F(AssociateCommandTest, AWindowOpenedOnAScoreWithPageImagesShowsThemBesideIt) {
    const fs::path scan = WriteScan("opened.tif", 1);
    ASSERT_TRUE(score().SetPageImage(0, 0, scan.string(), 1));
    // A second window on the document, made as the program makes one: the pane factory first.
    auto* second = new CZudFrame;
    second->SetPaneViewFactory([this] { return NewView(); });
    CQuillora4View* pane = NewView();
    pane->SetDocument(&document);
    second->SetView(pane);
    frame->GetMdiArea()->addSubWindow(second);
    second->resize(800, 700);
    pane->OnInitialUpdate();
    second->show();
    EXPECT_EQ(second->GetSplitter()->GetPaneCount(), 1);
    QApplication::processEvents();
    ASSERT_EQ(second->GetSplitter()->GetPaneCount(), 2);
    const QList<int> sizes = second->GetSplitter()->sizes();
    EXPECT_NEAR(sizes[0], sizes[1], 10);
    // The window that was open before the link stays as it is.
    EXPECT_EQ(zud->GetSplitter()->GetPaneCount(), 1);
}

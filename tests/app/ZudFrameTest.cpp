/*
 * Drives a frame window inside a real QMdiArea by command id and reads the outcome from its
 * splitter: the number of panes, which view stands in which, and their sizes. Running a command
 * and asking for its check mark go through the same OnCmdMsg call; passing a CCmdUI makes it a
 * question. The fixture supplies a shown frame with one score view, while the ZudFrameStart tests
 * build their own frames, once by hand and once through a document template. Qt delivers show and
 * resize events late, so the tests that depend on them process events before they look.
 */
#include "app/ZudFrame.h"

#include <QMdiArea>
#include <QTest>
#include <fstream>

#include <gtest/gtest.h>

#include "app/CommandIds.h"
#include "app/DocTemplate.h"
#include "platform/MemoryProfileStore.h"
#include "score/model/PropertiesOwner.h"
#include "tests/app/TestDocuments.h"
#include "tests/platform/TestEnvironment.h"

namespace {

class ZudFrameTest : public ::testing::Test {
protected:
    // The pane factory is set before any split command runs, since the second pane is made by it.
    // The frame is shown and events are processed last, so that the splitter has its real size
    // when a test starts.
    void SetUp() override {
        settings.CreateSettingSet(false);
        settings.AddBool(1809, false, true);
        frame = new CZudFrame(&settings);
        frame->GetSplitter()->SetPaneFactory([] { return new CTestView; });
        auto* first = new CTestView;
        first->SetDocument(&document);
        frame->SetView(first);
        area.addSubWindow(frame);
        area.resize(800, 600);
        area.show();
        frame->showMaximized();
        QCoreApplication::processEvents();
    }
    // The unchecked cast holds because the first view and those from the pane factory are both
    // CTestView.
    CTestView* Pane(int i) const { return static_cast<CTestView*>(frame->GetSplitter()->GetPaneView(i)); }
    int Check(uint32_t id) {
        CCmdUI ui;
        frame->OnCmdMsg(id, &ui);
        return ui.checked;
    }
    void Run(uint32_t id) { frame->OnCmdMsg(id, nullptr); }

    // Destruction runs from the bottom up: the area goes first and takes the frame with it, while
    // the settings and the document that the frame and its views point to still exist.
    CTestDocument document;
    IPropertiesOwner settings;
    QMdiArea area;
    CZudFrame* frame = nullptr;
};

} // namespace

// The score view is compared by pointer throughout, which shows that splitting and unsplitting
// keep the same view object instead of making a new one.
TEST_F(ZudFrameTest, ZudOnlyRemovesTheImagePaneInBothOrientations) {
    CZudSplitter* splitter = frame->GetSplitter();
    CTestView* score = Pane(0);
    EXPECT_EQ(score->count, 1);
    Run(Command::ViewTiffAndZud);
    ASSERT_EQ(splitter->GetPaneCount(), 2);
    EXPECT_TRUE(Pane(0)->ShowsImage()); // horizontal: the image on top
    EXPECT_EQ(Pane(1), score);
    EXPECT_EQ(Check(Command::ViewTiffAndZud), 1);
    EXPECT_EQ(Check(Command::SplitHorizontal), 1);
    Run(Command::ViewZudOnly); // removes the top row
    ASSERT_EQ(splitter->GetPaneCount(), 1);
    EXPECT_EQ(Pane(0), score);
    EXPECT_EQ(score->count, 1);
    EXPECT_EQ(Check(Command::ViewZudOnly), 1);

    // The orientation changes here while there is one pane, so its effect shows at the next split:
    // the score stays at index 0 and the image gets index 1.
    Run(Command::SplitVertical);
    Run(Command::ViewTiffAndZud);
    ASSERT_EQ(splitter->GetPaneCount(), 2);
    EXPECT_EQ(Pane(0), score); // vertical: the score left
    EXPECT_TRUE(Pane(1)->ShowsImage());
    Run(Command::ViewZudOnly); // removes the right column
    ASSERT_EQ(splitter->GetPaneCount(), 1);
    EXPECT_EQ(Pane(0), score);
}

// One image pointer is followed through both switches: index 0, then 1, then 0 again. The view
// itself changes places; the image is not turned off in one view and on in the other.
TEST_F(ZudFrameTest, SwitchingOrientationKeepsTheImageInItsPane) {
    Run(Command::ViewTiffAndZud);
    CTestView* image = Pane(0);
    ASSERT_TRUE(image->ShowsImage());
    Run(Command::SplitVertical);
    EXPECT_EQ(Pane(1), image); // from the top row to the right column
    EXPECT_TRUE(image->ShowsImage());
    EXPECT_FALSE(Pane(0)->ShowsImage());
    EXPECT_EQ(Check(Command::SplitVertical), 1);
    Run(Command::SplitHorizontal);
    EXPECT_EQ(Pane(0), image);
    EXPECT_TRUE(image->ShowsImage());
}

TEST_F(ZudFrameTest, TiffOnlyLeavesTheScoreASliverAndResizesRebalance) {
    CZudSplitter* splitter = frame->GetSplitter();
    Run(Command::ViewTiffOnly); // horizontal: the score keeps a 40-pixel row
    ASSERT_EQ(splitter->GetPaneCount(), 2);
    // The score is the lower row here, hence index 1; in the vertical split below it is the left
    // column, hence index 0. The tolerance leaves room for the splitter handle.
    EXPECT_NEAR(splitter->sizes()[1], 40, splitter->handleWidth() + 1);
    EXPECT_EQ(Check(Command::ViewTiffOnly), 1);
    EXPECT_EQ(Check(Command::ViewTiffAndZud), 0);
    EXPECT_EQ(Check(Command::ViewZudOnly), 0);
    Run(Command::SplitVertical);
    Run(Command::ViewTiffOnly); // vertical: a 20-pixel column
    EXPECT_NEAR(splitter->sizes()[0], 20, 1);
    EXPECT_EQ(Check(Command::ViewTiffOnly), 1);

    // A drag, then a resize: back to halves.
    splitter->setSizes({100, splitter->width() - 100});
    // The rebalance answers a size change, so the events have to be processed before the sizes are
    // read. Two pixels of difference are allowed for an odd total and rounding.
    area.resize(900, 650);
    frame->resize(frame->size() + QSize(10, 10));
    QCoreApplication::processEvents();
    const QList<int> sizes = splitter->sizes();
    EXPECT_LE(std::abs(sizes[0] - sizes[1]), 2);
    EXPECT_EQ(Check(Command::ViewTiffAndZud), 1);
}

TEST_F(ZudFrameTest, CloseOverlayAsksWhileItsSettingIsOn) {
    CScriptedAnswerer answerer;
    // One scripted answer is enough: the second CloseOverlay must not ask, which the unchanged
    // count of asked questions proves.
    answerer.answers = {{6, 1, {}}};
    SetUiAnswerer(&answerer);
    Run(Command::SplitVertical);
    Run(Command::CloseOverlay);
    ASSERT_EQ(answerer.asked.size(), 1u);
    EXPECT_EQ(answerer.asked[0].caption, "Overlay");
    EXPECT_EQ(answerer.asked[0].buttons, (std::vector<std::string>{"Keep  Overlay", "Split screen "}));
    EXPECT_FALSE(settings.GetSettingBool(1809)); // ticked: off
    EXPECT_EQ(frame->GetSplitter()->GetOrientation(), 0);
    Run(Command::CloseOverlay);
    EXPECT_EQ(answerer.asked.size(), 1u); // no longer asked
    SetUiAnswerer(nullptr);
}

TEST(ZudFrameStart, TheFirstWindowOpensMaximisedALaterOneAtThreeQuarters) {
    IPropertiesOwner settings;
    settings.CreateSettingSet(false);
    CTestDocument document;
    QMdiArea area;
    area.resize(800, 600);
    area.show();
    auto makeFrame = [&](bool firstWindow) {
        auto* frame = new CZudFrame(&settings);
        auto* view = new CTestView;
        view->SetDocument(&document);
        frame->SetView(view);
        area.addSubWindow(frame);
        frame->ShowNewFrame(firstWindow);
        area.setActiveSubWindow(frame);
        QCoreApplication::processEvents();
        return frame;
    };
    CZudFrame* first = makeFrame(true);
    EXPECT_TRUE(first->isMaximized());
    // QMdiArea maximises a newly activated subwindow when the one before it was maximised, so the
    // first frame goes back to normal before the second is made.
    first->showNormal();
    CZudFrame* second = makeFrame(false);
    EXPECT_FALSE(second->isMaximized());
    const QSize room = area.viewport()->size();
    // Integer division rounds down: a viewport of 796 by 596 would give 597 by 447.
    EXPECT_EQ(second->size(), QSize(room.width() * 3 / 4, room.height() * 3 / 4));
}

TEST(ZudFrameStart, AWindowMadeByItsTemplateSplitsForTheImage) {
    CTestHome home;
    const std::string path = (home.Root() / "song.zud").string();
    // The temporary stream is closed at the end of this statement, so the file is complete on disk
    // before the template opens it.
    std::ofstream(path) << "data";
    QMdiArea area;
    area.resize(800, 600);
    CMultiDocTemplate::SetMdiArea(&area);
    CMultiDocTemplate docTemplate(
        129, [] { return std::make_unique<CTestDocument>(); }, [] { return new CZudFrame; },
        [] { return new CTestView; });
    CDocument* document = docTemplate.OpenDocumentFile(path);
    ASSERT_NE(document, nullptr);
    auto* frame = dynamic_cast<CZudFrame*>(document->GetViews().front()->GetParentFrame());
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->GetSplitter()->GetPaneCount(), 1);
    // This test sets no pane factory itself, so the image view has to come from what opening
    // through the template set up, and it must share the document.
    frame->OnCmdMsg(Command::ViewTiffAndZud, nullptr);
    EXPECT_EQ(frame->GetSplitter()->GetPaneCount(), 2);
    auto* image = dynamic_cast<CTestView*>(frame->GetSplitter()->GetImageView());
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->ShowsImage());
    EXPECT_EQ(image->GetDocument(), document);
    // The document is closed while the area still exists; then the static pointer to this local
    // area is cleared.
    document->OnCloseDocument();
    CMultiDocTemplate::SetMdiArea(nullptr);
}

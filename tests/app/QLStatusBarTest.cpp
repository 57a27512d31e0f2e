#include "app/QLStatusBar.h"

#include <QLabel>
#include <QTest>
#include <filesystem>

#include <gtest/gtest.h>

#include "app/MainFrame.h"
#include "platform/StringTable.h"
#include "platform/UiRequests.h"
#include "tests/platform/RecordingAnswerer.h"

namespace fs = std::filesystem;

namespace {

class QLStatusBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame.resize(900, 500);
        frame.show();
        QCoreApplication::processEvents();
        bar = frame.GetStatusBar();
    }
    void Click(int pane) { QTest::mouseClick(bar->GetPane(pane), Qt::LeftButton); }

    CMainFrame frame;
    CQLStatusBar* bar = nullptr;
};

} // namespace

TEST_F(QLStatusBarTest, ButtonsShowTheirStateAndDisabledWinsOverTheCurrentMode) {
    // At creation every button is disabled and no mode is current.
    for (int b = 0; b < CQLStatusBar::kButtonCount; ++b)
        EXPECT_EQ(bar->GetButtonPicture(b), 40900u + 4 * b + 3) << b;

    bar->SetButtonsEnabled({true, true, true, true, true});
    bar->SetPagingMode(1); // vertical paging: button 2
    bar->Refresh();
    EXPECT_EQ(bar->GetButtonPicture(2), 40910u);
    EXPECT_EQ(bar->GetButtonPicture(0), 40900u);
    EXPECT_EQ(bar->GetButtonPicture(1), 40904u);

    bar->SetButtonsEnabled({true, true, false, true, true});
    EXPECT_EQ(bar->GetButtonPicture(2), 40911u);
    // Another mode: the old current button is back to normal, the new one current.
    bar->SetButtonsEnabled({true, true, true, true, true});
    bar->SetPagingMode(3);
    bar->Refresh();
    EXPECT_EQ(bar->GetButtonState(2), CQLStatusBar::ButtonNormal);
    EXPECT_EQ(bar->GetButtonState(4), CQLStatusBar::ButtonCurrent);
    EXPECT_FALSE(bar->GetPane(6)->pixmap().isNull());

    // The picture of the mode stays while the pointer is over it; another enabled button lights up.
    const fs::path folder = fs::path(QUILLORA_BUILD_DIR) / "screenshots";
    fs::create_directories(folder);
    bar->SetButtonsEnabled({true, true, true, false, true}); // Facing Pages disabled
    QTest::mouseMove(bar->GetPane(5));
    EXPECT_EQ(bar->GetButtonState(1), CQLStatusBar::ButtonHover);
    ASSERT_TRUE(bar->grab().save(QString::fromStdString((folder / "status-bar-hover.png").string())));
    bar->SetButtonsEnabled({true, true, true, true, true});
    QTest::mouseMove(bar->GetPane(8));
    EXPECT_EQ(bar->GetButtonState(1), CQLStatusBar::ButtonNormal);
    EXPECT_EQ(bar->GetButtonState(4), CQLStatusBar::ButtonCurrent);

    // The picture of the status bar as a user sees it.
    bar->SetPaneText(0, "Ready");
    bar->SetPaneText(1, " Page 1 / 3");
    bar->SetPaneText(2, "1,25 inches");
    bar->SetPaneText(3, "Recognized page (8,50\u00d711,00 inches)");
    bar->SetPaneText(9, "100%");
    EXPECT_EQ(bar->GetPaneText(3), "Recognized page (8,50\u00d711,00 inches)");
    ASSERT_TRUE(bar->grab().save(QString::fromStdString((folder / "status-bar.png").string())));
    // With room, each text pane is as wide as its sizing text; without, the panes give way rather than
    // holding the main window wider than a small screen.
    EXPECT_GE(bar->GetPane(3)->width(),
              bar->GetPane(3)->fontMetrics().horizontalAdvance("Recognized page (0000"));
    EXPECT_LT(bar->minimumSizeHint().width(), 300);
}

TEST_F(QLStatusBarTest, ClicksPostTheirCommands) {
    bar->SetButtonsEnabled({true, true, true, true, false});
    struct SCase {
        int pane;
        std::vector<uint32_t> posted;
    } const cases[] = {
        {1, {32876}}, // page: Go To
        {2, {32876}}, // position: Go To
        {3, {32815}}, // page size: nobody handles Page Setup, so Image Info
        {4, {906}},   // Add New Page
        {5, {904}},   // Horizontal
        {6, {905}},   // Vertical
        {7, {903}},   // Facing
        {8, {}},      // Long View, disabled
        {0, {}},      // the message pane
    };
    for (const SCase& c : cases) {
        const size_t before = frame.GetPostedCommands().size();
        Click(c.pane);
        const std::vector<uint32_t> posted(frame.GetPostedCommands().begin() + ptrdiff_t(before),
                                           frame.GetPostedCommands().end());
        EXPECT_EQ(posted, c.posted) << "pane " << c.pane;
    }
    // Picture panes take no text; panes outside the bar read empty.
    bar->SetPaneText(4, "text");
    EXPECT_EQ(frame.GetPaneText(4), "");
    frame.SetPaneText(10, "text");
    EXPECT_EQ(frame.GetPaneText(10), "");
    EXPECT_EQ(frame.GetPaneText(-1), "");
}

TEST_F(QLStatusBarTest, ZoomPaneWithoutTheImageMenuSaysSo) {
    CRecordingAnswerer answers;
    Click(9);
    ASSERT_EQ(answers.texts.size(), 1u);
    EXPECT_EQ(answers.texts[0], "Can't find menu.");
    EXPECT_TRUE(frame.GetPostedCommands().empty());
}

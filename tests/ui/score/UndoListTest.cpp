// The undo and redo history drop-down: its text line and geometry as a table, and on a score window of the
// layout fixture with forty undoable steps, opened from the tool box's drop-down arrow as a user would.

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/MainFrame.h"
#include "app/Quillora4Doc.h"
#include "app/ZudFrame.h"
#include "score/model/ProgramSettings.h"
#include "score/structure/Score.h"
#include "score/undo/OpScoreTitleComposer.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "tests/score/layout/FixtureScore.h"
#include "tests/score/structure/ScoreBytes.h"
#include "tests/ui/score/ScoreWindowFixture.h"
#include "ui/dialogs/DialogUndoRedo.h"
#include "ui/score/PaletteManager.h"

namespace {

// Undo labels with texts: "Align symbols", "Delete rest", "Change Drum Set", "Edit tempo".
constexpr uint32_t kLabels[] = {41745, 44047, 44160, 63503};

TEST(UndoListModel, TextLineAndGeometry) {
    struct SCase {
        int command;
        int row;
        const char* text;
    };
    const SCase cases[] = {
        {CUndoRedoListModel::kUndoCommand, 0, "Undo 1 action"},
        {CUndoRedoListModel::kUndoCommand, 19, "Undo 20 actions"},
        {CUndoRedoListModel::kUndoCommand, -1, ""},
        {CUndoRedoListModel::kRedoCommand, 0, "Redo 1 action"},
        {CUndoRedoListModel::kRedoCommand, 2, "Redo 3 actions"},
    };
    for (const SCase& c : cases) {
        CUndoRedoListModel model;
        model.SetCommand(c.command);
        EXPECT_EQ(model.GetStepText(c.row), c.text) << c.command << " row " << c.row;
    }
    // 150 pixels wide; at most 15 rows of list; (rows + 1) item heights + 19 high; text 8 pixels below.
    const CUndoRedoListModel::SGeometry forty = CUndoRedoListModel::Place(40, 16);
    EXPECT_EQ(forty.windowWidth, 150);
    EXPECT_EQ(forty.listHeight, 15 * 16);
    EXPECT_EQ(forty.windowHeight, 16 * 16 + 19);
    EXPECT_EQ(forty.textTop, 15 * 16 + 8);
    const CUndoRedoListModel::SGeometry three = CUndoRedoListModel::Place(3, 16);
    EXPECT_EQ(three.listHeight, 3 * 16);
    EXPECT_EQ(three.windowHeight, 4 * 16 + 19);
}

// The pointer moved to a point of the widget, as the window system reports it.
void MovePointer(QWidget* widget, const QPoint& at) {
    QMouseEvent move(QEvent::MouseMove, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

class CUndoListPreferences : public IPropertiesOwner {
public:
    CUndoListPreferences() { RegisterProgramSettings(*this); }
};

// A main window with one score window on the fixture's score and forty title changes, each one undo step;
// bytes[i] is the score after i steps.
class UndoListTest : public ::testing::Test {
protected:
    void SetUp() override {
        document.SetScore(std::move(fixture.score));
        document.GetIdCounter()->store(fixture.counter.load());
        Score()->Relayout(nullptr);
        frame = std::make_unique<CMainFrame>();
        frame->resize(1000, 700);
        frame->show();
        CZudFrame* window = nullptr;
        view = OpenScoreWindow(*frame, document, preferences, &palette, &window);
        ASSERT_NE(view, nullptr);
        window->showMaximized();
        bytes.push_back(SaveScoreBytes(*Score()));
        COperationTransaction* transaction = document.GetTransaction();
        for (int step = 1; step <= 40; ++step) {
            transaction->Begin(kLabels[step % 4]);
            transaction->Add(std::make_unique<COpScoreTitleComposer>(Score(), "Title " + std::to_string(step),
                                                                     "Composer"));
            transaction->End();
            bytes.push_back(SaveScoreBytes(*Score()));
        }
        ASSERT_EQ(document.GetHistory().CountUndoable(), 40);
        frame->UpdateToolBoxes();
    }
    void TearDown() override { frame.reset(); }

    CScore* Score() { return document.GetScore(); }
    // The drop-down arrow of the tool box's Undo or Redo button, clicked.
    CDialogUndoRedo* OpenFromArrow(uint32_t button) {
        QToolBar* box = frame->GetToolBox(CMainFrame::MainBar);
        auto* tool = qobject_cast<QToolButton*>(box->widgetForAction(frame->GetAction(button)));
        EXPECT_NE(tool, nullptr);
        if (tool == nullptr)
            return nullptr;
        EXPECT_EQ(tool->popupMode(), QToolButton::MenuButtonPopup);
        QTest::mouseClick(tool, Qt::LeftButton, {}, QPoint(tool->width() - 3, tool->height() / 2));
        QApplication::processEvents();
        return frame->GetUndoRedoList();
    }

    FixtureScore fixture;
    CQuillora4Doc document;
    CUndoListPreferences preferences;
    CPaletteManager palette;
    std::unique_ptr<CMainFrame> frame;
    CQuillora4View* view = nullptr;
    std::vector<std::vector<uint8_t>> bytes;
};

TEST_F(UndoListTest, FortyStepsShowFifteenRowsAndTheTwentiethUndoesTwenty) {
    CDialogUndoRedo* list = OpenFromArrow(57643);
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->isVisible());
    CMenuListBox* rows = list->GetList();
    ASSERT_EQ(rows->count(), 40);
    // Newest first: step 40, then 39.
    EXPECT_EQ(rows->item(0)->text().toStdString(), "Align symbols");
    EXPECT_EQ(rows->item(1)->text().toStdString(), "Edit tempo");
    // Fifteen rows show; the rest scroll.
    const int itemHeight = rows->GetItemHeight();
    EXPECT_EQ(rows->height(), 15 * itemHeight);
    EXPECT_EQ(list->width(), 150);
    EXPECT_EQ(list->height(), 16 * itemHeight + 19);
    EXPECT_GT(rows->verticalScrollBar()->maximum(), 0);
    // Opening marks the first row and says so.
    EXPECT_TRUE(rows->item(0)->isSelected());
    EXPECT_FALSE(rows->item(1)->isSelected());
    EXPECT_EQ(list->GetTextLine()->text().toStdString(), "Undo 1 action");
    // Below the tool box's Undo button.
    QToolBar* box = frame->GetToolBox(CMainFrame::MainBar);
    QWidget* undoButton = box->widgetForAction(frame->GetAction(57643));
    EXPECT_EQ(list->pos(), undoButton->mapToGlobal(QPoint(0, undoButton->height())));

    // The pointer on the twelfth visible row marks twelve rows.
    MovePointer(rows->viewport(), QPoint(20, 11 * itemHeight + itemHeight / 2));
    EXPECT_EQ(rows->GetPointerRow(), 11);
    EXPECT_TRUE(rows->item(11)->isSelected());
    EXPECT_FALSE(rows->item(12)->isSelected());
    EXPECT_EQ(list->GetTextLine()->text().toStdString(), "Undo 12 actions");
    // Scrolled down, the pointer over the twentieth row.
    rows->verticalScrollBar()->setValue(10);
    QApplication::processEvents();
    const QPoint twentieth(20, 9 * itemHeight + itemHeight / 2);
    MovePointer(rows->viewport(), twentieth);
    EXPECT_EQ(rows->GetPointerRow(), 19);
    EXPECT_EQ(list->GetTextLine()->text().toStdString(), "Undo 20 actions");
    // The drop-down over the main window, where the user sees it.
    QImage picture = frame->grab().toImage();
    {
        QPainter painter(&picture);
        painter.drawPixmap(frame->mapFromGlobal(list->pos()), list->grab());
    }
    const std::string png = std::string(QUILLORA_BUILD_DIR) + "/undo-list.png";
    EXPECT_TRUE(picture.save(QString::fromStdString(png)));
    std::printf("Undo list: %s\n", png.c_str());

    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, twentieth);
    QApplication::processEvents();
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(list->result(), 1);
    EXPECT_EQ(document.GetHistory().CountUndoable(), 20);
    EXPECT_EQ(document.GetHistory().CountRedoable(), 20);
    EXPECT_EQ(SaveScoreBytes(*Score()), bytes[20]);

    // The Redo drop-down lists the twenty undone steps; its first row redoes one.
    list = OpenFromArrow(57644);
    ASSERT_TRUE(list->isVisible());
    ASSERT_EQ(list->GetList()->count(), 20);
    EXPECT_EQ(list->GetTextLine()->text().toStdString(), "Redo 1 action");
    QTest::mouseClick(list->GetList()->viewport(), Qt::LeftButton, {}, QPoint(20, itemHeight / 2));
    EXPECT_EQ(document.GetHistory().CountUndoable(), 21);
    EXPECT_EQ(SaveScoreBytes(*Score()), bytes[21]);
}

TEST_F(UndoListTest, AClickOutsideClosesWithoutUndoing) {
    CDialogUndoRedo* list = OpenFromArrow(57643);
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->isVisible());
    MovePointer(list->GetList()->viewport(), QPoint(20, 5 * list->GetList()->GetItemHeight()));
    // The pop-up gets every press; one outside its rectangle closes it.
    QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(-30, list->height() + 40));
    QApplication::processEvents();
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(list->result(), 2);
    EXPECT_EQ(list->GetDocument(), nullptr);
    EXPECT_EQ(document.GetHistory().CountUndoable(), 40);
    EXPECT_EQ(SaveScoreBytes(*Score()), bytes[40]);
}

} // namespace

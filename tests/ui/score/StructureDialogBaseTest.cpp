// The base of the score-structure dialogs: navigation enabling and steps on a three-part score, the
// pending-changes rule of preference 769 with its scripted three-button box, list cells shortened with "...",
// row text replacement, and a click on the list while an in-place editor is open.
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/UiRequests.h"
#include "score/layout/ScorePage.h"
#include "score/model/PropertiesOwner.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "tests/ui/score/QuietEditorView.h"
#include "tests/ui/score/TestScoreBuilders.h"
#include "ui/dialogs/DialogValues.h"
#include "ui/dialogs/structure/ScrollListBox.h"
#include "ui/dialogs/structure/StructureDialogModel.h"
#include "ui/dialogs/structure/ZudPrevNextDialog.h"
#include "ui/score/ScoreEditor.h"

namespace {

constexpr int32_t kColumnWidth = 20000;
constexpr int32_t kSpace = 1500;
constexpr int kEditId = 1152;

// Program settings with preference 769 at the value given.
struct CNavigationSettings : IPropertiesOwner {
    explicit CNavigationSettings(int32_t value = 0) {
        CreatePreferenceSet(false);
        AddInt(CPendingChangesRule::kPreference, false, value);
    }
};

class CSettingsView : public CQuietEditorView {
public:
    IPropertiesOwner* GetProgramSettings() const override { return settings; }
    void RedrawView() override { ++redraws; }
    IPropertiesOwner* settings = nullptr;
    int redraws = 0;
};

// Three parts of two staves over five pages (as in the navigation tests).
struct ThreePartScore : CGridTestDocument {
    COperationHistory history;
    COperationTransaction transaction{this, &history, &counter};
    CSettingsView view;
    CNavigationSettings program;
    std::unique_ptr<CScoreEditor> editor;
    int32_t id = 710000;

    ThreePartScore() {
        history.SetOwner(this);
        view.settings = &program;
        for (int columns : {36, 3, 30})
            AddTestPart(*score, id, {0, 0}, columns, kColumnWidth, kSpace);
        score->RenumberMeasures();
        score->ComputeEventTimes();
        score->SetViewArrangement(1);
        score->Relayout(nullptr);
        editor = std::make_unique<CScoreEditor>(score.get(), &transaction, &view);
        editor->SetIndices(0, 0, 0);
        EXPECT_TRUE(editor->RefreshLayoutState());
    }
    ~ThreePartScore() override { editor.reset(); }
};

// A structure dialog with one list and one cell editor that counts what the base calls. A click on the list
// commits an open cell editor first, as the structure dialogs do.
class CTestStructureDlg : public CZudPrevNextDialog {
public:
    CTestStructureDlg() : CZudPrevNextDialog(999) {
        setWindowTitle("Test structure");
        list = new CScrollListBox(this);
        list->setObjectName("1120");
        edit = new QLineEdit(this);
        edit->setObjectName(QString::number(kEditId));
        edit->hide();
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(list);
        layout->addLayout(MakeNavigationRow());
        resize(520, 300);
        WatchList(*list);
    }
    std::string GetListItemText(int index) override { return "row " + std::to_string(index) + "\tcommitted"; }
    bool PrepareToLeave() override { return ConfirmPendingChanges(); }
    void ReloadFromScore() override { ++reloads; }
    void ApplyChanges() override {
        ++applies;
        m_changesPending = false;
    }
    void OnLButtonDown(const QPoint& point) override {
        clicks.push_back(point);
        if (edit->isVisible())
            RefreshListItem(*list, kEditId, 1, editedRow);
    }
    void ActScripted(const SDialogAction& action) override { actions.push_back(action.label); }

    CScrollListBox* list;
    QLineEdit* edit;
    int editedRow = -1;
    int reloads = 0;
    int applies = 0;
    std::vector<QPoint> clicks;
    std::vector<std::string> actions;
};

// Answers the dialog with rounds of actions and buttons, and the three-button box with one button and
// check state; records the boxes shown.
class CScriptedUser : public IUiAnswerer {
public:
    CScriptedUser() { SetUiAnswerer(this); }
    ~CScriptedUser() override { SetUiAnswerer(nullptr); }
    SUiAnswer Answer(const SUiQuestion& question) override {
        SUiAnswer answer;
        if (question.kind == SUiQuestion::CheckedMessageBox) {
            boxes.push_back(question);
            answer.button = boxButton;
            answer.checkState = boxChecked ? 1 : 0;
            return answer;
        }
        if (rounds.empty()) {
            answer.button = 2;
            return answer;
        }
        answer.paths = rounds.front().first;
        answer.button = rounds.front().second;
        rounds.erase(rounds.begin());
        return answer;
    }
    std::vector<std::pair<std::vector<std::string>, int>> rounds;
    int boxButton = 2;
    bool boxChecked = false;
    std::vector<SUiQuestion> boxes;
};

std::vector<bool> Enabled(const CZudPrevNextDialog& dialog) {
    std::vector<bool> enabled;
    for (int i = 0; i < kNavigationButtonCount; ++i)
        enabled.push_back(dialog.GetNavigationButton(ENavigationButton(i))->isEnabled());
    return enabled;
}

} // namespace

TEST(StructureDialogBase, NavigationButtonsFollowThePositionAndStepTheEditor) {
    ThreePartScore s;
    CTestStructureDlg dialog;
    dialog.SetEditor(s.editor.get());
    dialog.InitDialog();
    EXPECT_EQ(dialog.GetNavigationButton(PrevPart)->objectName(), "1029");
    EXPECT_EQ(dialog.GetNavigationButton(NextPart)->text(), "Next &Part >>");
    // The first system of the score: the three backward buttons are off.
    EXPECT_EQ(Enabled(dialog), (std::vector<bool>{false, false, false, true, true, true}));

    // A step on repaints the view, reloads the dialog and enables the buttons again.
    dialog.GetNavigationButton(NextSystem)->click();
    EXPECT_EQ(s.editor->GetSystemIndex(), 1);
    EXPECT_EQ(dialog.reloads, 1);
    EXPECT_EQ(s.view.redraws, 1);
    EXPECT_EQ(Enabled(dialog), (std::vector<bool>{false, false, true, true, true, true}));

    // The last system of the last part: the three forward buttons are off.
    dialog.GetNavigationButton(NextPart)->click();
    dialog.GetNavigationButton(NextPart)->click();
    dialog.GetNavigationButton(NextPage)->click();
    const int page = s.editor->GetPageIndex();
    s.editor->SetIndices(page, s.score->GetPage(page)->GetLineCount() - 1, 0);
    ASSERT_TRUE(s.editor->RefreshLayoutState());
    dialog.EnableNavigation(true);
    EXPECT_EQ(Enabled(dialog), (std::vector<bool>{true, true, true, false, false, false}));
    dialog.EnableNavigation(false);
    EXPECT_EQ(Enabled(dialog), std::vector<bool>(6, false));
}

TEST(StructureDialogBase, PendingChangesFollowPreference769) {
    struct Case {
        const char* name;
        bool pending;
        int32_t preference;
        int boxButton; // the box's answer when it shows
        bool ticked;
        bool moves;
        int applies;
        bool asked;
        int32_t preferenceAfter;
    };
    const Case cases[] = {
        {"nothing pending never asks", false, 0, 2, false, true, 0, false, 0},
        {"2 drops the changes silently", true, 2, 6, false, true, 0, false, 2},
        {"1 applies them silently", true, 1, 2, false, true, 1, false, 1},
        {"asked, Apply", true, 0, 6, false, true, 1, true, 0},
        {"asked, Apply, not again", true, 0, 6, true, true, 1, true, 1},
        {"asked, Discard", true, 0, 7, false, true, 0, true, 0},
        {"asked, Discard, not again", true, 0, 7, true, true, 0, true, 2},
        {"asked, Cancel with the box ticked stores nothing", true, 0, 2, true, false, 0, true, 0},
    };
    for (const Case& c : cases) {
        ThreePartScore s;
        s.program.SetPreferenceInt(CPendingChangesRule::kPreference, c.preference);
        CScriptedUser user;
        user.boxButton = c.boxButton;
        user.boxChecked = c.ticked;
        user.rounds = {{{"Next System >>"}, 0}, {{}, 2}};
        CTestStructureDlg dialog;
        s.view.settings = &s.program;
        dialog.SetEditor(s.editor.get());
        dialog.SetChangesPending(c.pending);
        EXPECT_EQ(dialog.DoModal(), 2) << c.name;
        EXPECT_EQ(s.editor->GetSystemIndex(), c.moves ? 1 : 0) << c.name;
        EXPECT_EQ(dialog.reloads, c.moves ? 1 : 0) << c.name;
        EXPECT_EQ(dialog.applies, c.applies) << c.name;
        EXPECT_EQ(dialog.HasChangesPending(), !c.moves) << c.name;
        ASSERT_EQ(user.boxes.size(), c.asked ? 1u : 0u) << c.name;
        EXPECT_EQ(s.program.GetPreferenceInt(CPendingChangesRule::kPreference), c.preferenceAfter) << c.name;
        if (c.asked) {
            const SUiQuestion& box = user.boxes.front();
            EXPECT_EQ(box.caption, "Quillora") << c.name;
            EXPECT_EQ(box.text.substr(0, 23), "Some changes were done.") << c.name;
            EXPECT_EQ(box.checkText, "Do not display this dialog box in the future") << c.name;
            EXPECT_EQ(box.buttons, (std::vector<std::string>{"Apply", "Discard", "Cancel"})) << c.name;
            EXPECT_EQ(box.checkState, 0) << c.name;
        }
    }
}

TEST(StructureDialogBase, ScriptedRoundsRunUntilTheDialogEnds) {
    ThreePartScore s;
    CScriptedUser user;
    // A round whose button presses nothing leaves the dialog open for the next.
    user.rounds = {{{"Name=Flute", "<< Prev Part"}, 0}, {{"Next System >>"}, 1}};
    CTestStructureDlg dialog;
    dialog.SetEditor(s.editor.get());
    EXPECT_EQ(dialog.DoModal(), 1);
    EXPECT_EQ(dialog.actions, std::vector<std::string>{"Name"}); // the disabled button is not clicked
    EXPECT_EQ(s.editor->GetSystemIndex(), 1);
}

TEST(StructureDialogModel, ShortensCellTextsThatDoNotFit) {
    // One pixel per character (UTF-8 characters count once).
    auto measure = [](const std::string& text) {
        int width = 0;
        for (unsigned char c : text)
            width += (c & 0xC0) != 0x80 ? 1 : 0;
        return width;
    };
    const std::pair<std::pair<const char*, int>, const char*> cases[] = {
        {{"Violin", 6}, "Violin"},    {{"Violin", 20}, "Violin"},    {{"Violoncello", 8}, "Violo..."},
        {{"Violoncello", 4}, "V..."}, {{"Violoncello", 3}, "..."},   {{"Violoncello", 1}, "..."},
        {{"Violin", 0}, ""},          {{"Flöte, Alt", 6}, "Flö..."}, {{"", 0}, ""},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(ShortenCellText(input.first, input.second, measure), expected)
            << input.first << " in " << input.second;
}

TEST(StructureDialogModel, CellsOfARowAndTheEditorsPlace) {
    const SCellRect row{0, 20, 300, 36};
    const std::vector<int> edges{30, 130, 190};
    EXPECT_EQ(CellOfColumn(row, edges, 0), (SCellRect{0, 20, 30, 36}));
    EXPECT_EQ(CellOfColumn(row, edges, 2), (SCellRect{130, 20, 190, 36}));
    EXPECT_EQ(CellOfColumn(row, edges, 3), (SCellRect{190, 20, 300, 36}));
    const std::pair<int, int> xs[] = {{-5, 0}, {0, 0}, {29, 0}, {30, 1}, {189, 2}, {190, 3}, {400, 3}};
    for (const auto& [x, column] : xs)
        EXPECT_EQ(ColumnAtX(row, edges, x), column) << x;
    // Over the list at (10, 50) of the dialog: 2 pixels taller each way, 1 narrower, 2 to the left.
    const SCellHit hit = PlaceCellEditor(row, edges, 4, 1, 10, 50);
    EXPECT_EQ(hit.item, 4);
    EXPECT_EQ(hit.column, 1);
    EXPECT_EQ(hit.rect, (SCellRect{38, 68, 137, 88}));
}

TEST(ScrollListBox, RecordsStyleAndShortenedCells) {
    CTestStructureDlg dialog;
    CScrollListBox& list = *dialog.list;
    dialog.show();
    list.SetTabStops({40, 44});
    list.SetListStyle(0x10015);
    EXPECT_EQ(list.GetListStyle(), 0x15);
    EXPECT_EQ(list.GetColumnCount(), 3);
    list.AddString("1.\tVioloncello\tVc.");
    list.AddString("2.\tViola\tVa.");
    // A column too narrow for one character and "..." shows "..." alone; a text that fits is unchanged.
    const std::vector<std::string> cells = list.GetShownCells(0);
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells[0], "1.");
    EXPECT_EQ(cells[1], "...");
    EXPECT_EQ(cells[2], "Vc.");

    EXPECT_EQ(list.GetItemEnabled(5), -1);
    EXPECT_EQ(list.SetItemColour(5, 0xFF), -1);
    EXPECT_EQ(list.SetColumnEnabled(3, false), -1);
    EXPECT_EQ(list.SetColumnEnabled(2, false), 0);
    EXPECT_EQ(list.SetColumnGap(-1), -1);
    EXPECT_EQ(list.SetColumnGap(6), 0);
    EXPECT_EQ(list.SetColumnGap(6), 6);
    EXPECT_EQ(list.SetBackgroundColourIndex(CScrollListBox::kColourButtonFace),
              CScrollListBox::kColourWindow);

    // Replacing a row's text keeps its colour and the selection, and enables the row again.
    list.SetItemEnabled(1, false);
    list.SetItemColour(1, 0x0000FF);
    list.SetCurSel(1);
    EXPECT_EQ(list.ReplaceItemText(1, "2.\tViola da gamba\tVdg."), 1);
    EXPECT_EQ(list.GetItemEnabled(1), 1);
    EXPECT_EQ(list.GetItemColour(1), 0x0000FFu);
    EXPECT_EQ(list.GetCurSel(), 1);
    EXPECT_EQ(list.GetText(1), "2.\tViola da gamba\tVdg.");
    EXPECT_EQ(list.ReplaceItemText(2, "x"), -1);
    EXPECT_EQ(list.DeleteString(0), 1);
    EXPECT_EQ(list.DeleteString(3), -1);
}

TEST(ScrollListBox, AClickWhileAnEditorIsOpenReachesTheDialogAndCommitsTheEditor) {
    CTestStructureDlg dialog;
    CScrollListBox& list = *dialog.list;
    list.SetTabStops({40, 120});
    for (int i = 0; i < 3; ++i)
        list.AddString("row " + std::to_string(i) + "\topen");
    dialog.show();
    list.SetCurSel(1);

    // The editor over row 1's second cell: the list is disabled and has no selection.
    const SCellHit hit = dialog.HitTestCell(list, {40, 120}, QPoint(), 1);
    ASSERT_EQ(hit.item, 1);
    dialog.editedRow = hit.item;
    dialog.edit->setText("typed");
    dialog.ShowInPlaceEditor(
        list, kEditId,
        QRect(QPoint(hit.rect.left, hit.rect.top), QPoint(hit.rect.right - 1, hit.rect.bottom - 1)));
    EXPECT_TRUE(dialog.edit->isVisible());
    EXPECT_EQ(dialog.edit->selectedText(), "typed");
    EXPECT_FALSE(dialog.edit->isUndoAvailable());
    EXPECT_FALSE(list.isEnabled());
    EXPECT_EQ(list.GetCurSel(), -1);
    const QRect cell = list.GetCellRects(1)[1];
    EXPECT_EQ(dialog.edit->geometry().left(), list.viewport()->mapTo(&dialog, cell.topLeft()).x() - 2);

    // A press on row 2 of the disabled list lands in the dialog, which commits the editor.
    const QPoint at = list.GetItemRect(2).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, list.viewport()->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &press);
    ASSERT_EQ(dialog.clicks.size(), 1u);
    EXPECT_EQ(dialog.clicks[0], list.viewport()->mapTo(&dialog, at));
    EXPECT_FALSE(dialog.edit->isVisible());
    EXPECT_TRUE(list.isEnabled());
    EXPECT_EQ(list.GetText(1), "row 1\tcommitted");
    EXPECT_EQ(list.GetCurSel(), 1);

    // With the list enabled, the press is handled by the list and reported to the dialog afterwards.
    QMouseEvent again(QEvent::MouseButtonPress, at, list.viewport()->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &again);
    EXPECT_EQ(dialog.clicks.size(), 1u); // posted, not yet delivered
    EXPECT_EQ(list.GetCurSel(), 2);
    QApplication::processEvents();
    ASSERT_EQ(dialog.clicks.size(), 2u);
    EXPECT_EQ(dialog.clicks[1], list.viewport()->mapTo(&dialog, at));
}

// The instrument templates dialog: its model as tables (cells and editors, Add, Default and Reset Default,
// colours kept until OK, refused names), the list and strip geometry, the colour picker's custom colours,
// then the dialog shown offscreen (clicks, Enter and Escape) and run from the score document's command and
// from the System Manager, answered by script, as one undo step.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "app/MainFrame.h"
#include "app/Quillora4Doc.h"
#include "platform/StringTable.h"
#include "platform/UiRequests.h"
#include "score/instruments/InstrumentSets.h"
#include "score/instruments/InstrumentTable.h"
#include "score/model/ProgramSettings.h"
#include "score/structure/Score.h"
#include "score/undo/OperationHistory.h"
#include "tests/platform/TestEnvironment.h"
#include "tests/score/layout/FixtureScore.h"
#include "tests/ui/score/ScoreWindowFixture.h"
#include "tests/ui/score/UndoStepCheck.h"
#include "ui/dialogs/DialogValues.h"
#include "ui/instruments/CustomColourTable.h"
#include "ui/instruments/InstrumentTemplatesDialog.h"
#include "ui/instruments/InstrumentTemplatesModel.h"
#include "ui/instruments/QLColorDlg.h"
#include "ui/instruments/VoiceColorsListBox.h"
#include "ui/instruments/VoiceColorsStatic.h"

namespace {

namespace fs = std::filesystem;
using Model = CInstrumentTemplatesModel;

constexpr uint32_t kLabelChangeScoreVoices = 44091;
constexpr uint32_t kCommandInstrumentTemplates = 32816, kCommandSystemManager = 32819;

// Every test gets an empty per-user data folder, so the user's "instemp.def" starts missing. The folder goes,
// and the environment comes back, when the fixture is destroyed, after the derived fixtures' members.
class UserDataFolder : public ::testing::Test {
protected:
    void SetUp() override {
        m_home.emplace();
        fs::create_directories(m_home->Root() / "data"); // $XDG_DATA_HOME
    }
    static fs::path UserFile() { return CInstrumentTable::GetUserFilePath(); }

private:
    std::optional<CTestHome> m_home;
};

// Three templates: "Flute" (program 73), the drum template "Kick" (key 36) and "Clarinet" in B flat.
CInstrumentTable SmallTable() {
    CInstrumentTable table{CInstrumentTable::SEmpty{}};
    const struct {
        const char* name;
        const char* abbreviation;
        int program, transposition;
        uint32_t colour;
        bool drum;
    } rows[] = {{"Flute", "Flu", 73, 0, 0x00112233, false},
                {"Kick", "K", 36, 0, 0x00445566, true},
                {"Clarinet", "Cla", 71, -2, 0x00778899, false}};
    for (const auto& row : rows) {
        const int i = table.AddEntry();
        table.SetName(i, row.name);
        table.SetAbbreviation(i, row.abbreviation);
        table.SetProgram(i, row.program);
        table.SetTransposition(i, row.transposition);
        table.SetColour(i, row.colour);
        table.SetDrum(i, row.drum);
    }
    return table;
}

CInstrumentTable DefaultTable() {
    CInstrumentTable table{CInstrumentTable::SEmpty{}};
    EXPECT_TRUE(table.LoadDefaults());
    return table;
}

// Saves a widget as a user sees it, shown and laid out, into the build tree, and prints the path.
void SavePicture(QWidget& widget, const std::string& name) {
    const bool wasVisible = widget.isVisible();
    widget.show();
    QApplication::processEvents();
    const std::string path = std::string(QUILLORA_BUILD_DIR) + "/" + name;
    EXPECT_TRUE(widget.grab().save(QString::fromStdString(path)));
    std::printf("%s: %s\n", name.c_str(), path.c_str());
    if (!wasVisible)
        widget.hide();
}

template <class T> T* FindWidget() {
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* found = qobject_cast<T*>(widget))
            return found;
    return nullptr;
}

using InstrumentTemplatesModel = UserDataFolder;

} // namespace

TEST_F(InstrumentTemplatesModel, CellsAndEditorsFollowTheTemplateKind) {
    Model model(SmallTable());
    model.Open(0, false);
    struct SCase {
        int row, column;
        std::string text;
        Model::Editor editor;
        bool red;
        int position; // the editor's starting list position
    };
    const SCase cases[] = {
        {0, Model::ColumnName, "Flute", Model::NameEdit, false, -1},
        {0, Model::ColumnAbbreviation, "Flu", Model::AbbreviationEdit, false, -1},
        {0, Model::ColumnInstrument, GetInstrumentName(73, 0), Model::ProgramList, false, 73},
        {0, Model::ColumnTranspose, "0", Model::TransposeList, false, 24},
        // A drum template names its key in the drum set, in red, and has no transposition to edit.
        {1, Model::ColumnInstrument, GetDrumName(36, 7), Model::DrumList, true, 36},
        {1, Model::ColumnTranspose, "", Model::NoEditor, false, -1},
        {2, Model::ColumnTranspose, "-2", Model::TransposeList, false, 26},
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(model.GetCellText(c.row, c.column), c.text) << c.row << "," << c.column;
        EXPECT_EQ(model.IsCellRed(c.row, c.column), c.red) << c.row << "," << c.column;
        EXPECT_EQ(model.BeginEdit(c.row, c.column), c.editor) << c.row << "," << c.column;
        if (c.editor != Model::NoEditor && c.editor != Model::NameEdit &&
            c.editor != Model::AbbreviationEdit) {
            EXPECT_EQ(model.GetEditPosition(), c.position) << c.row << "," << c.column;
        }
        model.CancelEdit();
    }
    EXPECT_EQ(GetDrumName(36, 7), "Bass Drum 1");

    // List positions commit as programs and as 24 minus the transposition.
    model.BeginEdit(2, Model::ColumnTranspose);
    model.CommitPosition(33);
    EXPECT_EQ(model.GetTable().GetTransposition(2), -9);
    model.BeginEdit(1, Model::ColumnInstrument);
    model.CommitPosition(42);
    EXPECT_EQ(model.GetTable().GetProgram(1), 42);
    // A stored transposition the list cannot show starts without a position and is kept when committed so.
    CInstrumentTable wide = SmallTable();
    wide.SetTransposition(0, 30);
    Model wideModel(wide);
    wideModel.BeginEdit(0, Model::ColumnTranspose);
    EXPECT_EQ(wideModel.GetEditPosition(), -1);
    wideModel.CommitPosition(-1);
    EXPECT_EQ(wideModel.GetTable().GetTransposition(0), 30);
    EXPECT_EQ(wideModel.GetOpenEditor(), Model::NoEditor);
}

TEST_F(InstrumentTemplatesModel, AddMakesABlackPianoRowAndOpensItsName) {
    for (int set : {0, 1}) {
        CInstrumentTable table = SmallTable();
        table.SetInstrumentSet(set);
        Model model(table);
        model.Open(0, false);
        ASSERT_TRUE(model.Add());
        ASSERT_EQ(model.GetRowCount(), 4);
        EXPECT_EQ(model.GetCellText(3, 0), "Piano");
        EXPECT_EQ(model.GetCellText(3, 1), "Pia");
        EXPECT_EQ(model.GetCellText(3, 2), GetInstrumentName(0, set));
        EXPECT_EQ(model.GetCellText(3, 3), "0");
        EXPECT_EQ(model.GetRowColour(3), 0u);
        EXPECT_EQ(model.GetOpenEditor(), Model::NameEdit);
        EXPECT_EQ(model.GetEditRow(), 3);
        EXPECT_FALSE(model.CanAdd()); // not while a cell is edited
    }
    // The add-on-opening flag runs Add; a full table adds nothing.
    Model opened(SmallTable());
    opened.Open(1, true);
    EXPECT_EQ(opened.GetRowCount(), 4);
    CInstrumentTable full{CInstrumentTable::SEmpty{}};
    while (full.AddEntry() >= 0) {
    }
    Model fullModel(full);
    fullModel.Open(0, false);
    EXPECT_FALSE(fullModel.CanAdd());
    EXPECT_FALSE(fullModel.Add());
    EXPECT_EQ(fullModel.GetRowCount(), CInstrumentTable::kMaxEntries);
}

TEST_F(InstrumentTemplatesModel, ResetDefaultKeepsTheSelectionWhereItCan) {
    struct SCase {
        const char* what;
        int selected; // -2: a cell being edited (no selection)
        int expected;
    };
    CInstrumentTable big = DefaultTable();
    while (big.GetCount() < 100)
        big.AddEntry();
    const SCase cases[] = {{"third row", 2, 2},
                           {"no row", -1, 0},
                           {"row 0", 0, 0},
                           {"a cell being edited", -2, 0},
                           {"a row beyond the defaults", 80, 0}};
    for (const SCase& c : cases) {
        Model model(big);
        model.Open(0, false);
        if (c.selected == -2)
            model.BeginEdit(5, Model::ColumnName);
        else
            model.SelectRow(c.selected);
        model.ResetDefault();
        EXPECT_EQ(model.GetSelectedRow(), c.expected) << c.what;
        EXPECT_EQ(model.GetOpenEditor(), Model::NoEditor) << c.what;
        EXPECT_EQ(model.GetRowCount(), 69) << c.what;
        EXPECT_EQ(model.GetTable(), DefaultTable()) << c.what;
    }
    // The user's file became the built-in templates.
    CInstrumentTable saved{CInstrumentTable::SEmpty{}};
    ASSERT_TRUE(saved.LoadUserFile());
    EXPECT_EQ(saved, DefaultTable());
}

TEST_F(InstrumentTemplatesModel, DefaultReadsTheUsersFileOrWritesTheBuiltInOne) {
    // No user file: the built-in templates, which become the user's file.
    Model first(SmallTable());
    first.Open(2, false);
    first.LoadDefault();
    // The built-in templates are read over the table's entries, which keep their drum flags.
    CInstrumentTable expected = DefaultTable();
    expected.SetDrum(1, true);
    EXPECT_EQ(first.GetTable(), expected);
    EXPECT_EQ(first.GetSelectedRow(), 2);
    ASSERT_TRUE(fs::exists(UserFile()));
    // A user file of three templates is read as it is; its colours fill the strip.
    ASSERT_TRUE(SmallTable().SaveUserFile());
    Model second(DefaultTable());
    second.Open(10, false);
    second.LoadDefault();
    EXPECT_EQ(second.GetRowCount(), 3);
    EXPECT_EQ(second.GetCellText(2, 0), "Clarinet");
    EXPECT_EQ(second.GetRowColour(2), 0x00778899u);
    EXPECT_EQ(second.GetSelectedRow(), 0);
}

TEST_F(InstrumentTemplatesModel, StripColoursReachTheTableOnlyOnOk) {
    Model model(SmallTable());
    model.Open(0, false);
    model.SetRowColour(1, 0x000000FF);
    EXPECT_EQ(model.GetTable().GetColour(1), 0x00445566u);
    // A change of set rebuilds the rows and keeps the colours chosen.
    model.SetInstrumentSet(3);
    model.SetDrumSet(8);
    EXPECT_EQ(model.GetRowColour(1), 0x000000FFu);
    EXPECT_EQ(model.GetCellText(1, 2), GetDrumName(36, 8));
    EXPECT_EQ(model.Cancel(), Model::Close);
    EXPECT_EQ(model.GetTable().GetColour(1), 0x00445566u);

    model.SelectRow(2);
    EXPECT_EQ(model.Ok(false), Model::Close);
    EXPECT_EQ(model.GetTable().GetColour(1), 0x000000FFu);
    EXPECT_EQ(model.GetTable().GetInstrumentSet(), 3);
    EXPECT_TRUE(model.HasSelectedTemplate());
    EXPECT_EQ(model.GetSelectedTemplateName(), "Clarinet");
    EXPECT_FALSE(fs::exists(UserFile()));
    // The check box saves the edited table as the user's.
    EXPECT_EQ(model.Ok(true), Model::Close);
    CInstrumentTable saved{CInstrumentTable::SEmpty{}};
    ASSERT_TRUE(saved.LoadUserFile());
    EXPECT_EQ(saved.GetColour(1), 0x000000FFu);
    EXPECT_EQ(saved.GetInstrumentSet(), 3);
}

TEST_F(InstrumentTemplatesModel, OkAndCancelCloseAnOpenEditorFirstAndRefusedNamesKeepIt) {
    Model model(SmallTable());
    model.Open(0, false);
    model.BeginEdit(0, Model::ColumnName);
    EXPECT_EQ(model.GetSelectedRow(), -1); // the list shows no selection while a cell is edited
    EXPECT_EQ(model.GetEditLimit(), 25);
    // Windows-1252 cannot hold a Japanese character: refused, the editor stays open.
    EXPECT_FALSE(model.CommitText("\xE6\x97\xA5"));
    EXPECT_EQ(model.GetOpenEditor(), Model::NameEdit);
    EXPECT_EQ(model.GetTable().GetName(0), "Flute");
    EXPECT_EQ(model.Ok(false), Model::Stay);
    EXPECT_TRUE(model.CommitText("Fl\xC3\xBBte")); // û is one Windows-1252 byte
    EXPECT_EQ(model.GetTable().GetName(0), "Fl\xC3\xBBte");
    EXPECT_EQ(model.GetSelectedRow(), 0);
    model.BeginEdit(0, Model::ColumnAbbreviation);
    EXPECT_EQ(model.GetEditLimit(), 11);
    EXPECT_EQ(model.Cancel(), Model::Stay);
    EXPECT_EQ(model.GetOpenEditor(), Model::NoEditor);
    EXPECT_EQ(model.GetTable().GetAbbreviation(0), "Flu");
    EXPECT_EQ(model.Cancel(), Model::Close);
}

TEST(VoiceColorsGeometry, ColumnsCellsEditorsAndSwatches) {
    const int edges[3] = {170, 250, 406};
    const std::pair<int, int> columns[] = {{0, 0},   {169, 0}, {170, 1}, {249, 1},
                                           {250, 2}, {405, 2}, {406, 3}, {900, 3}};
    for (const auto& [x, column] : columns)
        EXPECT_EQ(VoiceColorsGeometry::ColumnAt(x, edges), column) << x;
    const SVoiceColorsRect row{0, 20, 600, 40};
    EXPECT_EQ(VoiceColorsGeometry::CellRect(row, 0, edges), (SVoiceColorsRect{0, 20, 170, 40}));
    EXPECT_EQ(VoiceColorsGeometry::CellRect(row, 1, edges), (SVoiceColorsRect{170, 20, 250, 40}));
    EXPECT_EQ(VoiceColorsGeometry::CellRect(row, 3, edges), (SVoiceColorsRect{406, 20, 600, 40}));
    // The editor: 2 pixels taller above and below, 1 narrower on the right, 2 to the left.
    EXPECT_EQ(VoiceColorsGeometry::EditorRect({170, 20, 250, 40}), (SVoiceColorsRect{168, 18, 247, 42}));
    // Drawn columns run from their label + 2 to the next label - 2, the last to the list's width - 2.
    const int labels[4] = {0, 170, 250, 406};
    EXPECT_EQ(VoiceColorsGeometry::DrawnColumnRect(row, 1, labels, 600),
              (SVoiceColorsRect{172, 22, 248, 40}));
    EXPECT_EQ(VoiceColorsGeometry::DrawnColumnRect(row, 3, labels, 600),
              (SVoiceColorsRect{408, 22, 598, 40}));
    // Strip rows: the list's top row + y / row height, inside the strip and the table only.
    EXPECT_EQ(VoiceColorsGeometry::StripRowAt(45, 10, 20, 69, 200), 12);
    EXPECT_EQ(VoiceColorsGeometry::StripRowAt(-1, 10, 20, 69, 200), -1);
    EXPECT_EQ(VoiceColorsGeometry::StripRowAt(200, 10, 20, 69, 200), -1);
    EXPECT_EQ(VoiceColorsGeometry::StripRowAt(45, 0, 20, 2, 200), -1);
    // Swatches: x 4 to width - 4, the row's top + 3 to its bottom + 1, only rows wholly in the strip.
    EXPECT_EQ(VoiceColorsGeometry::SwatchRect(1, 20, 26, 100), (SVoiceColorsRect{4, 23, 22, 41}));
    EXPECT_EQ(VoiceColorsGeometry::SwatchRect(4, 20, 26, 100), (SVoiceColorsRect{4, 83, 22, 101}));
    EXPECT_EQ(VoiceColorsGeometry::SwatchRect(5, 20, 26, 100).Width(), 0);
}

TEST(CustomColourTable, NewColoursFillEmptySlotsThenSlotZero) {
    CCustomColourTable table;
    EXPECT_EQ(table.Get(0), 0x00F0FFFFu);
    EXPECT_EQ(table.Get(6), 0x00F0F0F0u);
    EXPECT_EQ(table.Get(7), CCustomColourTable::kEmpty);
    // A colour already there changes nothing.
    EXPECT_EQ(table.Remember(0x00F0F0F0), 6);
    for (uint32_t i = 0; i < 9; ++i)
        EXPECT_EQ(table.Remember(0x00000100 * (i + 1)), int(7 + i));
    // With the seven pre-filled slots the tenth new colour replaces slot 0.
    EXPECT_EQ(table.Remember(0x00123456), 0);
    EXPECT_EQ(table.Get(0), 0x00123456u);
    EXPECT_EQ(table.Get(1), 0x00FFF0F0u);
    EXPECT_EQ(table.Remember(0xFF000100), 7); // the top byte is not part of the colour
}

namespace {

using InstrumentTemplatesDialogShown = UserDataFolder;

// The centre of a cell of the shown dialog's list, in the list's viewport.
QPoint CellCentre(CInstrumentTemplatesDialog& dialog, int row, int column) {
    CVoiceColorsListBox* list = dialog.GetList();
    const QRect rowRect = list->GetRowRect(row);
    const int edges[5] = {0, DialogUnitsToPixels(dialog, 85), DialogUnitsToPixels(dialog, 125),
                          DialogUnitsToPixels(dialog, 203), list->viewport()->width()};
    return QPoint((edges[column] + edges[column + 1]) / 2, rowRect.center().y());
}

} // namespace

TEST_F(InstrumentTemplatesDialogShown, EnterCommitsTheCellAndASecondEnterCloses) {
    CInstrumentTemplatesDialog dialog;
    dialog.SetTable(SmallTable());
    dialog.OnInitDialog();
    dialog.show();
    QApplication::processEvents();
    CVoiceColorsListBox* list = dialog.GetList();

    // A click on the drum template's Transpose cell opens nothing; its Instrument cell offers drum names.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, CellCentre(dialog, 1, 3));
    EXPECT_EQ(dialog.GetOpenEditorControl(), nullptr);
    EXPECT_EQ(dialog.GetModel()->GetSelectedRow(), 1);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, CellCentre(dialog, 1, 2));
    auto* drums = qobject_cast<QComboBox*>(dialog.GetOpenEditorControl());
    ASSERT_NE(drums, nullptr);
    EXPECT_EQ(drums->objectName(), "1144");
    EXPECT_EQ(drums->count(), 128);
    EXPECT_EQ(drums->currentText().toStdString(), "Bass Drum 1");
    EXPECT_EQ(drums->itemText(35).toStdString(), "Acou Bass Drum");
    EXPECT_FALSE(list->isEnabled());
    EXPECT_FALSE(dialog.GetDlgItem(CInstrumentTemplatesDialog::kAddId)->isEnabled());
    // Escape closes the editor only.
    QTest::keyClick(drums, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.GetOpenEditorControl(), nullptr);
    EXPECT_TRUE(list->isEnabled());

    // A click anywhere, even on the list disabled under an open editor, commits the editor first.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, CellCentre(dialog, 2, 0));
    ASSERT_EQ(dialog.GetOpenEditorControl(), dialog.GetDlgItem(CInstrumentTemplatesDialog::kEditId));
    EXPECT_EQ(qobject_cast<QLineEdit*>(dialog.GetOpenEditorControl())->maxLength(), 25);
    qobject_cast<QLineEdit*>(dialog.GetOpenEditorControl())->setText("Basset Horn");
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, CellCentre(dialog, 2, 3));
    EXPECT_EQ(dialog.GetModel()->GetTable().GetName(2), "Basset Horn");
    EXPECT_EQ(dialog.GetOpenEditorControl(), dialog.GetDlgItem(CInstrumentTemplatesDialog::kTransposeListId));
    QTest::keyClick(dialog.GetOpenEditorControl(), Qt::Key_Escape);

    // Enter in the abbreviation's edit commits it and the dialog stays; a second Enter closes it.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, CellCentre(dialog, 0, 1));
    auto* edit = qobject_cast<QLineEdit*>(dialog.GetOpenEditorControl());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text().toStdString(), "Flu");
    EXPECT_EQ(edit->maxLength(), 11);
    SavePicture(dialog, "instrument-templates-editing.png");
    EXPECT_TRUE(edit->geometry().intersects(
        QRect(list->viewport()->mapTo(&dialog, list->GetRowRect(0).topLeft()), list->GetRowRect(0).size())));
    edit->selectAll();
    QTest::keyClicks(edit, "Fl1");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.GetOpenEditorControl(), nullptr);
    EXPECT_EQ(dialog.GetModel()->GetTable().GetAbbreviation(0), "Fl1");
    EXPECT_EQ(dialog.GetTable().GetAbbreviation(0), "Flu"); // not yet handed back
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &dialog, Qt::Key_Return);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.GetTable().GetAbbreviation(0), "Fl1");
}

namespace {

class CTemplatesPreferences : public IPropertiesOwner {
public:
    CTemplatesPreferences() { RegisterProgramSettings(*this); }
};

// Answers the dialogs by caption (one script each, used once; then Cancel) and every message box with OK,
// keeping the message texts; look sees a dialog before its actions.
class CTemplatesUser : public IUiAnswerer {
public:
    struct SScript {
        std::vector<std::string> actions;
        int button = 1;
        std::function<void()> look;
    };
    CTemplatesUser() { SetUiAnswerer(this); }
    ~CTemplatesUser() override { SetUiAnswerer(nullptr); }
    SUiAnswer Answer(const SUiQuestion& question) override {
        SUiAnswer answer;
        if (question.kind != SUiQuestion::Dialog) {
            messages.push_back(question.text);
            return answer;
        }
        asked.push_back(question.caption);
        auto found = scripts.find(question.caption);
        if (found == scripts.end()) {
            answer.button = 2;
            return answer;
        }
        SScript script = found->second;
        scripts.erase(found);
        if (script.look)
            script.look();
        answer.paths = script.actions;
        answer.button = script.button;
        return answer;
    }
    std::map<std::string, SScript> scripts;
    std::vector<std::string> asked;
    std::vector<std::string> messages;
};

class InstrumentTemplatesCommand : public UserDataFolder {
protected:
    void SetUp() override {
        UserDataFolder::SetUp();
        document.SetScore(std::move(fixture.score));
        document.GetIdCounter()->store(fixture.counter.load());
        Score()->Relayout(nullptr);
        frame = std::make_unique<CMainFrame>();
        frame->resize(1000, 800);
        frame->show();
        view = OpenScoreWindow(*frame, document, preferences, &palette);
        ASSERT_NE(view, nullptr);
    }
    void TearDown() override {
        frame.reset();
        UserDataFolder::TearDown();
    }
    CScore* Score() { return document.GetScore(); }
    const CInstrumentTable& Table() { return Score()->GetInstrumentTable(); }
    QAction* MenuItem() const { return frame->findChild<QAction*>("menu129command32816"); }

    FixtureScore fixture;
    CQuillora4Doc document;
    CTemplatesPreferences preferences;
    CPaletteManager palette;
    std::unique_ptr<CMainFrame> frame;
    CQuillora4View* view = nullptr;
};

} // namespace

TEST_F(InstrumentTemplatesCommand, OkFromTheScoreMenuIsOneUndoStep) {
    QAction* item = MenuItem();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->shortcut(), QKeySequence("Ctrl+F"));
    emit frame->findChild<QMenu*>("menu47400")->aboutToShow();
    EXPECT_TRUE(item->isEnabled());

    const CInstrumentTable before = Table();
    ASSERT_GE(before.GetCount(), 3);
    CTemplatesUser user;
    bool looked = false;
    user.scripts["Instrument Templates"] = {
        {"Strip color=2", "Cell=0,0", "Editor=Piano Right", "Enter", "Cell=1,3", "Editor=-12", "Enter", "Add",
         "Editor=Tuba"},
        1,
        [&] {
            auto* dialog = FindWidget<CInstrumentTemplatesDialog>();
            ASSERT_NE(dialog, nullptr);
            looked = true;
            dialog->resize(dialog->sizeHint());
            SavePicture(*dialog, "instrument-templates.png");
            EXPECT_EQ(dialog->windowTitle().toStdString(), "Instrument Templates");
            for (int id : {1143, 1089, 1153, 1137, 1144, 1142})
                EXPECT_FALSE(dialog->GetDlgItem(id)->isVisible()) << id;
            EXPECT_TRUE(dialog->GetDlgItem(CInstrumentTemplatesDialog::kAddId)->isEnabled());
        }};
    user.scripts["Color"] = {{"Color=#ff0000"}, 1, [] {
                                 auto* picker = FindWidget<CQLColorDlg>();
                                 ASSERT_NE(picker, nullptr);
                                 SavePicture(*picker, "color-picker.png");
                             }};
    ExpectOneUndoStep(
        *Score(), document.GetHistory(), kLabelChangeScoreVoices, [&] { item->trigger(); },
        [&] {
            EXPECT_EQ(Table().GetCount(), before.GetCount() + 1);
            EXPECT_EQ(Table().GetName(0), "Piano Right");
            EXPECT_EQ(Table().GetTransposition(1), -12);
            EXPECT_EQ(Table().GetColour(2), 0x000000FFu); // red in the low byte
            const int added = before.GetCount();
            EXPECT_EQ(Table().GetName(added), "Tuba");
            EXPECT_EQ(Table().GetAbbreviation(added), "Pia");
            EXPECT_EQ(Table().GetColour(added), 0u);
        });
    EXPECT_TRUE(looked);
    EXPECT_EQ(user.asked, (std::vector<std::string>{"Instrument Templates", "Color"}));
    EXPECT_FALSE(fs::exists(UserFile())); // the check box was not ticked
    EXPECT_EQ(CCustomColourTable::Shared().Get(CCustomColourTable::Shared().Remember(0x000000FF)),
              0x000000FFu);
}

TEST_F(InstrumentTemplatesCommand, CancelAndRefusedNamesChangeNothing) {
    CTemplatesUser user;
    // A name Windows-1252 cannot hold is refused with a message and its editor stays open.
    user.scripts["Instrument Templates"] = {
        {"Strip color=0", "Cell=0,0", "Editor=\xE6\x97\xA5\xE6\x9C\xAC", "Enter"}, 2, [] {}};
    user.scripts["Color"] = {{"Color=#00ff00"}, 1, {}};
    ExpectNoChange(*Score(), document.GetHistory(),
                   [&] { ASSERT_TRUE(frame->RouteCommand(kCommandInstrumentTemplates)); });
    EXPECT_EQ(user.messages,
              (std::vector<std::string>{LoadString(CInstrumentTemplatesDialog::kTextNameNotStored)}));

    // OK with the check box ticked also makes the table the user's templates file.
    user.scripts["Instrument Templates"] = {
        {"Cell=0,1", "Editor=PR", "Apply these settings in for all future files"}, 1, {}};
    ExpectOneUndoStep(*Score(), document.GetHistory(), kLabelChangeScoreVoices,
                      [&] { ASSERT_TRUE(frame->RouteCommand(kCommandInstrumentTemplates)); });
    CInstrumentTable saved{CInstrumentTable::SEmpty{}};
    ASSERT_TRUE(saved.LoadUserFile());
    EXPECT_EQ(saved.GetAbbreviation(0), "PR");
    EXPECT_EQ(saved.GetCount(), Table().GetCount());
}

TEST_F(InstrumentTemplatesCommand, TheSystemManagerButtonOpensTheDialog) {
    CTemplatesUser user;
    user.scripts["System Manager"] = {{"Open Instrument Templates"}, 2, {}};
    user.scripts["Instrument Templates"] = {{"Cell=1,0", "Editor=Left hand"}, 1, {}};
    ExpectOneUndoStep(
        *Score(), document.GetHistory(), kLabelChangeScoreVoices,
        [&] { ASSERT_TRUE(frame->RouteCommand(kCommandSystemManager)); },
        [&] { EXPECT_EQ(Table().GetName(1), "Left hand"); });
    EXPECT_EQ(user.asked, (std::vector<std::string>{"System Manager", "Instrument Templates"}));
}

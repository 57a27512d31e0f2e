// The Spacing dialog: its units, formats and spin steps as tables, then run from its command on a score
// window of the layout fixture and answered by script: the live preview in one group "Change spacing", OK
// with a row editor open, Cancel after several previews, navigation, Copy, and refused input.

#include <QApplication>
#include <QLineEdit>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/MainFrame.h"
#include "app/Quillora4Doc.h"
#include "platform/StringTable.h"
#include "platform/UiRequests.h"
#include "score/layout/ScorePage.h"
#include "score/layout/SystemLine.h"
#include "score/model/ProgramSettings.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "tests/score/layout/FixtureScore.h"
#include "tests/score/structure/ScoreBytes.h"
#include "tests/ui/score/ScoreWindowFixture.h"
#include "ui/dialogs/structure/ScrollListBox.h"
#include "ui/dialogs/structure/SpacingDlg.h"
#include "ui/score/PaletteManager.h"
#include "ui/score/Quillora4View.h"
#include "ui/score/ScoreEditor.h"

namespace {

// Command identifier the tests pass to the view's SendCommand to open the dialog. The call returns
// once the dialog has been answered and closed, so the expectations after it see the finished
// result.
constexpr uint32_t kStaffSpacing = 35025;
constexpr uint32_t kLabelChangeSpacing = 44114;
using Model = CSpacingDlgModel;

// Registers the program settings in its constructor, so the view and the dialog find their
// preferences here. A test that wants other units sets them on this object before sending the
// command.
class CSpacingPreferences : public IPropertiesOwner {
public:
    CSpacingPreferences() { RegisterProgramSettings(*this); }
};

// Answers the Spacing dialog round by round (actions, button); message boxes are recorded and answered OK.
// Before each round, each looks at the dialog and the score as the previous round left them.
class CSpacingScript : public IUiAnswerer {
public:
    // The answerer is one global slot: the constructor fills it and the destructor empties it,
    // whoever holds it by then. Two scripts in one test therefore need separate scopes, or the end
    // of the first would remove the second.
    CSpacingScript() { SetUiAnswerer(this); }
    ~CSpacingScript() override { SetUiAnswerer(nullptr); }
    // A question that is no dialog is logged and gets the default answer without using up a round.
    // For a dialog, the row texts are stored first, then each runs, then the front round is taken
    // off the list. The callback thus sees the result of the rounds before it, never of the one
    // about to be answered.
    SUiAnswer Answer(const SUiQuestion& question) override {
        SUiAnswer answer;
        if (question.kind != SUiQuestion::Dialog) {
            messages.push_back(question.text);
            return answer;
        }
        rows.push_back(question.filters);
        // The row texts were just added, so the size less one is the round number counted from
        // zero.
        if (auto* dialog = qobject_cast<CZudSpacingDlg*>(FindDialog()); dialog != nullptr && each)
            each(*dialog, int(rows.size()) - 1);
        // With no rounds left the answer is button 2, Cancel, so a script that is too short ends
        // the dialog instead of leaving it asking. In the rounds, 1 is OK and 0 presses neither:
        // the actions are applied and the dialog asks again.
        answer.button = 2;
        if (!rounds.empty()) {
            answer.paths = rounds.front().first;
            answer.button = rounds.front().second;
            rounds.erase(rounds.begin());
        }
        return answer;
    }
    // Searches all widgets, shown or not, because the scripted dialog need not be visible. The
    // object name tells it from other dialogs.
    static QDialog* FindDialog() {
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* dialog = qobject_cast<QDialog*>(widget);
                dialog != nullptr && dialog->objectName() == "312")
                return dialog;
        return nullptr;
    }
    // Each entry holds the actions, carried out in order, and the button that ends the round.
    std::vector<std::pair<std::vector<std::string>, int>> rounds;
    std::function<void(CZudSpacingDlg&, int)> each;
    // First index the round, second the list row, so rows[1][0] is the first staff as shown when
    // the dialog asked the second time.
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> messages;
};

// Each test gets its own document, settings and main window with one score view. The view works on
// pointers to the document, the preferences and the palette, so these must outlive the main window
// that owns it.
class SpacingDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The score moves into the document, and fixture.score is empty from here on; the tests
        // reach it through Score().
        document.SetScore(std::move(fixture.score));
        // The document continues counting where the fixture stopped, so objects made later do not
        // repeat an identifier already in the score.
        document.GetIdCounter()->store(fixture.counter.load());
        Score()->Relayout(nullptr);
        frame = std::make_unique<CMainFrame>();
        frame->resize(1000, 800);
        frame->show();
        view = OpenScoreWindow(*frame, document, preferences, &palette);
        ASSERT_NE(view, nullptr);
    }
    // Destroys the main window, and the view with it, while the document, preferences and palette
    // still exist. The view pointer must not be used afterwards.
    void TearDown() override { frame.reset(); }

    CScore* Score() { return document.GetScore(); }
    CPart* Part() { return Score()->GetPart(0); }
    CScoreEditor* Editor() { return view->GetEditor(); }
    std::vector<uint8_t> Bytes() { return SaveScoreBytes(*Score()); }
    // Gives 0 when the history has no current operation.
    uint32_t LastLabel() {
        const COperationHistory& history = document.GetHistory();
        return history.GetCurrent() ? history.GetCurrent()->GetLabel() : 0;
    }
    int Undoable() { return document.GetHistory().CountUndoable(); }
    // Makes the printed system at the index of the part's first page current.
    void GoToSystem(int system) {
        // The indices come first, since the refresh works on the position they set. A failed
        // assertion here leaves only this helper, not the calling test.
        Editor()->SetIndices(0, system, 0);
        ASSERT_TRUE(Editor()->RefreshLayoutState());
    }
    // The distance above of the staff's measure in the column (slot), and the system spacing of a column.
    int32_t Above(int staff, int slot) {
        return Part()->GetSystemManager()->GetStaff(staff)->GetMeasure(slot)->GetParam(
            CMeasure::ParamDistanceAbove);
    }
    // In the model a system is one column, and a printed system is a line of several. Property 0
    // is the column's spacing and property 4, read in the tests below, its top offset.
    int32_t SystemSpacing(int slot) { return Part()->GetSystemManager()->GetSystem(slot)->GetProperty(0); }
    int Columns() { return Part()->GetSystemManager()->GetSystemCount(); }
    // The columns of the printed system at the index of the part's first page.
    std::pair<int, int> SlotsOf(int system) {
        // Both ends are inclusive, so a loop over the columns runs up to and including the second.
        const CSystemLine* line = Part()->GetPage(0)->GetLine(system);
        return {line->GetFirstSystem()->GetIndex(), line->GetLastSystem()->GetIndex()};
    }
    // Undo of the last step gives back the bytes before it, redo those after it.
    void ExpectUndoRedo(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after) {
        // The caller's argument for the later state is saved before this undo runs. The score is
        // laid out again after each step so that both comparisons are made on a laid-out score. At
        // the end the step is in force again.
        ASSERT_EQ(document.GetHistory().Undo(), 1);
        Score()->Relayout(nullptr);
        EXPECT_EQ(Bytes(), before);
        ASSERT_EQ(document.GetHistory().Redo(), 1);
        Score()->Relayout(nullptr);
        EXPECT_EQ(Bytes(), after);
    }

    FixtureScore fixture;
    CQuillora4Doc document;
    CSpacingPreferences preferences;
    CPaletteManager palette;
    std::unique_ptr<CMainFrame> frame;
    CQuillora4View* view = nullptr;
};

} // namespace

TEST(SpacingDlgModel, UnitsFormatsAndSpinSteps) {
    const Model cm(Model::Centimetres), inches(Model::Inches);
    // In centimetres a shown unit is 360 page units, in inches 914.4, a tenth of an inch. So 457
    // gives 1.269 and 0.4998, which round to the two decimals of a line distance.
    EXPECT_EQ(Model::FormatValue(Model::LineDistance, cm.ToDisplay(457)), "1.27");
    EXPECT_EQ(Model::FormatValue(Model::LineDistance, inches.ToDisplay(457)), "0.50");
    // Back to page units, truncated.
    EXPECT_EQ(cm.ToPageUnits(1.27), 457);
    // 0.5 x 914.4 is 457.2, cut to 457.
    EXPECT_EQ(inches.ToPageUnits(0.5), 457);
    EXPECT_EQ(cm.ToPageUnits(10.0), 3600);
    // A units value that is neither of the two falls back to inches.
    EXPECT_EQ(Model(7).GetUnits(), Model::Inches);
    EXPECT_DOUBLE_EQ(Model::Round(2.35, 1), 2.4);
    EXPECT_DOUBLE_EQ(Model::Round(1.274, 2), 1.27);

    // The row index counts from zero but is shown from one, so 1 prints as "2.". The distances are
    // divided by 360; the first two show one decimal, the line distance two.
    Model::SRow row{1, "Piano", "Pno.", 3600, 1800, 457};
    EXPECT_EQ(cm.RowText(row), "2.\tPiano\tPno.\t10.0\t5.0\t1.27");

    struct Step {
        Model::EValue value;
        int32_t position, delta, expected;
        const char* text;
    };
    // Spin positions are whole numbers: units for the top offset, tenths for the distances and the
    // system spacing, hundredths for the line distance. A step past a limit stops on it: -3195 -
    // 10 would be -3205 and becomes -3200, and 2 - 5 becomes 1, shown as 0.1.
    const Step steps[] = {
        {Model::TopOffset, -3195, -10, -3200, "-3200"},
        {Model::TopOffset, 3199, 5, 3200, "3200"},
        {Model::Top, 1, -1, 1, "0.1"},
        {Model::Bottom, 999, 3, 1000, "100.0"},
        {Model::LineDistance, 127, 1, 128, "1.28"},
        {Model::SystemSpacing, 100, 1, 100, "10.0"},
        {Model::SystemSpacing, 2, -5, 1, "0.1"},
    };
    for (const Step& s : steps) {
        const int32_t position = Model::Step(s.value, s.position, s.delta);
        EXPECT_EQ(position, s.expected) << s.value << " " << s.position;
        EXPECT_EQ(Model::FormatPosition(s.value, position), s.text) << s.value;
    }
    // Typed values are scaled the same way, 1.27 to 127, and held to the same range.
    EXPECT_EQ(Model::PositionOf(Model::LineDistance, 1.27), 127);
    EXPECT_EQ(Model::PositionOf(Model::TopOffset, -5000), -3200);

    // Blanks around a number are accepted, but a trailing letter refuses the whole text instead of
    // reading the part before it.
    const std::pair<const char*, bool> texts[] = {{"1.5", true},  {" 2 ", true},   {"-3", true},
                                                  {"abc", false}, {"1.5x", false}, {"", false}};
    for (const auto& [text, number] : texts)
        EXPECT_EQ(Model::ParseValue(text).has_value(), number) << text;
    // A lone minus sign can still become a number, whereas "x" cannot.
    EXPECT_TRUE(Model::IsIncompleteNumber("-"));
    EXPECT_FALSE(Model::IsIncompleteNumber("x"));

    // The plan: the edited row from the edits, the others as they are.
    Model model(Model::Centimetres);
    model.editedRow = 1;
    // For row 1 the first three values become 2.0 x 360 = 720, 3.0 x 360 = 1080 and 1.27 x 360 =
    // 457 after truncation. The last two do not enter the plan of staff distances.
    model.values = {2.0, 3.0, 1.27, 1.0, 0.0};
    const std::vector<Model::SRow> rows{{0, "", "", 100, 200, 300}, {1, "", "", 400, 500, 600}};
    EXPECT_EQ(model.PlanDistances(rows), (std::vector<Model::SDistances>{{100, 200, 300}, {720, 1080, 457}}));
}

TEST_F(SpacingDlgTest, OkWithARowEditorOpenOnlyClosesItAndASecondOkKeepsOneStep) {
    // The second printed system has columns on both sides, which the checks on the neighbouring
    // columns below need.
    GoToSystem(1);
    const auto [first, last] = SlotsOf(1);
    const int32_t aboveBefore = Above(0, first);
    const std::vector<uint8_t> before = Bytes();
    const int undoable = Undoable();
    CSpacingScript script;
    bool flagsRaised = false;
    script.each = [&](CZudSpacingDlg& dialog, int round) {
        if (round != 0)
            return;
        // Read while the dialog is running, because both flags are down again once the command
        // returns.
        flagsRaised = Editor()->IsDialogOpen() && Editor()->IsSpacingDialogOpen();
        EXPECT_EQ(dialog.windowTitle(), "Spacing");
        EXPECT_EQ(dialog.GetList()->GetCount(), 2);
        EXPECT_EQ(dialog.GetList()->GetColumnCount(), 7);
        EXPECT_EQ(dialog.GetList()->GetListStyle(), 0x15);
        EXPECT_EQ(dialog.GetList()->GetColumnGap(), 6);
        EXPECT_TRUE(dialog.IsGroupOpen());
    };
    // Round 1: the first staff's top distance edited in its cell; OK closes only the cell editor.
    // Round 2: OK closes the dialog.
    script.rounds = {{{"Cell=0,3", "Top distance=5.0"}, 1}, {{}, 1}};
    view->SendCommand(kStaffSpacing);
    EXPECT_TRUE(flagsRaised);
    EXPECT_FALSE(Editor()->IsDialogOpen());
    EXPECT_FALSE(Editor()->IsSpacingDialogOpen());
    ASSERT_EQ(script.rows.size(), 2u); // asked again after the first OK
    EXPECT_EQ(script.rows[1][0].substr(0, 3), "1.\t");
    EXPECT_NE(script.rows[1][0], script.rows[0][0]); // the row shows the new distance

    // Inches: 5.0 tenths of an inch are 4572 page units, in this system's measures only.
    EXPECT_EQ(Undoable(), undoable + 1);
    EXPECT_EQ(LastLabel(), kLabelChangeSpacing);
    EXPECT_EQ(LoadString(kLabelChangeSpacing), "Change spacing");
    for (int slot = first; slot <= last; ++slot)
        EXPECT_EQ(Above(0, slot), 4572);
    // The columns just after and just before the system keep their distance, so the edit did not
    // spill over either end.
    EXPECT_EQ(Above(0, last + 1), aboveBefore);
    EXPECT_EQ(Above(0, first - 1), aboveBefore);
    ExpectUndoRedo(before, Bytes());
}

TEST_F(SpacingDlgTest, PreviewsReplaceEachOtherAndCancelAfterThreeLeavesTheScoreAsItWas) {
    GoToSystem(0);
    const int first = SlotsOf(0).first;
    const std::vector<uint8_t> before = Bytes();
    const int undoable = Undoable();
    CSpacingScript script;
    std::vector<int32_t> spacings;
    // Runs before the round's actions, so entry 0 is the untouched spacing and entry n the result
    // of the first n rounds.
    script.each = [&](CZudSpacingDlg& dialog, int) {
        spacings.push_back(SystemSpacing(first));
        EXPECT_TRUE(dialog.IsGroupOpen());
    };
    // Three previews with button 0 keep the dialog open, then Cancel has to take back everything,
    // including the cell edit on the second staff.
    script.rounds = {{{"System Spacing=1.0"}, 0},
                     {{"System Spacing=2.0"}, 0},
                     {{"System Top offset=30", "Cell=1,4", "Bottom distance=9.5"}, 0},
                     {{}, 2}};
    view->SendCommand(kStaffSpacing);
    ASSERT_EQ(spacings.size(), 4u);
    EXPECT_EQ(spacings[1], 914);  // 1.0 tenth of an inch
    EXPECT_EQ(spacings[2], 1828); // 2.0, the first preview undone
    // The third round types no system spacing, and the 2.0 from the round before stays in force.
    EXPECT_EQ(spacings[3], 1828);
    EXPECT_EQ(Undoable(), undoable);
    Score()->Relayout(nullptr);
    EXPECT_EQ(Bytes(), before);
}

TEST_F(SpacingDlgTest, NavigatingCommitsTheSystemAsOneStepAndOpensTheNext) {
    GoToSystem(0);
    const auto [first0, last0] = SlotsOf(0);
    const int first1 = SlotsOf(1).first;
    const int32_t spacingBefore = SystemSpacing(first1);
    const int undoable = Undoable();
    CSpacingScript script;
    // All three actions belong to one round. The spacing is typed for the first system, the
    // navigation commits it, and the offset then applies to the second system, which OK commits as
    // the other step.
    script.rounds = {{{"System Spacing=3.0", "Next System >>", "System Top offset=12"}, 1}};
    view->SendCommand(kStaffSpacing);
    EXPECT_EQ(Undoable(), undoable + 2);
    // 3.0 x 914.4 is 2743.2, cut to 2743; the first and the last column of the line both carry it.
    EXPECT_EQ(SystemSpacing(first0), 2743);
    EXPECT_EQ(SystemSpacing(last0), 2743);
    // The next system keeps its spacing (shown, not typed) and takes the new top offset.
    EXPECT_EQ(SystemSpacing(first1), spacingBefore);
    EXPECT_EQ(Part()->GetSystemManager()->GetSystem(first1)->GetProperty(4), 10972);
    // The editor's current system follows the dialog's navigation and stays there after OK.
    EXPECT_EQ(Editor()->GetSystemIndex(), 1);
    // The second step holds only the next system's change.
    ASSERT_EQ(document.GetHistory().Undo(), 1);
    // One undo takes back the top offset, 12 x 914.4 cut to 10972, while the first system's
    // committed spacing remains.
    EXPECT_EQ(Part()->GetSystemManager()->GetSystem(first1)->GetProperty(4), 0);
    EXPECT_EQ(SystemSpacing(first0), 2743);
}

TEST_F(SpacingDlgTest, CopyToNextSystemsLeavesEarlierSystemsAndAllSystemsReachesEveryMeasure) {
    GoToSystem(2);
    const int first = SlotsOf(2).first;
    const int32_t aboveBefore = Above(1, 0);
    {
        const std::vector<uint8_t> before = Bytes();
        CSpacingScript script;
        // Cells are given as row and column from zero: 1,3 is the top distance of the second
        // staff, with column 4 the bottom and 5 the line distance.
        script.rounds = {{{"Cell=1,3", "Top distance=7.0", "Copy settings to=Next systems", "Copy"}, 1}};
        view->SendCommand(kStaffSpacing);
        EXPECT_EQ(LastLabel(), kLabelChangeSpacing);
        for (int slot = 0; slot < first; ++slot)
            EXPECT_EQ(Above(1, slot), aboveBefore) << slot;
        // The copy covers the current system as well as those after it: 7.0 x 914.4 is 6400.8, cut
        // to 6400.
        for (int slot = first; slot < Columns(); ++slot)
            EXPECT_EQ(Above(1, slot), 6400) << slot;
        ExpectUndoRedo(before, Bytes());
    }
    {
        CSpacingScript script;
        script.rounds = {{{"System Spacing=4.0", "Copy settings to=All systems", "Copy"}, 1}};
        const int undoable = Undoable();
        view->SendCommand(kStaffSpacing);
        // The typed preview and the copy together form one step.
        EXPECT_EQ(Undoable(), undoable + 1);
        for (int slot = 0; slot < Columns(); ++slot) {
            EXPECT_EQ(SystemSpacing(slot), 3657) << slot;
            // Only the spacing was typed this time, yet the columns before the third system now
            // have 6400 too: the copy carries the current system's staff distances along with its
            // spacing.
            EXPECT_EQ(Above(1, slot), 6400) << slot;
        }
    }
}

TEST_F(SpacingDlgTest, TopOffsetSpinStopsAtTheRangeAndTextIsRefused) {
    GoToSystem(0);
    const int undoable = Undoable();
    CSpacingScript script;
    std::vector<std::string> offsets;
    script.each = [&](CZudSpacingDlg& dialog, int) {
        offsets.push_back(dialog.GetEdit(Model::TopOffset)->text().toStdString());
    };
    // The typed -3195 less 10 passes the lower limit, so the spin stops at -3200. The next round's
    // text is refused with a message, which the script records without using up the last round, so
    // OK still closes the dialog.
    script.rounds = {{{"System Top offset=-3195", "Spin 2065=-10"}, 0}, {{"System Spacing=abc"}, 0}, {{}, 1}};
    view->SendCommand(kStaffSpacing);
    ASSERT_EQ(offsets.size(), 3u);
    EXPECT_EQ(offsets[1], "-3200");
    EXPECT_EQ(script.messages, std::vector<std::string>{"Please enter a number."});
    EXPECT_EQ(Undoable(), undoable + 1);
    // -3200 tenths of an inch; the refused text applied nothing.
    EXPECT_EQ(Part()->GetSystemManager()->GetSystem(SlotsOf(0).first)->GetProperty(4), -2926080);
}

TEST_F(SpacingDlgTest, CentimetresAndThePicture) {
    // Set before the command, so that the dialog opens in these units.
    preferences.SetPreferenceInt(CSpacingDlgModel::kUnitsPreference, CSpacingDlgModel::Centimetres);
    GoToSystem(0);
    CSpacingScript script;
    script.rounds = {{{"Cell=1,5"}, 0}, {{}, 2}};
    // Round 0 saves a picture of the dialog as it opens and hides it again; round 1 does so after
    // the cell was opened, and only then are the cell editor's state and position checked.
    script.each = [&](CZudSpacingDlg& dialog, int round) {
        dialog.show();
        QApplication::processEvents();
        // As it opens, and with the second row's line distance in its cell editor.
        const std::string path = std::string(QUILLORA_BUILD_DIR) +
                                 (round == 0 ? "/spacing-dialog.png" : "/spacing-dialog-editing.png");
        EXPECT_TRUE(dialog.grab().save(QString::fromStdString(path)));
        std::printf("Spacing: %s\n", path.c_str());
        if (round == 0) {
            dialog.hide();
            return;
        }
        EXPECT_TRUE(dialog.IsCellEditorShown());
        // The list takes no input while a cell is being edited.
        EXPECT_FALSE(dialog.GetList()->isEnabled());
        const QRect edit = dialog.GetEdit(Model::LineDistance)->geometry();
        const QRect spin = dialog.GetSpin(Model::LineDistance)->geometry();
        // QRect::right() is the last pixel inside the rectangle, so one more means the spin button
        // touches the edit without a gap or overlap.
        EXPECT_EQ(spin.left(), edit.right() + 1);
        EXPECT_TRUE(dialog.GetList()->geometry().contains(edit.center()));
        dialog.hide();
    };
    view->SendCommand(kStaffSpacing);
    // The row in centimetres (millimetres shown): the distances divided by 360.
    ASSERT_FALSE(script.rows.empty());
    const CMeasure* measure = Part()->GetSystemManager()->GetStaff(0)->GetMeasure(0);
    char expected[64];
    std::snprintf(expected, sizeof expected, "\t%.1lf\t%.1lf\t%.2lf",
                  measure->GetParam(CMeasure::ParamDistanceAbove) / 360.0,
                  measure->GetParam(CMeasure::ParamDistanceBelow) / 360.0,
                  measure->GetParam(CMeasure::ParamLineSpacing) / 360.0);
    const std::string row = script.rows[0][0];
    // Compares only the tail of the row, as the number and staff names before it do not matter
    // here.
    EXPECT_EQ(row.substr(row.size() - std::string(expected).size()), expected);
}

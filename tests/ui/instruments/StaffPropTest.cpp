// The staff properties dialog: its staff-type table and enabling rules as tables, then run from its commands
// on a score window of the layout fixture and answered by script: the picture, the preset, the data-loss
// question, the Spacing hand-over, and the apply over each scope as one undo step.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/MainFrame.h"
#include "app/Quillora4Doc.h"
#include "platform/UiRequests.h"
#include "score/layout/ScorePage.h"
#include "score/layout/StaffLine.h"
#include "score/layout/SystemLine.h"
#include "score/model/ClefChunk.h"
#include "score/model/ProgramSettings.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "score/undo/OperationHistory.h"
#include "tests/score/layout/FixtureScore.h"
#include "tests/ui/score/ScoreWindowFixture.h"
#include "tests/ui/score/UndoStepCheck.h"
#include "ui/dialogs/properties/StaffPropDlg.h"
#include "ui/score/PaletteManager.h"
#include "ui/score/Quillora4View.h"
#include "ui/score/ScoreEditor.h"

namespace {

using Model = CStaffPropDlgModel;
// Command ids handed to SendCommand. The first opens the dialog with the staff type fixed, the
// second opens it on the type page with the type list enabled.
constexpr uint32_t kStaffProperties = 35027, kStaffTypePreset = 33225;
// The label that ExpectOneUndoStep is given for the step which an applied dialog leaves in the
// history.
constexpr uint32_t kLabelStaffProperties = 44151;

// The expected number is the row index in the staff-type table. Line count and lowest line are not
// enough to choose it: five lines from 0x8000 give row 0, 2 or 9 depending on the kind alone.
TEST(StaffPropDlgModel, StaffTypesAreFoundFromTheFirstShownMeasure) {
    struct Case {
        int32_t lines, lowest, hidden, kind;
        bool ownTuning;
        int expected;
    };
    // Rows 1 and 4 share six lines from 0x7FFF and differ only by the staff having its own tuning.
    // The last two cases cover the fallback: seven tablature lines match no preset and give row 0,
    // and a tuning on a standard staff is ignored.
    const Case cases[] = {
        {5, 0x8000, 0, Model::KindStandard, false, 0},   {6, 0x7FFF, 0, Model::KindTablature, false, 1},
        {5, 0x8000, 0, Model::KindTablature, false, 2},  {4, 0x8001, 0, Model::KindTablature, false, 3},
        {6, 0x7FFF, 0, Model::KindTablature, true, 4},   {1, 0x8004, 0, Model::KindPercussion, false, 5},
        {3, 0x8002, 2, Model::KindPercussion, false, 6}, {3, 0x8002, 0, Model::KindPercussion, false, 7},
        {4, 0x8001, 0, Model::KindPercussion, false, 8}, {5, 0x8000, 0, Model::KindPercussion, false, 9},
        {7, 0x7FFE, 0, Model::KindTablature, false, 0},  {5, 0x8000, 0, Model::KindStandard, true, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Model::FindType(c.lines, c.lowest, c.hidden, c.kind, c.ownTuning), c.expected)
            << c.lines << " lines, kind " << c.kind;
    // Each row's lowest line keeps the staff centred on a five-line staff's middle line.
    for (const Model::SStaffType& type : Model::Types())
        if (type.lines > 0) {
            // The sum of lowest line and line count stays constant: six lines start at 0x7FFF,
            // five at 0x8000 and one at 0x8004. Rows without a positive line count have no fixed
            // position to check.
            EXPECT_EQ(type.lowestLine, 0x8005 - type.lines) << type.name;
        }
}

// Goes through the model's setters without any widget, so the rules are checked apart from the
// dialog that displays them.
TEST(StaffPropDlgModel, EnablingRulesFollowEveryChange) {
    Model model;
    EXPECT_FALSE(model.IsApplyStaffTypeEnabled());
    EXPECT_FALSE(model.IsTypeListEnabled());
    EXPECT_FALSE(model.IsHideEnabled());
    EXPECT_FALSE(model.IsLineSpacingEnabled());

    // Visibility enables both radios, except "Hide Staff" for all parts, which also forces "Show Staff".
    model.SetVisibility(true);
    // A show value of 0 stands for hiding and 1 for showing. Hiding is accepted here because the
    // scope is not yet all parts.
    model.SetShow(0);
    EXPECT_TRUE(model.IsHideEnabled());
    model.SetScope(Model::AllPartsAllSystems);
    EXPECT_FALSE(model.IsHideEnabled());
    EXPECT_TRUE(model.IsShowEnabled());
    EXPECT_EQ(model.show, 1);
    // The scope also blocks later attempts: while it covers all parts, asking to hide again leaves
    // show at 1.
    model.SetShow(0);
    EXPECT_EQ(model.show, 1);

    // A scope the user chose stays when the type changes; an unchosen one becomes "Entire part".
    Model preset;
    // The field is written directly, which does not count as a choice by the user, so
    // SetApplyStaffType may replace it. Going through SetScope below does count, and SetStaffType
    // then leaves the scope alone.
    preset.scope = Model::CurrentSystem;
    preset.SetApplyStaffType(true);
    EXPECT_EQ(preset.scope, Model::EntirePart);
    preset.SetScope(Model::SystemOnward);
    preset.SetStaffType(6);
    EXPECT_EQ(preset.scope, Model::SystemOnward);

    // The type's own buttons.
    struct Case {
        // The last column is compared only where the percussion map is enabled, so the values
        // given for tablature types serve as fillers.
        int type;
        bool apply, wasTab;
        bool map, custom, convert;
        int32_t mapLines;
    };
    // Converting fingerings needs all three: the type applied, a tablature type chosen and a staff
    // that is already a tablature. Custom setup needs type 4 and the apply flag, while the
    // percussion map is enabled by its type even with apply off, as type 7 shows. Type 6 reports 2
    // lines although its staff format is stored with 3.
    const Case cases[] = {
        {0, true, true, false, false, false, 5},   {1, true, true, false, false, true, 6},
        {1, true, false, false, false, false, 6},  {4, true, true, false, true, true, -1},
        {4, false, true, false, false, false, -1}, {6, true, false, true, false, false, 2},
        {7, false, false, true, false, false, 3},  {5, true, false, true, false, false, 1},
    };
    for (const Case& c : cases) {
        Model m;
        // Both flags are set before SetStaffType, so the model already holds the staff's starting
        // state when the type changes.
        m.applyStaffType = c.apply;
        m.staffIsTablature = c.wasTab;
        m.SetStaffType(c.type);
        EXPECT_EQ(m.IsPercussionMapEnabled(), c.map) << c.type;
        EXPECT_EQ(m.IsCustomTabEnabled(), c.custom) << c.type;
        EXPECT_EQ(m.IsConvertFingeringsEnabled(), c.convert) << c.type;
        if (c.map) {
            EXPECT_EQ(m.PercussionLineCount(), c.mapLines) << c.type;
        }
    }
    // Checks both sides of the upper limit: 21 is refused and 20 is the largest value accepted.
    model.measuresPerLine = 21;
    EXPECT_FALSE(model.IsMeasuresValid());
    model.measuresPerLine = 20;
    EXPECT_TRUE(model.IsMeasuresValid());
}

class CStaffPropPreferences : public IPropertiesOwner {
public:
    // Registering the program settings on this owner is what lets the tests read a preference such
    // as the data-loss notice from it.
    CStaffPropPreferences() { RegisterProgramSettings(*this); }
};

// Answers the staff properties dialog round by round (actions, button) and the message boxes by their own
// list; each round may first look at the dialog.
class CStaffPropScript : public IUiAnswerer {
public:
    // A new script takes over from one that is still alive in the same test, so later questions
    // are recorded in the new one only. The destructor installs no answerer at all instead of
    // bringing the earlier one back, so an outer script must not be relied on after an inner one
    // ends.
    CStaffPropScript() { SetUiAnswerer(this); }
    ~CStaffPropScript() override { SetUiAnswerer(nullptr); }
    // Message boxes and dialogs take separate paths: a box uses up boxAnswers and is logged in
    // messages, while a dialog is logged in captions and answered from others or rounds.
    SUiAnswer Answer(const SUiQuestion& question) override {
        SUiAnswer answer;
        if (question.kind != SUiQuestion::Dialog) {
            messages.push_back(question.text);
            // Without a scripted answer a box gets button 1. The tests use 6 for Yes and 7 for No.
            answer.button = boxAnswers.empty() ? 1 : boxAnswers.front();
            if (!boxAnswers.empty())
                boxAnswers.erase(boxAnswers.begin());
            return answer;
        }
        captions.push_back(question.caption);
        // The callback runs before the round's actions are returned, so in round 0 it sees the
        // dialog as it opened. It is also called for a second dialog's question while the staff
        // properties dialog still exists, and the index counts both kinds.
        if (auto* dialog = FindDialog(); dialog != nullptr && each)
            each(*dialog, int(captions.size()) - 1);
        // Button 2 cancels. A dialog without a scripted answer therefore closes, and a dialog that
        // is asked again ends once its rounds are used up.
        answer.button = 2;
        if (auto other = others.find(question.caption); other != others.end()) {
            answer.paths = other->second.first;
            answer.button = other->second.second;
        }
        // Each question of the staff properties dialog uses up one round, so a refused OK
        // continues with the next entry.
        if (question.caption == "Staff properties" && !rounds.empty()) {
            answer.paths = rounds.front().first;
            answer.button = rounds.front().second;
            rounds.erase(rounds.begin());
        }
        return answer;
    }
    // Searches all widgets of the application, including hidden ones, because the dialog need not
    // be visible while a script answers for it.
    static CStaffPropDlg* FindDialog() {
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* dialog = qobject_cast<CStaffPropDlg*>(widget))
                return dialog;
        return nullptr;
    }
    // Each entry holds the actions and then the closing button. An action names a control, with an
    // equals sign before a value: in "Apply to:=System+" the label is "Apply to:" and the value is
    // "System+".
    std::vector<std::pair<std::vector<std::string>, int>> rounds;
    std::function<void(CStaffPropDlg&, int)> each;
    std::vector<std::string> captions;
    std::vector<std::string> messages;
    std::vector<int> boxAnswers;
    // The answers of the dialogs the staff properties dialog opens, by caption.
    std::map<std::string, std::pair<std::vector<std::string>, int>> others;
};

// Opens a real score window on the fixture score. The document, preferences and palette are
// declared before the frame, so they outlive the window that uses them.
class StaffPropTest : public ::testing::Test {
protected:
    void SetUp() override {
        document.SetScore(std::move(fixture.score));
        // The id counter moves over together with the score, so ids handed out by the document
        // continue after those already used in the fixture.
        document.GetIdCounter()->store(fixture.counter.load());
        // The score is laid out before the window opens, since the tests address printed systems
        // and staff lines through the page.
        Score()->Relayout(nullptr);
        frame = std::make_unique<CMainFrame>();
        frame->resize(1000, 800);
        frame->show();
        view = OpenScoreWindow(*frame, document, preferences, &palette);
        // A fatal failure in SetUp keeps the test body from running with a null view.
        ASSERT_NE(view, nullptr);
    }
    // Drops the window while the document is still whole; view must not be used after this.
    void TearDown() override { frame.reset(); }

    CScore* Score() { return document.GetScore(); }
    CPart* Part() { return Score()->GetPart(0); }
    CStaff* Staff(int i) { return Part()->GetSystemManager()->GetStaff(i); }
    CScoreEditor* Editor() { return view->GetEditor(); }
    // Makes the staff line of the staff in the printed system at the index of the part's first page current.
    void GoTo(int system, int staff) {
        Editor()->SetIndices(0, system, staff);
        // A failed assertion here leaves only this helper, and the calling test still goes on.
        ASSERT_TRUE(Editor()->RefreshLayoutState());
    }
    // Reads the printed line and not the staff's own data, so the tests lay the score out again
    // after a visibility change before asking.
    bool Shows(int system, int staff) {
        return Part()->GetPage(0)->GetLine(system)->ShowsStaff(Staff(staff));
    }

    FixtureScore fixture;
    CQuillora4Doc document;
    CStaffPropPreferences preferences;
    CPaletteManager palette;
    std::unique_ptr<CMainFrame> frame;
    CQuillora4View* view = nullptr;
};

} // namespace

TEST_F(StaffPropTest, PlainCommandOpensWithTheStaffTypeFixedAndThePicture) {
    GoTo(0, 0);
    CStaffPropScript script;
    // Proves that the callback ran. A failed ASSERT inside the lambda leaves only the lambda, so
    // the flag then stays false and the check after the command fails too.
    bool checked = false;
    script.each = [&](CStaffPropDlg& dialog, int) {
        auto* apply = dialog.findChild<QCheckBox*>("2009");
        ASSERT_NE(apply, nullptr);
        EXPECT_FALSE(apply->isEnabled());
        EXPECT_FALSE(apply->isChecked());
        EXPECT_FALSE(dialog.findChild<QComboBox*>("2047")->isEnabled());
        EXPECT_EQ(dialog.findChild<QComboBox*>("2053")->currentIndex(), Model::EntirePart);
        EXPECT_EQ(dialog.GetModel().partName, Staff(0)->GetName());
        EXPECT_TRUE(dialog.findChild<QCheckBox*>("1182")->isEnabled());
        EXPECT_EQ(dialog.GetPages()->currentIndex(), 0);
        EXPECT_TRUE(Editor()->IsDialogOpen());
        // The dialog is shown and pending events are run so that it has been laid out and painted
        // before the picture is grabbed.
        dialog.show();
        QApplication::processEvents();
        const std::string path = std::string(QUILLORA_BUILD_DIR) + "/staff-properties.png";
        EXPECT_TRUE(dialog.grab().save(QString::fromStdString(path)));
        std::printf("Staff properties: %s\n", path.c_str());
        dialog.hide();
        checked = true;
    };
    // No round is scripted, so the dialog is cancelled, and the score and history must stay as
    // they were.
    ExpectNoChange(*Score(), document.GetHistory(), [&] { view->SendCommand(kStaffProperties); });
    EXPECT_TRUE(checked);
    EXPECT_FALSE(Editor()->IsDialogOpen());
}

TEST_F(StaffPropTest, PresetOpensOnTheTypePageAndAllPartsForcesShow) {
    GoTo(0, 0);
    CStaffPropScript script;
    // The round makes its choices and then cancels. The callback below still sees the state from
    // before these choices.
    script.rounds = {{{"Visibility", "Hide Staff", "Apply to:=All parts in all systems"}, 2}};
    bool checked = false;
    script.each = [&](CStaffPropDlg& dialog, int) {
        EXPECT_EQ(dialog.GetPages()->currentIndex(), 1);
        EXPECT_TRUE(dialog.findChild<QCheckBox*>("2009")->isChecked());
        EXPECT_EQ(dialog.findChild<QComboBox*>("2047")->currentText(), "6-string Guitar TAB");
        EXPECT_TRUE(dialog.findChild<QComboBox*>("2047")->isEnabled());
        EXPECT_FALSE(dialog.findChild<QPushButton*>("2013")->isEnabled());
        dialog.show();
        QApplication::processEvents();
        EXPECT_TRUE(dialog.grab().save(QString(QUILLORA_BUILD_DIR) + "/staff-properties-type.png"));
        dialog.hide();
        checked = true;
    };
    view->SendCommand(kStaffTypePreset);
    ASSERT_TRUE(checked);
    // After the round: "Hide Staff" was chosen, then scope 0 disabled it and forced "Show Staff".
    CStaffPropDlg dialog(nullptr);
    dialog.GetModel().SetVisibility(true);
    dialog.GetModel().SetShow(0);
    CStaffPropScript again;
    again.rounds = {{{"Apply to:=All parts in all systems"}, 2}};
    // The dialog is a local object, so its widgets can still be read after DoModal returns, which
    // shows what the scripted scope change did to the radios.
    dialog.DoModal();
    EXPECT_FALSE(dialog.findChild<QRadioButton*>("1179")->isEnabled());
    EXPECT_TRUE(dialog.findChild<QRadioButton*>("1180")->isChecked());
}

TEST_F(StaffPropTest, TablatureAndPercussionStavesOpenOnTheirRows) {
    // Staff 0 a tablature with its own tuning, staff 1 a 4-line bass tablature with the clef's defaults.
    const int32_t tuning[] = {64, 59, 55, 50, 45, 40};
    // The tuning is passed highest string first, from 64 down to 40, and the dialog's model is
    // expected to return it in that order.
    ASSERT_TRUE(Staff(0)->ConvertToTablature(nullptr, 6, tuning, false, nullptr));
    // A null tuning leaves the clef's defaults in place, so the staff counts as a preset, row 3,
    // and not as a custom tablature.
    ASSERT_TRUE(Staff(1)->ConvertToTablature(nullptr, 4, nullptr, false, nullptr));
    Score()->Relayout(nullptr);
    struct Case {
        int staff;
        int expected;
    };
    for (const Case& c : {Case{0, Model::kTypeCustomTab}, Case{1, 3}}) {
        CStaffPropScript script;
        int seen = -1;
        tagTabTuning seenTuning;
        script.each = [&](CStaffPropDlg& dialog, int) {
            seen = dialog.GetModel().staffType;
            seenTuning = dialog.GetModel().tuning;
        };
        // Called directly with the staff, so no current staff line is needed. No round is
        // scripted, so the dialog is cancelled after the callback has read its opening state.
        Editor()->StaffProperties(Staff(c.staff), nullptr, 0);
        EXPECT_EQ(seen, c.expected) << c.staff;
        if (c.staff == 0) {
            EXPECT_EQ(seenTuning.count, 6);
            EXPECT_EQ(seenTuning.pitches[0], 64);
            EXPECT_EQ(seenTuning.pitches[5], 40);
        }
    }
    // A 2-line percussion staff.
    Staff(1)->MakePercussion(nullptr, nullptr);
    // Three lines from 0x8002 with the hidden value 2 form row 6. The range ends at the last
    // measure, hence the count less one.
    Staff(1)->SetLineFormatInRange(nullptr, 0, Staff(1)->GetMeasureCount() - 1, 3, 0x8002, 2);
    CStaffPropScript script;
    int seen = -1;
    script.each = [&](CStaffPropDlg& dialog, int) { seen = dialog.GetModel().staffType; };
    Editor()->StaffProperties(Staff(1), nullptr, 0);
    EXPECT_EQ(seen, 6);
}

TEST_F(StaffPropTest, OpenSpacingAppliesNothingAndOpensTheSpacingDialog) {
    GoTo(1, 0);
    CStaffPropScript script;
    // Visibility and the measure count are switched on as well, so an unchanged score shows that
    // these choices were dropped in favour of the hand-over.
    script.rounds = {{{"Visibility", "Set number of measures", "Open Line/Staff Spacing"}, 1}};
    ExpectNoChange(*Score(), document.GetHistory(), [&] {
        view->SendCommand(kStaffProperties);
        // Running events inside the check covers a Spacing dialog opened through the event queue,
        // and shows that cancelling it changes nothing either.
        QApplication::processEvents();
    });
    ASSERT_EQ(script.captions.size(), 2u);
    EXPECT_EQ(script.captions[1], "Spacing");
}

TEST_F(StaffPropTest, HidingAsksFirstAndNoKeepsTheDialogOpen) {
    GoTo(1, 1);
    // A precondition: with this preference off the question would not be expected, and the
    // scripted No would go unused.
    ASSERT_TRUE(preferences.GetPreferenceBool(CStaffPropDlg::kNotifyDataLossPreference));
    CStaffPropScript script;
    // Round 1: hide, OK, answered No: asked again. Round 2: Cancel.
    script.rounds = {{{"Visibility", "Hide Staff"}, 1}, {{}, 2}};
    script.boxAnswers = {7};
    ExpectNoChange(*Score(), document.GetHistory(), [&] { view->SendCommand(kStaffProperties); });
    ASSERT_EQ(script.messages.size(), 1u);
    // Only the first 33 characters are compared, which leaves the rest of the wording free.
    EXPECT_EQ(script.messages[0].substr(0, 33), "Removing visibility of a staff wi");
    // Two captions mean that the No led back to the same dialog, where the second round cancelled
    // it.
    EXPECT_EQ(script.captions.size(), 2u);
    EXPECT_TRUE(preferences.GetPreferenceBool(CStaffPropDlg::kNotifyDataLossPreference));

    // A measures value out of range is refused and the dialog asked again.
    CStaffPropScript range;
    // The value 25 lies above the limit of 20. The single message gets the default button, and the
    // empty second round cancels.
    range.rounds = {{{"Set number of measures", "Measures=25"}, 1}, {{}, 2}};
    ExpectNoChange(*Score(), document.GetHistory(), [&] { view->SendCommand(kStaffProperties); });
    EXPECT_EQ(range.captions.size(), 2u);
    ASSERT_EQ(range.messages.size(), 1u);
}

TEST_F(StaffPropTest, HideOnTheCurrentSystemOnlyIsOneUndoStep) {
    GoTo(1, 1);
    // The staff must be visible in all three systems first, or the checks after hiding would prove
    // nothing.
    ASSERT_TRUE(Shows(0, 1) && Shows(1, 1) && Shows(2, 1));
    CStaffPropScript script;
    // Yes to the question, with its box ticked: the preference goes off.
    script.rounds = {{{"Visibility", "Hide Staff", "Apply to:=Current staffline or system"}, 1}};
    script.boxAnswers = {6};
    // The first function makes the change and the second checks its result, laying the score out
    // again before it looks at the printed lines.
    ExpectOneUndoStep(
        *Score(), document.GetHistory(), kLabelStaffProperties,
        [&] {
            view->SendCommand(kStaffProperties);
            EXPECT_FALSE(document.IsBusy());
        },
        [&] {
            Score()->Relayout(nullptr);
            EXPECT_TRUE(Shows(0, 1));
            EXPECT_FALSE(Shows(1, 1));
            EXPECT_TRUE(Shows(2, 1));
            // The other staff of the same system must stay visible, so the change is limited by
            // staff as well as by system.
            EXPECT_TRUE(Shows(1, 0));
        });
    EXPECT_EQ(script.messages.size(), 1u);

    // System+ hides it from the current printed system on; Show over the entire part brings it back.
    GoTo(2, 1);
    CStaffPropScript onward;
    onward.rounds = {{{"Visibility", "Hide Staff", "Apply to:=System+"}, 1}};
    onward.boxAnswers = {6};
    view->SendCommand(kStaffProperties);
    Score()->Relayout(nullptr);
    EXPECT_TRUE(Shows(0, 1));
    EXPECT_FALSE(Shows(2, 1));
    // System 5 lies well past the current system 2, so this shows that the scope runs on and does
    // not stop at the next system.
    EXPECT_FALSE(Shows(5, 1));
    EXPECT_TRUE(Shows(5, 0));
    // System 0 still shows the staff, so there is a staff line to stand on while the whole part is
    // brought back.
    GoTo(0, 1);
    CStaffPropScript show;
    show.rounds = {{{"Visibility", "Show Staff", "Apply to:=Entire part"}, 1}};
    view->SendCommand(kStaffProperties);
    Score()->Relayout(nullptr);
    EXPECT_TRUE(Shows(1, 1));
    EXPECT_TRUE(Shows(5, 1));
}

TEST_F(StaffPropTest, BassTablatureAndBackEndsWithStandardSpacing) {
    GoTo(0, 1);
    CStaffPropScript script;
    // No scope is chosen, so the default of the entire part applies. The last measure is checked
    // below to show that the change reaches the end.
    script.rounds = {{{"Staff type=4-string Bass Guitar TAB"}, 1}};
    ExpectOneUndoStep(
        *Score(), document.GetHistory(), kLabelStaffProperties, [&] { view->SendCommand(kStaffTypePreset); },
        [&] {
            EXPECT_TRUE(Staff(1)->IsTablature());
            const CMeasure* last = Staff(1)->GetMeasure(Staff(1)->GetMeasureCount() - 1);
            EXPECT_EQ(last->GetParam(CMeasure::ParamLineCount), 4);
            // The tablature spacing of 914 is twice the 457 expected after the return to a
            // standard staff.
            EXPECT_EQ(last->GetParam(CMeasure::ParamLineSpacing), 914);
            EXPECT_FALSE(Staff(0)->IsTablature());
        });
    GoTo(0, 1);
    CStaffPropScript back;
    bool wasTablature = false;
    back.each = [&](CStaffPropDlg& dialog, int) { wasTablature = dialog.GetModel().staffIsTablature; };
    back.rounds = {{{"Staff type=5-line melody (default)"}, 1}};
    view->SendCommand(kStaffTypePreset);
    EXPECT_TRUE(wasTablature);
    EXPECT_FALSE(Staff(1)->IsTablature());
    // Looks at the first and last measures, so a return that restored only one end of the staff
    // would be caught.
    for (int slot : {0, Staff(1)->GetMeasureCount() - 1}) {
        EXPECT_EQ(Staff(1)->GetMeasure(slot)->GetParam(CMeasure::ParamLineSpacing), 457);
        EXPECT_EQ(Staff(1)->GetMeasure(slot)->GetParam(CMeasure::ParamLineCount), 5);
    }
}

TEST_F(StaffPropTest, PercussionOverTheCurrentSystemSetsItsLinesThere) {
    GoTo(1, 0);
    // The system indices serve as measure indices below. They are read before the command, while
    // the printed line is the one GoTo made current.
    const auto [first, last] = std::pair{Part()->GetPage(0)->GetLine(1)->GetFirstSystem()->GetIndex(),
                                         Part()->GetPage(0)->GetLine(1)->GetLastSystem()->GetIndex()};
    CStaffPropScript script;
    // The scope is chosen before the type. Since it then counts as the user's choice, selecting
    // the type does not reset it to the entire part.
    script.rounds = {{{"Apply to:=Current staffline or system", "Staff type=2-line percussion"}, 1}};
    ExpectOneUndoStep(
        *Score(), document.GetHistory(), kLabelStaffProperties, [&] { view->SendCommand(kStaffTypePreset); },
        [&] {
            EXPECT_TRUE(Staff(0)->IsPercussion());
            EXPECT_EQ(Staff(0)->GetMeasure(first)->GetParam(CMeasure::ParamLineCount), 3);
            EXPECT_EQ(Staff(0)->GetMeasure(last)->GetParam(CMeasure::ParamHiddenLines), 2);
            // The measure just after the range keeps five lines, although the staff as a whole now
            // reports percussion: the line format is limited to the scope, the staff kind is not.
            EXPECT_EQ(Staff(0)->GetMeasure(last + 1)->GetParam(CMeasure::ParamLineCount), 5);
        });
}

TEST_F(StaffPropTest, StaffNamePressOpensTheDialog) {
    GoTo(0, 0);
    CSystemLine* line = Part()->GetPage(0)->GetLine(0);
    CStaffLine* staffLine = line->GetStaffLine(1);
    CScorePainter& painter = Editor()->GetPainter();
    // The painter returns the rectangle of its current staff line, so that line has to be set
    // before the rectangle is read.
    painter.SetCurrentStaffLine(staffLine);
    const tagLayoutRect rect = painter.GetCurrentStaffRect();
    SPointerRecord pointer;
    // A point 200 units left of the staff at half its height counts as the name. The same height
    // 200 units inside the staff must find nothing.
    pointer.logicalX = rect.left - 200;
    pointer.logicalY = (rect.top + rect.bottom) / 2;
    EXPECT_EQ(Editor()->FindStaffNameAt(pointer), staffLine);
    SPointerRecord inside = pointer;
    inside.logicalX = rect.left + 200;
    EXPECT_EQ(Editor()->FindStaffNameAt(inside), nullptr);

    // Properties mode is set before the press is passed to ShowProperties.
    palette.SetExclusiveMode(CPaletteManager::ModeProperties);
    CStaffPropScript script;
    std::string name;
    script.each = [&](CStaffPropDlg& dialog, int) { name = dialog.GetModel().partName; };
    EXPECT_TRUE(Editor()->ShowProperties(pointer));
    EXPECT_EQ(script.captions.size(), 1u);
    // The dialog must describe staff 1, whose name was pressed, and not staff 0, which GoTo
    // selected.
    EXPECT_EQ(name, Staff(1)->GetName());
}

TEST_F(StaffPropTest, CustomTabSetupTunesTheNewTablature) {
    GoTo(0, 0);
    CStaffPropScript script;
    // The second action opens another dialog in the middle of the round. Its answer comes from
    // others, looked up by the exact caption, so the spelling there must match.
    script.rounds = {{{"Staff type=Custom TAB", "Custom TAB Setup..."}, 1}};
    script.others["Custom tabulature"] = {{"Number of Strings=4"}, 1};
    ExpectOneUndoStep(
        *Score(), document.GetHistory(), kLabelStaffProperties, [&] { view->SendCommand(kStaffTypePreset); },
        [&] {
            ASSERT_TRUE(Staff(0)->IsTablature());
            const CMeasure* first = Staff(0)->GetMeasure(0);
            EXPECT_EQ(first->GetParam(CMeasure::ParamLineCount), 4);
            // The clef keeps the tuning lowest string first: the default's first four.
            EXPECT_EQ(first->GetStartClef()->GetTabStringPitches(), (std::vector<int32_t>{62, 67, 71, 76}));
        });
    // One caption for the staff properties dialog and one for the custom setup, so neither was
    // asked twice.
    EXPECT_EQ(script.captions.size(), 2u);
}

TEST_F(StaffPropTest, AnEditedPercussionMapReachesEveryStaffOfTheRange) {
    // The worker on its own, as the dialog's choices after the percussion map's OK would hand it over.
    GoTo(0, 0);
    // The model is filled by hand, so fields are set without the setters' rules, and the changed
    // flag has to be raised explicitly along with the edited map.
    CStaffPropDlgModel choices;
    choices.scope = Model::AllPartsAllSystems;
    choices.applyStaffType = true;
    choices.staffType = 9;
    choices.drumKits.SetDrumNote(5, CDrumKitTable::kFirstPosition + 4, 42);
    choices.percussionMapChanged = true;
    // A copy taken before the apply, so the comparison does not depend on what happens to choices.
    const CDrumKitTable edited = choices.drumKits;
    CScoreEditor& editor = *Editor();
    ExpectOneUndoStep(
        *Score(), document.GetHistory(), kLabelStaffProperties,
        [&] { editor.ApplyStaffProperties(nullptr, Staff(0), editor.GetCurrentStaffLine(), choices); },
        [&] {
            for (int i : {0, 1}) {
                EXPECT_TRUE(Staff(i)->IsPercussion()) << i;
                EXPECT_EQ(Staff(i)->GetDrumKits(), edited) << i;
            }
        });
}

// The System Manager run by the editor on a laid-out score, answered by a scripted user: names, percussion,
// scopes, removal and insertion of staves, the stops of an apply, and the new document's changes.
#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QWidget>
#include <array>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/CmdTarget.h"
#include "app/MainFrame.h"
#include "app/Quillora4Doc.h"
#include "app/ZudFrame.h"
#include "platform/UiRequests.h"
#include "score/model/DurationChunk.h"
#include "score/model/ProgramSettings.h"
#include "score/model/PropertiesOwner.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "tests/score/layout/FixtureScore.h"
#include "tests/score/structure/ScoreBytes.h"
#include "tests/ui/score/QuietEditorView.h"
#include "tests/ui/score/ScoreWindowFixture.h"
#include "tests/ui/score/TestScoreBuilders.h"
#include "ui/dialogs/structure/SystemDlg.h"
#include "ui/dialogs/structure/SystemDlgModel.h"
#include "ui/score/PaletteManager.h"
#include "ui/score/Quillora4View.h"
#include "ui/score/ScoreEditor.h"

namespace {

constexpr int32_t kColumnWidth = 20000;
// SpacingTablesOfThePartAndTheSystem reads this value back as the first entry of a staff's spacing
// row, so the builder and that check must share it.
constexpr int32_t kSpace = 5000;
// Labels of the undo steps. Removing or inserting a staff records a step of its own, apart from
// the one an apply makes, and the tests tell them apart by these numbers.
constexpr uint32_t kLabelSystemManager = 44113, kLabelDeleteStaff = 44004, kLabelCreateStaff = 44112;

// Answers the System Manager round by round (one script per round, then Cancel) and every message box
// with messageButton, keeping the texts asked.
class CManagerUser : public IUiAnswerer {
public:
    // A round is one return from the dialog's question: look runs first, then the dialog gets the
    // actions, then the button.
    struct SRound {
        std::vector<std::string> actions;
        int button = 1;
        std::function<void(CZudSystemDlg&)> look;
    };
    // One more round: the actions, then the button; look sees the dialog first.
    void Add(std::vector<std::string> actions, int button, std::function<void(CZudSystemDlg&)> look = {}) {
        rounds.push_back({std::move(actions), button, std::move(look)});
    }
    // Registration is global and keeps no previous answerer. When two users are alive in one test,
    // the one constructed last does the answering, and the first to be destroyed leaves nobody
    // registered.
    CManagerUser() { SetUiAnswerer(this); }
    ~CManagerUser() override { SetUiAnswerer(nullptr); }

    SUiAnswer Answer(const SUiQuestion& question) override {
        SUiAnswer answer;
        // Anything but the dialog itself counts as a message box. It uses up no round and does not
        // raise answered, so scripts need no entry for the boxes they provoke.
        if (question.kind != SUiQuestion::Dialog) {
            messages.push_back(question.text);
            answer.button = messageButton;
            return answer;
        }
        // Overwritten at each dialog question, the closing Cancel included, so after a run it
        // holds the rows as last shown.
        rows = question.filters;
        // An exhausted script cancels, so a dialog that stayed open after its last scripted button
        // still ends. This Cancel is not counted in answered.
        if (rounds.empty()) {
            answer.button = 2;
            return answer;
        }
        // Copied out before the erase, which would destroy the element a reference points to.
        SRound round = rounds.front();
        rounds.erase(rounds.begin());
        // The look sees what the previous round left behind, since this round's actions have not
        // been carried out yet. If no dialog is found it is skipped without a failure, which is
        // why some tests keep a flag to prove that it ran.
        if (round.look)
            if (auto* dialog = Dialog())
                round.look(*dialog);
        answer.paths = round.actions;
        answer.button = round.button;
        ++answered;
        return answer;
    }
    static CZudSystemDlg* Dialog() {
        // The search does not stop at the first match, so with several such dialogs alive the last
        // one in Qt's list would be returned. The tests run one at a time.
        CZudSystemDlg* found = nullptr;
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* dialog = qobject_cast<CZudSystemDlg*>(widget))
                found = dialog;
        return found;
    }

    std::vector<SRound> rounds;
    // One answer serves each box of a run. The tests set 7 to accept the data-loss question and 6
    // for OK-New.
    int messageButton = 1;
    int answered = 0;
    std::vector<std::string> messages;
    std::vector<std::string> rows;
};

class CManagerView : public CQuietEditorView {
public:
    // Preference 539 starts off so that the add-part information does not turn up in the messages
    // a test counts. Preference 769 starts at 0, the value at which pending changes are asked
    // about.
    CManagerView() {
        settings.CreatePreferenceSet(false);
        settings.AddBool(770, false, true);
        settings.AddBool(539, false, false);
        settings.AddInt(769, false, 0);
    }
    IPropertiesOwner* GetProgramSettings() const override { return &settings; }
    // Mutable because the const getter above must hand out a pointer through which preferences can
    // be changed.
    mutable IPropertiesOwner settings;
};

// Parts of the given staff counts (plain staves, four columns), laid out, the editor on the given part.
struct ManagerScore : CGridTestDocument {
    // The transaction is given the address of the history, so the history is declared first and
    // outlives it.
    COperationHistory history;
    COperationTransaction transaction{this, &history, &counter};
    CManagerView view;
    std::unique_ptr<CScoreEditor> editor;
    int32_t id = 900000;

    // One entry per part: {2, 1} builds a part of two staves followed by a part of one. The
    // currentPart index counts from 0 and must lie within that list.
    explicit ManagerScore(const std::vector<int>& staves, int currentPart = 0) {
        history.SetOwner(this);
        for (int count : staves) {
            // The vector holds one zero per staff, so a count of 2 passes {0, 0}.
            AddTestPart(*score, id, std::vector<int32_t>(size_t(count), 0), 4, kColumnWidth, kSpace);
            // Every part under its own id: undo finds a part by its id.
            score->GetPart(score->GetPartCount() - 1)->SetId(++id);
        }
        // Times come before the layout, and the layout before the editor, because the page looked
        // up below and the editor's refreshed state both depend on laid-out pages.
        score->ComputeEventTimes();
        score->SetViewArrangement(1);
        score->Relayout(nullptr);
        editor = std::make_unique<CScoreEditor>(score.get(), &transaction, &view);
        editor->SetZoom(100);
        // The part's first page is translated into its index within the score, since the editor is
        // positioned by score page.
        const int page = score->GetPageIndex(score->GetPart(currentPart)->GetPage(0));
        editor->SetIndices(page, 0, 0);
        EXPECT_TRUE(editor->RefreshLayoutState());
        // Confirms that the position chosen by page really landed on the requested part. Without
        // it a wrong page would show up later as a puzzling failure.
        EXPECT_EQ(editor->GetCurrentPart(), score->GetPart(currentPart));
    }
    // The editor was built on the score, the transaction and the view, so it is released while
    // they are still alive.
    ~ManagerScore() override { editor.reset(); }

    CSystemManager* GridOf(int part) const { return score->GetPart(part)->GetSystemManager(); }
    CStaff* StaffOf(int part, int row) const { return GridOf(part)->GetStaff(row); }
    std::vector<uint8_t> Bytes() { return SaveScoreBytes(*score); }
    // An empty history gives 0. After an undo this is the label of the step before the undone one,
    // which InsertBelowInAOneStaffPart relies on.
    uint32_t LastLabel() const { return history.GetCurrent() ? history.GetCurrent()->GetLabel() : 0; }
    // Returns the button or result code the dialog ended with. A caller that does not care about
    // the plan passes null, and a local one takes its place.
    int Run(bool super = false, SSystemManagerPlan* plan = nullptr) {
        SSystemManagerPlan ignored;
        return editor->SystemManager(super, plan != nullptr ? plan : &ignored);
    }
};

// Saves the dialog as a user sees it, shown and laid out, and prints the path.
void SavePicture(CZudSystemDlg& dialog, const std::string& name) {
    // The dialog has to be shown and its pending events handled before the grab, or the layout
    // would not be settled in the picture. It is hidden again so that the scripted run continues
    // as before. An earlier picture of the same name is overwritten.
    dialog.show();
    QApplication::processEvents();
    const std::string path = std::string(QUILLORA_BUILD_DIR) + "/" + name;
    EXPECT_TRUE(dialog.grab().save(QString::fromStdString(path)));
    std::printf("%s: %s\n", name.c_str(), path.c_str());
    dialog.hide();
}

} // namespace

TEST(SystemManager, OpensOnTheCurrentSystemAndCancelChangesNothing) {
    ManagerScore s({2, 1});
    s.StaffOf(0, 0)->SetNameText("Flute");
    s.StaffOf(0, 1)->SetNameText("Oboe");
    s.StaffOf(1, 0)->SetNameText("Horn");
    const std::vector<uint8_t> before = s.Bytes();
    CManagerUser user;
    bool looked = false;
    user.rounds.push_back({{}, 2, [&](CZudSystemDlg& dialog) {
                               looked = true;
                               SavePicture(dialog, "system-manager.png");
                               EXPECT_EQ(dialog.windowTitle().toStdString(), "System Manager");
                               EXPECT_FALSE(dialog.GetDlgItem(1024)->isEnabled()); // two staves
                               EXPECT_FALSE(dialog.GetDlgItem(1026)->isEnabled()); // Active mode
                               EXPECT_TRUE(dialog.GetDlgItem(2012)->isEnabled()); // Open Instrument Templates
                               EXPECT_FALSE(dialog.GetDlgItem(1028)->isEnabled());
                               EXPECT_FALSE(dialog.GetDlgItem(1029)->isEnabled());
                           }});
    EXPECT_EQ(s.Run(), 2);
    EXPECT_TRUE(looked);
    // Two staves of the first part and one of the second: the list covers the whole score even
    // though the editor stands on the first part.
    ASSERT_EQ(user.rows.size(), 3u);
    // Each row starts with a tab, so its first cell is empty and the name is the second cell,
    // column 1 in the scripts.
    EXPECT_EQ(user.rows[0].substr(0, 7), "\tFlute\t");
    EXPECT_EQ(user.rows[2].substr(0, 6), "\tHorn\t");
    EXPECT_EQ(s.history.CountUndoable(), 0);
    EXPECT_EQ(s.Bytes(), before);
    EXPECT_FALSE(s.editor->IsDialogOpen());
}

// With preference 539 on, the dialog first tells how a part is added to the super system; a ticked box
// turns the preference off.
TEST(SystemManager, TheAddPartInformationFollowsPreference539) {
    ManagerScore s({1});
    s.view.settings.SetPreferenceBool(539, true);
    struct CTicking : CManagerUser {
        // The base answer is kept, with its recording of the text, and the tick is added for boxes
        // that have one.
        SUiAnswer Answer(const SUiQuestion& question) override {
            SUiAnswer answer = CManagerUser::Answer(question);
            answer.checkState = question.kind == SUiQuestion::CheckedMessageBox ? 1 : 0;
            return answer;
        }
    } user;
    // No round is scripted, so the dialog is cancelled at once. The information box appears
    // regardless of how the dialog ends.
    s.Run(true);
    ASSERT_EQ(user.messages.size(), 1u);
    EXPECT_EQ(user.messages[0].rfind("Click the part in the list", 0), 0u);
    EXPECT_FALSE(s.view.settings.GetPreferenceBool(539));
    user.messages.clear();
    s.Run(true);
    EXPECT_TRUE(user.messages.empty());
}

TEST(SystemManager, TypedNamesAreOneUndoStep) {
    struct Case {
        std::string typed, name, abbreviation;
    };
    // The name is kept whole, while the abbreviation holds at most 15 characters. The 15 letters
    // up to O fit unchanged; with 16 the first 14, A to N, are kept and a full stop makes the
    // fifteenth.
    for (const Case& c : std::vector<Case>{{"ABCDEFGHIJKLMNO", "ABCDEFGHIJKLMNO", "ABCDEFGHIJKLMNO"},
                                           {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMN."}}) {
        ManagerScore s({2});
        CManagerUser user;
        // Cell takes the row and then the column, both from 0. Column 1 is the name, 2 the
        // abbreviation and 3 the voice.
        user.Add({"Cell=0,1", "Editor=" + c.typed}, 1);
        user.Add({}, 1);
        ExpectOneStep(
            s, kLabelSystemManager, [&] { EXPECT_EQ(s.Run(), 1); },
            [&] {
                EXPECT_EQ(s.StaffOf(0, 0)->GetName(), c.name);
                EXPECT_EQ(s.StaffOf(0, 0)->GetAbbreviation(), c.abbreviation);
            });
        // The first OK only committed the editor; the second applied and closed.
        EXPECT_EQ(user.answered, 2);
    }
}

TEST(SystemManager, OnlyDrumWithACapitalMakesAPercussionStaff) {
    {
        // A row named "drum" applied with "Part names" stays a standard staff.
        ManagerScore s({2});
        s.StaffOf(0, 1)->SetNameText("drum");
        CManagerUser user;
        // Ticking "Part names" applies the names without any cell having been edited, so the
        // lower-case name passes through the same apply as a typed one.
        user.Add({"Part names"}, 1);
        EXPECT_EQ(s.Run(), 1);
        EXPECT_EQ(s.StaffOf(0, 1)->GetName(), "drum");
        EXPECT_FALSE(s.StaffOf(0, 1)->IsPercussion());
    }
    ManagerScore s({2});
    CManagerUser user;
    // Selecting a row commits the open editor, so this single OK already applies. Without it the
    // OK would merely commit "Drum", and the Cancel that follows would discard it.
    user.Add({"Cell=1,1", "Editor=Drum", "Select=1"}, 1);
    ExpectOneStep(
        s, kLabelSystemManager, [&] { s.Run(); },
        [&] {
            EXPECT_EQ(s.StaffOf(0, 1)->GetName(), "Drum");
            EXPECT_TRUE(s.StaffOf(0, 1)->IsPercussion());
            EXPECT_FALSE(s.StaffOf(0, 0)->IsPercussion());
        });
}

TEST(SystemManager, SuperSystemScopeChangesNamesAndVoicesOnly) {
    ManagerScore s({2});
    // A quarter in voice 1 of the first staff: its voice cell can be edited.
    AddTestChord(s.id, s.StaffOf(0, 0)->GetMeasure(0), 0x2000, CDurationChunk::kQuarter, {4});
    // The chord was added straight to the measure, so times, layout and the editor's state are
    // brought up to date before the dialog reads them.
    s.score->ComputeEventTimes();
    s.score->Relayout(nullptr);
    ASSERT_TRUE(s.editor->RefreshLayoutState());
    CManagerUser user;
    // Visibility cannot be asked for: the row box and "Visibility" are disabled. The name editor stays open
    // over its cell until the click on a voice cell commits it.
    user.Add({"Apply To=Super System", "Row=1", "Visibility", "Cell=0,1", "Editor=Cello"}, 0);
    // The click on column 3 commits "Cello" and opens the voice editor; Select=0 then commits 42,
    // leaving no editor open when OK comes.
    user.Add({"Cell=0,3", "Editor=42", "Select=0"}, 1, [](CZudSystemDlg& dialog) {
        EXPECT_EQ(dialog.GetOpenEditor(), CSystemDlgModel::NameEditor);
        EXPECT_FALSE(dialog.GetDlgItem(1028)->isEnabled());
        EXPECT_FALSE(dialog.GetDlgItem(1052)->isEnabled());
        SavePicture(dialog, "system-manager-editing.png");
    });
    ExpectOneStep(
        s, kLabelSystemManager, [&] { s.Run(); },
        [&] {
            EXPECT_EQ(s.StaffOf(0, 0)->GetName(), "Cello");
            EXPECT_EQ(s.StaffOf(0, 0)->GetVoiceProgram(0), 42);
            // Row 1 and "Visibility" were both clicked in the first round. The staff staying
            // visible shows that clicks on disabled controls have no effect.
            for (int column = 0; column < 4; ++column)
                EXPECT_TRUE(s.StaffOf(0, 1)->GetMeasure(column)->IsVisible());
        });
}

TEST(SystemManager, HidingAStaffInTheSystemAndInTheWholePart) {
    struct Case {
        std::string scope;
        std::vector<bool> shown; // staff 1's four measures afterwards
    };
    for (const Case& c : std::vector<Case>{{"Score \\ Part", {false, false, false, false}},
                                           {"System +", {false, false, false, false}}}) {
        ManagerScore s({2});
        CManagerUser user;
        user.messageButton = 7; // the data-loss question: OK
        // Rows start ticked, so clicking row 1 unticks it. "Visibility" then makes the apply act
        // on the ticks.
        user.Add({"Apply To=" + c.scope, "Row=1", "Visibility"}, 1);
        ExpectOneStep(
            s, kLabelSystemManager, [&] { EXPECT_EQ(s.Run(), 1); },
            [&] {
                for (int column = 0; column < 4; ++column)
                    EXPECT_EQ(s.StaffOf(0, 1)->GetMeasure(column)->IsVisible(), c.shown[size_t(column)])
                        << c.scope << column;
                EXPECT_TRUE(s.StaffOf(0, 0)->GetMeasure(0)->IsVisible());
            });
        ASSERT_EQ(user.messages.size(), 1u);
        EXPECT_NE(user.messages[0].find("loss of note data"), std::string::npos);
    }
    // "All" deletes the staff that is not ticked.
    ManagerScore s({2});
    CManagerUser user;
    user.messageButton = 7;
    // No scope is chosen here, so the dialog's initial "All" applies, and the staff count drops
    // from 2 to 1 instead of the measures being hidden.
    user.Add({"Row=1", "Visibility"}, 1);
    ExpectOneStep(
        s, kLabelSystemManager, [&] { s.Run(); }, [&] { EXPECT_EQ(s.GridOf(0)->GetStaffCount(), 1); });
}

TEST(SystemManager, VisibilityWithNoRowTickedStopsAtMessage167) {
    ManagerScore s({2});
    const std::vector<uint8_t> before = s.Bytes();
    CManagerUser user;
    // Both rows are unticked, leaving no staff to show. The OK is refused and the dialog stays
    // open, which is why a second round is needed to cancel it.
    user.Add({"Row=0", "Row=1", "Visibility"}, 1);
    user.Add({}, 2);
    EXPECT_EQ(s.Run(), 2);
    ASSERT_FALSE(user.messages.empty());
    EXPECT_EQ(user.messages[0], "At least one staff must be checked to apply visibility.");
    EXPECT_EQ(user.answered, 2);
    EXPECT_EQ(s.Bytes(), before);
}

TEST(SystemManager, CancelWithAnEditorOpenClosesOnlyTheEditor) {
    ManagerScore s({2});
    const std::vector<uint8_t> before = s.Bytes();
    CManagerUser user;
    user.rounds.push_back({{"Cell=0,2", "Editor=Zz"}, 2, [](CZudSystemDlg& dialog) {
                               // Taken before the typing, this gives the baseline: the
                               // abbreviation is not "Zz" to begin with, so the same check in the
                               // next round says something about the Cancel.
                               EXPECT_NE(dialog.GetModel()->GetPartRow(0).abbreviation, "Zz");
                           }});
    user.rounds.push_back({{}, 2, [](CZudSystemDlg& dialog) {
                               EXPECT_EQ(dialog.GetOpenEditor(), CSystemDlgModel::NoEditor);
                               EXPECT_NE(dialog.GetModel()->GetPartRow(0).abbreviation, "Zz");
                               EXPECT_FALSE(dialog.GetModel()->HasChangesPending());
                           }});
    EXPECT_EQ(s.Run(), 2);
    // Two rounds were needed: the first Cancel was spent on the editor and the second closed the
    // dialog.
    EXPECT_EQ(user.answered, 2);
    EXPECT_EQ(s.Bytes(), before);
}

TEST(SystemManager, RemoveOnTheSecondPartsFirstRow) {
    ManagerScore s({1, 2}, 1);
    s.StaffOf(1, 0)->SetNameText("First");
    s.StaffOf(1, 1)->SetNameText("Second");
    CManagerUser user;
    // Row 1 of the super system's list is the first staff of the second part, because the first
    // part fills row 0. The round ends in Cancel, yet the removal stays: it was recorded when
    // "Remove" was pressed.
    user.Add({"Controlling System=Super", "Select=1", "Remove"}, 2);
    ExpectOneStep(
        s, kLabelDeleteStaff, [&] { s.Run(); },
        [&] {
            ASSERT_EQ(s.GridOf(1)->GetStaffCount(), 1);
            EXPECT_EQ(s.StaffOf(1, 0)->GetName(), "Second");
            EXPECT_EQ(s.GridOf(0)->GetStaffCount(), 1);
        });
}

TEST(SystemManager, InsertBelowInAOneStaffPart) {
    ManagerScore s({1});
    CManagerUser user;
    user.rounds.push_back({{}, 1, [](CZudSystemDlg& dialog) {
                               EXPECT_FALSE(dialog.GetDlgItem(1025)->isEnabled()); // Active: no Insert Below
                               EXPECT_TRUE(dialog.GetDlgItem(1024)->isEnabled());
                           }});
    s.Run();
    // This user takes over the answering from the one above, whose script is already used up.
    CManagerUser super;
    super.messageButton = 7;
    super.rounds.push_back({{"Select=0", "Insert Below"}, 1, [](CZudSystemDlg& dialog) {
                                EXPECT_TRUE(dialog.GetDlgItem(1025)->isEnabled());
                                EXPECT_FALSE(dialog.GetDlgItem(1026)->isEnabled());
                            }});
    EXPECT_EQ(s.Run(true), 1);
    ASSERT_EQ(s.GridOf(0)->GetStaffCount(), 2);
    // The new staff is shown in the system: its own step, then the apply.
    EXPECT_TRUE(s.StaffOf(0, 1)->GetMeasure(0)->IsVisible());
    // One step for the insertion and one for the apply. The count also shows that the first run,
    // an OK with nothing changed, recorded none.
    EXPECT_EQ(s.history.CountUndoable(), 2);
    EXPECT_EQ(s.LastLabel(), kLabelSystemManager);
    // Undoing the apply alone brings the insertion back to the top of the history, which proves
    // the order of the two steps.
    ASSERT_EQ(s.history.Undo(), 1);
    EXPECT_EQ(s.LastLabel(), kLabelCreateStaff);
}

TEST(SystemManager, OkNewGivesTheNewDocumentsPlan) {
    ManagerScore s({2});
    const std::vector<uint8_t> before = s.Bytes();
    CManagerUser user;
    user.messageButton = 6; // OK-New
    user.Add({"Row=1", "Visibility"}, 1);
    SSystemManagerPlan plan;
    // OK-New leaves this score untouched and hands the choices back in the plan, so the caller can
    // carry them out on another document.
    EXPECT_EQ(s.Run(false, &plan), CZudSystemDlg::kResultNewDocument);
    EXPECT_EQ(s.Bytes(), before);
    EXPECT_TRUE(plan.names);
    EXPECT_TRUE(plan.visibility);
    ASSERT_EQ(plan.rows.size(), 2u);
    EXPECT_FALSE(plan.rows[1].ticked);

    // The plan on a copy of the part, as the new document gets it: one step with the new spacing.
    ManagerScore copy({2});
    ExpectOneStep(
        copy, kLabelSystemManager,
        [&] {
            CScoreEditor::ApplySystemManagerToNewPart(*copy.score->GetPart(0), plan, &copy.transaction);
            copy.score->Relayout(nullptr);
        },
        [&] {
            CSystemManager* grid = copy.GridOf(0);
            // Row 1 was unticked in the plan, so its staff is deleted from the copy, not hidden.
            ASSERT_EQ(grid->GetStaffCount(), 1);
            for (int column = 0; column < grid->GetSystemCount(); ++column) {
                // The apply sets spacing of its own in each system: the copy was built with a
                // spacing of 5000 and ends with these values instead.
                EXPECT_EQ(grid->GetSystem(column)->GetProperty(CSystem::PropertySpacing), 914);
                const CMeasure* measure = grid->GetStaff(0)->GetMeasure(column);
                EXPECT_EQ(measure->GetParam(CMeasure::ParamDistanceAbove), 2743);
                EXPECT_EQ(measure->GetParam(CMeasure::ParamDistanceBelow), 2743);
                EXPECT_EQ(measure->GetParam(CMeasure::ParamLineSpacing), 457);
            }
        });
}

TEST(SystemManager, SpacingTablesOfThePartAndTheSystem) {
    ManagerScore s({2});
    // A value unlike the builder's own shows that the table reads each staff separately; line
    // spacing is the third entry of a row.
    s.StaffOf(0, 1)->GetMeasure(0)->SetParamDirect(CMeasure::ParamLineSpacing, 500);
    const auto staves = s.editor->GetStaffSpacingTable();
    ASSERT_EQ(staves.size(), 2u);
    EXPECT_EQ(staves[0][0], kSpace);
    EXPECT_EQ(staves[1][2], 500);
    // Both staves stand on the current printed system, with their line spacing.
    const auto lines = s.editor->GetLineSpacingTable();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_GT(lines[0][2], 0);
    EXPECT_GT(lines[1][2], 0);
    // A hidden staff has no line there: its row stays zero.
    for (int column = 0; column < 4; ++column)
        s.StaffOf(0, 1)->GetMeasure(column)->SetVisibleDirect(false);
    s.score->Relayout(nullptr);
    ASSERT_TRUE(s.editor->RefreshLayoutState());
    // The row remains in the table with four zeros, so row numbers still match staff numbers when
    // a staff is hidden.
    EXPECT_EQ(s.editor->GetLineSpacingTable()[1], (std::array<int32_t, 4>{}));
}

// Walking to another part with an editor open commits the editor first; preference 769 then applies the
// changes silently (1) as one step, or drops them (2).
TEST(SystemManager, NavigationCommitsTheEditorAndFollowsPreference769) {
    for (const int preference : {1, 2}) {
        ManagerScore s({2, 1});
        s.view.settings.SetPreferenceInt(769, preference);
        const std::string before = s.StaffOf(0, 0)->GetName();
        CManagerUser user;
        // The editor is still open when the part button is clicked. The closing Cancel comes after
        // the step, so it cannot take back what the step applied.
        user.Add({"Cell=0,1", "Editor=Viola", "Next Part >>"}, 2, [](CZudSystemDlg& dialog) {
            EXPECT_TRUE(dialog.GetDlgItem(1034)->isEnabled());
            // Button 1029 goes back a part, which is impossible from the first one.
            EXPECT_FALSE(dialog.GetDlgItem(1029)->isEnabled());
        });
        EXPECT_EQ(s.Run(), 2);
        EXPECT_EQ(s.editor->GetCurrentPart(), s.score->GetPart(1));
        // At 1 and at 2 the preference settles the matter, so no question may appear.
        EXPECT_TRUE(user.messages.empty());
        if (preference == 1) {
            EXPECT_EQ(s.history.CountUndoable(), 1);
            EXPECT_EQ(s.LastLabel(), kLabelSystemManager);
            EXPECT_EQ(s.StaffOf(0, 0)->GetName(), "Viola");
        } else {
            // Committing the editor changes the dialog's own rows and not the score, so dropping
            // the changes leaves nothing to undo.
            EXPECT_EQ(s.history.CountUndoable(), 0);
            EXPECT_EQ(s.StaffOf(0, 0)->GetName(), before);
        }
    }
}

namespace {

class CCommandPreferences : public IPropertiesOwner {
public:
    // Fills in the program's own settings, where CManagerView above adds just the three its tests
    // need.
    CCommandPreferences() { RegisterProgramSettings(*this); }
};

} // namespace

// The view's command opens the dialog on the window's editor, whose dialog flag is up while it runs; the
// staff context's "Insert..." follows the editor's insert test.
TEST(SystemManagerCommand, TheViewCommandOpensTheDialog) {
    FixtureScore fixture;
    CQuillora4Doc document;
    document.SetScore(std::move(fixture.score));
    // The score's objects took their ids from the fixture's counter. The document continues from
    // that value, or new objects could receive ids already in use.
    document.GetIdCounter()->store(fixture.counter.load());
    document.GetScore()->Relayout(nullptr);
    // The settings and the palette are declared before the frame because the window opened in it
    // is given both of them.
    CCommandPreferences preferences;
    CPaletteManager palette;
    auto frame = std::make_unique<CMainFrame>();
    frame->resize(1000, 800);
    frame->show();
    CZudFrame* zud = nullptr;
    CQuillora4View* view = OpenScoreWindow(*frame, document, preferences, &palette, &zud);
    ASSERT_NE(view, nullptr);
    CCmdUI ui;
    ASSERT_TRUE(view->UpdateCommand(32819, ui));
    EXPECT_TRUE(ui.enabled);
    CCmdUI insert;
    ASSERT_TRUE(view->UpdateCommand(32917, insert));
    // Compared with the editor's own test instead of a fixed value, so the check holds whatever
    // staff the fixture leaves current.
    EXPECT_EQ(insert.enabled, view->GetEditor()->CanInsertStaff());

    CManagerUser user;
    bool flagged = false;
    user.Add({}, 2, [&](CZudSystemDlg& dialog) {
        // The flag has to be read from inside the run, because it is down again once the command
        // returns.
        flagged = view->GetEditor()->IsDialogOpen();
        EXPECT_EQ(dialog.GetModel()->GetMode(), CSystemDlgModel::Active);
    });
    EXPECT_TRUE(view->OnCmdMsg(32819, nullptr));
    EXPECT_EQ(user.answered, 1);
    EXPECT_TRUE(flagged);
    EXPECT_FALSE(view->GetEditor()->IsDialogOpen());
    // "Format Score" hands its command to the main window and closes the dialog.
    CManagerUser format;
    format.Add({"Format Score"}, 1);
    view->OnSystemManager(true);
    EXPECT_EQ(format.answered, 1);
    // The window goes first, while the document, settings and palette it was opened with still
    // exist.
    frame.reset();
}

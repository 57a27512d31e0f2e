// The System Manager's model without a window: rows, modes and rights, the name rules, the check boxes, the
// enabling of the buttons and the apply plan.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/dialogs/structure/SystemDlgModel.h"

namespace {

SStaffRow Row(int gridRow, const std::string& name, bool inSystem, bool inPart = true) {
    SStaffRow row;
    row.gridRow = gridRow;
    row.name = name;
    row.abbreviation = name.substr(0, 3) + ".";
    row.programs = {0, 40, 41, 42};
    row.inSystem = inSystem;
    row.inPart = inPart;
    row.voiceUsedPart = {true, true, false, false};
    row.voiceUsedSystem = {true, false, false, false};
    return row;
}

// Two parts: the first with one staff, the second (current) with the given rows.
SSystemDlgInputs Inputs(std::vector<SStaffRow> current, int currentPart = 1) {
    SSystemDlgInputs inputs;
    inputs.parts.push_back({Row(0, "Flute", true)});
    inputs.parts.push_back(std::move(current));
    inputs.currentPart = currentPart;
    inputs.instruments = {{"Piano", "Pno.", 0, {0, 0, 0, 0}}, {"Violin", "Vln.", 3, {40, 40, 40, 40}}};
    for (int i = 0; i < 128; ++i)
        inputs.programNames.push_back("P" + std::to_string(i));
    return inputs;
}

} // namespace

TEST(SystemDlgModel, RowsListEveryPartAndMarkTheCurrentOne) {
    CSystemDlgModel model(Inputs({Row(0, "Oboe", true), Row(2, "Horn", false)}));
    ASSERT_EQ(model.GetListCount(), 3);
    EXPECT_EQ(model.GetFirstRow(), 1);
    EXPECT_EQ(model.GetFlags(0),
              CSystemDlgModel::kTicked | CSystemDlgModel::kOtherPart | CSystemDlgModel::kCheckDisabled);
    EXPECT_FALSE(model.IsRowEnabled(0));
    EXPECT_TRUE(model.IsRowChecked(1));
    EXPECT_FALSE(model.IsRowChecked(2));
    // Active: voices used in the system; Super: in the part, and the in-part flags tick the boxes.
    EXPECT_EQ(model.GetRowText(1), "\tOboe\tObo.\tP0\t\t\t");
    EXPECT_EQ(model.GetRowText(0), "\tFlute\tFlu.\t\t\t\t");
    model.SetMode(CSystemDlgModel::Super);
    EXPECT_EQ(model.GetRowText(1), "\tOboe\tObo.\tP0\tP40\t\t");
    EXPECT_TRUE(model.IsRowChecked(2));
    EXPECT_FALSE(model.IsRowCheckEnabled(1));
}

TEST(SystemDlgModel, RightsByModeAndScope) {
    CSystemDlgModel model(Inputs({Row(0, "Oboe", true)}));
    struct Case {
        CSystemDlgModel::Mode mode;
        int scope;
        bool visibility, names, insertBelow, remove;
    };
    // Scopes: 0 System, 1 System +, 2 Score \ Part, 3 Super System, 4 All.
    for (const Case& c : std::vector<Case>{{CSystemDlgModel::Active, 0, true, false, false, false},
                                           {CSystemDlgModel::Active, 1, true, false, false, false},
                                           {CSystemDlgModel::Active, 2, true, true, false, false},
                                           {CSystemDlgModel::Active, 3, false, true, false, false},
                                           {CSystemDlgModel::Active, 4, true, true, false, false},
                                           {CSystemDlgModel::Super, 0, false, true, true, true},
                                           {CSystemDlgModel::Super, 3, false, true, true, true}}) {
        model.SetMode(c.mode);
        model.SetScopeIndex(c.scope);
        const CSystemDlgModel::SRights rights = model.GetRights();
        EXPECT_EQ(rights.visibility, c.visibility) << c.mode << " " << c.scope;
        EXPECT_EQ(rights.visibilityBox, c.visibility) << c.mode << " " << c.scope;
        EXPECT_EQ(rights.names, c.names) << c.mode << " " << c.scope;
        EXPECT_EQ(rights.insertBelow, c.insertBelow) << c.mode << " " << c.scope;
        EXPECT_EQ(rights.remove, c.remove) << c.mode << " " << c.scope;
        EXPECT_TRUE(rights.insertAbove);
        EXPECT_TRUE(rights.voicesBox);
    }
}

TEST(SystemDlgModel, TypedNamesAndTheirAbbreviations) {
    struct Case {
        std::string typed, name, abbreviation;
        int32_t templateIndex;
    };
    for (const Case& c : std::vector<Case>{
             {"ABCDEFGHIJKLMNO", "ABCDEFGHIJKLMNO", "ABCDEFGHIJKLMNO", 0},
             {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMN.", 0},
             {"  Tuba  ", "Tuba", "Tuba", 0},
             // A name of the table takes its entry's names, template and programs.
             {"violin", "Violin", "Vln.", 3},
             // Another row's name takes that row's values.
             {"HORN", "Horn", "Hor.", 0},
             // Characters, not bytes, are counted.
             {"ÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄ", "ÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄ", "ÄÄÄÄÄÄÄÄÄÄÄÄÄÄ.", 0},
         }) {
        CSystemDlgModel model(Inputs({Row(0, "Oboe", true), Row(2, "Horn", true)}));
        model.SetScopeIndex(4);
        model.CommitName(0, c.typed);
        EXPECT_EQ(model.GetPartRow(0).name, c.name) << c.typed;
        EXPECT_EQ(model.GetPartRow(0).abbreviation, c.abbreviation) << c.typed;
        EXPECT_EQ(model.GetPartRow(0).templateIndex, c.templateIndex) << c.typed;
        EXPECT_TRUE(model.HasChangesPending());
        EXPECT_TRUE(model.applyNames);
        EXPECT_TRUE(model.applyVoices);
    }
    CSystemDlgModel model(Inputs({Row(0, "Oboe", true), Row(2, "oboe", true), Row(4, "Horn", true)}));
    EXPECT_EQ(model.GetNameChoices(), (std::vector<std::string>{"Oboe", "Horn", "Piano", "Violin"}));
    // A name is cut to 127 characters, an abbreviation to 15.
    model.CommitName(0, std::string(300, 'x'));
    EXPECT_EQ(model.GetPartRow(0).name.size(), 127u);
    model.CommitAbbreviation(0, std::string(40, 'y'));
    EXPECT_EQ(model.GetPartRow(0).abbreviation, std::string(15, 'y'));
}

TEST(SystemDlgModel, EditorsFollowRightsAndRows) {
    CSystemDlgModel model(Inputs({Row(0, "Oboe", true), Row(2, "Horn", false)}));
    // Active, scope All: names editable; an unticked row opens nothing; a voice not used in the system
    // opens nothing; other parts' rows open nothing.
    EXPECT_EQ(model.EditorFor(1, 1), CSystemDlgModel::NameEditor);
    EXPECT_EQ(model.EditorFor(1, 2), CSystemDlgModel::AbbreviationEditor);
    EXPECT_EQ(model.EditorFor(1, 3), CSystemDlgModel::VoiceEditor);
    EXPECT_EQ(model.EditorFor(1, 4), CSystemDlgModel::NoEditor);
    EXPECT_EQ(model.EditorFor(2, 1), CSystemDlgModel::NoEditor);
    EXPECT_EQ(model.EditorFor(0, 1), CSystemDlgModel::NoEditor);
    EXPECT_EQ(model.EditorFor(1, 0), CSystemDlgModel::NoEditor);
    model.SetScopeIndex(0);
    EXPECT_EQ(model.EditorFor(1, 1), CSystemDlgModel::NoEditor);
    model.SetMode(CSystemDlgModel::Super);
    EXPECT_EQ(model.EditorFor(2, 1), CSystemDlgModel::NameEditor);
    EXPECT_EQ(model.EditorFor(1, 4), CSystemDlgModel::VoiceEditor);
    // The same program again changes nothing.
    model.CommitVoice(0, 0, 0);
    EXPECT_FALSE(model.HasChangesPending());
    model.CommitVoice(0, 0, 12);
    EXPECT_TRUE(model.HasChangesPending());
    EXPECT_TRUE(model.applyVoices);
    EXPECT_FALSE(model.applyNames);
}

TEST(SystemDlgModel, InsertAndRemoveEnabling) {
    struct Case {
        int staves;
        CSystemDlgModel::Mode mode;
        bool above, below, remove;
    };
    for (const Case& c : std::vector<Case>{{1, CSystemDlgModel::Super, true, true, false},
                                           {2, CSystemDlgModel::Super, false, false, true},
                                           {1, CSystemDlgModel::Active, true, false, false},
                                           {2, CSystemDlgModel::Active, false, false, false}}) {
        std::vector<SStaffRow> rows{Row(0, "Oboe", true)};
        if (c.staves == 2)
            rows.push_back(Row(1, "Horn", true));
        CSystemDlgModel model(Inputs(rows), c.mode);
        model.SelectRow(1);
        EXPECT_EQ(model.CanInsert(false), c.above) << c.staves << c.mode;
        EXPECT_EQ(model.CanInsert(true), c.below) << c.staves << c.mode;
        EXPECT_EQ(model.CanRemove(), c.remove) << c.staves << c.mode;
        // A row of another part enables none of them.
        model.SelectRow(0);
        EXPECT_FALSE(model.CanInsert(false));
        EXPECT_FALSE(model.CanRemove());
    }
}

TEST(SystemDlgModel, RowAndVoiceChecks) {
    CSystemDlgModel model(Inputs({Row(0, "Oboe", true), Row(2, "Horn", false, false)}));
    EXPECT_FALSE(model.CanApply());
    model.SelectRow(1);
    EXPECT_TRUE(model.AreVoiceChecksEnabled());
    model.SetScopeIndex(3);
    EXPECT_FALSE(model.AreVoiceChecksEnabled());
    model.SetScopeIndex(4);
    // Unticking a row in the system removes a staff; ticking a new row puts it in the part too.
    model.ToggleRow(1);
    EXPECT_FALSE(model.IsRowChecked(1));
    EXPECT_TRUE(model.IsStaffRemoved());
    EXPECT_TRUE(model.GetPartRow(0).inPart);
    EXPECT_FALSE(model.AreVoiceChecksEnabled());
    model.ToggleRow(2);
    EXPECT_TRUE(model.GetPartRow(1).inPart);
    EXPECT_EQ(model.GetSelectedRow(), 2);
    EXPECT_TRUE(model.CanApply());
    EXPECT_TRUE(model.CanApplyToNew());
    model.SetScopeIndex(0);
    EXPECT_FALSE(model.CanApplyToNew());
    // A cleared voice box also counts as a removed staff.
    CSystemDlgModel voices(Inputs({Row(0, "Oboe", true)}));
    voices.SetVoiceKept(0, 1, false);
    EXPECT_TRUE(voices.IsStaffRemoved());
    EXPECT_FALSE(voices.BuildPlan().rows[0].voiceKept[1]);
    // The boxes of another part's rows cannot be clicked.
    voices.ToggleRow(0);
    EXPECT_EQ(voices.GetFlags(0),
              CSystemDlgModel::kTicked | CSystemDlgModel::kOtherPart | CSystemDlgModel::kCheckDisabled);
    EXPECT_TRUE(voices.IsRowChecked(1));
}

TEST(SystemDlgModel, ApplyChecksAndPlans) {
    // One part only: with every row unticked "Visibility" stops at message 167.
    SSystemDlgInputs single = Inputs({Row(0, "Oboe", true)}, 0);
    single.parts.pop_back();
    CSystemDlgModel model(single);
    model.applyVisibility = true;
    EXPECT_EQ(model.CheckApply(), 0u);
    model.ToggleRow(0);
    EXPECT_EQ(model.CheckApply(), CSystemDlgModel::kTextNoRowTicked);
    EXPECT_TRUE(model.NeedsDataLossPrompt(true));
    EXPECT_FALSE(model.NeedsDataLossPrompt(false));
    model.applyVisibility = false;
    EXPECT_EQ(model.CheckApply(), 0u);

    // The plan carries the rows as edited; the new-document plan forces "Part names" and ticks by system.
    CSystemDlgModel two(Inputs({Row(3, "Oboe", true), Row(5, "Horn", false, true)}));
    two.SetScopeIndex(2);
    two.applyVisibility = true;
    two.CommitAbbreviation(1, " H ");
    const SSystemManagerPlan plan = two.BuildPlan();
    EXPECT_EQ(plan.scope, SSystemManagerPlan::ScorePart);
    ASSERT_EQ(plan.rows.size(), 2u);
    EXPECT_EQ(plan.rows[1].gridRow, 5);
    EXPECT_EQ(plan.rows[1].abbreviation, "H");
    EXPECT_TRUE(plan.rows[0].ticked);
    EXPECT_FALSE(plan.rows[1].ticked);
    EXPECT_TRUE(plan.names);
    const SSystemManagerPlan fresh = two.BuildNewDocumentPlan();
    EXPECT_TRUE(fresh.names);
    EXPECT_FALSE(fresh.rows[1].ticked);
}

// The "Redir Izoro" dialog: its enabling rules as a table without Qt, and the dialog answered by script.

#include <QAbstractButton>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/UiRequests.h"
#include "ui/dialogs/UnifyScoreDlg.h"

namespace {

// Answers the dialog with the actions and button given, after letting the test look at the dialog first.
class CUnifyUser : public IUiAnswerer {
public:
    CUnifyUser(std::vector<std::string> paths, int button) : m_paths(std::move(paths)), m_button(button) {
        SetUiAnswerer(this);
    }
    ~CUnifyUser() override { SetUiAnswerer(nullptr); }
    SUiAnswer Answer(const SUiQuestion& question) override {
        captions.push_back(question.caption);
        SUiAnswer answer;
        answer.button = m_button;
        answer.paths = m_paths;
        return answer;
    }
    std::vector<std::string> captions;

private:
    std::vector<std::string> m_paths;
    int m_button;
};

} // namespace

TEST(UnifyScoreValues, EnablingFollowsTheThreeBoxesAndTheKeyBasisTheStaffCount) {
    struct Case {
        bool keys, clefs, spacing;
    };
    for (const Case c : {Case{true, false, false}, Case{false, true, false}, Case{false, false, true},
                         Case{true, true, true}, Case{false, false, false}}) {
        SUnifyScoreValues values;
        values.unifyKeys = c.keys;
        values.unifyClefs = c.clefs;
        values.unifySpacing = c.spacing;
        EXPECT_EQ(values.IsKeyBasisEnabled(), c.keys);
        EXPECT_EQ(values.IsParseEnabled(), c.clefs);
        EXPECT_EQ(values.IsSpacingBasisEnabled(), c.spacing);
    }
    // Defaults: keys on with the first-measure basis, everything else off, spacing from the active system.
    const SUnifyScoreValues defaults;
    EXPECT_TRUE(defaults.unifyKeys);
    EXPECT_EQ(defaults.keyBasis, SUnifyScoreValues::kKeyBasisFirstMeasure);
    EXPECT_FALSE(defaults.unifyTimes || defaults.unifyClefs || defaults.parseForChanges ||
                 defaults.unifySpacing || defaults.doNotLaunch);
    EXPECT_EQ(defaults.spacingBasis, SUnifyScoreValues::kSpacingBasisActiveSystem);
    EXPECT_EQ(SUnifyScoreValues::KeyBasisForStaffCount(5), SUnifyScoreValues::kKeyBasisTopmostStaff);
    EXPECT_EQ(SUnifyScoreValues::KeyBasisForStaffCount(6), SUnifyScoreValues::kKeyBasisFirstMeasure);
}

TEST(UnifyScoreDialog, ClicksFollowTheEnablingRulesAndOkReadsTheControls) {
    CUnifyScoreDlg dialog;
    dialog.m_values.keyBasis = SUnifyScoreValues::kKeyBasisTopmostStaff;
    dialog.LoadControls();
    // Unchecking the keys disables both key-basis radios; ticking the clefs enables "Parse for changes".
    dialog.FindControl("Unify Key Signatures")->click();
    EXPECT_FALSE(dialog.FindControl("Based on Topmost Staffline")->isEnabled());
    EXPECT_FALSE(dialog.FindControl("Based on First Measure")->isEnabled());
    EXPECT_FALSE(dialog.FindControl("Parse for changes")->isEnabled());
    dialog.FindControl("Unify Clef Signs")->click();
    EXPECT_TRUE(dialog.FindControl("Parse for changes")->isEnabled());
    EXPECT_FALSE(dialog.FindControl("Based on 1st System")->isEnabled());

    // By script: a radio of a disabled group is left alone, the rest is read at OK.
    CUnifyUser user({"Unify Key Signatures=0", "Based on First Measure=1", "Unify Time Signatures=1",
                     "Unify System, Staff and Line Spacing=1", "Based on 1st System=1"},
                    1);
    CUnifyScoreDlg scripted;
    scripted.m_values.keyBasis = SUnifyScoreValues::kKeyBasisTopmostStaff;
    ASSERT_TRUE(scripted.DoModal());
    EXPECT_EQ(user.captions, std::vector<std::string>{"Redir Izoro"});
    const SUnifyScoreValues& values = scripted.m_values;
    EXPECT_FALSE(values.unifyKeys);
    EXPECT_EQ(values.keyBasis, SUnifyScoreValues::kKeyBasisTopmostStaff);
    EXPECT_TRUE(values.unifyTimes);
    EXPECT_TRUE(values.unifySpacing);
    EXPECT_EQ(values.spacingBasis, SUnifyScoreValues::kSpacingBasisFirstSystem);
}

TEST(UnifyScoreDialog, DoNotLaunchIsKeptOnCancelAndTheRestIsNot) {
    CUnifyUser user({"Do not launch Redir Izoro after Recognition=1", "Unify Time Signatures=1"}, 2);
    CUnifyScoreDlg dialog;
    EXPECT_FALSE(dialog.DoModal());
    EXPECT_TRUE(dialog.m_values.doNotLaunch);
    EXPECT_FALSE(dialog.m_values.unifyTimes);
}

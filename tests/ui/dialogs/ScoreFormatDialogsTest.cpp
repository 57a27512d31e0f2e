// The Format Score and score header dialogs: their models as tables without windows, and the dialogs
// answered by script.

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/UiRequests.h"
#include "ui/dialogs/DialogValues.h"
#include "ui/dialogs/FirstPageDlg.h"
#include "ui/dialogs/FormatScoreDlg.h"

namespace {

using FormatModel = CFormatScoreDlgModel;
using HeaderModel = CFirstPageDlgModel;

// Answers each dialog by its caption with the actions and button given; message boxes are answered OK and
// their texts recorded.
class CCaptionScript : public IUiAnswerer {
public:
    // The paths are actions carried out in order: "Name=value" fills in a control and a bare name
    // presses it. The button then closes the dialog, 1 for OK and 2 for Cancel.
    struct SReply {
        std::vector<std::string> paths;
        int button = 1;
    };
    // The constructor registers the object and the destructor clears the registration, so two
    // scripts must not overlap; tests that need several put each in its own block.
    CCaptionScript() { SetUiAnswerer(this); }
    ~CCaptionScript() override { SetUiAnswerer(nullptr); }
    SUiAnswer Answer(const SUiQuestion& question) override {
        SUiAnswer answer;
        if (question.kind != SUiQuestion::Dialog) {
            messages.push_back(question.text);
            return answer;
        }
        captions.push_back(question.caption);
        // A dialog without a reply gets the default answer, but its caption is still recorded.
        if (auto reply = replies.find(question.caption); reply != replies.end()) {
            answer.paths = reply->second.paths;
            answer.button = reply->second.button;
        }
        return answer;
    }
    // Looked up each time a dialog asks, so a test may replace a reply between two runs.
    std::map<std::string, SReply> replies;
    std::vector<std::string> captions;
    std::vector<std::string> messages;
};

SFormatScoreValues SomeFormatValues() {
    SFormatScoreValues values;
    values.measuresPerSystem = 3;
    values.unitText = "cm";
    // With 3600 page units to the unit, the indent is 1.0 and the gap between systems 900 / 3600 =
    // 0.25.
    values.indent = FormatModel::ToUnit(3600, 3600);
    values.overStaff = FormatModel::ToUnit(1500, 3600);
    values.belowStaff = FormatModel::ToUnit(1200, 3600);
    values.betweenSystems = FormatModel::ToUnit(900, 3600);
    // Differs from the starting scale of 100, so a test can tell whether "Find Optimal" has acted.
    values.optimalScalePercent = 88;
    return values;
}

} // namespace

// ---- Format Score

TEST(FormatScoreModel, LengthsShowInTheUnitRoundedToThousandthsAndGoBackTruncated) {
    struct SCase {
        int32_t pageUnits;
        int32_t unit;
        const char* shown;
    };
    // The last digit is rounded: 100 / 9144 = 0.01094 shows as 0.011, and 1 / 3600 = 0.00028 as
    // 0.000.
    const SCase cases[] = {
        {3600, 3600, "1.000"}, {4572, 9144, "0.500"}, {1, 3600, "0.000"},
        {1800, 3600, "0.500"}, {100, 9144, "0.011"},  {-3600, 3600, "-1.000"},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(FormatModel::FormatReal(FormatModel::ToUnit(c.pageUnits, c.unit)), c.shown) << c.pageUnits;
    EXPECT_EQ(FormatModel::ToPageUnits(1.5, 3600), 5400);
    EXPECT_EQ(FormatModel::ToPageUnits(0.5, 9144), 4572);
    // 0.0001 * 3600 = 0.36, and the fraction is cut off.
    EXPECT_EQ(FormatModel::ToPageUnits(0.0001, 3600), 0);
    // The product, 3.6e15, does not fit 32 bits and is held at the largest value.
    EXPECT_EQ(FormatModel::ToPageUnits(1e12, 3600), INT32_MAX);
    // A unit of zero gives 0 and no division.
    EXPECT_EQ(FormatModel::ToUnit(3600, 0), 0.0);
}

TEST(FormatScoreModel, EachBoxEnablesItsControlsAndFindOptimalNeedsTheScaleBox) {
    struct SCase {
        FormatModel::ECheck check;
        std::vector<FormatModel::EEdit> enabled;
        bool findOptimal;
    };
    // Each row ticks a single box. The spacing box frees three edits, the punctuation box none,
    // and only the scale box also frees "Find Optimal".
    const SCase cases[] = {
        {FormatModel::CheckMeasures, {FormatModel::EditMeasures}, false},
        {FormatModel::CheckIndents, {FormatModel::EditIndent}, false},
        {FormatModel::CheckSpacing,
         {FormatModel::EditOverStaff, FormatModel::EditBelowStaff, FormatModel::EditBetweenSystems},
         false},
        {FormatModel::CheckScale, {FormatModel::EditScale}, true},
        {FormatModel::CheckPunctuation, {}, false},
    };
    for (const SCase& c : cases) {
        // A new model for each row, so no earlier tick carries over.
        FormatModel model(SomeFormatValues());
        for (int e = 0; e < FormatModel::kEditCount; ++e)
            EXPECT_FALSE(model.IsEditEnabled(FormatModel::EEdit(e))) << e;
        // "Find Optimal" does nothing while it is disabled.
        model.FindOptimal();
        EXPECT_EQ(model.GetText(FormatModel::EditScale), "100");
        model.SetCheck(c.check, true);
        for (int e = 0; e < FormatModel::kEditCount; ++e) {
            const bool expected =
                std::find(c.enabled.begin(), c.enabled.end(), FormatModel::EEdit(e)) != c.enabled.end();
            EXPECT_EQ(model.IsEditEnabled(FormatModel::EEdit(e)), expected) << c.check << " " << e;
        }
        EXPECT_EQ(model.IsFindOptimalEnabled(), c.findOptimal) << c.check;
        model.FindOptimal();
        // The second press takes the optimal 88 only where the scale box was ticked; elsewhere the
        // text stays at 100.
        EXPECT_EQ(model.GetText(FormatModel::EditScale), c.findOptimal ? "88" : "100") << c.check;
    }
}

TEST(FormatScoreModel, OkReadsEveryEditAsItsTypeAndKeepsWholeNumbersInTheirRanges) {
    struct SCase {
        FormatModel::EEdit edit;
        const char* text;
        // The edit that Accept reports as unreadable, or nullopt when all could be read.
        std::optional<FormatModel::EEdit> refused;
        int32_t measures;
        int32_t scale;
        double indent;
    };
    // Whole numbers outside their range are moved to its nearest end, 10 to 300 for the scale and
    // 1 to 10 for the measures. Text that is not a number is refused instead, which includes an
    // empty edit, a decimal comma, "nan" and a fraction where a whole number is needed.
    const SCase cases[] = {
        {FormatModel::EditScale, "5", std::nullopt, 3, 10, 1.0},
        {FormatModel::EditScale, "400", std::nullopt, 3, 300, 1.0},
        {FormatModel::EditMeasures, "15", std::nullopt, 10, 100, 1.0},
        {FormatModel::EditMeasures, " 0 ", std::nullopt, 1, 100, 1.0},
        {FormatModel::EditIndent, "1.5", std::nullopt, 3, 100, 1.5},
        {FormatModel::EditIndent, "+2", std::nullopt, 3, 100, 2.0},
        {FormatModel::EditIndent, "one", FormatModel::EditIndent, 3, 100, 1.0},
        {FormatModel::EditIndent, "", FormatModel::EditIndent, 3, 100, 1.0},
        {FormatModel::EditIndent, "1,5", FormatModel::EditIndent, 3, 100, 1.0},
        {FormatModel::EditMeasures, "2.5", FormatModel::EditMeasures, 3, 100, 1.0},
        {FormatModel::EditBetweenSystems, "nan", FormatModel::EditBetweenSystems, 3, 100, 1.0},
    };
    // No box is ticked here, so the edits are all disabled, yet Accept still reads and checks
    // them.
    for (const SCase& c : cases) {
        FormatModel model(SomeFormatValues());
        model.SetText(c.edit, c.text);
        EXPECT_EQ(model.Accept(), c.refused) << c.text;
        EXPECT_EQ(model.GetValues().measuresPerSystem, c.measures) << c.text;
        EXPECT_EQ(model.GetValues().scalePercent, c.scale) << c.text;
        // A refused text leaves the earlier value, so the indent remains 1.0 after "one".
        EXPECT_DOUBLE_EQ(model.GetValues().indent, c.indent) << c.text;
    }
}

TEST(FormatScoreModel, SpinStepsStayInTheirRanges) {
    SFormatScoreValues values = SomeFormatValues();
    // The measures start at their upper limit and the scale at its lower one, so one step outwards
    // tests each end.
    values.measuresPerSystem = 10;
    values.scalePercent = 10;
    FormatModel model(values);
    model.Step(FormatModel::EditMeasures, 1);
    EXPECT_EQ(model.GetText(FormatModel::EditMeasures), "10");
    model.Step(FormatModel::EditMeasures, -1);
    EXPECT_EQ(model.GetText(FormatModel::EditMeasures), "9");
    model.Step(FormatModel::EditScale, -1);
    EXPECT_EQ(model.GetText(FormatModel::EditScale), "10");
    // The indent is a length, not a whole number, and a step leaves it unchanged.
    model.Step(FormatModel::EditIndent, 1);
    EXPECT_EQ(model.GetText(FormatModel::EditIndent), "1.000");
}

TEST(FormatScoreDialog, ScriptedAnswersTickTypeAndFindTheOptimalScale) {
    SFormatScoreValues values = SomeFormatValues();
    CCaptionScript script;
    // The order counts: "Find Optimal" works only once the scale box is ticked, and "Over staff"
    // can be edited only after "Setup spacing".
    script.replies["Format Score"] = {
        {"Scale entire score", "Find Optimal", "Setup spacing=1", "Over staff=0.75", "Apply punctuation=1"},
        1};
    // The values go in as the starting state and, after OK, come back with what was entered.
    EXPECT_EQ(RunFormatScoreDialog(values), 1);
    EXPECT_TRUE(values.scaleScore);
    EXPECT_EQ(values.scalePercent, 88);
    EXPECT_TRUE(values.setUpSpacing);
    EXPECT_DOUBLE_EQ(values.overStaff, 0.75);
    EXPECT_TRUE(values.applyPunctuation);
    // A box the script does not name stays clear.
    EXPECT_FALSE(values.setUpIndents);
    EXPECT_TRUE(script.messages.empty());
}

TEST(FormatScoreDialog, ANonNumberIsRefusedAndOpenPageSetupClosesWithoutValues) {
    const SFormatScoreValues start = SomeFormatValues();
    {
        // Each block works on its own copy, so a change made in one cannot hide a failure in
        // another.
        SFormatScoreValues values = start;
        CCaptionScript script;
        script.replies["Format Score"] = {{"Setup indents=1", "Indent of first system=wide"}, 1};
        // The script presses OK, but the unreadable indent brings up the message and the result is
        // that of Cancel. The tick made before it is dropped as well, since values are handed back
        // all together or not at all.
        EXPECT_EQ(RunFormatScoreDialog(values), 2);
        EXPECT_EQ(script.messages, std::vector<std::string>{CFormatScoreDlg::kEnterNumberMessage});
        EXPECT_FALSE(values.setUpIndents);
    }
    {
        SFormatScoreValues values = start;
        CCaptionScript script;
        script.replies["Format Score"] = {{"Measures per system=x"}, 1};
        EXPECT_EQ(RunFormatScoreDialog(values), 2);
        // The measures edit takes whole numbers and has a message of its own.
        EXPECT_EQ(script.messages, std::vector<std::string>{kEnterIntegerMessage});
    }
    {
        SFormatScoreValues values = start;
        CCaptionScript script;
        script.replies["Format Score"] = {{"Setup spacing=1", "Open Page Setup"}, 1};
        // "Open Page Setup" closes the dialog itself with 3, whatever button the script gives, and
        // the tick made before it is lost.
        EXPECT_EQ(RunFormatScoreDialog(values), 3);
        EXPECT_FALSE(values.setUpSpacing);
    }
    {
        SFormatScoreValues values = start;
        CCaptionScript script;
        script.replies["Format Score"] = {{"Setup spacing=1"}, 2};
        EXPECT_EQ(RunFormatScoreDialog(values), 2);
        EXPECT_FALSE(values.setUpSpacing);
    }
}

// ---- Score header

TEST(FirstPageModel, TheFirstCharacterTicksTheBoxAndDeletingDoesNotClearIt) {
    struct SCase {
        const char* name;
        std::vector<std::string> keys; // the edit's text after each key
        bool ticked;
    };
    // The box is ticked when the text becomes exactly one character long. "S" does that, while
    // "Sonata" pasted whole goes from nothing to six characters and does not. Characters are
    // counted, not bytes: the two bytes C3 89 are one letter in UTF-8.
    const SCase cases[] = {
        {"typed", {"S", "So", "Son"}, true},
        {"typed then deleted", {"S", ""}, true},
        {"pasted whole", {"Sonata"}, false},
        {"one character of two bytes", {"\xC3\x89"}, true},
        {"nothing", {}, false},
    };
    for (const SCase& c : cases) {
        // The first two fields follow the same rule, so each case runs on both.
        for (int f = 0; f < 2; ++f) {
            HeaderModel model({});
            const HeaderModel::EField field = HeaderModel::EField(f);
            // Type receives the whole text as it stands after the key, not the key alone.
            for (const std::string& key : c.keys)
                model.Type(field, key);
            EXPECT_EQ(model.GetShow(field), c.ticked) << c.name << " " << f;
            EXPECT_EQ(model.GetText(field), c.keys.empty() ? "" : c.keys.back()) << c.name;
        }
    }
    // A ticked box stays ticked when the text is cleared; the hidden part-name box keeps its 1.
    SFirstPageValues values;
    values.showTitle = true;
    HeaderModel model(values);
    model.Type(HeaderModel::FieldTitle, "");
    EXPECT_TRUE(model.GetShow(HeaderModel::FieldTitle));
    model.Type(HeaderModel::FieldPartName, "");
    // Nothing here sets this flag, so it is on by default, and emptying the name does not turn it
    // off.
    EXPECT_TRUE(model.GetValues().showPartName);
}

TEST(FirstPageModel, StyleHeightsAndPointSizesConvertAtNinetySixDots) {
    // Heights are pixels at 96 to the inch and points are 72 to the inch: 32 * 72 / 96 = 24. The
    // sign does not matter in this direction, and half points are kept, as 18 gives 13.5.
    EXPECT_EQ(HeaderModel::PointSizeOfHeight(-32), 24.0);
    EXPECT_EQ(HeaderModel::PointSizeOfHeight(18), 13.5);
    // Zero is not passed through: the size is at least 1 point, and the height for size 0 is -1.
    EXPECT_EQ(HeaderModel::PointSizeOfHeight(0), 1.0);
    // Going back, the height is negative: 24 * 96 / 72 = 32, stored as -32.
    EXPECT_EQ(HeaderModel::HeightOfPointSize(24), -32);
    EXPECT_EQ(HeaderModel::HeightOfPointSize(0), -1);
    tagLogFont font;
    font.SetFaceName("Times New Roman");
    font.height = -32;
    // 700 is the usual weight for bold and is described by that word.
    font.weight = 700;
    EXPECT_EQ(HeaderModel::Describe(font), "Times New Roman, 24 pt, bold");
}

TEST(FirstPageDialog, CancelInTheFontDialogKeepsFontAndColour) {
    SFirstPageValues values;
    values.titleFont.SetFaceName("Times New Roman");
    values.titleFont.height = -32;
    // Colours keep red in the lowest byte and blue in the third, so this is a green, and Navy
    // further down is 0x800000.
    values.titleColour = 0x008000;
    CCaptionScript script;
    // "Title font" opens the second dialog from within the first. When that one is cancelled, the
    // script goes on in the header and enters the title.
    script.replies["Header"] = {{"Title font", "Title=Op. 1"}, 1};
    script.replies["Font"] = {{"Font=DejaVu Sans", "Size=40", "Color=Red"}, 2};
    ASSERT_TRUE(RunFirstPageDialog(values));
    // The captions show that the font dialog really opened, so the unchanged font below comes from
    // its Cancel.
    EXPECT_EQ(script.captions, (std::vector<std::string>{"Header", "Font"}));
    EXPECT_EQ(values.titleFont.GetFaceName(), "Times New Roman");
    EXPECT_EQ(values.titleFont.height, -32);
    EXPECT_EQ(values.titleColour, 0x008000u);
    EXPECT_EQ(values.title, "Op. 1");
    EXPECT_TRUE(values.showTitle);

    // OK in the font dialog takes the font and the colour; the fields it does not show are kept.
    values.titleFont.charSet = 1;
    script.replies["Font"] = {{"Font=DejaVu Sans", "Size=12", "Bold=1", "Underline=1", "Color=Navy"}, 1};
    script.replies["Header"] = {{"Title font"}, 1};
    ASSERT_TRUE(RunFirstPageDialog(values));
    EXPECT_EQ(values.titleFont.GetFaceName(), "DejaVu Sans");
    // 12 * 96 / 72 = 16, stored as a negative height.
    EXPECT_EQ(values.titleFont.height, -16);
    EXPECT_EQ(values.titleFont.weight, 700);
    EXPECT_EQ(values.titleFont.underline, 1);
    EXPECT_EQ(values.titleFont.charSet, 1);
    EXPECT_EQ(values.titleColour, 0x800000u);

    // OK with only a colour chosen keeps a face the system lacks and the style the chooser could not show.
    values.composerFont.SetFaceName("No Such Face");
    // 18 pixels are 13.5 points. Going through whole points would change the height: 13 points
    // give 17 pixels and 14 give 19.
    values.composerFont.height = -18;
    values.composerFont.weight = 700;
    script.replies["Header"] = {{"Composer font"}, 1};
    // Only the colour is touched, so face, height and weight must come back from the original font
    // and not from what the dialog displays.
    script.replies["Font"] = {{"Color=Navy"}, 1};
    ASSERT_TRUE(RunFirstPageDialog(values));
    EXPECT_EQ(values.composerFont.GetFaceName(), "No Such Face");
    EXPECT_EQ(values.composerFont.height, -18);
    EXPECT_EQ(values.composerFont.weight, 700);
    EXPECT_EQ(values.composerColour, 0x800000u);

    // Cancel of the header dialog hands nothing back.
    script.replies["Header"] = {{"Title=Other"}, 2};
    // The result is false after Cancel, and the title is still the one from the first run, since
    // the same values are used throughout the test.
    EXPECT_FALSE(RunFirstPageDialog(values));
    EXPECT_EQ(values.title, "Op. 1");
}

/*
 * Drives the page setup model without its window and checks what the combos, lists and buttons
 * would show. Open hands the model a template set, fills the preset library with the built-ins and
 * then calls InitWithPresets. The tests next make choices by index, as a user would in the combos,
 * and look at the model's getters. They call ReadBack or CenterOnPage before checking the
 * resulting template set. Presets changed directly in the library are looked for in the layout
 * list only after RefreshLayouts or a new paper choice.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "score/model/PropertiesOwner.h"
#include "ui/dialogs/DialogDocumentPageSetup.h"

namespace {

using Model = CDocumentPageSetupModel;
// One numbering serves both sides: the same constant picks a slot combo in the model and a fixed
// template in the set.
constexpr int kCommon = CPageTemplateSet::kAllPages;
constexpr int kFront = CPageTemplateSet::kFrontPage;
constexpr int kLeft = CPageTemplateSet::kLeftPage;
constexpr int kRight = CPageTemplateSet::kRightPage;

struct PageSetupModelTest : testing::Test {
    // The body runs after the members are initialised, so the model is constructed before these
    // values exist and can pick them up only in later calls.
    PageSetupModelTest() {
        settings.CreatePreferenceSet(false);
        settings.AddInt(CPageTemplate::kSettingMetricUnits, false, 0);
        settings.AddInt(Model::kSettingPaperKind, false, CPageTemplate::kPaperA4);
        settings.AddInt(Model::kSettingOrientation, false, CPageTemplate::kPortrait);
        settings.CreateSettingSet(false);
        // No list position is -7, so a test that later finds 0 here knows the model wrote it.
        settings.AddInt(Model::kSettingPaperIndex, false, -7);
    }
    // A set on A4 portrait in the given mode, optionally with one recognised page.
    Model& Open(int32_t mode, bool recognised, int32_t paper = CPageTemplate::kPaperA4) {
        CPageTemplateSet set;
        set.SetMode(mode);
        set.SetPaper(paper, CPageTemplate::kPortrait);
        if (recognised)
            set.AddRecognizedPageTemplate(CPageTemplate());
        // InitWithPresets comes last because it works from both the set and the library; the tests
        // read the selections straight after it.
        model.SetTemplateSet(set);
        model.GetPresets().BuiltIns();
        model.InitWithPresets();
        return model;
    }
    // A mode that is not offered gives the list's size, one past its last index, so ask only for
    // modes the current set offers.
    int IndexOfMode(int32_t mode) const {
        const auto& modes = model.GetModes();
        return int(std::find(modes.begin(), modes.end(), mode) - modes.begin());
    }
    // The papers on offer depend on the mode, so look the index up after the mode is chosen. A
    // missing paper gives the list's size, not -1.
    int IndexOfPaper(int32_t paper) const {
        const auto& papers = model.GetPapers();
        return int(std::find(papers.begin(), papers.end(), paper) - papers.begin());
    }

    // Declared before the model, which is given its address: the settings are built first and
    // destroyed last.
    IPropertiesOwner settings;
    Model model{&settings};
};

} // namespace

TEST_F(PageSetupModelTest, APartWithoutRecognisedPagesOffersTheFourLooseLeafAndFacingModes) {
    // Neither mode is among the four offered without recognised pages, so the set's mode has no
    // row to select and the index is -1.
    for (int32_t mode : {CPageTemplateSet::ModeFromRecognition, CPageTemplateSet::ModeCenterOnPage}) {
        Open(mode, false);
        EXPECT_EQ(
            model.GetModes(),
            (std::vector<int32_t>{CPageTemplateSet::ModeLooseLeaf, CPageTemplateSet::ModeLooseLeafWithHeader,
                                  CPageTemplateSet::ModeFacing, CPageTemplateSet::ModeFacingWithHeader}));
        EXPECT_EQ(model.GetModeIndex(), -1);
        // Paper and orientation are filled as for a normal mode.
        EXPECT_EQ(model.GetPapers().size(), 4u);
        EXPECT_EQ(model.GetSelectedPaper(), CPageTemplate::kPaperA4);
        EXPECT_EQ(model.GetSelectedOrientation(), CPageTemplate::kPortrait);
        EXPECT_TRUE(model.IsPaperEnabled());
    }
    EXPECT_EQ(Model::ModeText(CPageTemplateSet::ModeFacingWithHeader), "Facing with Header Page");
    // The answer is a number, not a truth value: 1 without recognised pages and 2 with them.
    // Tested as a condition, both would count as true.
    EXPECT_EQ(model.HasRecognizedTemplates(), 1);
}

TEST_F(PageSetupModelTest, TheModeDecidesTheSlotCombosAndTheListsOfTheChosenPaper) {
    struct Case {
        int32_t mode;
        std::array<bool, 4> shown; // common, front, left, right
    };
    const Case cases[] = {
        {CPageTemplateSet::ModeLooseLeaf, {true, false, false, false}},
        {CPageTemplateSet::ModeLooseLeafWithHeader, {true, true, false, false}},
        {CPageTemplateSet::ModeFacing, {false, false, true, true}},
        {CPageTemplateSet::ModeFacingWithHeader, {false, true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Open(c.mode, false);
        // The slot number indexes the shown array directly, so the array must keep the order
        // common, front, left, right.
        for (int slot = 0; slot < 4; ++slot)
            EXPECT_EQ(model.IsSlotShown(slot), c.shown[size_t(slot)]);
    }
    // The model is still as the last case left it, in Facing with Header on A4 portrait; the
    // checks from here on depend on that.
    EXPECT_EQ(model.GetLayoutsTitle(), "Available A4 (210 x 297 mm) Layouts");
    EXPECT_EQ(model.GetLayouts(), (std::vector<std::string>{
                                      "Default Header Page (A4, Portrait)", "Default Centered (A4, Portrait)",
                                      "Default Left (A4, Portrait)", "Default Right (A4, Portrait)"}));
    // The slot combos hold the set's own templates; defaults the library does not know select nothing.
    for (int slot = 0; slot < 4; ++slot)
        EXPECT_EQ(model.GetSlotIndex(slot), -1);
    // The initial -7 is gone: filling the lists already stored the paper's index, 0 for A4.
    EXPECT_EQ(settings.GetSettingInt(Model::kSettingPaperIndex), 0);

    // A new paper fills the lists by position: front the header page, common the centred page.
    model.ChoosePaper(IndexOfPaper(CPageTemplate::kPaperLegal));
    EXPECT_EQ(settings.GetSettingInt(Model::kSettingPaperIndex), 2);
    EXPECT_EQ(model.GetLayoutsTitle(), "Available Legal (8.5 x 14 in.) Layouts");
    // The rows follow the order of the built-in layouts: header page 0, centred 1, left 2, right
    // 3. The common combo gets its row too, although this mode does not show it.
    EXPECT_EQ(model.GetSlotIndex(kFront), 0);
    EXPECT_EQ(model.GetSlotIndex(kCommon), 1);
    EXPECT_EQ(model.GetSlotIndex(kLeft), 2);
    EXPECT_EQ(model.GetSlotIndex(kRight), 3);

    model.ReadBack();
    const CPageTemplateSet& set = model.GetTemplateSet();
    EXPECT_EQ(set.GetPaperKind(), CPageTemplate::kPaperLegal);
    EXPECT_EQ(set.GetFixedTemplate(kFront).GetCaption(), "Default Header Page (Legal, Portrait)");
    EXPECT_EQ(set.GetFixedTemplate(kLeft).GetCaption(), "Default Left (Legal, Portrait)");
    // The template read back carries the number of the slot it was put in.
    EXPECT_EQ(set.GetFixedTemplate(kLeft).sideValue, kLeft);
    // Facing with header shows no common page: its slot keeps its template.
    EXPECT_EQ(set.GetFixedTemplate(kCommon), CPageTemplate());
}

TEST_F(PageSetupModelTest, FromRecognitionEmptiesPaperAndOrientationAndKeepsTheSetsValues) {
    // Letter differs from the A4 in the program settings, so finding Letter after ReadBack shows
    // that it came from the set.
    Open(CPageTemplateSet::ModeLooseLeaf, true, CPageTemplate::kPaperLetter);
    EXPECT_EQ(model.HasRecognizedTemplates(), 2);
    // The four ordinary modes are joined by From Recognition, Center on Page and the separator,
    // which makes seven rows.
    ASSERT_EQ(model.GetModes().size(), 7u);
    EXPECT_EQ(Model::ModeText(model.GetModes()[2]), "----- Custom Layouts -----");

    // The separator selects "From Recognition".
    model.ChooseMode(2);
    EXPECT_EQ(model.GetSelectedMode(), CPageTemplateSet::ModeFromRecognition);
    EXPECT_TRUE(model.GetPapers().empty());
    EXPECT_TRUE(model.GetOrientations().empty());
    EXPECT_FALSE(model.IsPaperEnabled());
    EXPECT_FALSE(model.IsLayoutListEnabled());
    EXPECT_FALSE(model.IsSlotGroupEnabled());
    EXPECT_TRUE(model.GetLayouts().empty());
    for (int slot = 0; slot < 4; ++slot)
        EXPECT_FALSE(model.IsSlotShown(slot));
    // The paper and orientation lists are empty here, so there is no selection to read and the set
    // keeps its Letter portrait.
    model.ReadBack();
    EXPECT_EQ(model.GetTemplateSet().GetMode(), CPageTemplateSet::ModeFromRecognition);
    EXPECT_EQ(model.GetTemplateSet().GetPaperKind(), CPageTemplate::kPaperLetter);
    EXPECT_EQ(model.GetTemplateSet().GetOrientation(), CPageTemplate::kPortrait);

    // Center on Page offers no custom paper.
    model.ChooseMode(IndexOfMode(CPageTemplateSet::ModeCenterOnPage));
    // Three papers remain of the four that the ordinary modes offer.
    EXPECT_EQ(model.GetPapers().size(), 3u);
    EXPECT_TRUE(model.IsPaperEnabled());
    EXPECT_FALSE(model.IsLayoutListEnabled());
}

TEST_F(PageSetupModelTest, AModeChangeRestoresTheStoredPaper) {
    Open(CPageTemplateSet::ModeLooseLeaf, false);
    model.ChoosePaper(IndexOfPaper(CPageTemplate::kPaperLetter));
    EXPECT_EQ(model.GetSelectedPaper(), CPageTemplate::kPaperLetter);
    // No ReadBack comes between the two choices, so the Letter picked above is dropped and A4
    // returns.
    model.ChooseMode(IndexOfMode(CPageTemplateSet::ModeFacing));
    EXPECT_EQ(model.GetSelectedPaper(), CPageTemplate::kPaperA4);
}

TEST_F(PageSetupModelTest, ASetWithoutPaperTakesTheProgramsPaperAndOrientation) {
    // Both values differ from those of the fixture, so the result cannot come from the A4 portrait
    // set up there.
    settings.SetPreferenceInt(Model::kSettingPaperKind, CPageTemplate::kPaperLegal);
    settings.SetPreferenceInt(Model::kSettingOrientation, CPageTemplate::kLandscape);
    // Open is not used because it gives the set a paper; a default set has none, which is the case
    // wanted here.
    model.SetTemplateSet(CPageTemplateSet());
    model.GetPresets().BuiltIns();
    model.InitWithPresets();
    EXPECT_EQ(model.GetSelectedPaper(), CPageTemplate::kPaperLegal);
    EXPECT_EQ(model.GetSelectedOrientation(), CPageTemplate::kLandscape);
}

TEST_F(PageSetupModelTest, OnlyCustomPaperLetsTheFirstFourLayoutsBeEditedAndRemoved) {
    Open(CPageTemplateSet::ModeLooseLeaf, false);
    // On A4 the first rows are the built-in layouts, which can be neither edited nor removed.
    model.SelectLayout(0);
    EXPECT_FALSE(model.IsEditEnabled());
    EXPECT_FALSE(model.IsRemoveEnabled());

    // Four custom presets: on custom paper each of them can be changed.
    for (int i = 0; i < 5; ++i) {
        CPageTemplate custom;
        custom.name = "Mine " + std::to_string(i);
        custom.paperKind = CPageTemplate::kPaperCustom;
        custom.orientation = CPageTemplate::kPortrait;
        model.GetPresets().Add(custom);
    }
    // Choosing the paper rebuilds the layout list, so the presets added above appear without
    // RefreshLayouts. No built-in has custom paper, so the list holds just these five.
    model.ChoosePaper(IndexOfPaper(CPageTemplate::kPaperCustom));
    ASSERT_EQ(model.GetLayouts().size(), 5u);
    for (int i = 0; i < 5; ++i) {
        model.SelectLayout(i);
        EXPECT_TRUE(model.IsEditEnabled());
    }
    // Row -1 clears the selection, and with nothing selected there is nothing to edit, even on
    // custom paper.
    model.SelectLayout(-1);
    EXPECT_FALSE(model.IsEditEnabled());
}

TEST_F(PageSetupModelTest, RemoveTakesEveryEqualPresetAfterTheQuestion) {
    Open(CPageTemplateSet::ModeLooseLeaf, false);
    CPageTemplate twin = model.GetPresets().GetList()[1];
    model.GetPresets().Add(twin);
    // The twin went straight into the library, so the layout list has to be rebuilt before row 4
    // exists.
    model.RefreshLayouts();
    ASSERT_EQ(model.GetLayouts().size(), 5u);
    model.SelectLayout(4);
    // The twin's caption equals that of the built-in, so the lookup from row 4 lands on library
    // index 1 and not on the twin's own index 24.
    ASSERT_EQ(model.FindSelectedPreset(), 1); // the first with that name
    EXPECT_EQ(model.RemoveQuestion(), "Do you want to remove the Default Centered (A4, Portrait) template?");
    // Library entries 1 and 24 are both removed, which takes the list from five rows to three.
    model.RemoveSelected();
    model.RefreshLayouts();
    EXPECT_EQ(model.GetLayouts(),
              (std::vector<std::string>{"Default Header Page (A4, Portrait)", "Default Left (A4, Portrait)",
                                        "Default Right (A4, Portrait)"}));
    model.SelectLayout(-1);
    // Without a selection there is no question to ask, and the result is empty.
    EXPECT_FALSE(model.RemoveQuestion());
}

TEST_F(PageSetupModelTest, AddAndEditKeepTheLibraryAndFollowTheTemplatesPaper) {
    Open(CPageTemplateSet::ModeLooseLeaf, false);
    model.ChoosePaper(IndexOfPaper(CPageTemplate::kPaperLetter));
    CPageTemplate added = model.NewLayout();
    EXPECT_EQ(added.name, "New Layout");
    EXPECT_EQ(added.paperKind, CPageTemplate::kPaperLetter);
    EXPECT_EQ(added.width, CPageTemplate::kLetterWidth);
    added.name = "Wide";
    // The combo still stands on Letter at this point. After the refresh the selected paper is
    // Legal, so the new layout is visible in the list.
    added.paperKind = CPageTemplate::kPaperLegal; // changed in the margins dialog
    ASSERT_TRUE(model.AddLayout(added));
    model.RefreshLayouts();
    EXPECT_EQ(model.GetSelectedPaper(), CPageTemplate::kPaperLegal);
    EXPECT_EQ(model.GetLayouts().back(), "Wide (Legal, Portrait)");

    // Row 4 of the layout list follows the four built-in Legal portrait layouts, while in the
    // library the same preset follows 24 built-ins and has index 24.
    model.SelectLayout(4);
    const std::optional<int> index = model.FindSelectedPreset();
    // Checked with ASSERT because the index is dereferenced and used on the list below.
    ASSERT_EQ(index, 24);
    CPageTemplate edited = model.GetPresets().GetList()[24];
    edited.name = "Wider";
    // The edited copy replaces entry 24 instead of being appended, so the library stays at 25
    // presets.
    model.StoreEditedLayout(*index, edited);
    model.RefreshLayouts();
    EXPECT_EQ(model.GetLayouts().back(), "Wider (Legal, Portrait)");
    EXPECT_EQ(model.GetPresets().GetList().size(), 25u);
}

TEST_F(PageSetupModelTest, CenterOnPageReadsBackModeFiveWithTheSetsPaper) {
    // Legal is not the program's A4, so finding it afterwards shows that the set's own paper was
    // kept.
    Open(CPageTemplateSet::ModeFromRecognition, true, CPageTemplate::kPaperLegal);
    model.CenterOnPage();
    const CPageTemplateSet& set = model.GetTemplateSet();
    EXPECT_EQ(set.GetMode(), CPageTemplateSet::ModeCenterOnPage);
    EXPECT_EQ(set.GetPaperKind(), CPageTemplate::kPaperLegal);
    EXPECT_EQ(set.GetOrientation(), CPageTemplate::kPortrait);
    // The recognised page added by Open is still in the set after the change of mode.
    EXPECT_EQ(set.GetPageTemplates().size(), 1u);
}

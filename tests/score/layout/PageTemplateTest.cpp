/*
 * Checks how a page template set chooses a template for each page, and how a single template gets
 * its size, margins, name and captions. The set tests pick a mode, then either ask by page index
 * with GetTemplate or walk the pages with ResetCounter and NextTemplate. The side value or name of
 * the returned template tells which fixed slot or recognized page it came from. Lengths are
 * integers at 9144 to the inch, which is also 360 to the millimetre, so Letter is 77724 by 100584
 * and A4 is 75600 by 106920.
 */
#include <gtest/gtest.h>

#include <vector>

#include "score/layout/PageTemplateSet.h"
#include "score/model/PropertiesOwner.h"

namespace {

// The fixed slot (side value) or page-template index (a name "page i") each page of a part gets.
std::vector<int32_t> SidesOfPages(CPageTemplateSet& set, int pages) {
    std::vector<int32_t> sides;
    // NextTemplate advances a counter kept in the set, so without this reset a second call on the
    // same set would carry on where the last one stopped.
    set.ResetCounter();
    for (int i = 0; i < pages; ++i)
        sides.push_back(set.NextTemplate().sideValue);
    return sides;
}

TEST(PageTemplateSet, PageTypesChooseTheirTemplates) {
    CPageTemplateSet set;
    // A new set holds side value 5 in its fixed slots. Storing through SetFixedTemplate replaces
    // it with the slot's own number, which is what the expectations below read.
    for (int i = 0; i < CPageTemplateSet::kFixedCount; ++i)
        set.SetFixedTemplate(i, CPageTemplate());
    set.SetMode(CPageTemplateSet::ModeFacing);
    EXPECT_EQ(SidesOfPages(set, 5), (std::vector<int32_t>{2, 3, 2, 3, 2}));
    set.SetMode(CPageTemplateSet::ModeFacingWithHeader);
    // The left and right alternation starts after the header page, so the second page gets slot 2
    // here, where plain facing mode gave it slot 3.
    EXPECT_EQ(SidesOfPages(set, 5), (std::vector<int32_t>{1, 2, 3, 2, 3}));
    set.SetMode(CPageTemplateSet::ModeLooseLeafWithHeader);
    EXPECT_EQ(SidesOfPages(set, 5), (std::vector<int32_t>{1, 0, 0, 0, 0}));
    set.SetMode(CPageTemplateSet::ModeLooseLeaf);
    EXPECT_EQ(SidesOfPages(set, 3), (std::vector<int32_t>{0, 0, 0}));

    // From recognition: page templates by index, the last one past their end.
    set.SetMode(CPageTemplateSet::ModeFromRecognition);
    EXPECT_EQ(set.GetTemplate(0), CPageTemplate()); // none yet: a default template
    set.AddRecognizedPageTemplate(CPageTemplate());
    set.AddRecognizedPageTemplate(CPageTemplate());
    set.ResetCounter();
    std::vector<std::string> names;
    for (int i = 0; i < 4; ++i)
        names.push_back(set.NextTemplate().name);
    EXPECT_EQ(names, (std::vector<std::string>{"Recognized page 1", "Recognized page 2", "Recognized page 2",
                                               "Recognized page 2"}));
    // An unknown mode yields a default template even though two recognized pages are stored by
    // now.
    set.SetMode(9);
    EXPECT_EQ(set.GetTemplate(1), CPageTemplate());
}

TEST(PageTemplateSet, CenterOnPagePutsARecognisedLetterPageOnA4) {
    CPageTemplateSet set;
    CPageTemplate letter;
    letter.width = CPageTemplate::kLetterWidth;
    letter.height = CPageTemplate::kLetterHeight;
    set.AddRecognizedPageTemplate(letter);
    set.SetPaper(CPageTemplate::kPaperA4, CPageTemplate::kPortrait);
    set.SetMode(CPageTemplateSet::ModeCenterOnPage);
    // Centring adds half the size difference to each margin. Across, (75600 - 77724) / 2 = -1062
    // turns 4572 into 3510; down, (106920 - 100584) / 2 = 3168 turns it into 7740.
    CPageTemplate page = set.GetTemplate(0);
    EXPECT_EQ(page.width, 75600);
    EXPECT_EQ(page.height, 106920);
    EXPECT_EQ(page.leftMargin, 3510);
    EXPECT_EQ(page.rightMargin, 3510);
    EXPECT_EQ(page.topMargin, 7740);
    EXPECT_EQ(page.bottomMargin, 7740);
    EXPECT_EQ(page.paperKind, CPageTemplate::kPaperA4);
    // The page's adjustments move it afterwards.
    EXPECT_EQ(set.AdjustTopOffset(0, 100), 1);
    EXPECT_EQ(set.GetTemplate(0).topMargin, 7840);
    EXPECT_EQ(set.AdjustLeftOffset(2, -10), 3); // page 2 is created as a copy of the last
    EXPECT_EQ(set.GetTemplate(2).leftMargin, 3500);
    CPageTemplateSet empty;
    // With no recognized page there is nothing to copy, so the adjustment creates no page and
    // returns 0.
    EXPECT_EQ(empty.AdjustRightOffset(0, 5), 0);
    EXPECT_TRUE(empty.GetPageTemplates().empty());
}

TEST(PageTemplate, PresetsCaptionsScaleAndEquality) {
    CPageTemplate a4;
    ASSERT_TRUE(a4.LoadPreset(1));
    EXPECT_EQ(a4.width, 75600);
    EXPECT_EQ(a4.name, "Default Centered");
    EXPECT_EQ(a4.GetCaption(), "Default Centered (A4, Portrait)");
    EXPECT_EQ(a4.GetSizeCaption(), "8.3 x 11.7 in. (A4, Portrait)");
    CPageTemplate legalLeft;
    // Preset 22 is Legal in landscape: 14 inches wide, with side margins of 1.5 and 0.75 inches.
    ASSERT_TRUE(legalLeft.LoadPreset(4 * 5 + 2));
    EXPECT_EQ(legalLeft.width, 128016);
    EXPECT_EQ(legalLeft.leftMargin, 13716); // Legal keeps the wide margin on the other side
    EXPECT_EQ(legalLeft.rightMargin, 6858);
    EXPECT_FALSE(legalLeft.LoadPreset(24));

    CPageTemplate scaled = a4;
    // Halving A4 gives 37800 by 53460, which no longer matches a named paper, so the kind turns
    // custom and the caption shows the size instead.
    scaled.Scale(50);
    EXPECT_EQ(scaled.paperKind, CPageTemplate::kPaperCustom);
    EXPECT_EQ(scaled.width, 37800);
    EXPECT_EQ(scaled.GetCaption(), "Default Centered (4.1 x 5.8 in., Portrait)");
    IPropertiesOwner metric;
    metric.CreatePreferenceSet(false);
    metric.AddInt(CPageTemplate::kSettingMetricUnits, false, 1);
    // The height is 148.5 mm and appears as 148, so the half is not rounded up.
    EXPECT_EQ(scaled.GetCaption(&metric), "Default Centered (105 x 148 mm, Portrait)");
    CPageTemplate plain;
    EXPECT_EQ(plain.GetSizeCaption(), "8.5 x 11.0 in.");
    // A recognised page names no paper: its bracket holds only the orientation, and every bracket closes.
    CPageTemplate recognised;
    recognised.name = "Recognized page 1";
    recognised.paperKind = CPageTemplate::kPaperNotSet;
    recognised.orientation = CPageTemplate::kPortrait;
    EXPECT_EQ(recognised.GetCaption(), "Recognized page 1 (Portrait)");
    recognised.orientation = -1;
    EXPECT_EQ(recognised.GetCaption(), "Recognized page 1");

    // The side value is not compared.
    CPageTemplateSet set;
    // The slot's side value overwrites the one in a4, which is why the stored copy passes Equals
    // but fails the full comparison.
    set.SetFixedTemplate(CPageTemplateSet::kLeftPage, a4);
    EXPECT_TRUE(set.GetFixedTemplate(CPageTemplateSet::kLeftPage).Equals(a4));
    EXPECT_FALSE(set.GetFixedTemplate(CPageTemplateSet::kLeftPage) == a4);
    CPageTemplate renamed = a4;
    renamed.name = "Other";
    EXPECT_FALSE(renamed.Equals(a4));
}

TEST(PageTemplate, SizesFromPixelsAndPaper) {
    CPageTemplate page;
    // 2550 pixels at 300 per inch are 8.5 inches, times 9144 gives 77724.
    EXPECT_TRUE(page.SetSizeFromPixels(2550, 3300, 300));
    EXPECT_EQ(page.width, 77724);
    EXPECT_EQ(page.height, 100584);
    EXPECT_FALSE(page.SetSizeFromPixels(2550, 3300, 0)); // refused: no resolution
    EXPECT_EQ(page.width, 77724);
    page.SetPaper(CPageTemplate::kPaperLegal, CPageTemplate::kLandscape);
    EXPECT_EQ(page.width, 128016);
    EXPECT_EQ(page.height, 77724);
    page.SetPaper(CPageTemplate::kPaperA4, CPageTemplate::kOrientationNotSet);
    EXPECT_EQ(page.width, 128016); // only the two fields change
}

TEST(PageTemplateSet, InitFromSettingsLoadsThePaperPresets) {
    IPropertiesOwner settings;
    settings.CreatePreferenceSet(false);
    settings.AddInt(CPageTemplateSet::kSettingPaperKind, false, CPageTemplate::kPaperLetter);
    settings.AddInt(CPageTemplateSet::kSettingOrientation, false, CPageTemplate::kLandscape);
    CPageTemplateSet set;
    // Letter in landscape swaps the sides, so the front page is 100584 wide.
    set.InitFromSettings(&settings);
    EXPECT_EQ(set.GetMode(), CPageTemplateSet::ModeLooseLeaf);
    EXPECT_EQ(set.GetFixedTemplate(CPageTemplateSet::kFrontPage).name, "Default Header Page");
    EXPECT_EQ(set.GetFixedTemplate(CPageTemplateSet::kFrontPage).width, 100584);
    EXPECT_EQ(set.GetFixedTemplate(CPageTemplateSet::kAllPages).topMargin, 6858);
    settings.SetPreferenceInt(CPageTemplateSet::kSettingPaperKind, 7);
    CPageTemplateSet other;
    // No presets exist for paper kind 7, so the slot keeps its default template, including side
    // value 5.
    other.InitFromSettings(&settings);
    EXPECT_EQ(other.GetFixedTemplate(0), CPageTemplate());
}

} // namespace

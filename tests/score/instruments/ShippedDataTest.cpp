/*
 * Loads the text-style library, four drum styles and the tab templates from the folder named by
 * QUILLORA_SHIPPED_INSTRUMENTS and checks a few facts about each, with an empty temporary user
 * data folder beside it. Instrument file messages are reset in the base SetUp and taken once after
 * the last load, so one still pending from an earlier load fails the test as well.
 */
#include <string>

#include <gtest/gtest.h>

#include "score/instruments/DrumStyle.h"
#include "score/instruments/TabTemplate.h"
#include "score/instruments/TextStyleLib.h"
#include "tests/score/instruments/InstrumentTestSupport.h"

namespace {

// The files the program folder ships, read the way the program reads them.
class ShippedData : public InstrumentFolders {
protected:
    void SetUp() override {
        InstrumentFolders::SetUp();
        // Has to follow the base SetUp, which sets the program folder to an empty temporary one
        // and would otherwise replace this path.
        SetInstrumentProgramFolder(QUILLORA_SHIPPED_INSTRUMENTS);
    }
};

TEST_F(ShippedData, EveryShippedFileLoads) {
    {
        CETextStyleLib library;
        EXPECT_FALSE(library.LoadFailed());
        EXPECT_GE(library.GetSize(), 5);
        EXPECT_EQ(library.FindByName("Default"), 0);
    }
    struct SCase {
        const char* name;
        int beats;
        int measures;
        int genre;
    };
    for (const SCase& c : {SCase{"Rock", 4, 1, 0}, SCase{"Waltz", 3, 1, 23}, SCase{"Swing", 4, 2, 16},
                           SCase{"Bossa", 4, 1, 9}}) {
        CDrumStyle style;
        style.SetName(c.name);
        ASSERT_TRUE(style.Exists()) << c.name;
        ASSERT_TRUE(style.Load(true)) << c.name;
        EXPECT_TRUE(style.HasEvents()) << c.name;
        EXPECT_EQ(style.GetBeats(), c.beats) << c.name;
        EXPECT_EQ(style.GetMeasures(), c.measures) << c.name;
        EXPECT_EQ(style.GetGenre(), c.genre) << c.name;
    }
    CTabTemplateMap tabs;
    tabs.Load();
    ASSERT_EQ(tabs.GetTemplates().size(), 4u);
    // Left at its defaults, which must be the tuning that ships under the name Guitar.
    tagTabTuning guitar;
    EXPECT_EQ(FindTabTemplateName(tabs, guitar), "Guitar");
    ASSERT_NE(tabs.Find("Drop D"), nullptr);
    EXPECT_TRUE(tabs.Find("Drop D")->shipped);
    EXPECT_TRUE(TakeInstrumentFileMessages().empty());
    // The shipped files are only read.
    EXPECT_FALSE(fs::exists(UserFolder() / "Style"));
}

} // namespace

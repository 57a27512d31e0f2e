/*
 * Checks the text files of the drum-set and tab templates in both directions: what Load and
 * ParseText make of a given text, and what Save writes. Blanks separate the fields, so a name's
 * own blanks are stored as underscores and turned back for the key under which the map lists the
 * template. Files go into the fixture's temporary folders, so a Load sees just what the test put
 * there. The case tables pair a text with the names that must be listed after reading it and with
 * whether the reading counts as good.
 */
#include <string>

#include <gtest/gtest.h>

#include "score/instruments/DrumSetTemplate.h"
#include "score/instruments/TabTemplate.h"
#include "tests/score/instruments/InstrumentTestSupport.h"

namespace {

using TemplateFiles = InstrumentFolders;

// Changes just the first note of the first kit, so tables made with different arguments compare
// unequal and a test can tell which of two entries won. The kits are copied out, changed and put
// back whole; the table stays as it was until SetKits.
CDrumKitTable KitWith(uint8_t first) {
    CDrumKitTable table;
    auto kits = table.GetKits();
    kits[0][0] = first;
    table.SetKits(kits);
    return table;
}

// The file text of templates: "0", "5", "25", then per template a line end, the name and 125 blank-note
// pairs.
std::string DrumFile(const std::string& first,
                     std::initializer_list<std::pair<std::string, CDrumKitTable>> templates) {
    std::string text = first + "\n5\n25";
    for (const auto& [name, table] : templates) {
        text += "\n" + name;
        // A note is one raw byte after a blank, not a decimal number: 40 becomes a blank and "(".
        // Note 0 puts a zero byte into the text, so the text has to be handled by its length and
        // not as a C string.
        for (const auto& kit : table.GetKits())
            for (uint8_t note : kit)
                text += std::string(" ") + char(note);
    }
    return text;
}

TEST_F(TemplateFiles, DrumSetTemplateFile) {
    // Without a file: exactly "<default>" with the built-in kits.
    CDrumSetTemplateMap map;
    map.Load();
    ASSERT_EQ(map.GetTemplates().size(), 1u);
    EXPECT_EQ(map.GetTemplates().begin()->first, "<default>");
    EXPECT_EQ(map.GetTemplates().begin()->second.table, CDrumKitTable());
    EXPECT_EQ(map.FindName(CDrumKitTable()), "<default>");

    // Jazz Kit is written as Jazz_Kit and listed again as Jazz Kit.
    CDrumSetTemplateMap jazz;
    ASSERT_TRUE(jazz.Set("Jazz Kit", CDrumKitTable()));
    EXPECT_FALSE(jazz.Set("Bad\tName", CDrumKitTable()));
    EXPECT_FALSE(jazz.Set("", CDrumKitTable()));
    ASSERT_TRUE(jazz.Save());
    const std::string text = ReadText(CDrumSetTemplateMap::GetUserFilePath());
    EXPECT_EQ(text, DrumFile("0", {{"Jazz_Kit", CDrumKitTable()}}));
    // The 23 bytes are 7 for the three number lines, 8 for the name and 8 for the first four
    // notes, all 0 in the built-in kits. The length is passed explicitly because the literal holds
    // zero bytes.
    EXPECT_EQ(text.substr(0, 23), std::string("0\n5\n25\nJazz_Kit \0 \0 \0 \0", 23));
    CDrumSetTemplateMap back;
    back.Load();
    ASSERT_EQ(back.GetTemplates().count("Jazz Kit"), 1u);
    // The key is the display form, while the entry's own name keeps the stored form with the
    // underscore.
    EXPECT_EQ(back.GetTemplates().at("Jazz Kit").name, "Jazz_Kit");

    struct SCase {
        const char* what;
        std::string text;
        std::vector<std::string> names;
        bool ok;
    };
    CDrumKitTable whiteSpace;
    auto kits = whiteSpace.GetKits();
    // Puts each white-space byte into the second kit at index n % 25: 9 to 13 land on 9 to 13, and
    // 32 on 7. A reader that skipped white space instead of taking exactly one byte after each
    // blank would lose these notes and shift the ones after them.
    for (uint8_t n : {9, 10, 11, 12, 13, 32})
        kits[1][size_t(n % 25)] = n;
    whiteSpace.SetKits(kits);
    // Cutting at 100 bytes leaves 11 for the number lines and "Rock", then 44 whole pairs of the
    // 125 and a lone blank. That template is dropped without a message and the map ends up empty,
    // whereas a bad header gives one message and leaves "<default>" listed.
    const SCase cases[] = {
        {"first line 7", DrumFile("7", {{"Rock", KitWith(40)}}), {"Rock"}, true},
        {"the same display name twice, the later wins",
         DrumFile("0", {{"Big_Band", KitWith(40)}, {"Big_Band", KitWith(41)}}),
         {"Big Band"},
         true},
        {"white-space notes", DrumFile("0", {{"Odd", whiteSpace}}), {"Odd"}, true},
        {"cut off before its notes", DrumFile("0", {{"Rock", KitWith(40)}}).substr(0, 100), {}, true},
        {"wrong kit count", "0\n4\n25\n", {"<default>"}, false},
        {"garbage", "garbage", {"<default>"}, false},
    };
    for (const SCase& c : cases) {
        WriteBytes(CDrumSetTemplateMap::GetUserFilePath(), c.text);
        // Clears what earlier cases left, so the count below belongs to this case alone.
        ResetInstrumentFileMessages();
        CDrumSetTemplateMap read;
        read.Load();
        std::vector<std::string> names;
        for (const auto& [name, entry] : read.GetTemplates())
            names.push_back(name);
        EXPECT_EQ(names, c.names) << c.what;
        EXPECT_EQ(TakeInstrumentFileMessages().size(), c.ok ? 0u : 1u) << c.what;
    }
    // The loop above compares names only; these parse the same texts again to check the notes that
    // were kept.
    CDrumSetTemplateMap blanks;
    blanks.ParseText(DrumFile("0", {{"Big_Band", KitWith(40)}, {"Big_Band", KitWith(41)}}));
    EXPECT_EQ(blanks.GetTemplates().at("Big Band").table, KitWith(41));
    CDrumSetTemplateMap odd;
    odd.ParseText(DrumFile("0", {{"Odd", whiteSpace}}));
    EXPECT_EQ(odd.GetTemplates().at("Odd").table, whiteSpace);
    // The first match in map order.
    CDrumSetTemplateMap twins;
    twins.ParseText(DrumFile("0", {{"Zeta", KitWith(40)}, {"Alpha", KitWith(40)}}));
    EXPECT_EQ(twins.FindName(KitWith(40)), "Alpha");
    EXPECT_EQ(twins.FindName(KitWith(50)), "");
}

TEST_F(TemplateFiles, TabTemplates) {
    tagTabTuning tuning;
    EXPECT_EQ(tuning.count, 6);
    // The default tuning has six strings, highest first, and fills the 14 slots behind them with
    // 64.
    const int expected[] = {76, 71, 67, 62, 57, 52};
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(tuning.pitches[size_t(i)], i < 6 ? expected[i] : 64) << i;

    const std::string shipped =
        "Guitar 6 64 59 55 50 45 40\nDrop_D 6 64 59 55 50 45 38\nBass 4 43 38 33 28\n";
    WriteBytes(CTabTemplateMap::GetProgramFilePath(), shipped);
    CTabTemplateMap map;
    map.Load();
    ASSERT_EQ(map.GetTemplates().size(), 3u);
    ASSERT_NE(map.Find("Drop D"), nullptr);
    EXPECT_TRUE(map.Find("Drop D")->shipped);

    // A 4-string match ignores pitches 5 to 20.
    tagTabTuning bass;
    bass.count = 4;
    bass.pitches = {43, 38, 33, 28, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    EXPECT_EQ(FindTabTemplateName(map, bass), "Bass");
    // Now the fifth pitch, 1, counts too, and no template has five strings, so the answer is the
    // empty name.
    bass.count = 5;
    EXPECT_EQ(FindTabTemplateName(map, bass), "");

    // A user template hides the shipped one; the user's file holds only the user's templates.
    tagTabTuning mine;
    // Only the lowest string moves, from 52 to 36; the other five stay at the defaults and show up
    // in the saved line as 76 71 67 62 57.
    mine.pitches[5] = 36;
    ASSERT_TRUE(map.Set("Drop D", mine));
    ASSERT_TRUE(map.Set("Seven String", tagTabTuning{{64, 59, 55, 50, 45, 40, 35}, 7}));
    ASSERT_TRUE(map.Save());
    EXPECT_EQ(ReadText(CTabTemplateMap::GetUserFilePath()),
              "Drop_D 6 76 71 67 62 57 36\nSeven_String 7 64 59 55 50 45 40 35\n");
    EXPECT_EQ(ReadText(CTabTemplateMap::GetProgramFilePath()), shipped);
    CTabTemplateMap again;
    again.Load();
    EXPECT_FALSE(again.Find("Drop D")->shipped);
    EXPECT_EQ(again.Find("Drop D")->pitches[5], 36);
    tagTabTuning applied;
    ApplyTabTemplate(*again.Find("Seven String"), applied);
    EXPECT_EQ(applied.count, 7);
    EXPECT_EQ(applied.pitches[6], 35);
    // The first slot behind the seven strings holds 64, the filler of a default tuning, although
    // the template was set with nothing given for it.
    EXPECT_EQ(applied.pitches[7], 64);

    struct SCase {
        const char* what;
        std::string text;
        std::vector<std::string> names;
        bool ok;
    };
    // An entry with a count or pitch out of range is passed over up to its end, so Uke after it is
    // still found and the parse succeeds. A word where a number belongs, or a missing number, ends
    // the parse with false: entries completed before it stay, the broken one is dropped and Late
    // is never reached.
    const SCase cases[] = {
        {"count above 20",
         "Big 21 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21\nUke 4 67 60 64 69\n",
         {"Uke"},
         true},
        {"pitch above 127", "Odd 2 200 60\nUke 4 67 60 64 69\n", {"Uke"}, true},
        {"count 0", "None 0\nUke 4 67 60 64 69\n", {"Uke"}, true},
        {"not a number ends the reading", "Uke 4 67 60 64 69\nBad x 1\nLate 1 60\n", {"Uke"}, false},
        {"cut short", "Uke 4 67 60\n", {}, false},
    };
    for (const SCase& c : cases) {
        CTabTemplateMap read;
        EXPECT_EQ(read.ParseText(c.text, false), c.ok) << c.what;
        std::vector<std::string> names;
        for (const auto& [name, entry] : read.GetTemplates())
            names.push_back(name);
        EXPECT_EQ(names, c.names) << c.what;
    }
}

} // namespace

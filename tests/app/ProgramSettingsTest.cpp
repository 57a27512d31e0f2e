/*
 * Checks the program's registered settings against hand-written tables of ids, kinds and defaults.
 * Each test builds an IPropertiesOwner over a profile store, registers the items on it and reads
 * the preference and setting sets back. CheckSet compares both ways, row by row and then by count,
 * so an item added to the program needs a row here too. Registration is the moment stored values
 * are read, so a store has to be filled before the register call. The later tests follow values
 * through an ini file and back into a new owner.
 */
#include "score/model/ProgramSettings.h"

#include <QCoreApplication>
#include <map>
#include <set>
#include <tuple>

#include <gtest/gtest.h>

#include "platform/MemoryProfileStore.h"
#include "platform/NamedSettings.h"
#include "platform/ShellUtilities.h"
#include "platform/StringTable.h"
#include "platform/qt/IniProfileStore.h"
#include "score/model/PropertiesOwner.h"
#include "tests/platform/TestEnvironment.h"

namespace {

// One registered item as the catalogue lists it: the set, the kind letter, the default and the load flag.
struct SExpected {
    // Also gives the profile key, through GetProfileName, which writes the id in hexadecimal: 1537
    // is stored under "601" and 49 under "31".
    int32_t id;
    char set; // 'p' preferences, 's' settings
    // Has to equal the item's GetTypeLetter: b bool, i int, 2 dword, d double, c command, s
    // string. DefaultNumber and the string branch of CheckSet pick their casts by these kinds.
    char kind;
    // One double serves all the numeric kinds, because it holds every 32-bit value exactly. It is
    // not read when text is set.
    double number;
    const char* text; // text kinds; "<docs>" stands for the documents folder
    // False marks an item that stays at its default at registration even when the profile holds a
    // value for it. Rows that leave it out expect loading.
    bool load = true;
};

// Holds the preferences outside the shared pages. The catalogue test appends ExpectedSharedPages,
// since the full preference set contains both.
std::vector<SExpected> ExpectedPreferences() {
    std::vector<SExpected> e = {
        {64, 'p', 'b', 1, nullptr},       {68, 'p', 'b', 1, nullptr},       {83, 'p', 'b', 1, nullptr},
        {65, 'p', 'b', 1, nullptr},       {66, 'p', 'b', 0, nullptr},       {67, 'p', 'b', 1, nullptr},
        {69, 'p', 'b', 1, nullptr},       {71, 'p', 'b', 1, nullptr},       {8249, 'p', 'b', 1, nullptr},
        {8250, 'p', 'b', 1, nullptr},     {530, 'p', 'b', 1, nullptr},      {50, 'p', 'i', 0, nullptr},
        {51, 'p', 'i', 0, nullptr},       {52, 'p', 'b', 1, nullptr},       {48, 'p', 'i', 0, nullptr},
        {49, 'p', 'd', 4.3, nullptr},     {72, 'p', 'b', 1, nullptr},       {70, 'p', 'i', 4, nullptr},
        {1539, 'p', 'b', 0, nullptr},     {1872, 'p', 'i', 9, nullptr},     {1873, 'p', 'i', 0, nullptr},
        {1874, 'p', 'i', 1, nullptr},     {1875, 'p', 'i', 21, nullptr},    {1876, 'p', 'i', 0, nullptr},
        {1877, 'p', 'i', 1, nullptr},     {1878, 'p', 'i', 66, nullptr},    {1879, 'p', 'i', 67, nullptr},
        {1880, 'p', 'i', 0, nullptr},     {1881, 'p', 'i', 1, nullptr},     {112, 'p', 'i', 2, nullptr},
        {116, 'p', 'i', 10, nullptr},     {118, 'p', 'i', 30, nullptr},     {769, 'p', 'i', 0, nullptr},
        {770, 'p', 'b', 1, nullptr},      {539, 'p', 'b', 1, nullptr},      {80, 'p', 'b', 1, nullptr},
        {1061, 'p', 'b', 1, nullptr},     {1063, 'p', 'b', 1, nullptr},     {1442, 'p', 'i', 1, nullptr},
        {1443, 'p', 'b', 1, nullptr},     {81, 'p', 'b', 1, nullptr},       {217, 'p', 'c', 32868, nullptr},
        {8336, 'p', 'i', 0, nullptr},     {8337, 'p', 's', 0, ""},          {8339, 'p', 'c', 33221, nullptr},
        {8340, 'p', 'c', 33222, nullptr}, {8341, 'p', 'c', 33223, nullptr},
    };
    // A table of its own, so that the colours can be written in hexadecimal and turned into rows
    // below.
    const struct {
        int32_t id;
        uint32_t colour;
    } colours[] = {{1552, 0x000000}, {1553, 0xFFAAFF}, {1554, 0x000000}, {1555, 0x0000CC}, {1556, 0x00CC00},
                   {1557, 0xCC0000}, {1558, 0x999999}, {1569, 0x808080}, {1570, 0x804000}, {1559, 0x999999},
                   {1560, 0x9999FF}, {1562, 0x99FF99}, {1563, 0xFF9999}, {1564, 0x408080}, {1568, 0xF9EDD7},
                   {1565, 0x00FFFF}, {1567, 0xFFD639}, {1566, 0xFFFFFF}, {1561, 0xC0FFFF}};
    // The explicit double is required: inside braces, a uint32_t variable does not convert to
    // double by itself, as that counts as narrowing.
    for (const auto& c : colours)
        e.push_back({c.id, 'p', '2', double(c.colour), nullptr});
    // Index i belongs to id 1284 + i, so the second entry, 0x0000FF, is the default of 1285.
    // FirstRunOnAnEmptyProfileFile reads the same value back.
    const uint32_t channels[16] = {0x000000, 0x0000FF, 0x00FF00, 0xFF0000, 0xFFFF00, 0xFF00FF,
                                   0x00FFFF, 0x0080FF, 0x808080, 0x000080, 0x008000, 0x800000,
                                   0x808000, 0x800080, 0x008080, 0xC0C0C0};
    for (int i = 0; i < 16; ++i)
        e.push_back({1284 + i, 'p', '2', double(channels[i]), nullptr});
    return e;
}

// Kept apart from the other preferences because these items are registered in two ways: with the
// whole program, and alone through RegisterSharedDocumentPages.
std::vector<SExpected> ExpectedSharedPages() {
    return {
        {8240, 'p', 'i', 5, nullptr},           {8241, 'p', 'b', 1, nullptr},   {8242, 'p', 'i', 1, nullptr},
        {8243, 'p', 'i', 2, nullptr},           {8254, 'p', 'i', 0, nullptr},   {8247, 'p', 'i', 0, nullptr},
        {8248, 'p', 'i', 0, nullptr},           {8251, 'p', 'b', 1, nullptr},   {8252, 'p', 'b', 1, nullptr},
        {8253, 'p', 'b', 1, nullptr},           {8208, 'p', 'i', 0, nullptr},   {8209, 'p', 'b', 0, nullptr},
        {8213, 'p', 's', 0, "Times New Roman"}, {8214, 'p', 'i', 100, nullptr}, {8225, 'p', 'b', 1, nullptr},
        {8224, 'p', 'i', 0, nullptr},           {8244, 'p', 'i', 2, nullptr},   {8245, 'p', 'i', 2, nullptr},
        {8246, 'p', 'i', 1, nullptr},           {8300, 'p', 'i', 1, nullptr},
    };
}

// The rows that end in false are the eleven items which start from their defaults in each run.
// ProfileFileKeepsSettingsAcrossStarts changes the same eleven ids and expects the changes to be
// gone, so the two lists have to be kept in step.
std::vector<SExpected> ExpectedSettings() {
    std::vector<SExpected> e = {
        {146, 's', 'i', 0, nullptr},
        {147, 's', 's', 0, ""},
        {160, 's', '2', 3, nullptr},
        {177, 's', 'i', 0, nullptr},
        {178, 's', '2', 0, nullptr},
        {96, 's', 'b', 1, nullptr},
        {224, 's', 'i', 0, nullptr},
        {225, 's', 'i', 2, nullptr},
        {226, 's', 'i', 3, nullptr},
        {230, 's', 'i', 4, nullptr},
        {227, 's', 'i', 317, nullptr},
        {228, 's', 'i', 400, nullptr},
        {229, 's', 'i', 50, nullptr},
        {193, 's', 'i', 0, nullptr},
        {194, 's', 'i', 1, nullptr},
        {195, 's', 'i', 1, nullptr},
        {197, 's', '2', 0, nullptr},
        {196, 's', '2', 0xCC0020, nullptr},
        {208, 's', '2', 0x196, nullptr},
        {209, 's', 'i', 350, nullptr},
        {210, 's', 'i', -25, nullptr},
        {214, 's', 'b', 1, nullptr},
        {215, 's', 'b', 1, nullptr},
        {216, 's', 'i', 8, nullptr},
        {218, 's', 's', 0, ""},
        {513, 's', 'i', 0, nullptr, false},
        {525, 's', 'i', 1, nullptr, false},
        {515, 's', 'b', 0, nullptr, false},
        {544, 's', 'b', 0, nullptr},
        {545, 's', 'b', 1, nullptr},
        {546, 's', 'b', 1, nullptr},
        {82, 's', 'b', 1, nullptr},
        {517, 's', 'b', 1, nullptr, false},
        {533, 's', 'b', 1, nullptr, false},
        {547, 's', 'b', 0, nullptr, false},
        {522, 's', 'b', 1, nullptr, false},
        {520, 's', 'b', 0, nullptr, false},
        {523, 's', 'b', 0, nullptr, false},
        {524, 's', 'i', 0, nullptr, false},
        {529, 's', 'b', 0, nullptr, false},
        {1025, 's', 'i', 40, nullptr},
        {1026, 's', 'i', 110, nullptr},
        {1027, 's', 'i', 25, nullptr},
        {1028, 's', 'i', 40, nullptr},
        {1029, 's', 'i', 110, nullptr},
        {1023, 's', 'i', 40, nullptr},
        {1024, 's', 'i', 90, nullptr},
        {1047, 's', 'i', 100, nullptr},
        {1048, 's', 'i', 150, nullptr},
        {1049, 's', 'i', 100, nullptr},
        {1050, 's', 'i', 35, nullptr},
        {1030, 's', 'i', 8, nullptr},
        {1051, 's', 'i', 100, nullptr},
        {1052, 's', 'i', 50, nullptr},
        {1067, 's', 'i', 0, nullptr},
        {1062, 's', 'i', 32, nullptr},
        {1068, 's', 'i', 50, nullptr},
        {1064, 's', 'i', 30, nullptr},
        {1065, 's', 'i', 25, nullptr},
        {1066, 's', 'i', 50, nullptr},
        {1280, 's', 'i', 100, nullptr},
        {1281, 's', 'i', 100, nullptr},
        {1282, 's', 'i', 0, nullptr},
        {1283, 's', 'i', 1, nullptr},
        {1429, 's', 'b', 1, nullptr},
        {1430, 's', 'b', 0, nullptr},
        {1431, 's', 'b', 1, nullptr},
        {1432, 's', 'b', 1, nullptr},
        {1433, 's', 'b', 1, nullptr},
        {1434, 's', 'i', 42, nullptr},
        {1435, 's', 'i', 42, nullptr},
        {1436, 's', 'i', 120, nullptr},
        {1437, 's', 'i', 90, nullptr},
        {1438, 's', 'i', 0, nullptr},
        {1439, 's', 'i', 9, nullptr},
        {1440, 's', 'b', 0, nullptr},
        {1441, 's', 'i', 2, nullptr},
        {1444, 's', 'b', 0, nullptr},
        {1445, 's', 'b', 1, nullptr},
        {784, 's', 'i', 6, nullptr},
        {785, 's', 'i', 1, nullptr},
        {786, 's', 'i', 2, nullptr},
        {787, 's', 'i', 0, nullptr},
        {788, 's', 'i', 0, nullptr},
        {789, 's', 'i', 1, nullptr},
        {1536, 's', 'i', 0, nullptr},
        {1537, 's', 'i', 0, nullptr},
        {265, 's', 's', 0, ""},
        {266, 's', 's', 0, "<docs>"},
        {267, 's', 's', 0, "<docs>"},
        {268, 's', 's', 0, "<docs>"},
        {269, 's', 's', 0, "<docs>Quillora Sample Files"},
        {1809, 's', 'b', 1, nullptr},
        {1824, 's', 's', 0, ""},
        {1825, 's', 'b', 0, nullptr},
        {1827, 's', 'b', 1, nullptr},
    };
    // The index is added to 1031, so kind 3 is id 1034 with a default of 45, and the last one is
    // id 1046.
    const int velocities[16] = {0, 0, 0, 45, 55, 65, 75, 85, 95, 105, 115, 110, 110, 35, 125, 80};
    for (int kind = 0; kind < 16; ++kind)
        e.push_back({1031 + kind, 's', 'i', double(velocities[kind]), nullptr});
    // Starts at 1 because id 1052 is already in the table above with its own default. Kinds 1 to 8
    // give ids 1053 to 1060 with 30, 60 and so on up to 240.
    for (int kind = 1; kind <= 8; ++kind)
        e.push_back({1052 + kind, 's', 'i', 30.0 * kind, nullptr});
    // Maps a note to the character code of a key. Note 35 becomes id 1336 with the default 'Z',
    // which is 90.
    const std::map<int, char> keys = {{35, 'Z'}, {36, 'X'}, {38, 'C'}, {40, 'V'}, {41, 'A'},
                                      {42, 'N'}, {44, 'M'}, {45, 'S'}, {48, 'D'}, {49, 'J'},
                                      {51, 'H'}, {54, 'B'}, {63, 'G'}, {64, 'F'}, {81, 'K'}};
    // Covers the 128 MIDI notes as ids 1301 to 1428; 1429 is already a row of the table above.
    for (int note = 0; note < 128; ++note) {
        // Note 46 is handled outside the map because 0xBC, 188, does not fit a signed char and
        // would come back as -68. A note that is not in the map expects 0.
        double key = note == 46 ? 0xBC : keys.count(note) ? double(keys.at(note)) : 0.0;
        e.push_back({1301 + note, 's', '2', key, nullptr});
    }
    return e;
}

// The default of an item of any value kind, as a number or a text.
double DefaultNumber(const CPropertyItem& item) {
    // The casts are unchecked, so they rely on the type letter telling the item's real class.
    switch (item.GetTypeLetter()) {
    case 'b':
        return static_cast<const CPropertyItem_bool&>(item).GetDefault();
    case 'i':
        return static_cast<const CPropertyItem_int&>(item).GetDefault();
    case '2':
        return static_cast<const CPropertyItem_dword&>(item).GetDefault();
    case 'd':
        return static_cast<const CPropertyItem_double&>(item).GetDefault();
    case 'c':
        return static_cast<const CPropertyItem_command&>(item).GetCommandId();
    }
    // Reached for strings and unknown letters. No row expects -1, so a string item held against a
    // numeric row fails instead of matching by chance.
    return -1;
}

// Writes a value unlike every default under every id, so a loaded item shows it and an unloaded one does not.
void FillProfileWithMarkers(CMemoryProfileStore& profile) {
    // The bound has to stay above the highest registered id, 8341 at present. An item beyond it
    // would get no marker and look unloaded.
    for (int32_t id = 0; id < 9000; ++id) {
        profile.WriteInt("Settings", CPropertyItem::GetProfileName(id), 777);
    }
}

// Tells whether an item took the marker 777 from the profile. The answer means something only for
// a set registered over a store filled by FillProfileWithMarkers.
bool LooksLoaded(const CPropertyItem& item) {
    if (const std::string* text = item.GetCurrentText())
        return *text == "777";
    // The marker reads as true, so a bool whose default is true looks the same loaded or not and
    // is reported as loaded. That is why CheckSet leaves bools out and the catalogue test settles
    // them with a second profile.
    if (item.GetTypeLetter() == 'b')
        return static_cast<const CPropertyItem_bool&>(item).GetCurrent() !=
                   static_cast<const CPropertyItem_bool&>(item).GetDefault() ||
               static_cast<const CPropertyItem_bool&>(item).GetDefault();
    std::optional<double> number = item.GetCurrentNumber();
    // Doubles are stored as hundredths, so the marker 777 comes back as 7.77 from a double item.
    // An item without a number counts as not loaded.
    return number && (*number == 777 || *number == 7.77);
}

// The documents argument replaces the "<docs>" mark in the expected texts. Pass checkLoad as false
// when the store was not filled with markers. A failed ASSERT leaves only this function, and the
// calling test goes on.
void CheckSet(const CPropertySet* set, const std::vector<SExpected>& expected, const std::string& documents,
              bool checkLoad = true) {
    ASSERT_NE(set, nullptr);
    std::set<int32_t> seen;
    for (const SExpected& e : expected) {
        // Adds the id to each failure message in this round, since the checks below would
        // otherwise not say which row failed.
        SCOPED_TRACE(e.id);
        EXPECT_TRUE(seen.insert(e.id).second) << "listed twice";
        const CPropertyItem* item = set->FindItem(e.id);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->GetTypeLetter(), e.kind);
        if (e.text != nullptr) {
            std::string text = e.text;
            // Searching backwards from position 0 is a test for a prefix, and 6 is the length of
            // "<docs>". The rest is joined without a separator, which works because the documents
            // path ends in a slash.
            if (text.rfind("<docs>", 0) == 0)
                text = documents + text.substr(6);
            EXPECT_EQ(static_cast<const CPropertyItem_string&>(*item).GetDefault(), text);
        } else {
            EXPECT_DOUBLE_EQ(DefaultNumber(*item), e.number);
        }
        if (checkLoad && e.kind != 'c' && e.kind != 'b') {
            EXPECT_EQ(LooksLoaded(*item), e.load);
        }
    }
    // With each row found and no id listed twice, an equal count means that the set holds nothing
    // beyond the table.
    EXPECT_EQ(set->GetItems().size(), expected.size()) << "registered items not in the table";
}

class ProgramCatalogue : public ::testing::Test {
protected:
    // Made before the test body runs, so the documents folder and the default profile path are
    // looked up with the test home in place. Setting 266, for example, defaults to Documents under
    // Home().
    CTestHome m_home;
};

} // namespace

TEST_F(ProgramCatalogue, EveryItemHasItsSetKindDefaultAndLoadFlag) {
    CMemoryProfileStore profile;
    FillProfileWithMarkers(profile);
    IPropertiesOwner owner(&profile);
    RegisterProgramSettings(owner);
    const std::string documents = GetMyDocumentsPath();
    std::vector<SExpected> preferences = ExpectedPreferences();
    // RegisterProgramSettings puts the shared pages into the same preference set. Without these
    // twenty rows the count check in CheckSet would fail.
    for (const SExpected& e : ExpectedSharedPages())
        preferences.push_back(e);
    CheckSet(owner.GetPreferenceSet(), preferences, documents);
    CheckSet(owner.GetSettingSet(), ExpectedSettings(), documents);
    // Bools: with 777 (true) and then 0 (false) under every id, a loaded bool differs from its default in
    // one of the two profiles, an unloaded one in neither.
    CMemoryProfileStore zeros;
    for (int32_t id = 0; id < 9000; ++id)
        zeros.WriteInt("Settings", CPropertyItem::GetProfileName(id), 0);
    IPropertiesOwner zeroOwner(&zeros);
    RegisterProgramSettings(zeroOwner);
    // Each tuple joins a table with the same set from both owners, so that one loop can handle
    // preferences and settings.
    for (const auto& [expected, marked, zeroed] :
         {std::tuple{preferences, owner.GetPreferenceSet(), zeroOwner.GetPreferenceSet()},
          std::tuple{ExpectedSettings(), owner.GetSettingSet(), zeroOwner.GetSettingSet()}}) {
        for (const SExpected& e : expected) {
            if (e.kind != 'b')
                continue;
            auto* a = marked->FindItemOfKind<CPropertyItem_bool>(e.id, 'b');
            auto* b = zeroed->FindItemOfKind<CPropertyItem_bool>(e.id, 'b');
            ASSERT_TRUE(a && b);
            // Setting 96 defaults to true and is loaded: 777 leaves it true, but 0 turns it false,
            // so one side differs. Setting 517 also defaults to true but is not loaded, so it
            // stays true in both and neither side differs.
            EXPECT_EQ(a->GetCurrent() != a->GetDefault() || b->GetCurrent() != b->GetDefault(), e.load)
                << e.id;
        }
    }
    EXPECT_TRUE(owner.GetPreferenceSet()->IsPersistent());
    EXPECT_TRUE(owner.GetSettingSet()->IsPersistent());
}

TEST_F(ProgramCatalogue, PagesAndFramesInOrder) {
    IPropertiesOwner owner;
    RegisterProgramSettings(owner);
    const CPropertySet* set = owner.GetPreferenceSet();
    EXPECT_EQ(set->GetDialogTitle(), "Program Preferences");
    std::vector<std::string> captions;
    for (const auto& [index, page] : set->GetPages())
        captions.push_back(LoadString(page->GetCaptionId()));
    // Order counts as well as text, so moving a page in the registration fails here.
    EXPECT_EQ(captions,
              (std::vector<std::string>{"User Interface", "Page Type & Printing", "Units & zoom", "Tablature",
                                        "Color settings", "Midi", "Autosave", "Notifications", "Scanning",
                                        "ZUD-PDF", "Systems", "Score symbols", "Page numbers"}));
    // The shared pages by their string ids, with their frames and rectangles.
    std::vector<std::pair<uint32_t, SPropertyRect>> frames;
    for (const auto& [index, page] : set->GetPages())
        if (page->GetCaptionId() == 53002)
            for (const auto& [frameIndex, frame] : page->GetFrames())
                frames.emplace_back(frame->GetCaptionId(), frame->GetRect());
    // The rectangles are left, top, right, bottom: the second and third frames stand side by side,
    // from 0 to 250 and from 255 to 500.
    const std::vector<std::pair<uint32_t, SPropertyRect>> systems = {
        {53003, {0, 0, 500, 50}},    {53010, {0, 55, 250, 155}},    {53022, {255, 55, 500, 105}},
        {54033, {0, 160, 250, 210}}, {54037, {255, 160, 500, 210}}, {54053, {0, 270, 500, 365}}};
    EXPECT_EQ(frames, systems);

    // Controls: the autosave radios stand for 112 + value, the colour buttons are the items' main controls.
    const CPropertyItem* rule = set->FindItem(112);
    // An assertion, because the loop below indexes four controls.
    ASSERT_EQ(rule->GetControls().size(), 4u);
    for (int value = 0; value < 4; ++value)
        EXPECT_EQ(rule->GetControls()[value].controlId, 112 + value);
    EXPECT_EQ(LoadString(47101 + 0), "User Interface");
    const CPropertyItem* colour = set->FindItem(1285);
    EXPECT_EQ(colour->GetMainControlKind(), CPropertyControl::PushButton);
    // Channel numbers start at 1 in the text, so 1285, the second colour id, reads 2. The two
    // spaces are part of the expected text.
    EXPECT_EQ(colour->GetControls()[0].texts[0], "Channel  2");
    EXPECT_EQ(colour->GetControls()[2].controlId, 1285 + 0x4000);
    EXPECT_EQ(set->FindItem(8251)->GetControls()[0].texts[0], "Minimize reformatting");
    EXPECT_EQ(set->FindItem(8251)->GetFrame()->GetCaptionId(), 54053u);
    // The desktop registration switch sits with the other start-up choices.
    EXPECT_EQ(set->FindItem(71)->GetFrame()->GetCaptionId(), 47110u);
    EXPECT_EQ(set->FindItem(71)->GetControls()[0].texts[0], "Open .zud files from the desktop with Quillora");
}

TEST_F(ProgramCatalogue, SharedPagesAloneInADocumentSet) {
    CMemoryProfileStore profile;
    // 3 differs from the default of 5, so reading it back at the end shows that the shared item
    // was loaded from this store.
    profile.WriteInt("Settings", CPropertyItem::GetProfileName(8240), 3);
    IPropertiesOwner owner(&profile);
    owner.CreatePreferenceSet(false);
    RegisterSharedDocumentPages(owner);
    EXPECT_EQ(owner.GetPreferenceSet()->GetPages().size(), 3u);
    // The documents path can be empty because no shared row uses "<docs>". Load flags are not
    // checked, as this store holds a single value and no markers.
    CheckSet(owner.GetPreferenceSet(), ExpectedSharedPages(), "", false);
    EXPECT_EQ(owner.GetPreferenceInt(8240), 3);
}

TEST_F(ProgramCatalogue, FirstRunOnAnEmptyProfileFile) {
    CIniProfileStore profile(CIniProfileStore::GetDefaultPath());
    // GetNamedInt below takes no owner or store, so the program-wide profile has to be set first.
    SetAppProfile(&profile);
    IPropertiesOwner owner(&profile);
    RegisterProgramSettings(owner);
    EXPECT_EQ(owner.GetPreferenceInt(112), 2);
    EXPECT_EQ(owner.GetPreferenceInt(116), 10);
    EXPECT_EQ(owner.GetPreferenceInt(118), 30);
    EXPECT_EQ(owner.GetPreferenceDword(1285), 0x0000FFu);
    EXPECT_EQ(GetNamedInt(296), 65796);
    EXPECT_EQ(owner.GetSettingString(266), m_home.Home().string() + "/Documents/");
    EXPECT_EQ(owner.GetSettingInt(116), -1); // a preference read as a setting
    // The store is a local object, so the program-wide pointer is cleared before the store is
    // destroyed.
    SetAppProfile(nullptr);
}

TEST_F(ProgramCatalogue, ProfileFileKeepsSettingsAcrossStarts) {
    const auto path = CIniProfileStore::GetDefaultPath();
    {
        // The inner block ends the first owner and store before the file is opened again, so the
        // values checked afterwards have been through the file.
        CIniProfileStore profile(path);
        IPropertiesOwner owner(&profile);
        RegisterProgramSettings(owner);
        owner.SetSettingInt(1537, 7);
        // These default to 0, 0 and 1, so 9 is a change for each of them.
        const int32_t recognition[] = {513, 524, 525};
        for (int32_t id : recognition)
            owner.SetSettingInt(id, 9);
        // Each switch is turned to the opposite of its default, so a value that survived into the
        // next start would show.
        const int32_t switches[] = {515, 517, 520, 522, 523, 529, 533, 547};
        for (int32_t id : switches)
            owner.SetSettingBool(id, !owner.GetSettingBool(id));
        auto* calibration = owner.GetPreferenceSet()->FindItemOfKind<CPropertyItem_double>(49, 'd');
        calibration->SetCurrent(2.5);
        // The double is changed on the item itself, so it is also written to the store by hand.
        calibration->SaveToProfile(profile);
        QCoreApplication::processEvents();
    }
    CIniProfileStore profile(path);
    EXPECT_EQ(profile.GetInt("Settings", "601", 0), 7);
    // The key "31" is 49 in hexadecimal, and 2.5 is stored as 250 hundredths.
    EXPECT_EQ(profile.GetInt("Settings", "31", 0), 250);
    IPropertiesOwner owner(&profile);
    RegisterProgramSettings(owner, [] { return std::string("/usr/lib/vst/piano.so"); });
    EXPECT_EQ(owner.GetSettingInt(1537), 7);
    EXPECT_DOUBLE_EQ(owner.GetPreferenceDouble(49), 2.5);
    // From here to 547 the items are back at their defaults: 525 reads 1 and not 9, and 517 is
    // true again after having been switched off.
    EXPECT_EQ(owner.GetSettingInt(513), 0);
    EXPECT_EQ(owner.GetSettingInt(524), 0);
    EXPECT_EQ(owner.GetSettingInt(525), 1);
    EXPECT_FALSE(owner.GetSettingBool(515));
    EXPECT_TRUE(owner.GetSettingBool(517));
    EXPECT_FALSE(owner.GetSettingBool(520));
    EXPECT_TRUE(owner.GetSettingBool(522));
    EXPECT_FALSE(owner.GetSettingBool(523));
    EXPECT_FALSE(owner.GetSettingBool(529));
    EXPECT_TRUE(owner.GetSettingBool(533));
    EXPECT_FALSE(owner.GetSettingBool(547));
    // 1824 was never stored: the search result with a newline appended.
    EXPECT_EQ(owner.GetSettingString(1824), "/usr/lib/vst/piano.so\n");
}

TEST_F(ProgramCatalogue, EmptyPluginListTakesTheSearchResult) {
    CMemoryProfileStore profile;
    // An empty stored list counts like a missing one: the search is used in both cases.
    profile.WriteString("Settings", CPropertyItem::GetProfileName(1824), "");
    IPropertiesOwner owner(&profile);
    RegisterProgramSettings(owner, [] { return std::string("/opt/vst/a.so\n"); });
    // The result already ends in a newline and gets no second one, whereas the test above expects
    // one to be added.
    EXPECT_EQ(owner.GetSettingString(1824), "/opt/vst/a.so\n");
    IPropertiesOwner noSearch(&profile);
    RegisterProgramSettings(noSearch);
    // Reads the same store after the first registration and still finds an empty text, so the
    // search result had not been written there.
    EXPECT_EQ(noSearch.GetSettingString(1824), "");
}

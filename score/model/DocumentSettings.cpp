#include "score/model/DocumentSettings.h"

#include "platform/StringTable.h"
#include "score/model/ProgramSettings.h"
#include "score/model/PropertiesOwner.h"

namespace {

constexpr int32_t kMain = CPropertyControl::kBindMain;
constexpr int32_t kNone = CPropertyControl::kBindNone;

struct STextSymbolRow {
    uint32_t nameId;
    int32_t base;
    const char* font;
    bool bold;
    bool italic;
    int32_t dropHeight;
};

// The seven text-symbol rows: each has a font face, bold, italic, underline and a size in percent.
constexpr STextSymbolRow kTextSymbolRows[] = {
    {54006, 8256, "Times New Roman", true, true, 200},  // "Multimeasure rests"
    {54007, 8262, "Times New Roman", true, true, 200},  // "Tuplets"
    {54008, 8268, "Times New Roman", true, true, 200},  // "Dynamics"
    {54009, 8274, "Times New Roman", true, true, 200},  // "Coda markings"
    {54010, 8280, "Times New Roman", true, true, 230},  // "Tempo"
    {54018, 8286, "Times New Roman", false, true, 230}, // "Expression"
    {53010, 8293, "Arial", false, false, 290},          // "Measure numbers"
};

void RegisterTextSymbolsPage(IPropertiesOwner& o, const std::vector<std::string>& fontFamilies) {
    o.AddGroup(54005);                   // "Text symbols"
    o.AddFrame(54005, {0, 0, 500, 260}); // "Text symbols"
    int32_t y = 30;
    for (const STextSymbolRow& row : kTextSymbolRows) {
        // A static is attached to the item registered last, so each row's item comes first: the column
        // headings and the first row's name would otherwise be dropped.
        o.AddString(row.base, false, row.font, false);
        if (y == 30) {
            o.AddStatic(54011, {120, 0, 280, 29}, kNone); // "Font name:"
            o.AddStatic(54012, {280, 0, 330, 29}, kNone); // "Bold"
            o.AddStatic(54013, {330, 0, 370, 29}, kNone); // "Italic"
            o.AddStatic(54014, {370, 0, 430, 29}, kNone); // "Underline"
            o.AddStatic(54015, {430, 0, 487, 29}, kNone); // "Size (in %)"
        }
        o.AddStatic(row.nameId, {0, y, 120, y + 20}, kNone);
        o.AddComboBoxStrings(fontFamilies, {120, y, 280, y + row.dropHeight}, kMain, false);
        o.AddBool(row.base + 1, false, row.bold);
        o.AddCheckBox(0, {290, y, 330, y + 20}, kMain);
        o.AddBool(row.base + 2, false, row.italic);
        o.AddCheckBox(0, {340, y, 380, y + 20}, kMain);
        o.AddBool(row.base + 3, false, false);
        o.AddCheckBox(0, {390, y, 430, y + 20}, kMain);
        o.AddInt(row.base + 4, false, 100);
        o.AddEdit({430, y, 490, y + 20}, kMain, 0, 10, 300);
        y += 30;
    }
    o.AddCommand(8292, 33212);
    o.AddPushButton(46033, {330, 280, 490, 300}, kMain); // "Text styles"
}

void RegisterPlaybackPage(IPropertiesOwner& o) {
    o.AddGroup(53017);                  // "Playback"
    o.AddFrame(53018, {0, 0, 500, 50}); // "Grace notes"
    o.AddInt(8320, false, 1);
    o.AddStatic(53021, {0, 0, 240, 20}, kNone); // "Sound grace notes:"
    o.AddComboBox({53019, 53020}, {250, 0, 480, 200}, kMain, false);
    o.AddFrame(61607, {0, 55, 500, 105}); // "Time Signature"
    o.AddInt(8321, false, 0);
    o.AddStatic(61604, {0, 0, 240, 20}, kNone); // "Lock to Time Signature:"
    o.AddComboBox({61605, 61606}, {250, 0, 480, 200}, kMain, false);
    o.AddFrame(61610, {0, 110, 500, 160}); // "Swing"
    o.AddBool(8322, false, false);
    o.AddCheckBox(61611, {0, 0, 480, 20}, kMain); // "Swing pairs of beamed notes"
    o.AddFrame(61612, {0, 165, 500, 260});        // "Randomizer"
    o.AddBool(8323, false, false);
    o.AddCheckBox(61613, {0, 0, 480, 20}, kMain); // "Modify start time and velocity randomly"
    o.AddInt(8324, false, 5);
    o.AddStatic(61614, {0, 25, 190, 45}, kNone); // "Start time:"
    o.AddSlider({200, 25, 450, 45}, 1, 50, kMain, true);
    o.AddInt(8326, false, 15);
    o.AddStatic(61615, {0, 50, 190, 70}, kNone); // "Velocity:"
    o.AddSlider({200, 50, 450, 70}, 1, 50, kMain, true);
}

} // namespace

void RegisterDocumentSettings(IPropertiesOwner& o, const std::vector<std::string>& fontFamilies) {
    o.CreatePreferenceSet(false);
    o.SetDialogTitle(LoadString(54016)); // "Document Preferences"
    RegisterTextSymbolsPage(o, fontFamilies);
    RegisterSharedDocumentPages(o, fontFamilies);
    RegisterPlaybackPage(o);
    // The chord diagrams' display mode (0 name and frets, 2 name only, 3 none), chosen from the score view's
    // menu rather than on a page.
    o.AddInt(8194, true, 0);
    o.CreateSettingSet(false);
    o.AddInt(8299, false, 2);
}

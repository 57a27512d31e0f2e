/*
 * Declares the program's stored values with their defaults, and the preference pages that edit
 * part of them. Registration runs in two steps: first a preference set, whose pages mix values
 * with labels and controls, then a setting set of values without controls. Controls carry no value
 * id, so the order of the calls is what ties a control to its value. Value ids are numbers shared
 * by both steps, and several loops fill blocks of ids that adjoin each other, so a longer table
 * can run into the next block. The document pages at the end are a separate function because they
 * can be added to another owner's set too.
 */
#include "score/model/ProgramSettings.h"

#include <cstdio>

#include "platform/ShellUtilities.h"
#include "platform/StringTable.h"
#include "score/model/PropertiesOwner.h"

namespace {

// How a control relates to the value added before it: main controls edit it, secondary ones
// display it (colour swatches, the chosen printer name), and unbound ones are plain labels.
constexpr int32_t kMain = CPropertyControl::kBindMain;
constexpr int32_t kSecondary = CPropertyControl::kBindSecondary;
constexpr int32_t kNone = CPropertyControl::kBindNone;

// "Channel %2u" with the channel number.
std::string ChannelLabel(unsigned channel) {
    // The string-table text serves as the printf format, so it has to keep a single unsigned
    // conversion. With the width of 2, channel 1 gets an extra space before it and lines up with
    // channel 16. A text longer than 63 characters is cut.
    std::string format = LoadString(47174);
    char text[64];
    std::snprintf(text, sizeof text, format.c_str(), channel);
    return text;
}

// Builds the pages from top to bottom: a group opens a page, a frame opens a titled box on it, and
// each value is followed by the controls that edit it. The two name lists fill combo boxes whose
// contents are not fixed texts of the string table.
void RegisterProgramPreferences(IPropertiesOwner& o, const std::vector<std::string>& instrumentNames,
                                const std::vector<std::string>& fontFamilies) {
    // Has to come first: the groups, values and controls that follow are added to this set.
    o.CreatePreferenceSet(true);
    o.SetDialogTitle(LoadString(47100)); // "Program Preferences"
    o.AddGroup(47101);                   // "User Interface"
    // Rectangles are left, top, right, bottom. Those of frames count from the page and those of
    // controls from their frame, which is why the controls of each new frame start at 0 again.
    o.AddFrame(47102, {0, 0, 500, 70});  // "Tool palette options"
    // The value goes in before its check box. Putting another value between the two would tie the
    // box to that other value.
    o.AddBool(64, true, true);
    o.AddCheckBox(47103, {0, 0, 480, 20}, kMain); // "Recycle"
    o.AddBool(68, true, true);
    // Rows are 24 apart and 20 high, so the second row of a frame starts at 24 and the third at
    // 48.
    o.AddCheckBox(47104, {0, 24, 480, 44}, kMain); // "Activate Deft Palettes"
    o.AddFrame(47105, {0, 80, 500, 130});          // "Playback"
    o.AddBool(83, true, true);
    o.AddCheckBox(47106, {0, 0, 480, 20}, kMain); // "Keep Playback Console open"
    o.AddFrame(47107, {0, 140, 500, 210});        // "Score editing"
    o.AddBool(65, true, true);
    o.AddCheckBox(47108, {0, 0, 480, 20}, kMain); // "Show active staff"
    o.AddBool(66, true, false);
    o.AddCheckBox(47109, {0, 24, 480, 44}, kMain); // "Show margins"
    o.AddFrame(47110, {0, 220, 500, 310});         // "Starting program"
    o.AddBool(67, true, true);
    o.AddCheckBox(47111, {0, 0, 480, 20}, kMain); // "Show Task Window on Start"
    o.AddBool(69, true, true);
    o.AddCheckBox(47112, {0, 24, 480, 44}, kMain); // "Integrate with Finale (Replace Quillora Lite)"
    // Start-up registers .zud files with the user's desktop while this is on.
    o.AddBool(71, true, true);
    o.AddCheckBox(47243, {0, 48, 480, 68}, kMain); // "Open .zud files from the desktop with Quillora"
    o.AddFrame(47113, {0, 320, 500, 430});         // "Recognition"
    o.AddBool(8249, true, true);
    o.AddCheckBox(47114, {0, 0, 480, 20}, kMain); // "Show summary after recognition"
    o.AddBool(8250, true, true);
    o.AddCheckBox(47115, {0, 24, 480, 44}, kMain); // "Show 'Save as' dialog after recognition"
    o.AddBool(530, true, true);
    o.AddCheckBox(47116, {0, 48, 480, 68}, kMain); // "Launch Redir Izoro after Recognition"
    o.AddGroup(47117);                             // "Page Type & Printing"
    o.AddFrame(47118, {0, 0, 500, 80});            // "Page type default settings"
    o.AddInt(50, true, 0);
    // An unbound label may stand between a value and its control: the combo box below still
    // belongs to value 50.
    o.AddStatic(47119, {0, 0, 240, 20}, kNone); // "Default page type"
    // The rectangle is 200 high while the next row starts 24 below its top, so place new rows by
    // the tops and not by the bottoms of combo boxes.
    o.AddComboBox({47120, 47121, 47122}, {250, 0, 480, 200}, kMain, false);
    o.AddInt(51, true, 0);
    o.AddStatic(47123, {0, 24, 240, 44}, kNone); // "Default page orientation"
    o.AddComboBox({47124, 47125}, {250, 24, 480, 224}, kMain, false);
    o.AddFrame(47126, {0, 90, 500, 170}); // "Printing and MusicXML output"
    o.AddBool(52, true, true);
    o.AddCheckBox(47127, {0, 0, 480, 20}, kMain); // "Center music on page"
    o.AddGroup(47128);                            // "Units & zoom"
    o.AddFrame(47129, {0, 0, 500, 50});           // "Display units"
    o.AddInt(48, true, 0);
    o.AddStatic(47130, {0, 0, 240, 20}, kNone); // "Page units"
    o.AddComboBox({47131, 47132}, {250, 0, 480, 200}, kMain, false);
    o.AddFrame(47133, {0, 50, 500, 160}); // "Zoom calibration"
    // The one floating-point value of these pages; the line, the explaining text and the edit
    // field below all follow it, and of these the edit field alone is bound to it.
    o.AddDouble(49, true, 4.3);
    // Text id 0 stands for no text: this control shows its colour as a bar 440 wide and 3 high.
    o.AddStatic(0, {0, 0, 440, 3}, kNone, true, 0x000000); // the ruler line
    o.AddStatic(47134, {0, 10, 480, 50}, kNone);
    o.AddEdit({0, 55, 80, 75}, kMain);
    o.AddGroup(47135);                  // "Tablature"
    // Page and frame share one string, so a change of that text alters both titles.
    o.AddFrame(47135, {0, 0, 500, 70}); // "Tablature"
    o.AddBool(72, true, true);
    o.AddCheckBox(47136, {0, 0, 480, 20}, kMain); // "Print note values"
    o.AddInt(70, true, 4);
    o.AddStatic(47137, {0, 24, 240, 44}, kNone); // "TAB Number Timer (in sec.)"
    // The last two arguments limit the number to 0 to 60; the default of 4 has to stay inside
    // them.
    o.AddEdit({250, 24, 330, 44}, kMain, CPropertyControl::kEditWithSpin, 0, 60);
    o.AddGroup(47138);                   // "Color settings"
    o.AddFrame(47139, {0, 0, 500, 308}); // "Score colors"
    // Each colour row is made of four calls: the value, its label, the button that changes it and
    // a swatch that shows it. Button and swatch are bound to the same value, so both must come
    // before the next row's value is added.
    o.AddDword(1552, true, 0x000000);
    o.AddStaticText(LoadString(47140), {0, 0, 140, 20}, kNone); // label
    // One "Change" text serves the buttons of all colour rows, those of the channel colours
    // included.
    o.AddPushButton(47141, {145, 0, 195, 20}, kMain);           // "Change"
    o.AddStatic(0, {200, 0, 230, 20}, kSecondary);              // swatch
    o.AddDword(1553, true, 0xFFAAFF);
    o.AddStaticText(LoadString(47142), {0, 24, 140, 44}, kNone); // label
    o.AddPushButton(47141, {145, 24, 195, 44}, kMain);           // "Change"
    o.AddStatic(0, {200, 24, 230, 44}, kSecondary);              // swatch
    o.AddDword(1554, true, 0x000000);
    o.AddStaticText(LoadString(47143), {0, 48, 140, 68}, kNone); // label
    o.AddPushButton(47141, {145, 48, 195, 68}, kMain);           // "Change"
    o.AddStatic(0, {200, 48, 230, 68}, kSecondary);              // swatch
    o.AddDword(1555, true, 0x0000CC);
    o.AddStaticText(LoadString(47144), {0, 72, 140, 92}, kNone); // label
    o.AddPushButton(47141, {145, 72, 195, 92}, kMain);           // "Change"
    o.AddStatic(0, {200, 72, 230, 92}, kSecondary);              // swatch
    o.AddDword(1556, true, 0x00CC00);
    o.AddStaticText(LoadString(47145), {0, 96, 140, 116}, kNone); // label
    o.AddPushButton(47141, {145, 96, 195, 116}, kMain);           // "Change"
    o.AddStatic(0, {200, 96, 230, 116}, kSecondary);              // swatch
    o.AddDword(1557, true, 0xCC0000);
    o.AddStaticText(LoadString(47146), {0, 120, 140, 140}, kNone); // label
    o.AddPushButton(47141, {145, 120, 195, 140}, kMain);           // "Change"
    o.AddStatic(0, {200, 120, 230, 140}, kSecondary);              // swatch
    o.AddDword(1558, true, 0x999999);
    o.AddStaticText(LoadString(47147), {0, 144, 140, 164}, kNone); // label
    o.AddPushButton(47141, {145, 144, 195, 164}, kMain);           // "Change"
    o.AddStatic(0, {200, 144, 230, 164}, kSecondary);              // swatch
    // Ids follow no order on this page: 1569 and 1570 stand below 1558, while 1559 opens the right
    // column. The rectangles alone decide where a row appears.
    o.AddDword(1569, true, 0x808080);
    o.AddStaticText(LoadString(47148), {0, 168, 140, 188}, kNone); // label
    o.AddPushButton(47141, {145, 168, 195, 188}, kMain);           // "Change"
    o.AddStatic(0, {200, 168, 230, 188}, kSecondary);              // swatch
    o.AddDword(1570, true, 0x804000);
    o.AddStaticText(LoadString(47149), {0, 192, 140, 212}, kNone); // label
    o.AddPushButton(47141, {145, 192, 195, 212}, kMain);           // "Change"
    o.AddStatic(0, {200, 192, 230, 212}, kSecondary);              // swatch
    // The right column starts here at the top again, with its controls 250 further right than
    // those of the left column.
    o.AddDword(1559, true, 0x999999);
    o.AddStaticText(LoadString(47150), {250, 0, 390, 20}, kNone); // label
    o.AddPushButton(47141, {395, 0, 445, 20}, kMain);             // "Change"
    o.AddStatic(0, {450, 0, 480, 20}, kSecondary);                // swatch
    o.AddDword(1560, true, 0x9999FF);
    o.AddStaticText(LoadString(47151), {250, 24, 390, 44}, kNone); // label
    o.AddPushButton(47141, {395, 24, 445, 44}, kMain);             // "Change"
    o.AddStatic(0, {450, 24, 480, 44}, kSecondary);                // swatch
    o.AddDword(1562, true, 0x99FF99);
    o.AddStaticText(LoadString(47152), {250, 48, 390, 68}, kNone); // label
    o.AddPushButton(47141, {395, 48, 445, 68}, kMain);             // "Change"
    o.AddStatic(0, {450, 48, 480, 68}, kSecondary);                // swatch
    o.AddDword(1563, true, 0xFF9999);
    o.AddStaticText(LoadString(47153), {250, 72, 390, 92}, kNone); // label
    o.AddPushButton(47141, {395, 72, 445, 92}, kMain);             // "Change"
    o.AddStatic(0, {450, 72, 480, 92}, kSecondary);                // swatch
    o.AddDword(1564, true, 0x408080);
    o.AddStaticText(LoadString(47154), {250, 96, 390, 116}, kNone); // label
    o.AddPushButton(47141, {395, 96, 445, 116}, kMain);             // "Change"
    o.AddStatic(0, {450, 96, 480, 116}, kSecondary);                // swatch
    o.AddDword(1568, true, 0xF9EDD7);
    o.AddStaticText(LoadString(47155), {250, 120, 390, 140}, kNone); // label
    o.AddPushButton(47141, {395, 120, 445, 140}, kMain);             // "Change"
    o.AddStatic(0, {450, 120, 480, 140}, kSecondary);                // swatch
    o.AddDword(1565, true, 0x00FFFF);
    o.AddStaticText(LoadString(47156), {250, 144, 390, 164}, kNone); // label
    o.AddPushButton(47141, {395, 144, 445, 164}, kMain);             // "Change"
    o.AddStatic(0, {450, 144, 480, 164}, kSecondary);                // swatch
    o.AddDword(1567, true, 0xFFD639);
    o.AddStaticText(LoadString(47157), {250, 168, 390, 188}, kNone); // label
    o.AddPushButton(47141, {395, 168, 445, 188}, kMain);             // "Change"
    o.AddStatic(0, {450, 168, 480, 188}, kSecondary);                // swatch
    o.AddDword(1566, true, 0xFFFFFF);
    o.AddStaticText(LoadString(47158), {250, 192, 390, 212}, kNone); // label
    o.AddPushButton(47141, {395, 192, 445, 212}, kMain);             // "Change"
    o.AddStatic(0, {450, 192, 480, 212}, kSecondary);                // swatch
    o.AddDword(1561, true, 0xC0FFFF);
    o.AddStaticText(LoadString(47159), {250, 216, 390, 236}, kNone); // label
    o.AddPushButton(47141, {395, 216, 445, 236}, kMain);             // "Change"
    o.AddStatic(0, {450, 216, 480, 236}, kSecondary);                // swatch
    o.AddFrame(47160, {0, 320, 500, 370});                           // "Printing"
    // Off by default, so the colours chosen above reach the printer after the user turns this on.
    o.AddBool(1539, true, false);
    o.AddCheckBox(47161, {0, 0, 480, 20}, kMain); // "Print colors"
    o.AddGroup(47162);                            // "Midi"
    o.AddFrame(47163, {0, 0, 500, 150});          // "MIDI Instrument defaults"
    // The instrument table: one row for each number of parts in a system and one column for each
    // staff. Row n has n combo boxes, which makes 1 + 2 + 3 + 4 = 10 values with the ids 1872 to
    // 1881, numbered row by row.
    o.AddInt(1872, true, 9);
    // The column headings and the row label come after value 1872 but are unbound, so the value
    // stays tied to the first combo box below them.
    o.AddStatic(47164, {0, 0, 94, 20}, kNone);    // "Staves per system"
    o.AddStatic(47165, {96, 0, 190, 20}, kNone);  // "Top staff"
    o.AddStatic(47166, {192, 0, 286, 20}, kNone); // "2nd staff"
    o.AddStatic(47167, {288, 0, 382, 20}, kNone); // "3rd staff"
    o.AddStatic(47168, {384, 0, 478, 20}, kNone); // "4th staff"
    o.AddStatic(47169, {0, 24, 94, 44}, kNone);   // "1 part / system"
    o.AddComboBoxStrings(instrumentNames, {96, 24, 190, 224}, kMain, false);
    o.AddInt(1873, true, 0);
    o.AddStatic(47170, {0, 48, 94, 68}, kNone); // "2 parts / system"
    o.AddComboBoxStrings(instrumentNames, {96, 48, 190, 248}, kMain, false);
    // The second box of a row needs no label of its own: its column heading stands above it, at
    // the same left edge of 192.
    o.AddInt(1874, true, 1);
    o.AddComboBoxStrings(instrumentNames, {192, 48, 286, 248}, kMain, false);
    o.AddInt(1875, true, 21);
    o.AddStatic(47171, {0, 72, 94, 92}, kNone); // "3 parts / system"
    o.AddComboBoxStrings(instrumentNames, {96, 72, 190, 272}, kMain, false);
    o.AddInt(1876, true, 0);
    o.AddComboBoxStrings(instrumentNames, {192, 72, 286, 272}, kMain, false);
    o.AddInt(1877, true, 1);
    o.AddComboBoxStrings(instrumentNames, {288, 72, 382, 272}, kMain, false);
    // Columns are 96 apart and rows 24. The third staff of four parts is the third value of this
    // row, 1878 + 2 = 1880, and its box stands at left 96 + 2 * 96 = 288 and top 96.
    o.AddInt(1878, true, 66);
    o.AddStatic(47172, {0, 96, 94, 116}, kNone); // "4 parts / system"
    o.AddComboBoxStrings(instrumentNames, {96, 96, 190, 296}, kMain, false);
    // The largest default of the table. Read as a place in the list counted from 0, it needs at
    // least 68 instrument names.
    o.AddInt(1879, true, 67);
    o.AddComboBoxStrings(instrumentNames, {192, 96, 286, 296}, kMain, false);
    o.AddInt(1880, true, 0);
    o.AddComboBoxStrings(instrumentNames, {288, 96, 382, 296}, kMain, false);
    o.AddInt(1881, true, 1);
    o.AddComboBoxStrings(instrumentNames, {384, 96, 478, 296}, kMain, false);
    o.AddFrame(47173, {0, 160, 500, 392}); // "Channel colors"
    // Ids and colour indexes count from 0 while the labels count from 1: value 1284 + i has the
    // default colour i and the label of channel i + 1. Value 1291, for example, has colour 7 and
    // belongs to channel 8.
    o.AddDword(1284, true, DefaultChannelColor(0));
    o.AddStaticText(ChannelLabel(1), {0, 0, 140, 20}, kNone); // label
    o.AddPushButton(47141, {145, 0, 195, 20}, kMain);         // "Change"
    o.AddStatic(0, {200, 0, 230, 20}, kSecondary);            // swatch
    o.AddDword(1285, true, DefaultChannelColor(1));
    o.AddStaticText(ChannelLabel(2), {0, 24, 140, 44}, kNone); // label
    o.AddPushButton(47141, {145, 24, 195, 44}, kMain);         // "Change"
    o.AddStatic(0, {200, 24, 230, 44}, kSecondary);            // swatch
    o.AddDword(1286, true, DefaultChannelColor(2));
    o.AddStaticText(ChannelLabel(3), {0, 48, 140, 68}, kNone); // label
    o.AddPushButton(47141, {145, 48, 195, 68}, kMain);         // "Change"
    o.AddStatic(0, {200, 48, 230, 68}, kSecondary);            // swatch
    o.AddDword(1287, true, DefaultChannelColor(3));
    o.AddStaticText(ChannelLabel(4), {0, 72, 140, 92}, kNone); // label
    o.AddPushButton(47141, {145, 72, 195, 92}, kMain);         // "Change"
    o.AddStatic(0, {200, 72, 230, 92}, kSecondary);            // swatch
    o.AddDword(1288, true, DefaultChannelColor(4));
    o.AddStaticText(ChannelLabel(5), {0, 96, 140, 116}, kNone); // label
    o.AddPushButton(47141, {145, 96, 195, 116}, kMain);         // "Change"
    o.AddStatic(0, {200, 96, 230, 116}, kSecondary);            // swatch
    o.AddDword(1289, true, DefaultChannelColor(5));
    o.AddStaticText(ChannelLabel(6), {0, 120, 140, 140}, kNone); // label
    o.AddPushButton(47141, {145, 120, 195, 140}, kMain);         // "Change"
    o.AddStatic(0, {200, 120, 230, 140}, kSecondary);            // swatch
    o.AddDword(1290, true, DefaultChannelColor(6));
    o.AddStaticText(ChannelLabel(7), {0, 144, 140, 164}, kNone); // label
    o.AddPushButton(47141, {145, 144, 195, 164}, kMain);         // "Change"
    o.AddStatic(0, {200, 144, 230, 164}, kSecondary);            // swatch
    o.AddDword(1291, true, DefaultChannelColor(7));
    o.AddStaticText(ChannelLabel(8), {0, 168, 140, 188}, kNone); // label
    o.AddPushButton(47141, {145, 168, 195, 188}, kMain);         // "Change"
    o.AddStatic(0, {200, 168, 230, 188}, kSecondary);            // swatch
    // The ninth channel starts the right column at the top. The row follows from i modulo 8:
    // channel 11 has i = 10, which gives the third row at top 48.
    o.AddDword(1292, true, DefaultChannelColor(8));
    o.AddStaticText(ChannelLabel(9), {250, 0, 390, 20}, kNone); // label
    o.AddPushButton(47141, {395, 0, 445, 20}, kMain);           // "Change"
    o.AddStatic(0, {450, 0, 480, 20}, kSecondary);              // swatch
    o.AddDword(1293, true, DefaultChannelColor(9));
    o.AddStaticText(ChannelLabel(10), {250, 24, 390, 44}, kNone); // label
    o.AddPushButton(47141, {395, 24, 445, 44}, kMain);            // "Change"
    o.AddStatic(0, {450, 24, 480, 44}, kSecondary);               // swatch
    o.AddDword(1294, true, DefaultChannelColor(10));
    o.AddStaticText(ChannelLabel(11), {250, 48, 390, 68}, kNone); // label
    o.AddPushButton(47141, {395, 48, 445, 68}, kMain);            // "Change"
    o.AddStatic(0, {450, 48, 480, 68}, kSecondary);               // swatch
    o.AddDword(1295, true, DefaultChannelColor(11));
    o.AddStaticText(ChannelLabel(12), {250, 72, 390, 92}, kNone); // label
    o.AddPushButton(47141, {395, 72, 445, 92}, kMain);            // "Change"
    o.AddStatic(0, {450, 72, 480, 92}, kSecondary);               // swatch
    o.AddDword(1296, true, DefaultChannelColor(12));
    o.AddStaticText(ChannelLabel(13), {250, 96, 390, 116}, kNone); // label
    o.AddPushButton(47141, {395, 96, 445, 116}, kMain);            // "Change"
    o.AddStatic(0, {450, 96, 480, 116}, kSecondary);               // swatch
    o.AddDword(1297, true, DefaultChannelColor(13));
    o.AddStaticText(ChannelLabel(14), {250, 120, 390, 140}, kNone); // label
    o.AddPushButton(47141, {395, 120, 445, 140}, kMain);            // "Change"
    o.AddStatic(0, {450, 120, 480, 140}, kSecondary);               // swatch
    o.AddDword(1298, true, DefaultChannelColor(14));
    o.AddStaticText(ChannelLabel(15), {250, 144, 390, 164}, kNone); // label
    o.AddPushButton(47141, {395, 144, 445, 164}, kMain);            // "Change"
    o.AddStatic(0, {450, 144, 480, 164}, kSecondary);               // swatch
    o.AddDword(1299, true, DefaultChannelColor(15));
    o.AddStaticText(ChannelLabel(16), {250, 168, 390, 188}, kNone); // label
    o.AddPushButton(47141, {395, 168, 445, 188}, kMain);            // "Change"
    o.AddStatic(0, {450, 168, 480, 188}, kSecondary);               // swatch
    o.AddGroup(47175);                                              // "Autosave"
    o.AddFrame(47176, {0, 0, 500, 120});                            // "Save rule"
    // One value with four radio buttons; the last argument of each button is the value it stands
    // for. The default of 2 selects "What is first", which lets both the minutes and the actions
    // below count.
    o.AddInt(112, true, 2);
    o.AddRadioButton(47177, {0, 0, 120, 20}, kMain, 0);  // "Every"
    o.AddRadioButton(47177, {0, 24, 120, 44}, kMain, 1); // "Every"
    o.AddRadioButton(47178, {0, 48, 120, 68}, kMain, 2); // "What is first"
    o.AddRadioButton(47179, {0, 72, 120, 92}, kMain, 3); // "Never"
    // Stands in the row of the first button, at top 0. It has to follow all four buttons, since
    // adding it earlier would tie the remaining ones to 116.
    o.AddInt(116, true, 10);
    o.AddEdit({130, 0, 190, 20}, kMain, CPropertyControl::kEditWithSpin, 1, 100);
    o.AddStatic(47180, {200, 0, 260, 20}, kNone); // "mins"
    // The number for the second button, in its row at top 24; like the minutes it is limited to 1
    // to 100.
    o.AddInt(118, true, 30);
    o.AddEdit({130, 24, 190, 44}, kMain, CPropertyControl::kEditWithSpin, 1, 100);
    o.AddStatic(47181, {200, 24, 260, 44}, kNone); // "actions"
    o.AddGroup(47182);                             // "Notifications"
    o.AddFrame(47183, {0, 0, 500, 70});            // "System Manager and Part Linking"
    o.AddInt(769, true, 0);
    o.AddStatic(47184, {0, 0, 240, 20}, kNone); // "When any 'prev' or 'next' button is selected"
    o.AddComboBox({47185, 47186, 47187}, {250, 0, 480, 200}, kMain, false);
    o.AddBool(770, true, true);
    o.AddCheckBox(47188, {0, 24, 480, 44}, kMain); // "Show warning when data can be lost"
    // Registered with a default but without a control: value 80 is added before the next check
    // box, so that box belongs to 80.
    o.AddBool(539, true, true);
    o.AddFrame(47189, {0, 80, 500, 190}); // "Score Editing"
    o.AddBool(80, true, true);
    o.AddCheckBox(47190, {0, 0, 480, 20}, kMain); // "Show paste options dialog before pasting"
    o.AddBool(1061, true, true);
    o.AddCheckBox(47191, {0, 24, 480, 44}, kMain); // "Show notification for hidden symbols"
    o.AddBool(1063, true, true);
    o.AddCheckBox(47192, {0, 48, 480, 68},
                  kMain);                  // "Notify if changing staff properties will cause losing data"
    o.AddFrame(47193, {0, 200, 500, 270}); // "Midi writing"
    // The default is 1 and the box has two texts, so a choice counted from 0 starts at the second
    // of them.
    o.AddInt(1442, true, 1);
    o.AddStatic(47194, {0, 0, 240, 20}, kNone); // "Write midi"
    o.AddComboBox({47195, 47196}, {250, 0, 480, 200}, kMain, false);
    o.AddBool(1443, true, true);
    o.AddCheckBox(47197, {0, 24, 480, 44}, kMain); // "Ask about midi writing format"
    o.AddFrame(47198, {0, 280, 500, 330});         // "Score structure"
    o.AddBool(81, true, true);
    o.AddCheckBox(47199, {0, 0, 480, 20},
                  kMain);               // "Warn while trying to move voice from one part to another"
    o.AddGroup(47200);                  // "Scanning"
    o.AddFrame(47200, {0, 0, 500, 70}); // "Scanning"
    // The button below edits no stored value; its entry pairs the id 217 with the command number
    // 32868 instead.
    o.AddCommand(217, 32868);
    o.AddPushButton(47201, {0, 0, 200, 24}, kMain); // "Select Scanner Driver"
    o.AddGroup(47202);                              // "ZUD-PDF"
    o.AddFrame(47203, {0, 0, 500, 250});            // "ZUD to PDF conversion"
    o.AddInt(8336, true, 0);
    o.AddStatic(47204, {0, 0, 240, 20}, kNone); // "Driver for 'Save as PDF' option"
    // String 47205 is also a choice in the measure number, triplet and page number boxes of the
    // shared pages, at different places in their lists. A new wording here would show up in all of
    // them.
    o.AddComboBox({47205, 47206, 47207, 47208, 47209}, {250, 0, 480, 200}, kMain, false);
    // Starts empty. The name is shown by the secondary static control and changed through the
    // "Choose" button, so there is no field to type it into.
    o.AddString(8337, true, "", false);
    o.AddStatic(47210, {0, 24, 240, 44}, kNone);       // "Printer name for 'other':"
    o.AddStatic(0, {250, 24, 400, 44}, kSecondary);    // the chosen name
    o.AddPushButton(47211, {410, 24, 480, 44}, kMain); // "Choose"
    // Each of the three install buttons has a command entry of its own before it, with consecutive
    // ids and command numbers.
    o.AddCommand(8339, 33221);
    o.AddPushButton(47212, {0, 48, 300, 70}, kMain); // "Click here to install CutePDF"
    o.AddCommand(8340, 33222);
    o.AddPushButton(47213, {0, 72, 300, 94}, kMain); // "Click here to install PDF995"
    o.AddCommand(8341, 33223);
    o.AddPushButton(47214, {0, 96, 300, 118}, kMain); // "Click here to install PDFCreator"
    // Appends the document pages to this same set, so the program keeps its own defaults for them.
    RegisterSharedDocumentPages(o, fontFamilies);
}

// Registers values without labels or controls; the pages above do not show them. The defaults
// given here hold until another value is stored. The search function supplies the default plug-in
// list.
void RegisterProgramSettingSet(IPropertiesOwner& o, const PluginSearchFunction& pluginSearch) {
    // Starts the second set; the values below would otherwise be added to the preferences.
    o.CreateSettingSet(true);
    o.AddInt(146, true, 0);
    o.AddString(147, true, "", false);
    o.AddDword(160, true, 3);
    o.AddInt(177, true, 0);
    o.AddDword(178, true, 0);
    o.AddBool(96, true, true);
    // Pairs of id and default. The order of the pairs has no effect on the ids, so 230 may stand
    // before 227.
    const int32_t newScore[][2] = {{224, 0}, {225, 2}, {226, 3}, {230, 4}, {227, 317}, {228, 400}, {229, 50}};
    for (const auto& [id, value] : newScore)
        o.AddInt(id, true, value);
    o.AddInt(193, true, 0);
    o.AddInt(194, true, 1);
    o.AddInt(195, true, 1);
    o.AddDword(197, true, 0);
    o.AddDword(196, true, 0xCC0020);
    o.AddDword(208, true, 0x196);
    o.AddInt(209, true, 350);
    o.AddInt(210, true, -25);
    o.AddBool(214, true, true);
    o.AddBool(215, true, true);
    o.AddInt(216, true, 8);
    // The scanner chosen last, by the name the scanner library opens it by; empty: the first one listed.
    o.AddString(kSettingScanDevice, true, "", false);
    // Recognition options start every run at their defaults.
    o.AddInt(513, false, 0);
    o.AddInt(525, false, 1);
    o.AddBool(515, false, false);
    // This value and the next three pass true, so unlike the options around them they do not fall
    // back to their defaults at each start.
    o.AddBool(544, true, false);
    o.AddBool(545, true, true);
    o.AddBool(546, true, true);
    o.AddBool(82, true, true);
    o.AddBool(517, false, true);
    o.AddBool(533, false, true);
    o.AddBool(547, false, false);
    o.AddBool(522, false, true);
    o.AddBool(520, false, false);
    o.AddBool(523, false, false);
    o.AddInt(524, false, 0);
    o.AddBool(529, false, false);
    // These ids surround the block of the next loop: 1023 to 1030 lie before it and 1047 to 1050
    // behind it.
    const int32_t dynamics[][2] = {{1025, 40}, {1026, 110}, {1027, 25},  {1028, 40},  {1029, 110}, {1023, 40},
                                   {1024, 90}, {1047, 100}, {1048, 150}, {1049, 100}, {1050, 35},  {1030, 8}};
    for (const auto& [id, value] : dynamics)
        o.AddInt(id, true, value);
    // Entry i becomes the default of id 1031 + i, so the table covers 1031 to 1046 and entry 3
    // gives value 1034 the default 45. A seventeenth entry would land on 1047, which the table
    // above already uses.
    const int32_t velocities[16] = {0, 0, 0, 45, 55, 65, 75, 85, 95, 105, 115, 110, 110, 35, 125, 80};
    for (int kind = 0; kind < 16; ++kind)
        o.AddInt(1031 + kind, true, velocities[kind]);
    o.AddInt(1051, true, 100);
    o.AddInt(1052, true, 50);
    // Starts at 1 because 1052 itself is registered just above. The defaults rise in steps of 30,
    // from 30 for id 1053 to 240 for 1060. A ninth kind would take 1061, the id of a preference
    // check box.
    for (int kind = 1; kind <= 8; ++kind)
        o.AddInt(1052 + kind, true, 30 * kind);
    // The last four ids, 1280 to 1283, end right before the channel colours, which begin at 1284.
    const int32_t editing[][2] = {{1067, 0},  {1062, 32},  {1068, 50},  {1064, 30}, {1065, 25},
                                  {1066, 50}, {1280, 100}, {1281, 100}, {1282, 0},  {1283, 1}};
    for (const auto& [id, value] : editing)
        o.AddInt(id, true, value);
    // One key for each of the 128 MIDI notes, under the ids 1301 to 1428. Note 48 has id 1349 and
    // the default key 'D'; a note without a default key is registered with 0, so each id of the
    // block exists.
    for (int note = 0; note < 128; ++note)
        o.AddDword(1301 + note, true, GetDefaultNoteKey(note));
    // The ids 1429 to 1433, directly behind the note keys. Entry order decides the id: the single
    // false belongs to 1430.
    const bool switches[] = {true, false, true, true, true};
    for (int i = 0; i < 5; ++i)
        o.AddBool(1429 + i, true, switches[i]);
    // Continues at 1434 and ends at 1439, right before the switch 1440 below, so the table has no
    // room for a seventh entry.
    const int32_t playback[] = {42, 42, 120, 90, 0, 9};
    for (int i = 0; i < 6; ++i)
        o.AddInt(1434 + i, true, playback[i]);
    o.AddBool(1440, true, false);
    o.AddInt(1441, true, 2);
    o.AddBool(1444, true, false);
    o.AddBool(1445, true, true); // the no-sound-device notice is shown
    // Defaults for 784 to 789 in table order; 784 starts at 6 and 789 at 1.
    const int32_t transpose[] = {6, 1, 2, 0, 0, 1};
    for (int i = 0; i < 6; ++i)
        o.AddInt(784 + i, true, transpose[i]);
    o.AddInt(1536, true, 0);
    o.AddInt(1537, true, 0);
    o.AddString(265, true, "", false);
    // Asked for once, so the folder settings below start from the same path.
    const std::string documents = GetMyDocumentsPath();
    o.AddString(266, true, documents, false);
    o.AddString(267, true, documents, false);
    o.AddString(268, true, documents, false);
    // The folder name is appended as it stands, without a separator, so the result depends on how
    // the documents path ends.
    o.AddString(269, true, documents + "Quillora Sample Files", false);
    o.AddBool(1809, true, true);
    // Without a search function the list starts empty. With one, the search runs during
    // registration, whether or not a stored list exists.
    std::string plugins = pluginSearch ? pluginSearch() : std::string();
    // Each entry of the list has to end with a line break, the last one too: "a\nb" becomes
    // "a\nb\n". An empty list stays empty and does not turn into one blank entry.
    if (!plugins.empty() && plugins.back() != '\n')
        plugins += '\n';
    o.AddString(1824, true, plugins, true);
    o.AddBool(1825, true, false);
    o.AddBool(1827, true, true);
}

} // namespace

// Accepts any channel number, negative ones included, and wraps it into the table of 16 colours.
uint32_t DefaultChannelColor(int channel) {
    static constexpr uint32_t kChannelColors[16] = {
        0x000000, 0x0000FF, 0x00FF00, 0xFF0000, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0x0080FF,
        0x808080, 0x000080, 0x008000, 0x800000, 0x808000, 0x800080, 0x008080, 0xC0C0C0};
    // In C++ the remainder of a negative number is negative or 0, so 16 is added before the second
    // remainder. Channel -1 gives (-1 + 16) % 16 = 15, and channel 16 gives 0 again.
    return kChannelColors[((channel % 16) + 16) % 16];
}

uint32_t GetDefaultNoteKey(int note) {
    // Letters give their upper-case code, the comma VK_OEM_COMMA (0xBC).
    static constexpr struct {
        int note;
        uint32_t key;
    } kKeys[] = {{35, 'Z'},  {36, 'X'}, {38, 'C'}, {40, 'V'}, {41, 'A'}, {42, 'N'}, {44, 'M'}, {45, 'S'},
                 {46, 0xBC}, {48, 'D'}, {49, 'J'}, {51, 'H'}, {54, 'B'}, {63, 'G'}, {64, 'F'}, {81, 'K'}};
    // A plain search through 16 entries. Note 46 gives the comma key and note 60 matches nothing.
    // The notes in the table differ from each other, so the order of the entries does not matter.
    for (const auto& entry : kKeys)
        if (entry.note == note)
            return entry.key;
    // Stands for no key; notes outside 0 to 127 end here too.
    return 0;
}

// The entry point for both sets. The name lists go to the preference pages and the search function
// to the setting set. The owner is filled by these calls and nothing is kept here between them.
void RegisterProgramSettings(IPropertiesOwner& owner, const PluginSearchFunction& pluginSearch,
                             const std::vector<std::string>& instrumentNames,
                             const std::vector<std::string>& fontFamilies) {
    RegisterProgramPreferences(owner, instrumentNames, fontFamilies);
    RegisterProgramSettingSet(owner, pluginSearch);
}

// Adds three pages to the set the owner has open. It creates no set itself, so the caller must
// have done that first, as the program preferences do.
void RegisterSharedDocumentPages(IPropertiesOwner& o, const std::vector<std::string>& fontFamilies) {
    // Controls of the half-width frames keep inside their frame, so neighbouring frames never overlap.
    o.AddGroup(53002);                  // "Systems"
    o.AddFrame(53003, {0, 0, 500, 50}); // "Part names"
    // The default of 5 stands for the last of the six texts below, counted from 0. Texts taken out
    // of the list would leave this default without an entry.
    o.AddInt(8240, true, 5);
    o.AddStatic(53004, {0, 0, 240, 20}, kNone); // "Show part names:"
    o.AddComboBox({47215, 47216, 47217, 47218, 47219, 47220}, {250, 0, 480, 200}, kMain, false);
    o.AddFrame(53010, {0, 55, 250, 155}); // "Measure numbers"
    o.AddBool(8241, true, true);
    o.AddCheckBox(53011, {0, 0, 230, 20}, kMain); // "Number first measure"
    o.AddInt(8242, true, 1);
    o.AddStatic(53012, {0, 24, 105, 44}, kNone); // "Starting number"
    // A field without the spin option, limited to 0 to 100; numbering may therefore start at 0.
    o.AddEdit({110, 24, 170, 44}, kMain, 0, 0, 100);
    o.AddInt(8243, true, 2);
    o.AddStatic(53016, {0, 48, 105, 68}, kNone); // "Appearance"
    o.AddComboBox({47205, 47221, 47222}, {110, 48, 230, 248}, kMain, false);
    // The right half starts at 255, where the left frames end at 250. Its controls reach to 225
    // inside the frame, which is 480 on the page and so short of the edge at 500.
    o.AddFrame(53022, {255, 55, 500, 105}); // "Clefs"
    o.AddInt(8254, true, 0);
    o.AddStatic(53023, {0, 0, 105, 20}, kNone); // "Show clefs"
    o.AddComboBox({47223, 47224}, {110, 0, 225, 200}, kMain, false);
    o.AddFrame(54033, {0, 160, 250, 210}); // "Lyric"
    o.AddInt(8247, true, 0);
    o.AddStatic(54034, {0, 0, 105, 20}, kNone); // "Lyric Appearance"
    o.AddComboBox({47225, 47226}, {110, 0, 230, 200}, kMain, false);
    o.AddFrame(54037, {255, 160, 500, 210}); // "Cross-staff voicing"
    o.AddInt(8248, true, 0);
    o.AddStatic(54038, {0, 0, 105, 20}, kNone); // "Line style:"
    o.AddComboBox({47227, 47228}, {110, 0, 225, 200}, kMain, false);
    // Back to the full width, so its check boxes may again reach to 480.
    o.AddFrame(54053, {0, 270, 500, 365}); // "Editing"
    o.AddBool(8251, true, true);
    o.AddCheckBox(54054, {0, 0, 480, 20}, kMain); // "Minimize reformatting"
    o.AddBool(8252, true, true);
    o.AddCheckBox(54066, {0, 24, 480, 44}, kMain); // "Display Rhythmic Errors"
    o.AddBool(8253, true, true);
    o.AddCheckBox(54068, {0, 48, 480, 68}, kMain); // "Suggest Auto-tuplets"
    o.AddGroup(53001);                             // "Score symbols"
    o.AddFrame(54001, {0, 0, 250, 80});            // "Triplet"
    o.AddInt(8208, true, 0);
    o.AddStatic(55012, {0, 0, 105, 20}, kNone); // "Triplet Angle"
    o.AddComboBox({47229, 47230, 47231, 47205}, {110, 0, 230, 200}, kMain, false);
    o.AddBool(8209, true, false);
    o.AddCheckBox(55024, {0, 24, 230, 44}, kMain); // "Inside Bracket"
    o.AddFrame(54070, {0, 90, 250, 160});          // "Octavas"
    // The font is kept by its name and not by its place in the list, so the setting keeps its
    // meaning on a system with other fonts installed.
    o.AddString(8213, true, "Times New Roman", false);
    o.AddStatic(54011, {0, 0, 105, 20}, kNone); // "Font name:"
    o.AddComboBoxStrings(fontFamilies, {110, 0, 230, 200}, kMain, false);
    // A percentage, limited to 10 to 300, so the default of 100 leaves the size unchanged.
    o.AddInt(8214, true, 100);
    o.AddStatic(54015, {0, 24, 105, 44}, kNone); // "Size (in %)"
    o.AddEdit({110, 24, 170, 44}, kMain, 0, 10, 300);
    // On this page the right half starts at 260 and is 240 wide, so its controls end at 220 and
    // not at 225 as on the page before.
    o.AddFrame(54003, {260, 0, 500, 50}); // "Overlap mode"
    o.AddBool(8225, true, true);
    o.AddCheckBox(54004, {0, 0, 220, 20}, kMain); // "Overlap notes"
    o.AddFrame(54002, {260, 60, 500, 110});       // "Rehearsal marks"
    o.AddInt(8224, true, 0);
    o.AddStatic(55015, {0, 0, 105, 20}, kNone); // "Symbol type:"
    o.AddComboBox({47232, 47233}, {110, 0, 220, 200}, kMain, false);
    o.AddGroup(54019);                   // "Page numbers"
    // Narrower than the other full frames: labels end at 170 and the controls begin at 175.
    o.AddFrame(54019, {0, 0, 350, 140}); // "Page numbers"
    o.AddInt(8244, true, 2);
    o.AddStatic(54032, {0, 0, 170, 20}, kNone); // "Show:"
    o.AddComboBox({47234, 47235, 47205}, {175, 0, 330, 200}, kMain, false);
    o.AddInt(8245, true, 2);
    o.AddStatic(54029, {0, 24, 170, 44}, kNone); // "Horizontal position:"
    o.AddComboBox({47236, 47237, 47238, 47239, 47240}, {175, 24, 330, 224}, kMain, false);
    o.AddInt(8246, true, 1);
    o.AddStatic(54028, {0, 48, 170, 68}, kNone); // "Vertical position:"
    o.AddComboBox({47241, 47242}, {175, 48, 330, 248}, kMain, false);
    // The first page number can be 1 to 10000; unlike the first measure number it cannot be 0.
    o.AddInt(8300, true, 1);
    o.AddStatic(55025, {0, 72, 170, 92}, kNone); // "Set beginning page number:"
    o.AddEdit({175, 72, 255, 92}, kMain, 0, 1, 10000);
}

// The score window's menus (menu 129): shown in the main window's menu bar while a score window is active.
// The score view answers their commands. The Playback menu, answered by the document, is the MIDI window's
// too.
#include <QAction>
#include <QKeySequence>
#include <QMenu>

#include "app/DocumentMenus.h"
#include "app/MainFrame.h"
#include "app/ZudFrame.h"

namespace {

// Menu titles of the score window.
constexpr uint32_t kEditTitle = 47397;
// The title ids run on without a gap, 47397 for Edit to 47401 for Playback, in the same order in
// which CreateMenus returns the menus.
constexpr uint32_t kToolsTitle = 47398;
constexpr uint32_t kNotationTitle = 47399;
constexpr uint32_t kScoreTitle = 47400;
// Passed on as an argument, because CreatePlaybackMenu is shared and can't know which window's
// title it should carry.
constexpr uint32_t kPlaybackTitle = 47401;

// A submenu of a score-window menu, named "menu129<name>"; its items take their state as it opens.
QMenu* AddSubmenu(QMenu* menu, const char* title, const char* name) {
    // addMenu appends the submenu below whatever the parent holds at that moment and makes the
    // parent its owner. The place of the call among the item lists therefore decides where the
    // submenu stands.
    QMenu* submenu = menu->addMenu(QString::fromUtf8(title));
    // The first arg fills %1 with the menu number and the second fills %2, so "controllers" gives
    // "menu129controllers". Keep the short names distinct, since the object name is what tells one
    // submenu from another in a lookup.
    submenu->setObjectName(QString("menu%1%2").arg(CZudFrame::kMenuId).arg(name));
    return submenu;
}

} // namespace

// Each menu is built from top to bottom: a list of items, then the submenus that stand below it.
// In the texts, "&" marks the mnemonic letter and a tab starts the shortcut column. Qt only draws
// what follows the tab and binds no key from it. The frame and menu number go unchanged to every
// list, submenus included.
std::vector<QMenu*> CZudFrame::CreateMenus(CMainFrame& frame) const {
    QMenu* edit = NewDocumentMenu(kEditTitle);
    // Pairs of command id and text, in the order of the screen. A pair of 0 and null carries no
    // command and divides two groups.
    AddDocumentMenuItems(edit, frame, kMenuId,
                         {{57643, "&Undo\tCtrl+Z"},
                          {57644, "&Redo\tCtrl+Y"},
                          {0, nullptr},
                          {57635, "Cu&t\tCtrl+X"},
                          {57634, "&Copy\tCtrl+C"},
                          {57637, "&Paste\tCtrl+V"},
                          {57639, "Paste &Replace\tCtrl+R"},
                          {57632, "&Delete\tDel"},
                          {0, nullptr},
                          {57642, "Select &All\tCtrl+A"}});

    QMenu* tools = NewDocumentMenu(kToolsTitle);
    // The ids follow no numeric order here: 375 stands between 32855 and 32957. Moving a pair
    // changes only its place in the menu, while changing its number changes the command it stands
    // for.
    AddDocumentMenuItems(tools, frame, kMenuId,
                         {{32834, "&Insert"},
                          {32836, "Delete by &Group"},
                          {32855, "S&elect"},
                          {375, "&Zoom\tCtrl+Q"},
                          {32957, "Nudge mode"},
                          {33186, "&Properties"},
                          {33207, "&Hand"},
                          {0, nullptr},
                          {33159, "&Hidden Symbols"},
                          {63506, "Auto-Beaming"},
                          {63505, "Auto-Spacing"}});
    // The velocity and tempo controllers drawn over the staves.
    QMenu* controllers = AddSubmenu(tools, "Graphical &Controllers", "controllers");
    // "R&eset Tempo" takes its second letter because "&Reset Velocity" already uses R. The two
    // submenus added below use N and O, so the mnemonics of this menu stay distinct.
    AddDocumentMenuItems(controllers, frame, kMenuId,
                         {{32988, "&Velocity"},
                          {32989, "&Tempo"},
                          {0, nullptr},
                          {32980, "Invisible"},
                          {32981, "Background"},
                          {32982, "Filled View"},
                          {32983, "Line View"},
                          {0, nullptr},
                          {32991, "&Reset Velocity"},
                          {32992, "R&eset Tempo"}});
    // Hangs under the controllers submenu and not under Tools, one level deeper, and comes after
    // its items so that it stands below "Reset Tempo".
    QMenu* velocity = AddSubmenu(controllers, "&Normalize Velocity", "normalizeVelocity");
    // These texts are the same as in the tempo submenu, so only the id tells the two apart: "60%"
    // is 33142 here and 33146 there. The ids rise by one for each step of 20%.
    AddDocumentMenuItems(velocity, frame, kMenuId,
                         {{33140, "&20%"}, {33141, "&40%"}, {33142, "&60%"}, {33143, "&80%"}});
    QMenu* tempo = AddSubmenu(controllers, "N&ormalize Tempo", "normalizeTempo");
    AddDocumentMenuItems(tempo, frame, kMenuId,
                         {{33144, "&20%"}, {33145, "&40%"}, {33146, "&60%"}, {33147, "&80%"}});

    QMenu* notation = NewDocumentMenu(kNotationTitle);
    // The text after a tab need not be a key: "Right Click" is a mouse hint, and most of the
    // others here are single letters without Ctrl. Code that reads this column as a key sequence
    // would have to allow for that.
    AddDocumentMenuItems(notation, frame, kMenuId,
                         {{32776, "&Beam Notes\tB"},
                          {32837, "&Flip Stem\tS"},
                          {32936, "Split Voices\tH"},
                          {32901, "&Vertical Alignment\tY"},
                          {63502, "&Swap Stems\tL"},
                          {63547, "Change Half-beam Direction\tF"},
                          {32900, "&Delete Selected Articulations\tG"},
                          {32892, "Restore Defa&ult Voices\tCtrl+U"},
                          {0, nullptr},
                          {63546, "Apply auto beaming"},
                          {63545, "Apply auto spacing"},
                          {63594, "Align to bottom"},
                          {0, nullptr},
                          {32808, "&Next Page"},
                          {32807, "&Previous Page"},
                          {0, nullptr},
                          {32821, "Score Properties...\tRight Click"},
                          {35024, "Document Preferences"},
                          {0, nullptr},
                          {63591, "Measure Numbers"},
                          {32918, "Active Staff"},
                          {32960, "Error Measures"},
                          {32770, "Play as written"}});
    // How the score is shown.
    QMenu* layout = AddSubmenu(notation, "Page &Layout", "pageLayout");
    // Listed as 904, 905, 903, 902, so an item's row can't be worked out from its id or the other
    // way round.
    AddDocumentMenuItems(layout, frame, kMenuId,
                         {{904, "Horizontal"}, {905, "Vertical"}, {903, "Facing"}, {902, "Long View"}});
    QMenu* chords = AddSubmenu(notation, "C&hord Diagrams", "chordDiagrams");
    // The three choices aren't a closed range of ids: 63594, between the second and the third, is
    // "Align to bottom" in the Notation menu itself. A test from 63592 to 63595 would catch that
    // command too.
    AddDocumentMenuItems(
        chords, frame, kMenuId,
        {{63592, "Show chord name and frets"}, {63593, "Show chord name only"}, {63595, "None"}});
    QMenu* names = AddSubmenu(notation, "Part &Names", "partNames");
    // Here the ids do run on, 63580 to 63585, in the order of the rows.
    AddDocumentMenuItems(names, frame, kMenuId,
                         {{63580, "Part Names and Abbreviations"},
                          {63581, "Part Names Only"},
                          {63582, "Part Abbreviations Only"},
                          {63583, "Part Numbers"},
                          {63584, "Do Not Show"},
                          {63585, "1st System Abbreviations"}});
    QMenu* colours = AddSubmenu(notation, "Voice &Colors", "voiceColors");
    AddDocumentMenuItems(colours, frame, kMenuId,
                         {{115, "Black Voices"}, {116, "Color by Voice"}, {117, "Color by Part"}});
    // The score as a whole: its header, format, signatures, pages, bracketing, parts and navigation.
    QMenu* score = NewDocumentMenu(kScoreTitle);
    // The list breaks off after the drum items because the Bracketing submenu has to come next.
    // The rest of the menu follows in a second call.
    AddDocumentMenuItems(score, frame, kMenuId,
                         {{32888, "Score &Header..."},
                          {32889, "Default &Tempo..."},
                          {32947, "&Format Score"},
                          {32853, "&Unify Signatures\tU"},
                          {32851, "&Transpose\tCtrl+T"},
                          {906, "Add empty pages..."},
                          {0, nullptr},
                          {32819, "&System Manager...\tCtrl+M"},
                          {32939, "Part &Linking...\tCtrl+L"},
                          {35025, "Staff Spacing..."},
                          {32816, "&Instrument Templates...\tCtrl+F"},
                          {33212, "Te&xt Styles..."},
                          {35027, "Staff Properties"},
                          {22446, "Percussion Map..."},
                          {33174, "Automatic Drum Track..."},
                          {22466, "Generate Drum Pattern"}});
    QMenu* bracketing = AddSubmenu(score, "&Bracketing", "bracketing");
    AddDocumentMenuItems(bracketing, frame, kMenuId,
                         {{32951, "&None"}, {32952, "&Brace"}, {32953, "&Grand Staff"}});
    // Appends to the same Score menu, below Bracketing. The leading pair of 0 and null closes the
    // group that the submenu ends.
    AddDocumentMenuItems(score, frame, kMenuId,
                         {{0, nullptr},
                          {32828, "Insert part above"},
                          {32829, "Insert part below"},
                          {32831, "Remove part"},
                          {0, nullptr},
                          {32876, "&Go To...\tCtrl+G"},
                          {32815, "Image &Information..."}});
    // Playback comes last and is filled by the shared function, which gets this window's menu
    // number and title id. The submenus aren't in the list, since they are reached through their
    // parents.
    return {edit, tools, notation, score, CreatePlaybackMenu(frame, kMenuId, kPlaybackTitle)};
}

// A free function rather than a member of CZudFrame, so that another window can use it: the menu
// number and the title come in as parameters, and kMenuId must not be used inside.
QMenu* CreatePlaybackMenu(CMainFrame& frame, uint32_t menuId, uint32_t titleId) {
    // The transport, recording and its options, then how the document's sequence plays: the styles over the
    // whole score. Then the MIDI views of the document; the piano roll and the event list are not in this
    // program. Last the jukebox, which plays files of its own.
    QMenu* playback = NewDocumentMenu(titleId);
    // "(Spacebar)" and "Comma (,)" are wording for the reader and not key names, which is why the
    // loop below sets these two keys itself.
    AddDocumentMenuItems(playback, frame, menuId,
                         {{32869, "Play-Pause\t(Spacebar)"},
                          {32870, "Stop"},
                          {32871, "Rewind\tComma (,)"},
                          {32881, "Set Play &Range..."},
                          {32872, "Playback Console...\tCtrl+9"},
                          {0, nullptr},
                          {33176, "Record New Track"},
                          {32883, "Record Virtual Drum Kit"},
                          {22459, "Step Time Recording"},
                          {0, nullptr},
                          {22450, "External timer"},
                          {22451, "Synchro start"},
                          {22453, "Metronome"},
                          {22474, "Metronome Settings..."},
                          {0, nullptr},
                          {32794, "S&wing"},
                          {32800, "Ra&ndomizer"},
                          {0, nullptr},
                          {33133, "&Overview"},
                          {33131, "Piano Roll View"},
                          {33132, "Event List View"},
                          {22411, "MIDI &Views...\tCtrl+I"},
                          {0, nullptr},
                          {22445, "Jukebox..."}});
    // The space bar and the comma are the transport's keys, named in the items' texts; the score view keeps
    // them while text is typed in place.
    for (QAction* action : playback->actions()) {
        // The loop must run after the items are added. It finds them by the command id kept in the
        // action's data, so a new order or wording does no harm, but an id changed in the list
        // must be changed here too or the key is silently lost. An action without data reads as 0
        // and matches neither.
        if (action->data().toUInt() == 32869)
            action->setShortcut(QKeySequence(Qt::Key_Space));
        else if (action->data().toUInt() == 32871)
            action->setShortcut(QKeySequence(Qt::Key_Comma));
    }
    return playback;
}

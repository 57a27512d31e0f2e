#pragma once

#include <cstdint>
#include <initializer_list>

class CMainFrame;
class QMenu;
class QWidget;

// Building blocks of a document window's menus. Every item runs its command along the main window's command
// route, which also decides its enabling and check mark before the menu opens.

// One item: its command and its text, with the key after a tab; command 0 is a separator.
struct SMenuItem {
    uint32_t id;
    const char* text;
};

// A menu titled by a string of the string table, named "menu<title id>".
QMenu* NewDocumentMenu(uint32_t titleId, QWidget* parent = nullptr);

// Adds the items to the menu, each named "menu<menu id>command<id>". A key with a modifier, or one that types
// no character (Del, F2), becomes the item's shortcut. A plain letter, or a text that names no key ("Right
// Click"), is only shown beside the item: typing it is the view's own key handling.
void AddDocumentMenuItems(QMenu* menu, CMainFrame& frame, uint32_t menuId,
                          std::initializer_list<SMenuItem> items);

// The Playback menu of the document windows (ZudMenu.cpp): the transport, recording and its options, the
// playback styles and the MIDI views. The score window and the MIDI window show the same commands, each
// under its own menu id and title.
QMenu* CreatePlaybackMenu(CMainFrame& frame, uint32_t menuId, uint32_t titleId);

// The score window's menus (menu 129): shown in the main window's menu bar while a score window is active.
// The score view answers their commands.
#include <QMenu>

#include "app/DocumentMenus.h"
#include "app/MainFrame.h"
#include "app/ZudFrame.h"

namespace {

// Menu titles of the score window.
constexpr uint32_t kEditTitle = 47397;
constexpr uint32_t kToolsTitle = 47398;
constexpr uint32_t kNotationTitle = 47399;

} // namespace

std::vector<QMenu*> CZudFrame::CreateMenus(CMainFrame& frame) const {
    QMenu* edit = NewDocumentMenu(kEditTitle);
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
    AddDocumentMenuItems(tools, frame, kMenuId,
                         {{32834, "&Insert"},
                          {32836, "Delete by &Group"},
                          {32855, "S&elect"},
                          {375, "&Zoom\tCtrl+Q"},
                          {32957, "Nudge mode"},
                          {33186, "&Properties"},
                          {33207, "&Hand"}});

    QMenu* notation = NewDocumentMenu(kNotationTitle);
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
                          {35024, "Document Preferences"}});
    return {edit, tools, notation};
}

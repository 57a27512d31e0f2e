// The image editor's menus (menu 130): shown in the main window's menu bar while an image window is active.
// Each item runs its command along the main window's command route, which also decides its enabling and
// check mark before the menu opens.
#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <string>

#include "app/DocumentMenus.h"
#include "app/MainFrame.h"
#include "platform/StringTable.h"
#include "ui/image/ImageView.h"

namespace {

// Menu titles of the image editor.
constexpr uint32_t kEditTitle = 47391;
constexpr uint32_t kPageTitle = 47392;
constexpr uint32_t kImageTitle = 47393;
constexpr uint32_t kRotateTitle = 47394;
constexpr uint32_t kToolsTitle = 47395;
constexpr uint32_t kZoomTitle = 47396;

} // namespace

// Builds the five menus afresh on each call and returns them in the order Edit, Page, Image,
// Tools, Zoom. An item pairs a command number with its text, with a tab before the shortcut; {0,
// nullptr} stands between groups.
std::vector<QMenu*> CImageFrame::CreateMenus(CMainFrame& frame) const {
    QMenu* edit = NewDocumentMenu(kEditTitle);
    AddDocumentMenuItems(edit, frame, CImageFrame::kMenuId,
                         {{57643, "&Undo\tCtrl+Z"},
                          {57644, "&Redo\tCtrl+Y"},
                          {0, nullptr},
                          {57635, "Cu&t\tCtrl+X"},
                          {57634, "&Copy\tCtrl+C"},
                          {57637, "&Paste\tCtrl+V"},
                          {57632, "&Delete\tDel"},
                          {0, nullptr},
                          {57642, "Select &All"}});

    QMenu* page = NewDocumentMenu(kPageTitle);
    AddDocumentMenuItems(page, frame, CImageFrame::kMenuId,
                         {{32808, "&Next Page"},
                          {32807, "&Previous Page"},
                          {0, nullptr},
                          {365, "Delete Pa&ge"},
                          {0, nullptr},
                          {57607, "&Print...\tCtrl+P"},
                          {34106, "Save as PDF"}});

    QMenu* image = NewDocumentMenu(kImageTitle);
    AddDocumentMenuItems(image, frame, CImageFrame::kMenuId, {{32805, "&Crop"}, {32771, "&Invert"}});
    // Rotate is a submenu owned by the Image menu, so it is not in the returned list. addMenu
    // appends it at this point, which is why the Image items are added in two calls: Crop and
    // Invert above it, Convert To B/W and the rest below.
    QMenu* rotate = image->addMenu(QString::fromStdString(LoadString(kRotateTitle)));
    rotate->setObjectName(QString("menu%1").arg(kRotateTitle));
    AddDocumentMenuItems(rotate, frame, CImageFrame::kMenuId,
                         {{141, "&Any..."}, {142, "&Left"}, {143, "&Right"}});
    AddDocumentMenuItems(image, frame, CImageFrame::kMenuId,
                         {{34107, "Convert To B/W"},
                          {0, nullptr},
                          {32815, "Image &Information..."},
                          {0, nullptr},
                          {32863, "&Recognize..."}});

    QMenu* tools = NewDocumentMenu(kToolsTitle);
    AddDocumentMenuItems(tools, frame, CImageFrame::kMenuId,
                         {{371, "&Selection"},
                          {372, "&Line"},
                          {373, "&Brush"},
                          {374, "&Deskew"},
                          {0, nullptr},
                          {32798, "&Black"},
                          {32802, "&White"},
                          {0, nullptr},
                          {32801, "&Opaque"},
                          {32797, "&Transparent"}});

    QMenu* zoom = NewDocumentMenu(kZoomTitle);
    // Zoom level i has command 40270 + i, so the twelve levels take 40270 to 40281. The label
    // comes from the view's own table: an entry of 100 would read "100%".
    for (uint32_t i = 0; i < 12; ++i) {
        const std::string text = std::to_string(CImageView::kZoomPercent[i]) + "%";
        auto* action = new QAction(QString::fromStdString(text), zoom);
        action->setData(uint(40270 + i));
        action->setObjectName(QString("menu130command%1").arg(40270 + i));
        const uint32_t command = 40270 + i;
        // The lambda keeps its own copy of the number, since it outlives the loop pass. Naming
        // frame as the receiver ends the connection when the frame is destroyed, so the captured
        // reference is not used after that.
        QObject::connect(action, &QAction::triggered, &frame,
                         [&frame, command] { frame.RouteCommand(command); });
        // zoom is the action's parent and deletes it; addAction alone would not take ownership.
        zoom->addAction(action);
    }
    return {edit, page, image, tools, zoom};
}

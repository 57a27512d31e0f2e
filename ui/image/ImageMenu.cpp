// The image editor's menus (menu 130): shown in the main window's menu bar while an image window is active.
// Each item runs its command along the main window's command route, which also decides its enabling and
// check mark before the menu opens.
#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <initializer_list>
#include <string>
#include <utility>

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

// One item: its command and its text (a tab before the shortcut); command 0 is a separator.
using Item = std::pair<uint32_t, const char*>;

void AddItems(QMenu* menu, CMainFrame& frame, std::initializer_list<Item> items) {
    for (const auto& [id, text] : items) {
        if (id == 0) {
            menu->addSeparator();
            continue;
        }
        const QString label = QString::fromUtf8(text);
        const qsizetype tab = label.indexOf('\t');
        auto* action = new QAction(tab < 0 ? label : label.left(tab), menu);
        if (tab >= 0)
            action->setShortcut(QKeySequence(label.mid(tab + 1)));
        action->setData(uint(id));
        action->setObjectName(QString("menu130command%1").arg(id));
        const uint32_t command = id;
        QObject::connect(action, &QAction::triggered, &frame,
                         [&frame, command] { frame.RouteCommand(command); });
        menu->addAction(action);
    }
}

QMenu* NewMenu(uint32_t titleId) {
    auto* menu = new QMenu(QString::fromStdString(LoadString(titleId)));
    menu->setObjectName(QString("menu%1").arg(titleId));
    return menu;
}

} // namespace

std::vector<QMenu*> CImageFrame::CreateMenus(CMainFrame& frame) const {
    QMenu* edit = NewMenu(kEditTitle);
    AddItems(edit, frame, {{57643, "&Undo\tCtrl+Z"}, {57644, "&Redo\tCtrl+Y"}});

    QMenu* page = NewMenu(kPageTitle);
    AddItems(page, frame,
             {{32808, "&Next Page"},
              {32807, "&Previous Page"},
              {0, nullptr},
              {365, "Delete Pa&ge"},
              {0, nullptr},
              {57607, "&Print...\tCtrl+P"},
              {34106, "Save as PDF"}});

    QMenu* image = NewMenu(kImageTitle);
    AddItems(image, frame, {{32771, "&Invert"}});
    QMenu* rotate = image->addMenu(QString::fromStdString(LoadString(kRotateTitle)));
    rotate->setObjectName(QString("menu%1").arg(kRotateTitle));
    AddItems(rotate, frame, {{141, "&Any..."}, {142, "&Left"}, {143, "&Right"}});
    AddItems(image, frame,
             {{34107, "Convert To B/W"},
              {0, nullptr},
              {32815, "Image &Information..."},
              {0, nullptr},
              {32863, "&Recognize..."}});

    QMenu* tools = NewMenu(kToolsTitle);
    AddItems(tools, frame,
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

    QMenu* zoom = NewMenu(kZoomTitle);
    for (uint32_t i = 0; i < 12; ++i) {
        const std::string text = std::to_string(CImageView::kZoomPercent[i]) + "%";
        auto* action = new QAction(QString::fromStdString(text), zoom);
        action->setData(uint(40270 + i));
        action->setObjectName(QString("menu130command%1").arg(40270 + i));
        const uint32_t command = 40270 + i;
        QObject::connect(action, &QAction::triggered, &frame,
                         [&frame, command] { frame.RouteCommand(command); });
        zoom->addAction(action);
    }
    return {edit, page, image, tools, zoom};
}

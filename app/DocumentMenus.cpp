/*
 * Builds document menus from item lists, with actions that send their command id to the main
 * frame. Object names are made from the numeric ids, so a menu or action can be found by them.
 */
#include "app/DocumentMenus.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>

#include "app/MainFrame.h"
#include "platform/StringTable.h"

namespace {

// True when the key text names one key that types no text by itself.
bool IsShortcutKey(const QString& keyText) {
    const QKeySequence sequence(keyText, QKeySequence::PortableText);
    if (sequence.count() != 1 || sequence[0].key() == Qt::Key_unknown)
        return false;
    if (sequence[0].keyboardModifiers() != Qt::NoModifier)
        return true;
    const QString typed = QKeySequence(sequence[0].key()).toString(QKeySequence::PortableText);
    // Judges a bare key by the length of its name: "F5" has two characters and passes, "A" has one
    // and fails.
    return typed.size() != 1;
}

} // namespace

QMenu* NewDocumentMenu(uint32_t titleId, QWidget* parent) {
    auto* menu = new QMenu(QString::fromStdString(LoadString(titleId)), parent);
    menu->setObjectName(QString("menu%1").arg(titleId));
    return menu;
}

void AddDocumentMenuItems(QMenu* menu, CMainFrame& frame, uint32_t menuId,
                          std::initializer_list<SMenuItem> items) {
    for (const SMenuItem& item : items) {
        if (item.id == 0) {
            menu->addSeparator();
            continue;
        }
        const QString label = QString::fromUtf8(item.text);
        const qsizetype tab = label.indexOf('\t');
        // Text after the tab that is no usable shortcut stays in the label, where Qt shows it in
        // the shortcut column without binding it.
        const bool bound = tab >= 0 && IsShortcutKey(label.mid(tab + 1));
        auto* action = new QAction(bound ? label.left(tab) : label, menu);
        if (bound)
            action->setShortcut(QKeySequence(label.mid(tab + 1), QKeySequence::PortableText));
        action->setData(uint(item.id));
        action->setObjectName(QString("menu%1command%2").arg(menuId).arg(item.id));
        const uint32_t command = item.id;
        // The id is captured by value because item ends with the loop; with the frame as context,
        // the connection ends when the frame is destroyed.
        QObject::connect(action, &QAction::triggered, &frame,
                         [&frame, command] { frame.RouteCommand(command); });
        menu->addAction(action);
    }
}

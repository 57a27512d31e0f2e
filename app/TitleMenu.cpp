/*
 * Keeps one disabled, bold action at the head of the menu, made on the first AddTitle and only
 * given new text after that; GetTitle undoes the ampersand doubling.
 */
#include "app/TitleMenu.h"

#include <QAction>
#include <QFont>

CTitleMenu::CTitleMenu(QWidget* parent) : QMenu(parent) {}

void CTitleMenu::AddTitle(const QString& title) {
    if (m_title == nullptr) {
        m_title = new QAction(this);
        m_title->setObjectName("menuTitle");
        QFont bold = font();
        bold.setBold(true);
        m_title->setFont(bold);
        m_title->setEnabled(false);
        // With a null first action, insertAction appends.
        QAction* first = actions().isEmpty() ? nullptr : actions().first();
        insertAction(first, m_title);
    }
    // An ampersand of the title shows as itself.
    m_title->setText(QString(title).replace('&', "&&"));
}

QString CTitleMenu::GetTitle() const {
    return m_title != nullptr ? m_title->text().replace("&&", "&") : QString();
}

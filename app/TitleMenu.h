#pragma once

#include <QMenu>
#include <QString>

class QAction;

// A popup menu headed by its title: the first item is the title in bold, disabled, so it can never be
// chosen. Context menus use it to say what they act on.
class CTitleMenu : public QMenu {
    Q_OBJECT
public:
    explicit CTitleMenu(QWidget* parent = nullptr);

    // Puts the title at the top (replacing an earlier title).
    void AddTitle(const QString& title);
    QString GetTitle() const;
    // The title's item; null before AddTitle.
    QAction* GetTitleAction() const { return m_title; }

private:
    QAction* m_title = nullptr;
};

/*
 * Builds a row of label panes from one table and turns mouse events on them into commands for the
 * main window. The labels' events reach the bar through its event filter, which finds the pane and
 * passes on the move or click. Each picture button has a display state and a separate disabled
 * flag; Refresh combines these with the paging mode and reloads the pictures. Code that changes a
 * flag, a hover state or the mode therefore has to be followed by Refresh before the change shows.
 */
#include "app/QLStatusBar.h"

#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <algorithm>

#include "app/CommandIcon.h"
#include "app/MainFrame.h"
#include "app/Quillora4App.h"
#include "platform/MessageBox.h"
#include "platform/StringTable.h"

namespace {

struct SPaneSpec {
    uint32_t indicator;
    const char* sizingText; // null for the message pane and the picture buttons
    uint32_t toolTipId;     // picture buttons only
};

// The row index is the pane number, so rows cannot be reordered alone: rows 4 to 8 must stay the
// picture buttons, row 4 + b for button b.
constexpr SPaneSpec kPanes[CQLStatusBar::kPaneCount] = {
    {0, nullptr, 0},
    {CQLStatusBar::kPagePane, "Page 00 / 00", 0},
    {CQLStatusBar::kPositionPane, "0000,0000 inches", 0},
    {CQLStatusBar::kPageSizePane, "Recognized page (0000\u00d70000 inches)", 0},
    {360, nullptr, 63519},
    {361, nullptr, 63521},
    {362, nullptr, 63522},
    {363, nullptr, 63520},
    {364, nullptr, 63523},
    {CQLStatusBar::kZoomPane, "100%", 0},
};

// The command each picture button posts, by button: add pages, then the paging modes.
constexpr uint32_t kButtonCommands[CQLStatusBar::kButtonCount] = {906, 904, 905, 903, 902};

// Room around a text pane's sizing text.
constexpr int kTextPanePadding = 8;

// A text pane: as wide as its sizing text (or its text, when longer) while the window has room, and cut off
// rather than holding the main window wide when it has not.
class CStatusPane : public QLabel {
public:
    CStatusPane(const char* sizingText, QWidget* parent)
        : QLabel(parent), m_sizingText(QString::fromUtf8(sizingText != nullptr ? sizingText : "")) {}
    QSize sizeHint() const override {
        const QSize hint = QLabel::sizeHint();
        const int sizing = fontMetrics().horizontalAdvance(m_sizingText) + kTextPanePadding;
        return QSize(std::max(hint.width(), sizing), hint.height());
    }
    QSize minimumSizeHint() const override { return QSize(0, QLabel::minimumSizeHint().height()); }

private:
    QString m_sizingText;
};

} // namespace

CQLStatusBar::CQLStatusBar(CMainFrame* owner) : QStatusBar(owner), m_owner(owner) {
    setObjectName("statusBar");
    setSizeGripEnabled(false);
    // Both arrays start as disabled, since zeroed ones would mean normal and enabled; the buttons
    // wait for SetButtonsEnabled.
    m_states.fill(ButtonDisabled);
    m_disabled.fill(true);
    for (int pane = 0; pane < kPaneCount; ++pane) {
        const SPaneSpec& spec = kPanes[pane];
        auto* label = new CStatusPane(spec.sizingText, this);
        label->setObjectName(QString("pane%1").arg(pane));
        // Without tracking, moves would arrive only while a mouse button is held, and hovering
        // would not show.
        label->setMouseTracking(true);
        label->installEventFilter(this);
        if (pane == 0) {
            // The stretch factor gives the message pane the width the permanent panes leave over.
            addWidget(label, 1);
        } else {
            if (pane >= kFirstButtonPane && pane < kFirstButtonPane + kButtonCount) {
                label->setFixedSize(kButtonWidth, kButtonHeight);
            } else {
                label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            }
            addPermanentWidget(label);
        }
        m_panes[size_t(pane)] = label;
    }
    setMouseTracking(true);
}

void CQLStatusBar::InitPanes() {
    Refresh();
    for (int b = 0; b < kButtonCount; ++b) {
        QLabel* pane = m_panes[size_t(kFirstButtonPane + b)];
        pane->setFrameStyle(QFrame::NoFrame);
        pane->setToolTip(QString::fromStdString(LoadString(kPanes[kFirstButtonPane + b].toolTipId)));
    }
    setMinimumHeight(kMinimumHeight);
}

void CQLStatusBar::SetButtonsEnabled(const std::array<bool, kButtonCount>& enabled) {
    for (int b = 0; b < kButtonCount; ++b)
        m_disabled[size_t(b)] = !enabled[size_t(b)];
    Refresh();
}

// The tests run in rising priority: hover survives unless the button is current, and disabled
// beats both. In paging mode 1, button 2 becomes current, or disabled if its flag is set.
void CQLStatusBar::Refresh() {
    for (int b = 0; b < kButtonCount; ++b) {
        int& state = m_states[size_t(b)];
        // A button enabled again must leave the disabled state here, as no later step would take
        // it out.
        if (state == ButtonDisabled && !m_disabled[size_t(b)])
            state = ButtonNormal;
        // Buttons 1 to 4 stand for the paging modes 0 to 3; button 0 adds pages and is never current.
        if (b > 0 && m_pagingMode == b - 1)
            state = ButtonCurrent;
        else if (state == ButtonCurrent)
            state = ButtonNormal;
        if (m_disabled[size_t(b)])
            state = ButtonDisabled;
        m_panes[size_t(kFirstButtonPane + b)]->setPixmap(
            ResourcePicture("paging-" + std::to_string(GetButtonPicture(b)), kButtonWidth, kButtonHeight));
    }
}

int CQLStatusBar::GetButtonState(int button) const {
    return button >= 0 && button < kButtonCount ? m_states[size_t(button)] : ButtonDisabled;
}

uint32_t CQLStatusBar::GetButtonPicture(int button) const {
    if (button < 0 || button >= kButtonCount)
        return 0;
    // Four consecutive pictures per button: button 2 when current (state 2) gives 40900 + 8 + 2 =
    // 40910.
    return kFirstButtonPicture + uint32_t(4 * button + m_states[size_t(button)]);
}

void CQLStatusBar::SetPaneText(int pane, const std::string& text) {
    // Setting text on a QLabel would replace the pixmap of a picture pane.
    if (pane < 0 || pane >= kPaneCount ||
        (pane >= kFirstButtonPane && pane < kFirstButtonPane + kButtonCount))
        return;
    m_panes[size_t(pane)]->setText(QString::fromStdString(text));
}

std::string CQLStatusBar::GetPaneText(int pane) const {
    if (pane < 0 || pane >= kPaneCount)
        return {};
    return m_panes[size_t(pane)]->text().toStdString();
}

QLabel* CQLStatusBar::GetPane(int pane) const {
    return pane >= 0 && pane < kPaneCount ? m_panes[size_t(pane)] : nullptr;
}

uint32_t CQLStatusBar::GetPaneIndicator(int pane) {
    return pane >= 0 && pane < kPaneCount ? kPanes[pane].indicator : 0;
}

int CQLStatusBar::FindPane(const QObject* widget) const {
    for (int pane = 0; pane < kPaneCount; ++pane)
        if (m_panes[size_t(pane)] == widget)
            return pane;
    return -1;
}

bool CQLStatusBar::eventFilter(QObject* watched, QEvent* event) {
    const int pane = FindPane(watched);
    if (pane < 0)
        return QStatusBar::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A disabled pane takes no clicks.
        if (mouse->button() == Qt::LeftButton && m_panes[size_t(pane)]->isEnabled()) {
            OnPaneClicked(pane, mouse->globalPosition().toPoint());
            // The press is consumed here and does not reach the label.
            return true;
        }
    } else if (event->type() == QEvent::MouseMove) {
        OnPointerOverPane(pane);
    }
    return QStatusBar::eventFilter(watched, event);
}

void CQLStatusBar::OnPointerOverPane(int pane) {
    for (int b = 0; b < kButtonCount; ++b) {
        int& state = m_states[size_t(b)];
        if (m_disabled[size_t(b)])
            continue;
        // This overwrites the current state too; the Refresh below restores it from the paging
        // mode, so the current button does not show hover.
        state = pane == kFirstButtonPane + b ? ButtonHover : ButtonNormal;
    }
    Refresh();
}

void CQLStatusBar::leaveEvent(QEvent* event) {
    // Moves stop once the pointer has left the bar, so the last hovered button is reset here.
    for (int& state : m_states)
        if (state == ButtonHover)
            state = ButtonNormal;
    Refresh();
    QStatusBar::leaveEvent(event);
}

void CQLStatusBar::OnPaneClicked(int pane, const QPoint& globalPoint) {
    if (m_owner == nullptr)
        return;
    // The message pane's indicator is 0, which matches no branch, so clicking it does nothing.
    const uint32_t indicator = kPanes[pane].indicator;
    if (indicator == kPagePane || indicator == kPositionPane) {
        // The Go To dialog reads which pane asked for it from the application's mode flags.
        if (CQuillora4App* app = CQuillora4App::GetApp()) {
            // 0x300 contains the bit of 0x200, so the earlier choice is cleared before the new one
            // is set.
            app->ClearModeFlag(CQuillora4App::ModeGoToPane);
            app->SetModeFlag(indicator == kPagePane ? 0x200 : 0x300);
        }
        m_owner->PostCommand(kGoToCommand);
    } else if (indicator == kPageSizePane) {
        // Page set-up where a window can run it (a score window), else the image's information.
        CCmdUI ui;
        if (m_owner->RouteUpdate(kPageSetupCommand, ui) && ui.enabled)
            m_owner->RouteCommand(kPageSetupCommand);
        else
            m_owner->PostCommand(kImageInfoCommand);
    } else if (pane >= kFirstButtonPane && pane < kFirstButtonPane + kButtonCount) {
        const int button = pane - kFirstButtonPane;
        // SetButtonsEnabled records a disabled button only in m_disabled and leaves its label
        // enabled, so the event filter lets the click through and it is stopped here. Pane 6, for
        // example, is button 2 and posts command 905.
        if (!m_disabled[size_t(button)])
            m_owner->PostCommand(kButtonCommands[button]);
    } else if (indicator == kZoomPane) {
        PopZoomMenu(globalPoint);
    }
}

void CQLStatusBar::PopZoomMenu(const QPoint& globalPoint) {
    // The zoom steps are the image window's pop-up that holds the first step.
    QMenu* steps = nullptr;
    // Menus are searched until one holds an action whose data is the first zoom step, 40270; the
    // remaining menus are then skipped.
    for (QMenu* menu : m_owner->GetDocumentMenus(kImageMenuId)) {
        for (QAction* action : menu->actions())
            if (action->data().toUInt() == kFirstZoomStep)
                steps = menu;
        if (steps != nullptr)
            break;
    }
    if (steps == nullptr) {
        // No menu holds the zoom steps, so the user gets a message instead of a pop-up.
        MessageBoxId(114, 0, MessageBoxStyle::IconExclamation);
        return;
    }
    // Opening the menu asks the command route for each step's state first.
    steps->popup(globalPoint);
}

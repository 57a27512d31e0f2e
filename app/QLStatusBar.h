#pragma once

#include <QStatusBar>
#include <array>
#include <cstdint>
#include <string>

class CMainFrame;
class QLabel;

// The main window's status bar: the message pane, the page, pointer position and page size panes, five
// picture buttons that choose how the score's pages are laid out on screen, and the zoom pane. Clicks on the
// panes post the matching commands to the main frame; the zoom pane pops the image window's zoom steps.
class CQLStatusBar : public QStatusBar {
    Q_OBJECT
public:
    static constexpr int kPaneCount = 10;
    static constexpr int kButtonCount = 5;
    static constexpr int kFirstButtonPane = 4;
    // The picture of button b in state s is resource kFirstButtonPicture + 4 * b + s.
    static constexpr uint32_t kFirstButtonPicture = 40900;
    static constexpr int kButtonWidth = 30, kButtonHeight = 20, kMinimumHeight = 22;
    enum EButtonState { ButtonNormal = 0, ButtonHover = 1, ButtonCurrent = 2, ButtonDisabled = 3 };
    // Paging modes: 0 horizontal, 1 vertical, 2 facing pages, 3 long view; kNoPagingMode none.
    static constexpr int kNoPagingMode = 5;
    // Indicator ids of the panes.
    static constexpr uint32_t kPagePane = 22, kPositionPane = 40000, kPageSizePane = 18, kZoomPane = 16;
    static constexpr uint32_t kFirstButtonIndicator = 360;
    // Commands the clicks post or send.
    static constexpr uint32_t kGoToCommand = 32876, kPageSetupCommand = 32818, kImageInfoCommand = 32815;
    static constexpr uint32_t kImageMenuId = 130, kFirstZoomStep = 40270;

    explicit CQLStatusBar(CMainFrame* owner);

    // Shows the button pictures, takes the borders off the picture panes, sets their tool tips and the bar's
    // minimum height. Run once after creation.
    void InitPanes();
    // A button whose flag is false becomes disabled, one whose flag is true enabled; then Refresh.
    void SetButtonsEnabled(const std::array<bool, kButtonCount>& enabled);
    // The paging mode; the caller refreshes.
    void SetPagingMode(int mode) { m_pagingMode = mode; }
    int GetPagingMode() const { return m_pagingMode; }
    // Puts each button in the state its flags and the paging mode give, and shows its picture.
    void Refresh();
    int GetButtonState(int button) const;
    // The resource number of the picture a button shows now (0 for no such button).
    uint32_t GetButtonPicture(int button) const;

    // Pane 0 is the message pane; a pane outside 0..9 is ignored and reads empty. The picture panes take no
    // text.
    void SetPaneText(int pane, const std::string& text);
    std::string GetPaneText(int pane) const;
    QLabel* GetPane(int pane) const;
    static uint32_t GetPaneIndicator(int pane);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    int FindPane(const QObject* widget) const;
    void OnPaneClicked(int pane, const QPoint& globalPoint);
    void OnPointerOverPane(int pane);
    void PopZoomMenu(const QPoint& globalPoint);

    CMainFrame* m_owner;
    std::array<QLabel*, kPaneCount> m_panes{};
    std::array<int, kButtonCount> m_states{};
    std::array<bool, kButtonCount> m_disabled{};
    int m_pagingMode = kNoPagingMode;
};

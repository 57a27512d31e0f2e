#pragma once

#include <QBasicTimer>
#include <QPixmap>
#include <QRect>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "app/CmdTarget.h"

class CQLToolBox;
class CQLToolBoxBtn;

// A small owner-drawn control kit: a tool box lays out a grid of controls (image buttons that may open
// fly-out boxes, separators, sliders) as a floating tool window of the main frame. Every control sends its
// command to the main window, which routes it to the active view and document.

// One control of a tool box; width and height in pixels.
class CQLToolBoxCtrl : public QWidget {
public:
    CQLToolBoxCtrl(QWidget* parent, int width, int height);

    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    virtual int32_t GetID() const { return 0; }
    virtual void SetCheck(bool) {}
    virtual bool GetCheck() const { return false; }
    virtual void OrientForRow() {}
    virtual void OrientForColumn() {}
    virtual void ToolSelected(int32_t) {}
    virtual void CloseFlyOut() {}
    virtual CQLToolBox* GetFlyOut() const { return nullptr; }
    // Sliders only.
    virtual void SetPos(int) {}

protected:
    // A right press or release goes on to the box (its context menu works over its controls).
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

    int m_width;
    int m_height;
};

// The command-update object: runs a control's command through the update route and applies the answer.
struct CQLToolCmdUI : CCmdUI {
    CQLToolBoxCtrl* control = nullptr;
    // Enables or disables the control, repainting it when that changes.
    void ApplyEnable(bool on);
    // Checks the control when state is not 0, repainting it when that changes.
    void ApplyCheck(int state);
};

// A control's tool tip and status-bar prompt from its command's string ("prompt\ntool tip"); nothing for a
// command without one.
void SetCommandTips(QWidget& control, int32_t id);

// Asks the command route for a command's state; false when no target handles it.
using ToolCommandRoute = std::function<bool(uint32_t id, CCmdUI& ui)>;

// Runs command id of a control through the route and applies the answer to it; a command no target handles
// disables the control when disableWithoutHandler is set and leaves it alone otherwise.
void UpdateToolControl(CQLToolBoxCtrl* control, uint32_t id, const ToolCommandRoute& route,
                       bool disableWithoutHandler);

// A grid of controls in a floating tool window (a palette bar, a fly-out or the mini console).
class CQLToolBox : public QWidget {
public:
    static constexpr int kDefaultButtonSize = 40;
    static constexpr int kOneRow = 0x7FFFFFFF;
    static constexpr uint32_t kVerticalDockMode = 16;
    // The bars' style: top alignment, bottom border, tool tips, fixed size.
    static constexpr uint32_t kBarStyle = 0x2812;

    explicit CQLToolBox(QWidget* parent = nullptr);
    ~CQLToolBox() override;

    // A floating tool window over the frame, titled by the string with the same id (rectangle 0, 0, 100,
    // 200 until laid out). A box with a parent (the mini console in its tool bar) is a plain child instead.
    bool Create(QWidget* frame, uint32_t style, int32_t id);
    int32_t GetBoxId() const { return m_id; }
    QWidget* GetFrame() const { return m_frame; }

    void SetButtonSize(int width, int height);
    int GetButtonWidth() const { return m_buttonWidth; }
    int GetButtonHeight() const { return m_buttonHeight; }
    void SetColumns(int columns) { m_columns = columns > 0 ? columns : 1; }
    int GetColumns() const { return m_columns; }

    // A button of the box's button size, appended.
    CQLToolBoxBtn* AddButton(int32_t id, int32_t normal, int32_t hot, int32_t disabled, int32_t pressed);
    // The same with the pictures b, b + 3, b + 2, b + 1.
    CQLToolBoxBtn* AddButton(int32_t id, int32_t base);
    void AddSeparator();
    // Appends a control made with this box as its parent (sliders).
    void AddControl(CQLToolBoxCtrl* control);
    int GetControlCount() const { return int(m_controls.size()); }
    CQLToolBoxCtrl* GetControl(int index) const;

    // Places the controls and answers the box's size.
    QSize LayoutByColumns();
    QSize LayoutByWidth();
    virtual QSize CalcFixedLayout(bool stretch, bool horizontal);
    virtual QSize CalcDynamicLayout(int length, uint32_t mode);
    // Lays the controls out in rows and fixes the window's size to them.
    void ApplyLayout();
    // Each control's command goes through the update route; a command without a handler disables its
    // control when disableWithoutHandler is set.
    virtual void OnUpdateCmdUI(const ToolCommandRoute& route, bool disableWithoutHandler);

    // Every control (and fly-out) is told the tool.
    void ToolSelected(int32_t id);
    // Closes every fly-out below this box, then this box when it is an open fly-out.
    void CloseFlyOuts();
    // The first control with the id, searched depth-first through the fly-outs.
    CQLToolBoxCtrl* FindControl(int32_t id) const;
    // Calls the function for every control of the box and its fly-outs.
    void ForEachControl(const std::function<void(CQLToolBoxCtrl&)>& function) const;
    // The owner button takes the face of the button chosen in this fly-out; with hide, the fly-out hides
    // unless the user moved it since it opened.
    void TakeFace(CQLToolBoxBtn* button, bool hide);
    CQLToolBoxBtn* GetOwnerButton() const { return m_ownerButton; }
    void SetOwnerButton(CQLToolBoxBtn* button) { m_ownerButton = button; }
    // The frame rectangle of the fly-out when it was last opened.
    QRect GetStoredRect() const { return m_storedRect; }
    void SetStoredRect(const QRect& rect) { m_storedRect = rect; }
    // Shows the floating box with its frame's top-left at the point (screen pixels).
    void FloatAt(const QPoint& topLeft);

    // Queues the command for the main window (as a posted message), or runs it at once (as a sent one).
    void PostCommand(int32_t id) const;
    void SendCommand(int32_t id) const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // The box is dragged by its free space and its separators.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::vector<CQLToolBoxCtrl*> m_controls; // children of the box, deleted with it
    CQLToolBoxBtn* m_ownerButton = nullptr;
    QWidget* m_frame = nullptr;
    QRect m_storedRect;
    int m_width = 0;
    int m_height = 0;
    int m_buttonWidth = kDefaultButtonSize;
    int m_buttonHeight = kDefaultButtonSize;
    int m_columns = kOneRow;
    int32_t m_id = 0;
    uint32_t m_style = 0;
    bool m_dragging = false;
    QPoint m_dragOffset;
};

// An image button; it may open a fly-out box of further buttons (a quick click runs its command, holding it
// opens the fly-out). Command id -1 makes it inert.
class CQLToolBoxBtn : public CQLToolBoxCtrl {
public:
    static constexpr int kFlyOutTimer = 12;
    static constexpr int kFlyOutDelayMs = 500;
    static constexpr int32_t kFlyOutMarker = 334;
    static constexpr int32_t kInert = -1;
    enum EMouseState { MouseNormal = 0, MouseHot = 1, MousePressed = 3 };

    CQLToolBoxBtn(QWidget* parent, int width, int height, int32_t id);
    ~CQLToolBoxBtn() override;

    int32_t GetID() const override { return m_id; }
    void SetCheck(bool checked) override { m_checked = checked; }
    bool GetCheck() const override { return m_checked; }
    void ToolSelected(int32_t id) override;
    void CloseFlyOut() override;
    CQLToolBox* GetFlyOut() const override { return m_flyOut.get(); }

    // The four pictures: normal, hot, disabled, pressed.
    void SetBitmaps(int32_t normal, int32_t hot, int32_t disabled, int32_t pressed);
    const std::array<int32_t, 4>& GetBitmapIds() const { return m_bitmapIds; }
    // Copies another button's face: pictures, command id and checked state.
    void CopyFace(const CQLToolBoxBtn& other);
    // A fly-out box of the button's size, hidden, owned by the button.
    CQLToolBox* CreateFlyOut(QWidget* frame, int32_t id);
    // The fly-out this button sits in; null on a bar.
    CQLToolBox* GetBox() const { return m_box; }
    void SetBox(CQLToolBox* box) { m_box = box; }
    int GetMouseState() const { return m_mouseState; }
    bool IsHeld() const { return m_held; }
    bool IsFlyOutTimerActive() const { return m_timer.isActive(); }
    // The kit's timer: 12 opens the fly-out (tests fire it instead of waiting).
    void OnTimer(int id);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    bool IsInert() const { return m_id == kInert; }
    // The release: normal state, the fly-out this button sits in takes its face, the command is posted.
    void Release();
    void OpenFlyOut();
    CQLToolBox* ParentBox() const;

    std::array<QPixmap, 4> m_bitmaps;
    std::array<int32_t, 4> m_bitmapIds{};
    QPixmap m_marker;
    int m_mouseState = MouseNormal;
    int32_t m_id;
    bool m_checked = false;
    bool m_held = false;
    std::unique_ptr<CQLToolBox> m_flyOut;
    CQLToolBox* m_box = nullptr;
    QBasicTimer m_timer;
};

// A gap between buttons: narrow and tall in a row, wide and short in a column.
class CQLToolBoxSeparator : public CQLToolBoxCtrl {
public:
    static constexpr int kThickness = 10;
    CQLToolBoxSeparator(QWidget* parent, int buttonHeight);
    void OrientForRow() override;
    void OrientForColumn() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    // Left presses, moves, releases and double clicks go to the box, so it can be dragged by its gaps.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    int m_long;
};

// A horizontal slider of 120 x 16 pixels with a 15-pixel thumb; moving it sends its command.
class CQLToolBoxSlider : public CQLToolBoxCtrl {
public:
    static constexpr int kWidth = 120;
    static constexpr int kHeight = 16;
    static constexpr int kThumbWidth = 15;

    CQLToolBoxSlider(QWidget* owner, int32_t id);
    int32_t GetID() const override { return m_id; }
    void SetPos(int position) override;
    int GetPos() const { return m_position; }
    int GetMin() const { return m_minimum; }
    int GetMax() const { return m_maximum; }
    bool IsDragging() const { return m_dragging; }
    // The thumb's left edge for the position.
    int ThumbX() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    // The end of a drag: repaint, capture released, not dragging.
    void EndDrag();
    CQLToolBox* OwnerBox() const;

    std::array<QPixmap, 3> m_thumb; // normal, hot or dragging, disabled
    std::array<QPixmap, 2> m_track; // enabled, disabled
    bool m_guard = false;
    int32_t m_id;
    bool m_dragging = false;
    bool m_hot = false;
    int m_minimum = 0;
    int m_maximum = 100;
    int m_position = 50;
};

// The mini console's spring-loaded tempo slider: off the centre it asks the playback engine to play slower
// (down to -100 %) or faster (up to 300 %); released, it springs back to the centre.
class CQLTempoToolBoxSlider : public CQLToolBoxSlider {
public:
    static constexpr uint32_t kTempoCommand = 0x9D000000;
    using CQLToolBoxSlider::CQLToolBoxSlider;
    void SetPos(int position) override;
    // The two tempo percentages of a position: slow below the centre, fast above it (100 elsewhere).
    static void TempoPercents(int position, int minimum, int maximum, int& slow, int& fast);
    // The playback engine's tempo word: 0x9D000000 | fast << 12 | slow, 12-bit two's-complement fields.
    static uint32_t TempoWord(int slow, int fast);
    // The word of the last position set (the centre's 100/100 at start).
    uint32_t GetLastWord() const { return m_lastWord; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    uint32_t m_lastWord = TempoWord(100, 100);
};

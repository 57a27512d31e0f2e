#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <cstdint>
#include <vector>

// One button of a CBtnBmpStatic: its rectangle in picture pixels (right and bottom excluded), the command it
// reports, and the key (with the Ctrl state it must come with: 1 held, 0 not) that lights it.
struct CBtnData {
    int left = 0, top = 0, right = 0, bottom = 0;
    uint32_t command = 0;
    int key = 0;
    int ctrl = 0;
};

// A picture whose rectangles are buttons: the button under the mouse is drawn raised, a held one pressed, the
// "current" one stays pressed, and a key can light its button. A click on a button is reported to the parent
// with the button's command.
class CBtnBmpStatic : public QWidget {
    Q_OBJECT
public:
    explicit CBtnBmpStatic(QWidget* parent = nullptr);

    void AddButton(int left, int top, int right, int bottom, uint32_t command, int key, int ctrl);
    // Loads the picture compiled in under the bitmap id; false when there is none.
    bool SetBitmap(int bitmapId);
    QSize GetBitmapSize() const { return m_picture.size(); }
    // Index of the first button whose rectangle holds the point, -1 when none.
    int HitTest(const QPoint& point) const;
    // A key going down lights the first button with that key and Ctrl state (a note-length button becomes
    // current); going up, the light goes off.
    void HighlightKey(int key, int ctrl, bool down);

    const std::vector<CBtnData>& GetButtons() const { return m_buttons; }
    int GetPressed() const { return m_pressed; }
    int GetHover() const { return m_hover; }
    int GetKey() const { return m_key; }
    int GetCurrent() const { return m_current; }
    bool IsPressedLook() const { return m_pressedLook; }
    bool IsCaptured() const { return m_captured; }
    // The picture with the buttons' looks drawn over it, as the control shows it.
    QImage Render() const;

    // Buttons 0 to this index choose a note length and become the current button when chosen.
    static constexpr int kLastNoteLength = 12;

signals:
    // A click on a button: the control's id and the button's command.
    void Notify(int controlId, uint32_t code);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void Press(const QPoint& point);
    void HoverAt(int index);
    void DrawRaised(QPainter& painter, int index) const;
    void DrawPressed(QPainter& painter, int index) const;
    QRect ButtonRect(int index) const;

    std::vector<CBtnData> m_buttons;
    QPixmap m_picture;
    bool m_pressedLook = false;
    int m_pressed = -1;
    int m_hover = -1;
    int m_key = -1;
    int m_current = 10;
    bool m_captured = false;
};

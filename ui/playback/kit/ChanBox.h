#pragma once

#include <QBrush>
#include <QColor>
#include <QLabel>
#include <cstdint>

// A coloured box showing a channel or voice number (one-based) centred on a background colour, with white
// or black text, whichever reads better on it. A click reports Clicked.
class CChanBox : public QLabel {
    Q_OBJECT
public:
    explicit CChanBox(QWidget* parent = nullptr);

    // Makes the box a shown child of parent at rect with the id as object name, its colour (0x00BBGGRR) and
    // number; the font, two thirds of the box high, is made on the first call.
    bool Create(int number, uint32_t colour, const QRect& rect, QWidget* parent, int id);
    // Background colour (0x00BBGGRR); the text turns black when red + 2 * green + blue exceeds 384, else
    // white.
    void SetColor(uint32_t colour);
    // Shows number + 1 ("%2d"); a negative number shows nothing.
    void SetNumber(int number);

    int GetNumber() const { return m_number; }
    const QBrush& GetBrush() const { return m_brush; }
    QColor GetBackgroundColor() const { return m_brush.color(); }
    QColor GetTextColor() const { return m_textColour; }

signals:
    void Clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_pressed = false;
    QBrush m_brush;
    int m_number = -1;
    bool m_fontMade = false;
    QColor m_textColour = Qt::white;
};

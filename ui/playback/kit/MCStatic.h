#pragma once

#include <QLabel>

class QBrush;

// The field of a pop-up combo box that shows the current item: a label that reports a click (which opens the
// list) and paints the combo's background brush behind its text when one is set.
class CMCStatic : public QLabel {
    Q_OBJECT
public:
    explicit CMCStatic(QWidget* parent = nullptr);

    void SetBackgroundBrush(const QBrush* brush);

signals:
    void Clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_pressed = false;
    const QBrush* m_brush = nullptr;
};

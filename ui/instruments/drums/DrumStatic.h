#pragma once

#include <QImage>
#include <QWidget>
#include <cstdint>

class CDrumStaticModel;
class QPainter;

// The percussion grid (control 1088, 460 x 400 pixels): paints the staff picture, the drum names and the
// links of its model, and feeds the model the mouse. A changed link is reported by Changed().
class CDrumStatic : public QWidget {
    Q_OBJECT
public:
    CDrumStatic(CDrumStaticModel& model, QWidget* parent = nullptr);
    ~CDrumStatic() override;

    CDrumStaticModel& GetModel() { return m_model; }
    // Draws the whole grid (the off-screen picture's content).
    void Draw(QPainter& painter) const;
    // The grid as an image of its own size.
    QImage Render() const;

signals:
    void Changed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void Apply(bool redraw, bool notify);

    CDrumStaticModel& m_model;
};

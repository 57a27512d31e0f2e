#pragma once

#include <QFrame>

class CVoiceColorsListBox;

// The colour strip left of the template list (control 1088): one swatch of each row's voice colour, level
// with the rows the list shows, inside a sunken edge. A click on a swatch selects its row; a double click
// asks for another colour. The dialog answers both.
class CVoiceColorsStatic : public QFrame {
    Q_OBJECT
public:
    static constexpr int kControlId = 1088;

    explicit CVoiceColorsStatic(QWidget* parent = nullptr);
    void SetList(const CVoiceColorsListBox* list) { m_list = list; }
    // The row under y (strip coordinates), or -1.
    int RowAt(int y) const;

signals:
    void rowClicked(int row);
    void rowDoubleClicked(int row);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // How far below the strip's top the list's first row starts.
    int RowOffset() const;

    const CVoiceColorsListBox* m_list = nullptr;
};

#pragma once

#include <QListWidget>
#include <array>

class CInstrumentTemplatesModel;

// The list of the instrument templates dialog (control 1120): owner-drawn rows of fixed height without
// texts of their own; row i stands for template i and is drawn from the model in four columns aligned under
// the dialog's header labels. A selected row is drawn in the highlight colours, the drum name of a drum
// template in red. Each left-button press is handled as usual and then handed to the dialog (in the
// dialog's coordinates); every scroll repaints the colour strip beside the list.
class CVoiceColorsListBox : public QListWidget {
    Q_OBJECT
public:
    static constexpr int kControlId = 1120;

    explicit CVoiceColorsListBox(QWidget* parent = nullptr);

    void SetModel(const CInstrumentTemplatesModel* model) { m_model = model; }
    // The left edges of the four header labels, in pixels from the list's left edge.
    void SetLabelLefts(const std::array<int, 4>& lefts);
    const std::array<int, 4>& GetLabelLefts() const { return m_labelLefts; }
    const CInstrumentTemplatesModel* GetModel() const { return m_model; }
    int GetRowHeight() const;
    // The row's rectangle in the viewport (empty outside the list).
    QRect GetRowRect(int row) const;

signals:
    // A left-button press, after the list's own handling, at a point of the parent dialog.
    void leftButtonPressed(const QPoint& dialogPoint);
    // The list scrolled: the colour strip repaints.
    void scrolled();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    const CInstrumentTemplatesModel* m_model = nullptr;
    std::array<int, 4> m_labelLefts{};
};

#pragma once

#include <QFrame>
#include <cstdint>
#include <vector>

class CNativeEffectParamControls;
class CVstEffect;

// The scrolling part of the parameter window: one 24-pixel row per parameter from the first visible one, as
// many as fit completely. The row at visible position k is named 20000 + 7 × k.
class CNativeEffectParamsPanel final : public QFrame {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 24;
    static constexpr int kFirstRowId = 20000;
    static constexpr int kRowIdStep = 7;

    CNativeEffectParamsPanel(CVstEffect* effect, QWidget* parent);

    int32_t GetFirstRow() const { return m_first; }
    void SetFirstRow(int32_t index);
    const std::vector<CNativeEffectParamControls*>& GetRows() const { return m_rows; }
    // A row showing the parameter takes its new value.
    void ParamChanged(int32_t index, float value);
    // Places the rows for the current size and first row, refreshes them and sets the window's scroll bar.
    void LayOut();

signals:
    // After each layout: the rows shown, the parameter count and the first row.
    void ScrollChanged(int visibleRows, int count, int first);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    CVstEffect* m_effect = nullptr;
    int32_t m_first = 0;
    std::vector<CNativeEffectParamControls*> m_rows;
};

#pragma once

#include <QRect>
#include <QWidget>
#include <array>
#include <cstdint>

class CVstEffect;
class QLabel;
class QLineEdit;
class QSlider;

// Where the six children of a parameter row go in a row of width × height: name, minimum, slider, maximum,
// value and unit label, left to right. The unit g = (width − 12) / 100 pixels; every product is cut to whole
// pixels; all children reach down to height − 4.
std::array<QRect, 6> ParamRowLayout(int width, int height);

// One row of the parameter window: a parameter's name, the texts of its minimum and maximum, a slider from 0
// to 100, the value as the plug-in displays it and its unit. The children are named by the row's id + 1 to + 6.
class CNativeEffectParamControls final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSliderRange = 100;

    CNativeEffectParamControls(CVstEffect* effect, int id, QWidget* parent);

    int32_t GetParamIndex() const { return m_index; }
    void SetParamIndex(int32_t index) { m_index = index; }
    // Reads the parameter's name, value, display and unit from the plug-in, and the texts of its range: the
    // integer minimum and maximum when the plug-in reports them, else its display of 0 and 1 (the parameter
    // is set to both and back).
    void Refresh();
    // The slider to value × 100 and the value text from the plug-in's display.
    void SetValue(float value);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnSliderAction(int action);
    // Sets the parameter from a slider position, shows its display and lets an open editor redraw.
    void MoveTo(int position);

    CVstEffect* m_effect = nullptr;
    int32_t m_index = 0;
    QLabel* m_name = nullptr;
    QLabel* m_minimum = nullptr;
    QSlider* m_slider = nullptr;
    QLabel* m_maximum = nullptr;
    QLineEdit* m_value = nullptr;
    QLabel* m_unit = nullptr;
};

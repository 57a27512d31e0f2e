/*
 * Runs one parameter row in both directions between the plug-in and its widgets. Refresh pulls
 * name, value and range texts from the plug-in, SetValue shows a value that has already changed,
 * and OnSliderAction turns a user's slider action into a position that MoveTo writes to the
 * plug-in. Writing hangs on the slider's actionTriggered signal, which setValue does not emit, so
 * updating the display does not feed back into the parameter. Without an effect the row keeps its
 * widgets but shows no texts.
 */
#include "ui/playback/NativeEffectParamControls.h"

#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <algorithm>

#include "midi/playback/sampler/VstHost.h"

namespace {

// The steps of the slider's line and page notifications, from its current position.
constexpr int kLineStep = 1;
constexpr int kPageStep = 10;

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

std::array<QRect, 6> ParamRowLayout(int width, int height) {
    // For a width of 212, g is 2.0: the name spans x = 2 to 72, the minimum 77 to 96 and the
    // slider 101 to 150.
    const double g = (width - 12) / 100.0;
    const auto at = [g](double units, int offset) { return static_cast<int>(units * g) + offset; };
    // (left, right, top) of each child, from the row layout table.
    const int edges[6][3] = {{2, at(35, 2), 4},
                             {at(35, 7), at(45, 6), 4},
                             {at(45, 11), at(70, 10), 4},
                             {at(70, 15), at(80, 14), 4},
                             {at(80, 19), at(90, 18), 2},
                             {at(90, 23), at(100, 22), 4}};
    std::array<QRect, 6> rects;
    for (size_t k = 0; k < rects.size(); ++k) {
        const auto& [left, right, top] = edges[k];
        // The lower bound of 0 keeps a row that is too narrow or too flat from getting negative
        // sizes. In a 24-pixel row the value field is 18 pixels high (top 2) and the others are 16
        // (top 4).
        rects[k] = QRect(left, top, std::max(0, right - left), std::max(0, height - 4 - top));
    }
    return rects;
}

CNativeEffectParamControls::CNativeEffectParamControls(CVstEffect* effect, int id, QWidget* parent)
    : QWidget(parent), m_effect(effect) {
    setObjectName(QString::number(id));
    m_name = new QLabel(this);
    m_name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_name->setWordWrap(false);
    m_minimum = new QLabel(this);
    m_minimum->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setRange(0, kSliderRange);
    m_slider->setTickPosition(QSlider::NoTicks);
    m_slider->setSingleStep(kLineStep);
    m_slider->setPageStep(kPageStep);
    m_maximum = new QLabel(this);
    m_maximum->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_value = new QLineEdit(this);
    m_value->setReadOnly(true);
    m_unit = new QLabel(this);
    m_unit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QWidget* children[6] = {m_name, m_minimum, m_slider, m_maximum, m_value, m_unit};
    // A row with id 20000 names its children 20001 to 20006, so the next row's id can be 20007
    // without a clash.
    for (int k = 0; k < 6; ++k)
        children[k]->setObjectName(QString::number(id + 1 + k));
    // Listening to valueChanged instead would send the slider moves made by Refresh and SetValue
    // back to the plug-in, rounded to hundredths.
    connect(m_slider, &QSlider::actionTriggered, this, &CNativeEffectParamControls::OnSliderAction);
}

void CNativeEffectParamControls::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const std::array<QRect, 6> rects = ParamRowLayout(width(), height());
    QWidget* children[6] = {m_name, m_minimum, m_slider, m_maximum, m_value, m_unit};
    for (size_t k = 0; k < rects.size(); ++k)
        children[k]->setGeometry(rects[k]);
}

void CNativeEffectParamControls::Refresh() {
    if (!m_effect)
        return;
    m_name->setText(Text(m_effect->GetParamName(m_index)));
    const float value = std::clamp(m_effect->GetParameter(m_index), 0.0f, 1.0f);
    // The cast cuts towards zero: 0.999 puts the slider at 99, and just a full 1.0 reaches 100.
    m_slider->setValue(static_cast<int>(value * kSliderRange));
    // The value's text has to be read here, before the range texts below move the parameter to its
    // ends.
    m_value->setText(Text(m_effect->GetParamDisplay(m_index)));
    m_unit->setText(Text(m_effect->GetParamLabel(m_index)));

    vst::VstParameterProperties properties;
    // The flags are looked at only once the call has succeeded, because the structure is filled by
    // it.
    if (m_effect->GetParamProperties(m_index, properties) &&
        (properties.flags & vst::kParameterUsesIntegerMinMax) != 0) {
        m_minimum->setText(QString::number(properties.minInteger));
        m_maximum->setText(QString::number(properties.maxInteger));
        return;
    }
    // The plug-in shows its own texts for the ends of the range.
    m_effect->SetParameter(m_index, 0.0f);
    m_minimum->setText(Text(m_effect->GetParamDisplay(m_index)));
    m_effect->SetParameter(m_index, 1.0f);
    m_maximum->setText(Text(m_effect->GetParamDisplay(m_index)));
    // Puts back the value read above. A return added between the first SetParameter and this line
    // would leave the plug-in at an end of its range.
    m_effect->SetParameter(m_index, value);
}

// The text comes from the plug-in's current state and not from the argument, so the plug-in must
// already hold the new value when this is called. QSlider itself bounds the position to its range.
void CNativeEffectParamControls::SetValue(float value) {
    m_slider->setValue(static_cast<int>(value * kSliderRange));
    if (m_effect)
        m_value->setText(Text(m_effect->GetParamDisplay(m_index)));
}

void CNativeEffectParamControls::OnSliderAction(int action) {
    // The slider has not taken the action yet: value() is still the position before it.
    const int current = m_slider->value();
    int position = m_slider->sliderPosition();
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
        position = current + kLineStep;
        break;
    case QAbstractSlider::SliderSingleStepSub:
        position = current - kLineStep;
        break;
    case QAbstractSlider::SliderPageStepAdd:
        position = current + kPageStep;
        break;
    case QAbstractSlider::SliderPageStepSub:
        position = current - kPageStep;
        break;
    case QAbstractSlider::SliderToMinimum:
        position = 0;
        break;
    case QAbstractSlider::SliderToMaximum:
        position = kSliderRange;
        break;
    default: // the thumb: its own position
        break;
    }
    // A page step up from 97 gives 107, which becomes 100 here.
    position = std::clamp(position, 0, kSliderRange);
    // Replaces the position Qt had chosen for the action. Qt takes the slider position over as the
    // value once the signal's handlers have returned.
    m_slider->setSliderPosition(position);
    MoveTo(position);
}

void CNativeEffectParamControls::MoveTo(int position) {
    if (!m_effect)
        return;
    // The cast forces a floating-point division: position 37 gives 0.37, where integer division
    // would give 0 for everything below 100.
    m_effect->SetParameter(m_index, static_cast<float>(position) / kSliderRange);
    m_value->setText(Text(m_effect->GetParamDisplay(m_index)));
    if (CVstEffectEditor* editor = m_effect->GetEditor(); editor && editor->IsOpen())
        m_effect->EditorIdle();
}

/*
 * Builds a form of controls from the options a device describes and writes each change back
 * through IScanOptionAccess. Rebuild reads the options, opens a group box at each group entry and
 * asks MakeControl for a control that fits the option's type and constraint. The handlers of these
 * controls pass the device's answer to AfterChange, which queues one Rebuild for the next turn of
 * the event loop. The controls therefore hold no lasting state: what they show comes from the last
 * reading of the device.
 */
#include "ui/image/ScanOptionsDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <cmath>

#include "image/scanning/ScanHost.h"
#include "platform/StringTable.h"

namespace {

constexpr uint32_t kTextCaption = 61941;
constexpr uint32_t kTextScan = 61942;

// Positions of a slider over a range without a step of its own.
constexpr int kFreeSliderSteps = 1000;

// Fixed values get two decimals and others are rounded to whole numbers: a Fixed 12.5 with the
// unit "mm" reads "12.50 mm", and an Int 300 without a unit reads "300".
QString NumberText(const SScanOption& option, double value) {
    const QString number = option.type == EScanOptionType::Fixed ? QString::number(value, 'f', 2)
                                                                 : QString::number(std::llround(value));
    return option.unit.empty() ? number : number + " " + QString::fromStdString(option.unit);
}

// A combo box that does not widen the window for long entries (a device's status names, say).
QComboBox* NarrowComboBox() {
    auto* combo = new QComboBox;
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(12);
    return combo;
}

} // namespace

// Only a reference to options is kept, so the object behind it must outlive the dialog.
CScanOptionsDlg::CScanOptionsDlg(IScanOptionAccess& options, const std::string& deviceTitle, QWidget* parent)
    : QDialog(parent), m_options(options) {
    setWindowTitle(QString::fromStdString(LoadString(kTextCaption) + " - " + deviceTitle));
    auto* layout = new QVBoxLayout(this);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Controls narrow to the window; only the height scrolls.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content = new QWidget(scroll);
    m_contentLayout = new QVBoxLayout(m_content);
    scroll->setWidget(m_content);
    layout->addWidget(scroll);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* scan =
        buttons->addButton(QString::fromStdString(LoadString(kTextScan)), QDialogButtonBox::AcceptRole);
    scan->setObjectName("scan");
    scan->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel)->setObjectName("cancel");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Needs m_content and m_contentLayout, so it comes after both are made.
    Rebuild();
    resize(460, 560);
}

void CScanOptionsDlg::Rebuild() {
    // Cleared first, so that a change made after this point can queue another rebuild.
    m_rebuildPending = false;
    // Rebuilds run from the constructor or a timer, never inside a control's own signal, so the old controls
    // can go at once.
    for (QGroupBox* old : m_content->findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly))
        delete old;
    QGroupBox* group = nullptr;
    QFormLayout* form = nullptr;
    const auto startGroup = [&](const QString& title) {
        group = new QGroupBox(title, m_content);
        form = new QFormLayout(group);
        // Inserts before the last item, which is the stretch: with only the stretch present the
        // index is 0, with one group already there it is 1. The groups keep the device's order and
        // the stretch stays at the bottom.
        m_contentLayout->insertWidget(m_contentLayout->count() - (m_contentLayout->count() ? 1 : 0), group);
    };
    // Added on the first run only. Later runs delete just the group boxes, so the stretch is still
    // there.
    if (m_contentLayout->count() == 0)
        m_contentLayout->addStretch(1);
    for (const SScanOption& option : m_options.ReadOptions()) {
        if (option.type == EScanOptionType::Group) {
            startGroup(QString::fromStdString(option.title));
            continue;
        }
        // Lists of values (gamma tables) have no control here; the device keeps its own.
        if (option.valueCount != 1 || option.name.empty())
            continue;
        // Options that come before the first group entry go into a box without a title.
        if (!group)
            startGroup(QString());
        QWidget* control = MakeControl(option);
        // FindControl looks controls up by this name.
        control->setObjectName(QString::fromStdString(option.name));
        control->setToolTip(QString::fromStdString(option.description));
        control->setEnabled(option.active && option.settable);
        // Check boxes and buttons carry the title themselves, so they take the whole row without a
        // label.
        if (option.type == EScanOptionType::Bool || option.type == EScanOptionType::Button)
            form->addRow(control);
        else
            form->addRow(QString::fromStdString(option.title), control);
    }
    // Groups whose options all went without a control are left out.
    for (QGroupBox* box : m_content->findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly)) {
        if (box->layout() && box->layout()->count() == 0)
            box->hide();
    }
}

// The handlers run long after Rebuild's loop has moved on, so they capture the index by value and
// not the option. Initial values are set before the signals are connected, so that filling a
// control does not write to the device.
QWidget* CScanOptionsDlg::MakeControl(const SScanOption& option) {
    const int index = option.index;
    switch (option.type) {
    case EScanOptionType::Bool: {
        auto* box = new QCheckBox(QString::fromStdString(option.title));
        box->setChecked(option.number != 0.0);
        connect(box, &QCheckBox::toggled, this,
                [this, index](bool on) { AfterChange(m_options.SetNumber(index, on ? 1 : 0)); });
        return box;
    }
    case EScanOptionType::Button: {
        auto* button = new QPushButton(QString::fromStdString(option.title));
        connect(button, &QPushButton::clicked, this, [this, index] { AfterChange(m_options.Press(index)); });
        return button;
    }
    case EScanOptionType::String: {
        if (option.constraint == EScanConstraint::StringList) {
            auto* combo = NarrowComboBox();
            for (const std::string& s : option.strings)
                combo->addItem(QString::fromStdString(s));
            // A text missing from the list changes nothing here, and the combo box stays on its
            // first entry.
            combo->setCurrentText(QString::fromStdString(option.text));
            // textActivated comes only from the user's choice, not from values set by code.
            connect(combo, &QComboBox::textActivated, this, [this, index](const QString& text) {
                AfterChange(m_options.SetText(index, text.toStdString()));
            });
            return combo;
        }
        auto* line = new QLineEdit(QString::fromStdString(option.text));
        // The text is sent on Return or when the line loses focus, not at each keystroke.
        connect(line, &QLineEdit::editingFinished, this,
                [this, index, line] { AfterChange(m_options.SetText(index, line->text().toStdString())); });
        return line;
    }
    case EScanOptionType::Int:
    case EScanOptionType::Fixed:
        break;
    // Rebuild handles group entries before it calls this method; the plain widget only completes
    // the switch.
    case EScanOptionType::Group:
        return new QWidget;
    }

    if (option.constraint == EScanConstraint::NumberList) {
        auto* combo = NarrowComboBox();
        // Each number is stored as item data, so the device gets the exact value and not the
        // rounded text.
        for (double n : option.numbers)
            combo->addItem(NumberText(option, n), n);
        // findData gives -1 when the current value is not in the list; the first entry is shown
        // then.
        combo->setCurrentIndex(std::max(0, combo->findData(option.number)));
        connect(combo, &QComboBox::activated, this, [this, index, combo](int item) {
            AfterChange(m_options.SetNumber(index, combo->itemData(item).toDouble()));
        });
        return combo;
    }
    // An empty range (maximum not above minimum) would leave the slider no positions, so it falls
    // through to the spin boxes.
    if (option.constraint == EScanConstraint::Range && option.maximum > option.minimum) {
        // A slider over the range: one position per step, or a fixed number of positions without a step.
        const double span = option.maximum - option.minimum;
        // The device's own step comes first, then 1 for whole numbers, then a thousandth of the
        // range. A Fixed range from 0 to 215 without a step moves by 0.215.
        const double step = option.quant > 0.0                    ? option.quant
                            : option.type == EScanOptionType::Int ? 1.0
                                                                  : span / kFreeSliderSteps;
        // The cast drops a partial last step: 0 to 10 by 3 gives positions 0 to 3. The cap keeps
        // very fine steps within the range of int.
        const int positions = int(std::min(span / step, double(INT_MAX / 2)));
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* slider = new QSlider(Qt::Horizontal, row);
        slider->setRange(0, positions);
        // Turns the value into a position, the inverse of the handlers below: with minimum 75 and
        // step 25, 300 is position 9.
        slider->setValue(int(std::lround((option.number - option.minimum) / step)));
        // Without tracking, valueChanged waits until the handle is released. During the drag
        // sliderMoved updates only the label, so the device is not written to and no rebuild
        // deletes the slider under the mouse.
        slider->setTracking(false);
        auto* value = new QLabel(NumberText(option, option.number), row);
        value->setMinimumWidth(value->fontMetrics().horizontalAdvance(NumberText(option, option.maximum)) +
                               8);
        layout->addWidget(slider, 1);
        layout->addWidget(value);
        // The handlers need the minimum, maximum, type and unit later, when the option reference
        // may no longer be valid.
        const SScanOption copy = option;
        connect(slider, &QSlider::sliderMoved, value, [value, copy, step](int position) {
            value->setText(NumberText(copy, copy.minimum + position * step));
        });
        connect(slider, &QSlider::valueChanged, this, [this, index, copy, step](int position) {
            // The upper limit keeps a rounding error in the multiplication from passing the
            // maximum.
            AfterChange(m_options.SetNumber(index, std::min(copy.maximum, copy.minimum + position * step)));
        });
        return row;
    }
    if (option.type == EScanOptionType::Int) {
        auto* spin = new QSpinBox;
        spin->setRange(INT_MIN, INT_MAX);
        // Clamped before the cast, since converting a double outside the range of int is
        // undefined.
        spin->setValue(int(std::clamp(option.number, double(INT_MIN), double(INT_MAX))));
        if (!option.unit.empty())
            spin->setSuffix(QString::fromStdString(" " + option.unit));
        connect(spin, &QSpinBox::editingFinished, this,
                [this, index, spin] { AfterChange(m_options.SetNumber(index, spin->value())); });
        return spin;
    }
    auto* spin = new QDoubleSpinBox;
    // The range must be set before the value: a QDoubleSpinBox starts with 0 to 99.99 and would
    // cut a larger or negative number.
    spin->setRange(-32768.0, 32767.0);
    spin->setDecimals(2);
    spin->setValue(option.number);
    if (!option.unit.empty())
        spin->setSuffix(QString::fromStdString(" " + option.unit));
    connect(spin, &QDoubleSpinBox::editingFinished, this,
            [this, index, spin] { AfterChange(m_options.SetNumber(index, spin->value())); });
    return spin;
}

void CScanOptionsDlg::AfterChange(int /*answer*/) {
    // Refused or adjusted, the controls show what the device holds now; a rebuild reads it all back. It runs
    // after the signal that brought the change, since it deletes the control that sent it.
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    // With the dialog as its context, the timer does not call Rebuild once the dialog is
    // destroyed.
    QTimer::singleShot(0, this, &CScanOptionsDlg::Rebuild);
}

// The pointer is good only until the next Rebuild, which deletes the controls. For a range it is
// the row that holds the slider and its label, not the slider.
QWidget* CScanOptionsDlg::FindControl(const std::string& optionName) const {
    return m_content->findChild<QWidget*>(QString::fromStdString(optionName));
}

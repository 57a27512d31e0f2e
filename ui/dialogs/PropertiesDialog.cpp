/*
 * Shows a preferences model as a window of fixed size and feeds the user's input back into it. The
 * constructor makes the page list, title bar and four buttons, then one widget per model window,
 * and ends with a first Refresh. From then on most input takes the same path: a signal handler
 * stores the new value in the model, Handle runs the model's event, Refresh copies the model's
 * state to the widgets, and a nonzero result closes the dialog. Widgets and model windows are
 * paired by index, so the model's window list must keep its size and order while the dialog lives.
 */
#include "ui/dialogs/PropertiesDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>

#include "score/model/DialogPropertiesManager.h"

namespace {

// Red sits in the lowest byte: 0x000080FF gives red 255, green 128 and blue 0.
QColor FromColourRef(uint32_t colour) {
    return QColor(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
}

// The source's right and bottom lie just outside the rectangle, while a QRect built from two
// points includes both. Left 10 and right 30 become columns 10 to 29, still 20 wide.
QRect ToQRect(const SPropertyRect& rect) {
    return QRect(QPoint(rect.left, rect.top), QPoint(rect.right - 1, rect.bottom - 1));
}

// The title bar: navy, outlined in black, the selected page's caption in white at (9, 8).
class CTitleBar : public QWidget {
public:
    explicit CTitleBar(QWidget* parent) : QWidget(parent) {}
    void SetText(const QString& text) {
        m_text = text;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(Qt::black);
        painter.setBrush(QColor(0x00, 0x00, 0x80));
        // A one-pixel pen draws the right and bottom edges one pixel beyond the rectangle's size,
        // so it is shrunk by one to keep the outline inside the widget.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        painter.setPen(Qt::white);
        painter.drawText(rect().adjusted(9, 8, 0, 0), Qt::AlignLeft | Qt::AlignTop, m_text);
    }

private:
    QString m_text;
};

// A static painted as a solid block or an outlined swatch.
class CColourBlock : public QWidget {
public:
    explicit CColourBlock(QWidget* parent) : QWidget(parent) {}
    void SetColour(const QColor& colour, bool outlined) {
        m_colour = colour;
        m_outlined = outlined;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(m_outlined ? QPen(Qt::black) : QPen(Qt::NoPen));
        painter.setBrush(m_colour);
        // Without a pen the fill covers the full rectangle; with the outline the size is cut by
        // one so that the right and bottom lines stay visible.
        painter.drawRect(m_outlined ? rect().adjusted(0, 0, -1, -1) : rect());
    }

private:
    QColor m_colour;
    bool m_outlined = false;
};

// An up-down control: two arrow buttons stacked.
class CSpinButtons : public QWidget {
public:
    explicit CSpinButtons(QWidget* parent) : QWidget(parent) {
        up = new QToolButton(this);
        up->setArrowType(Qt::UpArrow);
        down = new QToolButton(this);
        down->setArrowType(Qt::DownArrow);
    }
    QToolButton* up;
    QToolButton* down;

protected:
    void resizeEvent(QResizeEvent*) override {
        // With an odd height the lower button takes the spare pixel: 15 splits into 7 and 8,
        // leaving no gap.
        const int half = height() / 2;
        up->setGeometry(0, 0, width(), half);
        down->setGeometry(0, half, width(), height() - half);
    }
};

} // namespace

// Keeps a reference to the model, which must therefore outlive the dialog. The font has to be set
// before MakeWidgets, because MakeWidget measures label texts with the font the labels inherit.
CPropertiesDialog::CPropertiesDialog(CDialogPropertiesManager& dialog, QWidget* parent)
    : QDialog(parent), m_dialog(dialog) {
    setObjectName("propertiesDialog");
    setWindowTitle(QString::fromStdString(m_dialog.GetCaption()));
    // The control font: 12 pixels high, regular weight, in a face of the narrow widths the layouts were
    // measured with (the build's setup installs it; Qt falls back to the default face without it).
    QFont controlFont = font();
    controlFont.setFamilies({"Liberation Sans", controlFont.family()});
    controlFont.setPixelSize(12);
    controlFont.setWeight(QFont::Normal);
    setFont(controlFont);
    const SPropertyRect size = m_dialog.ToPixels(CDialogPropertiesManager::kDialogSize);
    setFixedSize(size.right - size.left, size.bottom - size.top);

    m_pageList = new QListWidget(this);
    m_pageList->setObjectName(QString::number(CDialogPropertiesManager::kPageListId));
    m_pageList->setGeometry(ToQRect(m_dialog.ToPixels(CDialogPropertiesManager::kPageList)));
    // The list is filled before its signal is connected, so filling it sends no page change to the
    // model.
    for (const std::string& caption : m_dialog.GetPageCaptions())
        m_pageList->addItem(QString::fromStdString(caption));
    connect(m_pageList, &QListWidget::currentRowChanged, this,
            [this](int row) { Handle([this, row] { m_dialog.OnSelectPage(row); }); });

    auto* title = new CTitleBar(this);
    title->setObjectName(QString::number(CDialogPropertiesManager::kTitleId));
    title->setGeometry(ToQRect(m_dialog.ToPixels(CDialogPropertiesManager::kTitle)));
    m_title = title;

    const struct {
        int32_t id;
        SDialogUnitRect rect;
        const char* text;
    } buttons[] = {{CDialogPropertiesManager::kRestoreDefaultId, CDialogPropertiesManager::kRestoreDefault,
                    "Restore default"},
                   {CDialogPropertiesManager::kOkId, CDialogPropertiesManager::kOk, "OK"},
                   {CDialogPropertiesManager::kApplyId, CDialogPropertiesManager::kApply, "Apply"},
                   {CDialogPropertiesManager::kCancelId, CDialogPropertiesManager::kCancel, "Cancel"}};
    for (const auto& button : buttons) {
        auto* widget = new QPushButton(tr(button.text), this);
        widget->setObjectName(QString::number(button.id));
        widget->setGeometry(ToQRect(m_dialog.ToPixels(button.rect)));
        // Turning auto-default off keeps a focused button from taking over the Enter key, which
        // stays with OK as the default button.
        widget->setAutoDefault(false);
        widget->setDefault(button.id == CDialogPropertiesManager::kOkId);
        // The handler runs long after the loop, so it captures a copy of the id and not the loop's
        // reference.
        const int32_t id = button.id;
        connect(widget, &QPushButton::clicked, this,
                [this, id] { Handle([this, id] { m_dialog.OnCommand(id); }); });
    }

    // The widgets must exist before Refresh, which looks up a widget for every window of the
    // model.
    MakeWidgets();
    Refresh();
}

// Widgets for the windows of all pages are made at once; changing the page later only shows and
// hides them.
void CPropertiesDialog::MakeWidgets() {
    m_widgets.clear();
    for (size_t i = 0; i < m_dialog.GetWindows().size(); ++i)
        m_widgets.push_back(MakeWidget(i));
    // Group boxes stay behind the controls they frame.
    for (size_t i = 0; i < m_widgets.size(); ++i)
        if (m_dialog.GetWindows()[i].kind == SPropertiesWindow::GroupBox)
            m_widgets[i]->lower();
}

// Makes the widget for one model window and connects its input. The handlers capture the index and
// look the window up again at each event, so they hold no reference into the model's list. Values
// that Refresh sets, such as checks and positions, are not set here.
QWidget* CPropertiesDialog::MakeWidget(size_t index) {
    const SPropertiesWindow& window = m_dialog.GetWindows()[index];
    const int32_t id = window.id;
    const QString text = QString::fromStdString(window.text);
    QWidget* widget = nullptr;
    switch (window.kind) {
    case SPropertiesWindow::GroupBox:
        widget = new QGroupBox(text, this);
        break;
    case SPropertiesWindow::Static:
        // Painted blocks and colour swatches; every other static is a label.
        if (window.fillColour) {
            widget = new CColourBlock(this);
            break;
        }
        [[fallthrough]];
    case SPropertiesWindow::ValueLabel: {
        // A text that fits on one line stands level with the controls beside it; a longer one wraps from
        // the top of its rectangle.
        auto* label = new QLabel(text, this);
        // Wrapping and alignment are settled once, from the text at creation; Refresh later
        // replaces only the text.
        const bool oneLine =
            label->fontMetrics().horizontalAdvance(text) <= window.rect.right - window.rect.left;
        label->setWordWrap(!oneLine);
        label->setAlignment(oneLine ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignTop);
        widget = label;
        break;
    }
    case SPropertiesWindow::PushButton: {
        auto* button = new QPushButton(text, this);
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this,
                [this, id] { Handle([this, id] { m_dialog.OnCommand(id); }); });
        widget = button;
        break;
    }
    case SPropertiesWindow::CheckBox: {
        auto* box = new QCheckBox(text, this);
        // clicked is sent for user clicks and not for setChecked. The new state is stored first so
        // that OnCommand already finds it in the model.
        connect(box, &QCheckBox::clicked, this, [this, index, id](bool checked) {
            m_dialog.GetWindows()[index].checked = checked;
            Handle([this, id] { m_dialog.OnCommand(id); });
        });
        widget = box;
        break;
    }
    case SPropertiesWindow::RadioButton: {
        // The model keeps one radio of a group checked; Qt's own exclusivity would span every page.
        auto* radio = new QRadioButton(text, this);
        radio->setAutoExclusive(false);
        connect(radio, &QRadioButton::clicked, this, [this, index, id] {
            // Without exclusivity Qt unchecks a checked radio button when it is clicked again.
            // Storing true instead of the button's own state lets Refresh put the mark back as the
            // model has it.
            m_dialog.GetWindows()[index].checked = true;
            Handle([this, id] { m_dialog.OnCommand(id); });
        });
        widget = radio;
        break;
    }
    case SPropertiesWindow::Edit: {
        auto* edit = new QLineEdit(this);
        // Typing only stores the text: no model event runs and nothing is refreshed per keystroke.
        // The model finds the text in its window at the next event.
        connect(edit, &QLineEdit::textEdited, this, [this, index](const QString& value) {
            m_dialog.GetWindows()[index].text = value.toStdString();
        });
        widget = edit;
        break;
    }
    case SPropertiesWindow::SpinButton: {
        auto* spin = new CSpinButtons(this);
        // The arrows keep no value of their own. They send a step of 1 or -1 under the spin
        // control's id, and whatever the model changes appears through Refresh.
        connect(spin->up, &QToolButton::clicked, this,
                [this, id] { Handle([this, id] { m_dialog.OnSpinDelta(id, 1); }); });
        connect(spin->down, &QToolButton::clicked, this,
                [this, id] { Handle([this, id] { m_dialog.OnSpinDelta(id, -1); }); });
        widget = spin;
        break;
    }
    case SPropertiesWindow::ComboBox: {
        auto* combo = new QComboBox(this);
        // The entries are copied only here; Refresh sets the selected index but does not reload
        // the list.
        for (const std::string& entry : window.entries)
            combo->addItem(QString::fromStdString(entry));
        // The open list is about as tall as the record's drop-down height.
        combo->setMaxVisibleItems(
            std::max(1, window.dropHeight / std::max(1, window.rect.bottom - window.rect.top)));
        // activated is sent for a choice by the user, even of the entry already selected, and not
        // for setCurrentIndex.
        connect(combo, &QComboBox::activated, this, [this, index, id](int selected) {
            m_dialog.GetWindows()[index].selection = selected;
            Handle([this, id] { m_dialog.OnSelectionChange(id); });
        });
        widget = combo;
        break;
    }
    case SPropertiesWindow::Slider: {
        auto* slider = new QSlider(Qt::Horizontal, this);
        // A maximum below the minimum collapses the range to the minimum alone. The range is set
        // before the signal is connected, so a value shifted by it does not reach the model.
        slider->setRange(window.minimum, std::max(window.minimum, window.maximum));
        slider->setTickPosition(QSlider::NoTicks);
        // valueChanged also fires when code sets the value, so Refresh has to block this signal to
        // avoid running the event again.
        connect(slider, &QSlider::valueChanged, this, [this, index, id](int position) {
            m_dialog.GetWindows()[index].position = position;
            Handle([this, id] { m_dialog.OnSliderMoved(id); });
        });
        widget = slider;
        break;
    }
    default:
        // An unlisted kind still gets an empty widget, since a skipped entry would shift the index
        // pairing for all windows after it.
        widget = new QWidget(this);
        break;
    }
    widget->setObjectName(QString::number(id));
    // The rectangle is used as pixels directly, unlike those of the fixed controls, which pass
    // through ToPixels first.
    widget->setGeometry(ToQRect(window.rect));
    return widget;
}

// The result is read after the event because the event may set it: 0 keeps the dialog open, and
// another value closes it and becomes the dialog's result code. Refresh runs in both cases, before
// closing.
template <class TEvent> void CPropertiesDialog::Handle(TEvent event) {
    event();
    Refresh();
    if (m_dialog.GetResult() != 0)
        done(m_dialog.GetResult());
}

// QDialog::reject is not called. Cancel goes to the model like a click on the button, and the
// window closes only once the model reports a result.
void CPropertiesDialog::reject() {
    Handle([this] { m_dialog.OnCommand(CDialogPropertiesManager::kCancelId); });
}

// Copies state from the model to the widgets and writes nothing back, so it can be repeated at
// will.
void CPropertiesDialog::Refresh() {
    {
        // setCurrentRow would otherwise send currentRowChanged and lead back into Handle while the
        // refresh is still under way.
        const QSignalBlocker blocker(m_pageList);
        m_pageList->setCurrentRow(m_dialog.GetSelectedPage());
    }
    static_cast<CTitleBar*>(m_title)->SetText(QString::fromStdString(m_dialog.GetSelectedPageCaption()));
    const std::vector<SPropertiesWindow>& windows = m_dialog.GetWindows();
    for (size_t i = 0; i < windows.size(); ++i) {
        const SPropertiesWindow& window = windows[i];
        QWidget* widget = m_widgets[i];
        // Blocks this widget's signals until the end of the loop pass, which matters above all for
        // the slider.
        const QSignalBlocker blocker(widget);
        const QString text = QString::fromStdString(window.text);
        widget->setVisible(m_dialog.IsVisible(window));
        widget->setEnabled(window.enabled);
        // CColourBlock has no Q_OBJECT macro, so qobject_cast cannot pick it out and dynamic_cast
        // is used. Group boxes, push buttons and spin arrows match no branch: they follow
        // visibility and enabling, but keep the text they were made with.
        if (auto* block = dynamic_cast<CColourBlock*>(widget)) {
            block->SetColour(FromColourRef(window.fillColour.value_or(0)), window.outlined);
        } else if (auto* label = qobject_cast<QLabel*>(widget)) {
            label->setText(text);
        } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            // setText moves the cursor to the end, so an unchanged text is left alone and the
            // user's place in it survives a refresh.
            if (edit->text() != text)
                edit->setText(text);
        } else if (auto* box = qobject_cast<QCheckBox*>(widget)) {
            box->setChecked(window.checked);
        } else if (auto* radio = qobject_cast<QRadioButton*>(widget)) {
            radio->setChecked(window.checked);
        } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            combo->setCurrentIndex(window.selection);
        } else if (auto* slider = qobject_cast<QSlider*>(widget)) {
            slider->setValue(window.position);
        }
    }
    update();
}

/*
 * Keeps a number in step between a line edit, an optional scroll bar and optional spin buttons,
 * under a rule that sets what may be typed and how values are bounded. Typing is checked on each
 * edit and undone if refused; leaving the edit turns the text into the value for most rules.
 * Scrolling, stepping and most leaving end in ShowValue, which bounds the value, updates the
 * controls and emits ValueShown. m_busy stops the changes the field makes itself from coming back
 * as user input.
 */
#include "ui/midi/MidiNumberField.h"

#include <QAbstractSlider>
#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>
#include <string>

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// True for an empty text as well, so callers that need a digit test for emptiness themselves.
bool AllDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), IsDigit);
}

// The scroll range a rule starts with; the tempo and percentage ranges grow to include a shown value.
void InitialRange(EMidiNumberRule rule, int32_t& low, int32_t& high) {
    switch (rule) {
    case EMidiNumberRule::Tempo:
        low = 20, high = 300;
        break;
    case EMidiNumberRule::Percent:
        low = 0, high = 200;
        break;
    case EMidiNumberRule::Metronome:
        low = 0, high = 127;
        break;
    case EMidiNumberRule::RepeatCount:
        low = 1, high = 100;
        break;
    case EMidiNumberRule::TrackNumber:
        low = std::numeric_limits<int32_t>::min(), high = std::numeric_limits<int32_t>::max();
        break;
    }
}

// Selects the whole text of the edit whenever it gets the focus; posted, so that the click that gave the
// focus does not place the cursor over the selection afterwards.
class CSelectOnFocus : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The edit is the timer's context object, so the pending call is dropped if the edit is
        // destroyed first. Returning false lets the edit handle the focus event as usual.
        if (event->type() == QEvent::FocusIn)
            if (auto* edit = qobject_cast<QLineEdit*>(watched))
                QTimer::singleShot(0, edit, [edit] { edit->selectAll(); });
        return false;
    }
};

} // namespace

void SelectWholeTextOnFocus(QLineEdit* edit) {
    // The filter is a child of the edit and is deleted with it.
    edit->installEventFilter(new CSelectOnFocus(edit));
}

void RefuseTypedText(QLineEdit* edit, bool select) {
    // Undo comes before selecting because it drops any selection. Without an undo step, as after
    // setText, the text stays as it is.
    if (edit->isUndoAvailable())
        edit->undo();
    QApplication::beep();
    if (select)
        edit->selectAll();
}

bool IsMidiNumberTypingAccepted(EMidiNumberRule rule, std::string_view text) {
    switch (rule) {
    case EMidiNumberRule::Tempo:
    case EMidiNumberRule::Percent:
        // Only digits, at least one of them not 0; the empty text passes so that the field can be retyped.
        return AllDigits(text) && (text.empty() || text.find_first_not_of('0') != std::string_view::npos);
    case EMidiNumberRule::Metronome:
        // There is no upper limit at this point, so "200" passes.
        return !text.empty() && AllDigits(text);
    case EMidiNumberRule::RepeatCount:
        return !text.empty() && AllDigits(text) && text.find_first_not_of('0') != std::string_view::npos;
    case EMidiNumberRule::TrackNumber: {
        // The whole text must read as a base-10 number from -64 to 64.
        std::string_view digits = text;
        if (!digits.empty() && (digits.front() == '-' || digits.front() == '+'))
            digits.remove_prefix(1);
        // Three digits at most keep std::stoi far from overflow; "0064" is refused for its length
        // and "065" for its value. A lone "-" is refused too, having no digit.
        if (digits.empty() || digits.size() > 3 || !AllDigits(digits))
            return false;
        const int magnitude = std::stoi(std::string(digits));
        return magnitude <= 64;
    }
    }
    return false;
}

// Reads the digits at the start and ignores the rest: "12a" gives 12, while "-5", " 5" and an
// empty text give nothing. A number too large stops at 2147483647; the 64-bit sum has room for one
// more digit before each cut.
std::optional<int32_t> MidiLeadingInteger(std::string_view text) {
    if (text.empty() || !IsDigit(text.front()))
        return std::nullopt;
    int64_t value = 0;
    for (char c : text) {
        if (!IsDigit(c))
            break;
        value = std::min<int64_t>(value * 10 + (c - '0'), std::numeric_limits<int32_t>::max());
    }
    return int32_t(value);
}

// ---- Spin buttons

CMidiSpinButtons::CMidiSpinButtons(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_up = new QToolButton(this);
    m_up->setArrowType(Qt::UpArrow);
    m_up->setObjectName("up");
    m_down = new QToolButton(this);
    m_down->setArrowType(Qt::DownArrow);
    m_down->setObjectName("down");
    for (QToolButton* button : {m_up, m_down}) {
        button->setFixedSize(16, 11);
        // Holding a button down repeats clicked, and with it Stepped.
        button->setAutoRepeat(true);
        layout->addWidget(button);
    }
    connect(m_up, &QToolButton::clicked, this, [this] { emit Stepped(1); });
    connect(m_down, &QToolButton::clicked, this, [this] { emit Stepped(-1); });
}

// ---- The field

CMidiNumberField::CMidiNumberField(EMidiNumberRule rule, QLineEdit* edit, QAbstractSlider* scrollBar,
                                   CMidiSpinButtons* spin, QObject* parent)
    : QObject(parent), m_rule(rule), m_edit(edit), m_scrollBar(scrollBar) {
    InitialRange(rule, m_rangeMin, m_rangeMax);
    if (m_scrollBar) {
        // The range is set before the signal is connected: a bar at 0 given the range 20 to 300
        // moves to 20, and that move must not be taken for scrolling.
        m_scrollBar->setRange(m_rangeMin, m_rangeMax);
        m_scrollBar->setSingleStep(1);
        m_scrollBar->setPageStep(10);
        connect(m_scrollBar, &QAbstractSlider::valueChanged, this, &CMidiNumberField::OnScrolled);
    }
    if (spin)
        connect(spin, &CMidiSpinButtons::Stepped, this, &CMidiNumberField::OnStepped);
    // textEdited is not emitted by setText, so values shown by code skip the typing check.
    // editingFinished comes on Enter or when the focus leaves.
    connect(m_edit, &QLineEdit::textEdited, this, &CMidiNumberField::OnTextEdited);
    connect(m_edit, &QLineEdit::editingFinished, this, &CMidiNumberField::Leave);
    SelectWholeTextOnFocus(m_edit);
}

int32_t CMidiNumberField::Bounded(int64_t value) const {
    switch (m_rule) {
    case EMidiNumberRule::Tempo:
        return int32_t(std::clamp<int64_t>(value, kMinTempo, kMaxTempo));
    case EMidiNumberRule::Percent:
        // The lowest percentage is 1 although the bar starts at 0: scrolling to 0 shows 1 and
        // moves the bar back to 1.
        return int32_t(std::clamp<int64_t>(value, 1, kMaxPercent));
    default:
        return int32_t(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                           std::numeric_limits<int32_t>::max()));
    }
}

void CMidiNumberField::ShowValue(int32_t value) {
    m_value = Bounded(value);
    // Moving the bar emits valueChanged; without the flag OnScrolled would call back in here, and
    // a bar that pins a value to its own range would replace the value with the pinned one.
    m_busy = true;
    if (m_scrollBar) {
        if (m_rule == EMidiNumberRule::Tempo) {
            // The range only widens: after a tempo of 310 the bar reaches 310 for as long as the
            // field lives.
            m_rangeMin = std::min(m_rangeMin, m_value);
            m_rangeMax = std::max(m_rangeMax, m_value);
            m_scrollBar->setRange(m_rangeMin, m_rangeMax);
        }
        m_scrollBar->setValue(m_value);
    }
    // Setting the text empties the edit's undo buffer.
    m_edit->setText(QString::number(m_value));
    m_busy = false;
    // Emitted last, with m_busy off and the controls already showing the value, so a listener
    // finds the field settled.
    emit ValueShown(m_value);
}

void CMidiNumberField::Refuse(bool select) {
    // The undo changes the text and may report it as an edit; the flag keeps OnTextEdited from
    // judging it again.
    m_busy = true;
    RefuseTypedText(m_edit, select);
    m_busy = false;
}

void CMidiNumberField::OnTextEdited() {
    if (m_busy)
        return;
    if (m_rule == EMidiNumberRule::Metronome && !m_edit->isEnabled())
        return;
    const std::string text = m_edit->text().toStdString();
    if (!IsMidiNumberTypingAccepted(m_rule, text)) {
        // A refused track number is not selected, so typing goes on at the cursor instead of
        // replacing the text.
        Refuse(m_rule != EMidiNumberRule::TrackNumber);
        return;
    }
    // A typed count is the value at once (the spins step from it), kept within its bounds; leaving the edit
    // shows it so.
    if (m_rule == EMidiNumberRule::RepeatCount)
        if (const std::optional<int32_t> leading = MidiLeadingInteger(text))
            m_value = std::clamp(*leading, kMinRepeatCount, kMaxRepeatCount);
}

// Brings the value in line with the text once typing ends. An empty tempo or percentage, let
// through while typing, is refused here and m_value stays unchanged.
void CMidiNumberField::Leave() {
    if (m_busy)
        return;
    const std::string text = m_edit->text().toStdString();
    const std::optional<int32_t> leading = MidiLeadingInteger(text);
    switch (m_rule) {
    case EMidiNumberRule::Tempo:
        // A tempo slower than the slowest a tempo event can hold is refused like a text without digits.
        if (!leading || *leading < kMinTempo) {
            Refuse(true);
            return;
        }
        ShowValue(*leading);
        return;
    case EMidiNumberRule::Percent:
        if (!leading) {
            Refuse(true);
            return;
        }
        ShowValue(*leading);
        return;
    case EMidiNumberRule::Metronome:
        // The value follows the text as typed: not clamped and not shown again.
        if (leading)
            m_value = *leading;
        return;
    case EMidiNumberRule::RepeatCount:
        // Text without a leading digit leaves both value and edit alone, with no beep.
        if (leading)
            ShowValue(std::clamp(*leading, kMinRepeatCount, kMaxRepeatCount));
        return;
    case EMidiNumberRule::TrackNumber:
        // m_value is not taken from the text under this rule.
        return;
    }
}

void CMidiNumberField::OnScrolled(int position) {
    if (!m_busy)
        ShowValue(position);
}

void CMidiNumberField::OnStepped(int delta) {
    // Steps from m_value, not from the text in the edit. The sum is made in 64 bits, so a step
    // past the largest 32-bit value is cut back instead of overflowing.
    const int64_t next = int64_t(m_value) + delta;
    switch (m_rule) {
    case EMidiNumberRule::Metronome:
        // Leaving the edit can store a larger typed number; a step then brings it into range, so
        // 200 goes to 127 in either direction.
        ShowValue(int32_t(std::clamp<int64_t>(next, 0, 127)));
        break;
    case EMidiNumberRule::RepeatCount:
        ShowValue(int32_t(std::clamp<int64_t>(next, kMinRepeatCount, kMaxRepeatCount)));
        break;
    default:
        ShowValue(Bounded(next));
        break;
    }
}

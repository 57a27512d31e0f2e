#pragma once

#include <QObject>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <string_view>

class QAbstractSlider;
class QLineEdit;
class QToolButton;

// The number fields of the MIDI dialogs: an edit box paired with a scroll bar or a pair of spin buttons,
// sharing one set of rules for what may be typed, what leaving the edit does and how the buttons step.
enum class EMidiNumberRule {
    // Quarter notes per minute (system and file dialogs): at least 4 (the slowest tempo a tempo event can
    // hold), horizontal scroll bar over 20-300 that grows to include the value.
    Tempo,
    // A percentage (velocity and duration scaling): typed as the tempo; the value stays within 1-200 (a
    // scale of 0 would silence notes and shrink them to nothing) on a fixed scroll range of 0-200.
    Percent,
    // Count-in and click velocities of the metronome dialog: spins step within 0-127, any digits typed.
    Metronome,
    // The paste dialog's repeat count: spins step within 1-100, and a typed count is taken clamped to 1-100.
    RepeatCount,
    // The track dialog's number: spins step without bounds, typing limited to -64..64.
    TrackNumber,
};

// Whether a text typed into a field of the rule passes the check made on every change (Qt-free, so the rules
// can be tested without a window). The metronome rule applies only to an enabled edit; the caller skips it
// for a disabled one.
bool IsMidiNumberTypingAccepted(EMidiNumberRule rule, std::string_view text);
// The integer the text begins with (its leading decimal digits, clamped to the 32-bit range); none when the
// text does not begin with a digit.
std::optional<int32_t> MidiLeadingInteger(std::string_view text);

// Selects the whole text of the edit whenever it gets the focus, as every number and time field does.
void SelectWholeTextOnFocus(QLineEdit* edit);
// Refuses what was just typed: undoes the edit when it can (back to the last accepted text, since accepting
// empties the undo buffer), beeps with the error sound and, with select, selects the whole text.
void RefuseTypedText(QLineEdit* edit, bool select);

// Two small arrow buttons standing for a spin control: Stepped(+1) for the upper, Stepped(-1) for the lower.
class CMidiSpinButtons : public QWidget {
    Q_OBJECT
public:
    explicit CMidiSpinButtons(QWidget* parent = nullptr);
    QToolButton* GetUpButton() const { return m_up; }
    QToolButton* GetDownButton() const { return m_down; }

signals:
    void Stepped(int delta);

private:
    QToolButton* m_up = nullptr;
    QToolButton* m_down = nullptr;
};

// One number field: the edit and its scroll bar (tempo, percentages) or spin buttons (the others) under one
// rule. Typing is checked on every change and a refused text is undone with the error beep, so the field
// keeps its last accepted text; leaving the edit (or Leave, which the dialogs' OK runs) takes the typed
// value. ShowValue writes a value into the field, the scroll position and the edit, and empties the edit's
// undo buffer, so that the next refusal returns to it.
class CMidiNumberField : public QObject {
    Q_OBJECT
public:
    CMidiNumberField(EMidiNumberRule rule, QLineEdit* edit, QAbstractSlider* scrollBar,
                     CMidiSpinButtons* spin, QObject* parent);

    int32_t GetValue() const { return m_value; }
    // Stores the value (clamped by the rule's lower bound where it has one) and shows it.
    void ShowValue(int32_t value);
    // What leaving the edit does under the rule.
    void Leave();
    QLineEdit* GetEdit() const { return m_edit; }
    // The scroll bar's current range (tempo and percentages).
    int32_t GetRangeMin() const { return m_rangeMin; }
    int32_t GetRangeMax() const { return m_rangeMax; }

    // The bounds of the paste dialog's repeat count.
    static constexpr int32_t kMinRepeatCount = 1;
    static constexpr int32_t kMaxRepeatCount = 100;
    // The largest percentage the percentage fields keep.
    static constexpr int32_t kMaxPercent = 200;
    // The slowest tempo the tempo fields accept: 60,000,000 / 4 microseconds per quarter is the longest a
    // tempo event holds below 0xFFFFFF; the fastest keeps at least one microsecond per quarter.
    static constexpr int32_t kMinTempo = 4;
    static constexpr int32_t kMaxTempo = 60000000;

signals:
    // A value was shown (by the buttons, the scroll bar, leaving the edit or ShowValue).
    void ValueShown(int32_t value);

private:
    void OnTextEdited();
    void OnScrolled(int position);
    void OnStepped(int delta);
    // Undoes the edit when it can, beeps and (with select) selects the whole text.
    void Refuse(bool select);
    int32_t Bounded(int64_t value) const;

    EMidiNumberRule m_rule;
    QLineEdit* m_edit;
    QAbstractSlider* m_scrollBar;
    int32_t m_value = 0;
    int32_t m_rangeMin = 0;
    int32_t m_rangeMax = 0;
    bool m_busy = false;
};

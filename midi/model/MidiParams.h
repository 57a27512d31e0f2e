#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/DrawContext.h"

class CMidiTrackEvent;
class COperationTransaction;
class IPropertiesOwner;

// Event parameters: one value of one MIDI event, shown as text, typed back, edited in a control and handed to
// the event as an undoable change. Every event shows its values in columns 0-9 (0 status, 1 channel or
// voice, 2 time, 3 duration, 4 pitch, 5-9 kind-specific); for each editable column the event creates a
// parameter of the class that fits the value. The event dialog and the MIDI views use parameters without
// knowing the kind of a value.
//
// The model holds no widgets: CreateEditor describes the control to build (SMidiParamEditor) and ReadEditor
// takes the control's state back (SMidiParamEditorState).
//
// Two program settings change how every parameter shows and reads values: 1282 (1: times and durations as
// plain ticks, else measure:beat:tick) and 1283 (the percent-display setting of note velocities: 0 shows a
// percentage of the range). They are the running program's settings (SetMidiProgramSettings); where no
// program runs they are read from the settings of the document that owns the event's sequence. The
// sequence's own time texts read them the same way.

// The running program's settings store, which the application names at start-up and clears at exit; null
// where no program runs.
void SetMidiProgramSettings(const IPropertiesOwner* settings);
const IPropertiesOwner* GetMidiProgramSettings();

// The program setting that shows times as plain ticks (1) or as measure:beat:tick.
constexpr int32_t kSettingTimeAsTicks = 1282;
// The program setting that shows velocities as numbers (not 0) or percentages (0).
constexpr int32_t kSettingVelocityAsNumber = 1283;

// A control in which a parameter is edited: the kind, where it goes, and what it shows.
struct SMidiParamEditor {
    enum class EKind { None, EditBox, DropDownList, ColorList };
    struct SEntry {
        std::string text;
        // 0x00BBGGRR, for colour lists only.
        uint32_t color = 0;
        bool operator==(const SEntry&) const = default;
    };

    EKind kind = EKind::None;
    // The control's rectangle. A list's bottom is moved down so that its opened list is twelve rectangle
    // heights tall.
    DcRect rect;
    int32_t controlId = 0;
    // The edit box's text.
    std::string text;
    // The list's entries in order, and the entry selected at first (-1 none).
    std::vector<SEntry> entries;
    int32_t selected = -1;
    // Colour list: the height of its selection field (the magnitude of the parent font's height).
    int32_t itemHeight = 0;
};

// The state of an edited control: its kind and the selected index (lists) or the text (edit boxes).
struct SMidiParamEditorState {
    SMidiParamEditor::EKind kind = SMidiParamEditor::EKind::None;
    int32_t selected = -1;
    std::string text;
};

// Base of the parameter family. The parameter never owns its event; without an event it does nothing.
//
// The event side of a parameter is bound by its creator: the text source gives the column's value as text
// (the text form of Reload), the change function records a changed value as undoable operations in a group of
// its own and answers whether anything changed (Apply). A parameter without a change function applies
// nothing.
class CMidiParam {
public:
    using TextSource = std::function<std::string(int32_t column, int32_t valuesMode)>;
    using ChangeFunction = std::function<bool(COperationTransaction* transaction, CMidiParam& param)>;

    // Values mode 1: the written (notated) time, duration and velocity of an event; any other value: the
    // values that sound.
    static constexpr int32_t kWrittenValues = 1;

    CMidiParam(CMidiTrackEvent* event, int32_t column, std::string label);
    virtual ~CMidiParam();
    CMidiParam(const CMidiParam&) = delete;
    CMidiParam& operator=(const CMidiParam&) = delete;

    int32_t GetColumn() const { return m_column; }
    const std::string& GetLabel() const { return m_label; }
    int32_t GetValuesMode() const { return m_valuesMode; }
    // Set by the user before Reload.
    void SetValuesMode(int32_t mode) { m_valuesMode = mode; }
    void SetTextSource(TextSource source) { m_textSource = std::move(source); }
    void SetChangeFunction(ChangeFunction change) { m_change = std::move(change); }

    virtual CMidiTrackEvent* GetEvent() const { return m_event; }
    // The characters that may be typed; empty: any.
    virtual std::string GetValidChars() const { return {}; }
    virtual std::string GetText() const { return {}; }
    virtual bool IsValidText(const std::string& text) const = 0;
    // False (and the value stays) for text that cannot be read.
    virtual bool SetText(const std::string& text) = 0;
    virtual bool IsModified() const { return true; }
    // The control to edit the value in, at the rectangle with the control id; fontHeight is the parent's
    // font height. The base builds none.
    virtual SMidiParamEditor CreateEditor(const DcRect& rect, int32_t controlId, int32_t fontHeight) const;
    virtual bool ReadEditor(const SMidiParamEditorState& /*state*/) { return true; }
    // Nothing without an event or when unchanged (false); otherwise the change function records the change,
    // the parameter reloads, and the change function's answer is returned.
    virtual bool Apply(COperationTransaction* transaction);
    // Loads the value from the event again, discarding typed changes. The base form passes the text source's
    // text to SetText.
    virtual void Reload();

protected:
    // An edit box showing the text.
    SMidiParamEditor MakeEditBox(const DcRect& rect, int32_t controlId) const;
    // A drop-down list of the entries with one selected, twelve rectangle heights tall.
    static SMidiParamEditor MakeList(const DcRect& rect, int32_t controlId, std::vector<std::string> entries,
                                     int32_t selected);
    // The running program's settings store, else (no program runs) the store of the event's document; null
    // for neither.
    const IPropertiesOwner* GetSettings() const;
    // A display setting read from it; fallback without a store.
    int32_t ReadSetting(int32_t id, int32_t fallback) const;
    // Whether a text source is bound, and its text of the column in the values mode (empty without one).
    bool HasTextSource() const { return static_cast<bool>(m_textSource); }
    std::string GetSourceText() const;

private:
    int32_t m_column;
    std::string m_label;
    CMidiTrackEvent* m_event;
    int32_t m_valuesMode = kWrittenValues;
    TextSource m_textSource;
    ChangeFunction m_change;
};

// A signed 32-bit number typed in a radix (10 in every use); unbounded.
class CMidiNumericParam : public CMidiParam {
public:
    CMidiNumericParam(int32_t value, CMidiTrackEvent* event, int32_t column, std::string label,
                      int32_t radix = 10);

    // "+-0123456789", then for a radix above 10 the lower- and upper-case letter of each further digit.
    std::string GetValidChars() const override;
    std::string GetText() const override;
    // The number read (leading blanks and a sign allowed) up to the first character that does not fit: valid
    // when it is not 0 or when the whole text was read ("" and "0" are valid, "x" is not, "12x" is).
    bool IsValidText(const std::string& text) const override;
    // A number of 0 followed by something other than the end or a blank is refused; else the value becomes
    // the number read.
    bool SetText(const std::string& text) override;
    bool IsModified() const override { return m_value != m_loadedValue; }
    SMidiParamEditor CreateEditor(const DcRect& rect, int32_t controlId, int32_t fontHeight) const override;
    // A list sets the selected index as the value, an edit box its text; other controls read nothing.
    bool ReadEditor(const SMidiParamEditorState& state) override;
    // The text form; the loaded value follows when the text was read.
    void Reload() override;

    virtual int32_t GetValue() const { return m_value; }
    virtual bool IsInRange(int32_t /*value*/) const { return true; }
    // Stores the value as given.
    virtual void SetValue(int32_t value) { m_value = value; }
    int32_t GetLoadedValue() const { return m_loadedValue; }
    int32_t GetRadix() const { return m_radix; }

protected:
    // The number read from the text in the radix (0 when none is there); stop is the position of the first
    // character not read.
    bool ReadNumber(const std::string& text, int32_t& number, size_t& stop) const;
    // SetText without the refusal: the typed number, or false.
    bool ParseValue(const std::string& text, int32_t& value) const;
    // Value and loaded value together.
    void LoadValue(int32_t value);

private:
    int32_t m_value;
    int32_t m_loadedValue;
    int32_t m_radix;
};

// A number kept inside [minimum, maximum] (inclusive); optionally shown and typed as a percentage of the
// range while the percent-display setting reads 0 (setting id 0: never).
class CMidiNumericBoundParam : public CMidiNumericParam {
public:
    CMidiNumericBoundParam(int32_t value, int32_t minimum, int32_t maximum, CMidiTrackEvent* event,
                           int32_t column, std::string label, int32_t radix = 10, int32_t percentSetting = 0);

    int32_t GetMinimum() const { return m_minimum; }
    int32_t GetMaximum() const { return m_maximum; }
    // True while the value is shown as a percentage.
    bool ShowsPercent() const;

    // "%d %%" of the rounded percentage of the range in percent display, else the number.
    std::string GetText() const override;
    // In percent display the number read is a percentage of the range; the new value is clamped.
    bool SetText(const std::string& text) override;
    // A list sets minimum + the selected index, an edit box its text; other controls read nothing.
    bool ReadEditor(const SMidiParamEditorState& state) override;
    bool IsInRange(int32_t value) const override { return value >= m_minimum && value <= m_maximum; }
    void SetValue(int32_t value) override;

private:
    int32_t m_minimum;
    int32_t m_maximum;
    int32_t m_percentSetting;
};

// An absolute time in ticks, shown and typed as the sequence shows times: plain ticks (setting 1282 = 1) or
// measure:beat:tick. An event outside any sequence shows nothing and takes no text.
class CMidiTimeParam : public CMidiNumericParam {
public:
    // The value is the event's time in the written values.
    CMidiTimeParam(CMidiTrackEvent* event, int32_t column, std::string label);

    std::string GetValidChars() const override;
    std::string GetText() const override;
    bool IsValidText(const std::string& text) const override;
    bool SetText(const std::string& text) override;
    SMidiParamEditor CreateEditor(const DcRect& rect, int32_t controlId, int32_t fontHeight) const override;
    // The event's absolute time in the values mode.
    void Reload() override;
    bool IsInRange(int32_t value) const override { return value >= 0; }
    // A negative value becomes 0.
    void SetValue(int32_t value) override;

protected:
    bool UsesTicks() const;
    // Reads "%d:%d:%d" into the three fields, leaving the ones that are not read as given.
    static void ReadFields(const std::string& text, int32_t fields[3]);

private:
    bool ParseTime(const std::string& text, int32_t& tick) const;
};

// A length in ticks, shown and typed as ticks or as measures:beats:ticks that the length spans from the
// event's system. Only an event in a measure of a system has one to show and take.
class CMidiDurationParam : public CMidiTimeParam {
public:
    // The value is the written length of a note's whole tie chain, 0 for other events.
    CMidiDurationParam(CMidiTrackEvent* event, int32_t column, std::string label);

    std::string GetText() const override;
    bool IsValidText(const std::string& text) const override;
    bool SetText(const std::string& text) override;
    // A note's tied length in the values mode; other events keep their value.
    void Reload() override;

private:
    bool ParseDuration(const std::string& text, int32_t& ticks) const;
};

// A MIDI key 0-127, chosen from the note names from key 127 down.
class CMidiPitchParam : public CMidiNumericBoundParam {
public:
    CMidiPitchParam(int32_t value, CMidiTrackEvent* event, int32_t column, std::string label);
    SMidiParamEditor CreateEditor(const DcRect& rect, int32_t controlId, int32_t fontHeight) const override;
    bool ReadEditor(const SMidiParamEditorState& state) override;
    // A note's key.
    void Reload() override;
};

// A channel 0-15 (shown 1-16), or a voice 0-3 when the event's track is linked to a staff; chosen from a list
// coloured by channel or voice.
class CMidiChannelParam : public CMidiNumericBoundParam {
public:
    CMidiChannelParam(int32_t value, CMidiTrackEvent* event, int32_t column, std::string label);
    bool IsVoice() const { return m_voice; }
    SMidiParamEditor CreateEditor(const DcRect& rect, int32_t controlId, int32_t fontHeight) const override;
    // A channel event's channel.
    void Reload() override;

private:
    bool m_voice;
};

// A program 0-127, chosen from the instrument names of the score's instrument-name set.
class CMidiInstrumentParam : public CMidiNumericBoundParam {
public:
    CMidiInstrumentParam(int32_t value, CMidiTrackEvent* event, int32_t column, std::string label);
    SMidiParamEditor CreateEditor(const DcRect& rect, int32_t controlId, int32_t fontHeight) const override;
    // A program change's program, another channel event's instrument's program.
    void Reload() override;
};

// A key signature -7..7 (flats negative), shown "3 b", "C", "2 #".
class CMidiKeySignatureParam : public CMidiNumericBoundParam {
public:
    CMidiKeySignatureParam(CMidiTrackEvent* event, int32_t column, std::string label);
    std::string GetText() const override;
    SMidiParamEditor CreateEditor(const DcRect& rect, int32_t controlId, int32_t fontHeight) const override;
    bool ReadEditor(const SMidiParamEditorState& state) override;
    void Reload() override;
};

// The mode of a key signature: 0 major, 1 minor.
class CMidiTonalityParam : public CMidiNumericBoundParam {
public:
    CMidiTonalityParam(CMidiTrackEvent* event, int32_t column, std::string label);
    std::string GetText() const override;
    SMidiParamEditor CreateEditor(const DcRect& rect, int32_t controlId, int32_t fontHeight) const override;
    void Reload() override;
};

// The numerator 1-32 of a time signature.
class CMidiMetrumNumerator : public CMidiNumericBoundParam {
public:
    CMidiMetrumNumerator(CMidiTrackEvent* event, int32_t column, std::string label);
    SMidiParamEditor CreateEditor(const DcRect& rect, int32_t controlId, int32_t fontHeight) const override;
    void Reload() override;
};

// The denominator 1-64 of a time signature, chosen from the seven powers of two.
class CMidiMetrumDenominator : public CMidiNumericBoundParam {
public:
    CMidiMetrumDenominator(CMidiTrackEvent* event, int32_t column, std::string label);
    SMidiParamEditor CreateEditor(const DcRect& rect, int32_t controlId, int32_t fontHeight) const override;
    bool ReadEditor(const SMidiParamEditorState& state) override;
    void Reload() override;
};

// A tempo in quarter notes per minute. The event keeps microseconds per quarter in 1..0xFFFFFF, so a tempo
// below 4 per minute cannot be stored: such text is refused rather than clamped.
class CMidiTempoParam : public CMidiNumericBoundParam {
public:
    static constexpr int32_t kMinimumBpm = 4;
    static constexpr int32_t kMaximumBpm = 0xFFFFFF;

    // The value is the tempo event's.
    CMidiTempoParam(CMidiTrackEvent* event, int32_t column, std::string label);
    bool IsValidText(const std::string& text) const override;
    bool SetText(const std::string& text) override;
    // The tempo event's quarter notes per minute.
    void Reload() override;
};

// A text, cut to a maximum number of characters (-1: unlimited).
class CMidiStringParam : public CMidiParam {
public:
    CMidiStringParam(std::string text, CMidiTrackEvent* event, int32_t column, std::string label,
                     int32_t maximumLength = -1);

    std::string GetText() const override { return m_text; }
    bool IsValidText(const std::string& /*text*/) const override { return true; }
    bool SetText(const std::string& text) override;
    bool IsModified() const override { return m_text != m_loadedText; }
    SMidiParamEditor CreateEditor(const DcRect& rect, int32_t controlId, int32_t fontHeight) const override;
    bool ReadEditor(const SMidiParamEditorState& state) override;
    // Text and loaded text from the text source.
    void Reload() override;

private:
    std::string m_text;
    std::string m_loadedText;
    int32_t m_maximumLength;
};

// Data bytes, shown and typed as upper-case hexadecimal pairs separated by blanks.
class CMidiHexDataParam : public CMidiParam {
public:
    CMidiHexDataParam(std::vector<uint8_t> bytes, CMidiTrackEvent* event, int32_t column, std::string label,
                      int32_t maximumLength = -1);

    const std::vector<uint8_t>& GetBytes() const { return m_bytes; }
    std::string GetValidChars() const override { return "0123456789ABCDEF "; }
    // "%02X " for every byte.
    std::string GetText() const override;
    // Only the sixteen upper-case digits and blanks, in runs of at most two digits.
    bool IsValidText(const std::string& text) const override;
    // One byte per run of digits.
    bool SetText(const std::string& text) override;
    bool IsModified() const override { return m_bytes != m_loadedBytes; }
    // Edited in the views' edit box only: no control of its own.
    bool ReadEditor(const SMidiParamEditorState& state) override;
    // The bytes from the text source, then they become the loaded bytes.
    void Reload() override;

private:
    std::vector<uint8_t> m_bytes;
    std::vector<uint8_t> m_loadedBytes;
    int32_t m_maximumLength;
};

/*
 * Turns fields of MIDI events into editable parameters that hold a value, show it as text,
 * describe an edit control for it and take text or a list selection back. The editors are plain
 * descriptions; no window is created here. Constructors and Reload fill the value from the event,
 * while SetText and ReadEditor change only the parameter. Apply then hands a modified parameter to
 * its change callback and reloads it from the event. Numeric types store through SetValue, where
 * ranges are enforced. Display choices such as ticks or percent come from the program's settings,
 * or from the document's when none are set.
 */
#include "midi/model/MidiParams.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "midi/model/Midi.h"
#include "midi/model/MidiChannelEvents.h"
#include "midi/model/MidiControlEvents.h"
#include "midi/model/MidiEvent.h"
#include "midi/model/MidiInstrument.h"
#include "midi/model/MidiInstrumentList.h"
#include "midi/model/MidiMetaEvents.h"
#include "midi/model/MidiNote.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/MidiTrackEvent.h"
#include "midi/playback/MidiDeviceManager.h"
#include "platform/Arithmetic.h"
#include "platform/StringTable.h"
#include "platform/Utf8Text.h"
#include "score/instruments/InstrumentSets.h"
#include "score/model/PropertiesOwner.h"

namespace {

// Texts of the key-signature mode.
constexpr uint32_t kStringMajor = 44141, kStringMinor = 44142;
// A list opens to this many rectangle heights.
constexpr int32_t kListHeightInRows = 12;

// The same characters isspace accepts in the C locale, but independent of the current locale and
// well defined for negative chars, which UTF-8 bytes can be.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The value of a digit character in the radix, -1 when it is none.
int DigitValue(char c, int32_t radix) {
    // Letters continue after 9 in either case, so 'a' and 'A' are both 10. The last line turns a
    // digit the radix does not have into -1: 'a' is 10 in radix 16 but no digit in radix 10.
    int digit = -1;
    if (c >= '0' && c <= '9')
        digit = c - '0';
    else if (c >= 'a' && c <= 'z')
        digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'Z')
        digit = c - 'A' + 10;
    return digit >= 0 && digit < radix ? digit : -1;
}

// Reads a signed integer at text[pos] the way the C library's strtol does: leading blanks, an optional sign,
// then digits of the radix. A number too large for 32 bits saturates. Without digits nothing is read: the
// number is 0 and pos stays where it was. Returns whether digits were read.
bool ReadInteger(const std::string& text, size_t& pos, int32_t radix, int32_t& number) {
    number = 0;
    // Works on a copy of the position, so that blanks and a sign skipped before a missing digit
    // are not consumed: "-x" leaves pos at 0.
    size_t p = pos;
    while (p < text.size() && IsBlank(text[p]))
        ++p;
    bool negative = false;
    if (p < text.size() && (text[p] == '+' || text[p] == '-')) {
        negative = text[p] == '-';
        ++p;
    }
    if (p >= text.size() || DigitValue(text[p], radix) < 0)
        return false;
    // Accumulation stops once the value is above 2147483648, so the 64-bit number cannot overflow
    // however many digits follow. The limit is one above the largest int32_t because -2147483648
    // must still be read exactly. The loop runs on to skip the remaining digits, and the clamp
    // then gives 2147483647 or -2147483648.
    int64_t value = 0;
    for (; p < text.size(); ++p) {
        int digit = DigitValue(text[p], radix);
        if (digit < 0)
            break;
        // Past the 32-bit range the value only has to stay there.
        if (value <= int64_t(std::numeric_limits<int32_t>::max()) + 1)
            value = value * radix + digit;
    }
    number = ClampToInt32(negative ? -value : value);
    pos = p;
    return true;
}

// The format must consume exactly one int. snprintf cuts at the buffer size and terminates the
// text, so a longer format would lose its end rather than overrun.
std::string FormatInt(const char* format, int32_t value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

} // namespace

// ---- CMidiParam

CMidiParam::CMidiParam(CMidiTrackEvent* event, int32_t column, std::string label)
    : m_column(column), m_label(std::move(label)), m_event(event) {}

CMidiParam::~CMidiParam() = default;

// The fallback for parameter types that describe no editor of their own: a default-constructed
// description.
SMidiParamEditor CMidiParam::CreateEditor(const DcRect& /*rect*/, int32_t /*controlId*/,
                                          int32_t /*fontHeight*/) const {
    return {};
}

// Returns what the change callback reports; without an event, a modification or a callback that is
// false. Reload follows even when the callback made no change, so the parameter shows what the
// event really holds and not what was typed.
bool CMidiParam::Apply(COperationTransaction* transaction) {
    if (!m_event || !IsModified())
        return false;
    bool changed = m_change ? m_change(transaction, *this) : false;
    Reload();
    return changed;
}

// Needs both the event and a text source; without either the current text stays.
void CMidiParam::Reload() {
    if (m_event && m_textSource)
        SetText(GetSourceText());
}

SMidiParamEditor CMidiParam::MakeEditBox(const DcRect& rect, int32_t controlId) const {
    SMidiParamEditor editor;
    editor.kind = SMidiParamEditor::EKind::EditBox;
    editor.rect = rect;
    editor.controlId = controlId;
    editor.text = GetText();
    return editor;
}

// The caller gives the rectangle of the closed field. Its bottom is moved down to make room for
// the opened list: a field 20 high gets a rectangle 240 high. The entries are moved out of the
// vector, with colour 0 until a caller sets another. A selection of -1 means that no entry is
// marked.
SMidiParamEditor CMidiParam::MakeList(const DcRect& rect, int32_t controlId, std::vector<std::string> entries,
                                      int32_t selected) {
    SMidiParamEditor editor;
    editor.kind = SMidiParamEditor::EKind::DropDownList;
    editor.rect = rect;
    editor.rect.bottom =
        ClampToInt32(int64_t(rect.top) + int64_t(kListHeightInRows) * (rect.bottom - rect.top));
    editor.controlId = controlId;
    for (std::string& text : entries)
        editor.entries.push_back({std::move(text), 0});
    editor.selected = selected;
    return editor;
}

namespace {
// Not owned: nothing here deletes it, so whoever sets it must reset it to null before the settings
// object goes away.
const IPropertiesOwner* g_programSettings = nullptr;
} // namespace

// Null is a valid argument and sends the parameters back to their document's settings.
void SetMidiProgramSettings(const IPropertiesOwner* settings) {
    g_programSettings = settings;
}

const IPropertiesOwner* GetMidiProgramSettings() {
    return g_programSettings;
}

const IPropertiesOwner* CMidiParam::GetSettings() const {
    // The display switches and channel colours are the program's; without a running program the document
    // keeps them itself.
    if (g_programSettings)
        return g_programSettings;
    CMidi* midi = m_event ? m_event->GetMidi() : nullptr;
    CDocumentContext* document = midi ? midi->GetDocument() : nullptr;
    return document ? document->GetSettings() : nullptr;
}

// The fallback serves only when no settings object is found. Once there is one, its answer is
// returned unchanged, including whatever it gives for an id it does not know.
int32_t CMidiParam::ReadSetting(int32_t id, int32_t fallback) const {
    const IPropertiesOwner* settings = GetSettings();
    return settings ? settings->GetSettingInt(id) : fallback;
}

// The source is asked by column and values mode, so one function can serve several columns and
// both written and sounding values.
std::string CMidiParam::GetSourceText() const {
    return m_textSource ? m_textSource(m_column, m_valuesMode) : std::string();
}

// ---- CMidiNumericParam

CMidiNumericParam::CMidiNumericParam(int32_t value, CMidiTrackEvent* event, int32_t column, std::string label,
                                     int32_t radix)
    : CMidiParam(event, column, std::move(label)), m_value(value), m_loadedValue(value),
      m_radix(std::clamp(radix, 2, 36)) {}

// Signs and decimal digits are always offered; a radix above 10 adds its letters in both cases, so
// radix 16 appends aAbB up to fF. The constructor limits the radix to 36, which keeps the loop
// within the alphabet.
std::string CMidiNumericParam::GetValidChars() const {
    std::string chars = "+-0123456789";
    for (int32_t digit = 10; digit < m_radix; ++digit) {
        chars += char('a' + digit - 10);
        chars += char('A' + digit - 10);
    }
    return chars;
}

std::string CMidiNumericParam::GetText() const {
    return FormatInt("%d", GetValue());
}

// Reading starts at the beginning of the text. Without digits stop stays 0, which lets the callers
// tell a real zero from text that is no number.
bool CMidiNumericParam::ReadNumber(const std::string& text, int32_t& number, size_t& stop) const {
    stop = 0;
    return ReadInteger(text, stop, m_radix, number);
}

// A non-zero number is enough, whatever follows it. A zero counts only when the reading reached
// the end: "0" and the empty text pass, "x" and "-" do not.
bool CMidiNumericParam::IsValidText(const std::string& text) const {
    int32_t number = 0;
    size_t stop = 0;
    ReadNumber(text, number, stop);
    return number != 0 || stop >= text.size();
}

// Zero is the doubtful result, since it also stands for no digits. It is refused when the reading
// stopped at a character that is not blank: "0x" fails, while "0 " gives 0 and "12x" gives 12. On
// refusal value is left untouched.
bool CMidiNumericParam::ParseValue(const std::string& text, int32_t& value) const {
    int32_t number = 0;
    size_t stop = 0;
    ReadNumber(text, number, stop);
    if (number == 0 && stop < text.size() && !IsBlank(text[stop]))
        return false;
    value = number;
    return true;
}

// Refused text leaves the old value in place.
bool CMidiNumericParam::SetText(const std::string& text) {
    int32_t value = 0;
    if (!ParseValue(text, value))
        return false;
    SetValue(value);
    return true;
}

SMidiParamEditor CMidiNumericParam::CreateEditor(const DcRect& rect, int32_t controlId,
                                                 int32_t /*fontHeight*/) const {
    return MakeEditBox(rect, controlId);
}

// A list gives its index as the value, which fits only lists whose first entry stands for 0. Types
// with another order or starting point convert the index in their own ReadEditor.
bool CMidiNumericParam::ReadEditor(const SMidiParamEditorState& state) {
    switch (state.kind) {
    case SMidiParamEditor::EKind::DropDownList:
    case SMidiParamEditor::EKind::ColorList:
        // A list without a selection has nothing to give.
        if (state.selected < 0)
            return false;
        SetValue(state.selected);
        return true;
    case SMidiParamEditor::EKind::EditBox:
        return SetText(state.text);
    default:
        return false;
    }
}

void CMidiNumericParam::Reload() {
    if (!GetEvent() || !HasTextSource())
        return;
    // The loaded value moves only if the source's text could be read; otherwise both values stay
    // as they were.
    if (SetText(GetSourceText()))
        m_loadedValue = m_value;
}

// The loaded value is copied from m_value and not from the argument, so a correction made by
// SetValue is part of both and does not look like an edit.
void CMidiNumericParam::LoadValue(int32_t value) {
    SetValue(value);
    m_loadedValue = m_value;
}

// ---- CMidiNumericBoundParam

CMidiNumericBoundParam::CMidiNumericBoundParam(int32_t value, int32_t minimum, int32_t maximum,
                                               CMidiTrackEvent* event, int32_t column, std::string label,
                                               int32_t radix, int32_t percentSetting)
    : CMidiNumericParam(value, event, column, std::move(label), radix), m_minimum(minimum),
      m_maximum(std::max(minimum, maximum)), m_percentSetting(percentSetting) {}

// A percentSetting of 0 means that the parameter has no percent display at all. Otherwise the
// setting's value 0 selects percent.
bool CMidiNumericBoundParam::ShowsPercent() const {
    // An unregistered setting reads -1: the plain number, as the setting's default (1) shows.
    return m_percentSetting != 0 && ReadSetting(m_percentSetting, 1) == 0;
}

std::string CMidiNumericBoundParam::GetText() const {
    if (!ShowsPercent())
        return CMidiNumericParam::GetText();
    // Maps the range to 0 to 100 and rounds: in 0 to 127 the value 100 is 78.74 percent and shows
    // as "79 %". An empty range, with minimum equal to maximum, shows 0 instead of dividing by
    // zero.
    double range = double(m_maximum) - double(m_minimum);
    double percent = range > 0 ? (double(GetValue()) - m_minimum) * 100.0 / range : 0.0;
    return FormatInt("%d %%", int32_t(percent + 0.5));
}

bool CMidiNumericBoundParam::SetText(const std::string& text) {
    if (!ShowsPercent())
        return CMidiNumericParam::SetText(text);
    int32_t percent = 0;
    size_t stop = 0;
    ReadNumber(text, percent, stop);
    // The inverse of GetText: 79 in the range 0 to 127 gives 127 * 79 / 100 = 100. The product
    // needs 64 bits for wide ranges. A percentage above 100 or below 0 ends at the nearer limit
    // through SetValue.
    int64_t value = int64_t(m_minimum) + (int64_t(m_maximum) - m_minimum) * percent / 100;
    SetValue(ClampToInt32(value));
    return true;
}

bool CMidiNumericBoundParam::ReadEditor(const SMidiParamEditorState& state) {
    if (state.kind == SMidiParamEditor::EKind::DropDownList ||
        state.kind == SMidiParamEditor::EKind::ColorList) {
        if (state.selected < 0)
            return false;
        // List entries count from the minimum, so index 0 of a range starting at 1 gives 1. The
        // sum is clamped to 32 bits before SetValue applies the range.
        SetValue(ClampToInt32(int64_t(m_minimum) + state.selected));
        return true;
    }
    return CMidiNumericParam::ReadEditor(state);
}

void CMidiNumericBoundParam::SetValue(int32_t value) {
    // std::clamp requires that the minimum is not above the maximum; the constructor ensures this
    // by raising a smaller maximum to the minimum.
    CMidiNumericParam::SetValue(std::clamp(value, m_minimum, m_maximum));
}

// ---- CMidiTimeParam

CMidiTimeParam::CMidiTimeParam(CMidiTrackEvent* event, int32_t column, std::string label)
    : CMidiNumericParam(0, event, column, std::move(label)) {
    // The base constructor starts with 0, and this loads the event's time over it. It also runs
    // while a CMidiDurationParam is being built, whose constructor then replaces the time.
    CMidiTimeParam::Reload();
}

// Only the setting's value 1 selects plain ticks; without settings times are shown with colons.
bool CMidiTimeParam::UsesTicks() const {
    return ReadSetting(kSettingTimeAsTicks, 0) == 1;
}

std::string CMidiTimeParam::GetValidChars() const {
    return UsesTicks() ? "0123456789" : "0123456789:";
}

std::string CMidiTimeParam::GetText() const {
    CMidi* midi = GetEvent() ? GetEvent()->GetMidi() : nullptr;
    return midi ? midi->FormatTime(GetValue()) : std::string();
}

// Fields that are not reached keep the caller's defaults, and what follows the third number is
// ignored. With defaults 1, 1, 0 the text "3:2" gives 3, 2, 0. In "4::10" no digits follow the
// first colon, so reading ends with 4, 1, 0. ReadInteger accepts a sign, so callers must check for
// negative fields.
void CMidiTimeParam::ReadFields(const std::string& text, int32_t fields[3]) {
    size_t pos = 0;
    for (int field = 0; field < 3; ++field) {
        if (field > 0) {
            if (pos >= text.size() || text[pos] != ':')
                return;
            ++pos;
        }
        int32_t number = 0;
        if (!ReadInteger(text, pos, 10, number))
            return;
        fields[field] = number;
    }
}

bool CMidiTimeParam::ParseTime(const std::string& text, int32_t& tick) const {
    CMidi* midi = GetEvent() ? GetEvent()->GetMidi() : nullptr;
    if (!midi)
        return false;
    if (UsesTicks())
        return ParseValue(text, tick);
    // Measures and beats are typed counting from 1 but passed on counting from 0, while ticks
    // count from 0 in both. "3:2:120" asks for measure 2, beat 1, tick 120. The check keeps the
    // two subtractions from going below 0.
    int32_t fields[3] = {1, 1, 0};
    ReadFields(text, fields);
    if (fields[0] < 1 || fields[1] < 1 || fields[2] < 0)
        return false;
    tick = midi->MeasureBeatToTick(fields[0] - 1, fields[1] - 1, fields[2]);
    return true;
}

// The sequence is required in tick mode too, because ParseTime refuses every text without it.
bool CMidiTimeParam::IsValidText(const std::string& text) const {
    if (!GetEvent() || !GetEvent()->GetMidi())
        return false;
    if (UsesTicks())
        return CMidiNumericParam::IsValidText(text);
    int32_t tick = 0;
    return ParseTime(text, tick);
}

bool CMidiTimeParam::SetText(const std::string& text) {
    int32_t tick = 0;
    if (!ParseTime(text, tick))
        return false;
    SetValue(tick);
    return true;
}

SMidiParamEditor CMidiTimeParam::CreateEditor(const DcRect& rect, int32_t controlId,
                                              int32_t /*fontHeight*/) const {
    return MakeEditBox(rect, controlId);
}

void CMidiTimeParam::Reload() {
    CMidiTrackEvent* event = GetEvent();
    if (!event)
        return;
    // Written mode shows the time as notated, the other mode the time as sounding.
    LoadValue(GetValuesMode() == kWrittenValues ? event->GetNotatedTime() : event->GetTime());
}

// Times cannot be negative, so a negative number typed in tick mode becomes 0.
void CMidiTimeParam::SetValue(int32_t value) {
    CMidiNumericParam::SetValue(std::max(value, 0));
}

// ---- CMidiDurationParam

CMidiDurationParam::CMidiDurationParam(CMidiTrackEvent* event, int32_t column, std::string label)
    : CMidiTimeParam(event, column, std::move(label)) {
    // The time the base constructor loaded is no length.
    LoadValue(0);
    // Takes effect for notes only; a parameter of another event keeps the 0 just loaded.
    CMidiDurationParam::Reload();
}

// Lengths are split by the system and not by the sequence, since a length has no position of its
// own. The ticks are padded to four digits, so parts 1, 2 and 30 read "1:2:0030".
std::string CMidiDurationParam::GetText() const {
    const CMidiSystem* system = GetEvent() ? GetEvent()->GetSystem() : nullptr;
    if (!system)
        return {};
    if (UsesTicks())
        return FormatInt("%d", GetValue());
    int32_t measures = 0;
    int32_t beats = 0;
    int32_t ticks = 0;
    system->SplitLength(GetValue(), measures, beats, ticks);
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%d:%d:%04d", measures, beats, ticks);
    return buffer;
}

bool CMidiDurationParam::ParseDuration(const std::string& text, int32_t& ticks) const {
    const CMidiSystem* system = GetEvent() ? GetEvent()->GetSystem() : nullptr;
    if (!system)
        return false;
    if (UsesTicks())
        return ParseValue(text, ticks);
    int32_t fields[3] = {1, 1, 0};
    ReadFields(text, fields);
    // Unlike a time, a length may have 0 measures or beats, and the fields go on as typed, with no
    // 1 subtracted: "0:2:0" joins 0 measures, 2 beats and 0 ticks.
    if (fields[0] < 0 || fields[1] < 0 || fields[2] < 0)
        return false;
    ticks = system->JoinLength(fields[0], fields[1], fields[2]);
    return true;
}

// Tick mode applies the plain number rule; otherwise the text is valid exactly when ParseDuration
// can turn it into a length.
bool CMidiDurationParam::IsValidText(const std::string& text) const {
    if (!GetEvent() || !GetEvent()->GetSystem())
        return false;
    if (UsesTicks())
        return CMidiNumericParam::IsValidText(text);
    int32_t ticks = 0;
    return ParseDuration(text, ticks);
}

bool CMidiDurationParam::SetText(const std::string& text) {
    int32_t ticks = 0;
    if (!ParseDuration(text, ticks))
        return false;
    SetValue(ticks);
    return true;
}

void CMidiDurationParam::Reload() {
    // The values mode chooses between the notated and the sounding length, as it does for times.
    if (auto* note = dynamic_cast<CMidiNote*>(GetEvent()))
        LoadValue(note->GetTiedDuration(GetValuesMode() == kWrittenValues));
}

// ---- CMidiPitchParam

CMidiPitchParam::CMidiPitchParam(int32_t value, CMidiTrackEvent* event, int32_t column, std::string label)
    : CMidiNumericBoundParam(value, 0, 127, event, column, std::move(label)) {}

// The list runs from key 127 down to 0, with high notes on top, so an entry's index is 127 minus
// its key: key 60 is entry 67. ReadEditor must keep the same order.
SMidiParamEditor CMidiPitchParam::CreateEditor(const DcRect& rect, int32_t controlId,
                                               int32_t /*fontHeight*/) const {
    std::vector<std::string> names;
    for (int32_t key = 127; key >= 0; --key)
        names.push_back(FormatNoteName(key));
    return MakeList(rect, controlId, std::move(names), 127 - GetValue());
}

bool CMidiPitchParam::ReadEditor(const SMidiParamEditorState& state) {
    if (state.kind != SMidiParamEditor::EKind::DropDownList || state.selected < 0)
        return false;
    // Turns the index back into a key, 67 into 60. An index past the end is cut to 127 first and
    // gives key 0.
    SetValue(127 - std::min(state.selected, 127));
    return true;
}

// Both event types carry a key; for another event the value stays as it was.
void CMidiPitchParam::Reload() {
    if (auto* note = dynamic_cast<CMidiNote*>(GetEvent()))
        LoadValue(note->GetKey());
    else if (auto* pressure = dynamic_cast<CMidiKeyPressure*>(GetEvent()))
        LoadValue(pressure->GetKey());
}

// ---- CMidiChannelParam

namespace {

// A channel event's track linked to a staff numbers voices, not channels.
bool IsOnStaffTrack(const CMidiTrackEvent* event) {
    // Decides the range in the constructor, 0 to 3 for voices and 0 to 15 for channels, as well as
    // the colours in CreateEditor. An event without a track counts as not on a staff.
    const CMidiTrack* track = event ? event->GetTrack() : nullptr;
    return track && track->GetStaff();
}

} // namespace

CMidiChannelParam::CMidiChannelParam(int32_t value, CMidiTrackEvent* event, int32_t column, std::string label)
    : CMidiNumericBoundParam(value, 0, IsOnStaffTrack(event) ? 3 : 15, event, column, std::move(label)),
      m_voice(IsOnStaffTrack(event)) {}

// Values count from 0 but are shown from 1, so channel 0 reads 1. The index equals the value
// because the minimum is 0.
SMidiParamEditor CMidiChannelParam::CreateEditor(const DcRect& rect, int32_t controlId,
                                                 int32_t fontHeight) const {
    std::vector<std::string> texts;
    for (int32_t value = GetMinimum(); value <= GetMaximum(); ++value)
        texts.push_back(FormatInt(" %2u", value + 1));
    SMidiParamEditor editor = MakeList(rect, controlId, std::move(texts), GetValue());
    editor.kind = SMidiParamEditor::EKind::ColorList;
    // Font heights may be negative, as in Windows font descriptions, so the size without its sign
    // is used: -13 and 13 both give 13.
    editor.itemHeight = fontHeight < 0 ? -fontHeight : fontHeight;
    const IPropertiesOwner* settings = GetSettings();
    for (size_t i = 0; i < editor.entries.size(); ++i) {
        int32_t value = GetMinimum() + int32_t(i);
        // The same number has a different colour as a voice than as a channel, so the lookup
        // follows the kind fixed at construction.
        editor.entries[i].color = m_voice ? GetVoiceColor(settings, value) : GetChannelColor(settings, value);
    }
    return editor;
}

void CMidiChannelParam::Reload() {
    if (auto* event = dynamic_cast<CMidiEvent*>(GetEvent()))
        LoadValue(event->GetChannel());
}

// ---- CMidiInstrumentParam

CMidiInstrumentParam::CMidiInstrumentParam(int32_t value, CMidiTrackEvent* event, int32_t column,
                                           std::string label)
    : CMidiNumericBoundParam(value, 0, 127, event, column, std::move(label)) {}

// One name for each of the 128 programs, in program order, so that the index is the program
// number. The names come from the set chosen in the sequence's instrument list, or from set 0
// without one.
SMidiParamEditor CMidiInstrumentParam::CreateEditor(const DcRect& rect, int32_t controlId,
                                                    int32_t /*fontHeight*/) const {
    CMidi* midi = GetEvent() ? GetEvent()->GetMidi() : nullptr;
    CMidiInstrumentList* list = midi ? midi->GetInstrumentList() : nullptr;
    int32_t nameSet = list ? list->GetNameSet() : 0;
    std::vector<std::string> names;
    for (int program = 0; program < 128; ++program)
        names.push_back(GetInstrumentName(program, nameSet));
    return MakeList(rect, controlId, std::move(names), GetValue());
}

// A program change gives its own program. Another channel event gives that of the instrument it
// plays with, and without an instrument the value stays.
void CMidiInstrumentParam::Reload() {
    if (auto* change = dynamic_cast<CMidiProgramChange*>(GetEvent())) {
        LoadValue(change->GetProgram());
    } else if (auto* event = dynamic_cast<CMidiEvent*>(GetEvent())) {
        if (const CMidiInstrument* instrument = event->GetInstrument())
            LoadValue(instrument->GetProgram());
    }
}

// ---- CMidiKeySignatureParam

CMidiKeySignatureParam::CMidiKeySignatureParam(CMidiTrackEvent* event, int32_t column, std::string label)
    : CMidiNumericBoundParam(0, -7, 7, event, column, std::move(label)) {
    CMidiKeySignatureParam::Reload();
}

namespace {

// Negative numbers count flats: -3 reads "3 b", 2 reads "2 #" and 0 reads "C". The mode plays no
// part, so a minor key without accidentals also reads "C".
std::string KeySignatureText(int32_t sharps) {
    if (sharps < 0)
        return FormatInt("%d b", -sharps);
    if (sharps > 0)
        return FormatInt("%d #", sharps);
    return "C";
}

} // namespace

std::string CMidiKeySignatureParam::GetText() const {
    return KeySignatureText(GetValue());
}

SMidiParamEditor CMidiKeySignatureParam::CreateEditor(const DcRect& rect, int32_t controlId,
                                                      int32_t /*fontHeight*/) const {
    std::vector<std::string> keys;
    for (int32_t sharps = -7; sharps <= 7; ++sharps)
        keys.push_back(KeySignatureText(sharps));
    // The entries start at -7, so adding 7 gives the index: no accidentals is entry 7 and two
    // sharps is entry 9.
    return MakeList(rect, controlId, std::move(keys), GetValue() + 7);
}

bool CMidiKeySignatureParam::ReadEditor(const SMidiParamEditorState& state) {
    if (state.kind != SMidiParamEditor::EKind::DropDownList || state.selected < 0)
        return false;
    // Undoes the shift of CreateEditor, entry 9 giving 2. The cut to 14 keeps a larger index at
    // seven sharps.
    SetValue(std::min(state.selected, 14) - 7);
    return true;
}

void CMidiKeySignatureParam::Reload() {
    if (auto* key = dynamic_cast<CMidiMetaKeySignature*>(GetEvent()))
        LoadValue(key->GetSharps());
}

// ---- CMidiTonalityParam

CMidiTonalityParam::CMidiTonalityParam(CMidiTrackEvent* event, int32_t column, std::string label)
    : CMidiNumericBoundParam(0, 0, 1, event, column, std::move(label)) {
    CMidiTonalityParam::Reload();
}

// 0 is major and 1 minor; the text is looked up at every call and not stored.
std::string CMidiTonalityParam::GetText() const {
    return LoadString(GetValue() == 0 ? kStringMajor : kStringMinor);
}

SMidiParamEditor CMidiTonalityParam::CreateEditor(const DcRect& rect, int32_t controlId,
                                                  int32_t /*fontHeight*/) const {
    // The order of the two entries must match the mode values, because the current value is used
    // directly as the index.
    return MakeList(rect, controlId, {LoadString(kStringMajor), LoadString(kStringMinor)}, GetValue());
}

void CMidiTonalityParam::Reload() {
    if (auto* key = dynamic_cast<CMidiMetaKeySignature*>(GetEvent()))
        LoadValue(key->GetMode());
}

// ---- CMidiMetrumNumerator and CMidiMetrumDenominator

namespace {

// The time signature's numerator and denominator, false for another event.
bool ReadSignature(const CMidiTrackEvent* event, int32_t& numerator, int32_t& denominator) {
    // The signature call also delivers two further numbers, which the numerator and denominator
    // parameters have no use for.
    auto* signature = dynamic_cast<const CMidiTimeSignature*>(event);
    if (!signature)
        return false;
    int32_t clocks = 0;
    int32_t thirtySeconds = 0;
    signature->GetSignature(numerator, denominator, clocks, thirtySeconds);
    return true;
}

// The denominators a list offers: the powers of two 1 to 64.
constexpr int32_t kDenominatorCount = 7;

} // namespace

CMidiMetrumNumerator::CMidiMetrumNumerator(CMidiTrackEvent* event, int32_t column, std::string label)
    : CMidiNumericBoundParam(1, 1, 32, event, column, std::move(label)) {
    CMidiMetrumNumerator::Reload();
}

SMidiParamEditor CMidiMetrumNumerator::CreateEditor(const DcRect& rect, int32_t controlId,
                                                    int32_t /*fontHeight*/) const {
    std::vector<std::string> numbers;
    for (int32_t n = 1; n <= 32; ++n)
        numbers.push_back(FormatInt("%d", n));
    // Entry 0 is the numerator 1, hence the subtraction; the bound parameter's ReadEditor adds the
    // minimum of 1 again.
    return MakeList(rect, controlId, std::move(numbers), GetValue() - 1);
}

void CMidiMetrumNumerator::Reload() {
    int32_t numerator = 0;
    int32_t denominator = 0;
    // For an event that is no time signature the value stays, which after construction is 1.
    if (ReadSignature(GetEvent(), numerator, denominator))
        LoadValue(numerator);
}

CMidiMetrumDenominator::CMidiMetrumDenominator(CMidiTrackEvent* event, int32_t column, std::string label)
    : CMidiNumericBoundParam(4, 1, 64, event, column, std::move(label)) {
    CMidiMetrumDenominator::Reload();
}

SMidiParamEditor CMidiMetrumDenominator::CreateEditor(const DcRect& rect, int32_t controlId,
                                                      int32_t /*fontHeight*/) const {
    std::vector<std::string> powers;
    // The range allows 1 to 64 but the list has only the powers of two. A value between them, such
    // as 6, matches no entry and leaves the list without a selection.
    int32_t selected = -1;
    for (int32_t i = 0; i < kDenominatorCount; ++i) {
        powers.push_back(FormatInt("%d", 1 << i));
        if ((1 << i) == GetValue())
            selected = i;
    }
    return MakeList(rect, controlId, std::move(powers), selected);
}

bool CMidiMetrumDenominator::ReadEditor(const SMidiParamEditorState& state) {
    if (state.kind != SMidiParamEditor::EKind::DropDownList || state.selected < 0)
        return false;
    // The index is the exponent: entry 3 gives 8, where the inherited rule of minimum plus index
    // would give 4. The cut to the last entry keeps the shift at 6 or below, so the largest result
    // is 64.
    SetValue(1 << std::min(state.selected, kDenominatorCount - 1));
    return true;
}

// Loads the denominator itself, not its exponent.
void CMidiMetrumDenominator::Reload() {
    int32_t numerator = 0;
    int32_t denominator = 0;
    if (ReadSignature(GetEvent(), numerator, denominator))
        LoadValue(denominator);
}

// ---- CMidiTempoParam

CMidiTempoParam::CMidiTempoParam(CMidiTrackEvent* event, int32_t column, std::string label)
    : CMidiNumericBoundParam(kMinimumBpm, kMinimumBpm, kMaximumBpm, event, column, std::move(label)) {
    CMidiTempoParam::Reload();
}

// A tempo below the minimum is reported as invalid instead of being raised to it, matching
// SetText. One above the maximum is valid and is lowered when it is set.
bool CMidiTempoParam::IsValidText(const std::string& text) const {
    int32_t bpm = 0;
    return CMidiNumericBoundParam::IsValidText(text) && ParseValue(text, bpm) && bpm >= kMinimumBpm;
}

bool CMidiTempoParam::SetText(const std::string& text) {
    int32_t bpm = 0;
    // Checked before SetValue, whose clamp would otherwise turn a too small number into the
    // minimum without notice.
    if (!ParseValue(text, bpm) || bpm < kMinimumBpm)
        return false;
    SetValue(bpm);
    return true;
}

void CMidiTempoParam::Reload() {
    if (auto* tempo = dynamic_cast<CMidiTempo*>(GetEvent()))
        LoadValue(tempo->GetBpm());
}

// ---- CMidiStringParam

CMidiStringParam::CMidiStringParam(std::string text, CMidiTrackEvent* event, int32_t column,
                                   std::string label, int32_t maximumLength)
    : CMidiParam(event, column, std::move(label)), m_maximumLength(maximumLength) {
    // Goes through SetText so that the length limit holds from the start. The loaded text is then
    // copied from the shortened result, not from the argument, so the cut does not look like an
    // edit.
    CMidiStringParam::SetText(text);
    m_loadedText = m_text;
}

bool CMidiStringParam::SetText(const std::string& text) {
    // A negative maximum means no limit. Text is never refused, only shortened.
    if (m_maximumLength < 0) {
        m_text = text;
    } else {
        // The limit counts characters: a cut never splits one.
        m_text = text.substr(0, Utf8Offset(text, m_maximumLength));
    }
    return true;
}

SMidiParamEditor CMidiStringParam::CreateEditor(const DcRect& rect, int32_t controlId,
                                                int32_t /*fontHeight*/) const {
    return MakeEditBox(rect, controlId);
}

bool CMidiStringParam::ReadEditor(const SMidiParamEditorState& state) {
    if (state.kind != SMidiParamEditor::EKind::EditBox)
        return false;
    return SetText(state.text);
}

void CMidiStringParam::Reload() {
    if (!GetEvent() || !HasTextSource())
        return;
    // The limit applies to the source's text as well, so the loaded text is again the shortened
    // one.
    SetText(GetSourceText());
    m_loadedText = m_text;
}

// ---- CMidiHexDataParam

CMidiHexDataParam::CMidiHexDataParam(std::vector<uint8_t> bytes, CMidiTrackEvent* event, int32_t column,
                                     std::string label, int32_t maximumLength)
    : CMidiParam(event, column, std::move(label)), m_bytes(std::move(bytes)), m_loadedBytes(m_bytes),
      m_maximumLength(maximumLength) {}

// Two upper-case digits and a space for each byte, the last one included: the bytes 10 and 255
// give "0A FF ". The buffer holds exactly these three characters and the terminator.
std::string CMidiHexDataParam::GetText() const {
    std::string text;
    char pair[4];
    for (uint8_t byte : m_bytes) {
        std::snprintf(pair, sizeof pair, "%02X ", unsigned(byte));
        text += pair;
    }
    return text;
}

// Accepts the form GetText writes: upper-case digits in runs of one or two, separated by spaces.
// Lower-case letters are refused. Empty text is valid and stands for no bytes.
bool CMidiHexDataParam::IsValidText(const std::string& text) const {
    int run = 0;
    for (char c : text) {
        if (c == ' ') {
            run = 0;
            continue;
        }
        bool digit = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
        // A run of more than two digits names no byte: refused like any other invalid input.
        if (!digit || ++run > 2)
            return false;
    }
    return true;
}

bool CMidiHexDataParam::SetText(const std::string& text) {
    // Checked before the bytes are cleared, so refused text leaves them as they were. The check
    // also means that DigitValue below cannot return -1.
    if (!IsValidText(text))
        return false;
    m_bytes.clear();
    size_t pos = 0;
    while (pos < text.size()) {
        if (text[pos] == ' ') {
            ++pos;
            continue;
        }
        int value = 0;
        // One run of digits makes one byte, and a single digit is its low half: "F 0A" gives 15
        // and 10. With at most two digits the value stays within 255.
        while (pos < text.size() && text[pos] != ' ')
            value = value * 16 + DigitValue(text[pos++], 16);
        m_bytes.push_back(uint8_t(value & 0xFF));
    }
    return true;
}

bool CMidiHexDataParam::ReadEditor(const SMidiParamEditorState& state) {
    if (state.kind != SMidiParamEditor::EKind::EditBox)
        return false;
    return SetText(state.text);
}

void CMidiHexDataParam::Reload() {
    if (!GetEvent())
        return;
    if (HasTextSource())
        SetText(GetSourceText());
    // Runs even without a text source, in which case the current bytes simply become the loaded
    // ones.
    m_loadedBytes = m_bytes;
}

// The parameter columns of notes, their end markers, and the pressure and control-change events: which
// column has an editor, its label and shown text, and how an edited parameter becomes the event's undoable
// change. The columns every event shares are in MidiEventParams.cpp.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "midi/model/MidiControlEvents.h"
#include "midi/model/MidiDurationEvent.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiNote.h"
#include "midi/model/MidiParamColumns.h"
#include "midi/model/MidiParams.h"
#include "midi/model/MidiUndoGroup.h"
#include "platform/StringTable.h"
#include "score/model/NoteBaseChunk.h"

using namespace midi_columns;

namespace {

// Column labels.
constexpr uint32_t kNamePitch = 20718;
constexpr uint32_t kNamePressure = 25006;
// A fourteen-bit controller labels its value column with this name and its fine column with the
// next one; other controllers use kNameValue and give the fine column no label of their own.
constexpr uint32_t kNameMsb = 25007;
constexpr uint32_t kNameLsb = 25008;
constexpr uint32_t kNameValue = 25009;
constexpr uint32_t kNameVelocity = 25010;
// The controller names 0..127 follow each other from this id.
constexpr uint32_t kNameFirstController = 20580;

// Undo labels of the column edits.
constexpr uint32_t kLabelEditPitch = 137;
constexpr uint32_t kLabelChangeVoice = 44095;
constexpr uint32_t kLabelChangeVelocity = 44143;
constexpr uint32_t kLabelChangeChannelPressure = 44145;
constexpr uint32_t kLabelChangeKeyPressure = 44146;
constexpr uint32_t kLabelChangeController = 44147;
// Also the label for a moved end marker, which is applied as a new length of its note.
constexpr uint32_t kLabelChangeDuration = 44153;

// A note's velocity column. Shown as a percentage the text loses precision, so the value is loaded from the
// note itself: a reload keeps the exact velocity, and a typed percentage that lands on another velocity
// counts as a change.
class CMidiVelocityParam : public CMidiNumericBoundParam {
public:
    CMidiVelocityParam(int32_t value, CMidiNote* note, int32_t column, std::string label)
        : CMidiNumericBoundParam(value, 0, 127, note, column, std::move(label), 10,
                                 kSettingVelocityAsNumber) {}

    // The values mode decides which of the note's two velocities is loaded. When the bound event
    // is not a note, the value stays as it was.
    void Reload() override {
        if (auto* note = dynamic_cast<CMidiNote*>(GetEvent()))
            LoadValue(GetValuesMode() == kWrittenValues ? note->GetNotatedVelocity() : note->GetVelocity());
    }
};

// The text of a 0..127 value of the event as its column shows it (a percentage where the setting says so).
std::string BoundText(CMidiTrackEvent* event, int32_t value, int32_t percentSetting) {
    // A temporary parameter does the formatting, so the text matches the editor's; column 0 and
    // the empty label play no part in it.
    return CMidiNumericBoundParam(value, 0, 127, event, 0, {}, 10, percentSetting).GetText();
}

} // namespace

// ---- CMidiDurationEvent and its end marker

std::string CMidiDurationEvent::GetParamText(int index, bool notated) const {
    if (index != kColumnDuration)
        return CMidiEvent::GetParamText(index, notated);
    // The parameter takes a non-const event, hence the cast. The notated flag alone picks the
    // length that is then set and formatted.
    CMidiDurationParam duration(const_cast<CMidiDurationEvent*>(this), index, {});
    duration.SetValue(notated ? GetNotatedDuration() : GetDuration());
    return duration.GetText();
}

// An end marker passes its edits on to the event it ends. For a note that is the first piece of
// the tie chain, so an edit at the end of the last piece reaches the whole chain. A start that is
// no note, or has no first piece, takes the parameter unchanged; without a start the edit is
// refused.
bool CMidiDurationEndEvent::ApplyParam(COperationTransaction* transaction, CMidiParam& param) {
    auto* note = dynamic_cast<CMidiNote*>(m_start);
    CMidiNote* target = note ? note->GetFirstTiedNote() : nullptr;
    if (!target)
        return m_start ? m_start->ApplyParam(transaction, param) : false;
    if (param.GetColumn() != kColumnTime)
        return target->ApplyParam(transaction, param);
    int32_t tick = 0;
    if (!NumericValue(param, tick) || !target->GetMeasure())
        return false;
    // Moving the end of a note is changing its length.
    const bool written = param.GetValuesMode() == CMidiParam::kWrittenValues;
    // The start is read on the same time base as the edited tick, written or sounding. With a
    // start of 960, tick 1440 gives a length of 480, while tick 900 gives -60, which the clamp
    // raises to 0. The subtraction runs in 64 bits so that extreme ticks cannot overflow before
    // the clamp.
    const int64_t start = written ? target->GetNotatedTime() : target->GetTime();
    CMidiDurationParam duration(target, kColumnDuration, {});
    duration.SetValue(int32_t(std::clamp<int64_t>(int64_t(tick) - start, 0, INT32_MAX)));
    // Going through the note's duration column keeps the tie handling and the undo label in one
    // place.
    return target->ApplyParam(transaction, duration);
}

// ---- CMidiNote

std::unique_ptr<CMidiParam> CMidiNote::CreateParam(int index) {
    const std::string label = LoadString(GetParamName(index));
    switch (index) {
    case kColumnDuration:
        return BindParam(std::make_unique<CMidiDurationParam>(this, index, label));
    case kColumnPitch:
        return BindParam(std::make_unique<CMidiPitchParam>(m_key, this, index, label));
    case kColumnValue:
        return BindParam(std::make_unique<CMidiVelocityParam>(m_notatedVelocity, this, index, label));
    default:
        return CMidiDurationEvent::CreateParam(index);
    }
}

bool CMidiNote::ApplyParam(COperationTransaction* transaction, CMidiParam& param) {
    const int index = param.GetColumn();
    // The three columns handled below all need a number, so it is read once, before an undo group
    // is opened; a failed read returns false with nothing begun.
    if (index != kColumnDuration && index != kColumnPitch && index != kColumnValue)
        return CMidiDurationEvent::ApplyParam(transaction, param);
    int32_t value = 0;
    if (!NumericValue(param, value))
        return false;
    switch (index) {
    case kColumnDuration: {
        // A note in no measure accepts the edit without changing anything.
        if (!GetMeasure())
            return true;
        CMidiUndoGroup group(transaction, kLabelChangeDuration);
        ChangeTiedDuration(transaction, value);
        // Runs after the length change and inside the same undo group, so both are undone in one
        // step.
        if (!GetHead())
            ReassignInstrument(transaction);
        return true;
    }
    case kColumnPitch: {
        CMidiUndoGroup group(transaction, kLabelEditPitch);
        // ChangeKeyVelocity sets key and velocity together, so a pitch edit hands the present
        // velocity back in, and the velocity edit below does the same with the key.
        ChangeKeyVelocity(transaction, value, m_velocity);
        return true;
    }
    default: {
        CMidiUndoGroup group(transaction, kLabelChangeVelocity);
        ChangeKeyVelocity(transaction, m_key, value);
        return true;
    }
    }
}

uint32_t CMidiNote::GetParamName(int index) const {
    return index == kColumnValue ? kNameVelocity : CMidiDurationEvent::GetParamName(index);
}

std::string CMidiNote::GetParamText(int index, bool notated) const {
    auto* self = const_cast<CMidiNote*>(this);
    switch (index) {
    case kColumnDuration: {
        CMidiDurationParam duration(self, index, {});
        // The mode has to be set before the reload, which picks the value to load by it.
        if (!notated) {
            duration.SetValuesMode(0);
            duration.Reload();
        }
        return duration.GetText();
    }
    case kColumnPitch:
        // The key has no separate notated form, so the flag makes no difference here.
        return FormatNoteName(m_key);
    case kColumnValue:
        return BoundText(self, notated ? m_notatedVelocity : m_velocity, kSettingVelocityAsNumber);
    default:
        return CMidiDurationEvent::GetParamText(index, notated);
    }
}

// ---- Pressure

std::unique_ptr<CMidiParam> CMidiChannelPressure::CreateParam(int index) {
    if (index == kColumnValue)
        return BindParam(std::make_unique<CMidiNumericBoundParam>(GetPressure(), 0, 127, this, index,
                                                                  LoadString(kNamePressure)));
    return CMidiEvent::CreateParam(index);
}

// Only the value column is handled here; ApplyNumeric gets the undo label and the call that makes
// the change.
bool CMidiChannelPressure::ApplyParam(COperationTransaction* transaction, CMidiParam& param) {
    if (param.GetColumn() != kColumnValue)
        return CMidiEvent::ApplyParam(transaction, param);
    return ApplyNumeric(transaction, param, kLabelChangeChannelPressure,
                        [&](int32_t value) { ChangePressure(transaction, value); });
}

uint32_t CMidiChannelPressure::GetParamName(int index) const {
    return index == kColumnValue ? kNamePressure : CMidiEvent::GetParamName(index);
}

std::string CMidiChannelPressure::GetParamText(int index, bool notated) const {
    return index == kColumnValue ? std::to_string(GetPressure()) : CMidiEvent::GetParamText(index, notated);
}

std::unique_ptr<CMidiParam> CMidiKeyPressure::CreateParam(int index) {
    if (index == kColumnPitch)
        return BindParam(std::make_unique<CMidiPitchParam>(m_key, this, index, LoadString(kNamePitch)));
    return CMidiChannelPressure::CreateParam(index);
}

// Adds the pitch column to those of channel pressure. Other columns fall through to that class,
// which keeps the value column and passes the rest to CMidiEvent.
bool CMidiKeyPressure::ApplyParam(COperationTransaction* transaction, CMidiParam& param) {
    if (param.GetColumn() != kColumnPitch)
        return CMidiChannelPressure::ApplyParam(transaction, param);
    return ApplyNumeric(transaction, param, kLabelChangeKeyPressure,
                        [&](int32_t value) { ChangeKey(transaction, value); });
}

std::string CMidiKeyPressure::GetParamText(int index, bool notated) const {
    return index == kColumnPitch ? FormatNoteName(m_key) : CMidiChannelPressure::GetParamText(index, notated);
}

// ---- Control change

std::unique_ptr<CMidiParam> CMidiControlEvent::CreateParam(int index) {
    // A fourteen-bit controller keeps both halves in m_value: the upper seven bits go to the value
    // column, the lower seven to the fine column. A value of 8195 (64 x 128 + 3) shows as 64 and
    // 3. Other controllers use the low seven bits alone and leave the fine column to the base
    // class.
    const bool fine = IsFourteenBit(GetController());
    if (index == kColumnValue) {
        const int32_t coarse = fine ? (m_value >> 7) & 0x7F : m_value & 0x7F;
        return BindParam(std::make_unique<CMidiNumericBoundParam>(coarse, 0, 127, this, index,
                                                                  LoadString(GetParamName(index))));
    }
    if (index == kColumnFine && fine)
        return BindParam(std::make_unique<CMidiNumericBoundParam>(m_value & 0x7F, 0, 127, this, index,
                                                                  LoadString(kNameLsb)));
    return CMidiEvent::CreateParam(index);
}

bool CMidiControlEvent::ApplyParam(COperationTransaction* transaction, CMidiParam& param) {
    const int index = param.GetColumn();
    const int32_t controller = GetController();
    const bool fine = IsFourteenBit(controller);
    int32_t value = 0;
    if (index == kColumnChannel && m_control) {
        // The voice belongs to the control that drives the event.
        if (!NumericValue(param, value))
            return false;
        CMidiUndoGroup group(transaction, kLabelChangeVoice);
        // The remainder folds a non-negative number into voices 0..3, so 5 becomes 1.
        ChangeVoice(transaction, value % 4);
        return true;
    }
    // For a controller that is not fourteen-bit the fine column counts as foreign and goes to the
    // base class, just as in CreateParam.
    if (index != kColumnValue && !(index == kColumnFine && fine))
        return CMidiEvent::ApplyParam(transaction, param);
    if (!NumericValue(param, value))
        return false;
    // An edit of one half must keep the other. From 8195 (64 and 3), entering 65 in the value
    // column gives 8320 + 3 = 8323, and entering 10 in the fine column gives 8192 + 10 = 8202. The
    // masks hold the result within fourteen bits. Other controllers pass the number on as it is.
    int32_t combined = value;
    if (fine && index == kColumnValue)
        combined = ((value << 7) & 0x3FFF) | (m_value & 0x7F);
    else if (fine)
        combined = (m_value & 0x3F80) | (value & 0x7F);
    CMidiUndoGroup group(transaction, kLabelChangeController);
    ChangeControl(transaction, controller, combined);
    return true;
}

// The conditions must match those of CreateParam, which takes its value column label from here.
uint32_t CMidiControlEvent::GetParamName(int index) const {
    const bool fine = IsFourteenBit(GetController());
    if (index == kColumnValue)
        return fine ? kNameMsb : kNameValue;
    if (index == kColumnFine && fine)
        return kNameLsb;
    return CMidiEvent::GetParamName(index);
}

std::string CMidiControlEvent::GetParamText(int index, bool notated) const {
    const bool fine = IsFourteenBit(GetController());
    // The status column shows the controller's name: controller 64 loads string 20580 + 64 =
    // 20644. The clamp keeps the id inside the block of 128 names.
    if (index == kColumnStatus)
        return LoadString(kNameFirstController + uint32_t(std::clamp(GetController(), 0, 127)));
    // The same split as in CreateParam, so the list and the editor show the same number.
    if (index == kColumnValue)
        return std::to_string(fine ? (m_value >> 7) & 0x7F : m_value & 0x7F);
    if (index == kColumnFine && fine)
        return std::to_string(m_value & 0x7F);
    return CMidiEvent::GetParamText(index, notated);
}

// The parameter columns of the MIDI events: which column has an editor, its label and shown text, and how
// an edited parameter becomes the event's undoable change. Every parameter an event creates reads its text
// from the event's GetParamText and applies through the event's ApplyParam.
#include <memory>
#include <string>
#include <vector>

#include "midi/model/Midi.h"
#include "midi/model/MidiChannelEvents.h"
#include "midi/model/MidiEvent.h"
#include "midi/model/MidiInstrument.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiMetaEvents.h"
#include "midi/model/MidiParamColumns.h"
#include "midi/model/MidiParams.h"
#include "midi/model/MidiSysExEvents.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrackEvent.h"
#include "midi/model/MidiUndoGroup.h"
#include "platform/StringTable.h"
#include "score/model/VerticalEventChunk.h"

using namespace midi_columns;

namespace {

// Column labels.
constexpr uint32_t kNameStatus = 20708;
constexpr uint32_t kNameTime = 20709;
constexpr uint32_t kNameDuration = 20710;
constexpr uint32_t kNameChannel = 20711;
// Columns 5 to 9 add their offset to this number, so the five string numbers from 20712 to 20716
// must stay consecutive.
constexpr uint32_t kNameFirstValue = 20712; // "P1" .. "P5" for columns 5..9
constexpr uint32_t kNamePitch = 20718;
constexpr uint32_t kNameVoice = 25005;
constexpr uint32_t kNameInstrument = 25011;
constexpr uint32_t kNamePitchBend = 25012;
constexpr uint32_t kNameKey = 25013;
constexpr uint32_t kNameTonality = 25014;
// First of five consecutive strings, 25015 to 25019, one for each SMPTE column. The tempo label
// follows directly at 25020, so the run cannot grow in place.
constexpr uint32_t kNameFirstSmpte = 25015; // "Hr." .. "Ff."
constexpr uint32_t kNameTempo = 25020;
constexpr uint32_t kNameSysExData = 25021;
// First of four consecutive strings, 25022 to 25025, picked by column minus 5.
constexpr uint32_t kNameFirstSignature = 25022; // numerator, denominator, clocks, 32nds
constexpr uint32_t kNameValue = 25026;

// Undo labels of the column edits.
constexpr uint32_t kLabelChangeVoice = 44095;
constexpr uint32_t kLabelChangeChannel = 44140;
constexpr uint32_t kLabelChangeInstrument = 44144;
constexpr uint32_t kLabelChangePitchBend = 44148;
constexpr uint32_t kLabelChangeEvent = 44149;
constexpr uint32_t kLabelChangeSmpte = 44150;
constexpr uint32_t kLabelChangeStart = 44152;
constexpr uint32_t kLabelTempo = 44111;
constexpr uint32_t kLabelChangeTimeSignature = 44068;
constexpr uint32_t kLabelChangeKeySignature = 44069;
constexpr uint32_t kLabelChangeText = 44126;

// The status names of column 0.
uint32_t StatusName(uint32_t status) {
    // The status is compared as a whole, with no masking of the low four bits: 0x90 finds its
    // name, while 0x93 falls to the default.
    switch (status) {
    case 0x80:
        return 20485;
    case 0x90:
        return 20484;
    case 0xA0:
        return 20486;
    case 0xB0:
        return 20487;
    case 0xC0:
        return 20488;
    case 0xD0:
        return 20489;
    case 0xE0:
        return 20490;
    case 0xF0:
    case 0xF7:
        return 20491;
    case 0xFF:
        return 20492;
    // Zero stands for "no name"; GetParamText tests for it and gives an empty string instead of
    // loading a string.
    default:
        return 0;
    }
}

std::string Decimal(int32_t value) {
    return std::to_string(value);
}

// Tests the event's own score partner, not its measure. CMidiEvent::ApplyParam uses the answer to
// choose between a voice change and a channel change.
bool IsLinkedToScore(const CMidiTrackEvent* event) {
    return event->GetCounterpart() != nullptr;
}

} // namespace

// ---- CMidiTrackEvent

std::unique_ptr<CMidiParam> CMidiTrackEvent::BindParam(std::unique_ptr<CMidiParam> param) {
    // A null parameter means that the column has no editor, and it passes through unchanged.
    if (!param)
        return param;
    // Both functions keep the plain pointer to this event, so a bound parameter must not be used
    // after its event is gone. They call GetParamText and ApplyParam on the event, which lets the
    // overrides of the derived classes answer for their own columns.
    param->SetTextSource([this](int32_t column, int32_t valuesMode) {
        return GetParamText(column, valuesMode == CMidiParam::kWrittenValues);
    });
    param->SetChangeFunction([this](COperationTransaction* transaction, CMidiParam& edited) {
        return ApplyParam(transaction, edited);
    });
    return param;
}

// End of the chain of CreateParam calls: a derived class handles its own columns and passes the
// others down to here. Only the time column of an event that sits in a measure gets an editor;
// null tells the caller that the column cannot be edited.
std::unique_ptr<CMidiParam> CMidiTrackEvent::CreateParam(int index) {
    if (index == kColumnTime && GetMeasure())
        return BindParam(std::make_unique<CMidiTimeParam>(this, index, LoadString(GetParamName(index))));
    return nullptr;
}

// Last stop for columns that no derived class has taken. All checks come before the undo group is
// opened, so a refused edit returns false without starting one.
bool CMidiTrackEvent::ApplyParam(COperationTransaction* transaction, CMidiParam& param) {
    int32_t tick = 0;
    if (param.GetColumn() != kColumnTime || !NumericValue(param, tick) || !GetMeasure())
        return false;
    CMidiUndoGroup group(transaction, kLabelChangeStart);
    // The time changes first, and the measure is read again afterwards, so the next test judges
    // the measure the event has after the move. Only an event whose measure has no score measure
    // then gets its instrument assigned anew.
    ChangeTime(transaction, tick);
    if (GetMeasure() && !GetMeasure()->GetScoreMeasure())
        ReassignInstrument(transaction);
    return true;
}

uint32_t CMidiTrackEvent::GetParamName(int index) const {
    switch (index) {
    case 0:
        return kNameStatus;
    case 1:
        return kNameChannel;
    case 2:
        return kNameTime;
    case 3:
        return kNameDuration;
    case 4:
        return kNamePitch;
    default:
        // Column 7, for example, gives 20712 + 2 = 20714. A negative column or one above 9 gives
        // 0, which means no label.
        return index >= 5 && index <= 9 ? kNameFirstValue + uint32_t(index - 5) : 0;
    }
}

std::string CMidiTrackEvent::GetParamText(int index, bool notated) const {
    if (index == kColumnStatus) {
        const uint32_t name = StatusName(m_status);
        return name ? LoadString(name) : std::string();
    }
    if (index == kColumnTime && m_measure) {
        // A temporary, unbound parameter does the formatting. A bound one takes its text from
        // GetParamText and would lead straight back here. The const_cast is needed because the
        // parameter wants a non-const event, though only text is read from it.
        CMidiTimeParam time(const_cast<CMidiTrackEvent*>(this), index, {});
        if (!notated) {
            // The mode has to be set before Reload, so that the value is read again under the new
            // mode. With notated set, the parameter stays as its constructor left it.
            time.SetValuesMode(0);
            time.Reload();
        }
        return time.GetText();
    }
    // Columns without text of their own, and the time of an event outside a measure, show as
    // empty.
    return {};
}

// ---- CMidiEvent: the channel, or the voice of a score-linked measure

std::unique_ptr<CMidiParam> CMidiEvent::CreateParam(int index) {
    // The editor starts from the channel as stored, whereas GetParamText shows it counted from 1.
    if (index == kColumnChannel)
        return BindParam(
            std::make_unique<CMidiChannelParam>(GetChannel(), this, index, LoadString(GetParamName(index))));
    return CMidiTrackEvent::CreateParam(index);
}

// One column serves two purposes: for an event with a score partner the edit sets the voice, for
// any other event the MIDI channel. Each case has its own undo label, which is why the group is
// opened inside the branches.
bool CMidiEvent::ApplyParam(COperationTransaction* transaction, CMidiParam& param) {
    int32_t value = 0;
    if (param.GetColumn() != kColumnChannel)
        return CMidiTrackEvent::ApplyParam(transaction, param);
    if (!NumericValue(param, value))
        return false;
    if (IsLinkedToScore(this)) {
        CMidiUndoGroup group(transaction, kLabelChangeVoice);
        // The remainder folds larger numbers back into the four voices: 6 becomes 2.
        ChangeVoice(transaction, value % 4);
    } else {
        CMidiUndoGroup group(transaction, kLabelChangeChannel);
        // Sixteen channels are counted from 0, so 15 stays 15 and 17 becomes 1.
        ChangeChannel(transaction, value % 16);
    }
    return true;
}

uint32_t CMidiEvent::GetParamName(int index) const {
    if (index == kColumnChannel) {
        const CMidiMeasure* measure = GetMeasure();
        // An event without a measure gets the channel label.
        return measure && measure->GetScoreMeasure() ? kNameVoice : kNameChannel;
    }
    return CMidiTrackEvent::GetParamName(index);
}

std::string CMidiEvent::GetParamText(int index, bool notated) const {
    // Channels are stored from 0 and shown from 1: stored 0 reads "1", stored 15 reads "16".
    if (index == kColumnChannel)
        return Decimal(GetChannel() + 1);
    return CMidiTrackEvent::GetParamText(index, notated);
}

// ---- CMidiPitchBend and CMidiProgramChange

std::unique_ptr<CMidiParam> CMidiPitchBend::CreateParam(int index) {
    // The limits are those of a 14-bit bend centred on 0: 16384 steps, from -8192 to 8191.
    if (index == kColumnValue)
        return BindParam(std::make_unique<CMidiNumericBoundParam>(GetBend(), -8192, 8191, this, index,
                                                                  LoadString(kNamePitchBend)));
    return CMidiEvent::CreateParam(index);
}

bool CMidiPitchBend::ApplyParam(COperationTransaction* transaction, CMidiParam& param) {
    if (param.GetColumn() != kColumnValue)
        return CMidiEvent::ApplyParam(transaction, param);
    // ApplyNumeric receives the undo label and the change to make. The lambda captures by
    // reference, so it may only be called while this method is running.
    return ApplyNumeric(transaction, param, kLabelChangePitchBend,
                        [&](int32_t value) { ChangeValue(transaction, value); });
}

uint32_t CMidiPitchBend::GetParamName(int index) const {
    return index == kColumnValue ? kNamePitchBend : CMidiEvent::GetParamName(index);
}

std::string CMidiPitchBend::GetParamText(int index, bool notated) const {
    return index == kColumnValue ? Decimal(GetBend()) : CMidiEvent::GetParamText(index, notated);
}

std::unique_ptr<CMidiParam> CMidiProgramChange::CreateParam(int index) {
    if (index == kColumnChannel || index == kColumnTime) {
        // The automatic program change of a score-linked sequence sits where its instrument needs it.
        const CMidi* midi = GetMidi();
        // All three conditions must hold to lock channel and time. A program change that does not
        // follow its instrument, or whose sequence has no score, goes on to the editors of the
        // base class. The instrument column is not affected and stays editable in either case.
        if (midi && midi->GetScore() && m_followsInstrument)
            return nullptr;
    }
    if (index == kColumnValue)
        return BindParam(
            std::make_unique<CMidiInstrumentParam>(GetProgram(), this, index, LoadString(kNameInstrument)));
    return CMidiEvent::CreateParam(index);
}

bool CMidiProgramChange::ApplyParam(COperationTransaction* transaction, CMidiParam& param) {
    if (param.GetColumn() != kColumnValue)
        return CMidiEvent::ApplyParam(transaction, param);
    // The edited number is passed on as the program; the channel and time columns have already
    // gone to the base class above.
    return ApplyNumeric(transaction, param, kLabelChangeInstrument,
                        [&](int32_t value) { ChangeProgram(transaction, value); });
}

uint32_t CMidiProgramChange::GetParamName(int index) const {
    return index == kColumnValue ? kNameInstrument : CMidiEvent::GetParamName(index);
}

std::string CMidiProgramChange::GetParamText(int index, bool notated) const {
    // The description needs an instrument. Without one the column falls through to the base class.
    if (index == kColumnValue && GetInstrument())
        return GetDescription();
    return CMidiEvent::GetParamText(index, notated);
}

// ---- Meta events

uint32_t CMidiMetaEvent::GetParamName(int index) const {
    // Covers every column from the value column upwards, not just that one. Classes with several
    // value columns, such as the SMPTE offset, test their own columns first and reach this only
    // for the rest.
    return index >= kColumnValue ? kNameValue : CMidiTrackEvent::GetParamName(index);
}

std::string CMidiMetaEvent::GetParamText(int index, bool notated) const {
    // Shows the name of the particular meta type in place of the common name that the base class
    // gives to status 0xFF.
    if (index == kColumnStatus)
        return GetMetaTypeName(m_type);
    return CMidiTrackEvent::GetParamText(index, notated);
}

std::unique_ptr<CMidiParam> CMidiMetaData::CreateParam(int index) {
    if (index == kColumnValue)
        return BindParam(std::make_unique<CMidiHexDataParam>(m_data, this, index, LoadString(kNameValue)));
    return CMidiMetaEvent::CreateParam(index);
}

bool CMidiMetaData::ApplyParam(COperationTransaction* transaction, CMidiParam& param) {
    if (param.GetColumn() != kColumnValue)
        return CMidiMetaEvent::ApplyParam(transaction, param);
    // The bytes exist only on the hex parameter, not on the common base, hence the cast. A
    // parameter of another class is refused before an undo group is opened.
    auto* hex = dynamic_cast<CMidiHexDataParam*>(&param);
    if (!hex)
        return false;
    CMidiUndoGroup group(transaction, kLabelChangeEvent);
    ChangeData(transaction, hex->GetBytes());
    return true;
}

std::string CMidiMetaData::GetParamText(int index, bool notated) const {
    // The parameter is used here only as a formatter for the bytes, with no event and no binding,
    // so GetText does not come back to this method. Empty data goes to the base class instead.
    if (index == kColumnValue && !m_data.empty())
        return CMidiHexDataParam(m_data, nullptr, index, {}).GetText();
    return CMidiMetaEvent::GetParamText(index, notated);
}

std::unique_ptr<CMidiParam> CMidiMetaNumber::CreateParam(int index) {
    // Unlike the pitch bend or SMPTE editors, this one is created without limits.
    if (index == kColumnValue)
        return BindParam(std::make_unique<CMidiNumericParam>(m_number, this, index, LoadString(kNameValue)));
    return CMidiMetaEvent::CreateParam(index);
}

bool CMidiMetaNumber::ApplyParam(COperationTransaction* transaction, CMidiParam& param) {
    if (param.GetColumn() != kColumnValue)
        return CMidiMetaEvent::ApplyParam(transaction, param);
    return ApplyNumeric(transaction, param, kLabelChangeEvent,
                        [&](int32_t value) { ChangeValue(transaction, value); });
}

std::string CMidiMetaNumber::GetParamText(int index, bool notated) const {
    return index == kColumnValue ? Decimal(m_number) : CMidiMetaEvent::GetParamText(index, notated);
}

namespace {

// The SMPTE columns 5..9: hours, minutes, seconds, frames, fractional frames, with their ranges.
constexpr int32_t kSmpteMaximum[5] = {127, 59, 59, 29, 99};

// Reads one of the five SMPTE fields. The first four are packed into the word with the hours in
// the highest byte; the fifth is kept separately as the fraction. For the word 0x010A1E05, field 1
// shifts by 16 and yields 0x0A, that is 10 minutes.
int32_t SmpteByte(uint32_t word, uint8_t fraction, int field) {
    return field == 4 ? fraction : int32_t((word >> (8 * (3 - field))) & 0xFF);
}

} // namespace

std::unique_ptr<CMidiParam> CMidiMetaSMPTE::CreateParam(int index) {
    if (index >= 5 && index <= 9) {
        // The same field number picks the byte and its upper limit: column 8 is field 3, the
        // lowest byte of the word, with a maximum of 29.
        const int field = index - 5;
        return BindParam(std::make_unique<CMidiNumericBoundParam>(
            SmpteByte(GetOffsetWord(), m_fraction, field), 0, kSmpteMaximum[field], this, index,
            LoadString(GetParamName(index))));
    }
    return CMidiMetaEvent::CreateParam(index);
}

bool CMidiMetaSMPTE::ApplyParam(COperationTransaction* transaction, CMidiParam& param) {
    const int index = param.GetColumn();
    if (index < 5 || index > 9)
        return CMidiMetaEvent::ApplyParam(transaction, param);
    int32_t value = 0;
    if (!NumericValue(param, value))
        return false;
    // ChangeOffset takes the whole offset, so the current word and fraction are copied first and
    // only the edited field is replaced.
    uint32_t word = GetOffsetWord();
    uint8_t fraction = m_fraction;
    const int field = index - 5;
    if (field == 4) {
        fraction = uint8_t(value);
    } else {
        const int shift = 8 * (3 - field);
        // Clears the field's byte, then puts in the new one. With the word 0x01020304, column 6
        // and value 30, the shift is 16 and the result 0x011E0304. Masking the value with 0xFF
        // keeps its higher bits out of the neighbouring fields.
        word = (word & ~(0xFFu << shift)) | (uint32_t(value & 0xFF) << shift);
    }
    CMidiUndoGroup group(transaction, kLabelChangeSmpte);
    ChangeOffset(transaction, word, fraction);
    return true;
}

uint32_t CMidiMetaSMPTE::GetParamName(int index) const {
    // Column 9, the fractional frames, gives 25015 + 4 = 25019.
    return index >= 5 && index <= 9 ? kNameFirstSmpte + uint32_t(index - 5)
                                    : CMidiMetaEvent::GetParamName(index);
}

std::string CMidiMetaSMPTE::GetParamText(int index, bool notated) const {
    if (index >= 5 && index <= 9)
        return Decimal(SmpteByte(GetOffsetWord(), m_fraction, index - 5));
    return CMidiMetaEvent::GetParamText(index, notated);
}

std::unique_ptr<CMidiParam> CMidiTempo::CreateParam(int index) {
    if (index == kColumnValue)
        return BindParam(std::make_unique<CMidiTempoParam>(this, index, LoadString(kNameTempo)));
    return CMidiMetaEvent::CreateParam(index);
}

bool CMidiTempo::ApplyParam(COperationTransaction* transaction, CMidiParam& param) {
    int32_t bpm = 0;
    if (param.GetColumn() != kColumnValue)
        return CMidiMetaEvent::ApplyParam(transaction, param);
    // The order matters: bpm is tested first, so ConvertTempo is not called here with zero or a
    // negative number. A tempo whose converted value falls below 1 is refused as well.
    if (!NumericValue(param, bpm) || bpm < 1 || ConvertTempo(bpm) < 1)
        return false;
    CMidiUndoGroup group(transaction, kLabelTempo);
    // The edit arrives in beats per minute, but the event is given the converted value;
    // GetParamText shows beats per minute again through GetBpm.
    ChangeTempo(transaction, ConvertTempo(bpm));
    return true;
}

uint32_t CMidiTempo::GetParamName(int index) const {
    return index == kColumnValue ? kNameTempo : CMidiMetaEvent::GetParamName(index);
}

std::string CMidiTempo::GetParamText(int index, bool notated) const {
    return index == kColumnValue ? Decimal(GetBpm()) : CMidiMetaEvent::GetParamText(index, notated);
}

std::unique_ptr<CMidiParam> CMidiTimeSignature::CreateParam(int index) {
    const CMidiSystem* system = GetSystem();
    std::string label = LoadString(GetParamName(index));
    int32_t n = 0, d = 0, c = 0, t = 0;
    // Fills numerator, denominator, clocks and 32nds in the order of columns 5 to 8. Only the last
    // two are used below, since the numerator and denominator editors are given just the event.
    GetSignature(n, d, c, t);
    switch (index) {
    case kColumnTime:
        // In a system linked to the score the time has no editor. Otherwise the break leads to the
        // base class, which creates the usual one.
        if (system && system->GetScoreSystem())
            return nullptr;
        break;
    case 5:
        return BindParam(std::make_unique<CMidiMetrumNumerator>(this, index, label));
    case 6:
        return BindParam(std::make_unique<CMidiMetrumDenominator>(this, index, label));
    case 7:
        // Clocks and 32nds are one byte each in a MIDI time signature, hence 0 to 255.
        return BindParam(std::make_unique<CMidiNumericBoundParam>(c, 0, 255, this, index, label));
    case 8:
        return BindParam(std::make_unique<CMidiNumericBoundParam>(t, 0, 255, this, index, label));
    default:
        break;
    }
    return CMidiMetaEvent::CreateParam(index);
}

bool CMidiTimeSignature::ApplyParam(COperationTransaction* transaction, CMidiParam& param) {
    const int index = param.GetColumn();
    if (index < 5 || index > 8)
        return CMidiMetaEvent::ApplyParam(transaction, param);
    int32_t value = 0;
    if (!NumericValue(param, value))
        return false;
    // A signature is changed as a whole: the four current values are read, the edited one is
    // replaced and all four are written back. Setting column 7 to 24 replaces values[2] and leaves
    // the other three as they were.
    int32_t values[4] = {};
    GetSignature(values[0], values[1], values[2], values[3]);
    values[index - 5] = value;
    CMidiUndoGroup group(transaction, kLabelChangeTimeSignature);
    ChangeSignature(transaction, values[0], values[1], values[2], values[3]);
    return true;
}

uint32_t CMidiTimeSignature::GetParamName(int index) const {
    return index >= 5 && index <= 8 ? kNameFirstSignature + uint32_t(index - 5)
                                    : CMidiMetaEvent::GetParamName(index);
}

std::string CMidiTimeSignature::GetParamText(int index, bool notated) const {
    if (index >= 5 && index <= 8) {
        int32_t values[4] = {};
        GetSignature(values[0], values[1], values[2], values[3]);
        // The array follows the column order, so column 6 reads values[1], the denominator.
        return Decimal(values[index - 5]);
    }
    return CMidiMetaEvent::GetParamText(index, notated);
}

std::unique_ptr<CMidiParam> CMidiMetaKeySignature::CreateParam(int index) {
    const CMidiSystem* system = GetSystem();
    switch (index) {
    case kColumnTime:
        // The same rule as for the time signature: with a score system the time cannot be edited,
        // without one the base class supplies the editor.
        if (system && system->GetScoreSystem())
            return nullptr;
        break;
    case 5:
        return BindParam(std::make_unique<CMidiKeySignatureParam>(this, index, LoadString(kNameKey)));
    case 6:
        return BindParam(std::make_unique<CMidiTonalityParam>(this, index, LoadString(kNameTonality)));
    default:
        break;
    }
    return CMidiMetaEvent::CreateParam(index);
}

bool CMidiMetaKeySignature::ApplyParam(COperationTransaction* transaction, CMidiParam& param) {
    const int index = param.GetColumn();
    if (index != 5 && index != 6)
        return CMidiMetaEvent::ApplyParam(transaction, param);
    int32_t value = 0;
    if (!NumericValue(param, value))
        return false;
    // Key and mode share one undo label, but each edit changes only its own half: column 5 the
    // sharps, column 6 the mode.
    CMidiUndoGroup group(transaction, kLabelChangeKeySignature);
    if (index == 5)
        ChangeSharps(transaction, value);
    else
        ChangeMode(transaction, value);
    return true;
}

uint32_t CMidiMetaKeySignature::GetParamName(int index) const {
    if (index == 5)
        return kNameKey;
    if (index == 6)
        return kNameTonality;
    return CMidiMetaEvent::GetParamName(index);
}

std::string CMidiMetaKeySignature::GetParamText(int index, bool notated) const {
    // Temporary, unbound parameters turn the stored key and mode into text, so the wording lives
    // in the parameter classes alone. As they are not bound, GetText does not return to this
    // method.
    if (index == 5)
        return CMidiKeySignatureParam(const_cast<CMidiMetaKeySignature*>(this), index, {}).GetText();
    if (index == 6)
        return CMidiTonalityParam(const_cast<CMidiMetaKeySignature*>(this), index, {}).GetText();
    return CMidiMetaEvent::GetParamText(index, notated);
}

// ---- Text events

std::unique_ptr<CMidiParam> CMidiMetaText::CreateParam(int index) {
    if (index == kColumnValue)
        return BindParam(std::make_unique<CMidiStringParam>(GetText(), this, index, LoadString(kNameValue)));
    return CMidiMetaEvent::CreateParam(index);
}

bool CMidiMetaText::ApplyParam(COperationTransaction* transaction, CMidiParam& param) {
    if (param.GetColumn() != kColumnValue)
        return CMidiMetaEvent::ApplyParam(transaction, param);
    auto* text = dynamic_cast<CMidiStringParam*>(&param);
    // Unchanged text counts as no edit: the method returns false and no undo group is opened. The
    // hex data edits make no such comparison.
    if (!text || text->GetText() == GetText())
        return false;
    CMidiUndoGroup group(transaction, kLabelChangeText);
    ChangeText(transaction, text->GetText());
    return true;
}

std::string CMidiMetaText::GetParamText(int index, bool notated) const {
    return index == kColumnValue ? GetText() : CMidiMetaEvent::GetParamText(index, notated);
}

std::unique_ptr<CMidiParam> CMidiLyricText::CreateParam(int index) {
    // The time of a chord's or rest's syllable is its chord's.
    if (index == kColumnTime && dynamic_cast<CVerticalEventChunk*>(GetCounterpart()))
        return nullptr;
    return CMidiMetaText::CreateParam(index);
}

// ---- System exclusive

std::unique_ptr<CMidiParam> CMidiSysExEvent::CreateParam(int index) {
    // Other columns go directly to CMidiTrackEvent, so a system exclusive event gets no channel
    // editor.
    if (index == kColumnValue)
        return BindParam(
            std::make_unique<CMidiHexDataParam>(m_data, this, index, LoadString(kNameSysExData)));
    return CMidiTrackEvent::CreateParam(index);
}

bool CMidiSysExEvent::ApplyParam(COperationTransaction* transaction, CMidiParam& param) {
    if (param.GetColumn() != kColumnValue)
        return CMidiTrackEvent::ApplyParam(transaction, param);
    // Works like the meta data edit: the cast gives access to the bytes, and a parameter of
    // another class is refused before the group is opened.
    auto* hex = dynamic_cast<CMidiHexDataParam*>(&param);
    if (!hex)
        return false;
    CMidiUndoGroup group(transaction, kLabelChangeEvent);
    ChangeData(transaction, hex->GetBytes());
    return true;
}

uint32_t CMidiSysExEvent::GetParamName(int index) const {
    return index == kColumnValue ? kNameSysExData : CMidiTrackEvent::GetParamName(index);
}

std::string CMidiSysExEvent::GetParamText(int index, bool notated) const {
    // Empty data is formatted by the hex parameter too, whereas CMidiMetaData passes it to its
    // base class.
    if (index == kColumnValue)
        return CMidiHexDataParam(m_data, nullptr, index, {}).GetText();
    // The kind of the message replaces the common name that 0xF0 and 0xF7 share in StatusName.
    if (index == kColumnStatus)
        return GetSysExKindName(m_kind);
    return CMidiTrackEvent::GetParamText(index, notated);
}

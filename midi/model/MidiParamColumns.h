// What the events' parameter columns share: the column numbers and the step from an edited numeric
// parameter to the event's undoable change. Used only by the files that give the events their columns.
#pragma once

#include <cstdint>

#include "midi/model/MidiParams.h"
#include "midi/model/MidiUndoGroup.h"

class COperationTransaction;

namespace midi_columns {

constexpr int kColumnStatus = 0;
constexpr int kColumnChannel = 1;
constexpr int kColumnTime = 2;
constexpr int kColumnDuration = 3;
constexpr int kColumnPitch = 4;
constexpr int kColumnValue = 5;
constexpr int kColumnFine = 6;

// The value of a numeric parameter; false for another kind of parameter.
inline bool NumericValue(const CMidiParam& param, int32_t& value) {
    auto* numeric = dynamic_cast<const CMidiNumericParam*>(&param);
    if (!numeric)
        return false;
    value = numeric->GetValue();
    return true;
}

// Applies a numeric parameter as one undo group with the given label: change(value) makes the edit.
// False when the parameter is not numeric.
template <typename Change>
bool ApplyNumeric(COperationTransaction* transaction, const CMidiParam& param, uint32_t label,
                  Change change) {
    int32_t value = 0;
    if (!NumericValue(param, value))
        return false;
    CMidiUndoGroup group(transaction, label);
    change(value);
    return true;
}

} // namespace midi_columns

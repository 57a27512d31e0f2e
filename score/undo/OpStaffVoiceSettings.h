#pragma once

#include <cstdint>

#include "midi/model/MidiInstrument.h"
#include "score/undo/ScoreAtomOperation.h"
#include "score/undo/ValueChangeOperation.h"

class CStaff;

// Changes what a staff's voice record stores of one voice's instrument besides its program: output, built-in
// player, transposition, volume, pan and mute (CMidiInstrument::SVoiceSettings). The index is the voice 0..3.
// The path names the part and the staff.
class COpStaffVoiceSettings : public CValueChangeOperation<CScoreAtomOperation, COpStaffVoiceSettings,
                                                           CMidiInstrument::SVoiceSettings, true> {
public:
    // From the live staff: the old values are the voice instrument's (the defaults without an instrument).
    COpStaffVoiceSettings(CStaff* staff, int32_t voice, const CMidiInstrument::SVoiceSettings& settings);
    // From stored values (the inverse).
    COpStaffVoiceSettings(const Path& path, int32_t voice, const CMidiInstrument::SVoiceSettings& oldSettings,
                          const CMidiInstrument::SVoiceSettings& newSettings);

    // The voice's instrument (created when missing) takes the new values; false when the path no longer
    // resolves or the voice is not 0..3.
    bool Execute() override;
};

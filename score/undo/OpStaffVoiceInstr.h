#pragma once

#include <cstdint>

#include "score/undo/ScoreAtomOperation.h"
#include "score/undo/ValueChangeOperation.h"

class CMidiInstrument;
class CScore;
class CStaff;

// Changes the program byte of one voice's instrument of a staff (255: the staff's instrument entry decides).
// The index is the voice 0..3. The path names the part and the staff.
class COpStaffVoiceInstr
    : public CValueChangeOperation<CScoreAtomOperation, COpStaffVoiceInstr, uint8_t, true> {
public:
    // From the live staff: the old byte is the voice instrument's own program (255 without an instrument).
    COpStaffVoiceInstr(CStaff* staff, int32_t voice, uint8_t program);
    // From stored values (the inverse).
    COpStaffVoiceInstr(const Path& path, int32_t voice, uint8_t oldProgram, uint8_t newProgram);

    // The voice's instrument (created when missing) takes the new byte; false when the path no longer
    // resolves or the voice is not 0..3.
    bool Execute() override;
};

// The instrument of the staff's voice (0..3) that the voice operations change: created, in the score's
// document when there is one, when the voice has none. Null without a staff or for another voice.
CMidiInstrument* StaffVoiceInstrumentFor(CStaff* staff, int32_t voice, CScore* score);

/*
 * Sets the program byte of one voice's instrument on a staff. The old byte is read from the
 * voice's slot on construction, and Execute obtains the instrument through
 * StaffVoiceInstrumentFor, which may create it.
 */
#include "score/undo/OpStaffVoiceInstr.h"

#include "midi/model/MidiInstrument.h"
#include "score/structure/Score.h"
#include "score/structure/Staff.h"

namespace {

uint8_t OwnProgramOf(const CStaff* staff, int32_t voice) {
    const CMidiInstrument* instrument = staff ? staff->GetVoiceInstrumentSlot(voice) : nullptr;
    // A voice without an instrument counts as following the entry. Undo sets that byte again but
    // does not remove an instrument that Execute created.
    return instrument ? instrument->GetOwnProgram() : CMidiInstrument::kProgramFromEntry;
}

} // namespace

COpStaffVoiceInstr::COpStaffVoiceInstr(CStaff* staff, int32_t voice, uint8_t program)
    : CValueChangeOperation(voice, OwnProgramOf(staff, voice), program) {
    SetPathFromStaff(staff, OwnPath());
}

COpStaffVoiceInstr::COpStaffVoiceInstr(const Path& path, int32_t voice, uint8_t oldProgram,
                                       uint8_t newProgram)
    : CValueChangeOperation(voice, oldProgram, newProgram) {
    OwnPath().ids = path.ids;
}

bool COpStaffVoiceInstr::Execute() {
    if (!EnsureResolved())
        return false;
    CMidiInstrument* instrument = StaffVoiceInstrumentFor(GetTargetStaff(), GetIndex(), GetScore());
    if (!instrument)
        return false;
    instrument->SetProgram(GetNewValue());
    return true;
}

CMidiInstrument* StaffVoiceInstrumentFor(CStaff* staff, int32_t voice, CScore* score) {
    // The score is optional: without one, a null document is passed on.
    return staff ? staff->GetVoiceInstrument(voice, score ? score->GetDocument() : nullptr) : nullptr;
}

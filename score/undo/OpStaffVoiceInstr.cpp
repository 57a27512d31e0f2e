#include "score/undo/OpStaffVoiceInstr.h"

#include "midi/model/MidiInstrument.h"
#include "score/structure/Score.h"
#include "score/structure/Staff.h"

namespace {

uint8_t OwnProgramOf(const CStaff* staff, int32_t voice) {
    const CMidiInstrument* instrument = staff ? staff->GetVoiceInstrumentSlot(voice) : nullptr;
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
    CStaff* staff = GetTargetStaff();
    if (!staff || GetIndex() < 0 || GetIndex() >= CStaff::kVoiceCount)
        return false;
    CMidiInstrument* instrument =
        staff->GetVoiceInstrument(GetIndex(), GetScore() ? GetScore()->GetDocument() : nullptr);
    if (!instrument)
        return false;
    instrument->SetProgram(GetNewValue());
    return true;
}

/*
 * Undoable change of one voice's stored instrument settings on a staff. The live constructor
 * captures the old values and the path, and Execute resolves that path again and writes the new
 * values into the instrument of the indexed voice.
 */
#include "score/undo/OpStaffVoiceSettings.h"

#include "score/structure/Staff.h"
#include "score/undo/OpStaffVoiceInstr.h"

namespace {

CMidiInstrument::SVoiceSettings SettingsOf(const CStaff* staff, int32_t voice) {
    // A null staff or a voice without an instrument yields default settings, so undoing a first
    // change writes defaults back and does not take away the instrument.
    const CMidiInstrument* instrument = staff ? staff->GetVoiceInstrumentSlot(voice) : nullptr;
    return instrument ? instrument->GetVoiceSettings() : CMidiInstrument::SVoiceSettings{};
}

} // namespace

COpStaffVoiceSettings::COpStaffVoiceSettings(CStaff* staff, int32_t voice,
                                             const CMidiInstrument::SVoiceSettings& settings)
    : CValueChangeOperation(voice, SettingsOf(staff, voice), settings) {
    SetPathFromStaff(staff, OwnPath());
}

COpStaffVoiceSettings::COpStaffVoiceSettings(const Path& path, int32_t voice,
                                             const CMidiInstrument::SVoiceSettings& oldSettings,
                                             const CMidiInstrument::SVoiceSettings& newSettings)
    : CValueChangeOperation(voice, oldSettings, newSettings) {
    OwnPath().ids = path.ids;
}

bool COpStaffVoiceSettings::Execute() {
    if (!EnsureResolved())
        return false;
    CMidiInstrument* instrument = StaffVoiceInstrumentFor(GetTargetStaff(), GetIndex(), GetScore());
    if (!instrument)
        return false;
    instrument->SetVoiceSettings(GetNewValue());
    return true;
}

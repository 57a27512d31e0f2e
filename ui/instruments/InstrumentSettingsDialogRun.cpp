/*
 * Connects the MIDI device code to the instrument settings dialog through an installed hook; the
 * dialog works on a copy of the caller's records, which are replaced only after OK.
 */
#include "app/Quillora4App.h"
#include "midi/playback/MidiDeviceManager.h"
#include "ui/instruments/InstrumentSettingsDialog.h"

bool RunInstrumentSettingsDialog(std::vector<CMidiOutDevice>& records, uint32_t outputMask, QWidget* parent) {
    CInstrumentSettingsDialog dialog(parent);
    dialog.SetProgramSettings(CQuillora4App::GetApp());
    CInstrumentSettingsModel& model = dialog.GetModel();
    model.SetRecords(records, outputMask);
    // Port -1 lets the model's Open pick the port.
    model.SetPort(-1);
    model.SetBank(-1);
    if (!dialog.DoModal())
        return false;
    records = model.GetRecords();
    return true;
}

void InstallInstrumentSettingsDialog() {
    GetMidiDeviceUi().runInstrumentSettings = RunInstrumentSettingsDialog;
}

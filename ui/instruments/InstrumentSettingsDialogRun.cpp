#include "app/Quillora4App.h"
#include "midi/playback/MidiDeviceManager.h"
#include "ui/instruments/InstrumentSettingsDialog.h"

bool CMidiDeviceManager::EditInstrumentSettings(QWidget* parent) {
    CInstrumentSettingsDialog dialog(parent);
    dialog.SetProgramSettings(CQuillora4App::GetApp());
    CInstrumentSettingsModel& model = dialog.GetModel();
    model.SetRecords(m_outputDevices, m_outputMask);
    model.SetPort(-1);
    model.SetBank(-1);
    if (!dialog.DoModal())
        return false;
    SetInstrumentMaps(model.GetRecords());
    return true;
}

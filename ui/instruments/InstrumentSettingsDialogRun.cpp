#include "midi/playback/MidiDeviceManager.h"

bool CMidiDeviceManager::EditInstrumentSettings(QWidget* parent) {
    (void)parent;
    return false;
}

/*
 * Passes each request on to the object that GetMidiDeviceManager() returns and keeps no state of
 * its own. Calls that take a CMidi or CMidiInstrument ignore a null pointer, while the manager is
 * used without a test and so has to exist before the first call.
 */
#include "midi/playback/PlaybackDevices.h"

#include "midi/playback/MidiDeviceManager.h"

namespace PlaybackDevices {

uint32_t GetActiveOutputMask() {
    return GetMidiDeviceManager()->GetOutputMask();
}

uint32_t GetInputSelection() {
    return GetMidiDeviceManager()->GetInputMask();
}

int32_t GetFirstActiveDevice() {
    return GetMidiDeviceManager()->GetFirstActiveDevice();
}

// Tries channels 0 to 15 upward and stops at the first match: with 9 and 12 marked as percussion
// it answers 9.
int32_t GetFirstPercussionChannel(int32_t deviceIndex) {
    if (const CMidiOutDevice* device = GetMidiDeviceManager()->GetOutputDevice(deviceIndex))
        for (int32_t channel = 0; channel < 16; ++channel)
            if (device->IsPercussionChannel(channel))
                return channel;
    // Reached for an unknown device index as well as for a device with no percussion channel.
    return 9;
}

void SendAllVolumes() {
    GetMidiDeviceManager()->SendAllVolumes();
}

void OpenAllChannels(CMidi* midi) {
    if (midi)
        GetMidiDeviceManager()->OpenAllChannels(midi);
}

void RemoveAllInstruments(CMidi* midi) {
    if (midi)
        GetMidiDeviceManager()->RemoveAllInstruments(midi);
}

void AddInstrument(CMidiInstrument* instrument) {
    if (instrument)
        GetMidiDeviceManager()->AddInstrument(instrument);
}

void RemoveInstrument(CMidiInstrument* instrument) {
    if (instrument)
        GetMidiDeviceManager()->RemoveInstrument(instrument);
}

void SetChannelProgram(int32_t program, CMidiInstrument* instrument) {
    if (instrument)
        GetMidiDeviceManager()->SetChannelProgram(program, instrument);
}

// The manager takes the value before the instrument, so the arguments change places, as in
// SetChannelVolume.
void SetChannelPan(CMidiInstrument* instrument, int32_t pan) {
    if (instrument)
        GetMidiDeviceManager()->SetChannelPan(pan, instrument);
}

void SetChannelVolume(CMidiInstrument* instrument, int32_t volume) {
    if (instrument)
        GetMidiDeviceManager()->SetChannelVolume(volume, instrument);
}

} // namespace PlaybackDevices

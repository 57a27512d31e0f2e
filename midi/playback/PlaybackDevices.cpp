#include "midi/playback/PlaybackDevices.h"

#include "midi/playback/MidiDeviceManager.h"

namespace PlaybackDevices {

uint32_t GetActiveOutputMask() {
    return GetMidiDeviceManager()->GetOutputMask();
}

uint32_t GetInputSelection() {
    // The manager keeps no input list yet: no input is selected.
    return 0;
}

int32_t GetFirstActiveDevice() {
    const uint32_t mask = GetActiveOutputMask();
    for (int32_t bit = 0; bit < 32; ++bit)
        if (mask & (1u << bit))
            return bit;
    return -1;
}

int32_t GetFirstPercussionChannel(int32_t /*deviceIndex*/) {
    // The manager's channel records are not built yet: the General MIDI drum channel.
    return 9;
}

// The manager's channel registrations and volume words are not built yet: these do nothing today.
void SendAllVolumes() {}
void OpenAllChannels(CMidi* /*midi*/) {}
void RemoveAllInstruments(CMidi* /*midi*/) {}
void AddInstrument(CMidiInstrument* /*instrument*/) {}
void RemoveInstrument(CMidiInstrument* /*instrument*/) {}
void SetChannelProgram(int32_t /*program*/, CMidiInstrument* /*instrument*/) {}
void SetChannelPan(CMidiInstrument* /*instrument*/, int32_t /*pan*/) {}
void SetChannelVolume(CMidiInstrument* /*instrument*/, int32_t /*volume*/) {}

} // namespace PlaybackDevices

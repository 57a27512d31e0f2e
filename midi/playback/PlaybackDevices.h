#pragma once

#include <cstdint>

class CMidi;
class CMidiInstrument;

// What the controller, the transport and the feeder ask of the device and channel manager, in one place.
namespace PlaybackDevices {

// The active output devices' mask (bit 0 the MIDI Mapper).
uint32_t GetActiveOutputMask();
// The selected MIDI inputs (bit k + 1 for input device k).
uint32_t GetInputSelection();
// The list index of the first active output device (-1 when none) and its first percussion channel (9
// when it has none).
int32_t GetFirstActiveDevice();
int32_t GetFirstPercussionChannel(int32_t deviceIndex);
// Every active output device sends its volume words.
void SendAllVolumes();
// Channel registrations of a sequence's or one instrument's channels.
void OpenAllChannels(CMidi* midi);
void RemoveAllInstruments(CMidi* midi);
void AddInstrument(CMidiInstrument* instrument);
void RemoveInstrument(CMidiInstrument* instrument);
// The channel state that played events change.
void SetChannelProgram(int32_t program, CMidiInstrument* instrument);
void SetChannelPan(CMidiInstrument* instrument, int32_t pan);
void SetChannelVolume(CMidiInstrument* instrument, int32_t volume);

} // namespace PlaybackDevices

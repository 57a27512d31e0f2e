#pragma once

#include <cstdint>

class CMidiDeviceManager;
class QComboBox;

// How FillDeviceCombo names a device: its index ("%d"), its port letter ('A' + index; A is the MIDI
// Mapper) or its name.
enum EDeviceComboKind { DeviceComboIndex = 0, DeviceComboLetter = 1, DeviceComboName = 2 };

// Fills a drop-down list with the manager's output devices that are active in the mask, in list order, each
// with its index as item data. With addAll and more than one device in the mask, "All devices" (item data -1)
// comes first. The first entry is selected. Used by the port lists of the MIDI dialogs and the playback
// console.
void FillDeviceCombo(const CMidiDeviceManager& manager, uint32_t mask, QComboBox& combo, int kind,
                     bool addAll);

#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class IPropertiesOwner;

// The sampled-sound player's plug-in search: the plug-in path it finds, empty when none.
using PluginSearchFunction = std::function<std::string()>;

// Registers the program's preferences (with their dialog layout, ending with the shared document pages) and
// then its settings into the owner, both persistent, each item with its kind, default and load flag.
// pluginSearch gives the default of setting 1824 (empty function: no plug-in found). instrumentNames fill the
// lists of the "MIDI Instrument defaults" grid; fontFamilies the lists of font names.
void RegisterProgramSettings(IPropertiesOwner& owner, const PluginSearchFunction& pluginSearch = {},
                             const std::vector<std::string>& instrumentNames = {},
                             const std::vector<std::string>& fontFamilies = {});

// Registers the pages "Systems", "Score symbols" and "Page numbers" into the owner's current preferences set,
// every item loaded from the profile. Used by the program preferences and by every score document.
void RegisterSharedDocumentPages(IPropertiesOwner& owner, const std::vector<std::string>& fontFamilies = {});

// Program setting: the scanner chosen last (a device name of the scanner library), empty when none was.
constexpr int32_t kSettingScanDevice = 218;

// Program preferences 1284 + channel: the colour of each MIDI channel (0x00BBGGRR). The default of channel
// (taken mod 16) is the one registered.
constexpr int32_t kSettingFirstChannelColor = 1284;
uint32_t DefaultChannelColor(int channel);

// The computer-keyboard key default of MIDI note n (setting 1301 + n): the virtual-key code of a US layout
// with shift state 0 for the notes that have one, else 0.
uint32_t GetDefaultNoteKey(int note);

#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "midi/playback/TimerLibrary.h"

class CMidi;
class CMidiInstrument;
class IPropertiesOwner;
class IProfileStore;
class QWidget;

// One instrument map of a MIDI output device, selected per channel by bank number: which instrument set
// names the programs (0 to 5), which drum set names the drum keys (6 to 11), and which channels play
// percussion (bit k: channel k + 1).
struct SInstrumentMap {
    int32_t instrumentSet = 0;
    int32_t drumSet = 6;
    uint16_t percussionMask = 0x200;

    friend bool operator==(const SInstrumentMap&, const SInstrumentMap&) = default;
};

// The state of one channel of one output device. Program 255 marks a free channel (no instrument is
// registered on it).
struct MidiChannelSettings {
    static constexpr uint8_t kFree = 255;
    uint16_t mapIndex = 0;
    uint8_t program = kFree;
    int32_t volume = 100;
    int32_t pan = 64;
    int8_t transposition = 0;

    friend bool operator==(const MidiChannelSettings&, const MidiChannelSettings&) = default;
};

// The bit of a device in a 32-bit device mask: bit 0 for the default device (id -1), bit (id + 1) mod 32 for
// device id (output or input).
uint32_t DeviceMaskBit(int32_t deviceId);
bool IsDeviceInMask(int32_t deviceId, uint32_t mask);

// At most this many engine devices are listed after the MIDI Mapper, so that no device's mask bit aliases
// the Mapper's.
constexpr uint32_t kMaxLibraryDevices = 31;

// The name of the default output device, and of the output through which the sampled-sound player plays.
constexpr const char* kMidiMapperName = "MIDI Mapper";
constexpr const char* kCustomOutputName = "VST plugins";

// One MIDI output device: its id (-1 the default device "MIDI Mapper", 0.. an output of the engine), its
// capabilities, its volumes, its instrument maps (one default map when made) and the state of its 16
// channels. Copied by value.
class CMidiOutDevice {
public:
    // The record of device id: the Mapper's fixed capabilities for -1, else what the engine reports (zeroed
    // capabilities and an empty name when it cannot tell).
    explicit CMidiOutDevice(int32_t deviceId = -1);
    // A record with the given name and otherwise default capabilities (dialogs and tests).
    CMidiOutDevice(int32_t deviceId, std::string name);

    int32_t GetDeviceId() const { return m_deviceId; }
    // The position of the device in the manager's output list (0 for the default device).
    int32_t GetIndex() const { return m_deviceId + 1; }
    const std::string& GetName() const { return m_name; }
    const SMidiOutCaps& GetCaps() const { return m_caps; }
    uint32_t GetMaskBit() const { return DeviceMaskBit(m_deviceId); }
    bool IsActive(uint32_t mask) const { return IsDeviceInMask(m_deviceId, mask); }

    uint32_t GetLeftVolume() const { return m_leftVolume; }
    uint32_t GetRightVolume() const { return m_rightVolume; }
    void SetLeftVolume(uint32_t volume) { m_leftVolume = volume & 0xFFFF; }
    void SetRightVolume(uint32_t volume) { m_rightVolume = volume & 0xFFFF; }

    std::vector<SInstrumentMap>& GetInstrumentMaps() { return m_instrumentMaps; }
    const std::vector<SInstrumentMap>& GetInstrumentMaps() const { return m_instrumentMaps; }

    // Channel 0..15 (taken mod 16).
    MidiChannelSettings& GetChannel(int32_t channel) { return m_channels[size_t(channel & 0xF)]; }
    const MidiChannelSettings& GetChannel(int32_t channel) const { return m_channels[size_t(channel & 0xF)]; }

    // Whether the channel plays percussion: its bit in the percussion mask of the instrument map its map
    // index selects; a map index outside the maps reads map 0. False for a channel outside 0..15.
    bool IsPercussionChannel(int32_t channel) const;

    // Sends the device's left volume (0x83), right volume (0x84) and the larger of both as a percentage
    // (0x85) to the engine.
    void SendVolume() const;

private:
    int32_t m_deviceId = -1;
    SMidiOutCaps m_caps;
    std::string m_name;
    uint32_t m_leftVolume = 0xFFFF;
    uint32_t m_rightVolume = 0xFFFF;
    std::vector<SInstrumentMap> m_instrumentMaps;
    std::array<MidiChannelSettings, 16> m_channels;
};

// What is known of a MIDI input device.
struct SMidiInCaps {
    uint16_t manufacturerId = 0;
    uint16_t productId = 0;
    uint32_t driverVersion = 0;
    char name[128] = {};
    uint32_t support = 0;
};

// One MIDI input device: its id (the position in the engine's input list) and its capabilities.
class CMidiInDevice {
public:
    explicit CMidiInDevice(int32_t deviceId = 0, std::string name = {});

    int32_t GetDeviceId() const { return m_deviceId; }
    const std::string& GetName() const { return m_name; }
    const SMidiInCaps& GetCaps() const { return m_caps; }
    uint32_t GetMaskBit() const { return DeviceMaskBit(m_deviceId); }
    bool IsActive(uint32_t mask) const { return IsDeviceInMask(m_deviceId, mask); }

private:
    int32_t m_deviceId = 0;
    SMidiInCaps m_caps;
    std::string m_name;
};

// The names of the machine's MIDI input ports, in the order the engine numbers its inputs. The default asks
// the system device provider; tests (and an engine built on other devices) install their own.
using MidiInputSource = std::function<std::vector<std::string>()>;
void SetMidiInputSource(MidiInputSource source);

// The MIDI Mapper, then one record for each engine output (at most kMaxLibraryDevices).
std::vector<CMidiOutDevice> EnumerateMidiOutDevices();
// One record for each input of the input source (at most kMaxLibraryDevices).
std::vector<CMidiInDevice> EnumerateMidiInDevices();

// The profile section and values that hold the chosen devices by name, each name followed by "\n".
constexpr const char* kMidiDevsSection = "Midi Devs";
constexpr const char* kOutDevNamesValue = "OutDevNames";
constexpr const char* kInpDevNamesValue = "InpDevNames";

// The output mask of the names stored in "OutDevNames" (null profile: none stored) matched exactly against
// devices: an empty value chooses "VST plugins" when the list has it; unknown names are dropped; without any
// match the first device of the list (the Mapper).
uint32_t RestoreMidiOutSelection(const std::vector<CMidiOutDevice>& devices, const IProfileStore* profile);
// The same over "InpDevNames" without the "VST plugins" rule; 0 when there is no input device.
uint32_t RestoreMidiInSelection(const std::vector<CMidiInDevice>& devices, const IProfileStore* profile);
// Both over freshly enumerated lists and the program's profile.
uint32_t RestoreMidiOutSelection();
uint32_t RestoreMidiInSelection();

// What the MIDI devices dialog edits: copies of both lists, their masks and the check box "Use Mod Wheel
// Controller for Velocity" (setting 1825).
struct SMidiDeviceChoice {
    std::vector<CMidiOutDevice> outputs;
    uint32_t outputMask = 0;
    std::vector<CMidiInDevice> inputs;
    uint32_t inputMask = 0;
    bool modWheelForVelocity = false;
};

// The windowed side of the device set-up, which the application installs at start-up (the playback library
// has no widgets). A member left empty makes its step do nothing (a dialog answers Cancel).
struct SMidiDeviceUi {
    // The MIDI devices dialog on choice, edited in place; true for OK. The dialog writes the profile values
    // and setting 1825 from the check box.
    std::function<bool(SMidiDeviceChoice& choice, QWidget* parent)> runDeviceDialog;
    // The instrument settings dialog on records (edited in place) with the active output mask; true for OK.
    std::function<bool(std::vector<CMidiOutDevice>& records, uint32_t outputMask, QWidget* parent)>
        runInstrumentSettings;
    // Recomputes the event times of the score of every open score document.
    std::function<void()> recomputeScoreTimes;
    // When the playback console is open: closes it and opens it again for the active document.
    std::function<void()> reopenConsole;
};
SMidiDeviceUi& GetMidiDeviceUi();

// A (device index, channel) pair.
using MidiChannelKey = std::pair<int32_t, uint8_t>;
// Instruments keyed by their (device index, channel); equal keys keep insertion order.
using MidiChannelMultimap = std::multimap<MidiChannelKey, CMidiInstrument*>;

// The process-wide owner of the MIDI device set-up: the output devices with their per-channel settings, the
// input devices, which of each are active, and which registered instrument sounds on which (device index,
// channel).
class CMidiDeviceManager {
public:
    // Enumerates both lists, restores both selections from the profile (an output mask of 0 becomes the
    // Mapper's bit) and enables the chosen outputs in the engine.
    CMidiDeviceManager();
    // Nothing is sent to the devices.
    ~CMidiDeviceManager();
    CMidiDeviceManager(const CMidiDeviceManager&) = delete;
    CMidiDeviceManager& operator=(const CMidiDeviceManager&) = delete;

    // ---- Devices
    const std::vector<CMidiOutDevice>& GetOutputDevices() const { return m_outputDevices; }
    uint32_t GetOutputMask() const { return m_outputMask; }
    const std::vector<CMidiInDevice>& GetInputDevices() const { return m_inputDevices; }
    uint32_t GetInputMask() const { return m_inputMask; }
    // The output device at index, or null.
    CMidiOutDevice* GetOutputDevice(int32_t index);
    const CMidiOutDevice* GetOutputDevice(int32_t index) const;
    // Replace the device set-up (tests, the device dialog). Nothing is sent.
    void SetOutputDevices(std::vector<CMidiOutDevice> devices, uint32_t mask);
    void SetInputDevices(std::vector<CMidiInDevice> devices, uint32_t mask);
    // The input devices by name, in the engine's order (a recorded message's input index points here);
    // setting them replaces the input list and keeps the mask.
    std::vector<std::string> GetInputDeviceNames() const;
    void SetInputDeviceNames(const std::vector<std::string>& names);

    // Copies the instrument maps of each edited record into the record at its position (device id + 1);
    // records without a counterpart are left alone. Nothing else is taken over.
    void SetInstrumentMaps(const std::vector<CMidiOutDevice>& edited);

    // Index of the lowest active output (0 the Mapper), -1 with no active output.
    int32_t GetFirstActiveDevice() const;
    // SendVolume of every active output, in list order.
    void SendAllVolumes() const;
    // The colour of a channel (taken mod 16): program setting 1284 + channel.
    uint32_t GetChannelColor(int32_t channel) const;

    // ---- Registered instruments
    bool IsRegistered(const CMidiInstrument* instrument) const;
    int32_t GetReferenceCount(const CMidiInstrument* instrument) const;
    const MidiChannelMultimap& GetChannelUsers() const { return m_channelUsers; }
    // Opens (device index, channel) for the instrument: the channel record takes its program, transposition,
    // pan and volume, the instrument sends its set-up and is registered once. A null instrument frees the
    // channel record.
    bool OpenChannel(int32_t deviceIndex, int32_t channel, CMidiInstrument* instrument);
    // Updates the sequence's channel assignment, then opens every instrument with events not yet registered
    // on its own device and channel. The assignment's result.
    bool OpenAllChannels(CMidi* midi);
    // A registered instrument counts one more use; a fixed one opens its own channel; any other the first
    // free channel of its kind, else (0, 0).
    bool AddInstrument(CMidiInstrument* instrument);
    // One use less; at none the registration ends, and a channel nobody else uses becomes free.
    void RemoveInstrument(CMidiInstrument* instrument);
    void RemoveAllInstruments(CMidi* midi);

    // ---- Channel settings of a registered instrument: the record at its (device index, channel) takes the
    // value, every registered instrument there reloads its settings, the console is told. False (nothing
    // changed) for an unregistered instrument.
    bool SetChannelVolume(int32_t volume, CMidiInstrument* instrument);
    bool SetChannelPan(int32_t pan, CMidiInstrument* instrument);
    bool SetChannelTransposition(int32_t transposition, CMidiInstrument* instrument);
    // Registered: as above. Unregistered: the channels of its sequence are assigned again.
    void SetChannelProgram(int32_t program, CMidiInstrument* instrument);

    // Moves the instrument to (device index, channel): a registered one is silenced, told to the engine
    // (0x9C) when the pair changes and re-sends its set-up there. False, changing nothing, for a null
    // instrument, a device index outside the list or a channel above 15.
    bool MoveChannel(CMidiInstrument* instrument, int32_t deviceIndex, int32_t channel);

    // ---- Automatic channel assignment of the sequence's instruments with events that are not fixed.
    bool AssignChannels(CMidi* midi);

    // ---- Channel searches over the active outputs in list order, channels 0..15 of each, only channels
    // whose percussion flag equals drum. Without a match the pair is (0, 0) and the result false.
    bool FindFreeChannel(bool drum, int32_t& deviceIndex, int32_t& channel) const;
    bool FindFirstChannel(bool drum, int32_t& deviceIndex, int32_t& channel) const;
    bool FindFirstPercussionChannel(int32_t& deviceIndex, int32_t& channel) const {
        return FindFirstChannel(true, deviceIndex, channel);
    }
    // The number of non-percussion and percussion channels of the active outputs.
    std::pair<int32_t, int32_t> CountChannels() const;
    bool FindFirstUnreservedChannel(bool drum, const MidiChannelMultimap& fixed, int32_t& deviceIndex,
                                    int32_t& channel) const;
    bool FindNextUnreservedChannel(int32_t& deviceIndex, int32_t& channel, bool drum,
                                   const MidiChannelMultimap& fixed) const;

    // ---- Dialogs (through the installed SMidiDeviceUi)
    // "Midi Devices...": true when the dialog closed with OK and the new set-up was taken over.
    bool EditDevices(QWidget* parent = nullptr);
    // "Instrument Settings...": the dialog on a copy of the output list; after OK the edited instrument maps
    // are taken over. True for OK.
    bool EditInstrumentSettings(QWidget* parent = nullptr);

private:
    MidiChannelSettings* ChannelRecord(int32_t deviceIndex, int32_t channel);
    MidiChannelMultimap::iterator FindUser(const CMidiInstrument* instrument);
    // Every registered instrument on the instrument's (device index, channel) reloads its settings.
    void ReloadChannel(const CMidiInstrument* instrument);
    // The body of the channel settings: a registered instrument's channel record takes the value, the
    // channel's instruments reload it and the console gets the hint; false for an unregistered instrument.
    bool SetChannelSetting(CMidiInstrument* instrument, int32_t consoleHint,
                           const std::function<void(MidiChannelSettings&)>& apply);
    MidiChannelMultimap CollectFixedAssignments(CMidi* midi, bool drum);
    bool AssignSharedMelodic(CMidi* midi, const std::vector<CMidiInstrument*>& list);
    bool AssignSharedDrums(CMidi* midi, const std::vector<CMidiInstrument*>& list);

    std::vector<CMidiOutDevice> m_outputDevices;
    uint32_t m_outputMask = 0;
    std::vector<CMidiInDevice> m_inputDevices;
    uint32_t m_inputMask = 0;
    std::map<const CMidiInstrument*, int32_t> m_registrations;
    MidiChannelMultimap m_channelUsers;
};

// The colours of MIDI data, read from the program preferences (0x00BBGGRR): channel (taken mod 16) from 1284
// + channel, voice 0..3 of a score-linked track from 1554 + voice. Without a store, or where the store holds
// no such colour, the registered default answers.
uint32_t GetChannelColor(const IPropertiesOwner* programSettings, int32_t channel);
uint32_t GetVoiceColor(const IPropertiesOwner* programSettings, int32_t voice);

// The process-wide manager, created on first use; DeleteMidiDeviceManager ends it (program exit, tests).
CMidiDeviceManager* GetMidiDeviceManager();
// The manager when it exists, without creating it.
CMidiDeviceManager* GetMidiDeviceManagerIfAny();
void DeleteMidiDeviceManager();

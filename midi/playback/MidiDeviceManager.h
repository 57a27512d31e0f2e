#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class IPropertiesOwner;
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

// The bit of a device in a 32-bit device mask: bit 0 for the default device (id -1), bit (id + 1) mod 32 for
// output device id.
uint32_t DeviceMaskBit(int32_t deviceId);
bool IsDeviceInMask(int32_t deviceId, uint32_t mask);

// One MIDI output device: its id (-1 the default device "MIDI Mapper", 0.. a port of the output library), its
// name and its instrument maps (one default map when made). Copied by value.
class CMidiOutDevice {
public:
    explicit CMidiOutDevice(int32_t deviceId = -1, std::string name = {});

    int32_t GetDeviceId() const { return m_deviceId; }
    // The position of the device in the manager's output list (0 for the default device).
    int32_t GetIndex() const { return m_deviceId + 1; }
    const std::string& GetName() const { return m_name; }
    uint32_t GetMaskBit() const { return DeviceMaskBit(m_deviceId); }
    bool IsActive(uint32_t mask) const { return IsDeviceInMask(m_deviceId, mask); }

    std::vector<SInstrumentMap>& GetInstrumentMaps() { return m_instrumentMaps; }
    const std::vector<SInstrumentMap>& GetInstrumentMaps() const { return m_instrumentMaps; }

private:
    int32_t m_deviceId = -1;
    std::string m_name;
    std::vector<SInstrumentMap> m_instrumentMaps;
};

// The process-wide owner of the MIDI device set-up: the output devices with their instrument maps and which
// of them are active. Enumerating the ports and assigning channels belong to the playback engine, which is
// not built yet: until then the output list is empty and the mask 0.
class CMidiDeviceManager {
public:
    CMidiDeviceManager();
    ~CMidiDeviceManager();
    CMidiDeviceManager(const CMidiDeviceManager&) = delete;
    CMidiDeviceManager& operator=(const CMidiDeviceManager&) = delete;

    const std::vector<CMidiOutDevice>& GetOutputDevices() const { return m_outputDevices; }
    uint32_t GetOutputMask() const { return m_outputMask; }
    // Replaces the device set-up (the playback engine's enumeration; tests).
    void SetOutputDevices(std::vector<CMidiOutDevice> devices, uint32_t mask);

    // The MIDI input devices by name, in the engine's order (a recorded message's input index points here).
    const std::vector<std::string>& GetInputDeviceNames() const { return m_inputDeviceNames; }
    void SetInputDeviceNames(std::vector<std::string> names) { m_inputDeviceNames = std::move(names); }

    // Copies the instrument maps of each edited record into the record at its position (device id + 1);
    // records without a counterpart are left alone. Nothing else is taken over.
    void SetInstrumentMaps(const std::vector<CMidiOutDevice>& edited);

    // The "Instrument Settings..." command: runs the instrument settings dialog on a copy of the output list
    // with port -1, bank -1 and "All" set and, after OK, takes over the edited instrument maps. True for OK.
    // Defined with the dialog, in the user-interface library.
    bool EditInstrumentSettings(QWidget* parent);

private:
    std::vector<CMidiOutDevice> m_outputDevices;
    uint32_t m_outputMask = 0;
    std::vector<std::string> m_inputDeviceNames;
};

// The colours of MIDI data, read from the program preferences (0x00BBGGRR): channel (taken mod 16) from 1284
// + channel, voice 0..3 of a score-linked track from 1554 + voice. Without a store, or where the store holds
// no such colour, the registered default answers.
uint32_t GetChannelColor(const IPropertiesOwner* programSettings, int32_t channel);
uint32_t GetVoiceColor(const IPropertiesOwner* programSettings, int32_t voice);

// The process-wide manager, created on first use; DeleteMidiDeviceManager ends it (program exit, tests).
CMidiDeviceManager* GetMidiDeviceManager();
void DeleteMidiDeviceManager();

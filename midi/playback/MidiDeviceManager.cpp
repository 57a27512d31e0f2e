/*
 * Keeps the lists of MIDI output and input devices, the bit masks of the selected ones, and the
 * record of which instrument uses which device channel. Device lists are built first, then the
 * stored names are matched against them to restore the masks. Registration goes through
 * OpenChannel, which fills the channel record, counts the instrument and sends its setup;
 * RemoveInstrument undoes this. AssignChannels spreads a song's instruments over the active
 * devices without registering them, sharing channels when there are too few. All of this state
 * sits in one manager object, reached through g_manager.
 */
#include "midi/playback/MidiDeviceManager.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <utility>

#include "midi/model/Midi.h"
#include "midi/model/MidiInstrument.h"
#include "midi/model/MidiInstrumentList.h"
#include "midi/model/MidiParams.h"
#include "midi/playback/PlaybackConsole.h"
#include "midi/playback/engine/EngineDevices.h"
#include "platform/NamedSettings.h"
#include "platform/ProfileStore.h"
#include "score/layout/PainterSettings.h"
#include "score/model/ProgramSettings.h"
#include "score/model/PropertiesOwner.h"
#include "score/structure/Staff.h"

namespace {

// Console hints of the channel settings.
constexpr int32_t kHintChannelVolume = 15;
constexpr int32_t kHintChannelPan = 16;
constexpr int32_t kHintChannelTransposition = 17;
constexpr int32_t kHintChannelProgram = 18;

// Program settings read here.
constexpr int32_t kSettingMidiEcho = 1429;
constexpr int32_t kSettingModWheelForVelocity = 1825;

// The length search stops at the buffer size, so a name that fills the whole buffer without a
// closing zero is still read within bounds.
std::string NameOf(const char* text, size_t size) {
    return std::string(text, strnlen(text, size));
}

// The copy leaves at least one zero at the end: with a size of 8, a name of 10 characters keeps
// its first 7. The size must be at least 1, or the subtraction wraps around.
void CopyName(char* target, size_t size, const std::string& name) {
    std::memset(target, 0, size);
    std::memcpy(target, name.data(), std::min(name.size(), size - 1));
}

} // namespace

// Bit 0 stands for the default device, which has a negative id, and real devices follow from bit
// 1.
uint32_t DeviceMaskBit(int32_t deviceId) {
    if (deviceId < 0)
        return 1u;
    // Device 0 gives bit 1 and device 30 gives bit 31; device 31 wraps round to bit 0 and shares
    // it with the default device. The 64-bit sum keeps the largest id from overflowing.
    return 1u << ((int64_t(deviceId) + 1) % 32);
}

bool IsDeviceInMask(int32_t deviceId, uint32_t mask) {
    return (mask & DeviceMaskBit(deviceId)) != 0;
}

// ---- CMidiOutDevice

CMidiOutDevice::CMidiOutDevice(int32_t deviceId) : m_deviceId(deviceId), m_instrumentMaps(1) {
    if (deviceId < 0) {
        // The default device has fixed capabilities.
        CopyName(m_caps.name, sizeof m_caps.name, kMidiMapperName);
        m_caps.technology = 5;
        m_caps.voices = 16;
        m_caps.notes = 1;
        m_caps.channelMask = 0xFFFF;
        m_caps.support = 2;
    } else if (MidiOutGetDevCapsA(uint32_t(deviceId), &m_caps, sizeof m_caps) != 0) {
        // A failed query may leave the structure partly filled, so it is reset. The empty channel
        // mask then marks a device without usable channels, while the object stays in the list and
        // the later positions do not shift.
        m_caps = SMidiOutCaps{};
        m_caps.channelMask = 0;
    }
    m_name = NameOf(m_caps.name, sizeof m_caps.name);
}

CMidiOutDevice::CMidiOutDevice(int32_t deviceId, std::string name)
    : m_deviceId(deviceId), m_name(std::move(name)), m_instrumentMaps(1) {
    CopyName(m_caps.name, sizeof m_caps.name, m_name);
}

// The channel's own map index selects the instrument map, and bit n of that map's mask marks
// channel n as percussion. A mask of 0x0200 therefore makes channel 9 the only percussion channel.
// Channels outside 0 to 15 count as melodic.
bool CMidiOutDevice::IsPercussionChannel(int32_t channel) const {
    if (channel < 0 || channel > 15)
        return false;
    // Declared outside the selection below because the reference may bind to it, so it has to live
    // until the mask is read. It is used only when the device has no maps at all; a bad index
    // falls back to the first map.
    const SInstrumentMap fallback;
    const size_t mapIndex = m_channels[size_t(channel)].mapIndex;
    const SInstrumentMap& map = mapIndex < m_instrumentMaps.size() ? m_instrumentMaps[mapIndex]
                                : m_instrumentMaps.empty()         ? fallback
                                                                   : m_instrumentMaps[0];
    return (map.percussionMask >> channel & 1u) != 0;
}

void CMidiOutDevice::SendVolume() const {
    const uint32_t device = uint32_t(GetIndex()) & 0xFF;
    const uint32_t left = m_leftVolume & 0xFFFF;
    const uint32_t right = m_rightVolume & 0xFFFF;
    MidiMessage(MakeWordDev16(0x83, device, left), 0);
    MidiMessage(MakeWordDev16(0x84, device, right), 0);
    // The louder side is sent as a percentage of full scale: left 0x8000 and right 0 give 32768 *
    // 100 / 65535 = 50. Both values are cut to 16 bits above, so the product fits in 32 bits.
    MidiMessage(MakeWordDev16(0x85, device, std::max(left, right) * 100 / 0xFFFF), 0);
}

// ---- CMidiInDevice

CMidiInDevice::CMidiInDevice(int32_t deviceId, std::string name)
    : m_deviceId(deviceId), m_name(std::move(name)) {
    // The name goes through the fixed-size buffer and back, so the stored string and the
    // capabilities hold the same text even when a long name is cut.
    CopyName(m_caps.name, sizeof m_caps.name, m_name);
    m_name = NameOf(m_caps.name, sizeof m_caps.name);
}

// ---- Enumeration

namespace {

// The source is created on first use and starts empty, which makes EnumerateMidiInDevices ask the
// system instead.
MidiInputSource& InputSource() {
    static MidiInputSource source;
    return source;
}

std::vector<std::string> SystemInputNames() {
    std::vector<std::string> names;
    std::unique_ptr<IEngineDeviceProvider> provider = CreateSystemDeviceProvider();
    if (!provider)
        return names;
    for (const auto& input : provider->CreateInputs()) {
        if (input)
            names.push_back(input->GetName());
    }
    return names;
}

} // namespace

// Takes effect at the next enumeration; lists already held by a manager stay as they are. Passing
// an empty source brings back the system names.
void SetMidiInputSource(MidiInputSource source) {
    InputSource() = std::move(source);
}

// The default device comes first, so a device's position in this list is its id plus one.
// SetInstrumentMaps and the mask bits count on this order. The limit applies to the real devices
// only.
std::vector<CMidiOutDevice> EnumerateMidiOutDevices() {
    std::vector<CMidiOutDevice> devices;
    devices.emplace_back(-1);
    const uint32_t count = std::min(MidiOutGetNumDevs(), kMaxLibraryDevices);
    for (uint32_t id = 0; id < count; ++id)
        devices.emplace_back(int32_t(id));
    return devices;
}

// Inputs have no default entry, so here the position in the list equals the device id, unlike for
// outputs.
std::vector<CMidiInDevice> EnumerateMidiInDevices() {
    const std::vector<std::string> names = InputSource() ? InputSource()() : SystemInputNames();
    std::vector<CMidiInDevice> devices;
    const size_t count = std::min(names.size(), size_t(kMaxLibraryDevices));
    for (size_t id = 0; id < count; ++id)
        devices.emplace_back(int32_t(id), names[id]);
    return devices;
}

// ---- Stored selections

namespace {

// Names are separated by line feeds and empty parts are dropped, so "A\n\nB\n" gives A and B. The
// last step moves the start past the end of the text, which ends the loop even for an empty value.
std::vector<std::string> SplitNames(const std::string& value) {
    std::vector<std::string> names;
    size_t start = 0;
    while (start <= value.size()) {
        size_t end = value.find('\n', start);
        if (end == std::string::npos)
            end = value.size();
        if (end > start)
            names.push_back(value.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

// A stored name selects the first device with exactly that name, so of two devices with equal
// names only the first can be restored. Names without a device are ignored.
template <class Device> uint32_t MatchNames(const std::vector<Device>& devices, const std::string& value) {
    uint32_t mask = 0;
    for (const std::string& name : SplitNames(value)) {
        auto found = std::find_if(devices.begin(), devices.end(),
                                  [&name](const Device& device) { return device.GetName() == name; });
        if (found != devices.end())
            mask |= found->GetMaskBit();
    }
    // With nothing matched the first device is selected, which for enumerated outputs is the
    // default device. The mask is 0 only when the list is empty or the matched bits are.
    if (mask == 0 && !devices.empty())
        mask = devices.front().GetMaskBit();
    return mask;
}

// A missing profile and a missing value both give an empty string, so callers handle the two cases
// alike.
std::string ReadValue(const IProfileStore* profile, const char* value) {
    if (!profile)
        return {};
    return profile->GetString(kMidiDevsSection, value).value_or(std::string());
}

} // namespace

// With nothing stored, the custom output is preferred if it is present. Stored names that match no
// device do not lead there: they fall back to the first device in MatchNames.
uint32_t RestoreMidiOutSelection(const std::vector<CMidiOutDevice>& devices, const IProfileStore* profile) {
    std::string value = ReadValue(profile, kOutDevNamesValue);
    if (value.empty() && std::any_of(devices.begin(), devices.end(), [](const CMidiOutDevice& device) {
            return device.GetName() == kCustomOutputName;
        }))
        value = std::string(kCustomOutputName) + "\n";
    return MatchNames(devices, value);
}

uint32_t RestoreMidiInSelection(const std::vector<CMidiInDevice>& devices, const IProfileStore* profile) {
    return MatchNames(devices, ReadValue(profile, kInpDevNamesValue));
}

uint32_t RestoreMidiOutSelection() {
    return RestoreMidiOutSelection(EnumerateMidiOutDevices(), GetAppProfile());
}

uint32_t RestoreMidiInSelection() {
    return RestoreMidiInSelection(EnumerateMidiInDevices(), GetAppProfile());
}

// Holds the callbacks that open the dialogs and refresh the rest of the program. They may be
// unset, so EditDevices and EditInstrumentSettings test them before calling.
SMidiDeviceUi& GetMidiDeviceUi() {
    static SMidiDeviceUi ui;
    return ui;
}

// ---- CMidiDeviceManager

namespace {
// Points to the manager constructed last and does not own it; OwnedInstance holds the one created
// on demand.
CMidiDeviceManager* g_manager = nullptr;
} // namespace

CMidiDeviceManager::CMidiDeviceManager() {
    // Set before the devices are enumerated, so a call to GetMidiDeviceManager during construction
    // returns this object rather than building a second one.
    g_manager = this;
    m_outputDevices = EnumerateMidiOutDevices();
    m_outputMask = RestoreMidiOutSelection(m_outputDevices, GetAppProfile());
    m_inputDevices = EnumerateMidiInDevices();
    m_inputMask = RestoreMidiInSelection(m_inputDevices, GetAppProfile());
    // Sound is not enabled with an empty mask; the default device takes over.
    if (m_outputMask == 0)
        m_outputMask = DeviceMaskBit(-1);
    EnableSound(m_outputMask);
}

CMidiDeviceManager::~CMidiDeviceManager() {
    m_outputDevices.clear();
    m_inputDevices.clear();
    // A manager constructed later may have taken over the pointer, and destroying this one must
    // not clear it then.
    if (g_manager == this)
        g_manager = nullptr;
}

// The index is a position in the list, not a device id: with the enumerated list, 0 is the default
// device and 1 is device 0. The pointer is valid only until the list is replaced.
CMidiOutDevice* CMidiDeviceManager::GetOutputDevice(int32_t index) {
    if (index < 0 || size_t(index) >= m_outputDevices.size())
        return nullptr;
    return &m_outputDevices[size_t(index)];
}

const CMidiOutDevice* CMidiDeviceManager::GetOutputDevice(int32_t index) const {
    // The other overload only reads the list, so casting const away changes nothing, and the
    // returned pointer is const again.
    return const_cast<CMidiDeviceManager*>(this)->GetOutputDevice(index);
}

// Only stores the list and the mask. Unlike EditDevices it does not enable sound on the new
// selection or restart the echo.
void CMidiDeviceManager::SetOutputDevices(std::vector<CMidiOutDevice> devices, uint32_t mask) {
    m_outputDevices = std::move(devices);
    m_outputMask = mask;
}

void CMidiDeviceManager::SetInputDevices(std::vector<CMidiInDevice> devices, uint32_t mask) {
    m_inputDevices = std::move(devices);
    m_inputMask = mask;
}

std::vector<std::string> CMidiDeviceManager::GetInputDeviceNames() const {
    std::vector<std::string> names;
    for (const CMidiInDevice& device : m_inputDevices)
        names.push_back(device.GetName());
    return names;
}

// New ids follow the order of the names, and names beyond the device limit are dropped. The input
// mask is left alone, so its bits now refer to the new list.
void CMidiDeviceManager::SetInputDeviceNames(const std::vector<std::string>& names) {
    m_inputDevices.clear();
    for (size_t id = 0; id < names.size() && id < kMaxLibraryDevices; ++id)
        m_inputDevices.emplace_back(int32_t(id), names[id]);
}

// Copies the instrument maps alone; volumes, channel records and the selection of the live devices
// are kept. A device is found by its id plus one, so id -1 goes to position 0 and id 2 to position
// 3, and ids beyond the list are skipped.
void CMidiDeviceManager::SetInstrumentMaps(const std::vector<CMidiOutDevice>& edited) {
    for (const CMidiOutDevice& device : edited) {
        const int64_t position = int64_t(device.GetDeviceId()) + 1;
        if (position < 0 || position >= int64_t(m_outputDevices.size()))
            continue;
        m_outputDevices[size_t(position)].GetInstrumentMaps() = device.GetInstrumentMaps();
    }
}

// The bit number doubles as the position in the output list: a mask of 0x6 gives 1, which is
// device id 0. The result is not compared with the length of the list, so callers check it before
// use.
int32_t CMidiDeviceManager::GetFirstActiveDevice() const {
    if (m_outputMask == 0)
        return -1;
    for (int32_t bit = 0; bit < 32; ++bit) {
        if (m_outputMask >> bit & 1u)
            return bit;
    }
    return -1;
}

void CMidiDeviceManager::SendAllVolumes() const {
    for (const CMidiOutDevice& device : m_outputDevices) {
        if (device.IsActive(m_outputMask))
            device.SendVolume();
    }
}

// The leading colons are needed because this method hides the free function of the same name
// inside the class.
uint32_t CMidiDeviceManager::GetChannelColor(int32_t channel) const {
    return ::GetChannelColor(GetMidiProgramSettings(), channel);
}

// Returns null for an unknown device or a channel outside 0 to 15. Callers then skip the record
// and carry on with the rest of their work.
MidiChannelSettings* CMidiDeviceManager::ChannelRecord(int32_t deviceIndex, int32_t channel) {
    CMidiOutDevice* device = GetOutputDevice(deviceIndex);
    if (!device || channel < 0 || channel > 15)
        return nullptr;
    return &device->GetChannel(channel);
}

bool CMidiDeviceManager::IsRegistered(const CMidiInstrument* instrument) const {
    return instrument && m_registrations.count(instrument) != 0;
}

int32_t CMidiDeviceManager::GetReferenceCount(const CMidiInstrument* instrument) const {
    auto found = m_registrations.find(instrument);
    return found == m_registrations.end() ? 0 : found->second;
}

// The map is ordered by channel, so finding an instrument takes a walk through all entries. One
// hit is enough because OpenChannel and MoveChannel erase the old entry before they add a new one.
MidiChannelMultimap::iterator CMidiDeviceManager::FindUser(const CMidiInstrument* instrument) {
    return std::find_if(m_channelUsers.begin(), m_channelUsers.end(),
                        [instrument](const auto& entry) { return entry.second == instrument; });
}

// Without an instrument the call just marks the channel record as free. Otherwise the instrument
// is placed, its settings are copied to the channel record, and SendSetup comes last, when device,
// channel and record agree. Several instruments may hold the same channel; the record then has the
// values of the last one opened.
bool CMidiDeviceManager::OpenChannel(int32_t deviceIndex, int32_t channel, CMidiInstrument* instrument) {
    if (!instrument) {
        if (MidiChannelSettings* record = ChannelRecord(deviceIndex, channel))
            record->program = MidiChannelSettings::kFree;
        return true;
    }
    // A registered instrument opened again leaves its old channel entry.
    if (auto user = FindUser(instrument); user != m_channelUsers.end())
        m_channelUsers.erase(user);
    instrument->SetDevice(deviceIndex);
    instrument->SetChannel(uint8_t(channel));
    if (MidiChannelSettings* record = ChannelRecord(deviceIndex, channel)) {
        record->program = instrument->GetProgram();
        record->transposition = int8_t(std::clamp(instrument->GetTransposition(), -128, 127));
        record->pan = instrument->GetPan();
        record->volume = instrument->GetVolume();
    }
    // The count starts at 1 again even if the instrument was registered before, so callers that
    // want to add a reference use AddInstrument.
    m_registrations[instrument] = 1;
    m_channelUsers.emplace(MidiChannelKey(deviceIndex, uint8_t(channel)), instrument);
    instrument->SendSetup();
    return true;
}

// The assignment has to come first, because OpenChannel is given the device and channel the
// instruments hold afterwards. Its result is returned, but the channels are opened even when it is
// false.
bool CMidiDeviceManager::OpenAllChannels(CMidi* midi) {
    if (!midi)
        return false;
    const bool assigned = midi->UpdateChannelAssignment();
    if (CMidiInstrumentList* list = midi->GetInstrumentList()) {
        for (int i = 0; i < list->GetCount(); ++i) {
            CMidiInstrument* instrument = list->GetAt(i);
            // Registered instruments are skipped because opening them again would set their count
            // back to 1. Instruments without events take no channel.
            if (instrument->GetEventUseCount() > 0 && !IsRegistered(instrument))
                OpenChannel(instrument->GetDevice(), instrument->GetChannel(), instrument);
        }
    }
    return assigned;
}

// A repeated call only raises the count, so the instrument stays on its channel and needs as many
// RemoveInstrument calls. A locked instrument keeps its own device and channel, while others get
// the first free one of their kind.
bool CMidiDeviceManager::AddInstrument(CMidiInstrument* instrument) {
    if (!instrument)
        return false;
    if (auto found = m_registrations.find(instrument); found != m_registrations.end()) {
        ++found->second;
        return true;
    }
    if (instrument->IsChannelLocked())
        return OpenChannel(instrument->GetDevice(), instrument->GetChannel(), instrument);
    int32_t device = 0;
    int32_t channel = 0;
    // The result can be ignored: when nothing is free the search leaves device 0 and channel 0,
    // and the instrument shares that channel.
    FindFreeChannel(instrument->IsPercussion(), device, channel);
    return OpenChannel(device, channel, instrument);
}

// Only the call that brings the count to 0 gives the channel up: after one AddInstrument and one
// repeat, the first removal changes the count from 2 to 1 and leaves the rest alone.
void CMidiDeviceManager::RemoveInstrument(CMidiInstrument* instrument) {
    auto found = m_registrations.find(instrument);
    if (found == m_registrations.end())
        return;
    if (--found->second > 0)
        return;
    m_registrations.erase(found);
    auto user = FindUser(instrument);
    if (user == m_channelUsers.end())
        return;
    // Copied because erasing the entry makes the iterator invalid, and the key is still needed for
    // the record.
    const MidiChannelKey key = user->first;
    m_channelUsers.erase(user);
    // The record is marked free only after the last user has left, or FindFreeChannel would hand
    // out a channel that another instrument still plays on.
    if (m_channelUsers.count(key) == 0) {
        if (MidiChannelSettings* record = ChannelRecord(key.first, key.second))
            record->program = MidiChannelSettings::kFree;
    }
}

// Drops one reference per instrument, so one that was added more than once stays registered.
void CMidiDeviceManager::RemoveAllInstruments(CMidi* midi) {
    CMidiInstrumentList* list = midi ? midi->GetInstrumentList() : nullptr;
    if (!list)
        return;
    for (int i = 0; i < list->GetCount(); ++i)
        RemoveInstrument(list->GetAt(i));
}

// Instruments on the same channel share one record, so a change made through one of them has to be
// read again by all of them.
void CMidiDeviceManager::ReloadChannel(const CMidiInstrument* instrument) {
    const MidiChannelKey key(instrument->GetDevice(), instrument->GetChannel());
    auto [first, last] = m_channelUsers.equal_range(key);
    for (auto it = first; it != last; ++it)
        it->second->ReadDeviceSettings();
}

// The record is changed first, because ReloadChannel makes the instruments read their settings
// again, and the console is told last. An unregistered instrument changes nothing and gives false.
// A registered one without a record still gives true.
bool CMidiDeviceManager::SetChannelSetting(CMidiInstrument* instrument, int32_t consoleHint,
                                           const std::function<void(MidiChannelSettings&)>& apply) {
    if (!IsRegistered(instrument))
        return false;
    if (MidiChannelSettings* record = ChannelRecord(instrument->GetDevice(), instrument->GetChannel()))
        apply(*record);
    ReloadChannel(instrument);
    UpdatePlaybackConsole(nullptr, consoleHint, nullptr);
    return true;
}

bool CMidiDeviceManager::SetChannelVolume(int32_t volume, CMidiInstrument* instrument) {
    return SetChannelSetting(instrument, kHintChannelVolume, [volume](MidiChannelSettings& record) {
        record.volume = std::clamp(volume, 0, 127);
    });
}

bool CMidiDeviceManager::SetChannelPan(int32_t pan, CMidiInstrument* instrument) {
    return SetChannelSetting(instrument, kHintChannelPan,
                             [pan](MidiChannelSettings& record) { record.pan = std::clamp(pan, 0, 127); });
}

bool CMidiDeviceManager::SetChannelTransposition(int32_t transposition, CMidiInstrument* instrument) {
    return SetChannelSetting(instrument, kHintChannelTransposition,
                             [transposition](MidiChannelSettings& record) {
                                 // Clamping comes before the narrowing cast: 130 becomes 127,
                                 // whereas the cast alone would turn it into -126.
                                 record.transposition = int8_t(std::clamp(transposition, -128, 127));
                             });
}

// A registered instrument gets the program through its channel record. For one that is not
// registered, the whole song is assigned again, since programs decide which melodic instruments
// may share a channel. The console is updated in both cases.
void CMidiDeviceManager::SetChannelProgram(int32_t program, CMidiInstrument* instrument) {
    if (!instrument)
        return;
    if (IsRegistered(instrument)) {
        if (MidiChannelSettings* record = ChannelRecord(instrument->GetDevice(), instrument->GetChannel()))
            record->program = uint8_t(std::clamp(program, 0, 255));
        ReloadChannel(instrument);
    } else if (CMidi* midi = instrument->GetMidi()) {
        AssignChannels(midi);
    }
    UpdatePlaybackConsole(nullptr, kHintChannelProgram, nullptr);
}

// Invalid targets are refused before anything changes. The target channel decides whether the
// instrument becomes percussion. An unregistered instrument only gets new values; a registered one
// also moves its channel entry and sends its setup again.
bool CMidiDeviceManager::MoveChannel(CMidiInstrument* instrument, int32_t deviceIndex, int32_t channel) {
    if (!instrument || deviceIndex < 0 || size_t(deviceIndex) >= m_outputDevices.size() || channel < 0 ||
        channel > 15)
        return false;
    const bool percussion = m_outputDevices[size_t(deviceIndex)].IsPercussionChannel(channel);
    const bool registered = IsRegistered(instrument);
    if (registered) {
        // Packs the device index above the four channel bits, in 11 bits altogether: device 2 and
        // channel 9 give 0x29. The message is sent only if the packed place differs.
        const uint32_t oldCode = (uint32_t(instrument->GetDevice()) << 4 | instrument->GetChannel()) & 0x7FF;
        const uint32_t newCode = (uint32_t(deviceIndex) << 4 | uint32_t(channel)) & 0x7FF;
        if (oldCode != newCode)
            MidiMessage(MakeWord12x12(0x9C, oldCode, newCode), 0);
        // Has to run while the instrument still holds its old device and channel, or notes
        // sounding there would not be the ones addressed.
        instrument->SendAllNotesOff();
        if (auto user = FindUser(instrument); user != m_channelUsers.end())
            m_channelUsers.erase(user);
        m_channelUsers.emplace(MidiChannelKey(deviceIndex, uint8_t(channel)), instrument);
    }
    instrument->SetPercussion(percussion);
    instrument->SetDevice(deviceIndex);
    instrument->SetChannel(uint8_t(channel));
    if (registered)
        instrument->SendSetup();
    return true;
}

// ---- Channel searches

bool CMidiDeviceManager::FindFreeChannel(bool drum, int32_t& deviceIndex, int32_t& channel) const {
    // Devices are tried in list order and channels from 0 up, so low channels of the first active
    // device fill first. A channel counts as free by its record, not by the entries of
    // m_channelUsers.
    for (size_t d = 0; d < m_outputDevices.size(); ++d) {
        const CMidiOutDevice& device = m_outputDevices[d];
        if (!device.IsActive(m_outputMask))
            continue;
        for (int32_t c = 0; c < 16; ++c) {
            if (device.IsPercussionChannel(c) == drum &&
                device.GetChannel(c).program == MidiChannelSettings::kFree) {
                deviceIndex = int32_t(d);
                channel = c;
                return true;
            }
        }
    }
    deviceIndex = 0;
    channel = 0;
    return false;
}

// The negative index starts the search before the first device, where the channel value is not
// used. The empty map means that no channel is reserved.
bool CMidiDeviceManager::FindFirstChannel(bool drum, int32_t& deviceIndex, int32_t& channel) const {
    deviceIndex = -1;
    channel = 15;
    return FindNextUnreservedChannel(deviceIndex, channel, drum, {});
}

// Counts the channels of active devices whether free or in use. Two active devices with percussion
// on channel 9 alone give 30 melodic and 2 percussion channels.
std::pair<int32_t, int32_t> CMidiDeviceManager::CountChannels() const {
    int32_t melodic = 0;
    int32_t percussion = 0;
    for (const CMidiOutDevice& device : m_outputDevices) {
        if (!device.IsActive(m_outputMask))
            continue;
        for (int32_t c = 0; c < 16; ++c)
            ++(device.IsPercussionChannel(c) ? percussion : melodic);
    }
    return {melodic, percussion};
}

// The first channel is tested by itself because the next search starts after the pair it is given
// and would pass over it.
bool CMidiDeviceManager::FindFirstUnreservedChannel(bool drum, const MidiChannelMultimap& fixed,
                                                    int32_t& deviceIndex, int32_t& channel) const {
    if (!FindFirstChannel(drum, deviceIndex, channel))
        return false;
    if (fixed.count(MidiChannelKey(deviceIndex, uint8_t(channel))) == 0)
        return true;
    return FindNextUnreservedChannel(deviceIndex, channel, drum, fixed);
}

// The pair is both the starting point and the result, so repeated calls step through the channels
// of one kind. A failed search sets it to 0 and 0, and another call would then start again at
// device 0, channel 1.
bool CMidiDeviceManager::FindNextUnreservedChannel(int32_t& deviceIndex, int32_t& channel, bool drum,
                                                   const MidiChannelMultimap& fixed) const {
    // The search starts after the given pair; a negative device index starts before the first device.
    size_t d = deviceIndex < 0 ? 0 : size_t(deviceIndex);
    // After channel 15 this gives 16, so the inner loop does nothing and the search moves on to
    // channel 0 of the next device. The outer step resets the channel for skipped devices too.
    int32_t c = deviceIndex < 0 ? 0 : channel + 1;
    for (; d < m_outputDevices.size(); ++d, c = 0) {
        const CMidiOutDevice& device = m_outputDevices[d];
        if (!device.IsActive(m_outputMask))
            continue;
        for (; c < 16; ++c) {
            if (device.IsPercussionChannel(c) == drum &&
                fixed.count(MidiChannelKey(int32_t(d), uint8_t(c))) == 0) {
                deviceIndex = int32_t(d);
                channel = c;
                return true;
            }
        }
    }
    deviceIndex = 0;
    channel = 0;
    return false;
}

// ---- Automatic assignment

namespace {

bool HasEvents(const CMidiInstrument* instrument) {
    return instrument->GetEventUseCount() > 0;
}

bool HasNotes(const CMidiInstrument* instrument) {
    return instrument->GetNoteUseCount() > 0;
}

// Locked instruments are left out because they keep the places gathered by
// CollectFixedAssignments, and instruments without events need no channel.
bool IsEligible(const CMidiInstrument* instrument, bool drum) {
    return instrument->IsPercussion() == drum && !instrument->IsChannelLocked() && HasEvents(instrument);
}

// Changes only the instrument's own values; registering it and filling the channel record are left
// to OpenChannel.
void Assign(CMidiInstrument* instrument, int32_t deviceIndex, int32_t channel) {
    instrument->SetDevice(deviceIndex);
    instrument->SetChannel(uint8_t(channel));
}

std::vector<CMidiInstrument*> ListOf(CMidi* midi) {
    std::vector<CMidiInstrument*> instruments;
    CMidiInstrumentList* list = midi ? midi->GetInstrumentList() : nullptr;
    if (!list)
        return instruments;
    for (int i = 0; i < list->GetCount(); ++i)
        instruments.push_back(list->GetAt(i));
    return instruments;
}

} // namespace

// Finds the channels that locked instruments occupy, which the searches then avoid. This also
// changes instruments: a locked one with an unusable device or channel is moved to a usable place
// first. Two locked instruments on the same channel both appear in the result.
MidiChannelMultimap CMidiDeviceManager::CollectFixedAssignments(CMidi* midi, bool drum) {
    MidiChannelMultimap fixed;
    for (CMidiInstrument* instrument : ListOf(midi)) {
        if (!HasEvents(instrument) || !instrument->IsChannelLocked() || instrument->IsPercussion() != drum)
            continue;
        // A device that is gone (beyond the list) or inactive is replaced by the first active one.
        const int32_t device = instrument->GetDevice();
        if (device < 0 || size_t(device) >= m_outputDevices.size() ||
            !m_outputDevices[size_t(device)].IsActive(m_outputMask))
            instrument->SetDevice(std::max(GetFirstActiveDevice(), 0));
        // An out-of-range channel is replaced by the first one of the right kind on the device. If
        // the device has none, drums get channel 9 and the others channel 0.
        if (instrument->GetChannel() > 15) {
            int32_t channel = drum ? 9 : 0;
            if (const CMidiOutDevice* target = GetOutputDevice(instrument->GetDevice())) {
                for (int32_t c = 0; c < 16; ++c) {
                    if (target->IsPercussionChannel(c) == drum) {
                        channel = c;
                        break;
                    }
                }
            }
            instrument->SetChannel(uint8_t(channel));
        }
        // The key is read back from the instrument so that it includes the corrections made above.
        fixed.emplace(MidiChannelKey(instrument->GetDevice(), instrument->GetChannel()), instrument);
    }
    return fixed;
}

// Melodic instruments and drums are handled separately, each in the least shared way that fits.
// With 15 melodic channels, 14 instruments with events get one each. With 18, of which 10 have
// notes, 10 + 1 = 11 channels are enough. With 17 of the 18 having notes, 18 would be needed, so
// AssignSharedMelodic groups them. The result is true only if both kinds succeed.
bool CMidiDeviceManager::AssignChannels(CMidi* midi) {
    const std::vector<CMidiInstrument*> list = ListOf(midi);
    if (!midi || !midi->GetInstrumentList())
        return false;
    const auto [melodicChannels, drumChannels] = CountChannels();
    int32_t melodicEvents = 0, melodicNotes = 0, drumEvents = 0, drumNotes = 0;
    for (const CMidiInstrument* instrument : list) {
        const bool drum = instrument->IsPercussion();
        if (HasEvents(instrument))
            ++(drum ? drumEvents : melodicEvents);
        if (HasNotes(instrument))
            ++(drum ? drumNotes : melodicNotes);
    }
    // One more channel, shared by the instruments with events but without notes.
    if (melodicNotes < melodicEvents)
        ++melodicNotes;
    if (drumNotes < drumEvents)
        ++drumNotes;

    // One channel each, or one each for the sounding instruments and one shared by the others.
    auto oneEach = [&](bool drum, bool soundingOnly) {
        // Collected before the first search, because it may move locked instruments and the
        // channels they end up on must not be handed out.
        const MidiChannelMultimap fixed = CollectFixedAssignments(midi, drum);
        int32_t device = 0;
        int32_t channel = 0;
        bool found = FindFirstUnreservedChannel(drum, fixed, device, channel);
        for (CMidiInstrument* instrument : list) {
            if (!IsEligible(instrument, drum) || (soundingOnly && !HasNotes(instrument)))
                continue;
            Assign(instrument, found ? device : 0, found ? channel : 0);
            // The search runs one step ahead, so after the loop the pair names the next unused
            // channel, and that is the one the instruments without notes share below.
            if (found)
                found = FindNextUnreservedChannel(device, channel, drum, fixed);
        }
        if (!soundingOnly)
            return;
        for (CMidiInstrument* instrument : list) {
            if (IsEligible(instrument, drum) && !HasNotes(instrument))
                Assign(instrument, found ? device : 0, found ? channel : 0);
        }
    };

    bool melodicDone = true;
    if (melodicEvents <= melodicChannels)
        oneEach(false, false);
    else if (melodicNotes <= melodicChannels)
        oneEach(false, true);
    else
        melodicDone = AssignSharedMelodic(midi, list);

    bool drumsDone = true;
    if (drumEvents <= drumChannels)
        oneEach(true, false);
    else if (drumNotes <= drumChannels)
        oneEach(true, true);
    else
        drumsDone = AssignSharedDrums(midi, list);
    return melodicDone && drumsDone;
}

// Tries up to four ways to group the sounding instruments, from fine to coarse, and gives one
// channel to a group. The first grouping that fits the available channels wins. Instruments in one
// group play on the same channel, so the finer keys are preferred.
bool CMidiDeviceManager::AssignSharedMelodic(CMidi* midi, const std::vector<CMidiInstrument*>& list) {
    const MidiChannelMultimap fixed = CollectFixedAssignments(midi, false);
    const int64_t available = int64_t(CountChannels().first) - int64_t(fixed.size());
    const bool linked = midi->GetScore() != nullptr;

    using Key = std::pair<int64_t, int64_t>;
    // Without a regular staff the negated program serves as the number, so program 40 gives -40
    // and such instruments are still told apart by program.
    auto staffNumber = [](const CMidiInstrument* instrument) -> int64_t {
        const CStaff* staff = instrument->GetStaffLink();
        const int index = staff ? staff->GetRegularIndex() : -1;
        return index == -1 ? -int64_t(instrument->GetProgram()) : int64_t(index);
    };
    // The order matters: staff and program, staff alone, program and transposition, program alone.
    // Three instruments with program 40 and transpositions 0, 0 and 12 form two groups by the
    // third key and one by the last.
    const std::vector<std::function<Key(const CMidiInstrument*)>> choices = {
        [&](const CMidiInstrument* i) { return Key(staffNumber(i), i->GetProgram()); },
        [&](const CMidiInstrument* i) { return Key(staffNumber(i), 0); },
        [](const CMidiInstrument* i) { return Key(i->GetProgram(), i->GetTransposition()); },
        [](const CMidiInstrument* i) { return Key(i->GetProgram(), 0); },
    };

    bool result = true;
    // Sorted by key, so members of a group stand next to each other, which the assignment loop
    // below relies on.
    std::multimap<Key, CMidiInstrument*> groups;
    // Without a linked score there are no staves to go by, so the search starts with the third
    // key.
    for (size_t choice = linked ? 0 : 2; choice < choices.size(); ++choice) {
        groups.clear();
        std::set<Key> distinct;
        for (CMidiInstrument* instrument : list) {
            if (IsEligible(instrument, false) && HasNotes(instrument)) {
                const Key key = choices[choice](instrument);
                groups.emplace(key, instrument);
                distinct.insert(key);
            }
        }
        // If even the last key gives too many groups, the groups stay filled with that coarsest
        // choice. They are still assigned as far as the channels go, and the method returns false.
        if (int64_t(distinct.size()) <= available)
            break;
        if (choice + 1 == choices.size())
            result = false;
    }

    int32_t device = 0;
    int32_t channel = 0;
    bool found = FindFirstUnreservedChannel(false, fixed, device, channel);
    if (!found && !groups.empty())
        result = false;
    // When the channels run out the loop ends, and the remaining groups keep the device and
    // channel they had.
    for (auto it = groups.begin(); found && it != groups.end(); ++it) {
        Assign(it->second, device, channel);
        auto next = std::next(it);
        // A new channel is taken only where the key changes: keys A, A, B put both A instruments
        // on the first channel and B on the second.
        if (next != groups.end() && next->first != it->first) {
            found = FindNextUnreservedChannel(device, channel, false, fixed);
            if (!found)
                result = false;
        }
    }
    // The instruments with events but without notes share the channel after the last group.
    FindNextUnreservedChannel(device, channel, false, fixed);
    for (CMidiInstrument* instrument : list) {
        if (IsEligible(instrument, false) && !HasNotes(instrument))
            Assign(instrument, device, channel);
    }
    return result;
}

// All unlocked drums with events go to a single channel. If a locked drum exists, they join the
// first reserved channel in map order, otherwise the first percussion channel. With neither, the
// method returns false and moves none of the unlocked drums.
bool CMidiDeviceManager::AssignSharedDrums(CMidi* midi, const std::vector<CMidiInstrument*>& list) {
    const MidiChannelMultimap fixed = CollectFixedAssignments(midi, true);
    int32_t device = 0;
    int32_t channel = 0;
    if (!fixed.empty()) {
        device = fixed.begin()->first.first;
        channel = fixed.begin()->first.second;
    } else if (!FindFirstPercussionChannel(device, channel)) {
        return false;
    }
    for (CMidiInstrument* instrument : list) {
        if (IsEligible(instrument, true))
            Assign(instrument, device, channel);
    }
    return true;
}

// ---- Dialogs

bool CMidiDeviceManager::EditDevices(QWidget* parent) {
    // The dialog works on copies and changes the choice in place, so cancelling leaves the manager
    // as it was. A missing dialog, a cancelled one and an echo that fails to stop or start all
    // give false.
    SMidiDeviceUi& ui = GetMidiDeviceUi();
    if (!ui.runDeviceDialog)
        return false;
    const IPropertiesOwner* settings = GetMidiProgramSettings();
    SMidiDeviceChoice choice;
    choice.outputs = m_outputDevices;
    choice.outputMask = m_outputMask;
    choice.inputs = m_inputDevices;
    choice.inputMask = m_inputMask;
    choice.modWheelForVelocity = settings && settings->GetSettingBool(kSettingModWheelForVelocity);
    if (!ui.runDeviceDialog(choice, parent))
        return false;
    if (ui.recomputeScoreTimes)
        ui.recomputeScoreTimes();
    m_inputDevices = choice.inputs;
    m_outputDevices = choice.outputs;
    // Echo runs on the chosen devices: it stops before they change and starts again on the new ones.
    if (!StopEcho())
        return false;
    SetInstrumentMaps(choice.outputs);
    // An empty choice selects the default device, so there is still an output to enable sound on.
    m_outputMask = choice.outputMask != 0 ? choice.outputMask : DeviceMaskBit(-1);
    EnableSound(m_outputMask);
    m_inputMask = choice.inputMask;
    // By now the new devices and masks are in place, so false from here does not mean that the old
    // selection came back.
    if (settings && settings->GetSettingBool(kSettingMidiEcho) && !StartEcho(m_inputMask, m_outputMask))
        return false;
    if (ui.reopenConsole)
        ui.reopenConsole();
    return true;
}

bool CMidiDeviceManager::EditInstrumentSettings(QWidget* parent) {
    SMidiDeviceUi& ui = GetMidiDeviceUi();
    if (!ui.runInstrumentSettings)
        return false;
    // The dialog edits a copy, so cancelling drops the changes. On success only the instrument
    // maps are taken over from it.
    std::vector<CMidiOutDevice> records = m_outputDevices;
    if (!ui.runInstrumentSettings(records, m_outputMask, parent))
        return false;
    SetInstrumentMaps(records);
    return true;
}

// ---- Colours

namespace {

// The colour preference id, or the default when the store does not hold it.
uint32_t ReadColor(const IPropertiesOwner* settings, int32_t id, uint32_t fallback) {
    const CPropertySet* preferences = settings ? settings->GetPreferenceSet() : nullptr;
    // Looking for the item itself tells a stored colour of 0, which is a valid value, from one
    // that is not set.
    if (!preferences || !preferences->FindItemOfKind<CPropertyItem_dword>(id, '2'))
        return fallback;
    return settings->GetPreferenceDword(id);
}

} // namespace

uint32_t GetChannelColor(const IPropertiesOwner* programSettings, int32_t channel) {
    // The remainder of a negative number is negative in C++, so 16 is added and the remainder
    // taken again: -1 gives 15 and 17 gives 1.
    const int32_t index = ((channel % 16) + 16) % 16;
    return ReadColor(programSettings, kSettingFirstChannelColor + index, DefaultChannelColor(index));
}

uint32_t GetVoiceColor(const IPropertiesOwner* programSettings, int32_t voice) {
    // Voices outside 0 to 3 use the nearest valid one, so voice 7 gets the colour of voice 3. The
    // fallback is looked up by the same id.
    const int32_t id = ScoreColourSetting::FirstVoice + std::clamp(voice, 0, 3);
    return ReadColor(programSettings, id, ScoreColourDefault(id));
}

// ---- The process-wide instance

namespace {
std::unique_ptr<CMidiDeviceManager>& OwnedInstance() {
    static std::unique_ptr<CMidiDeviceManager> instance;
    return instance;
}
} // namespace

// Builds a manager on first use, and its constructor sets g_manager. A manager that was
// constructed elsewhere is returned as it is, without being owned here.
CMidiDeviceManager* GetMidiDeviceManager() {
    if (!g_manager) {
        // An owned manager can still exist while g_manager is null, if another one took over the
        // pointer and was then destroyed. It is deleted before the new one sets up its devices.
        OwnedInstance().reset();
        OwnedInstance() = std::make_unique<CMidiDeviceManager>();
    }
    return g_manager;
}

CMidiDeviceManager* GetMidiDeviceManagerIfAny() {
    return g_manager;
}

// Pointers obtained earlier become invalid. The destructor clears g_manager if it refers to the
// owned object, so the next GetMidiDeviceManager call builds a new one. A manager constructed
// elsewhere is not touched.
void DeleteMidiDeviceManager() {
    OwnedInstance().reset();
}

#include "midi/playback/MidiDeviceManager.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "score/layout/PainterSettings.h"
#include "score/model/ProgramSettings.h"
#include "score/model/PropertiesOwner.h"

uint32_t DeviceMaskBit(int32_t deviceId) {
    if (deviceId < 0)
        return 1u;
    return 1u << ((int64_t(deviceId) + 1) % 32);
}

bool IsDeviceInMask(int32_t deviceId, uint32_t mask) {
    return (mask & DeviceMaskBit(deviceId)) != 0;
}

CMidiOutDevice::CMidiOutDevice(int32_t deviceId, std::string name)
    : m_deviceId(deviceId), m_name(std::move(name)), m_instrumentMaps(1) {}

CMidiDeviceManager::CMidiDeviceManager() = default;
CMidiDeviceManager::~CMidiDeviceManager() = default;

void CMidiDeviceManager::SetOutputDevices(std::vector<CMidiOutDevice> devices, uint32_t mask) {
    m_outputDevices = std::move(devices);
    m_outputMask = mask;
}

void CMidiDeviceManager::SetInstrumentMaps(const std::vector<CMidiOutDevice>& edited) {
    for (const CMidiOutDevice& device : edited) {
        const int64_t position = int64_t(device.GetDeviceId()) + 1;
        if (position < 0 || position >= int64_t(m_outputDevices.size()))
            continue;
        m_outputDevices[size_t(position)].GetInstrumentMaps() = device.GetInstrumentMaps();
    }
}

namespace {

// The colour preference id, or the default when the store does not hold it.
uint32_t ReadColor(const IPropertiesOwner* settings, int32_t id, uint32_t fallback) {
    const CPropertySet* preferences = settings ? settings->GetPreferenceSet() : nullptr;
    if (!preferences || !preferences->FindItemOfKind<CPropertyItem_dword>(id, '2'))
        return fallback;
    return settings->GetPreferenceDword(id);
}

} // namespace

uint32_t GetChannelColor(const IPropertiesOwner* programSettings, int32_t channel) {
    const int32_t index = ((channel % 16) + 16) % 16;
    return ReadColor(programSettings, kSettingFirstChannelColor + index, DefaultChannelColor(index));
}

uint32_t GetVoiceColor(const IPropertiesOwner* programSettings, int32_t voice) {
    const int32_t id = ScoreColourSetting::FirstVoice + std::clamp(voice, 0, 3);
    return ReadColor(programSettings, id, ScoreColourDefault(id));
}

namespace {
std::unique_ptr<CMidiDeviceManager>& ManagerInstance() {
    static std::unique_ptr<CMidiDeviceManager> instance;
    return instance;
}
} // namespace

CMidiDeviceManager* GetMidiDeviceManager() {
    auto& instance = ManagerInstance();
    if (!instance)
        instance = std::make_unique<CMidiDeviceManager>();
    return instance.get();
}

void DeleteMidiDeviceManager() {
    ManagerInstance().reset();
}

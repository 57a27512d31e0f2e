#include "midi/playback/MidiDeviceManager.h"

#include <memory>
#include <utility>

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

#include "midi/playback/engine/EngineDevices.h"

namespace {

// The machine's device list. The ALSA ports and the built-in synthesizer are not built yet: today it answers
// no outputs and no inputs.
class CSystemDeviceProvider final : public IEngineDeviceProvider {
public:
    std::vector<std::unique_ptr<IEngineOutput>> CreateOutputs() override { return {}; }
    std::vector<std::unique_ptr<IEngineInput>> CreateInputs() override { return {}; }
};

} // namespace

std::unique_ptr<IEngineDeviceProvider> CreateSystemDeviceProvider() {
    return std::make_unique<CSystemDeviceProvider>();
}

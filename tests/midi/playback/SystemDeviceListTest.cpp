#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "midi/playback/MidiDeviceManager.h"
#include "midi/playback/TimerLibrary.h"
#include "midi/playback/engine/EngineClock.h"
#include "midi/playback/engine/SystemDevices.h"
#include "midi/playback/engine/TimerEngine.h"
#include "platform/PumpMessageTarget.h"

namespace {

// The real engine on the machine's own devices: on a machine without an ALSA sequencer (CI) the device lists
// are the MIDI Mapper and the built-in synthesizer, no input, and nothing throws on the way.
TEST(SystemDeviceList, WithoutSequencerTheMapperAndTheBuiltInSynthesizer) {
    if (SystemHasAlsaOutputPort()) {
        GTEST_SKIP() << "this machine has an ALSA sequencer";
    }
    SetTimerEngineClock(std::make_shared<CVirtualEngineClock>());
    CPumpMessageTarget window;
    ASSERT_TRUE(LoadTimerLibrary(&window));

    std::vector<std::string> outputs;
    for (const CMidiOutDevice& device : EnumerateMidiOutDevices()) {
        outputs.push_back(device.GetName());
    }
    EXPECT_EQ(outputs, (std::vector<std::string>{kMidiMapperName, "Built-in Synthesizer"}));
    EXPECT_TRUE(EnumerateMidiInDevices().empty());

    FreeTimerLibrary();
    SetTimerEngineClock(nullptr);
}

} // namespace

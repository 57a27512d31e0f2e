#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "midi/playback/engine/EngineDevices.h"

class IEngineClock;

// Devices for tests and measurements: outputs that keep every short message with the clock's time, and
// inputs into which a test injects messages. One shared log serves the provider's devices after the engine
// has taken them over.
class CCaptureLog {
public:
    struct SSent {
        int64_t timeUs = 0;
        size_t output = 0; // the provider's output index
        uint32_t message = 0;
    };

    explicit CCaptureLog(std::shared_ptr<IEngineClock> clock) : m_clock(std::move(clock)) {}

    std::vector<SSent> GetSent() const;
    // Only the messages of one output.
    std::vector<SSent> GetSentTo(size_t output) const;
    void ClearSent();
    // How many times each output was reset, opened and closed.
    size_t GetResetCount(size_t output) const;
    bool IsOutputOpen(size_t output) const;

    // Delivers a message from input `input`, as the device would on its own thread; false while it is closed.
    bool Inject(size_t input, uint32_t message);

    // Used by the devices.
    void Record(size_t output, uint32_t message);
    void NoteReset(size_t output);
    void NoteOpen(size_t output, bool open);
    void SetInputCallback(size_t input, std::function<void(uint32_t)> callback);

private:
    std::shared_ptr<IEngineClock> m_clock;
    mutable std::mutex m_mutex;
    std::vector<SSent> m_sent;
    std::vector<size_t> m_resets;
    std::vector<bool> m_open;
    std::vector<std::function<void(uint32_t)>> m_inputs;
};

class CCaptureDeviceProvider final : public IEngineDeviceProvider {
public:
    struct SOutputSpec {
        std::string name;
        uint16_t technology = 1;
    };

    CCaptureDeviceProvider(std::shared_ptr<CCaptureLog> log, std::vector<SOutputSpec> outputs,
                           std::vector<std::string> inputs = {});

    std::vector<std::unique_ptr<IEngineOutput>> CreateOutputs() override;
    std::vector<std::unique_ptr<IEngineInput>> CreateInputs() override;

private:
    std::shared_ptr<CCaptureLog> m_log;
    std::vector<SOutputSpec> m_outputs;
    std::vector<std::string> m_inputs;
};

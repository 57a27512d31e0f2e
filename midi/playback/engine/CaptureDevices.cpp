/*
 * Provides MIDI devices without hardware: outputs note what the engine sends them in a
 * CCaptureLog, and inputs deliver messages passed to the log's Inject. The provider creates the
 * devices and hands each one the shared log and its position in the list, which is the key for
 * everything the log keeps about it. The log's lists are guarded by one mutex, so sending and
 * inspecting may happen on different threads.
 */
#include "midi/playback/engine/CaptureDevices.h"

#include "midi/playback/engine/EngineClock.h"

namespace {

class CCaptureOutput final : public IEngineOutput {
public:
    CCaptureOutput(std::shared_ptr<CCaptureLog> log, size_t index, std::string name, uint16_t technology)
        : m_log(std::move(log)), m_index(index), m_name(std::move(name)), m_technology(technology) {}

    const std::string& GetName() const override { return m_name; }
    uint16_t GetTechnology() const override { return m_technology; }
    bool Open() override {
        m_open = true;
        m_log->NoteOpen(m_index, true);
        return true;
    }
    void Close() override {
        m_open = false;
        m_log->NoteOpen(m_index, false);
    }
    bool IsOpen() const override { return m_open; }
    // Recorded whether or not the output is open, so the log also shows messages sent before Open
    // or after Close.
    void SendShort(uint32_t message) override { m_log->Record(m_index, message); }
    void Reset() override { m_log->NoteReset(m_index); }

private:
    std::shared_ptr<CCaptureLog> m_log;
    size_t m_index = 0;
    std::string m_name;
    uint16_t m_technology = 1;
    bool m_open = false;
};

class CCaptureInput final : public IEngineInput {
public:
    CCaptureInput(std::shared_ptr<CCaptureLog> log, size_t index, std::string name)
        : m_log(std::move(log)), m_index(index), m_name(std::move(name)) {}
    // The log is shared and can outlive this input; clearing the callback keeps Inject from
    // calling into an owner that may be gone.
    ~CCaptureInput() override { Close(); }

    const std::string& GetName() const override { return m_name; }
    bool Open(std::function<void(uint32_t message)> onMessage) override {
        m_log->SetInputCallback(m_index, std::move(onMessage));
        return true;
    }
    void Close() override { m_log->SetInputCallback(m_index, nullptr); }

private:
    std::shared_ptr<CCaptureLog> m_log;
    size_t m_index = 0;
    std::string m_name;
};

} // namespace

// Answers a copy, so the caller can walk it while further messages are recorded.
std::vector<CCaptureLog::SSent> CCaptureLog::GetSent() const {
    std::lock_guard lock(m_mutex);
    return m_sent;
}

std::vector<CCaptureLog::SSent> CCaptureLog::GetSentTo(size_t output) const {
    std::lock_guard lock(m_mutex);
    std::vector<SSent> sent;
    for (const SSent& entry : m_sent) {
        if (entry.output == output) {
            sent.push_back(entry);
        }
    }
    return sent;
}

void CCaptureLog::ClearSent() {
    std::lock_guard lock(m_mutex);
    m_sent.clear();
}

size_t CCaptureLog::GetResetCount(size_t output) const {
    std::lock_guard lock(m_mutex);
    // An output that was never reset may lie beyond the end of the list and counts as 0.
    return output < m_resets.size() ? m_resets[output] : 0;
}

bool CCaptureLog::IsOutputOpen(size_t output) const {
    std::lock_guard lock(m_mutex);
    return output < m_open.size() && m_open[output];
}

// Acts as if the message had arrived at the input; false means the input is unknown or closed.
bool CCaptureLog::Inject(size_t input, uint32_t message) {
    std::function<void(uint32_t)> callback;
    {
        // Only the copy is made under the lock. The callback may lead back into the log, for
        // instance to Record, and locking this mutex twice on one thread would deadlock.
        std::lock_guard lock(m_mutex);
        if (input < m_inputs.size()) {
            callback = m_inputs[input];
        }
    }
    if (!callback) {
        return false;
    }
    callback(message);
    return true;
}

void CCaptureLog::Record(size_t output, uint32_t message) {
    // Without a clock each entry gets time 0, and only the order in the list tells them apart.
    const int64_t now = m_clock ? m_clock->Now() : 0;
    std::lock_guard lock(m_mutex);
    m_sent.push_back({now, output, message});
}

void CCaptureLog::NoteReset(size_t output) {
    std::lock_guard lock(m_mutex);
    // Grows on demand: a first reset of output 2 makes the list three long, with counts 0, 0 and
    // 1.
    if (m_resets.size() <= output) {
        m_resets.resize(output + 1);
    }
    ++m_resets[output];
}

void CCaptureLog::NoteOpen(size_t output, bool open) {
    std::lock_guard lock(m_mutex);
    if (m_open.size() <= output) {
        m_open.resize(output + 1);
    }
    m_open[output] = open;
}

void CCaptureLog::SetInputCallback(size_t input, std::function<void(uint32_t)> callback) {
    std::lock_guard lock(m_mutex);
    // Slots added below this input hold empty functions, which Inject treats as closed. Closing an
    // input stores an empty function in the same way.
    if (m_inputs.size() <= input) {
        m_inputs.resize(input + 1);
    }
    m_inputs[input] = std::move(callback);
}

CCaptureDeviceProvider::CCaptureDeviceProvider(std::shared_ptr<CCaptureLog> log,
                                               std::vector<SOutputSpec> outputs,
                                               std::vector<std::string> inputs)
    : m_log(std::move(log)), m_outputs(std::move(outputs)), m_inputs(std::move(inputs)) {}

// Each call builds new devices with the same indices, so devices from two calls would share their
// log entries.
std::vector<std::unique_ptr<IEngineOutput>> CCaptureDeviceProvider::CreateOutputs() {
    std::vector<std::unique_ptr<IEngineOutput>> outputs;
    for (size_t i = 0; i < m_outputs.size(); ++i) {
        outputs.push_back(
            std::make_unique<CCaptureOutput>(m_log, i, m_outputs[i].name, m_outputs[i].technology));
    }
    return outputs;
}

std::vector<std::unique_ptr<IEngineInput>> CCaptureDeviceProvider::CreateInputs() {
    std::vector<std::unique_ptr<IEngineInput>> inputs;
    for (size_t i = 0; i < m_inputs.size(); ++i) {
        inputs.push_back(std::make_unique<CCaptureInput>(m_log, i, m_inputs[i]));
    }
    return inputs;
}

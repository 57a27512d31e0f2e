#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "midi/playback/sampler/WaveDevice.h"

// A wave sink that keeps the buffers written to it and reports them done only when the test says so, so
// that no completion runs inside the device's own calls.
class CHeldSink final : public IWaveSink {
public:
    struct SShared {
        std::mutex mutex;
        std::vector<SWaveHeader*> held;
        std::function<void(SWaveHeader*)> onDone;
        size_t written = 0;
    };
    explicit CHeldSink(std::shared_ptr<SShared> shared) : m_shared(std::move(shared)) {}
    bool Open(const SWaveFormat&, std::function<void(SWaveHeader*)> onDone) override {
        std::lock_guard lock(m_shared->mutex);
        m_shared->onDone = std::move(onDone);
        return true;
    }
    bool Write(SWaveHeader* header) override {
        std::lock_guard lock(m_shared->mutex);
        m_shared->held.push_back(header);
        ++m_shared->written;
        return true;
    }
    bool Reset() override {
        Flush(*m_shared);
        return true;
    }
    void Close() override {}
    std::string GetName() const override { return "Held"; }

    static void Flush(SShared& shared) {
        std::vector<SWaveHeader*> held;
        std::function<void(SWaveHeader*)> onDone;
        {
            std::lock_guard lock(shared.mutex);
            held.swap(shared.held);
            onDone = shared.onDone;
        }
        for (SWaveHeader* header : held) {
            if (onDone) {
                onDone(header);
            }
        }
    }

private:
    std::shared_ptr<SShared> m_shared;
};

#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The event engine's view of the machine's MIDI devices. The engine reports its outputs in the order a
// provider gives them (ALSA sequencer ports, then the built-in synthesizer, then the custom output of the
// registered callbacks) and plays the MIDI Mapper on the first ALSA port, else on the built-in synthesizer.

// One output: short messages without the device byte (status in bits 0-7, data in 8-15 and 16-23).
class IEngineOutput {
public:
    virtual ~IEngineOutput() = default;
    virtual const std::string& GetName() const = 0;
    // 7 software synthesizer, 1 port (what the device's capabilities report as its technology).
    virtual uint16_t GetTechnology() const = 0;
    // True when the output can play; opening an open output answers true.
    virtual bool Open() = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // Called on the engine's play thread; never blocks for long.
    virtual void SendShort(uint32_t message) = 0;
    // Note-offs and all-notes-off on every channel.
    virtual void Reset() = 0;
    // The built-in synthesizer: whether its audio reaches a device (false: a null sink keeps time silently).
    virtual bool HasAudioDevice() const { return true; }
};

// One input: delivers incoming short messages (any thread) while open.
class IEngineInput {
public:
    virtual ~IEngineInput() = default;
    virtual const std::string& GetName() const = 0;
    virtual bool Open(std::function<void(uint32_t message)> onMessage) = 0;
    virtual void Close() = 0;
};

class IEngineDeviceProvider {
public:
    virtual ~IEngineDeviceProvider() = default;
    virtual std::vector<std::unique_ptr<IEngineOutput>> CreateOutputs() = 0;
    virtual std::vector<std::unique_ptr<IEngineInput>> CreateInputs() = 0;
};

// The machine's devices: ALSA sequencer ports through RtMidi and the built-in FluidSynth synthesizer.
std::unique_ptr<IEngineDeviceProvider> CreateSystemDeviceProvider();

#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class CMessageTarget;

// The program's only way to the event engine (midi/playback/engine): one table of entry points bound by
// name when the engine is loaded, one thin wrapper per entry point that does nothing while its entry point is
// missing, and the builders of the 32-bit command words that go through MidiMessage.

// Messages the engine posts to the controller's window.
constexpr uint32_t WM_USER = 0x0400;
constexpr uint32_t WM_PERIOD = WM_USER + 0x106;     // lParam: time in ticks
constexpr uint32_t WM_TAKENEVENT = WM_USER + 0x107; // wParam: time; lParam: cookie of the last record played
constexpr uint32_t WM_PLAYEND = WM_USER + 0x108;    // the play buffer ran out
constexpr uint32_t WM_INPUTEVENT = WM_USER + 0x109; // input waits in the record buffer

// A circular buffer of the engine (0 = none).
using TimerBuffer = uintptr_t;

// One record of a circular buffer. A play record: the time in ticks, the command word, the word that undoes
// it when played backwards (0 = none) and two cookies the feeder gets back. A record taken from the record
// buffer holds the time and the incoming message (status in the low byte, input-device index in the top
// byte).
struct STimerRecord {
    uint32_t time = 0;
    uint32_t word = 0;
    uint32_t reverse = 0;
    uint32_t cookie = 0;
    uint32_t cookie2 = 0;
};

// What MidiOutGetDevCapsA reports of an output device.
struct SMidiOutCaps {
    uint16_t manufacturerId = 0;
    uint16_t productId = 0;
    uint32_t driverVersion = 0;
    char name[128] = {};
    uint16_t technology = 0; // 1 port, 2 synthesizer, 7 software synthesizer, 5 the mapper
    uint16_t voices = 0;
    uint16_t notes = 0;
    uint16_t channelMask = 0xFFFF;
    uint32_t support = 0;
};

// The MIDI-out callbacks through which another part of the program (the sampled-sound player) becomes an
// output device of the engine. Each answers 0 on success, else an error number (8: not supported).
using CustomMidiOutHandle = uintptr_t;
using CustomMidiOutGetNumDevsProc = uint32_t (*)();
using CustomMidiOutGetDevCapsAProc = uint32_t (*)(uint32_t deviceId, SMidiOutCaps* caps, uint32_t size);
using CustomMidiOutOpenProc = uint32_t (*)(CustomMidiOutHandle* handle, uint32_t deviceId);
using CustomMidiOutCloseProc = uint32_t (*)(CustomMidiOutHandle handle);
using CustomMidiOutResetProc = uint32_t (*)(CustomMidiOutHandle handle);
using CustomMidiOutShortMsgProc = uint32_t (*)(CustomMidiOutHandle handle, uint32_t message);
using CustomMidiOutVolumeProc = uint32_t (*)(CustomMidiOutHandle handle, uint32_t* volume);

// The name by which the program loads its engine.
constexpr std::string_view kTimerLibraryName = "quillora-engine";

// One entry point of the engine as found by name; the binding casts it back to the entry point's own type.
using TimerExport = void (*)();
// Answers the engine's entry points by name (null: the engine has no such entry point).
using TimerExportLookup = std::function<TimerExport(std::string_view name)>;
// Opens the engine of the given name: its lookup, or an empty function when it cannot be loaded.
using TimerLibraryLoader = std::function<TimerExportLookup(std::string_view libraryName)>;
// Replaces how the engine is opened (tests); an empty loader restores the built-in engine.
void SetTimerLibraryLoader(TimerLibraryLoader loader);
// A loader of the built-in engine without the named entry points (tests of a partial engine).
TimerLibraryLoader MakeTimerLibraryLoaderWithout(std::vector<std::string> removedNames);

// The MIDI-out callbacks of the custom output (the sampled-sound player), registered with the engine when it
// is loaded. Volumes are not supported: the engine gets a callback that answers 8 for both.
struct SCustomMidiOutHooks {
    CustomMidiOutGetNumDevsProc getNumDevs = nullptr;
    CustomMidiOutGetDevCapsAProc getDevCaps = nullptr;
    CustomMidiOutOpenProc open = nullptr;
    CustomMidiOutCloseProc close = nullptr;
    CustomMidiOutResetProc reset = nullptr;
    CustomMidiOutShortMsgProc shortMsg = nullptr;
};
// Set before LoadTimerLibrary; the hooks of a loaded engine stay as they were registered.
void SetCustomMidiOutHooks(const SCustomMidiOutHooks& hooks);

// Loads and binds the engine for the controller's window; on failure shows message 44178 once and answers
// false, and every wrapper below stays inert.
bool LoadTimerLibrary(CMessageTarget* window);
// Program exit: BeforeFreeDll, then the engine is unloaded.
void FreeTimerLibrary();
bool IsTimerLibraryLoaded();

// The wrappers. Each calls its entry point when bound and answers its result; unbound, each answers 0, except
// IsBufFull (1: full) and StartEcho/StopEcho (false).
uint32_t SetTimerData(uint32_t run, uint32_t systemLengthMs, uint32_t beatLengthMs, int32_t minusOne,
                      int32_t startTime, CMessageTarget* window, TimerBuffer playBuffer, uint32_t flags,
                      uint32_t outputMask);
uint32_t StartTimer(uint32_t run, uint32_t systemLengthMs, uint32_t beatLengthMs, int32_t minusOne,
                    int32_t startTime, CMessageTarget* window, TimerBuffer playBuffer, uint32_t flags,
                    uint32_t outputMask);
uint32_t StartRecord(uint32_t run, CMessageTarget* window, TimerBuffer playBuffer, TimerBuffer recordBuffer,
                     int32_t start, int32_t end, uint32_t synchroStart, uint32_t inputMask);
uint32_t GoToTime(int32_t time, CMessageTarget* window, TimerBuffer playBuffer, uint32_t zero);
uint32_t MidiOutGetDevCapsA(uint32_t deviceId, SMidiOutCaps* caps, uint32_t size);
uint32_t MidiMessage(uint32_t word, uint32_t second);
uint32_t GetEvent(TimerBuffer buffer, STimerRecord* record);
uint32_t PutEvent(TimerBuffer buffer, const STimerRecord* record);
uint32_t CBufSetDir(TimerBuffer buffer, int32_t direction);
uint32_t SetPending_WM_PERIOD(TimerBuffer buffer, uint32_t pending);
uint32_t SetPending_WM_TAKENEVENT(TimerBuffer buffer, uint32_t pending);
uint32_t SetPending_WM_INPUTEVENT(TimerBuffer buffer, uint32_t pending);
uint32_t EnableSound(uint32_t outputMask);
TimerBuffer AllocCircularBuffer(uint32_t records);
uint32_t ClearCircularBuffer(TimerBuffer buffer);
uint32_t FreeCircularBuffer(TimerBuffer buffer);
int32_t GetLastPutTime(TimerBuffer buffer);
uint32_t IsBufFull(TimerBuffer buffer);
uint32_t StopTimer();
uint32_t AllNotesOff();
uint32_t StopRecord();
uint32_t MidiOutGetNumDevs();
bool StartEcho(uint32_t inputSelection, uint32_t outputMask);
bool StopEcho();

// Command-word builders.
constexpr uint32_t MakeDeviceChannel(uint32_t device, uint32_t channel) {
    return (device & 0x7F) << 4 | (channel & 0xF);
}
constexpr uint32_t MakeWord12x12(uint32_t code, uint32_t a, uint32_t b) {
    return code << 24 | (a & 0xFFF) << 12 | (b & 0xFFF);
}
constexpr uint32_t MakeWordDevChan(uint32_t code, uint32_t device, uint32_t channel, uint32_t value) {
    return code << 24 | (device & 0x7F) << 16 | (channel & 0xF) << 12 | (value & 0xFFF);
}
constexpr uint32_t MakeWordDev16(uint32_t code, uint32_t device, uint32_t value) {
    return code << 24 | (device & 0x7F) << 16 | (value & 0xFFFF);
}
constexpr uint32_t MakeWord24(uint32_t code, uint32_t value) {
    return code << 24 | (value & 0xFFFFFF);
}
constexpr uint32_t MakeWordShift8(uint32_t code, uint32_t value) {
    return code << 24 | (value & 0xFFFF) << 8;
}

// Library parameter 1 and 6: the recording flags (bit 0 external timer, bit 1 click 1, bit 2 click 2).
void SetLibraryParameter(uint32_t id, uint32_t value);
void SetEchoTarget(uint32_t device, uint32_t channel);

/*
 * Binds a table of named C-style entry points to one engine instance for the process. The setters
 * and the Register functions store values in Setup; InitializeDll reads them when it builds the
 * engine, so they must be set before that call. The entry points then forward to that engine until
 * BeforeFreeDll destroys it, and give a fixed answer while there is none. FindTimerEngineExport
 * looks a name up in the table and returns a pointer without its real signature, which the caller
 * has to restore before calling.
 */
#include "midi/playback/engine/EngineExports.h"

#include <memory>
#include <mutex>
#include <utility>

#include "midi/playback/engine/TimerEngine.h"

namespace {

// How the next engine is built, and the engine while it is loaded. Loading and unloading happen on the
// user-interface thread; the engine's own entry points lock the engine.
struct SEngineSetup {
    EngineDeviceProviderFactory providerFactory;
    std::shared_ptr<IEngineClock> clock;
    EngineWordObserver observer;
    SCustomMidiOutHooks hooks;
};

// The setup outlives the engine, so a provider factory, clock, observer or hook set once also
// applies to engines built by later loads.
SEngineSetup& Setup() {
    static SEngineSetup setup;
    return setup;
}

// Returns the owning pointer by reference, so InitializeDll can fill it, BeforeFreeDll can empty
// it, and the entry points can test it for null.
std::unique_ptr<CTimerEngine>& Engine() {
    static std::unique_ptr<CTimerEngine> engine;
    return engine;
}

// A second call while an engine is loaded answers 1 and keeps that engine; the window given to the
// second call is ignored. New setup values take effect after BeforeFreeDll and another
// InitializeDll.
uint32_t InitializeDll(CMessageTarget* window) {
    if (Engine()) {
        return 1;
    }
    SEngineSetup& setup = Setup();
    // Without a factory the machine's own devices are used. The provider is made anew for each
    // engine, which takes over its ownership.
    std::unique_ptr<IEngineDeviceProvider> provider =
        setup.providerFactory ? setup.providerFactory() : CreateSystemDeviceProvider();
    // A clock from the setup is shared, so whoever set it can go on advancing it while the engine
    // runs. Otherwise each engine gets a steady clock of its own.
    std::shared_ptr<IEngineClock> clock = setup.clock ? setup.clock : std::make_shared<CSteadyEngineClock>();
    Engine() = std::make_unique<CTimerEngine>(window, std::move(provider), std::move(clock), setup.observer,
                                              setup.hooks);
    return 1;
}

uint32_t BeforeFreeDll() {
    Engine().reset();
    return 1;
}

// Each entry point answers as an unloaded engine would when called without an engine.
uint32_t SetTimerDataEntry(uint32_t run, uint32_t systemLengthMs, uint32_t beatLengthMs, int32_t,
                           int32_t startTime, CMessageTarget* window, TimerBuffer playBuffer, uint32_t flags,
                           uint32_t outputMask) {
    (void)run;
    // Passes false whatever run holds, so this entry hands over the same data as StartTimerEntry
    // without asking the engine to run.
    return Engine() ? Engine()->SetTimerData(false, systemLengthMs, beatLengthMs, startTime, window,
                                             playBuffer, flags, outputMask)
                    : 0;
}

uint32_t StartTimerEntry(uint32_t run, uint32_t systemLengthMs, uint32_t beatLengthMs, int32_t,
                         int32_t startTime, CMessageTarget* window, TimerBuffer playBuffer, uint32_t flags,
                         uint32_t outputMask) {
    // Any non-zero run counts as true. The unnamed int32_t has to stay in the signature because
    // callers pass nine arguments.
    return Engine() ? Engine()->SetTimerData(run != 0, systemLengthMs, beatLengthMs, startTime, window,
                                             playBuffer, flags, outputMask)
                    : 0;
}

uint32_t StopTimerEntry() {
    return Engine() ? Engine()->StopTimer() : 0;
}
uint32_t EnableSoundEntry(uint32_t mask) {
    return Engine() ? Engine()->EnableSound(mask) : 0;
}
uint32_t AllNotesOffEntry() {
    return Engine() ? Engine()->AllNotesOff() : 0;
}
uint32_t MidiMessageEntry(uint32_t word, uint32_t second) {
    return Engine() ? Engine()->MidiMessage(word, second) : 0;
}
uint32_t GoToTimeEntry(int32_t time, CMessageTarget* window, TimerBuffer playBuffer, uint32_t) {
    return Engine() ? Engine()->GoToTime(time, window, playBuffer) : 0;
}
uint32_t StopRecordEntry() {
    return Engine() ? Engine()->StopRecord() : 0;
}
uint32_t StartRecordEntry(uint32_t run, CMessageTarget* window, TimerBuffer playBuffer,
                          TimerBuffer recordBuffer, int32_t start, int32_t end, uint32_t synchroStart,
                          uint32_t inputMask) {
    return Engine() ? Engine()->StartRecord(run, window, playBuffer, recordBuffer, start, end, synchroStart,
                                            inputMask)
                    : 0;
}
uint32_t StartEchoEntry(uint32_t inputSelection, uint32_t outputMask) {
    return Engine() ? Engine()->StartEcho(inputSelection, outputMask) : 0;
}
uint32_t StopEchoEntry() {
    return Engine() ? Engine()->StopEcho() : 0;
}
TimerBuffer AllocCircularBufferEntry(uint32_t records) {
    return Engine() ? Engine()->AllocCircularBuffer(records) : 0;
}
uint32_t ClearCircularBufferEntry(TimerBuffer buffer) {
    return Engine() ? Engine()->ClearCircularBuffer(buffer) : 0;
}
uint32_t FreeCircularBufferEntry(TimerBuffer buffer) {
    return Engine() ? Engine()->FreeCircularBuffer(buffer) : 0;
}
uint32_t IsBufFullEntry(TimerBuffer buffer) {
    // Without an engine a buffer answers as both full and empty, so a feeder that puts until full
    // and a reader that takes until empty both stop at once.
    return Engine() ? Engine()->IsBufFull(buffer) : 1;
}
uint32_t IsBufEmptyEntry(TimerBuffer buffer) {
    return Engine() ? Engine()->IsBufEmpty(buffer) : 1;
}
uint32_t PutEventEntry(TimerBuffer buffer, const STimerRecord* record) {
    return Engine() ? Engine()->PutEvent(buffer, record) : 0;
}
uint32_t GetEventEntry(TimerBuffer buffer, STimerRecord* record) {
    return Engine() ? Engine()->GetEvent(buffer, record) : 0;
}
int32_t GetLastPutTimeEntry(TimerBuffer buffer) {
    return Engine() ? Engine()->GetLastPutTime(buffer) : 0;
}
uint32_t CBufSetDirEntry(TimerBuffer buffer, int32_t direction) {
    return Engine() ? Engine()->SetDirection(buffer, direction) : 0;
}
int32_t CBufGetDirEntry(TimerBuffer buffer) {
    // The fallback 1 equals the direction a new CCircularBuffer starts with.
    return Engine() ? Engine()->GetDirection(buffer) : 1;
}

// The flag is a template argument rather than a parameter: each flag gets a function with its own
// address for the export table, while callers still pass just the buffer and the value.
template <CTimerEngine::EPending Which> uint32_t SetPendingEntry(TimerBuffer buffer, uint32_t pending) {
    return Engine() ? Engine()->SetPending(buffer, Which, pending != 0) : 0;
}
template <CTimerEngine::EPending Which> uint32_t IsPendingEntry(TimerBuffer buffer) {
    return Engine() ? Engine()->IsPending(buffer, Which) : 0;
}

uint32_t MidiOutGetNumDevsEntry() {
    return Engine() ? Engine()->GetNumDevs() : 0;
}
uint32_t MidiOutGetDevCapsEntry(uint32_t deviceId, SMidiOutCaps* caps, uint32_t size) {
    return Engine() ? Engine()->GetDevCaps(deviceId, caps, size) : 2;
}

// The custom output's callbacks are kept for the next InitializeDll, which builds its outputs from them.
uint32_t RegisterGetNumDevs(CustomMidiOutGetNumDevsProc proc) {
    Setup().hooks.getNumDevs = proc;
    return 1;
}
uint32_t RegisterGetDevCaps(CustomMidiOutGetDevCapsAProc proc) {
    Setup().hooks.getDevCaps = proc;
    return 1;
}
uint32_t RegisterOpen(CustomMidiOutOpenProc proc) {
    Setup().hooks.open = proc;
    return 1;
}
uint32_t RegisterClose(CustomMidiOutCloseProc proc) {
    Setup().hooks.close = proc;
    return 1;
}
uint32_t RegisterReset(CustomMidiOutResetProc proc) {
    Setup().hooks.reset = proc;
    return 1;
}
uint32_t RegisterShortMsg(CustomMidiOutShortMsgProc proc) {
    Setup().hooks.shortMsg = proc;
    return 1;
}
// Volumes of the custom output are not asked for.
uint32_t RegisterVolume(CustomMidiOutVolumeProc) {
    // Accepted and dropped, so registering succeeds. The table uses this one function for both the
    // get and the set volume names.
    return 1;
}

struct SExport {
    std::string_view name;
    TimerExport entry;
};

// Erases the signature so that entries of different types fit in one table. A call is valid only
// after casting back to the exact type, so a changed entry signature needs the same change in the
// matching type of timer_exports; the compiler does not check this.
template <typename Proc> TimerExport AsExport(Proc proc) {
    return reinterpret_cast<TimerExport>(proc);
}

using CTimerEngine::EPending::InputEvent;
using CTimerEngine::EPending::Period;
using CTimerEngine::EPending::TakenEvent;

// The entry points the engine has. Those the program never calls (DisableSound, StartNote, StopNote,
// GetNextTime, GetLastPutEvent, ChangeDir and the MidiOut device calls other than the two listings) are
// left out: a missing entry point is no failure.
const SExport kExports[] = {
    {"InitializeDll", AsExport(&InitializeDll)},
    {"BeforeFreeDll", AsExport(&BeforeFreeDll)},
    {"SetTimerData", AsExport(&SetTimerDataEntry)},
    {"StartTimer", AsExport(&StartTimerEntry)},
    {"StopTimer", AsExport(&StopTimerEntry)},
    {"EnableSound", AsExport(&EnableSoundEntry)},
    {"AllNotesOff", AsExport(&AllNotesOffEntry)},
    {"MidiMessage", AsExport(&MidiMessageEntry)},
    {"GoToTime", AsExport(&GoToTimeEntry)},
    {"StopRecord", AsExport(&StopRecordEntry)},
    {"StartRecord", AsExport(&StartRecordEntry)},
    {"StartEcho", AsExport(&StartEchoEntry)},
    {"StopEcho", AsExport(&StopEchoEntry)},
    {"AllocCircularBuffer", AsExport(&AllocCircularBufferEntry)},
    {"ClearCircularBuffer", AsExport(&ClearCircularBufferEntry)},
    {"FreeCircularBuffer", AsExport(&FreeCircularBufferEntry)},
    {"IsBufFull", AsExport(&IsBufFullEntry)},
    {"IsBufEmpty", AsExport(&IsBufEmptyEntry)},
    {"PutEvent", AsExport(&PutEventEntry)},
    {"GetEvent", AsExport(&GetEventEntry)},
    {"GetLastPutTime", AsExport(&GetLastPutTimeEntry)},
    {"CBufGetDir", AsExport(&CBufGetDirEntry)},
    {"CBufSetDir", AsExport(&CBufSetDirEntry)},
    {"IsPending_WM_PERIOD", AsExport(&IsPendingEntry<Period>)},
    {"IsPending_WM_TAKENEVENT", AsExport(&IsPendingEntry<TakenEvent>)},
    {"IsPending_WM_INPUTEVENT", AsExport(&IsPendingEntry<InputEvent>)},
    {"SetPending_WM_PERIOD", AsExport(&SetPendingEntry<Period>)},
    {"SetPending_WM_TAKENEVENT", AsExport(&SetPendingEntry<TakenEvent>)},
    {"SetPending_WM_INPUTEVENT", AsExport(&SetPendingEntry<InputEvent>)},
    {"MidiOutGetNumDevs", AsExport(&MidiOutGetNumDevsEntry)},
    {"MidiOutGetDevCapsA", AsExport(&MidiOutGetDevCapsEntry)},
    {"RegisterCustomMidiOutGetNumDevsProc", AsExport(&RegisterGetNumDevs)},
    {"RegisterCustomMidiOutGetDevCapsAProc", AsExport(&RegisterGetDevCaps)},
    {"RegisterCustomMidiOutOpenProc", AsExport(&RegisterOpen)},
    {"RegisterCustomMidiOutCloseProc", AsExport(&RegisterClose)},
    {"RegisterCustomMidiOutResetProc", AsExport(&RegisterReset)},
    {"RegisterCustomMidiOutShortMsgProc", AsExport(&RegisterShortMsg)},
    {"RegisterCustomMidiOutGetVolumeProc", AsExport(&RegisterVolume)},
    {"RegisterCustomMidiOutSetVolumeProc", AsExport(&RegisterVolume)},
};

} // namespace

TimerExport FindTimerEngineExport(std::string_view name) {
    // The match is exact and case-sensitive. The scan is linear over a few dozen names, and an
    // unknown name falls through to null.
    for (const SExport& entry : kExports) {
        if (entry.name == name) {
            return entry.entry;
        }
    }
    return nullptr;
}

// The factory is called on each load, so it must be able to run more than once. An empty one
// brings back the system devices.
void SetTimerEngineDeviceProvider(EngineDeviceProviderFactory factory) {
    Setup().providerFactory = std::move(factory);
}

// Successive engines share the given clock, whose time therefore runs on across a reload. Null
// returns to a new steady clock per engine.
void SetTimerEngineClock(std::shared_ptr<IEngineClock> clock) {
    Setup().clock = std::move(clock);
}

// Handed over when an engine is built; a loaded engine is not told of the change here.
void SetTimerEngineWordObserver(EngineWordObserver observer) {
    Setup().observer = std::move(observer);
}

/*
 * Binds the event engine's entry points by name into one table and calls them through thin
 * wrappers. LoadTimerLibrary opens the engine, fills the table, registers the custom output
 * callbacks and then initializes the engine; FreeTimerLibrary undoes this. The loader and the
 * hooks are kept apart from the table, are read only during a load, and so have to be set before
 * it. A wrapper looks up its pointer on each call and answers a fixed value while that pointer is
 * null, so callers need not ask first whether the engine is loaded.
 */
#include "midi/playback/TimerLibrary.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "midi/playback/engine/EngineExports.h"
#include "platform/MessageBox.h"
#include "platform/StringTable.h"

namespace {

// "Failed to load midi library (%1). Playback and recording will not be possible."
constexpr uint32_t kIdsLoadFailed = 44178;

// The entry points in the order they are bound.
enum EExport : size_t {
    // The values index both kExportNames and the table's entries, so a new entry point needs its
    // enumerator and its name at the same position.
    eInitializeDll,
    eBeforeFreeDll,
    eSetTimerData,
    eStartTimer,
    eStopTimer,
    eEnableSound,
    eDisableSound,
    eStartNote,
    eStopNote,
    eAllNotesOff,
    eMidiMessage,
    eGoToTime,
    eStopRecord,
    eStartRecord,
    eStartEcho,
    eStopEcho,
    eAllocCircularBuffer,
    eClearCircularBuffer,
    eFreeCircularBuffer,
    eIsBufFull,
    eIsBufEmpty,
    ePutEvent,
    eGetEvent,
    eGetNextTime,
    eGetLastPutTime,
    eGetLastPutEvent,
    eChangeDir,
    eCBufGetDir,
    eCBufSetDir,
    eIsPendingPeriod,
    eIsPendingTakenEvent,
    eIsPendingInputEvent,
    eSetPendingPeriod,
    eSetPendingTakenEvent,
    eSetPendingInputEvent,
    eMidiOutGetNumDevs,
    eMidiOutGetDevCapsA,
    eMidiOutOpen,
    eMidiOutClose,
    eMidiOutReset,
    eMidiOutShortMsg,
    eMidiOutGetVolume,
    eMidiOutSetVolume,
    eRegisterGetNumDevs,
    eRegisterGetDevCaps,
    eRegisterOpen,
    eRegisterClose,
    eRegisterReset,
    eRegisterShortMsg,
    eRegisterGetVolume,
    eRegisterSetVolume,
    // Not an entry point: being last, it equals the number of exports and sizes both arrays.
    eExportCount
};

// Position is the only link to EExport: eMidiMessage is 10 and "MidiMessage" is the eleventh
// string. A swapped pair would compile and bind a wrapper to the wrong function. A missing string
// would compile too and leave an empty name at the end, while one too many is a compile error.
constexpr std::array<std::string_view, eExportCount> kExportNames = {
    "InitializeDll",
    "BeforeFreeDll",
    "SetTimerData",
    "StartTimer",
    "StopTimer",
    "EnableSound",
    "DisableSound",
    "StartNote",
    "StopNote",
    "AllNotesOff",
    "MidiMessage",
    "GoToTime",
    "StopRecord",
    "StartRecord",
    "StartEcho",
    "StopEcho",
    "AllocCircularBuffer",
    "ClearCircularBuffer",
    "FreeCircularBuffer",
    "IsBufFull",
    "IsBufEmpty",
    "PutEvent",
    "GetEvent",
    "GetNextTime",
    "GetLastPutTime",
    "GetLastPutEvent",
    "ChangeDir",
    "CBufGetDir",
    "CBufSetDir",
    "IsPending_WM_PERIOD",
    "IsPending_WM_TAKENEVENT",
    "IsPending_WM_INPUTEVENT",
    "SetPending_WM_PERIOD",
    "SetPending_WM_TAKENEVENT",
    "SetPending_WM_INPUTEVENT",
    "MidiOutGetNumDevs",
    "MidiOutGetDevCapsA",
    "MidiOutOpen",
    "MidiOutClose",
    "MidiOutReset",
    "MidiOutShortMsg",
    "MidiOutGetVolume",
    "MidiOutSetVolume",
    "RegisterCustomMidiOutGetNumDevsProc",
    "RegisterCustomMidiOutGetDevCapsAProc",
    "RegisterCustomMidiOutOpenProc",
    "RegisterCustomMidiOutCloseProc",
    "RegisterCustomMidiOutResetProc",
    "RegisterCustomMidiOutShortMsgProc",
    "RegisterCustomMidiOutGetVolumeProc",
    "RegisterCustomMidiOutSetVolumeProc",
};

// The one table of entry points: the engine's lookup while it is loaded (empty: not loaded) and one pointer
// per export, null when the engine lacks it.
struct STimerLibrary {
    TimerExportLookup module;
    std::array<TimerExport, eExportCount> entries{};
};

// Built on first use, so it does not depend on the order in which static objects of different
// source files are constructed. Loader and Hooks work the same way.
STimerLibrary& Library() {
    static STimerLibrary library;
    return library;
}

TimerLibraryLoader& Loader() {
    static TimerLibraryLoader loader;
    return loader;
}

SCustomMidiOutHooks& Hooks() {
    static SCustomMidiOutHooks hooks;
    return hooks;
}

// Casts the stored pointer back to the entry point's own type. The cast is unchecked, so Proc has
// to match the real signature of the export named by which. The result is null when the export is
// not bound, and callers test for that.
template <typename Proc> Proc Entry(EExport which) {
    return reinterpret_cast<Proc>(Library().entries[which]);
}

// Volumes of the custom output are not supported.
uint32_t CustomVolumeNotSupported(CustomMidiOutHandle, uint32_t*) {
    return 8;
}

TimerExportLookup OpenLibrary(std::string_view name) {
    // An installed loader takes over completely: it gets the name, and the built-in engine is not
    // tried if it answers an empty function.
    if (Loader()) {
        return Loader()(name);
    }
    if (name != kTimerLibraryName) {
        return {};
    }
    // Wrapping the search in a function object gives the table something non-empty to hold, which
    // is what marks the engine as loaded.
    return [](std::string_view exportName) { return FindTimerEngineExport(exportName); };
}

// Clears both halves together, because IsTimerLibraryLoaded looks at the lookup and the wrappers
// look at the pointers. Clearing only one would let the two disagree.
void Unload() {
    Library().module = {};
    Library().entries.fill(nullptr);
}

// Skips the registration when the engine lacks that entry point. The hook itself is not tested, so
// a callback left null in SCustomMidiOutHooks is passed to the engine as null.
template <typename Proc, typename Hook> void RegisterHook(EExport which, Hook hook) {
    if (const auto registerProc = Entry<Proc>(which)) {
        registerProc(hook);
    }
}

void RegisterCustomHooks() {
    using namespace timer_exports;
    const SCustomMidiOutHooks& hooks = Hooks();
    RegisterHook<RegisterGetNumDevsProc>(eRegisterGetNumDevs, hooks.getNumDevs);
    RegisterHook<RegisterGetDevCapsProc>(eRegisterGetDevCaps, hooks.getDevCaps);
    RegisterHook<RegisterOpenProc>(eRegisterOpen, hooks.open);
    RegisterHook<RegisterCloseProc>(eRegisterClose, hooks.close);
    RegisterHook<RegisterResetProc>(eRegisterReset, hooks.reset);
    RegisterHook<RegisterShortMsgProc>(eRegisterShortMsg, hooks.shortMsg);
    // Reading and setting the volume share one callback type, so a single refusing function serves
    // both.
    RegisterHook<RegisterVolumeProc>(eRegisterGetVolume, &CustomVolumeNotSupported);
    RegisterHook<RegisterVolumeProc>(eRegisterSetVolume, &CustomVolumeNotSupported);
}

} // namespace

// Takes effect at the next load; an engine that is already loaded keeps the lookup it was opened
// with.
void SetTimerLibraryLoader(TimerLibraryLoader loader) {
    Loader() = std::move(loader);
}

TimerLibraryLoader MakeTimerLibraryLoaderWithout(std::vector<std::string> removedNames) {
    // The list of names moves into the loader, and each lookup it opens carries its own copy, so a
    // lookup stays valid after the loader is replaced.
    return [removed = std::move(removedNames)](std::string_view libraryName) -> TimerExportLookup {
        if (libraryName != kTimerLibraryName) {
            return {};
        }
        return [removed](std::string_view name) -> TimerExport {
            // A removed name answers null just as an unknown one would, so binding leaves that
            // entry null and its wrapper falls back to its fixed value.
            if (std::find(removed.begin(), removed.end(), name) != removed.end()) {
                return nullptr;
            }
            return FindTimerEngineExport(name);
        };
    };
}

void SetCustomMidiOutHooks(const SCustomMidiOutHooks& hooks) {
    Hooks() = hooks;
}

bool LoadTimerLibrary(CMessageTarget* window) {
    // A repeated call changes nothing: the window passed this time does not reach the engine, and
    // the hooks are not registered again.
    if (IsTimerLibraryLoaded()) {
        return true;
    }
    // Held in a local until it is known to be usable, so a failed open leaves the table as it was.
    TimerExportLookup module = OpenLibrary(kTimerLibraryName);
    if (!module) {
        MessageBoxText(LoadString(kIdsLoadFailed, kTimerLibraryName), {}, MessageBoxStyle::Ok);
        return false;
    }
    Library().module = std::move(module);
    // A name the engine lacks leaves a null entry and does not stop the load; only InitializeDll
    // is required, by the test below.
    for (size_t i = 0; i < eExportCount; ++i) {
        Library().entries[i] = Library().module(kExportNames[i]);
    }
    // Needs the bound pointers, so it follows the loop. It runs before InitializeDll, so the
    // callbacks are already registered when the engine initializes.
    RegisterCustomHooks();
    const auto initialize = Entry<timer_exports::InitializeDllProc>(eInitializeDll);
    // Only the answer 1 counts as success. Any other answer, or a missing InitializeDll, empties
    // the table again, and the return below then yields false.
    if (!initialize || initialize(window) != 1) {
        Unload();
    }
    return IsTimerLibraryLoaded();
}

void FreeTimerLibrary() {
    if (!IsTimerLibraryLoaded()) {
        return;
    }
    // Has to run before Unload, which clears the pointer it is called through. An engine without
    // this entry point is simply unloaded.
    if (const auto beforeFree = Entry<timer_exports::NoArgumentProc>(eBeforeFreeDll)) {
        beforeFree();
    }
    Unload();
}

// The lookup decides, not the entries: an engine that lacks some exports still counts as loaded,
// and its unbound wrappers stay inert.
bool IsTimerLibraryLoaded() {
    return static_cast<bool>(Library().module);
}

// The wrappers: each calls its entry point when bound, else answers its inert value.

uint32_t SetTimerData(uint32_t run, uint32_t systemLengthMs, uint32_t beatLengthMs, int32_t minusOne,
                      int32_t startTime, CMessageTarget* window, TimerBuffer playBuffer, uint32_t flags,
                      uint32_t outputMask) {
    // Shares the StartProc type with StartTimer, so the two take the same nine arguments in the
    // same order and differ only in the entry point called.
    const auto proc = Entry<timer_exports::StartProc>(eSetTimerData);
    return proc ? proc(run, systemLengthMs, beatLengthMs, minusOne, startTime, window, playBuffer, flags,
                       outputMask)
                : 0;
}

uint32_t StartTimer(uint32_t run, uint32_t systemLengthMs, uint32_t beatLengthMs, int32_t minusOne,
                    int32_t startTime, CMessageTarget* window, TimerBuffer playBuffer, uint32_t flags,
                    uint32_t outputMask) {
    const auto proc = Entry<timer_exports::StartProc>(eStartTimer);
    return proc ? proc(run, systemLengthMs, beatLengthMs, minusOne, startTime, window, playBuffer, flags,
                       outputMask)
                : 0;
}

uint32_t StartRecord(uint32_t run, CMessageTarget* window, TimerBuffer playBuffer, TimerBuffer recordBuffer,
                     int32_t start, int32_t end, uint32_t synchroStart, uint32_t inputMask) {
    const auto proc = Entry<timer_exports::StartRecordProc>(eStartRecord);
    return proc ? proc(run, window, playBuffer, recordBuffer, start, end, synchroStart, inputMask) : 0;
}

uint32_t GoToTime(int32_t time, CMessageTarget* window, TimerBuffer playBuffer, uint32_t zero) {
    const auto proc = Entry<timer_exports::GoToTimeProc>(eGoToTime);
    return proc ? proc(time, window, playBuffer, zero) : 0;
}

uint32_t MidiOutGetDevCapsA(uint32_t deviceId, SMidiOutCaps* caps, uint32_t size) {
    // While unbound this answers 0 and leaves caps as the caller set it.
    const auto proc = Entry<timer_exports::GetDevCapsProc>(eMidiOutGetDevCapsA);
    return proc ? proc(deviceId, caps, size) : 0;
}

uint32_t MidiMessage(uint32_t word, uint32_t second) {
    const auto proc = Entry<timer_exports::MidiMessageProc>(eMidiMessage);
    return proc ? proc(word, second) : 0;
}

uint32_t GetEvent(TimerBuffer buffer, STimerRecord* record) {
    // While unbound the record is not written, so its fields mean something only after a non-zero
    // answer.
    const auto proc = Entry<timer_exports::GetEventProc>(eGetEvent);
    return proc ? proc(buffer, record) : 0;
}

uint32_t PutEvent(TimerBuffer buffer, const STimerRecord* record) {
    const auto proc = Entry<timer_exports::PutEventProc>(ePutEvent);
    return proc ? proc(buffer, record) : 0;
}

uint32_t CBufSetDir(TimerBuffer buffer, int32_t direction) {
    const auto proc = Entry<timer_exports::BufferDirectionProc>(eCBufSetDir);
    return proc ? proc(buffer, direction) : 0;
}

uint32_t SetPending_WM_PERIOD(TimerBuffer buffer, uint32_t pending) {
    const auto proc = Entry<timer_exports::BufferValueProc>(eSetPendingPeriod);
    return proc ? proc(buffer, pending) : 0;
}

uint32_t SetPending_WM_TAKENEVENT(TimerBuffer buffer, uint32_t pending) {
    const auto proc = Entry<timer_exports::BufferValueProc>(eSetPendingTakenEvent);
    return proc ? proc(buffer, pending) : 0;
}

uint32_t SetPending_WM_INPUTEVENT(TimerBuffer buffer, uint32_t pending) {
    const auto proc = Entry<timer_exports::BufferValueProc>(eSetPendingInputEvent);
    return proc ? proc(buffer, pending) : 0;
}

uint32_t EnableSound(uint32_t outputMask) {
    const auto proc = Entry<timer_exports::MaskProc>(eEnableSound);
    return proc ? proc(outputMask) : 0;
}

TimerBuffer AllocCircularBuffer(uint32_t records) {
    // The 0 given while unbound is also the TimerBuffer value for no buffer.
    const auto proc = Entry<timer_exports::AllocBufferProc>(eAllocCircularBuffer);
    return proc ? proc(records) : 0;
}

uint32_t ClearCircularBuffer(TimerBuffer buffer) {
    const auto proc = Entry<timer_exports::BufferProc>(eClearCircularBuffer);
    return proc ? proc(buffer) : 0;
}

uint32_t FreeCircularBuffer(TimerBuffer buffer) {
    const auto proc = Entry<timer_exports::BufferProc>(eFreeCircularBuffer);
    return proc ? proc(buffer) : 0;
}

int32_t GetLastPutTime(TimerBuffer buffer) {
    const auto proc = Entry<timer_exports::BufferTimeProc>(eGetLastPutTime);
    return proc ? proc(buffer) : 0;
}

uint32_t IsBufFull(TimerBuffer buffer) {
    const auto proc = Entry<timer_exports::BufferProc>(eIsBufFull);
    // Unlike its neighbours this answers 1 while unbound, so a loop that puts records until the
    // buffer is full ends at once and does not spin on a PutEvent that stores nothing.
    return proc ? proc(buffer) : 1;
}

uint32_t StopTimer() {
    const auto proc = Entry<timer_exports::NoArgumentProc>(eStopTimer);
    return proc ? proc() : 0;
}

uint32_t AllNotesOff() {
    const auto proc = Entry<timer_exports::NoArgumentProc>(eAllNotesOff);
    return proc ? proc() : 0;
}

uint32_t StopRecord() {
    const auto proc = Entry<timer_exports::NoArgumentProc>(eStopRecord);
    return proc ? proc() : 0;
}

uint32_t MidiOutGetNumDevs() {
    const auto proc = Entry<timer_exports::NoArgumentProc>(eMidiOutGetNumDevs);
    return proc ? proc() : 0;
}

// Turns the engine's number into a bool: only 1 is true, so any other result and an unbound entry
// point both read as false. StopEcho follows the same rule.
bool StartEcho(uint32_t inputSelection, uint32_t outputMask) {
    const auto proc = Entry<timer_exports::StartEchoProc>(eStartEcho);
    return proc && proc(inputSelection, outputMask) == 1;
}

bool StopEcho() {
    const auto proc = Entry<timer_exports::NoArgumentProc>(eStopEcho);
    return proc && proc() == 1;
}

// Sends two command words, first the parameter's id and then its value. The second word does not
// repeat the id, so the order matters and no other parameter may be sent in between. For id 6 and
// value 3 the words are 0x91000600 and 0x92000300; both numbers are cut to 16 bits.
void SetLibraryParameter(uint32_t id, uint32_t value) {
    MidiMessage(MakeWordShift8(0x91, id), 0);
    MidiMessage(MakeWordShift8(0x92, value), 0);
}

// Packs the target into one word: device 2 and channel 9 give 0x97029000. The builder keeps 7 bits
// of the device and 4 of the channel, so channel 16 would wrap to 0.
void SetEchoTarget(uint32_t device, uint32_t channel) {
    MidiMessage(MakeWordDevChan(0x97, device, channel, 0), 0);
}

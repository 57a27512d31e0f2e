/*
 * Replaces the timer engine's exports with functions that share one process-wide state and send
 * nothing to a device. Install makes Lookup the source of the exports and loads the library; from
 * then on the fakes log calls, keep words and queue the records put into the play buffer. No time
 * passes by itself: a test calls Play with a tick, which takes the due records from the queue and
 * posts the engine's messages to the window given at the last start. Uninstall unloads the library
 * and clears the state again.
 */
#include "FakeTimerEngine.h"

#include <algorithm>

#include "midi/playback/engine/EngineExports.h"
#include "platform/MessageTarget.h"

namespace {

// Nonzero, because ResetState uses 0 in playBuffer for "no buffer given yet".
constexpr TimerBuffer kPlayBuffer = 1;

SFakeTimerEngine& E() {
    return SFakeTimerEngine::Get();
}

// Arguments are widened to 64 bits, so signed and unsigned values share one list and a -1 stays
// -1.
void Log(const char* name, std::vector<int64_t> args = {}) {
    E().calls.push_back({name, std::move(args)});
}

uint32_t InitializeDll(CMessageTarget*) {
    return 1;
}
uint32_t Zero() {
    return 0;
}
uint32_t StopTimerFake() {
    Log("StopTimer");
    E().running = false;
    return 1;
}
uint32_t AllNotesOffFake() {
    Log("AllNotesOff");
    return 1;
}
uint32_t StopRecordFake() {
    Log("StopRecord");
    return 1;
}
// Logs its arguments in the same order as StartTimer, but leaves the running flag as it was.
uint32_t SetTimerDataFake(uint32_t run, uint32_t systemMs, uint32_t beatMs, int32_t minusOne, int32_t start,
                          CMessageTarget* window, TimerBuffer buffer, uint32_t flags, uint32_t mask) {
    Log("SetTimerData", {run, systemMs, beatMs, minusOne, start, int64_t(buffer), flags, mask});
    E().window = window;
    E().playBuffer = buffer;
    return 1;
}
// With startTimerResult set to 0 the start fails and running becomes false, yet the call is logged
// and the window and buffer are still taken over.
uint32_t StartTimerFake(uint32_t run, uint32_t systemMs, uint32_t beatMs, int32_t minusOne, int32_t start,
                        CMessageTarget* window, TimerBuffer buffer, uint32_t flags, uint32_t mask) {
    Log("StartTimer", {run, systemMs, beatMs, minusOne, start, int64_t(buffer), flags, mask});
    E().window = window;
    E().playBuffer = buffer;
    E().running = E().startTimerResult != 0;
    return E().startTimerResult;
}
uint32_t StartRecordFake(uint32_t run, CMessageTarget*, TimerBuffer, TimerBuffer, int32_t start, int32_t end,
                         uint32_t synchro, uint32_t mask) {
    Log("StartRecord", {run, start, end, synchro, mask});
    return E().startRecordResult;
}
uint32_t GoToTimeFake(int32_t time, CMessageTarget*, TimerBuffer, uint32_t) {
    Log("GoToTime", {time});
    return 1;
}
uint32_t EnableSoundFake(uint32_t mask) {
    Log("EnableSound", {mask});
    return 1;
}
uint32_t MidiMessageFake(uint32_t word, uint32_t second) {
    E().words.emplace_back(word, second);
    return 1;
}
// One buffer serves every transport of a test; nothing is ever put into a record buffer here.
TimerBuffer AllocFake(uint32_t) {
    return kPlayBuffer;
}
// As all allocations return the same handle, clearing it for one owner empties the queue for the
// others too.
uint32_t ClearFake(TimerBuffer buffer) {
    if (buffer == kPlayBuffer)
        E().buffer.clear();
    return 1;
}
uint32_t FreeFake(TimerBuffer) {
    return 1;
}
uint32_t IsBufFullFake(TimerBuffer buffer) {
    return buffer == kPlayBuffer && E().buffer.size() >= E().capacity ? 1 : 0;
}
// Refuses a record, returning 0, under the same capacity limit that IsBufFull reports; an accepted
// record is copied into the queue.
uint32_t PutEventFake(TimerBuffer buffer, const STimerRecord* record) {
    if (buffer != kPlayBuffer || E().buffer.size() >= E().capacity)
        return 0;
    E().buffer.push_back(*record);
    return 1;
}
uint32_t GetEventFake(TimerBuffer, STimerRecord*) {
    return 0;
}
// Looks only at records still queued, so the result falls back to 0 once Play has drained them.
int32_t LastPutFake(TimerBuffer) {
    return E().buffer.empty() ? 0 : int32_t(E().buffer.back().time);
}
uint32_t SetDirFake(TimerBuffer, int32_t direction) {
    Log("CBufSetDir", {direction});
    return 1;
}
// A nonzero value holds back further WM_TAKENEVENT messages from Play; 0 allows the next one.
uint32_t SetPendingTakenFake(TimerBuffer, uint32_t pending) {
    E().takenPending = pending != 0;
    return 1;
}
uint32_t SetPendingFake(TimerBuffer, uint32_t) {
    return 1;
}
uint32_t StartEchoFake(uint32_t selection, uint32_t mask) {
    Log("StartEcho", {selection, mask});
    return 1;
}

TimerExport Lookup(std::string_view name) {
    using namespace timer_exports;
    // The static_cast at each use lets the compiler reject a fake whose signature differs from its
    // export type; this reinterpret_cast alone would accept any function.
    const auto cast = [](auto proc) { return reinterpret_cast<TimerExport>(proc); };
    if (name == "InitializeDll")
        return cast(static_cast<InitializeDllProc>(InitializeDll));
    if (name == "SetTimerData")
        return cast(static_cast<StartProc>(SetTimerDataFake));
    if (name == "StartTimer")
        return cast(static_cast<StartProc>(StartTimerFake));
    if (name == "StartRecord")
        return cast(static_cast<StartRecordProc>(StartRecordFake));
    if (name == "GoToTime")
        return cast(static_cast<GoToTimeProc>(GoToTimeFake));
    if (name == "StopTimer")
        return cast(static_cast<NoArgumentProc>(StopTimerFake));
    if (name == "AllNotesOff")
        return cast(static_cast<NoArgumentProc>(AllNotesOffFake));
    if (name == "StopRecord")
        return cast(static_cast<NoArgumentProc>(StopRecordFake));
    if (name == "StopEcho" || name == "BeforeFreeDll")
        return cast(static_cast<NoArgumentProc>(Zero));
    if (name == "EnableSound")
        return cast(static_cast<MaskProc>(EnableSoundFake));
    if (name == "MidiMessage")
        return cast(static_cast<MidiMessageProc>(MidiMessageFake));
    if (name == "StartEcho")
        return cast(static_cast<StartEchoProc>(StartEchoFake));
    if (name == "AllocCircularBuffer")
        return cast(static_cast<AllocBufferProc>(AllocFake));
    if (name == "ClearCircularBuffer")
        return cast(static_cast<BufferProc>(ClearFake));
    if (name == "FreeCircularBuffer")
        return cast(static_cast<BufferProc>(FreeFake));
    if (name == "IsBufFull")
        return cast(static_cast<BufferProc>(IsBufFullFake));
    if (name == "PutEvent")
        return cast(static_cast<PutEventProc>(PutEventFake));
    if (name == "GetEvent")
        return cast(static_cast<GetEventProc>(GetEventFake));
    if (name == "GetLastPutTime")
        return cast(static_cast<BufferTimeProc>(LastPutFake));
    if (name == "CBufSetDir")
        return cast(static_cast<BufferDirectionProc>(SetDirFake));
    if (name == "SetPending_WM_TAKENEVENT")
        return cast(static_cast<BufferValueProc>(SetPendingTakenFake));
    if (name == "SetPending_WM_PERIOD" || name == "SetPending_WM_INPUTEVENT")
        return cast(static_cast<BufferValueProc>(SetPendingFake));
    return nullptr;
}

} // namespace

SFakeTimerEngine& SFakeTimerEngine::Get() {
    static SFakeTimerEngine engine;
    return engine;
}

void SFakeTimerEngine::ResetState() {
    capacity = 4096;
    buffer.clear();
    played.clear();
    words.clear();
    calls.clear();
    startTimerResult = 1;
    startRecordResult = 1;
    takenPending = false;
    running = false;
    window = nullptr;
    playBuffer = 0;
}

// The state is reset before loading, so calls logged during the load survive. The window given
// here is not stored in the state: Play posts nothing until SetTimerData or StartTimer supplies
// one.
void SFakeTimerEngine::Install(CMessageTarget* window) {
    Get().ResetState();
    SetTimerLibraryLoader([](std::string_view) -> TimerExportLookup { return Lookup; });
    LoadTimerLibrary(window);
}

// The reset comes last so that calls logged while unloading are cleared as well.
void SFakeTimerEngine::Uninstall() {
    FreeTimerLibrary();
    SetTimerLibraryLoader({});
    Get().ResetState();
}

bool SFakeTimerEngine::Called(std::string_view name) const {
    return FindCall(name) != nullptr;
}

// Returns the first logged call of that name, or null; the pointer refers to an entry of calls,
// which ResetState clears.
const SFakeTimerEngine::SCall* SFakeTimerEngine::FindCall(std::string_view name) const {
    for (const SCall& call : calls)
        if (call.name == name)
            return &call;
    return nullptr;
}

// Takes records from the front until one is later than tick, so they must be queued in time order.
// With records at 0, 10 and 20, Play(10) takes two and leaves the third, so no WM_PLAYEND is
// posted.
void SFakeTimerEngine::Play(uint32_t tick) {
    uint32_t cookie = 0;
    uint32_t time = 0;
    bool took = false;
    while (!buffer.empty() && buffer.front().time <= tick) {
        const STimerRecord record = buffer.front();
        buffer.pop_front();
        played.push_back(record);
        took = true;
        // The last nonzero cookie of the batch wins; earlier ones are not reported.
        if (record.cookie) {
            cookie = record.cookie;
            time = record.time;
        }
    }
    // A call that takes nothing posts nothing, so playing on with an empty buffer does not repeat
    // WM_PLAYEND.
    if (!window || !took)
        return;
    // At most one notice is outstanding: a cookie taken while one is pending is dropped, not
    // posted later.
    if (cookie && !takenPending) {
        takenPending = true;
        window->PostMessage(WM_TAKENEVENT, time, intptr_t(cookie));
    }
    if (buffer.empty())
        window->PostMessage(WM_PLAYEND, 0, 0);
}

std::vector<uint32_t> SFakeTimerEngine::PlayedMessages() const {
    std::vector<uint32_t> messages;
    // The status is in the low byte: 0x503C90 has 0x90 and is kept, while bytes below 0x80 or from
    // 0xF0 up are left out.
    for (const STimerRecord& record : played)
        if (record.word != 0 && (record.word & 0xFF) >= 0x80 && (record.word & 0xFF) < 0xF0)
            messages.push_back(record.word);
    return messages;
}

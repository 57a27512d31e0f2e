#pragma once

#include <string_view>

#include "midi/playback/TimerLibrary.h"

// The entry points of the event engine as the binding (TimerLibrary.cpp) calls them and the engine defines
// them. The engine answers them by name through FindTimerEngineExport.
namespace timer_exports {
using InitializeDllProc = uint32_t (*)(CMessageTarget* window);
using NoArgumentProc = uint32_t (*)();
using StartProc = uint32_t (*)(uint32_t run, uint32_t systemLengthMs, uint32_t beatLengthMs, int32_t minusOne,
                               int32_t startTime, CMessageTarget* window, TimerBuffer playBuffer,
                               uint32_t flags, uint32_t outputMask);
using StartRecordProc = uint32_t (*)(uint32_t run, CMessageTarget* window, TimerBuffer playBuffer,
                                     TimerBuffer recordBuffer, int32_t start, int32_t end,
                                     uint32_t synchroStart, uint32_t inputMask);
using GoToTimeProc = uint32_t (*)(int32_t time, CMessageTarget* window, TimerBuffer playBuffer,
                                  uint32_t zero);
using MaskProc = uint32_t (*)(uint32_t mask);
using MidiMessageProc = uint32_t (*)(uint32_t word, uint32_t second);
using StartEchoProc = uint32_t (*)(uint32_t inputSelection, uint32_t outputMask);
using AllocBufferProc = TimerBuffer (*)(uint32_t records);
using BufferProc = uint32_t (*)(TimerBuffer buffer);
using BufferTimeProc = int32_t (*)(TimerBuffer buffer);
using PutEventProc = uint32_t (*)(TimerBuffer buffer, const STimerRecord* record);
using GetEventProc = uint32_t (*)(TimerBuffer buffer, STimerRecord* record);
using BufferValueProc = uint32_t (*)(TimerBuffer buffer, uint32_t value);
using BufferDirectionProc = uint32_t (*)(TimerBuffer buffer, int32_t direction);
using GetDevCapsProc = uint32_t (*)(uint32_t deviceId, SMidiOutCaps* caps, uint32_t size);
using RegisterGetNumDevsProc = uint32_t (*)(CustomMidiOutGetNumDevsProc proc);
using RegisterGetDevCapsProc = uint32_t (*)(CustomMidiOutGetDevCapsAProc proc);
using RegisterOpenProc = uint32_t (*)(CustomMidiOutOpenProc proc);
using RegisterCloseProc = uint32_t (*)(CustomMidiOutCloseProc proc);
using RegisterResetProc = uint32_t (*)(CustomMidiOutResetProc proc);
using RegisterShortMsgProc = uint32_t (*)(CustomMidiOutShortMsgProc proc);
using RegisterVolumeProc = uint32_t (*)(CustomMidiOutVolumeProc proc);
} // namespace timer_exports

// The built-in engine's entry point of the given name, or null.
TimerExport FindTimerEngineExport(std::string_view name);

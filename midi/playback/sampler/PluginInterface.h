#pragma once

#include <cstdint>

// What the host and an instrument or effect plug-in exchange: the instance record a plug-in's entry point
// answers, the event lists, the time information, the editor rectangle and the parameter properties, with
// the opcode numbers both sides use. These are our own declarations of the publicly documented 2.4 layout,
// so that plug-ins built for it load as they are; the host (VstHost.h) fixes what it does with them.
namespace vst {

struct AEffect;

using HostCallback = intptr_t (*)(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                  float opt);
using DispatcherProc = intptr_t (*)(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                    float opt);
using ProcessProc = void (*)(AEffect* effect, float** inputs, float** outputs, int32_t sampleFrames);
using ProcessDoubleProc = void (*)(AEffect* effect, double** inputs, double** outputs, int32_t sampleFrames);
using SetParameterProc = void (*)(AEffect* effect, int32_t index, float value);
using GetParameterProc = float (*)(AEffect* effect, int32_t index);
// A plug-in library's entry point ("VSTPluginMain", else "main").
using EntryProc = AEffect* (*)(HostCallback host);

// The four characters "VstP" read as a little-endian 32-bit number.
constexpr int32_t kEffectMagic = 0x56737450;
constexpr const char* kEntryName = "VSTPluginMain";
constexpr const char* kLegacyEntryName = "main";

// AEffect flags.
constexpr int32_t kFlagHasEditor = 1 << 0;
constexpr int32_t kFlagCanReplacing = 1 << 4;
constexpr int32_t kFlagIsSynth = 1 << 8;

struct AEffect {
    int32_t magic = 0;
    DispatcherProc dispatcher = nullptr;
    // The accumulating process: adds to the outputs.
    ProcessProc process = nullptr;
    SetParameterProc setParameter = nullptr;
    GetParameterProc getParameter = nullptr;
    int32_t numPrograms = 0;
    int32_t numParams = 0;
    int32_t numInputs = 0;
    int32_t numOutputs = 0;
    int32_t flags = 0;
    intptr_t reserved1 = 0;
    intptr_t reserved2 = 0;
    int32_t initialDelay = 0;
    int32_t realQualities = 0;
    int32_t offQualities = 0;
    float ioRatio = 1.0f;
    void* object = nullptr;
    void* user = nullptr;
    int32_t uniqueID = 0;
    int32_t version = 0;
    ProcessProc processReplacing = nullptr;
    ProcessDoubleProc processDoubleReplacing = nullptr;
    char future[56] = {};
};

// Events handed to effProcessEvents.
constexpr int32_t kMidiType = 1;
constexpr int32_t kMidiEventIsRealtime = 1 << 0;

struct VstEvent {
    int32_t type = 0;
    int32_t byteSize = 0;
    int32_t deltaFrames = 0;
    int32_t flags = 0;
    char data[16] = {};
};

struct VstMidiEvent {
    int32_t type = kMidiType;
    int32_t byteSize = 32;
    int32_t deltaFrames = 0;
    int32_t flags = 0;
    int32_t noteLength = 0;
    int32_t noteOffset = 0;
    char midiData[4] = {};
    char detune = 0;
    char noteOffVelocity = 0;
    char reserved1 = 0;
    char reserved2 = 0;
};
static_assert(sizeof(VstMidiEvent) == 32);

// A list of numEvents event pointers; the host allocates it with room for as many as it sends.
struct VstEvents {
    int32_t numEvents = 0;
    intptr_t reserved = 0;
    VstEvent* events[2] = {};
};

struct VstTimeInfo {
    double samplePos = 0.0;
    double sampleRate = 0.0;
    double nanoSeconds = 0.0;
    double ppqPos = 0.0;
    double tempo = 0.0;
    double barStartPos = 0.0;
    double cycleStartPos = 0.0;
    double cycleEndPos = 0.0;
    int32_t timeSigNumerator = 0;
    int32_t timeSigDenominator = 0;
    int32_t smpteOffset = 0;
    int32_t smpteFrameRate = 0;
    int32_t samplesToNextClock = 0;
    int32_t flags = 0;
};

// The editor rectangle a plug-in reports (note the order: top, left, bottom, right).
struct ERect {
    int16_t top = 0;
    int16_t left = 0;
    int16_t bottom = 0;
    int16_t right = 0;
};

// VstParameterProperties flags: bit 1 says minInteger and maxInteger are valid.
constexpr int32_t kParameterUsesIntegerMinMax = 1 << 1;

struct VstParameterProperties {
    float stepFloat = 0.0f;
    float smallStepFloat = 0.0f;
    float largeStepFloat = 0.0f;
    char label[64] = {};
    int32_t flags = 0;
    int32_t minInteger = 0;
    int32_t maxInteger = 0;
    int32_t stepInteger = 0;
    int32_t largeStepInteger = 0;
    char shortLabel[8] = {};
    int16_t displayIndex = 0;
    int16_t category = 0;
    int16_t numParametersInCategory = 0;
    int16_t reserved = 0;
    char categoryLabel[24] = {};
    char future[16] = {};
};

// Opcodes the host sends to a plug-in's dispatcher.
enum EffectOpcode : int32_t {
    effOpen = 0,
    effClose = 1,
    effSetProgram = 2,
    effGetProgram = 3,
    effGetParamLabel = 6,
    effGetParamDisplay = 7,
    effGetParamName = 8,
    effSetSampleRate = 10,
    effSetBlockSize = 11,
    effMainsChanged = 12,
    effEditGetRect = 13,
    effEditOpen = 14,
    effEditClose = 15,
    effEditIdle = 19,
    effProcessEvents = 25,
    effSetBypass = 44,
    effGetVendorString = 47,
    effGetProductString = 48,
    effCanDo = 51,
    effGetParameterProperties = 56,
};

// Opcodes a plug-in sends to the host callback (0-49; 5 is not defined).
enum HostOpcode : int32_t {
    audioMasterAutomate = 0,
    audioMasterVersion = 1,
    audioMasterCurrentId = 2,
    audioMasterIdle = 3,
    audioMasterPinConnected = 4,
    audioMasterWantMidi = 6,
    audioMasterGetTime = 7,
    audioMasterProcessEvents = 8,
    audioMasterSetTime = 9,
    audioMasterTempoAt = 10,
    audioMasterGetNumAutomatableParameters = 11,
    audioMasterGetParameterQuantization = 12,
    audioMasterIOChanged = 13,
    audioMasterNeedIdle = 14,
    audioMasterSizeWindow = 15,
    audioMasterGetSampleRate = 16,
    audioMasterGetBlockSize = 17,
    audioMasterGetInputLatency = 18,
    audioMasterGetOutputLatency = 19,
    audioMasterGetPreviousPlug = 20,
    audioMasterGetNextPlug = 21,
    audioMasterWillReplaceOrAccumulate = 22,
    audioMasterGetCurrentProcessLevel = 23,
    audioMasterGetAutomationState = 24,
    audioMasterOfflineStart = 25,
    audioMasterOfflineRead = 26,
    audioMasterOfflineWrite = 27,
    audioMasterOfflineGetCurrentPass = 28,
    audioMasterOfflineGetCurrentMetaPass = 29,
    audioMasterSetOutputSampleRate = 30,
    audioMasterGetOutputSpeakerArrangement = 31,
    audioMasterGetVendorString = 32,
    audioMasterGetProductString = 33,
    audioMasterGetVendorVersion = 34,
    audioMasterVendorSpecific = 35,
    audioMasterSetIcon = 36,
    audioMasterCanDo = 37,
    audioMasterGetLanguage = 38,
    audioMasterOpenWindow = 39,
    audioMasterCloseWindow = 40,
    audioMasterGetDirectory = 41,
    audioMasterUpdateDisplay = 42,
    audioMasterBeginEdit = 43,
    audioMasterEndEdit = 44,
    audioMasterOpenFileSelector = 45,
    audioMasterCloseFileSelector = 46,
    audioMasterEditFile = 47,
    audioMasterGetChunkFile = 48,
    audioMasterGetInputSpeakerArrangement = 49,
};

} // namespace vst

// A small plug-in for the host's and the player's tests, built several times with different compile
// definitions (see CMakeLists.txt beside it):
//   TEST_PLUGIN_SINE               an instrument that sounds a sine per held note
//   TEST_PLUGIN_GAIN               a stereo gain effect with the parameters "Gain" and "Bypass"
//   TEST_PLUGIN_CAN_BYPASS         answers effCanDo "bypass" with 1 and follows effSetBypass
//   TEST_PLUGIN_LEGACY_ENTRY       exports its entry point as "main" only
//   TEST_PLUGIN_MAGIC=n            reports n as its magic
//   TEST_PLUGIN_EDITOR             reports an editor with a 0 × 0 rectangle
//   TEST_PLUGIN_OUTPUTS=n          reports n outputs
//   TEST_PLUGIN_LONG_PRODUCT       fills the whole 68-byte product buffer with no terminator
//   TEST_PLUGIN_VERSION_IN_ENTRY   asks the host's version from inside its entry point
//   TEST_PLUGIN_PARAMS=n           reports n parameters (the first with an integer range)
//   TEST_PLUGIN_LOG                records every dispatcher call it receives
// Every build exports a few functions through which a test reads what the plug-in saw (TestPlugin*).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

#include "midi/playback/sampler/PluginInterface.h"

#define TEST_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

#ifdef TEST_PLUGIN_MAGIC
constexpr int32_t kMagic = TEST_PLUGIN_MAGIC;
#else
constexpr int32_t kMagic = vst::kEffectMagic;
#endif

#if defined(TEST_PLUGIN_OUTPUTS)
constexpr int32_t kOutputs = TEST_PLUGIN_OUTPUTS;
#elif defined(TEST_PLUGIN_SINE)
constexpr int32_t kOutputs = 1;
#else
constexpr int32_t kOutputs = 2;
#endif

#if defined(TEST_PLUGIN_GAIN)
constexpr int32_t kInputs = 2;
constexpr int32_t kParams = 2;
#else
constexpr int32_t kInputs = 0;
#ifdef TEST_PLUGIN_PARAMS
constexpr int32_t kParams = TEST_PLUGIN_PARAMS;
#else
constexpr int32_t kParams = 0;
#endif
#endif

constexpr double kSampleRateDefault = 44100.0;
constexpr int kMaxPending = 512;

struct SLogEntry {
    int32_t opcode;
    int32_t index;
    intptr_t value;
    float opt;
};

struct SPending {
    int32_t frame;
    unsigned char status;
    unsigned char data1;
    unsigned char data2;
};

struct SInstance {
    vst::AEffect effect;
    vst::HostCallback host = nullptr;
    double sampleRate = kSampleRateDefault;
    float params[kParams > 0 ? kParams : 1] = {};
    // Sine voices: the level per key (0 = silent) and its phase.
    float level[128] = {};
    double phase[128] = {};
    std::vector<SPending> pending;
    bool bypassed = false;
};

// What the exported functions report; one set per loaded library.
std::mutex g_lock;
std::vector<SLogEntry> g_log;
std::list<std::unique_ptr<SInstance>> g_instances;
intptr_t g_versionAnswer = -1;
int32_t g_bypassCalls = 0;
intptr_t g_lastBypass = -1;
void* g_editorHandle = nullptr;
int32_t g_editorIdles = 0;
int32_t g_processedEvents = 0;
vst::ERect g_editorRect;

SInstance* InstanceOf(vst::AEffect* effect) {
    return static_cast<SInstance*>(effect->object);
}

void CopyText(void* ptr, const char* text, size_t size) {
    if (ptr == nullptr || size == 0)
        return;
    char* out = static_cast<char*>(ptr);
    std::strncpy(out, text, size - 1);
    out[size - 1] = '\0';
}

[[maybe_unused]] void ApplyMidi(SInstance& instance, const SPending& event) {
    const int kind = event.status & 0xF0;
    const int key = event.data1 & 0x7F;
    if (kind == 0x90 && event.data2 != 0)
        instance.level[key] = 0.1f * static_cast<float>(event.data2) / 127.0f;
    else if (kind == 0x80 || kind == 0x90)
        instance.level[key] = 0.0f;
}

// Fills (or adds to) the outputs from frame 0 to frames, applying each pending event at its frame.
void Render(SInstance& instance, float** inputs, float** outputs, int32_t frames, bool accumulate) {
    if (outputs == nullptr || frames <= 0)
        return;
#if defined(TEST_PLUGIN_GAIN)
    const float gain = instance.bypassed ? 1.0f : instance.params[0];
    for (int32_t channel = 0; channel < 2; ++channel) {
        for (int32_t i = 0; i < frames; ++i) {
            const float in = inputs != nullptr && inputs[channel] != nullptr ? inputs[channel][i] : 0.0f;
            outputs[channel][i] = (accumulate ? outputs[channel][i] : 0.0f) + in * gain;
        }
    }
    instance.pending.clear();
#else
    (void)inputs;
    std::stable_sort(instance.pending.begin(), instance.pending.end(),
                     [](const SPending& a, const SPending& b) { return a.frame < b.frame; });
    size_t next = 0;
    for (int32_t i = 0; i < frames; ++i) {
        while (next < instance.pending.size() && instance.pending[next].frame <= i)
            ApplyMidi(instance, instance.pending[next++]);
        float sample = 0.0f;
#ifdef TEST_PLUGIN_SINE
        for (int key = 0; key < 128; ++key) {
            if (instance.level[key] == 0.0f)
                continue;
            const double frequency = 440.0 * std::pow(2.0, (key - 69) / 12.0);
            sample += instance.level[key] * static_cast<float>(std::sin(instance.phase[key]));
            instance.phase[key] =
                std::fmod(instance.phase[key] + 2.0 * M_PI * frequency / instance.sampleRate, 2.0 * M_PI);
        }
#endif
        for (int32_t channel = 0; channel < kOutputs; ++channel)
            outputs[channel][i] = (accumulate ? outputs[channel][i] : 0.0f) + sample;
    }
    while (next < instance.pending.size())
        ApplyMidi(instance, instance.pending[next++]);
    instance.pending.clear();
#endif
}

void ProcessReplacing(vst::AEffect* effect, float** inputs, float** outputs, int32_t frames) {
    Render(*InstanceOf(effect), inputs, outputs, frames, false);
}

void ProcessAccumulating(vst::AEffect* effect, float** inputs, float** outputs, int32_t frames) {
    Render(*InstanceOf(effect), inputs, outputs, frames, true);
}

void SetParameter(vst::AEffect* effect, int32_t index, float value) {
    if (index >= 0 && index < kParams)
        InstanceOf(effect)->params[index] = value;
}

float GetParameter(vst::AEffect* effect, int32_t index) {
    return index >= 0 && index < kParams ? InstanceOf(effect)->params[index] : 0.0f;
}

const char* ParamName(int32_t index) {
#if defined(TEST_PLUGIN_GAIN)
    return index == 0 ? "Gain" : "Bypass";
#else
    static const char* const kNames[] = {"Volume", "Tone", "Space"};
    return index >= 0 && index < 3 ? kNames[index] : "Param";
#endif
}

intptr_t Dispatcher(vst::AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                    float opt) {
    SInstance& instance = *InstanceOf(effect);
#ifdef TEST_PLUGIN_LOG
    {
        std::lock_guard<std::mutex> lock(g_lock);
        g_log.push_back({opcode, index, value, opt});
    }
#endif
    switch (opcode) {
    case vst::effClose: {
        std::lock_guard<std::mutex> lock(g_lock);
        g_instances.remove_if(
            [&](const std::unique_ptr<SInstance>& each) { return each.get() == &instance; });
        return 1;
    }
    case vst::effSetSampleRate:
        if (opt > 0.0f)
            instance.sampleRate = opt;
        return 1;
    case vst::effGetParamName:
        CopyText(ptr, ParamName(index), 32);
        return 1;
    case vst::effGetParamLabel:
        CopyText(ptr, index == 0 ? "dB" : "%", 8);
        return 1;
    case vst::effGetParamDisplay: {
        char text[16];
        const float v = index >= 0 && index < kParams ? instance.params[index] : 0.0f;
        std::snprintf(text, sizeof text, "%d", static_cast<int>(std::lround(v * 100.0f)));
        CopyText(ptr, text, 8);
        return 1;
    }
    case vst::effGetParameterProperties: {
        if (ptr == nullptr || index != 0 || kParams == 0)
            return 0;
        auto* properties = static_cast<vst::VstParameterProperties*>(ptr);
        properties->flags = vst::kParameterUsesIntegerMinMax;
        properties->minInteger = -60;
        properties->maxInteger = 6;
        return 1;
    }
    case vst::effProcessEvents: {
        const auto* events = static_cast<const vst::VstEvents*>(ptr);
        if (events == nullptr)
            return 0;
        for (int32_t i = 0; i < events->numEvents; ++i) {
            const vst::VstEvent* event = events->events[i];
            if (event == nullptr || event->type != vst::kMidiType)
                continue;
            const auto* midi = reinterpret_cast<const vst::VstMidiEvent*>(event);
            if (instance.pending.size() < kMaxPending)
                instance.pending.push_back({midi->deltaFrames, static_cast<unsigned char>(midi->midiData[0]),
                                            static_cast<unsigned char>(midi->midiData[1]),
                                            static_cast<unsigned char>(midi->midiData[2])});
            std::lock_guard<std::mutex> lock(g_lock);
            ++g_processedEvents;
        }
        return 1;
    }
    case vst::effSetBypass: {
        std::lock_guard<std::mutex> lock(g_lock);
        ++g_bypassCalls;
        g_lastBypass = value;
#ifdef TEST_PLUGIN_CAN_BYPASS
        instance.bypassed = value != 0;
        return 1;
#else
        return 0;
#endif
    }
    case vst::effGetProductString:
#ifdef TEST_PLUGIN_LONG_PRODUCT
        // 68 bytes, the whole of the host's buffer, and no terminator.
        if (ptr != nullptr)
            std::memset(ptr, 'P', 68);
#else
        CopyText(ptr, "Quillora test plug-in", 64);
#endif
        return 1;
    case vst::effGetVendorString:
        CopyText(ptr, "Quillora tests", 64);
        return 1;
    case vst::effCanDo: {
        const char* capability = static_cast<const char*>(ptr);
        if (capability == nullptr)
            return 0;
#ifdef TEST_PLUGIN_CAN_BYPASS
        if (std::strcmp(capability, "bypass") == 0)
            return 1;
#endif
#ifdef TEST_PLUGIN_SINE
        if (std::strcmp(capability, "receiveVstEvents") == 0 ||
            std::strcmp(capability, "receiveVstMidiEvent") == 0)
            return 1;
#endif
        return 0;
    }
#ifdef TEST_PLUGIN_EDITOR
    case vst::effEditGetRect:
        if (ptr != nullptr)
            *static_cast<vst::ERect**>(ptr) = &g_editorRect;
        return 1;
    case vst::effEditOpen: {
        std::lock_guard<std::mutex> lock(g_lock);
        g_editorHandle = ptr;
        return 1;
    }
    case vst::effEditClose: {
        std::lock_guard<std::mutex> lock(g_lock);
        g_editorHandle = nullptr;
        return 1;
    }
    case vst::effEditIdle: {
        std::lock_guard<std::mutex> lock(g_lock);
        ++g_editorIdles;
        return 1;
    }
#endif
    default:
        return 0;
    }
}

vst::AEffect* CreateInstance(vst::HostCallback host) {
    auto instance = std::make_unique<SInstance>();
    instance->host = host;
    vst::AEffect& effect = instance->effect;
    effect.magic = kMagic;
    effect.dispatcher = Dispatcher;
    effect.process = ProcessAccumulating;
    effect.processReplacing = ProcessReplacing;
    effect.setParameter = SetParameter;
    effect.getParameter = GetParameter;
    effect.numPrograms = 1;
    effect.numParams = kParams;
    effect.numInputs = kInputs;
    effect.numOutputs = kOutputs;
    effect.flags = vst::kFlagCanReplacing;
#ifdef TEST_PLUGIN_SINE
    effect.flags |= vst::kFlagIsSynth;
#endif
#ifdef TEST_PLUGIN_EDITOR
    effect.flags |= vst::kFlagHasEditor;
#endif
    effect.object = instance.get();
    effect.uniqueID = 0x51546573;
    effect.version = 1;
#if defined(TEST_PLUGIN_GAIN)
    instance->params[0] = 1.0f;
#endif
#ifdef TEST_PLUGIN_VERSION_IN_ENTRY
    if (host != nullptr) {
        const intptr_t answer = host(&effect, vst::audioMasterVersion, 0, 0, nullptr, 0.0f);
        std::lock_guard<std::mutex> lock(g_lock);
        g_versionAnswer = answer;
    }
#endif
    std::lock_guard<std::mutex> lock(g_lock);
    g_instances.push_back(std::move(instance));
    return &g_instances.back()->effect;
}

} // namespace

#ifdef TEST_PLUGIN_LEGACY_ENTRY
// Exported under the old entry name only; the assembler name keeps the compiler's rules for a program's
// main function out of it.
TEST_PLUGIN_EXPORT vst::AEffect* TestPluginLegacyEntry(vst::HostCallback host) __asm__("main");
TEST_PLUGIN_EXPORT vst::AEffect* TestPluginLegacyEntry(vst::HostCallback host) {
    return CreateInstance(host);
}
#else
TEST_PLUGIN_EXPORT vst::AEffect* VSTPluginMain(vst::HostCallback host) {
    return CreateInstance(host);
}
#endif

// The dispatcher calls received so far (with TEST_PLUGIN_LOG), oldest first: fills at most `capacity` opcodes
// (and, when the arrays are given, their index, value and opt) and answers how many were recorded.
TEST_PLUGIN_EXPORT int32_t TestPluginLog(int32_t* opcodes, intptr_t* values, float* opts, int32_t capacity) {
    std::lock_guard<std::mutex> lock(g_lock);
    const int32_t count = static_cast<int32_t>(g_log.size());
    for (int32_t i = 0; i < count && i < capacity; ++i) {
        if (opcodes != nullptr)
            opcodes[i] = g_log[i].opcode;
        if (values != nullptr)
            values[i] = g_log[i].value;
        if (opts != nullptr)
            opts[i] = g_log[i].opt;
    }
    return count;
}

TEST_PLUGIN_EXPORT void TestPluginClearLog() {
    std::lock_guard<std::mutex> lock(g_lock);
    g_log.clear();
    g_processedEvents = 0;
    g_bypassCalls = 0;
    g_lastBypass = -1;
    g_editorIdles = 0;
}

// The host's answer to audioMasterVersion asked from inside the entry point (-1: not asked).
TEST_PLUGIN_EXPORT intptr_t TestPluginVersionAnswer() {
    std::lock_guard<std::mutex> lock(g_lock);
    return g_versionAnswer;
}

// How many effSetBypass calls arrived, and the last one's value (-1: none).
TEST_PLUGIN_EXPORT int32_t TestPluginBypassCalls(intptr_t* lastValue) {
    std::lock_guard<std::mutex> lock(g_lock);
    if (lastValue != nullptr)
        *lastValue = g_lastBypass;
    return g_bypassCalls;
}

// The window handle the editor is open in (null when closed) and the number of effEditIdle calls.
TEST_PLUGIN_EXPORT void* TestPluginEditorHandle(int32_t* idles) {
    std::lock_guard<std::mutex> lock(g_lock);
    if (idles != nullptr)
        *idles = g_editorIdles;
    return g_editorHandle;
}

// MIDI events received through effProcessEvents since the log was last cleared.
TEST_PLUGIN_EXPORT int32_t TestPluginProcessedEvents() {
    std::lock_guard<std::mutex> lock(g_lock);
    return g_processedEvents;
}

// Instances alive (created by the entry point and not yet closed).
TEST_PLUGIN_EXPORT int32_t TestPluginInstanceCount() {
    std::lock_guard<std::mutex> lock(g_lock);
    return static_cast<int32_t>(g_instances.size());
}

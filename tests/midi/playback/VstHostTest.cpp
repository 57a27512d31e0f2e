/*
 * Exercises the plug-in host against small test plug-ins loaded as shared libraries. A test host
 * builds its chain from a list of paths, and many tests call VstHostCallback directly, taking the
 * part of a plug-in that asks its host something. What a plug-in received is read through a second
 * handle on its library, and played audio through a capturing wave sink or the engine's output.
 * Time comes from a virtual clock, so the playback tests advance it one block at a time and wait
 * for the engine thread before they look at results.
 */
#include <dlfcn.h>

#include <algorithm>
#include <barrier>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "midi/playback/engine/EngineClock.h"
#include "midi/playback/sampler/PlayerEngine.h"
#include "midi/playback/sampler/VstHost.h"
#include "midi/playback/sampler/WaveDevice.h"

namespace {

// Builds the path without checking that the file exists, so an unknown name serves as the case of
// a missing library.
std::string PluginPath(const std::string& name) {
    return (std::filesystem::path(QUILLORA_TEST_PLUGIN_DIR) / (name + ".so")).string();
}

// A second handle on a test plug-in's library: keeps its recorded state alive across the host's unload and
// reads it through the functions the plug-in exports.
class CPluginProbe {
public:
    // Opening a library that is already in the process yields the same copy with a higher
    // reference count, so probe and host see the same static data. On failure the handle is null,
    // which IsLoaded reports.
    explicit CPluginProbe(const std::string& name) : m_module(dlopen(PluginPath(name).c_str(), RTLD_NOW)) {}
    ~CPluginProbe() {
        if (m_module != nullptr)
            dlclose(m_module);
    }
    bool IsLoaded() const { return m_module != nullptr; }

    // The dispatcher calls as (opcode, value) pairs; effSetSampleRate's value is its opt.
    std::vector<std::pair<int32_t, double>> Log() const {
        auto log = Function<int32_t (*)(int32_t*, intptr_t*, float*, int32_t)>("TestPluginLog");
        // The first call passes null buffers and is used for its count, which sizes the three
        // arrays that the second call fills.
        const int32_t count = log(nullptr, nullptr, nullptr, 0);
        std::vector<int32_t> opcodes(count);
        std::vector<intptr_t> values(count);
        std::vector<float> opts(count);
        log(opcodes.data(), values.data(), opts.data(), count);
        std::vector<std::pair<int32_t, double>> result;
        for (int32_t i = 0; i < count; ++i)
            result.emplace_back(opcodes[i], opcodes[i] == vst::effSetSampleRate ? opts[i] : values[i]);
        return result;
    }
    void ClearLog() const { Function<void (*)()>("TestPluginClearLog")(); }
    int32_t InstanceCount() const { return Function<int32_t (*)()>("TestPluginInstanceCount")(); }
    intptr_t VersionAnswer() const { return Function<intptr_t (*)()>("TestPluginVersionAnswer")(); }
    int32_t BypassCalls(intptr_t* last) const {
        return Function<int32_t (*)(intptr_t*)>("TestPluginBypassCalls")(last);
    }
    // Returns the handle the plug-in holds for its editor; the idle count is asked for by passing
    // idles.
    void* EditorHandle(int32_t* idles = nullptr) const {
        return Function<void* (*)(int32_t*)>("TestPluginEditorHandle")(idles);
    }

private:
    // The cast checks nothing, so F must match the exported function's real signature. A name the
    // library does not export gives a null pointer, which must not be called.
    template <typename F> F Function(const char* name) const {
        return reinterpret_cast<F>(dlsym(m_module, name));
    }
    void* m_module;
};

// The host under test: its chain is the given libraries; it answers the sample rate, block size and
// version the way the sampled-sound player does, and records who called while it answered audioMasterIdle.
class CTestHost final : public CVstHost {
public:
    explicit CTestHost(std::vector<std::string> paths = {}) : m_paths(std::move(paths)) {}
    // Stops here because the overrides of this class are still in place; once the base destructor
    // runs, virtual calls no longer reach them.
    ~CTestHost() override { Stop(); }

    // Each plug-in joins the chain before its library is loaded, so one that fails to load is
    // already in the chain when this returns false. Later paths are then not tried.
    bool LoadPlugins() override {
        for (const std::string& path : m_paths) {
            auto plugin = std::make_unique<CVstPlugin>();
            // Taken before the move, since the unique_ptr is empty afterwards.
            CVstPlugin& added = *plugin;
            AppendPlugin(std::move(plugin));
            if (!added.Load(path))
                return false;
        }
        return true;
    }

    // Runs on the thread that made the callback, inside the handler, which lets a test look at the
    // caller while the call is in progress. Empty means idle calls have no effect here.
    std::function<void()> onIdle;
    // Starts as a dummy address that is never dereferenced, so that a null stored by OnVersion can
    // be told from OnVersion not having run.
    CVstEffect* versionCaller = reinterpret_cast<CVstEffect*>(1);

protected:
    intptr_t OnVersion() override {
        versionCaller = GetCurrentCaller();
        return 2400;
    }
    void OnIdle() override {
        if (onIdle)
            onIdle();
    }
    intptr_t OnGetSampleRate() override { return 44100; }
    intptr_t OnGetBlockSize() override { return 4410; }

private:
    std::vector<std::string> m_paths;
};

// An editor window that records what the host asks of it.
class CFakeEditorWindow final : public IVstEditorWindow {
public:
    // There is no real window behind this; the object's own address is a distinct value to compare
    // with what the plug-in received.
    void* GetNativeHandle() override { return this; }
    void SetClientSize(int width, int height) override {
        m_width = width;
        m_height = height;
    }
    void Show() override { m_visible = true; }
    void Hide() override { m_visible = false; }
    bool IsVisible() const override { return m_visible; }
    int GetOuterWidth() const override { return m_width; }
    void MoveTo(int, int) override {}
    void SetListener(CVstWndListener*) override {}

    // -1 marks a window that has not been sized yet.
    int m_width = -1;
    int m_height = -1;
    bool m_visible = false;
};

// Gives each test its own virtual clock and capture store. Hosts are locals of the test bodies, so
// they are gone before TearDown removes the sink factory and the clock.
class VstHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetPlayerEngineClock(m_clock);
        // The factory captures this fixture, so it must be cleared before the fixture is
        // destroyed.
        SetWaveSinkFactory([this] { return std::make_unique<CCaptureWaveSink>(m_clock, m_captured); });
    }
    void TearDown() override {
        SetWaveSinkFactory(nullptr);
        SetPlayerEngineClock(nullptr);
    }

    // A host with one instantiated plug-in (not opened).
    static std::unique_ptr<CTestHost> Instantiated(const std::string& name) {
        auto host = std::make_unique<CTestHost>(std::vector<std::string>{PluginPath(name)});
        // EXPECT is used because ASSERT returns without a value and does not compile in a function
        // that returns one. The host is therefore returned even after a failed step.
        EXPECT_TRUE(host->LoadPlugins());
        EXPECT_TRUE(host->GetPlugin(0)->Instantiate());
        return host;
    }

    std::shared_ptr<CVirtualEngineClock> m_clock = std::make_shared<CVirtualEngineClock>();
    // Held jointly with the sinks, so the samples can still be read after the host has stopped and
    // its sink is gone.
    std::shared_ptr<CCaptureWaveSink::SShared> m_captured = std::make_shared<CCaptureWaveSink::SShared>();
};

// Instantiation must succeed exactly where loading did: a failed Load leaves nothing to
// instantiate, and Unload still reports success after it.
TEST_F(VstHostTest, LoadTakesEitherEntryPointAndFailsWithout) {
    struct SCase {
        std::string path;
        bool loads;
    };
    const SCase cases[] = {
        {PluginPath("quillora_sine"), true},
        {PluginPath("quillora_test_legacy"), true}, // exports only "main"
        {"libm.so.6", false},                       // a library with neither entry point
        {PluginPath("no_such_plugin"), false},
    };
    for (const SCase& c : cases) {
        CVstPlugin plugin;
        EXPECT_EQ(plugin.Load(c.path), c.loads) << c.path;
        EXPECT_EQ(plugin.Instantiate(), c.loads) << c.path;
        if (c.loads) {
            EXPECT_EQ(plugin.GetEffect().GetProductString(), "Quillora test plug-in");
            // The plug-in frees its instance in effClose, so this has to come before Unload, while
            // the library's code is still mapped.
            plugin.GetEffect().Dispatch(vst::effClose);
        }
        EXPECT_TRUE(plugin.Unload());
    }
}

// The sine instrument comes first in the chain, so it is already loaded when the second plug-in
// fails. The probe then shows whether the failed Start also closed it.
TEST_F(VstHostTest, StartWithWrongMagicFailsAndUnloadsWhatItLoaded) {
    CPluginProbe sine("quillora_sine");
    ASSERT_TRUE(sine.IsLoaded());
    // The failures come at different stages: the missing library cannot be loaded, while the one
    // with 65 outputs loads and is refused when instantiated.
    for (const char* failing : {"quillora_test_badmagic", "quillora_test_outputs65", "no_such_plugin"}) {
        CTestHost host({PluginPath("quillora_sine"), PluginPath(failing)});
        EXPECT_FALSE(host.Start()) << failing;
        EXPECT_EQ(host.GetPluginCount(), 0u) << failing;
        EXPECT_EQ(sine.InstanceCount(), 0) << failing << ": the sine instrument was not closed";
    }
}

// Compares the plug-in's own log of dispatcher calls with the exact expected sequence, so an
// extra, missing or swapped call fails the test.
TEST_F(VstHostTest, StartOpensInOrderAndStopClosesInReverse) {
    CPluginProbe logger("quillora_test_logger");
    ASSERT_TRUE(logger.IsLoaded());
    logger.ClearLog();
    CTestHost host({PluginPath("quillora_test_logger")});
    ASSERT_TRUE(host.Start());
    ASSERT_EQ(host.GetPluginCount(), 1u);
    EXPECT_EQ(host.GetEngine().GetRenderList().size(), 1u);
    using Calls = std::vector<std::pair<int32_t, double>>;
    // The block size changes only while the plug-in is switched off: it is 11025 before the first
    // switch-on, then mains goes to 0, the size becomes 4410 and mains goes back to 1.
    EXPECT_EQ(logger.Log(), (Calls{{vst::effOpen, 0},
                                   {vst::effSetSampleRate, 44100.0},
                                   {vst::effSetBlockSize, 11025},
                                   {vst::effMainsChanged, 1},
                                   {vst::effMainsChanged, 0},
                                   {vst::effSetBlockSize, 4410},
                                   {vst::effMainsChanged, 1}}));
    // Cleared so that the next comparison sees the calls made by Stop alone: switch off first,
    // then close.
    logger.ClearLog();
    EXPECT_TRUE(host.Stop());
    EXPECT_EQ(logger.Log(), (Calls{{vst::effMainsChanged, 0}, {vst::effClose, 0}}));
    EXPECT_EQ(host.GetPluginCount(), 0u);
    EXPECT_EQ(logger.InstanceCount(), 0);
}

TEST_F(VstHostTest, CloseAllTwiceNeverCallsAClosedPlugin) {
    // A failed start runs CloseAll inside OpenAll and again in Stop: the closed instance is freed by the
    // plug-in and must not be called again.
    CPluginProbe logger("quillora_test_logger");
    logger.ClearLog();
    auto host = Instantiated("quillora_test_logger");
    EXPECT_TRUE(host->OpenAll());
    EXPECT_TRUE(host->CloseAll());
    EXPECT_TRUE(host->CloseAll());
    // Closing drops the pointer to the plug-in's record, which leaves the second CloseAll nothing
    // to call. The plug-in object itself stays in the chain.
    EXPECT_EQ(host->GetPlugin(0)->GetEffect().GetAEffect(), nullptr);
    const auto log = logger.Log();
    EXPECT_EQ(
        std::count_if(log.begin(), log.end(), [](const auto& call) { return call.first == vst::effClose; }),
        1);
    EXPECT_FALSE(host->OpenAll()) << "a plug-in without an instance cannot be opened";
}

// The engine's stereo reading needs two output pointers even from a mono plug-in, so a single
// output gets two entries that point to the same samples.
TEST_F(VstHostTest, BufferSetHasTwoOutputsAtLeastAndMonoRepeatsTheFirst) {
    struct SCase {
        int32_t outputs;
        size_t entries;
    };
    // 0 outputs give no pointer table, 1 gives two equal pointers, 2 give two different ones and 3
    // give three.
    for (const SCase c : {SCase{0, 0}, SCase{1, 2}, SCase{2, 2}, SCase{3, 3}}) {
        CVstBufferSet buffers;
        ASSERT_TRUE(buffers.Allocate(2, c.outputs));
        EXPECT_EQ(buffers.GetInputCount(), 2u);
        ASSERT_EQ(buffers.GetOutputCount(), c.entries) << c.outputs;
        if (c.entries == 0) {
            EXPECT_EQ(buffers.GetOutputs(), nullptr);
            continue;
        }
        float** outputs = buffers.GetOutputs();
        EXPECT_EQ(outputs[1] == outputs[0], c.outputs == 1) << c.outputs;
        // Reading the last sample checks that the buffer is zeroed over its full length.
        EXPECT_EQ(outputs[0][CVstBufferSet::kOutputSamples - 1], 0.0f);
    }
}

// Calls the plug-in directly, without engine or timer: one note-on, then one block of 882 samples,
// which is 20 ms at 44100 Hz.
TEST_F(VstHostTest, MonoInstrumentSoundsInBothChannels) {
    auto host = Instantiated("quillora_sine");
    ASSERT_TRUE(host->OpenAll());
    CVstEffect& effect = host->GetPlugin(0)->GetEffect();
    ASSERT_EQ(effect.GetNumOutputs(), 1);
    vst::VstMidiEvent noteOn;
    // The MIDI bytes are stored as char, hence the cast: 0x90 is 144 and does not fit a signed
    // char. The three bytes are note-on on the first channel, key 69 and velocity 100.
    noteOn.midiData[0] = static_cast<char>(0x90);
    noteOn.midiData[1] = 69;
    noteOn.midiData[2] = 100;
    vst::VstEvents events;
    events.numEvents = 1;
    // The event list holds pointers to the general event type, so the MIDI event is passed through
    // a cast and must outlive the ProcessEvents call.
    events.events[0] = reinterpret_cast<vst::VstEvent*>(&noteOn);
    ASSERT_TRUE(effect.ProcessEvents(&events));
    float** outputs = effect.GetBuffers().GetOutputs();
    effect.GetAEffect()->processReplacing(effect.GetAEffect(), effect.GetBuffers().GetInputs(), outputs, 882);
    float peak = 0.0f;
    // The level is taken from the second entry, which the mono plug-in does not fill separately;
    // it sounds because both entries share one buffer.
    for (int i = 0; i < 882; ++i)
        peak = std::max(peak, std::abs(outputs[1][i]));
    EXPECT_GT(peak, 0.05f);
    EXPECT_EQ(outputs[1], outputs[0]);
}

// Takes the same mono instrument through the whole path: queued message, engine thread, mix and
// wave sink.
TEST_F(VstHostTest, MonoInstrumentPlaysTheSameSamplesLeftAndRight) {
    CTestHost host({PluginPath("quillora_sine")});
    ASSERT_TRUE(host.Start());
    CPlayerEngine& engine = host.GetEngine();
    ASSERT_TRUE(engine.StartTimer());
    // The message is packed with the status in the low byte: 0x90, then key 0x45, which is 69,
    // then velocity 0x64, which is 100.
    ASSERT_TRUE(engine.QueueMessage(0x644590)); // note-on, A4, velocity 100
    // The note lands at the end of the first block; the second sounds throughout.
    for (int block = 0; block < 2; ++block) {
        // The sum covers the timer's period and its delay. Waiting for the engine thread
        // afterwards keeps the two blocks apart, so the clock does not move on while one is still
        // being rendered.
        m_clock->AdvanceBy(int64_t{engine.GetTimer().GetPeriod() + engine.GetTimer().GetDelay()} * 1000);
        ASSERT_TRUE(engine.GetThread().WaitUntilIdle(1000));
    }
    engine.StopTimer();
    m_clock->AdvanceBy(1'000'000); // the sink reports its buffers played
    EXPECT_TRUE(host.Stop());

    // The sink's store is shared between threads, so it is read under its mutex.
    std::lock_guard<std::mutex> lock(m_captured->mutex);
    // Two blocks of 882 frames with two channels each make 3528 samples.
    ASSERT_GE(m_captured->samples.size(), 2u * 2 * 882);
    int differing = 0;
    int sounding = 0;
    // Samples are interleaved, left then right, so i steps by 2 over frames. Each comparison adds
    // 0 or 1 to its counter.
    for (size_t i = 0; i + 1 < m_captured->samples.size(); i += 2) {
        differing += m_captured->samples[i] != m_captured->samples[i + 1];
        sounding += m_captured->samples[i] != 0;
    }
    EXPECT_EQ(differing, 0);
    // The first block is nearly silent and a sine passes through zero, so the bound stays well
    // below the 882 frames of the second block.
    EXPECT_GT(sounding, 400);
}

// The limit is 64 channels in each direction: 64 is accepted, while 65 and a negative count are
// refused.
TEST_F(VstHostTest, ChannelCountsAboveTheLimitAreRefused) {
    struct SCase {
        int32_t inputs;
        int32_t outputs;
        bool accepted;
    };
    const SCase cases[] = {{2, 64, true}, {64, 2, true}, {2, 65, false}, {65, 2, false}, {-1, 2, false}};
    for (const SCase& c : cases) {
        // A record made by hand is enough for Attach, which here needs the magic and the channel
        // counts but no library.
        vst::AEffect record;
        record.magic = vst::kEffectMagic;
        record.numInputs = c.inputs;
        record.numOutputs = c.outputs;
        CVstEffect effect;
        EXPECT_EQ(effect.Attach(&record), c.accepted) << c.inputs << " in, " << c.outputs << " out";
        // An accepted record can be looked up by its address; a refused one must leave no entry.
        EXPECT_EQ(FindRegisteredEffect(&record), c.accepted ? &effect : nullptr);
        // Detach also has to work after a refused Attach. It removes the entry before the record
        // on the stack goes away.
        effect.Detach();
        EXPECT_EQ(FindRegisteredEffect(&record), nullptr);
    }
    // The same limit through a real library: loading succeeds and the refusal comes from
    // Instantiate.
    CVstPlugin plugin;
    ASSERT_TRUE(plugin.Load(PluginPath("quillora_test_outputs65")));
    EXPECT_FALSE(plugin.Instantiate());
}

// The long product name must come back as exactly 67 characters, while the short vendor name
// arrives whole.
TEST_F(VstHostTest, TextsAreCutInsideTheirBuffers) {
    auto host = Instantiated("quillora_test_longproduct");
    EXPECT_EQ(host->GetPlugin(0)->GetEffect().GetProductString(), std::string(67, 'P'));
    EXPECT_EQ(host->GetPlugin(0)->GetEffect().GetVendorString(), "Quillora tests");
}

TEST_F(VstHostTest, ParameterCallsReachThePlugin) {
    auto host = Instantiated("quillora_test_params3");
    CVstEffect& effect = host->GetPlugin(0)->GetEffect();
    EXPECT_EQ(effect.GetNumParams(), 3);
    EXPECT_EQ(effect.GetParamName(1), "Tone");
    EXPECT_TRUE(effect.SetParameter(1, 0.25f));
    // 0.25 has an exact binary form, so comparing for equality is sound here.
    EXPECT_EQ(effect.GetParameter(1), 0.25f);
    EXPECT_EQ(effect.GetParamDisplay(1), "25");
    EXPECT_EQ(effect.GetParamLabel(1), "%");
    vst::VstParameterProperties properties;
    // Properties are optional for each parameter: the plug-in describes parameter 0, with a range
    // from -60 to 6, and gives none for parameter 1.
    ASSERT_TRUE(effect.GetParamProperties(0, properties));
    EXPECT_EQ(properties.minInteger, -60);
    EXPECT_EQ(properties.maxInteger, 6);
    EXPECT_FALSE(effect.GetParamProperties(1, properties));
}

// An effect that was never attached answers with the neutral value of each return type: false, 0,
// an empty string or no rectangle.
TEST_F(VstHostTest, CallsWithoutAnInstanceDoNothing) {
    CVstEffect effect;
    vst::VstParameterProperties properties;
    CFakeEditorWindow window;
    EXPECT_FALSE(effect.SetParameter(0, 1.0f));
    EXPECT_EQ(effect.GetParameter(0), 0.0f);
    EXPECT_EQ(effect.GetParamName(0), "");
    EXPECT_FALSE(effect.GetParamProperties(0, properties));
    EXPECT_FALSE(effect.SetBypass(true));
    EXPECT_FALSE(effect.CanBypass());
    EXPECT_FALSE(effect.ProcessEvents(nullptr));
    EXPECT_FALSE(effect.EditorGetRect().has_value());
    EXPECT_FALSE(effect.EditorOpen(&window));
    EXPECT_FALSE(effect.EditorIdle());
    EXPECT_EQ(effect.Dispatch(vst::effOpen), 0);
}

// The plug-in asks for the version while its entry point is still running, before it has returned
// a record. The host can answer, but it has nothing yet to match with an effect.
TEST_F(VstHostTest, VersionAskedFromTheEntryPointGetsNoCaller) {
    CPluginProbe probe("quillora_test_version");
    auto host = Instantiated("quillora_test_version");
    EXPECT_EQ(probe.VersionAnswer(), 2400);
    // Null here, not the dummy start value, shows that OnVersion ran and found no caller.
    EXPECT_EQ(host->versionCaller, nullptr);
}

// Follows an editor from before opening to after CloseAll, watching both sides: the fake window
// for what the host does, the probe for what the plug-in received.
TEST_F(VstHostTest, EditorOpensInTheWindowResizesAndIdles) {
    CPluginProbe probe("quillora_test_editor");
    auto host = Instantiated("quillora_test_editor");
    CVstEffect& effect = host->GetPlugin(0)->GetEffect();
    vst::AEffect* record = effect.GetAEffect();
    ASSERT_NE(effect.GetEditor(), nullptr);
    const auto rect = effect.EditorGetRect();
    ASSERT_TRUE(rect.has_value());
    // An empty rectangle still counts as an answer and does not keep the editor from opening
    // below.
    EXPECT_EQ(rect->right - rect->left, 0);
    EXPECT_EQ(rect->bottom - rect->top, 0);

    // Before the editor is open a size request has no window to resize, nor idle time to give.
    EXPECT_EQ(VstHostCallback(record, vst::audioMasterSizeWindow, 640, 480, nullptr, 0.0f), 0);
    EXPECT_FALSE(host->IdleEditors());

    CFakeEditorWindow window;
    ASSERT_TRUE(effect.EditorOpen(&window));
    EXPECT_EQ(probe.EditorHandle(), window.GetNativeHandle());
    // The callback's index carries the width and its value the height; the answer is 1 now that a
    // window is open.
    EXPECT_EQ(VstHostCallback(record, vst::audioMasterSizeWindow, 640, 480, nullptr, 0.0f), 1);
    EXPECT_EQ(window.m_width, 640);
    EXPECT_EQ(window.m_height, 480);
    // A caller the host does not know has no window.
    vst::AEffect stranger;
    EXPECT_EQ(VstHostCallback(&stranger, vst::audioMasterSizeWindow, 1, 1, nullptr, 0.0f), 0);

    int32_t idles = 0;
    EXPECT_TRUE(host->IdleEditors());
    // Called for the count: one IdleEditors call gives the open editor exactly one idle.
    probe.EditorHandle(&idles);
    EXPECT_EQ(idles, 1);

    // Needed before the test ends, because the window is declared after the host and is destroyed
    // first. Unlike Stop, CloseAll keeps the plug-in in the chain, so the effect reference stays
    // valid.
    EXPECT_TRUE(host->CloseAll());
    EXPECT_EQ(probe.EditorHandle(), nullptr);
    EXPECT_EQ(effect.GetEditor(), nullptr);
}

TEST_F(VstHostTest, HostAnswersByOpcode) {
    // The host has no plug-ins and the calls name no record, so these are the answers given
    // without a known caller.
    CTestHost host;
    char text[80] = "unchanged";
    struct SCase {
        int32_t opcode;
        intptr_t answer;
    };
    // The bare numbers 5, 50 and -1 are answered with 1. SizeWindow yields 0 because there is no
    // caller whose window could be resized.
    const SCase cases[] = {
        {vst::audioMasterAutomate, 1},
        {vst::audioMasterCurrentId, 0},
        {vst::audioMasterIdle, 1},
        {vst::audioMasterPinConnected, 0},
        {5, 1},
        {vst::audioMasterWantMidi, 1},
        {vst::audioMasterGetTime, 0},
        {vst::audioMasterProcessEvents, 1},
        {vst::audioMasterTempoAt, 0},
        {vst::audioMasterIOChanged, 0},
        {vst::audioMasterNeedIdle, 1},
        {vst::audioMasterSizeWindow, 0},
        {vst::audioMasterGetNextPlug, 0},
        {vst::audioMasterOfflineRead, 1},
        {vst::audioMasterOfflineGetCurrentPass, 0},
        {vst::audioMasterGetVendorString, 1},
        {vst::audioMasterGetVendorVersion, 0},
        {vst::audioMasterSetIcon, 1},
        {vst::audioMasterGetLanguage, 1},
        {vst::audioMasterOpenWindow, 0},
        {vst::audioMasterCloseWindow, 1},
        {vst::audioMasterGetDirectory, 0},
        {vst::audioMasterEndEdit, 1},
        {vst::audioMasterOpenFileSelector, 0},
        {vst::audioMasterGetChunkFile, 1},
        {vst::audioMasterGetInputSpeakerArrangement, 0},
        {50, 1},
        {-1, 1},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(VstHostCallback(nullptr, c.opcode, 0, 0, text, 0.0f), c.answer) << "opcode " << c.opcode;
    // The buffer went along with each opcode, so the vendor query answered 1 without writing a
    // name.
    EXPECT_STREQ(text, "unchanged") << "the host itself names no vendor";
}

// A host becomes the active one when constructed and gives that up when destroyed. Idle is used
// because an active host answers it with 1, so 0 can only mean that none was found.
TEST_F(VstHostTest, NoHostAnswersZero) {
    EXPECT_EQ(CVstHost::GetActive(), nullptr);
    EXPECT_EQ(VstHostCallback(nullptr, vst::audioMasterIdle, 0, 0, nullptr, 0.0f), 0);
    {
        CTestHost host;
        EXPECT_EQ(CVstHost::GetActive(), &host);
    }
    EXPECT_EQ(CVstHost::GetActive(), nullptr);
}

// The match is on the whole string and its case: "sizeWindow" is answered with 1, but "SizeWindow"
// and "sizeWindow " with a trailing space are not. A null string gives 0.
TEST_F(VstHostTest, CanDoAnswersByExactCapability) {
    CTestHost host;
    struct SCase {
        const char* capability;
        intptr_t answer;
    };
    const SCase cases[] = {
        {"sendVstTimeInfo", 1},  {"sizeWindow", 1}, {"sendVstEvents", 0},
        {"openFileSelector", 0}, {"SizeWindow", 0}, {"sendvsttimeinfo", 0},
        {"sizeWindow ", 0},      {"", 0},           {"bypass", 0},
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(
            VstHostCallback(nullptr, vst::audioMasterCanDo, 0, 0, const_cast<char*>(c.capability), 0.0f),
            c.answer)
            << '"' << c.capability << '"';
    }
    EXPECT_EQ(VstHostCallback(nullptr, vst::audioMasterCanDo, 0, 0, nullptr, 0.0f), 0);
}

// Automating the bypass parameter has two outcomes: a plug-in that can bypass itself is told to,
// and for one that cannot, the host sets its own flag. The two are never both used.
TEST_F(VstHostTest, AutomatingBypassSwitchesThePluginOrTheHostFlag) {
    struct SStep {
        int32_t index;
        float value;
    };
    for (const bool pluginBypasses : {true, false}) {
        const std::string name = pluginBypasses ? "quillora_gain" : "quillora_gain_nobypass";
        CPluginProbe probe(name);
        probe.ClearLog();
        auto host = Instantiated(name);
        CVstEffect& effect = host->GetPlugin(0)->GetEffect();
        vst::AEffect* record = effect.GetAEffect();

        // Automating another parameter first leaves the bypass index unknown and nothing bypassed.
        EXPECT_EQ(VstHostCallback(record, vst::audioMasterAutomate, 0, 0, nullptr, 1.0f), 1);
        EXPECT_EQ(effect.GetBypassIndex(), -1);

        intptr_t last = -1;
        // Only the value 1.0 switches bypass on, so the steps give on, off, on, off; 0.5 counts as
        // off.
        for (const SStep step : {SStep{1, 1.0f}, SStep{1, 0.5f}, SStep{1, 1.0f}, SStep{1, 0.0f}}) {
            VstHostCallback(record, vst::audioMasterAutomate, step.index, 0, nullptr, step.value);
            EXPECT_EQ(effect.GetBypassIndex(), 1);
            const bool bypass = step.value == 1.0f;
            if (pluginBypasses) {
                probe.BypassCalls(&last);
                EXPECT_EQ(last, bypass ? 1 : 0) << step.value;
                EXPECT_FALSE(effect.IsBypassed());
            } else {
                EXPECT_EQ(effect.IsBypassed(), bypass) << step.value;
            }
        }
        // Each of the four steps reached the plug-in that bypasses itself, and the other one
        // received no bypass call.
        EXPECT_EQ(probe.BypassCalls(&last), pluginBypasses ? 4 : 0) << name;
    }
}

TEST_F(VstHostTest, EngineSkipsAnEffectTheHostBypassed) {
    // The sine instrument into a gain effect turned down to silence: once its "Bypass" parameter is automated
    // to 1.0 (the effect cannot bypass itself), the host's flag takes it out of the chain and the tone
    // sounds.
    CTestHost host({PluginPath("quillora_sine"), PluginPath("quillora_gain_nobypass")});
    ASSERT_TRUE(host.Start());
    CVstEffect& gain = host.GetPlugin(1)->GetEffect();
    ASSERT_TRUE(gain.SetParameter(0, 0.0f));
    CPlayerEngine& engine = host.GetEngine();
    ASSERT_TRUE(engine.StartTimer());
    ASSERT_TRUE(engine.QueueMessage(0x644590));
    // ASSERT inside the lambda leaves just the lambda, so the test body carries on after a
    // failure.
    const auto renderBlock = [&] {
        m_clock->AdvanceBy(int64_t{engine.GetTimer().GetPeriod() + engine.GetTimer().GetDelay()} * 1000);
        ASSERT_TRUE(engine.GetThread().WaitUntilIdle(1000));
    };
    // Reads the engine's own output buffer, which is sound because renderBlock has waited for the
    // engine thread to go idle.
    const auto peak = [&] {
        float level = 0.0f;
        for (uint32_t i = 0; i < 882; ++i)
            level = std::max(level, std::abs(engine.GetOutput(0)[i]));
        return level;
    };
    // Two blocks, because the note starts at the end of the first. Silence after the second
    // therefore comes from the gain and not from a late note.
    renderBlock();
    renderBlock();
    EXPECT_EQ(peak(), 0.0f);
    // Only the flag changes here; the gain parameter stays at 0, so the tone in the next block
    // proves that the effect was skipped.
    VstHostCallback(gain.GetAEffect(), vst::audioMasterAutomate, 1, 0, nullptr, 1.0f);
    ASSERT_TRUE(gain.IsBypassed());
    renderBlock();
    EXPECT_GT(peak(), 0.02f);
    // The timer stops first so that advancing the clock renders no further block. The host's
    // destructor then does the rest of the stop.
    engine.StopTimer();
    m_clock->AdvanceBy(1'000'000);
}

// The current caller is kept per thread: two callbacks overlap on purpose, and each must find its
// own effect.
TEST_F(VstHostTest, EachThreadSeesItsOwnCaller) {
    auto host = std::make_unique<CTestHost>(
        std::vector<std::string>{PluginPath("quillora_sine"), PluginPath("quillora_gain")});
    ASSERT_TRUE(host->LoadPlugins());
    ASSERT_TRUE(host->GetPlugin(0)->Instantiate());
    ASSERT_TRUE(host->GetPlugin(1)->Instantiate());
    CVstEffect* first = &host->GetPlugin(0)->GetEffect();
    CVstEffect* second = &host->GetPlugin(1)->GetEffect();

    // Both callbacks are inside the handler at the same time before either looks at its caller.
    std::barrier meet(2);
    CVstEffect* seen[2] = {};
    // Each thread has its own copy, 0 here and 1 in the second thread, so the shared handler
    // writes to separate elements.
    thread_local int slot = 0;
    host->onIdle = [&] {
        meet.arrive_and_wait();
        seen[slot] = host->GetCurrentCaller();
        // The second meeting holds both threads in the handler until both have read, so neither
        // return can reset a caller too early.
        meet.arrive_and_wait();
    };
    std::thread other([&] {
        slot = 1;
        VstHostCallback(second->GetAEffect(), vst::audioMasterIdle, 0, 0, nullptr, 0.0f);
    });
    // This thread has to call as well, since the barrier waits for two and the other thread would
    // block without it.
    VstHostCallback(first->GetAEffect(), vst::audioMasterIdle, 0, 0, nullptr, 0.0f);
    // After the join both elements of seen are written and can be read without a lock.
    other.join();
    EXPECT_EQ(seen[0], first);
    EXPECT_EQ(seen[1], second);
    // The caller is cleared again once the callback has returned.
    EXPECT_EQ(host->GetCurrentCaller(), nullptr);
}

} // namespace

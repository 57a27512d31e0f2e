/*
 * Exercises the plug-in player both as an object built directly and through its table of MIDI
 * output hooks. The base fixture supplies a settings store with the plug-in chain and window
 * factories whose fakes write to logs in the fixture, so the logs stay readable after a window is
 * destroyed. The derived fixture opens the player through the hooks and drives its engine from a
 * virtual clock into a captured buffer, so loudness can be measured in samples. Store, factories
 * and clock are shared globals: they are installed before a player is opened and withdrawn once it
 * is gone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "midi/model/MidiParams.h"
#include "midi/playback/engine/EngineClock.h"
#include "midi/playback/sampler/NativeSoundsPlayer.h"
#include "score/model/PropertiesOwner.h"

namespace {

// The directory is a string macro that the build has to define. With "/b" as the directory,
// "quillora_sine" becomes "/b/quillora_sine.so".
std::string PluginPath(const char* name) {
    return std::string(QUILLORA_TEST_PLUGIN_DIR) + "/" + name + ".so";
}

// What a window of the player's window factory was asked to do.
struct SWindowLog {
    // Counts constructions, not live windows: it does not fall when a window is destroyed, so an
    // unchanged value shows that a window was reused.
    int created = 0;
    int width = 0;
    int height = 0;
    // Stays -1 until the first MoveTo, which keeps "not moved" apart from a real position.
    int left = -1;
    int top = -1;
    int moves = 0;
    // Index and value pairs in order of arrival. The parameter windows of a test share one log, so
    // its size also reveals a notification sent to a second window.
    std::vector<std::pair<int32_t, float>> changes;
};

// Keeps only visibility and the listener itself. Sizes and positions go to the fixture's log,
// which is held by reference and must outlive the window.
class CFakeEditorWindow final : public IVstEditorWindow {
public:
    explicit CFakeEditorWindow(SWindowLog& log) : m_log(log) { ++m_log.created; }
    // The object's own address serves as the handle: it is not null, and a test can cast it back
    // to this type.
    void* GetNativeHandle() override { return this; }
    void SetClientSize(int width, int height) override {
        m_log.width = width;
        m_log.height = height;
    }
    void Show() override { m_visible = true; }
    void Hide() override { m_visible = false; }
    bool IsVisible() const override { return m_visible; }
    // Ten more than the client width, so that placement arithmetic using the wrong one of the two
    // widths would show: 800 becomes 810.
    int GetOuterWidth() const override { return m_log.width + 10; }
    void MoveTo(int left, int top) override {
        m_log.left = left;
        m_log.top = top;
        ++m_log.moves;
    }
    // Held without ownership; null is allowed and makes Close a plain hide.
    void SetListener(CVstWndListener* listener) override { m_listener = listener; }
    // The close box: the window hides itself and tells its listener.
    void Close() {
        // Hidden before the listener is told, so a listener that asks IsVisible from OnWndClosed
        // already gets false.
        Hide();
        if (m_listener)
            m_listener->OnWndClosed();
    }

private:
    SWindowLog& m_log;
    bool m_visible = false;
    CVstWndListener* m_listener = nullptr;
};

class CFakeParamsWindow final : public IVstParamsWindow {
public:
    explicit CFakeParamsWindow(SWindowLog& log) : m_log(log) { ++m_log.created; }
    void Show() override { m_visible = true; }
    void Hide() override { m_visible = false; }
    bool IsVisible() const override { return m_visible; }
    // Ignored, because this fake has no close box to report.
    void SetListener(CVstWndListener*) override {}
    void ParamChanged(int32_t index, float value) override { m_log.changes.emplace_back(index, value); }

private:
    SWindowLog& m_log;
    bool m_visible = false;
};

class CFakeSetupDialog final : public IVstSetupDialog {
public:
    void RefreshButtons() override { ++refreshes; }
    int refreshes = 0;
};

// Setting 1824 in a program settings store of the test's own; the player's windows come from fakes that log
// what they are asked.
class NativeSoundsPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        program.CreateSettingSet(false);
        // The setting starts as an empty chain and is added before the store is published;
        // SetChain only replaces its value.
        program.AddString(CNativeSoundsPlayer::kSettingPlugins, false, "", false);
        SetMidiProgramSettings(&program);
        SVstWindowFactory factory;
        // The factory's lambdas capture the fixture, so TearDown has to remove the factory before
        // the fixture is destroyed.
        factory.createEditorWindow = [this] { return std::make_unique<CFakeEditorWindow>(editorLog); };
        factory.createParamsWindow = [this](CVstEffect*) {
            return std::make_unique<CFakeParamsWindow>(paramsLog);
        };
        // Fixed screen figures keep the expected editor position independent of the machine's
        // display.
        factory.workAreaRight = [] { return 1920; };
        factory.frameWidth = [] { return 4; };
        SetVstWindowFactory(std::move(factory));
    }
    void TearDown() override {
        // Clears the globals that refer to this fixture or to a test's local dialog. Players built
        // in a test body are locals and are already destroyed here.
        SetVstWindowFactory({});
        SetActiveVstSetupDialog(nullptr);
        SetMidiProgramSettings(nullptr);
    }
    void SetChain(const std::string& chain) {
        program.SetSettingString(CNativeSoundsPlayer::kSettingPlugins, chain);
    }
    // A player with the chain loaded and instantiated, without its engine running.
    std::unique_ptr<CNativeSoundsPlayer> LoadedPlayer(const std::string& chain) {
        SetChain(chain);
        auto player = std::make_unique<CNativeSoundsPlayer>();
        EXPECT_TRUE(player->LoadPlugins());
        // Instantiation is a separate step after LoadPlugins. It is done by hand here because the
        // player is not opened through the hooks.
        for (size_t i = 0; i < player->GetPluginCount(); ++i)
            EXPECT_TRUE(player->GetPlugin(i)->Instantiate());
        return player;
    }

    IPropertiesOwner program;
    SWindowLog editorLog;
    SWindowLog paramsLog;
    const SCustomMidiOutHooks hooks = GetNativeSoundsPlayerHooks();
};

// The first line's text decides. An empty first line gives 0 even when a library follows, and a
// missing line feed does not matter here, although LoadPlugins takes no entry from that same text.
TEST_F(NativeSoundsPlayerTest, DeviceIsOfferedOnlyWhenTheFirstEntryNamesALibrary) {
    const struct {
        const char* chain;
        uint32_t devices;
    } cases[] = {
        {"", 0}, {"\n", 0}, {"\n/a/sine.so\n", 0}, {"/a/sine.so\n", 1}, {"/a/sine.so", 1},
    };
    for (const auto& each : cases) {
        SetChain(each.chain);
        EXPECT_EQ(hooks.getNumDevs(), each.devices) << '"' << each.chain << '"';
    }
    // With no settings store at all, the hook answers 0 as it does for an empty chain.
    SetMidiProgramSettings(nullptr);
    EXPECT_EQ(hooks.getNumDevs(), 0u);
}

TEST_F(NativeSoundsPlayerTest, CapabilitiesNameTheSoftwareSynthesizerVstPlugins) {
    SMidiOutCaps caps;
    // A recognisable fill pattern: the two bytes of technology read 0x5A5A for as long as nothing
    // has been written.
    std::memset(&caps, 0x5A, sizeof caps);
    EXPECT_EQ(hooks.getDevCaps(0, nullptr, sizeof caps), 11u);
    // A size one byte too small is refused outright rather than filled in part.
    EXPECT_EQ(hooks.getDevCaps(0, &caps, sizeof caps - 1), 11u);
    EXPECT_EQ(caps.technology, 0x5A5A) << "a refused call writes nothing";
    // The device number is not held against the device count: 3 is answered although the chain is
    // empty and getNumDevs would give 0.
    ASSERT_EQ(hooks.getDevCaps(3, &caps, sizeof caps), 0u);
    EXPECT_STREQ(caps.name, "VST plugins");
    EXPECT_EQ(caps.manufacturerId, 0);
    EXPECT_EQ(caps.productId, 0);
    EXPECT_EQ(caps.driverVersion, 0u);
    EXPECT_EQ(caps.technology, 7);
    EXPECT_EQ(caps.voices, 16);
    EXPECT_EQ(caps.notes, 1);
    EXPECT_EQ(caps.channelMask, 0xFFFF);
    EXPECT_EQ(caps.support, 0u);
}

TEST_F(NativeSoundsPlayerTest, HooksWithoutAPlayerAnswerTheirErrorCodes) {
    CustomMidiOutHandle handle = 0;
    // Device 1 is refused with 2, whereas a null place for the handle is refused with 11 even for
    // device 0.
    EXPECT_EQ(hooks.open(&handle, 1), 2u);
    EXPECT_EQ(hooks.open(nullptr, 0), 11u);
    EXPECT_EQ(hooks.close(0), 5u);
    EXPECT_EQ(hooks.reset(0), 5u);
    // The message is packed from the low byte up: status 0x90, key 0x3C (60), velocity 0x40 (64).
    EXPECT_EQ(hooks.shortMsg(0, 0x403C90), 5u);
    // A handle that is not the open player is refused, never followed.
    EXPECT_EQ(hooks.close(0x1234), 5u);
    EXPECT_EQ(hooks.shortMsg(0x1234, 0x403C90), 5u);
    EXPECT_EQ(GetNativeSoundsPlayer(), nullptr);
    EXPECT_EQ(FindDefaultPlugins(), "");
    EXPECT_EQ(FindAriaPlayerPlugin(), "");
    EXPECT_EQ(FindPersonalOrchestraPlugin(), "");
}

// Entries are taken in order and loading ends at the first failure. For sine, an empty line and
// gain the count is 2: sine, then the empty entry, which is appended before its load fails; gain
// is not reached.
TEST_F(NativeSoundsPlayerTest, LoadPluginsTakesEveryLineFeedTerminatedEntry) {
    const std::string sine = PluginPath("quillora_sine");
    const std::string gain = PluginPath("quillora_gain");
    const struct {
        std::string chain;
        bool loads;
        size_t plugins;
    } cases[] = {
        {"", false, 0},
        {sine, false, 0},                                 // no line feed: nothing is an entry
        {sine + "\n", true, 1},                           //
        {sine + "\n" + gain + "\n" + sine, true, 2},      // text after the last line feed is ignored
        {sine + "\n\n" + gain + "\n", false, 2},          // an empty line is a library that cannot load
        {"/no/such/plugin.so\n" + sine + "\n", false, 1}, // appended before the failure, kept for Stop
    };
    for (const auto& each : cases) {
        SetChain(each.chain);
        CNativeSoundsPlayer player;
        EXPECT_EQ(player.LoadPlugins(), each.loads) << each.chain;
        EXPECT_EQ(player.GetPluginCount(), each.plugins) << each.chain;
        // Stop succeeds and empties the list after a failed load as well, so entries kept from the
        // failure are cleared in the same way.
        EXPECT_TRUE(player.Stop());
        EXPECT_EQ(player.GetPluginCount(), 0u);
    }
}

// Construction alone registers the player, with no plug-in loaded and no call to open, and
// destruction withdraws it. The inner block ends the player's life before the last check.
TEST_F(NativeSoundsPlayerTest, GetNativeSoundsPlayerFindsThePlayerWhileItExists) {
    {
        CNativeSoundsPlayer player;
        EXPECT_EQ(GetNativeSoundsPlayer(), &player);
        CustomMidiOutHandle handle = 0;
        EXPECT_EQ(hooks.open(&handle, 0), 4u) << "one player at a time";
        EXPECT_EQ(handle, 0u);
    }
    EXPECT_EQ(GetNativeSoundsPlayer(), nullptr);
}

// The chains fail for different reasons: no text, a library without the line feed that makes it an
// entry, and a complete entry whose library is rejected. Were a player left behind, the next
// round's open would answer 4 instead of 68.
TEST_F(NativeSoundsPlayerTest, FailedOpenLeavesNoPlayer) {
    for (const std::string& chain :
         {std::string(), PluginPath("quillora_sine"), PluginPath("quillora_test_badmagic") + "\n"}) {
        SetChain(chain);
        CustomMidiOutHandle handle = 0;
        EXPECT_EQ(hooks.open(&handle, 0), 68u) << chain;
        EXPECT_EQ(handle, 0u);
        EXPECT_EQ(GetNativeSoundsPlayer(), nullptr);
    }
}

// No chain is loaded, so the answers do not depend on a plug-in being present. A block of 4410
// frames at 44100 Hz lasts 100 ms.
TEST_F(NativeSoundsPlayerTest, PlayerAnswersThePlugInsAsTheProgram) {
    CNativeSoundsPlayer player;
    const struct {
        int32_t opcode;
        intptr_t answer;
    } cases[] = {
        {vst::audioMasterVersion, 2400},          {vst::audioMasterPinConnected, 1},
        {vst::audioMasterGetSampleRate, 44100},   {vst::audioMasterGetBlockSize, 4410},
        {vst::audioMasterGetVendorVersion, 1058},
    };
    // Asked with no caller, as from inside a plug-in's entry point.
    for (const auto& each : cases)
        EXPECT_EQ(player.Dispatch(nullptr, each.opcode, {}), each.answer) << each.opcode;
    // The answer is the address of the engine's time structure, carried as an integer.
    EXPECT_EQ(player.Dispatch(nullptr, vst::audioMasterGetTime, {}),
              reinterpret_cast<intptr_t>(player.GetEngine().GetTimeInfo()));

    char text[64];
    // The buffer is filled without a terminator, so the string comparisons rely on the player
    // writing the closing zero itself.
    std::memset(text, 'x', sizeof text);
    SHostCall call;
    call.ptr = text;
    EXPECT_EQ(player.Dispatch(nullptr, vst::audioMasterGetVendorString, call), 1);
    EXPECT_STREQ(text, "Brenhold Corporation");
    EXPECT_EQ(player.Dispatch(nullptr, vst::audioMasterGetProductString, call), 1);
    EXPECT_STREQ(text, "Quillora Z5 Keys Vuvozav");

    const struct {
        const char* capability;
        intptr_t answer;
    } capabilities[] = {
        {"sendVstEvents", 1},    {"sendVstMidiEvent", 1}, {"sendVstTimeInfo", 1},
        {"sizeWindow", 1},       {"openFileSelector", 1}, {"closeFileSelector", 1},
        {"receiveVstEvents", 0}, {"offline", 0},          {"sendVstMidiEventFlagIsRealtime", 0},
        {"SendVstEvents", 0},    {"sendvstevents", 0},    {"unknownCapability", 0},
    };
    // Names must match whole and in case: "sendVstMidiEvent" answers 1, but the longer
    // "sendVstMidiEventFlagIsRealtime" and the capitalised "SendVstEvents" answer 0.
    for (const auto& each : capabilities) {
        SHostCall ask;
        ask.ptr = const_cast<char*>(each.capability);
        EXPECT_EQ(player.Dispatch(nullptr, vst::audioMasterCanDo, ask), each.answer) << each.capability;
    }
}

// Hiding and destroying are separate. The close box leaves the window alive with the editor still
// open in it, so the next ShowEditor creates nothing. Without a second argument ShowEditor leaves
// the position alone; with one it moves the window even when it is already visible.
TEST_F(NativeSoundsPlayerTest, EditorWindowClosedByItsBoxOnlyHidesAndComesBackInPlace) {
    auto player =
        LoadedPlayer(PluginPath("quillora_test_editor") + "\n" + PluginPath("quillora_sine") + "\n");
    CFakeSetupDialog dialog;
    SetActiveVstSetupDialog(&dialog);

    EXPECT_FALSE(player->ShowEditor(1)) << "the sine instrument has no editor";
    EXPECT_FALSE(player->ShowEditor(2)) << "no plug-in at that position";
    EXPECT_EQ(editorLog.created, 0);

    ASSERT_TRUE(player->ShowEditor(0));
    EXPECT_EQ(editorLog.created, 1);
    EXPECT_EQ(editorLog.width, 800) << "a 0 x 0 editor gets the default size";
    EXPECT_EQ(editorLog.height, 400);
    EXPECT_EQ(editorLog.moves, 0);
    EXPECT_TRUE(player->IsEditorVisible(0));
    CVstEffectEditor* editor = player->GetPlugin(0)->GetEffect().GetEditor();
    ASSERT_NE(editor, nullptr);
    // The editor reports the handle it was opened with, which is the fake's own address, so the
    // cast leads back to the window and lets the test work its close box.
    auto* window = static_cast<CFakeEditorWindow*>(editor->GetWindow());
    ASSERT_NE(window, nullptr) << "the editor is open in the window";

    window->Close();
    EXPECT_FALSE(player->IsEditorVisible(0));
    EXPECT_EQ(dialog.refreshes, 1) << "the set-up dialog refreshes its buttons";
    EXPECT_EQ(editor->GetWindow(), window) << "closing the window only hides it";

    ASSERT_TRUE(player->ShowEditor(0));
    EXPECT_EQ(editorLog.created, 1) << "the same window again";
    EXPECT_EQ(editorLog.moves, 0) << "at its old place";
    EXPECT_TRUE(player->IsEditorVisible(0));

    ASSERT_TRUE(player->ShowEditor(0, 120));
    // 1920 - 810 - 4 gives 1106. The second argument of ShowEditor becomes the top edge unchanged.
    EXPECT_EQ(editorLog.left, 1920 - (800 + 10) - 4) << "right edge of the work area, less width and frame";
    EXPECT_EQ(editorLog.top, 120);

    EXPECT_TRUE(player->HideEditor(0));
    EXPECT_FALSE(player->IsEditorVisible(0));
    // Position 1 has no window, since its plug-in was refused an editor above, so there is nothing
    // to hide.
    EXPECT_FALSE(player->HideEditor(1));

    // Stop closes the plug-in's editor and destroys the window.
    EXPECT_TRUE(player->Stop());
    EXPECT_FALSE(player->IsEditorVisible(0));
}

// Automation reaches the parameter window at the plug-in's position only once its editor window
// exists. The value 0.25 is sent twice without one and is dropped, not saved up; 0.75, sent after
// ShowEditor, is the one change logged. That count also rules out delivery to the window at
// position 5, which shares the log.
TEST_F(NativeSoundsPlayerTest, ParameterWindowsFollowAutomationFromTheirPluginsEditor) {
    auto player =
        LoadedPlayer(PluginPath("quillora_test_editor") + "\n" + PluginPath("quillora_sine") + "\n");
    CVstEffect& effect = player->GetPlugin(0)->GetEffect();

    // Without an editor window the automation has nowhere to go.
    SHostCall call;
    call.index = 0;
    call.opt = 0.25f;
    // The plug-in is answered 1 even though no window receives the value.
    EXPECT_EQ(player->Dispatch(&effect, vst::audioMasterAutomate, call), 1);

    ASSERT_TRUE(player->ShowParameters(0));
    ASSERT_TRUE(player->ShowParameters(5)) << "a position without a plug-in shows an empty window";
    EXPECT_EQ(paramsLog.created, 2);
    EXPECT_TRUE(player->AreParametersVisible(0));
    EXPECT_TRUE(player->HideParameters(0));
    EXPECT_FALSE(player->AreParametersVisible(0));
    EXPECT_FALSE(player->HideParameters(1));
    ASSERT_TRUE(player->ShowParameters(0));
    EXPECT_EQ(paramsLog.created, 2) << "an existing window is shown again";

    player->Dispatch(&effect, vst::audioMasterAutomate, call);
    EXPECT_TRUE(paramsLog.changes.empty()) << "the editor was never shown";

    ASSERT_TRUE(player->ShowEditor(0));
    call.opt = 0.75f;
    player->Dispatch(&effect, vst::audioMasterAutomate, call);
    ASSERT_EQ(paramsLog.changes.size(), 1u);
    EXPECT_EQ(paramsLog.changes[0].first, 0);
    EXPECT_EQ(paramsLog.changes[0].second, 0.75f);
    // The player's automation is not the host's bypass detection.
    EXPECT_FALSE(effect.IsBypassed());

    EXPECT_TRUE(player->Stop());
    EXPECT_FALSE(player->AreParametersVisible(0));
}

// The factory is emptied after the player was loaded and both calls still fail, so it is looked up
// when a window is needed, not copied at construction. Its members are then empty functions, which
// have to be tested before they are called.
TEST_F(NativeSoundsPlayerTest, WindowsCannotBeMadeWithoutTheFactory) {
    auto player = LoadedPlayer(PluginPath("quillora_test_editor") + "\n");
    SetVstWindowFactory({});
    EXPECT_FALSE(player->ShowEditor(0));
    EXPECT_FALSE(player->ShowParameters(0));
    EXPECT_FALSE(player->IsEditorVisible(0));
}

// The player opened through its hooks, its engine ticking on a virtual clock into a capture sink.
class NativeSoundsPlayerOpenTest : public NativeSoundsPlayerTest {
protected:
    // The order matters: the base SetUp creates the store that SetChain writes to, and clock, sink
    // factory and chain must be in place before open, which starts the engine with them.
    void SetUp() override {
        NativeSoundsPlayerTest::SetUp();
        SetPlayerEngineClock(clock);
        SetWaveSinkFactory([this] { return std::make_unique<CCaptureWaveSink>(clock, captured); });
        SetChain(PluginPath("quillora_sine") + "\n");
        ASSERT_EQ(hooks.open(&handle, 0), 0u);
        ASSERT_NE(handle, 0u);
        player = GetNativeSoundsPlayer();
        // The handle is the player's address as an integer, so the hooks can compare it with the
        // current player.
        ASSERT_EQ(reinterpret_cast<CustomMidiOutHandle>(player), handle);
    }
    void TearDown() override {
        // A test may already have closed the player, and a second close would answer 5. The player
        // has to be gone before its sink factory and clock are withdrawn.
        if (GetNativeSoundsPlayer() != nullptr)
            EXPECT_EQ(hooks.close(handle), 0u);
        SetWaveSinkFactory(nullptr);
        SetPlayerEngineClock(nullptr);
        NativeSoundsPlayerTest::TearDown();
    }
    // Plays the given milliseconds in 2 ms ticks and answers the loudest sample written in the last 20 ms.
    int PeakOfLastBlock(int milliseconds) {
        // Each round advances 2,000 microseconds and waits for the engine thread to go idle, so
        // ticks do not pile up and the audio is complete when it is read. 60 ms takes 30 rounds.
        for (int elapsed = 0; elapsed < milliseconds; elapsed += 2) {
            clock->AdvanceBy(2000);
            EXPECT_TRUE(player->GetEngine().GetThread().WaitUntilIdle(5000));
        }
        std::lock_guard lock(captured->mutex);
        // 882 frames are 20 ms at 44,100 Hz; two channels make 1,764 samples.
        const size_t block = 882 * 2;
        EXPECT_GE(captured->samples.size(), block);
        int peak = 0;
        // The expectation above does not end the function, so the minimum keeps the start index
        // from wrapping below zero when fewer samples were captured.
        for (size_t i = captured->samples.size() - std::min(block, captured->samples.size());
             i < captured->samples.size(); ++i)
            peak = std::max(peak, std::abs(int(captured->samples[i])));
        return peak;
    }

    std::shared_ptr<CVirtualEngineClock> clock = std::make_shared<CVirtualEngineClock>();
    std::shared_ptr<CCaptureWaveSink::SShared> captured = std::make_shared<CCaptureWaveSink::SShared>();
    CustomMidiOutHandle handle = 0;
    CNativeSoundsPlayer* player = nullptr;
};

TEST_F(NativeSoundsPlayerOpenTest, OpenTwiceIsRefusedAndCloseEndsThePlayer) {
    CustomMidiOutHandle second = 0;
    EXPECT_EQ(hooks.open(&second, 0), 4u);
    EXPECT_EQ(second, 0u);
    EXPECT_EQ(GetNativeSoundsPlayer(), player);
    EXPECT_EQ(hooks.reset(handle), 0u);
    EXPECT_TRUE(player->GetEngine().GetTimer().IsRunning()) << "reset restarts the tick";
    // Closed by the test itself, so TearDown finds no player and skips its own close.
    EXPECT_EQ(hooks.close(handle), 0u);
    EXPECT_EQ(GetNativeSoundsPlayer(), nullptr);
    EXPECT_EQ(hooks.close(handle), 5u) << "a closed player's handle is no longer followed";
}

// In the table, 91 and 127 sound as sent, while 90 drops to 70 and 64 to 49. The neighbours 90 and
// 91 pin down where the loud range begins.
TEST_F(NativeSoundsPlayerOpenTest, NoteOnVelocityGoesToExpressionAndSoundsSofterBelowTheLoudRange) {
    // The sine instrument sounds a held key at 0.1 × velocity / 127 of full scale.
    const struct {
        uint32_t velocity;
        uint32_t sounding;
    } cases[] = {{91, 91}, {127, 127}, {90, 70}, {64, 49}, {1, 0}};
    // Velocity 127 gives about 3,277, so the tolerance used below is about 34. A velocity of 90,
    // sounding as 70, is expected near 1,806.
    const auto level = [](uint32_t velocity) { return 0.1 * velocity / 127.0 * 32767.0; };
    for (const auto& each : cases) {
        // Key 69 goes into the second byte and the velocity into the third: velocity 91 gives
        // 0x5B4590.
        const uint32_t noteOn = 0x90 | 69 << 8 | each.velocity << 16;
        const size_t before = player->GetEngine().GetQueuedValueCount();
        ASSERT_EQ(hooks.shortMsg(handle, noteOn), 0u);
        // A message takes two queue values, so two messages add 4. The clock has not moved since
        // the count was read, so no tick has emptied the queue.
        EXPECT_EQ(player->GetEngine().GetQueuedValueCount(), before + 4) << "expression, then the note";
        const int peak = PeakOfLastBlock(60);
        EXPECT_NEAR(peak, level(each.sounding), 0.01 * level(127) + 1.0) << each.velocity;
        // A note-on of velocity 0 ends the note.
        ASSERT_EQ(hooks.shortMsg(handle, 0x90 | 69 << 8), 0u);
        EXPECT_EQ(PeakOfLastBlock(60), 0) << each.velocity;
    }
}

// The queue is counted in values, two to a message. The virtual clock stands still while it fills,
// so nothing is taken out in between.
TEST_F(NativeSoundsPlayerOpenTest, OtherMessagesAreQueuedUnchangedAndAFullQueueAnswersNotReady) {
    ASSERT_EQ(hooks.shortMsg(handle, 0x403C90 & 0xFFFF7F | 0x80), 0u); // a note-off
    EXPECT_EQ(player->GetEngine().GetQueuedValueCount(), 2u);
    ASSERT_EQ(hooks.shortMsg(handle, 0x0107B0), 0u);
    EXPECT_EQ(player->GetEngine().GetQueuedValueCount(), 4u);
    // Fill the queue up to one free pair: a note-on's expression fits, the note itself does not.
    while (player->GetEngine().GetQueuedValueCount() < 2 * 999)
        ASSERT_TRUE(player->GetEngine().QueueMessage(0x0107B0));
    // From 1,998 values the expression brings the queue to 2,000 and the note finds no room. The
    // hook answers 67, yet the expression stays queued, which is why the single message after it
    // is refused too.
    EXPECT_EQ(hooks.shortMsg(handle, 0x403C90), 67u);
    EXPECT_EQ(hooks.shortMsg(handle, 0x0107B0), 67u);
    EXPECT_EQ(hooks.shortMsg(handle, 0x403C90), 67u) << "the expression is refused first";
    // A block takes the queue and the player takes messages again.
    PeakOfLastBlock(40);
    EXPECT_EQ(hooks.shortMsg(handle, 0x403C90), 0u);
}

} // namespace

/*
 * Tests the player that turns computer keys into notes: how stored key codes become its map, which
 * key messages it swallows, and which words reach the playback engine. The fixture installs its
 * own settings store as the program settings, and a player reads its map from there when it is
 * created, so a test sets its keys before it makes the player. The test with sound also puts two
 * recording functions behind the timer library. Settings, library, device manager and player are
 * process-wide, so each test leaves them cleared for the next one.
 */
#include <gtest/gtest.h>

#include <string_view>
#include <utility>
#include <vector>

#include "midi/model/MidiParams.h"
#include "midi/playback/KeyboardPlayer.h"
#include "midi/playback/MidiDeviceManager.h"
#include "midi/playback/TimerLibrary.h"
#include "score/model/PropertiesOwner.h"

namespace {

constexpr uint32_t kShift = CKeyboardPlayer::kShiftBit;
constexpr uint32_t kCtrl = CKeyboardPlayer::kCtrlBit;

// An auto-repeat differs from the first press by kRepeatFlag alone. The modifiers use the same
// bits as stored codes, so Ctrl+W can match a setting of 'W' | kCtrl.
SKeyMessage Key(uint32_t message, uint32_t virtualKey, uint32_t modifiers = 0, bool repeat = false) {
    return {message, virtualKey, 1, repeat ? CKeyboardPlayer::kRepeatFlag : 0u, modifiers};
}

// A program settings store holding keys 1301-1428 of the program: all 0 but the given ones.
class KeyboardPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        program.CreateSettingSet(false);
        for (int note = 0; note < 128; ++note)
            program.AddDword(CKeyboardPlayer::kFirstKeySetting + note, false, 0);
        SetMidiProgramSettings(&program);
    }
    // The global pointer refers to a member of the fixture, so it has to go before the fixture
    // does.
    void TearDown() override { SetMidiProgramSettings(nullptr); }
    void SetKey(int note, uint32_t code) {
        program.SetSettingDword(CKeyboardPlayer::kFirstKeySetting + note, code);
    }

    IPropertiesOwner program;
};

TEST_F(KeyboardPlayerTest, DefaultKeysAreTheUsLayoutCodesWithoutShift) {
    // Without a settings store the player falls back on its built-in codes. 0xBC below is the
    // virtual key of the comma.
    SetMidiProgramSettings(nullptr);
    CKeyboardPlayer player;
    EXPECT_EQ(player.FindNote('Z'), 35);
    EXPECT_EQ(player.FindNote(0xBC), 46);
    EXPECT_EQ(player.FindNote('K'), 81);
    // Shift+Z carries the Shift bit and does not match z.
    EXPECT_EQ(player.FindNote(uint16_t('Z' | kShift)), std::nullopt);
}

TEST_F(KeyboardPlayerTest, KeyMapTakesTheHigherNoteOfASharedCodeAndIgnoresCodesBeyondSixteenBits) {
    SetKey(40, 'Q');
    SetKey(70, 'Q');
    SetKey(50, 'W' | kCtrl);
    // Cut to sixteen bits this code would be 0x57, which is 'W'. That plain W finds no note below
    // shows that the code is dropped and not truncated.
    SetKey(60, 0x10057);
    CKeyboardPlayer player;
    EXPECT_EQ(player.FindNote('Q'), 70);
    EXPECT_EQ(player.FindNote(uint16_t('W' | kCtrl)), 50);
    EXPECT_EQ(player.FindNote('W'), std::nullopt);
    EXPECT_EQ(player.FindNote(0x0057), std::nullopt);
    // The map is read at creation; LoadKeyMap reads it again.
    SetKey(70, 0);
    EXPECT_EQ(player.FindNote('Q'), 70);
    // With note 70 cleared, note 40, which held Q all along, comes through.
    player.LoadKeyMap();
    EXPECT_EQ(player.FindNote('Q'), 40);
}

TEST_F(KeyboardPlayerTest, KeyboardWordsMoveTheNoteToChannelTen) {
    // 'z' (note 35) at velocity 85: note-on 0x99, note-off 0x89.
    EXPECT_EQ(CKeyboardPlayer::KeyboardWord(0x90 | 35 << 8 | 85 << 16), 0x9E552399u);
    // The input is 0x00552380: velocity 0x55, note 0x23, status 0x80. The result keeps velocity
    // and note, sets the channel nibble to 9 and puts 0x9E in the top byte.
    EXPECT_EQ(CKeyboardPlayer::KeyboardWord(0x80 | 35 << 8 | 85 << 16), 0x9E552389u);
}

TEST_F(KeyboardPlayerTest, ActivePlayerTakesEveryKeyButTheSpaceBar) {
    SetKey(35, 'Z');
    CKeyboardPlayer player;
    // Disabled, or enabled in mode 0: every key passes.
    EXPECT_FALSE(player.HandleMessage(Key(WM_KEYDOWN, 'Z')));
    player.Enable(0);
    EXPECT_FALSE(player.HandleMessage(Key(WM_KEYDOWN, 'Z')));
    player.Enable(1);
    EXPECT_TRUE(player.HandleMessage(Key(WM_KEYDOWN, 'Z')));
    EXPECT_TRUE(player.HandleMessage(Key(WM_KEYDOWN, 'Z', 0, true)));
    EXPECT_TRUE(player.HandleMessage(Key(WM_KEYUP, 'Z')));
    // Unmapped keys and Shift+Z are swallowed too; the space bar and other messages pass.
    EXPECT_TRUE(player.HandleMessage(Key(WM_KEYDOWN, 'Z', kShift)));
    EXPECT_TRUE(player.HandleMessage(Key(WM_KEYDOWN, 'P')));
    EXPECT_FALSE(player.HandleMessage(Key(WM_KEYDOWN, VK_SPACE)));
    EXPECT_FALSE(player.HandleMessage(Key(WM_KEYUP, VK_SPACE)));
    EXPECT_FALSE(player.HandleMessage(Key(0x0102, 'z')));
    player.Disable();
    EXPECT_FALSE(player.HandleMessage(Key(WM_KEYDOWN, 'Z')));
}

// An engine that keeps the words sent through MidiMessage.
std::vector<std::pair<uint32_t, uint32_t>> g_sent;

uint32_t Initialize(CMessageTarget*) {
    return 1;
}
uint32_t KeepMessage(uint32_t word, uint32_t second) {
    g_sent.emplace_back(word, second);
    return 1;
}

TEST_F(KeyboardPlayerTest, MappedKeysSendOneNoteOnAndOneNoteOffToTheFirstActiveDevice) {
    SetKey(35, 'Z');
    SetKey(36, 'X');
    g_sent.clear();
    // The lookup answers null for all other names, so the library has to load with these two
    // exports alone.
    SetTimerLibraryLoader([](std::string_view) -> TimerExportLookup {
        return [](std::string_view name) -> TimerExport {
            if (name == "InitializeDll")
                return reinterpret_cast<TimerExport>(&Initialize);
            if (name == "MidiMessage")
                return reinterpret_cast<TimerExport>(&KeepMessage);
            return nullptr;
        };
    });
    ASSERT_TRUE(LoadTimerLibrary(nullptr));
    // Bit 0 of the mask belongs to the Mapper (id -1) and bit 1 to id 0, so 0b10 leaves Port as
    // the one active device. The same value comes back as the second argument of each word sent.
    GetMidiDeviceManager()->SetOutputDevices({CMidiOutDevice(-1, "MIDI Mapper"), CMidiOutDevice(0, "Port")},
                                             0b10);
    CKeyboardPlayer player;
    player.Enable(1);
    // Holding z: one note-on, the repeats swallowed without sound; then its note-off.
    player.HandleMessage(Key(WM_KEYDOWN, 'Z'));
    player.HandleMessage(Key(WM_KEYDOWN, 'Z', 0, true));
    player.HandleMessage(Key(WM_KEYDOWN, 'Z', 0, true));
    player.HandleMessage(Key(WM_KEYUP, 'Z'));
    // Shift+Z and unmapped keys are silent.
    player.HandleMessage(Key(WM_KEYDOWN, 'Z', kShift));
    player.HandleMessage(Key(WM_KEYDOWN, 'P'));
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {{0x9E552399u, 0b10}, {0x9E552389u, 0b10}};
    EXPECT_EQ(g_sent, expected);
    // Without an active output device nothing is sent.
    g_sent.clear();
    GetMidiDeviceManager()->SetOutputDevices({CMidiOutDevice(-1, "MIDI Mapper")}, 0);
    player.Enable(1);
    player.HandleMessage(Key(WM_KEYDOWN, 'X'));
    EXPECT_TRUE(g_sent.empty());
    FreeTimerLibrary();
    SetTimerLibraryLoader({});
    DeleteMidiDeviceManager();
}

TEST_F(KeyboardPlayerTest, TheFirstPlayerIsTheProcessWideOne) {
    DeleteKeyboardPlayer();
    CKeyboardPlayer* made = GetKeyboardPlayer();
    EXPECT_EQ(GetKeyboardPlayer(), made);
    EXPECT_FALSE(made->IsEnabled());
    EXPECT_EQ(made->GetMode(), 0);
    DeleteKeyboardPlayer();
    {
        // With no player in place, one made on the stack registers itself as the process-wide one;
        // the delete before it is what frees the place.
        CKeyboardPlayer own;
        EXPECT_EQ(GetKeyboardPlayer(), &own);
    }
    CKeyboardPlayer* again = GetKeyboardPlayer();
    EXPECT_NE(again, nullptr);
    DeleteKeyboardPlayer();
}

} // namespace

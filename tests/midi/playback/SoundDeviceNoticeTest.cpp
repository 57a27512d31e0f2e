/*
 * Checks the notice that playback has nothing to sound on: when it appears, what it asks and how
 * its check box feeds back into the setting. A scripted answerer takes the user's place, records
 * the questions and replies at once, so a test can read both the return value and the recorded
 * questions. The shown-once state lives outside the settings object and outlasts a test, so the
 * fixture resets it before and after.
 */
#include "midi/playback/SoundDeviceNotice.h"

#include <gtest/gtest.h>

#include "platform/StringTable.h"
#include "platform/UiRequests.h"
#include "score/model/PropertiesOwner.h"

namespace {

class CNoticeAnswerer final : public IUiAnswerer {
public:
    SUiAnswer Answer(const SUiQuestion& question) override {
        questions.push_back(question);
        SUiAnswer answer;
        answer.button = 1;
        answer.checkState = tick ? 1 : 0;
        return answer;
    }
    std::vector<SUiQuestion> questions;
    bool tick = false;
};

class SoundDeviceNotice : public ::testing::Test {
protected:
    void SetUp() override {
        ResetNoSoundDeviceNotice();
        SetUiAnswerer(&m_answerer);
        m_settings.CreateSettingSet(false);
        m_settings.AddBool(kSettingNoSoundDeviceNotice, false, true);
    }
    void TearDown() override {
        // The answerer is a member of the fixture, so the global pointer to it is cleared before
        // the object goes away.
        SetUiAnswerer(nullptr);
        ResetNoSoundDeviceNotice();
    }
    CNoticeAnswerer m_answerer;
    IPropertiesOwner m_settings;
};

TEST_F(SoundDeviceNotice, ShownOnceARunWhenNothingSounds) {
    // A port or an audio device: no notice, and the one notice of the run is not used up.
    EXPECT_FALSE(NoticeNoSoundDevice(&m_settings, true, false));
    EXPECT_FALSE(NoticeNoSoundDevice(&m_settings, false, true));
    EXPECT_TRUE(m_answerer.questions.empty());

    EXPECT_TRUE(NoticeNoSoundDevice(&m_settings, false, false));
    ASSERT_EQ(m_answerer.questions.size(), 1u);
    // The reference holds only until another question is pushed, so it is read before the next
    // call.
    const SUiQuestion& question = m_answerer.questions[0];
    EXPECT_EQ(question.kind, SUiQuestion::CheckedMessageBox);
    EXPECT_EQ(question.text, LoadString(kNoSoundDeviceTextId));
    EXPECT_NE(question.text.find("No sound device was found"), std::string::npos);
    EXPECT_EQ(question.checkText, "Do not display this dialog box in the future");
    EXPECT_EQ(question.buttons, std::vector<std::string>{"OK"});

    // Later starts in the same run stay quiet; the unticked box leaves the setting on.
    EXPECT_FALSE(NoticeNoSoundDevice(&m_settings, false, false));
    EXPECT_EQ(m_answerer.questions.size(), 1u);
    EXPECT_TRUE(m_settings.GetSettingBool(kSettingNoSoundDeviceNotice));
}

TEST_F(SoundDeviceNotice, TickedBoxTurnsTheSettingOff) {
    m_answerer.tick = true;
    EXPECT_TRUE(NoticeNoSoundDevice(&m_settings, false, false));
    EXPECT_FALSE(m_settings.GetSettingBool(kSettingNoSoundDeviceNotice));
    // A new run with the setting off: never shown.
    ResetNoSoundDeviceNotice();
    EXPECT_FALSE(NoticeNoSoundDevice(&m_settings, false, false));
    // Still the question of the first run: the answerer's list is not emptied by the reset.
    EXPECT_EQ(m_answerer.questions.size(), 1u);
}

TEST_F(SoundDeviceNotice, WithoutSettingsShownOnce) {
    // Without settings there is nowhere to keep a choice, so the second refusal rests on the run's
    // own state alone.
    EXPECT_TRUE(NoticeNoSoundDevice(nullptr, false, false));
    EXPECT_FALSE(NoticeNoSoundDevice(nullptr, false, false));
    EXPECT_EQ(m_answerer.questions.size(), 1u);
}

} // namespace

/*
 * Checks the translation of Qt key events into Windows virtual-key codes and into key messages
 * with the modifier bits and repeat flag of CKeyboardPlayer.
 */
#include "app/VirtualKeys.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

namespace {

TEST(VirtualKeys, QtKeysBecomeTheUsLayoutVirtualKeyCodes) {
    struct SCase {
        int key;
        Qt::KeyboardModifiers modifiers;
        uint32_t virtualKey;
    };
    // Qt names the character typed, so Shift with the comma key arrives as Key_Less; both must
    // give that key's code, 0xBC. The keypad modifier separates keypad 5, 0x65, from the digit. An
    // unknown key gives 0.
    const SCase cases[] = {
        {Qt::Key_Z, Qt::NoModifier, 'Z'},      {Qt::Key_Z, Qt::ShiftModifier, 'Z'},
        {Qt::Key_Comma, Qt::NoModifier, 0xBC}, {Qt::Key_Less, Qt::ShiftModifier, 0xBC},
        {Qt::Key_5, Qt::NoModifier, '5'},      {Qt::Key_Percent, Qt::ShiftModifier, '5'},
        {Qt::Key_5, Qt::KeypadModifier, 0x65}, {Qt::Key_Plus, Qt::KeypadModifier, 0x6B},
        {Qt::Key_Space, Qt::NoModifier, 0x20}, {Qt::Key_F1, Qt::NoModifier, 0x70},
        {Qt::Key_Left, Qt::NoModifier, 0x25},  {Qt::Key_unknown, Qt::NoModifier, 0},
    };
    for (const SCase& c : cases) {
        const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers);
        EXPECT_EQ(VirtualKeyOf(event), c.virtualKey) << c.key;
    }
}

TEST(VirtualKeys, KeyMessagesCarryShiftCtrlAndTheRepeatFlag) {
    SKeyMessage message;
    const QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Z, Qt::ShiftModifier | Qt::ControlModifier, QString(),
                           true);
    ASSERT_TRUE(KeyMessageOf(repeat, message));
    EXPECT_EQ(message.message, WM_KEYDOWN);
    EXPECT_EQ(message.virtualKey, uint32_t('Z'));
    EXPECT_EQ(message.modifiers, CKeyboardPlayer::kShiftBit | CKeyboardPlayer::kCtrlBit);
    EXPECT_EQ(message.keyFlags, CKeyboardPlayer::kRepeatFlag);
    const QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier);
    // The same message object is filled again, so modifiers or flags left over from the repeat
    // event would show up here as nonzero values.
    ASSERT_TRUE(KeyMessageOf(release, message));
    EXPECT_EQ(message.message, WM_KEYUP);
    EXPECT_EQ(message.modifiers, 0u);
    EXPECT_EQ(message.keyFlags, 0u);
    EXPECT_FALSE(KeyMessageOf(QEvent(QEvent::FocusIn), message));
}

} // namespace

/*
 * Turns Qt key events into virtual-key codes and hands them to the keyboard player.
 * RouteKeyToKeyboardPlayer is the entry: it claims a ShortcutOverride while the player runs, and
 * passes presses and releases through KeyMessageOf, which calls VirtualKeyOf, to the player's
 * HandleMessage. Letters, digits and function keys are computed from their ranges; the other keys
 * are looked up in a table.
 */
#include "app/VirtualKeys.h"

#include <QKeyEvent>
#include <algorithm>

uint32_t VirtualKeyOf(const QKeyEvent& event) {
    const int key = event.key();
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return uint32_t('A' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        // A keypad digit must be told apart before the plain digits: keypad 5 gives 0x65, the 5
        // above the letters gives '5' (0x35).
        if (event.modifiers() & Qt::KeypadModifier)
            return uint32_t(0x60 + (key - Qt::Key_0));
        return uint32_t('0' + (key - Qt::Key_0));
    }
    // Qt numbers F1 to F24 without gaps, so F5 gives 0x70 + 4 = 0x74.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return uint32_t(0x70 + (key - Qt::Key_F1));
    // Shifted characters count as the US-layout key that types them.
    static constexpr struct {
        int key;
        uint32_t virtualKey;
    } kKeys[] = {
        {Qt::Key_Space, VK_SPACE},  {Qt::Key_Backspace, 0x08},   {Qt::Key_Tab, 0x09},
        {Qt::Key_Backtab, 0x09},    {Qt::Key_Return, 0x0D},      {Qt::Key_Enter, 0x0D},
        {Qt::Key_Shift, 0x10},      {Qt::Key_Control, 0x11},     {Qt::Key_Alt, 0x12},
        {Qt::Key_Pause, 0x13},      {Qt::Key_CapsLock, 0x14},    {Qt::Key_Escape, 0x1B},
        {Qt::Key_PageUp, 0x21},     {Qt::Key_PageDown, 0x22},    {Qt::Key_End, 0x23},
        {Qt::Key_Home, 0x24},       {Qt::Key_Left, 0x25},        {Qt::Key_Up, 0x26},
        {Qt::Key_Right, 0x27},      {Qt::Key_Down, 0x28},        {Qt::Key_Insert, 0x2D},
        {Qt::Key_Delete, 0x2E},     {Qt::Key_Exclam, '1'},       {Qt::Key_At, '2'},
        {Qt::Key_NumberSign, '3'},  {Qt::Key_Dollar, '4'},       {Qt::Key_Percent, '5'},
        {Qt::Key_AsciiCircum, '6'}, {Qt::Key_Ampersand, '7'},    {Qt::Key_Asterisk, '8'},
        {Qt::Key_ParenLeft, '9'},   {Qt::Key_ParenRight, '0'},   {Qt::Key_Semicolon, 0xBA},
        {Qt::Key_Colon, 0xBA},      {Qt::Key_Equal, 0xBB},       {Qt::Key_Plus, 0xBB},
        {Qt::Key_Comma, 0xBC},      {Qt::Key_Less, 0xBC},        {Qt::Key_Minus, 0xBD},
        {Qt::Key_Underscore, 0xBD}, {Qt::Key_Period, 0xBE},      {Qt::Key_Greater, 0xBE},
        {Qt::Key_Slash, 0xBF},      {Qt::Key_Question, 0xBF},    {Qt::Key_QuoteLeft, 0xC0},
        {Qt::Key_AsciiTilde, 0xC0}, {Qt::Key_BracketLeft, 0xDB}, {Qt::Key_BraceLeft, 0xDB},
        {Qt::Key_Backslash, 0xDC},  {Qt::Key_Bar, 0xDC},         {Qt::Key_BracketRight, 0xDD},
        {Qt::Key_BraceRight, 0xDD}, {Qt::Key_Apostrophe, 0xDE},  {Qt::Key_QuoteDbl, 0xDE},
    };
    // The keypad's operator keys have codes of their own.
    if (event.modifiers() & Qt::KeypadModifier) {
        // This has to come before the table, which would answer '8' for an asterisk and 0xBB for a
        // plus. Other keypad keys, such as Enter, go on to the table.
        switch (key) {
        case Qt::Key_Asterisk:
            return 0x6A;
        case Qt::Key_Plus:
            return 0x6B;
        case Qt::Key_Minus:
            return 0x6D;
        case Qt::Key_Period:
        case Qt::Key_Comma:
            return 0x6E;
        case Qt::Key_Slash:
            return 0x6F;
        default:
            break;
        }
    }
    for (const auto& entry : kKeys)
        if (entry.key == key)
            return entry.virtualKey;
    return 0;
}

// On false the message is left untouched. On true the virtual key can still be 0, for a key
// VirtualKeyOf does not know.
bool KeyMessageOf(const QEvent& event, SKeyMessage& message) {
    if (event.type() != QEvent::KeyPress && event.type() != QEvent::KeyRelease)
        return false;
    const auto& keyEvent = static_cast<const QKeyEvent&>(event);
    message.message = event.type() == QEvent::KeyPress ? WM_KEYDOWN : WM_KEYUP;
    message.virtualKey = VirtualKeyOf(keyEvent);
    message.repeatCount = uint32_t(std::max(keyEvent.count(), 1));
    message.keyFlags = keyEvent.isAutoRepeat() ? CKeyboardPlayer::kRepeatFlag : 0;
    message.modifiers = 0;
    if (keyEvent.modifiers() & Qt::ShiftModifier)
        message.modifiers |= CKeyboardPlayer::kShiftBit;
    if (keyEvent.modifiers() & Qt::ControlModifier)
        message.modifiers |= CKeyboardPlayer::kCtrlBit;
    return true;
}

bool RouteKeyToKeyboardPlayer(QEvent* event) {
    if (!event)
        return false;
    // Qt sends ShortcutOverride ahead of a shortcut; accepting it makes the key come again as an
    // ordinary KeyPress, which then takes the path below.
    if (event->type() == QEvent::ShortcutOverride) {
        // A key the running player takes must arrive as a key press, not trigger a shortcut first.
        CKeyboardPlayer* player = GetKeyboardPlayer();
        const auto& keyEvent = static_cast<const QKeyEvent&>(*event);
        // The space key is left to the shortcuts even while the player runs, as is every key in
        // mode 0.
        if (!player->IsEnabled() || player->GetMode() == 0 || VirtualKeyOf(keyEvent) == VK_SPACE)
            return false;
        event->accept();
        return true;
    }
    SKeyMessage message;
    if (!KeyMessageOf(*event, message))
        return false;
    return GetKeyboardPlayer()->HandleMessage(message);
}

#pragma once

#include <cstdint>
#include <functional>

#include "ui/dialogs/CheckedWindow.h"

class QEvent;
class QKeyEvent;

// Key codes of the step-entry keypad's keys (the numeric keypad, the arrows, Enter, Delete and the main
// keyboard's 9), as its button table and key table name them.
namespace KeypadKey {
constexpr int Enter = 0x0D, Left = 0x25, Right = 0x27, Delete = 0x2E, Nine = 0x39;
constexpr int Pad0 = 0x60, Multiply = 0x6A, Add = 0x6B, Subtract = 0x6D, Decimal = 0x6E, Divide = 0x6F;
} // namespace KeypadKey

// The key code of a key event when it is one of the keypad's keys, else 0. Only keys count: the text a key
// types plays no part, so a letter typed during step entry stays a letter.
int KeypadKeyOf(const QKeyEvent& event);
// The step-entry command of a key code with the Ctrl state, 0 for a key outside the table.
uint32_t KeypadCommandOf(int key, bool ctrl);

// The step-entry keypad: a picture of the numeric keypad whose keys are buttons. Clicking a key, or pressing
// it while the window exists, sends one step-entry command (310 to 327): a note length, taking a step back or
// moving the entry position. Step entry creates the window hidden, shows it and hands it the function that
// takes the commands: the recorder opens it through the opener InstallStepRecWndOpener installs.
class CStepRecWnd : public CCheckedWindow {
    Q_OBJECT
public:
    static constexpr uint32_t kCaptionId = 20782, kCheckTextId = 145;
    static constexpr int kBitmapId = 259;
    static constexpr uint32_t kFirstCommand = 310, kLastCommand = 327;

    // stepEntry: receives every command the keypad sends.
    explicit CStepRecWnd(std::function<void(uint32_t)> stepEntry, QWidget* parent = nullptr);
    // Hands a command from 310 to 327 to step entry; false for any other.
    bool SendToStepEntry(uint32_t command);

protected:
    void OnNotify(int controlId, uint32_t code) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void(uint32_t)> m_stepEntry;
};

// The keypad's key hook, for the application's event filter and the window's own: a key press or release of
// a key in the table lights or unlights its button for the current Ctrl state, a press also sends the command
// to step entry, and the event is consumed (true). Any other event, or no keypad window, goes on as usual.
bool StepKeypadPreTranslate(CStepRecWnd* keypad, QEvent* event);

// Makes the recorder's step window this keypad: step time opens one (shown, without parent) and destroys it
// when it ends. Installed by the application at start-up.
void InstallStepRecWndOpener();
// The keypad of the running step-time recording, null when none is open (the application's key hook).
CStepRecWnd* GetOpenStepRecWnd();

#include "ui/dialogs/StepRecWnd.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QPushButton>

#include "midi/playback/MidiRecorder.h"
#include "ui/dialogs/BtnBmpStatic.h"

namespace {

// The keypad's buttons in the order HitTest and HighlightKey search them: rectangle in picture pixels,
// command, key and the Ctrl state the key must come with.
struct SKeypadButton {
    int left, top, right, bottom;
    uint32_t command;
    int key;
    int ctrl;
};
constexpr SKeypadButton kButtons[] = {
    {150, 14, 199, 49, 310, KeypadKey::Divide, 0},     // triplet quarter
    {200, 14, 249, 49, 311, KeypadKey::Multiply, 0},   // triplet eighth
    {250, 14, 298, 49, 312, KeypadKey::Subtract, 0},   // triplet sixteenth
    {101, 50, 149, 99, 313, KeypadKey::Pad0 + 7, 0},   // dotted half
    {150, 50, 199, 99, 314, KeypadKey::Pad0 + 8, 0},   // dotted quarter
    {200, 50, 249, 99, 315, KeypadKey::Pad0 + 9, 0},   // dotted eighth
    {101, 101, 149, 149, 320, KeypadKey::Pad0 + 4, 0}, // sixteenth
    {150, 101, 199, 149, 321, KeypadKey::Pad0 + 5, 0}, // thirty-second
    {200, 101, 249, 149, 322, KeypadKey::Pad0 + 6, 0}, // sixty-fourth
    {101, 150, 149, 199, 317, KeypadKey::Pad0 + 1, 0}, // half
    {150, 150, 199, 199, 318, KeypadKey::Pad0 + 2, 0}, // quarter
    {200, 150, 249, 199, 319, KeypadKey::Pad0 + 3, 0}, // eighth
    {101, 200, 199, 234, 316, KeypadKey::Pad0, 0},     // whole
    {200, 200, 249, 234, 323, KeypadKey::Decimal, 0},  // take back the last step
    {8, 53, 37, 80, 324, KeypadKey::Left, 0},          // one beat back
    {58, 53, 87, 80, 325, KeypadKey::Right, 0},        // one beat forward
    {250, 126, 298, 234, 325, KeypadKey::Enter, 0},    // one beat forward
    {8, 152, 37, 179, 326, KeypadKey::Left, 1},        // to the previous measure's start
    {58, 152, 87, 179, 327, KeypadKey::Right, 1},      // to the next measure's start
    {250, 50, 298, 124, 327, KeypadKey::Add, 0},       // to the next measure's start
};

} // namespace

int KeypadKeyOf(const QKeyEvent& event) {
    const int key = event.key();
    if (event.modifiers() & Qt::KeypadModifier) {
        if (key >= Qt::Key_0 && key <= Qt::Key_9)
            return KeypadKey::Pad0 + (key - Qt::Key_0);
        switch (key) {
        case Qt::Key_Slash:
            return KeypadKey::Divide;
        case Qt::Key_Asterisk:
            return KeypadKey::Multiply;
        case Qt::Key_Minus:
            return KeypadKey::Subtract;
        case Qt::Key_Plus:
            return KeypadKey::Add;
        // The keypad's decimal key types a comma in some layouts.
        case Qt::Key_Period:
        case Qt::Key_Comma:
            return KeypadKey::Decimal;
        default:
            break;
        }
    }
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return KeypadKey::Enter;
    case Qt::Key_Left:
        return KeypadKey::Left;
    case Qt::Key_Right:
        return KeypadKey::Right;
    case Qt::Key_Delete:
        return KeypadKey::Delete;
    case Qt::Key_9:
        return KeypadKey::Nine;
    default:
        return 0;
    }
}

uint32_t KeypadCommandOf(int key, bool ctrl) {
    static constexpr uint32_t kDigits[10] = {316, 317, 318, 319, 320, 321, 322, 313, 314, 315};
    if (key >= KeypadKey::Pad0 && key <= KeypadKey::Pad0 + 9)
        return kDigits[key - KeypadKey::Pad0];
    switch (key) {
    case KeypadKey::Enter:
        return 325;
    case KeypadKey::Left:
        return ctrl ? 326 : 324;
    case KeypadKey::Right:
        return ctrl ? 327 : 325;
    case KeypadKey::Add:
        return 327;
    case KeypadKey::Delete:
    case KeypadKey::Decimal:
        return 323;
    case KeypadKey::Nine:
        return 315;
    case KeypadKey::Multiply:
        return 311;
    case KeypadKey::Subtract:
        return 312;
    case KeypadKey::Divide:
        return 310;
    default:
        return 0;
    }
}

CStepRecWnd::CStepRecWnd(std::function<void(uint32_t)> stepEntry, QWidget* parent)
    : CCheckedWindow(parent), m_stepEntry(std::move(stepEntry)) {
    setObjectName("stepRecWnd");
    Create(kCaptionId, kCheckTextId, kBitmapId, false);
    for (const SKeypadButton& button : kButtons)
        GetPicture()->AddButton(button.left, button.top, button.right, button.bottom, button.command,
                                button.key, button.ctrl);
    // The window's own key hook: keys reach it whichever of its controls has the focus.
    installEventFilter(this);
    GetPicture()->installEventFilter(this);
    GetCheckBox()->installEventFilter(this);
    GetCloseButton()->installEventFilter(this);
}

bool CStepRecWnd::SendToStepEntry(uint32_t command) {
    if (command < kFirstCommand || command > kLastCommand)
        return false;
    if (m_stepEntry)
        m_stepEntry(command);
    return true;
}

void CStepRecWnd::OnNotify(int controlId, uint32_t code) {
    SendToStepEntry(code);
    CCheckedWindow::OnNotify(controlId, code);
}

bool CStepRecWnd::eventFilter(QObject* watched, QEvent* event) {
    if (StepKeypadPreTranslate(this, event))
        return true;
    return CCheckedWindow::eventFilter(watched, event);
}

bool StepKeypadPreTranslate(CStepRecWnd* keypad, QEvent* event) {
    if (keypad == nullptr || event == nullptr)
        return false;
    const QEvent::Type type = event->type();
    // A shortcut is asked for first: a keypad key must reach the hook, not a menu's shortcut.
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
        return false;
    const auto* keyEvent = static_cast<const QKeyEvent*>(event);
    const int key = KeypadKeyOf(*keyEvent);
    const bool ctrl = (keyEvent->modifiers() & Qt::ControlModifier) != 0;
    const uint32_t command = KeypadCommandOf(key, ctrl);
    if (command == 0)
        return false;
    if (type == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    const bool down = type == QEvent::KeyPress;
    keypad->GetPicture()->HighlightKey(key, ctrl ? 1 : 0, down);
    if (down)
        keypad->SendToStepEntry(command);
    return true;
}

namespace {

CStepRecWnd* g_openKeypad = nullptr;

// The recorder's hold on the keypad: made shown, and on destruction the check box's state is taken, the
// window closes and is deleted.
class CStepRecWndHold : public IStepRecWindow {
public:
    explicit CStepRecWndHold(std::function<void(uint32_t)> onCommand)
        : m_window(new CStepRecWnd(std::move(onCommand))) {
        g_openKeypad = m_window;
        m_window->show();
    }
    ~CStepRecWndHold() override {
        if (g_openKeypad == m_window)
            g_openKeypad = nullptr;
        m_window->reject();
        m_window->close();
        delete m_window;
    }
    CStepRecWndHold(const CStepRecWndHold&) = delete;
    CStepRecWndHold& operator=(const CStepRecWndHold&) = delete;

private:
    CStepRecWnd* m_window;
};

} // namespace

void InstallStepRecWndOpener() {
    SetStepRecWindowOpener([](std::function<void(uint32_t)> onCommand) -> std::unique_ptr<IStepRecWindow> {
        return std::make_unique<CStepRecWndHold>(std::move(onCommand));
    });
}

CStepRecWnd* GetOpenStepRecWnd() {
    return g_openKeypad;
}

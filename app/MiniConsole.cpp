/*
 * Builds a fixed-size tool box of four picture buttons above a tempo slider and keeps their
 * enabled and checked states up to date. Create makes the controls from one table, and both layout
 * overrides place them by a second one, whatever size or mode they are asked for. Buttons are
 * looked up by id among the tool box's controls. Buttons take their enabled state from the command
 * route, the slider from the console's own flag, and document notifications set the check marks.
 */
#include "app/MiniConsole.h"

#include "app/Quillora4Doc.h"
#include "midi/model/Midi.h"
#include "platform/StringTable.h"
#include "score/model/DocumentContext.h"

namespace {

struct SConsoleButton {
    int32_t id;
    int width;
    // Resource numbers in the order SetBitmaps takes them, which is not numeric: for Play/Pause,
    // 652 is pressed, 653 normal, 654 disabled and 655 hot.
    int32_t normal, hot, disabled, pressed;
};

// In creation order; the layout puts To beginning, Stop, Play/Pause, Record from the left.
constexpr SConsoleButton kButtons[] = {
    {CQLMiniConsole::kPlayPause, 29, 653, 655, 654, 652},
    {CQLMiniConsole::kStop, 29, 665, 667, 666, 664},
    {CQLMiniConsole::kToBeginning, 31, 661, 663, 662, 660},
    {CQLMiniConsole::kRecord, 31, 657, 659, 658, 656},
};
constexpr int32_t kLayoutOrder[] = {CQLMiniConsole::kToBeginning, CQLMiniConsole::kStop,
                                    CQLMiniConsole::kPlayPause, CQLMiniConsole::kRecord};
constexpr int kButtonHeight = 24;

} // namespace

bool CQLMiniConsole::Create(QWidget* frame, uint32_t style, int32_t id) {
    if (!CQLToolBox::Create(frame, style, id))
        return false;
    setObjectName("miniConsole");
    setWindowTitle(QString::fromStdString(LoadString(uint32_t(kTitle))));
    for (const SConsoleButton& row : kButtons) {
        auto* button = new CQLToolBoxBtn(this, row.width, kButtonHeight, row.id);
        button->SetBitmaps(row.normal, row.hot, row.disabled, row.pressed);
        SetCommandTips(*button, row.id);
        AddControl(button);
    }
    m_slider = new CQLTempoToolBoxSlider(this, kTempoSlider);
    SetCommandTips(*m_slider, kTempoSlider);
    AddControl(m_slider);
    // Layout finds the buttons through the tool box's control list, so it runs after every
    // AddControl.
    Layout();
    setFixedSize(kWidth, kHeight);
    return true;
}

CQLToolBoxBtn* CQLMiniConsole::GetButton(int32_t id) const {
    for (int i = 0; i < GetControlCount(); ++i)
        if (auto* button = dynamic_cast<CQLToolBoxBtn*>(GetControl(i));
            button != nullptr && button->GetID() == id)
            return button;
    return nullptr;
}

// Places the buttons edge to edge from x = 2: with the table's widths they start at 2, 33, 62 and
// 91 and end at 122, two pixels short of kWidth. The slider's lower edge is at 42, two above
// kHeight. An id without a button takes no room.
QSize CQLMiniConsole::Layout() {
    int x = 2;
    for (int32_t id : kLayoutOrder)
        if (CQLToolBoxBtn* button = GetButton(id)) {
            button->setGeometry(x, 2, button->GetWidth(), button->GetHeight());
            x += button->GetWidth();
        }
    if (m_slider != nullptr)
        m_slider->setGeometry(2, 42 - m_slider->GetHeight(), m_slider->GetWidth(), m_slider->GetHeight());
    return {kWidth, kHeight};
}

QSize CQLMiniConsole::CalcFixedLayout(bool, bool) {
    return Layout();
}

QSize CQLMiniConsole::CalcDynamicLayout(int, uint32_t) {
    return Layout();
}

void CQLMiniConsole::OnUpdateCmdUI(const ToolCommandRoute& route, bool disableWithoutHandler) {
    // The slider has no update of its own: it follows the console.
    for (int i = 0; i < GetControlCount(); ++i) {
        CQLToolBoxCtrl* control = GetControl(i);
        if (control == m_slider) {
            CQLToolCmdUI ui;
            ui.control = control;
            ui.ApplyEnable(m_enabled);
            continue;
        }
        UpdateToolControl(control, uint32_t(control->GetID()), route, disableWithoutHandler);
    }
}

void CQLMiniConsole::EnableAll(bool enable) {
    for (int i = 0; i < GetControlCount(); ++i)
        GetControl(i)->setEnabled(enable);
    // Kept because OnUpdateCmdUI enables the slider from this flag at every update.
    m_enabled = enable;
    update();
}

void CQLMiniConsole::UpdateTransportState(CDocumentContext* document, int notification) {
    if (notification != kTransportChanged || document == nullptr)
        return;
    CMidi* midi = document->GetMidi();
    if (midi == nullptr)
        return;
    if (CQLToolBoxBtn* play = GetButton(kPlayPause)) {
        // A paused sequence shows the button unchecked, even if IsPlaying still holds.
        play->SetCheck(midi->IsPlaying() && !midi->IsPaused());
        play->update();
    }
    if (CQLToolBoxBtn* record = GetButton(kRecord)) {
        const auto* scoreDocument = dynamic_cast<const CQuillora4Doc*>(document);
        // An armed score document checks Record before recording begins; for any other document
        // only the running recording counts.
        record->SetCheck(midi->IsRecording() || (scoreDocument != nullptr && scoreDocument->IsRecordArmed()));
        record->update();
    }
}

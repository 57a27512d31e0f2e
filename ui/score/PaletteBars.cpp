// The palette manager's bars: the seven palette bars and their eighteen fly-outs, how a bar is shown,
// replaced, placed and remembered (the program profile for positions, the score file for a document's
// palette state).
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <algorithm>
#include <vector>

#include "app/MainFrame.h"
#include "app/Quillora4App.h"
#include "app/View.h"
#include "platform/MessageBox.h"
#include "platform/NamedSettings.h"
#include "platform/qt/WindowPlacement.h"
#include "score/model/PaletteStateRecord.h"
#include "score/model/PropertiesOwner.h"
#include "ui/score/PaletteBar.h"
#include "ui/score/PaletteManager.h"

namespace {

// Program settings the bars read.
constexpr int32_t kReplaceLastPalette = 64;
// When on, SetActiveState applies the incoming document's palette record; when off, the bars stay
// as they are from one document to the next.
constexpr int32_t kPerDocumentPalettes = 68;
constexpr uint32_t kFirstBarId = 16384;    // 0x4000: bar index 0
constexpr int32_t kFirstFlyoutId = 0x3FFF; // fly-out index 0; the others count down
constexpr int32_t kCascadeStep = 16;
constexpr int32_t kInertId = CQLToolBoxBtn::kInert;

// Fly-outs in the manager's order (ids 0x3FFF down to 0x3FEE).
enum EFlyout {
    // The values index FlyoutTable, m_flyouts and the fly-out slots of a state record, and also
    // give the window ids: Dynamics is 16, so its id is 0x3FFF - 16 = 0x3FEF. Reordering them
    // changes the ids and the meaning of the slots in existing records.
    Clefs,
    OttavaSigns,
    TimeSignatures,
    KeySignatures,
    JumpSymbols,
    Notes,
    Rests,
    Tuplets,
    Beams,
    Dots,
    Ties,
    Accidentals,
    Mordents,
    Tremolos,
    TempoWords,
    TempoChanges,
    Dynamics,
    RehearsalMarks,
    NoFlyout = -1
};

struct SButton {
    int32_t id;
    int32_t base; // pictures base, base + 3, base + 2, base + 1 (an inert button shows base in every state)
};

struct SBarButton {
    int32_t id;
    int32_t base;
    // An entry with two values keeps NoFlyout, which CreateBars must test before it uses this as
    // an index.
    int flyout = NoFlyout;
};

struct SBar {
    int buttonWidth, buttonHeight, columns;
    std::vector<SBarButton> buttons;
};

// count buttons with consecutive ids from id, their pictures every step from base.
void AddRun(std::vector<SButton>& buttons, int32_t id, int32_t base, int count, int32_t step) {
    for (int k = 0; k < count; ++k)
        buttons.push_back({id + k, base + step * k});
}

// Row order is the bar index, so it must agree with kDefaultPositions and with the bar ids: row 2
// is bar 16386. Each fly-out is named by exactly one button, because m_flyouts has a single slot
// for each.
const std::vector<SBar>& BarTable() {
    static const std::vector<SBar> table = {
        {23,
         23,
         2,
         {{16403, 41012, Notes},
          {16409, 41036},
          {16425, 41205, Rests},
          {16499, 41165, Tuplets},
          {16410, 41044, Beams},
          {16413, 41052},
          {16432, 41056, Dots},
          {16415, 41068, Ties},
          {16416, 41072, Accidentals},
          {16421, 41092}}},
        {23,
         36,
         2,
         {{16456, 41441},
          {16457, 41449},
          {16459, 41373},
          {16460, 41377},
          {16461, 41381},
          {16458, 41385},
          {16468, 41389},
          {16469, 41393},
          {16473, 41397},
          {16467, 41425, JumpSymbols}}},
        {23,
         36,
         2,
         {{16447, 41229, Clefs},
          {16546, 41261, OttavaSigns},
          {16479, 41297, TimeSignatures},
          {16490, 41317, KeySignatures}}},
        {23,
         23,
         2,
         {{16436, 41097},
          {16563, 41724},
          {16548, 41101},
          {16439, 41105},
          {16434, 41109},
          {16435, 41113},
          {16437, 41117},
          {16438, 41121},
          {16440, 41125},
          {16416, 41072},
          {16418, 41080},
          {16420, 41088},
          {16441, 41129, Mordents},
          {16443, 41137, Tremolos},
          {16556, 41153},
          {16557, 41157}}},
        {47,
         21,
         1,
         {{16504, 41561},
          {16505, 41565},
          {16506, 41501},
          {16507, 41505},
          {16513, 41537, Dynamics},
          {16516, 41553},
          {16517, 41557}}},
        {69, 21, 1, {{16528, 41497}, {16522, 41469, TempoWords}, {16527, 41489, TempoChanges}}},
        {23,
         23,
         2,
         {{kInertId, 41096},
          {32957, 41673},
          {16536, 41577, RehearsalMarks},
          {16551, 41681},
          {16534, 41657},
          {16535, 41689},
          {16532, 41685},
          {16533, 41677},
          {16549, 41661},
          {16550, 41665}}},
    };
    return table;
}

struct SFlyout {
    int columns = CQLToolBox::kOneRow;
    std::vector<SButton> buttons;
};

// Built on the first call, then shared. The rows are filled by enumerator, so the order of the
// statements is free, but the order of buttons within a row is the order in which they are added
// to the fly-out.
const std::vector<SFlyout>& FlyoutTable() {
    static const std::vector<SFlyout> table = [] {
        std::vector<SFlyout> flyouts(CPaletteManager::kFlyoutCount);
        flyouts[Clefs].buttons = {{16447, 41229}, {16452, 41245}, {16453, 41249},
                                  {16448, 41233}, {16454, 41253}, {16455, 41257},
                                  {16450, 41237}, {16451, 41269}, {16449, 41273}};
        flyouts[OttavaSigns].buttons = {{16546, 41261}, {16547, 41265}};
        // Gives ids 16474 to 16481 with pictures 41277 to 41305. A step of 4 moves past one
        // button's four state pictures; the extra button added next goes on at 41309, though its
        // id is out of sequence.
        AddRun(flyouts[TimeSignatures].buttons, 16474, 41277, 8, 4);
        flyouts[TimeSignatures].buttons.push_back({16497, 41309});
        flyouts[KeySignatures].columns = 8;
        // Two runs share one range of pictures: this one takes 41313, 41321 and so on, the later
        // one 41317, 41325 and so on, hence the step of 8. With the inert filler between them, 8 +
        // 1 + 7 buttons make two full rows of eight.
        AddRun(flyouts[KeySignatures].buttons, 16482, 41313, 8, 8);
        flyouts[KeySignatures].buttons.push_back({kInertId, 41744});
        AddRun(flyouts[KeySignatures].buttons, 16490, 41317, 7, 8);
        flyouts[JumpSymbols].buttons = {{16465, 41401}, {16463, 41409}, {16470, 41413}, {16462, 41405},
                                        {16464, 41417}, {16559, 41421}, {16560, 41445}, {16467, 41425},
                                        {16466, 41429}, {16471, 41433}, {16472, 41437}};
        AddRun(flyouts[Notes].buttons, 16400, 41000, 9, 4);
        flyouts[Rests].buttons = {{16431, 41189}};
        AddRun(flyouts[Rests].buttons, 16422, 41193, 9, 4);
        AddRun(flyouts[Tuplets].buttons, 16498, 41161, 5, 4);
        flyouts[Tuplets].buttons.push_back({16561, 41181});
        flyouts[Tuplets].buttons.push_back({16503, 41185});
        flyouts[Beams].buttons = {{16410, 41044}, {16412, 41040}, {16411, 41048}};
        flyouts[Dots].buttons = {{16432, 41056}, {16433, 41060}};
        flyouts[Ties].buttons = {{16414, 41064}, {16415, 41068}};
        AddRun(flyouts[Accidentals].buttons, 16416, 41072, 5, 4);
        flyouts[Mordents].buttons = {{16441, 41129}, {16442, 41133}};
        AddRun(flyouts[Tremolos].buttons, 16443, 41137, 4, 4);
        AddRun(flyouts[Tremolos].buttons, 16564, 41728, 4, 4);
        AddRun(flyouts[TempoWords].buttons, 16518, 41453, 8, 4);
        flyouts[TempoWords].buttons.push_back({16562, 41693});
        flyouts[TempoChanges].buttons = {{16527, 41489}, {16552, 41493}, {16526, 41485}};
        flyouts[Dynamics].buttons = {{16555, 41549}, {16515, 41545}, {16514, 41541}, {16513, 41537},
                                     {16512, 41533}, {16558, 41529}, {16511, 41525}, {16510, 41521},
                                     {16509, 41517}, {16508, 41513}, {16554, 41509}};
        // The step of 8 leaves room for a second set of four pictures after each button's first
        // set; ReskinRehearsalButtons switches between the two.
        AddRun(flyouts[RehearsalMarks].buttons, 16536, 41577, 10, 8);
        return flyouts;
    }();
    return table;
}

// Default bar positions (x, y, shown) before the work area's top-left is added.
struct SDefaultPosition {
    int32_t x, y;
    bool shown;
};
constexpr SDefaultPosition kDefaultPositions[CPaletteManager::kBarCount] = {
    {0, 0, true},      {0, 224, true},    {0, 140, true},   {0, 430, true},
    {101, 136, false}, {156, 136, false}, {233, 136, false}};

// An inert button gets the same picture for all four states, so it looks the same whatever its
// state. Other buttons pass just the normal picture's number.
CQLToolBoxBtn* AddTableButton(CQLToolBox& box, int32_t id, int32_t base) {
    if (id == kInertId)
        return box.AddButton(id, base, base, base, base);
    return box.AddButton(id, base);
}

// Asks the top-level window, since the frame passed in may be a child of it. No frame counts as
// not minimised.
bool IsMinimised(const QWidget* frame) {
    return frame != nullptr && frame->window()->isMinimized();
}

} // namespace

// The event is accepted even without a manager, so it does not travel on to a parent widget.
void CPaletteBar::contextMenuEvent(QContextMenuEvent* event) {
    if (m_manager != nullptr)
        m_manager->ShowBarContextMenu(this, event->globalPos().x(), event->globalPos().y());
    event->accept();
}

// Bits 0 to 11 hold x, bits 12 to 23 hold y and bit 31 the shown flag. For example (101, 136,
// shown) packs to 0x80088065. Coordinates outside 0 to 4095 are clamped first, so they cannot
// spill into the neighbouring bits; a bar left of or above the origin comes back at 0.
uint32_t CPaletteManager::PackBarPosition(int32_t x, int32_t y, bool shown) {
    return uint32_t(std::clamp(x, 0, 4095)) | uint32_t(std::clamp(y, 0, 4095)) << 12 |
           (shown ? 0x80000000u : 0u);
}

void CPaletteManager::UnpackBarPosition(uint32_t packed, int32_t& x, int32_t& y, bool& shown) {
    x = int32_t(packed & 0xFFF);
    y = int32_t(packed >> 12 & 0xFFF);
    shown = (packed & 0x80000000u) != 0;
}

// Settings given to the manager win over the application's. With neither present the setting
// counts as on.
bool CPaletteManager::ProgramSettingOn(int32_t id) const {
    const IPropertiesOwner* settings = m_programSettings;
    if (settings == nullptr)
        settings = CQuillora4App::GetApp();
    return settings == nullptr || settings->GetPreferenceBool(id);
}

// Builds each bar hidden, with its fly-outs, and then loads the positions without applying them:
// the bars appear on a later PlaceBars, ApplyState or ShowBar. Calling it again replaces the
// earlier bars.
bool CPaletteManager::CreateBars(QWidget* mainFrame) {
    DestroyBars();
    m_mainFrame = mainFrame;
    const std::vector<SBar>& bars = BarTable();
    const std::vector<SFlyout>& flyouts = FlyoutTable();
    for (int index = 0; index < kBarCount; ++index) {
        const SBar& shape = bars[size_t(index)];
        auto bar = std::make_unique<CPaletteBar>(this);
        if (!bar->Create(mainFrame, CQLToolBox::kBarStyle, int32_t(kFirstBarId) + index))
            return false;
        bar->SetButtonSize(shape.buttonWidth, shape.buttonHeight);
        bar->SetColumns(shape.columns);
        for (const SBarButton& entry : shape.buttons) {
            CQLToolBoxBtn* button = AddTableButton(*bar, entry.id, entry.base);
            if (entry.flyout == NoFlyout)
                continue;
            CQLToolBox* flyout = button->CreateFlyOut(mainFrame, kFirstFlyoutId - entry.flyout);
            flyout->SetColumns(flyouts[size_t(entry.flyout)].columns);
            for (const SButton& inner : flyouts[size_t(entry.flyout)].buttons)
                AddTableButton(*flyout, inner.id, inner.base);
            flyout->ApplyLayout();
            m_flyouts[size_t(entry.flyout)] = flyout;
            if (entry.flyout == RehearsalMarks) {
                m_rehearsalOwner = button;
                // Relies on the rehearsal fly-out holding its ten buttons as controls 0 to 9, as
                // FlyoutTable adds them.
                for (int k = 0; k < 10; ++k)
                    m_rehearsalButtons[size_t(k)] = static_cast<CQLToolBoxBtn*>(flyout->GetControl(k));
            }
        }
        bar->ApplyLayout();
        bar->hide();
        m_bars[size_t(index)] = std::move(bar);
    }
    // The bars are windows of their own: they go when the main frame goes.
    if (mainFrame != nullptr) {
        // This object is the context of the connection below. Replacing it on a second CreateBars
        // deletes the old one and with it the old connection, so an earlier main frame can no
        // longer destroy the new bars.
        m_frameWatch = std::make_unique<QObject>();
        QObject::connect(mainFrame, &QObject::destroyed, m_frameWatch.get(), [this] { DestroyBars(); });
    }
    m_placed = false;
    LoadPositions();
    return true;
}

// Clears the plain pointers to buttons and fly-outs before deleting the bars they were taken from.
// Nothing is saved here, so current positions must be stored with SavePositions beforehand if they
// are to be kept.
void CPaletteManager::DestroyBars() {
    m_rehearsalOwner = nullptr;
    m_rehearsalButtons.fill(nullptr);
    m_flyouts.fill(nullptr);
    for (auto& bar : m_bars)
        bar.reset();
    m_placed = false;
    m_mainFrame = nullptr;
}

// Toggles a bar: a visible one is hidden, a hidden one is shown, either in the place of another
// bar or at its own free corner. The tool is passed on in both cases; an id outside the bar range
// does nothing.
void CPaletteManager::ShowBar(uint32_t barId, uint32_t tool) {
    const int index = int(barId) - int(kFirstBarId);
    CPaletteBar* bar = GetBar(index);
    if (bar == nullptr)
        return;
    bar->ToolSelected(int32_t(tool));
    if (bar->isVisible()) {
        bar->hide();
        return;
    }
    // A bar whose context menu was opened is the first choice. Without one, the visible bar with
    // the highest index is taken: with bars 1 and 3 showing, bar 3 gives way. With none showing,
    // replace stays -1 and GetBar returns null for it.
    int replace = m_barToReplace != 0 ? m_barToReplace - int(kFirstBarId) : -1;
    if (m_barToReplace == 0)
        for (int other = kBarCount - 1; other >= 0 && replace < 0; --other)
            if (IsBarVisible(other))
                replace = other;
    // Shift and Ctrl together keep every bar where it is.
    const Qt::KeyboardModifiers keys = QGuiApplication::queryKeyboardModifiers();
    if ((keys & Qt::ShiftModifier) != 0 && (keys & Qt::ControlModifier) != 0) {
        QApplication::beep();
        replace = -1;
    }
    CPaletteBar* replaced = GetBar(replace);
    if (replaced != nullptr && replaced != bar && ProgramSettingOn(kReplaceLastPalette)) {
        const QPoint where = replaced->pos();
        replaced->hide();
        bar->FloatAt(where);
    } else {
        // A bar never hides another at the same corner: it moves down and right until its corner is free.
        QPoint where = bar->pos();
        // Each move restarts the check against all the other bars, since the new corner may be
        // taken too. With visible bars at (0, 0) and (16, 16), a bar wanting (0, 0) ends at (32,
        // 32). The corner moves strictly down and right, so each visible bar can block it at most
        // once and the loop ends.
        for (bool moved = true; moved;) {
            moved = false;
            for (int other = 0; other < kBarCount; ++other)
                if (other != index && IsBarVisible(other) && m_bars[size_t(other)]->pos() == where) {
                    where += QPoint(kCascadeStep, kCascadeStep);
                    moved = true;
                    break;
                }
        }
        bar->FloatAt(where);
    }
    bar->show();
    // The choice made through the context menu serves for one bar shown; after that the highest
    // visible bar is the candidate again.
    m_barToReplace = 0;
}

void CPaletteManager::SetDefaultPositions() {
    const SNamedRect area = GetWorkArea(m_mainFrame);
    for (int index = 0; index < kBarCount; ++index) {
        const SDefaultPosition& position = kDefaultPositions[index];
        m_barPositions[size_t(index)] =
            PackBarPosition(position.x + area.left, position.y + area.top, position.shown);
    }
}

// Fills the buffer with the defaults first and lets the stored bytes overwrite them. Each position
// takes four bytes, lowest first, so 0x80088065 is kept as 65 80 08 80 whatever the machine's byte
// order. If the read fails, the defaults already in m_barPositions stand.
void CPaletteManager::LoadPositions() {
    SetDefaultPositions();
    uint8_t bytes[NamedSetting::kPaletteStateByteSize];
    for (int index = 0; index < kBarCount; ++index)
        for (int b = 0; b < 4; ++b)
            bytes[index * 4 + b] = uint8_t(m_barPositions[size_t(index)] >> (8 * b));
    // A shorter stored value replaces only the positions it holds.
    if (!GetNamedBytes(NamedSetting::PaletteState, bytes, sizeof bytes))
        return;
    for (int index = 0; index < kBarCount; ++index) {
        uint32_t packed = 0;
        for (int b = 0; b < 4; ++b)
            packed |= uint32_t(bytes[index * 4 + b]) << (8 * b);
        m_barPositions[size_t(index)] = packed;
    }
}

// Refreshes the positions from the windows before writing. When the bars are not placed or the
// frame is minimised that step does nothing, and the positions captured or loaded last are
// written.
void CPaletteManager::SavePositions() {
    PlaceBars(true);
    uint8_t bytes[NamedSetting::kPaletteStateByteSize];
    for (int index = 0; index < kBarCount; ++index)
        for (int b = 0; b < 4; ++b)
            bytes[index * 4 + b] = uint8_t(m_barPositions[size_t(index)] >> (8 * b));
    SetNamedBytes(NamedSetting::PaletteState, bytes, sizeof bytes);
}

// Works in two directions: with capture it reads the windows into m_barPositions, without it moves
// the windows to those positions. m_placed guards the first, so that bars not yet placed, or put
// away by HideBars, do not overwrite good positions. A minimised frame stops both.
void CPaletteManager::PlaceBars(bool capture) {
    if ((capture && !m_placed) || IsMinimised(m_mainFrame))
        return;
    if (capture) {
        for (int index = 0; index < kBarCount; ++index)
            if (CPaletteBar* bar = GetBar(index))
                m_barPositions[size_t(index)] = PackBarPosition(bar->x(), bar->y(), bar->isVisible());
        return;
    }
    const SNamedRect area = GetWorkArea(m_mainFrame);
    for (int index = 0; index < kBarCount; ++index) {
        CPaletteBar* bar = GetBar(index);
        if (bar == nullptr)
            continue;
        int32_t x = 0, y = 0;
        bool shown = false;
        UnpackBarPosition(m_barPositions[size_t(index)], x, y, shown);
        if (shown) {
            bar->FloatAt(QPoint(x, y));
        } else {
            bar->move(x, y);
            bar->hide();
        }
        // The whole bar lies across the work area, and at least half of it down the work area.
        const QRect frame = bar->frameGeometry();
        // In a work area 1920 wide and 1040 high, a bar of 60 by 150 at (1900, 1000) moves to
        // (1860, 965). The left and top limits are applied last, so they win when the bar is
        // larger than the area. m_barPositions keeps the unlimited values until the next capture.
        x = std::max(std::min(x, area.right - frame.width()), area.left);
        y = std::max(std::min(y, area.bottom - frame.height() / 2), area.top);
        if (x != frame.x() || y != frame.y())
            bar->move(x, y);
    }
    m_placed = true;
}

// Captures first, while the shown flags are still true, and then clears m_placed. A later
// SavePositions therefore still writes the bars as they stood before they were hidden.
void CPaletteManager::HideBars() {
    if (m_placed && !IsMinimised(m_mainFrame))
        PlaceBars(true);
    m_placed = false;
    for (auto& bar : m_bars)
        if (bar) {
            bar->hide();
            bar->CloseFlyOuts();
        }
}

// Showing marks the bars as placed without moving them. Hiding leaves m_placed alone, unlike
// HideBars, so a following capture records the bars as hidden.
void CPaletteManager::ShowAllBars(bool show) {
    if (show)
        m_placed = true;
    for (auto& bar : m_bars)
        if (bar)
            bar->setVisible(show);
}

// Copies the tools, values and window places into the record. While the bars are not placed the
// record is left untouched, including its valid flag, so an earlier capture survives. Hidden
// windows are stored at (0, 0).
void CPaletteManager::CaptureState(CPaletteStateRecord& record) {
    if (!m_placed)
        return;
    for (uint32_t i = 0; i < kToolCount; ++i)
        record.selected[i] = (m_toolStates[i] & ToolSelected) != 0 ? 1 : 0;
    for (size_t i = 0; i < record.values.size(); ++i)
        record.values[i] = m_customValues[i];
    for (int index = 0; index < kBarCount; ++index) {
        const CPaletteBar* bar = GetBar(index);
        const bool shown = bar != nullptr && bar->isVisible();
        record.bars[size_t(index)] = {shown, shown ? bar->x() : 0, shown ? bar->y() : 0};
    }
    for (int index = 0; index < kFlyoutCount; ++index) {
        const CQLToolBox* flyout = GetFlyout(index);
        const bool shown = flyout != nullptr && flyout->isVisible();
        record.flyouts[size_t(index)] = {shown, shown ? flyout->x() : 0, shown ? flyout->y() : 0};
    }
    record.toolMode = m_toolMode;
    record.valid = true;
}

void CPaletteManager::ApplyState(const CPaletteStateRecord& record) {
    // A record that has never been filled gives the document the positions of the program profile,
    // or the defaults, with the fly-outs closed.
    if (!record.valid) {
        LoadPositions();
        for (auto& bar : m_bars)
            if (bar)
                bar->CloseFlyOuts();
        PlaceBars(false);
        return;
    }
    for (uint32_t i = 0; i < kToolCount; ++i) {
        const uint32_t tool = kFirstTool + i;
        uint8_t& state = m_toolStates[i];
        // Replaces just the selected bit; the same byte also holds the enabled bit and the index
        // of the tool's bar, both read below.
        state = record.selected[i] != 0 ? uint8_t(state | ToolSelected) : uint8_t(state & ~ToolSelected);
        const int barIndex = state & ToolBarMask;
        if ((state & ToolSelected) != 0 && barIndex <= 4)
            TellBarTool(barIndex, tool);
        UpdateToolButton(tool, (state & ToolSelected) != 0, (state & ToolEnabled) != 0);
    }
    for (size_t i = 0; i < record.values.size(); ++i)
        m_customValues[i] = record.values[i];
    const SNamedRect area = GetWorkArea(m_mainFrame);
    for (int index = 0; index < kBarCount; ++index) {
        CPaletteBar* bar = GetBar(index);
        const CPaletteStateRecord::SWindowState& state = record.bars[size_t(index)];
        if (bar == nullptr)
            continue;
        if (state.shown)
            bar->FloatAt(QPoint(std::max(state.x, area.left), state.y));
        else
            bar->hide();
    }
    for (int index = 0; index < kFlyoutCount; ++index) {
        CQLToolBox* flyout = GetFlyout(index);
        const CPaletteStateRecord::SWindowState& state = record.flyouts[size_t(index)];
        if (flyout == nullptr)
            continue;
        if (state.shown) {
            flyout->FloatAt(QPoint(state.x, state.y));
            // Must follow FloatAt, so that the rectangle stored is the one at the new place.
            flyout->SetStoredRect(flyout->frameGeometry());
        } else {
            flyout->hide();
        }
    }
    m_toolMode = record.toolMode;
    // Brings m_barPositions into line with the places just applied, so that SavePositions and a
    // later PlaceBars(false) start from them.
    if (m_placed && !IsMinimised(m_mainFrame))
        PlaceBars(true);
}

// Switches documents. The outgoing record is filled first, because HideBars clears m_placed and
// CaptureState would then do nothing. The manager holds a plain pointer and writes through it
// here, so ForgetState must be called before the active record is destroyed.
void CPaletteManager::SetActiveState(CPaletteStateRecord* record) {
    if (m_activeState != nullptr)
        CaptureState(*m_activeState);
    m_activeState = record;
    if (record == nullptr) {
        HideBars();
        return;
    }
    if (!m_placed)
        PlaceBars(false);
    if (ProgramSettingOn(kPerDocumentPalettes))
        ApplyState(*record);
}

// Drops the record without writing to it. A record that is not the active one needs no action, and
// the bars stay up for the document that is active.
void CPaletteManager::ForgetState(CPaletteStateRecord* record) {
    if (m_activeState != record)
        return;
    HideBars();
    m_activeState = nullptr;
}

// Null for an index out of range as well as for a bar not created, which lets callers pass -1 for
// no bar.
CPaletteBar* CPaletteManager::GetBar(int index) const {
    return index >= 0 && index < kBarCount ? m_bars[size_t(index)].get() : nullptr;
}

CQLToolBox* CPaletteManager::GetFlyout(int index) const {
    return index >= 0 && index < kFlyoutCount ? m_flyouts[size_t(index)] : nullptr;
}

bool CPaletteManager::IsBarVisible(int index) const {
    const CPaletteBar* bar = GetBar(index);
    return bar != nullptr && bar->isVisible();
}

void CPaletteManager::TellBarTool(int barIndex, uint32_t tool) {
    if (CPaletteBar* bar = GetBar(barIndex))
        bar->ToolSelected(int32_t(tool));
}

// Goes through all the bars without stopping at the first match: tool 16416, for instance, has a
// button on bar 0 and another on bar 3.
void CPaletteManager::UpdateToolButton(uint32_t tool, bool checked, bool enabled) {
    for (auto& bar : m_bars) {
        if (!bar)
            continue;
        // A tool may sit in more than one place (a bar button and its fly-out, two bars).
        bar->ForEachControl([&](CQLToolBoxCtrl& control) {
            if (control.GetID() != int32_t(tool))
                return;
            control.SetCheck(checked);
            // Only disabling happens here; the bars' command updates enable buttons again.
            if (!enabled)
                control.setEnabled(false);
            control.update();
        });
    }
}

void CPaletteManager::ReskinRehearsalButtons() {
    // The owner is handled like the ten fly-out buttons, by the id it has at this moment. Its
    // pointer is null before the bars exist, as are the others, hence the check in the loop.
    std::vector<CQLToolBoxBtn*> buttons(m_rehearsalButtons.begin(), m_rehearsalButtons.end());
    buttons.push_back(m_rehearsalOwner);
    for (CQLToolBoxBtn* button : buttons) {
        if (button == nullptr)
            continue;
        const int32_t k = button->GetID() - 16536;
        if (k < 0 || k > 9)
            continue;
        // Button 16538 gives k = 2 and base 41593, or 41597 with letters. The arguments below
        // follow the order used for the other buttons: base, base + 3, base + 2, base + 1.
        const int32_t base = 41577 + 8 * k + (m_rehearsalLetters ? 4 : 0);
        button->SetBitmaps(base, base + 3, base + 2, base + 1);
        button->update();
    }
}

void CPaletteManager::ShowBarContextMenu(CPaletteBar* bar, int32_t x, int32_t y) {
    // The palette list is the menu that holds the first palette's command; one such menu open at a time.
    QMenu* list = nullptr;
    if (m_mainFrame != nullptr)
        for (QMenu* menu : m_mainFrame->findChildren<QMenu*>()) {
            // The check for a submenu keeps out an entry that merely opens another menu; an action
            // without data reads as 0 and does not match.
            for (QAction* action : menu->actions())
                if (action->data().toUInt() == kFirstBarId && action->menu() == nullptr) {
                    list = menu;
                    break;
                }
            if (list != nullptr)
                break;
        }
    if (list == nullptr) {
        MessageBoxId(114, 0, MessageBoxStyle::IconExclamation);
        return;
    }
    if (list->isVisible())
        return;
    if (ProgramSettingOn(kReplaceLastPalette)) {
        // Remembers the bar's id for the next ShowBar, which puts the bar it shows in this one's
        // place. With the setting off nothing is remembered.
        for (int index = 0; index < kBarCount; ++index)
            if (m_bars[size_t(index)].get() == bar)
                m_barToReplace = int32_t(kFirstBarId) + index;
    }
    // Once the menu closes the active view takes the keys again.
    QWidget* frame = m_mainFrame;
    // Connected before popup, which returns while the menu is still open. The menu outlives this
    // call and is used again, so the connection is for one closing; otherwise each opening would
    // add another.
    QObject::connect(
        list, &QMenu::aboutToHide, list,
        [frame] {
            if (auto* main = qobject_cast<CMainFrame*>(frame))
                if (CView* view = main->GetActiveView())
                    view->setFocus();
        },
        Qt::SingleShotConnection);
    list->popup(QPoint(x, y));
}

/*
 * Keeps which palette tools are selected and enabled, and derives the score cursor from that and
 * the tool-mode word. A choice goes through SelectTool, which toggles the tool's state byte,
 * settles the tools that depend on it, updates the buttons and then recomputes the cursor. Saving
 * and restoring replays a stored choice through the same path, with the Restoring bit set to keep
 * dialogs closed. The saved mode is one shared slot: SaveToolState and ToggleExclusiveMode
 * overwrite each other's value.
 */
#include "ui/score/PaletteManager.h"

#include <QCursor>
#include <QGuiApplication>

#include "platform/qt/KeyboardState.h"
#include "ui/dialogs/PalCustomDialogs.h"
#include "ui/score/PaletteBar.h"
#include "ui/score/PaletteGraphics.h"

namespace {

// Without a GUI application the answer is false, which IsStaffLocked takes as Shift being up.
bool ReadShiftHeld() {
    // The keyboard's state now, not the state of the last event: the latch ends even when the Shift release
    // went to another window.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
        return false;
    return (QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier) != 0;
}

// Tool id ranges the selection rules name.
constexpr uint32_t kBreveNote = 16400, kWholeNote = 16401, kHalfNote = 16402, kEighthNote = 16404;
constexpr uint32_t kThirtySecondNote = 16406, kLastNote = 16408;
constexpr uint32_t kRightBeam = 16410, kMiddleBeam = 16411, kLeftBeam = 16412, kGraceNote = 16413;
constexpr uint32_t kParenthesis = 16421;
constexpr uint32_t kBreveRest = 16422, kWholeRest = 16423, kLastRest = 16430;
constexpr uint32_t kMultiRest = 16431, kDot = 16432, kDoubleDot = 16433;
constexpr uint32_t kCustomTime = 16497, kCustomGroup = 16503;
constexpr uint32_t kFirstRehearsal = 16536, kLastRehearsal = 16545;
constexpr uint32_t kFirstHeadShape = 16568;
// The first palette bar's id (Notes & Rests); bar i is this + i.
constexpr uint32_t kFirstBarId = 16384;
// A selection mode without a name of its own, shown with the Select cursor.
constexpr uint32_t kSelectLikeMode = 0x200;

// Cursor ids of the program's own cursors.
constexpr int32_t kControllerCursor = 221, kHiddenSymbolsCursor = 20607, kProgramChangeCursor = 20021;
constexpr int32_t kDeleteCursor = 20602, kZoomCursor = 20603, kPasteCursor = 165, kSelectCursor = 19353;
constexpr int32_t kOpenHandCursor = 342, kClosedHandCursor = 343, kNudgeCursor = 212;
// Offsets of the tool cursor variants.
constexpr int32_t kDeleteVariant = 512, kStemDownVariant = 2048;
constexpr int32_t kRightBeamVariant = 768, kMiddleBeamVariant = 832, kLeftBeamVariant = 896;

bool InRange(uint32_t tool, uint32_t from, uint32_t to) {
    return tool >= from && tool <= to;
}

// The palette bar (0..6) that holds each tool, by id ranges.
struct SBarRange {
    uint32_t from;
    uint32_t to;
    uint8_t bar;
};
constexpr SBarRange kBarRanges[] = {
    {16400, 16433, 0}, {16498, 16503, 0}, {16561, 16561, 0}, {16456, 16473, 1}, {16559, 16560, 1},
    {16447, 16455, 2}, {16474, 16497, 2}, {16546, 16547, 2}, {16553, 16553, 2}, {16434, 16446, 3},
    {16548, 16548, 3}, {16556, 16557, 3}, {16563, 16567, 3}, {16504, 16517, 4}, {16554, 16555, 4},
    {16558, 16558, 4}, {16518, 16528, 5}, {16552, 16552, 5}, {16562, 16562, 5}, {16529, 16545, 6},
    {16549, 16551, 6},
};

// The ranges cover 16400..16567 without a gap. The head shapes from 16568 on get the fallback 0,
// which is no real bar, so callers must test for them separately.
uint8_t BarOfTool(uint32_t tool) {
    for (const SBarRange& range : kBarRanges) {
        if (InRange(tool, range.from, range.to))
            return range.bar;
    }
    return 0;
}

} // namespace

CPaletteManager::CPaletteManager() : m_capsLockReader(&ReadCapsLockState), m_shiftReader(&ReadShiftHeld) {
    ResetToolStates();
}

// Defined here because the header only forward-declares the types its unique_ptr members delete.
CPaletteManager::~CPaletteManager() = default;

CPaletteManager& CPaletteManager::Get() {
    static CPaletteManager manager;
    return manager;
}

// Leaves the bars, the Caps Lock state, the rehearsal letters and the two readers as they are, and
// does not repaint buttons.
void CPaletteManager::ResetToolStates() {
    // Nothing selected; every tool exclusive and enabled on its bar, except the modifiers: the beams and
    // Grace Note (disabled until a short value is chosen), Parenthesis, and the head shapes (no bar).
    for (uint32_t tool = kFirstTool; tool <= kLastTool; ++tool) {
        // For example, 16434 on bar 3 starts as 0x80 | 0x40 | 3 = 0xC3, and becomes 0xE3 once
        // selected.
        uint8_t state = ToolExclusive | ToolEnabled | BarOfTool(tool);
        if (InRange(tool, kRightBeam, kGraceNote))
            state = 0;
        else if (tool == kParenthesis || tool >= kFirstHeadShape)
            state = ToolEnabled;
        m_toolStates[tool - kFirstTool] = state;
    }
    m_customValues = {2, 4, 4, 3, 1};
    m_lastValueTool = 16403;
    m_toolMode = ModeInsert;
    m_savedTool = m_savedBeam = m_savedDot = 0;
    m_savedMode = ModeInsert;
    m_cursorId = 0;
    m_cursor.reset();
}

uint8_t CPaletteManager::GetToolState(uint32_t tool) const {
    return tool >= kFirstTool && tool <= kLastTool ? m_toolStates[tool - kFirstTool] : 0;
}

void CPaletteManager::SetToolState(uint32_t tool, uint8_t state) {
    if (tool >= kFirstTool && tool <= kLastTool)
        m_toolStates[tool - kFirstTool] = state;
}

bool CPaletteManager::IsToolChecked(uint32_t tool) const {
    return (GetToolState(tool) & ToolCheckedBits) == ToolCheckedBits;
}

// With a dotted value two exclusive tools are selected. The value wins because its id is lower:
// 16403 is found before the dot 16432.
uint32_t CPaletteManager::GetCurrentTool() const {
    for (uint32_t tool = kFirstTool; tool <= kLastTool; ++tool) {
        const uint8_t state = GetToolState(tool);
        if ((state & ToolExclusive) != 0 && (state & ToolSelected) != 0)
            return tool;
    }
    return 0;
}

// Sets the exclusive bit too, so that GetCurrentTool finds even a modifier such as a beam.
// Buttons, enabled bits and the cursor are not brought up to date.
void CPaletteManager::SetCurrentTool(uint32_t tool) {
    ClearSelections(false);
    if (tool >= kFirstTool && tool <= kLastTool)
        m_toolStates[tool - kFirstTool] |= ToolExclusive | ToolSelected;
}

// Looks at the selected bit alone, so a tool that is selected but disabled still counts.
uint32_t CPaletteManager::FirstSelected(uint32_t from, uint32_t to) const {
    for (uint32_t tool = from; tool <= to; ++tool) {
        if ((GetToolState(tool) & ToolSelected) != 0)
            return tool;
    }
    return 0;
}

// With all false, the selected beams, Grace Note and Parenthesis survive, since they lack the
// exclusive bit.
void CPaletteManager::ClearSelections(bool all) {
    for (uint8_t& state : m_toolStates) {
        if (all || (state & ToolExclusive) != 0)
            state &= static_cast<uint8_t>(~ToolSelected);
    }
}

// Works as a toggle: choosing a selected tool again deselects it. Callers that want a tool on must
// make sure it is off first, as RestoreToolState does.
bool CPaletteManager::SelectTool(uint32_t tool) {
    if (!InRange(tool, kFirstTool, kLastTool)) {
        RefreshCursor(false, false, false);
        return false;
    }
    uint8_t& state = m_toolStates[tool - kFirstTool];
    const bool isDot = tool == kDot || tool == kDoubleDot;
    // The breves 16400 and 16422 are left out, so a breve and a dot deselect each other. The
    // last-value rule at the end does include them.
    const bool isValue = InRange(tool, kWholeNote, kLastNote) || InRange(tool, kWholeRest, kLastRest);

    // The bar that holds the tool comes up (the dots stay out of sight on their own bar) and its buttons
    // show the tool; the head shapes sit on no bar.
    const int bar = state & ToolBarMask;
    if (tool < kFirstHeadShape && bar < kBarCount) {
        // ShowBar hides a bar that is already visible, so it may be called only for a hidden one.
        if (!IsBarVisible(bar) && !(isDot && bar <= 1))
            ShowBar(kFirstBarId + static_cast<uint32_t>(bar), tool);
        TellBarTool(bar, tool);
    }

    // One exclusive tool at a time, except that a dot and a note or rest value go together.
    if ((state & ToolExclusive) != 0) {
        // Read before the toggle below. With 16403 and the dot 16432 selected, choosing 16402
        // clears both, while choosing 16403 again keeps the dot and turns only the note off.
        const bool wasSelected = (state & ToolSelected) != 0;
        for (uint32_t other = kFirstTool; other <= kLastTool; ++other) {
            uint8_t& otherState = m_toolStates[other - kFirstTool];
            if (other == tool ||
                (otherState & (ToolExclusive | ToolSelected)) != (ToolExclusive | ToolSelected))
                continue;
            const bool otherIsDot = other == kDot || other == kDoubleDot;
            const bool otherIsValue =
                InRange(other, kWholeNote, kLastNote) || InRange(other, kWholeRest, kLastRest);
            if (otherIsDot && isValue && wasSelected)
                continue;
            if (otherIsValue && isDot)
                continue;
            otherState &= static_cast<uint8_t>(~ToolSelected);
        }
    }
    state ^= ToolSelected;

    // The beams are a radio group among themselves.
    if (InRange(tool, kRightBeam, kLeftBeam) && (state & ToolExclusive) == 0 && (state & ToolSelected) != 0) {
        for (uint32_t beam = kRightBeam; beam <= kLeftBeam; ++beam) {
            if (beam != tool)
                m_toolStates[beam - kFirstTool] &= static_cast<uint8_t>(~ToolSelected);
        }
    }

    // Beams need a flagged value; Grace Note a value from 1/8 to 1/32, or any flagged one under a beam.
    const bool shortValue = FirstSelected(kEighthNote, kLastNote) != 0;
    const bool beamSelected = FirstSelected(kRightBeam, kLeftBeam) != 0;
    const bool graceEnabled = beamSelected ? shortValue : FirstSelected(kEighthNote, kThirtySecondNote) != 0;
    for (uint32_t beam = kRightBeam; beam <= kLeftBeam; ++beam)
        SetEnabled(beam, shortValue);
    SetEnabled(kGraceNote, graceEnabled);

    // One choice can deselect or disable several other tools, so the whole table is sent to the
    // buttons.
    for (uint32_t each = kFirstTool; each <= kLastTool; ++each) {
        const uint8_t eachState = m_toolStates[each - kFirstTool];
        UpdateToolButton(each, (eachState & ToolSelected) != 0, (eachState & ToolEnabled) != 0);
    }

    // The custom tools ask for their values when chosen by hand (not while a saved state comes back).
    if ((m_toolMode & Restoring) == 0 &&
        (state & (ToolExclusive | ToolSelected)) == (ToolExclusive | ToolSelected))
        AskCustomValues(tool);

    // Comes after the beam rules because the cursor id depends on the selected beam.
    RefreshCursor(false, false, false);
    // Remembered even when this choice has just deselected the value.
    if (InRange(tool, kBreveNote, kLastNote) || InRange(tool, kBreveRest, kLastRest))
        m_lastValueTool = tool;
    return true;
}

// Does no range check: the tool must lie within the table.
void CPaletteManager::SetEnabled(uint32_t tool, bool enabled) {
    uint8_t& state = m_toolStates[tool - kFirstTool];
    state = enabled ? static_cast<uint8_t>(state | ToolEnabled) : static_cast<uint8_t>(state & ~ToolEnabled);
}

// The dialogs work on local copies, so the stored values change only when a dialog answers true.
void CPaletteManager::AskCustomValues(uint32_t tool) {
    if (tool == kMultiRest) {
        uint16_t count = m_customValues[MultiRestCount];
        if (RunCustomRestDialog(count))
            m_customValues[MultiRestCount] = count;
    } else if (tool == kCustomTime) {
        uint16_t numerator = m_customValues[TimeNumerator];
        uint16_t denominator = m_customValues[TimeDenominator];
        if (RunCustomTimeSignatureDialog(numerator, denominator)) {
            m_customValues[TimeNumerator] = numerator;
            m_customValues[TimeDenominator] = denominator;
        }
    } else if (tool == kCustomGroup) {
        uint16_t divisions = m_customValues[GroupDivisions];
        uint16_t value = m_customValues[GroupValue];
        if (RunCustomRhythmicGroupDialog(divisions, value)) {
            m_customValues[GroupDivisions] = divisions;
            m_customValues[GroupValue] = value;
        }
    }
}

// Grace Note and Parenthesis are not recorded, so a restore leaves them deselected.
void CPaletteManager::SaveToolState() {
    m_savedTool = GetCurrentTool();
    m_savedBeam = FirstSelected(kRightBeam, kLeftBeam);
    m_savedDot = FirstSelected(kDot, kDoubleDot);
    m_savedMode = m_toolMode & ExclusiveModes;
}

void CPaletteManager::RestoreToolState() {
    // The mode comes first because SelectTool computes the cursor from it. Restoring lies outside
    // ExclusiveModes, so the saved bits cannot disturb it.
    m_toolMode = (m_toolMode & ~ExclusiveModes) | m_savedMode | Restoring;
    // SelectTool toggles, so every tool must be off before the saved ones are chosen.
    ClearSelections(true);
    SelectTool(m_savedTool);
    if (m_savedBeam != 0)
        SelectTool(m_savedBeam);
    // The dot follows the value, since choosing a new value clears a dot. If the dot was itself
    // the saved tool, it is already on and a second call would turn it off.
    if (m_savedDot != 0 && FirstSelected(kDot, kDoubleDot) == 0)
        SelectTool(m_savedDot);
    m_toolMode &= ~Restoring;
}

uint32_t CPaletteManager::ToggleExclusiveMode(uint32_t bit) {
    if ((m_toolMode & bit) == 0) {
        m_savedMode = m_toolMode & ExclusiveModes;
        return SetModeFlags(ExclusiveModes, bit);
    }
    // From Select (0x100), Zoom on saves 0x100 and Zoom off brings it back. Switching Select off
    // then finds 0x100 still saved, and without the fallback to Insert the mode could not be left.
    const uint32_t restored = (m_savedMode & bit) != 0 ? ModeInsert : m_savedMode & ExclusiveModes;
    return SetModeFlags(ExclusiveModes, restored);
}

// Not a plain query: it can restore the saved tool and mode. A null reader counts as Shift being
// up.
bool CPaletteManager::IsStaffLocked() {
    // The Shift latch ends as soon as Shift is up, whoever got the key release.
    if ((m_toolMode & StaffLatch) != 0 && (m_shiftReader == nullptr || !m_shiftReader())) {
        RestoreToolState();
        // Must follow the restore: StaffLatch (0x8) is part of ExclusiveModes, so the saved mode
        // may bring it back, and the next call would restore again.
        m_toolMode &= ~StaffLatch;
    }
    if ((m_toolMode & StaffLatch) != 0)
        return true;
    return IsCapsLockOn();
}

bool CPaletteManager::IsCapsLockOn() const {
    bool on = m_capsLock;
    if (m_capsLockReader != nullptr && m_capsLockReader(on))
        return on;
    return m_capsLock;
}

// Answers the reader it replaces, so that the caller can put it back.
CPaletteManager::CapsLockReader CPaletteManager::SetCapsLockReader(CapsLockReader reader) {
    const CapsLockReader previous = m_capsLockReader;
    m_capsLockReader = reader;
    return previous;
}

CPaletteManager::ShiftReader CPaletteManager::SetShiftReader(ShiftReader reader) {
    const ShiftReader previous = m_shiftReader;
    m_shiftReader = reader;
    return previous;
}

void CPaletteManager::RefreshCursor(bool controller, bool controllerCursor, bool pressed) {
    // Only the shape changes: the view shows GetCursor() and the pointer stays where the user left it.
    ComputeCursor(GetCurrentTool(), controller, controllerCursor, pressed);
}

int32_t CPaletteManager::ToolCursorId(int32_t id) const {
    // Added first, which moves note ids out of the range tested next: 16404 becomes 16916 and gets
    // no stem or beam variant.
    if ((m_toolMode & ModeDeleteByGroup) != 0)
        id += kDeleteVariant;
    if (id >= static_cast<int32_t>(kHalfNote) && id <= static_cast<int32_t>(kLastNote)) {
        // Decided before the stem offset is added, as a half note at 16402 + 2048 would otherwise
        // pass for flagged. An eighth, stem down under the middle beam, gives 16404 + 2048 + 832 =
        // 19284.
        const bool flagged = id >= static_cast<int32_t>(kEighthNote);
        if ((m_toolMode & ModeInsert) != 0 && (m_toolMode & StemDirectionDown) != 0)
            id += kStemDownVariant;
        if (flagged) {
            if ((GetToolState(kRightBeam) & ToolSelected) != 0)
                id += kRightBeamVariant;
            else if ((GetToolState(kMiddleBeam) & ToolSelected) != 0)
                id += kMiddleBeamVariant;
            else if ((GetToolState(kLeftBeam) & ToolSelected) != 0)
                id += kLeftBeamVariant;
        }
    }
    // The ten plain ids 16536..16545 move to 20011..20020, and their delete variants 17048..17057
    // to 20001..20010.
    if (m_rehearsalLetters) {
        if (InRange(static_cast<uint32_t>(id), kFirstRehearsal, kLastRehearsal))
            id += 3475;
        else if (InRange(static_cast<uint32_t>(id), kFirstRehearsal + kDeleteVariant,
                         kLastRehearsal + kDeleteVariant))
            id += 2953;
        else if (InRange(static_cast<uint32_t>(id), 16792, 16801))
            id += 26;
    }
    return id;
}

void CPaletteManager::ComputeCursor(uint32_t tool, bool controller, bool controllerCursor, bool pressed) {
    m_toolMode &= ~SystemArrowCursor;
    int32_t id = static_cast<int32_t>(tool);
    // The chosen cursor: 0 for the system arrow, -1 while none is chosen.
    int32_t chosen = -1;
    if (controller) {
        SetCursorById(controllerCursor ? kControllerCursor : 0);
        return;
    }
    if ((m_toolMode & HiddenSymbols) != 0 && tool == 0)
        chosen = kHiddenSymbolsCursor;
    // Replaces only id; the delete test below still asks whether a real tool is selected.
    if ((m_toolMode & ProgramChangeMode) != 0)
        id = kProgramChangeCursor;

    // The order of the branches is their priority: the tool's own cursor is used only when no
    // earlier mode applies.
    if ((m_toolMode & ModeDeleteByGroup) != 0 && tool == 0) {
        chosen = kDeleteCursor;
    } else if ((m_toolMode & ModeZoom) != 0) {
        chosen = kZoomCursor;
        // Zoom sets the arrow bit although it has a cursor of its own, so the bit does not imply a
        // cursor id of 0.
        m_toolMode |= SystemArrowCursor;
    } else if ((m_toolMode & (ModePaste | ModePasteReplace)) != 0) {
        chosen = kPasteCursor;
    } else if ((m_toolMode & (ModeSelect | kSelectLikeMode)) != 0) {
        chosen = kSelectCursor;
    } else if ((m_toolMode & (ModeProperties | ModeVoiceColour)) != 0) {
        // Choosing 0 here succeeds, so the arrow is shown with SystemArrowCursor left clear,
        // unlike in the fallback below.
        chosen = 0;
    } else if ((m_toolMode & ModeHand) != 0) {
        chosen = pressed ? kClosedHandCursor : kOpenHandCursor;
    } else if ((m_toolMode & ModeNudge) != 0) {
        chosen = kNudgeCursor;
    } else if (id != 0) {
        chosen = ToolCursorId(id);
    }
    if (chosen < 0 || !SetCursorById(chosen)) {
        // No cursor for it: the system arrow.
        SetCursorById(0);
        m_toolMode |= SystemArrowCursor;
    }
}

// On failure the id and the cursor both keep their old values, so they still match each other; the
// caller picks the replacement.
bool CPaletteManager::SetCursorById(int32_t id) {
    if (id == 0) {
        m_cursorId = 0;
        m_cursor.reset();
        return true;
    }
    QCursor cursor;
    if (!LoadToolCursor(id, cursor))
        return false;
    m_cursorId = id;
    m_cursor = std::make_unique<QCursor>(cursor);
    return true;
}

// The reference may point into m_cursor, which the next cursor change replaces, so it should not
// be kept.
const QCursor& CPaletteManager::GetCursor() const {
    static const QCursor arrow(Qt::ArrowCursor);
    return m_cursor ? *m_cursor : arrow;
}

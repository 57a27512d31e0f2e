/*
 * Keeps the state and rules of a transposition dialog's two pages and turns them into one request.
 * Stored settings are loaded and copied to the Type page, SetStart and SetScore supply the music's
 * context, and Open then derives what each page shows; the user's actions change the models from
 * there. After OK the edits are read and checked, the amounts clamped and the request built, while
 * FromPage and Save keep the choices for next time. The pages hold unowned pointers to each other:
 * the Type page sets the staff choice when the kind changes, and the Limits page reads the kind to
 * decide whether a voice may be chosen.
 */
#include "ui/dialogs/TransposeModel.h"

#include <algorithm>
#include <optional>

#include "platform/StringTable.h"
#include "score/model/PropertiesOwner.h"
#include "ui/dialogs/DialogValues.h"

namespace {

// Tonic names of the keys -7..7.
constexpr const char* kMajorNames[15] = {"Cb", "Gb", "Db", "Ab", "Eb", "Bb", "F", "C",
                                         "G",  "D",  "A",  "E",  "B",  "F#", "C#"};
// Same index as the major names, key + 7, so each pair shares a signature: key -3 is index 4, Eb
// major and C minor.
constexpr const char* kMinorNames[15] = {"Ab", "Eb", "Bb", "F",  "C",  "G",  "D", "A",
                                         "E",  "B",  "F#", "C#", "G#", "D#", "A#"};
// The standard message of a number outside its range ("%1" and "%2" the bounds).
constexpr uint32_t kRangeMessage = 61713;

bool IsMovement(int32_t movement) {
    return movement == CTransposeTypeModel::MoveNone || movement == CTransposeTypeModel::MoveUp ||
           movement == CTransposeTypeModel::MoveDown || movement == CTransposeTypeModel::MoveClosest;
}

// Text without the placeholder comes back unchanged.
std::string ReplaceFirst(std::string text, const std::string& what, const std::string& with) {
    if (const size_t at = text.find(what); at != std::string::npos)
        text.replace(at, what.size(), with);
    return text;
}

// Falls back to an English text when the string table yields none. The inserted bounds are plain
// digits, so replacing "%1" cannot create a false "%2".
std::string RangeMessage(int32_t low, int32_t high) {
    std::string text = LoadString(kRangeMessage);
    if (text.empty())
        text = "Please enter an integer between %1 and %2.";
    return ReplaceFirst(ReplaceFirst(text, "%1", std::to_string(low)), "%2", std::to_string(high));
}

} // namespace

// ---- Settings

void TransposeSettings::Load(const IPropertiesOwner& settings) {
    // Only the five known bits are read, so other bits in the stored word are lost at the next
    // Save.
    const int32_t flags = settings.GetSettingInt(kSettingFlags);
    enharmonic = (flags & kFlagEnharmonic) != 0;
    adjustStems = (flags & kFlagAdjustStems) != 0;
    transposeSymbols = (flags & kFlagTransposeSymbols) != 0;
    askForChord = (flags & kFlagAskForChord) != 0;
    moveRests = (flags & kFlagMoveRests) != 0;
    kind = settings.GetSettingInt(kSettingKind);
    if (kind < CTransposeTypeModel::KindClef || kind > CTransposeTypeModel::KindPitch)
        kind = CTransposeTypeModel::KindKey;
    movement = settings.GetSettingInt(kSettingMovement);
    if (!IsMovement(movement))
        movement = CTransposeTypeModel::MoveClosest;
    // Half steps and octaves are taken as stored, without a range check; ClampAmounts brings them
    // into range on the page.
    halfSteps = settings.GetSettingInt(kSettingHalfSteps);
    octaves = settings.GetSettingInt(kSettingOctaves);
    strategy = std::clamp(settings.GetSettingInt(kSettingStrategy), 0, 1);
}

// The inverse of the bit tests in Load: the default settings, with stems and symbols on, give 2 +
// 4 = 6.
int32_t TransposeSettings::GetFlagWord() const {
    int32_t flags = 0;
    if (enharmonic)
        flags |= kFlagEnharmonic;
    if (adjustStems)
        flags |= kFlagAdjustStems;
    if (transposeSymbols)
        flags |= kFlagTransposeSymbols;
    if (askForChord)
        flags |= kFlagAskForChord;
    if (moveRests)
        flags |= kFlagMoveRests;
    return flags;
}

// Writes the values as they stand. Settings taken from the page before ClampAmounts would store an
// out-of-range amount, and Load would return it unchanged.
void TransposeSettings::Save(IPropertiesOwner& settings) const {
    settings.SetSettingInt(kSettingFlags, 0);
    settings.SetSettingInt(kSettingFlags, GetFlagWord());
    settings.SetSettingInt(kSettingKind, kind);
    settings.SetSettingInt(kSettingMovement, movement);
    settings.SetSettingInt(kSettingHalfSteps, halfSteps);
    settings.SetSettingInt(kSettingOctaves, octaves);
    settings.SetSettingInt(kSettingStrategy, strategy);
}

void TransposeSettings::FromPage(const CTransposeTypeModel& page) {
    adjustStems = page.adjustStems;
    transposeSymbols = page.transposeSymbols;
    askForChord = page.askForChord;
    moveRests = page.moveRests;
    kind = page.kind;
    movement = page.movement;
    halfSteps = page.halfSteps;
    octaves = page.octaves;
    strategy = page.strategy;
}

// Must come before the page's Open: assigning kind and movement here bypasses ChooseKind and
// ReadMovement, so the scroll bar and radios only follow once Open derives them.
void TransposeSettings::ToPage(CTransposeTypeModel& page) const {
    page.adjustStems = adjustStems;
    page.transposeSymbols = transposeSymbols;
    page.askForChord = askForChord;
    page.moveRests = moveRests;
    page.kind = kind;
    page.movement = movement;
    page.halfSteps = halfSteps;
    page.octaves = octaves;
    page.strategy = strategy;
}

// ---- Type page

const char* const CTransposeTypeModel::kStrategyNames[kStrategyCount] = {"Keep Line-Space",
                                                                         "Link Accidentals to Key"};

// Registers this object's address with the Limits page, so the two must stay alive together, and a
// copy of the Type page would not be the one the Limits page reads.
CTransposeTypeModel::CTransposeTypeModel(CTransposeRangeModel* limits) : m_limits(limits) {
    if (m_limits != nullptr)
        m_limits->SetTypePage(this);
}

// Sets only the starting point; Open copies it into the remembered key and clef.
void CTransposeTypeModel::SetStart(int32_t key, int32_t clef) {
    m_startKey = std::clamp(key, kMinKey, kMaxKey);
    m_startClef = std::clamp(clef, kMinClef, kMaxClef);
}

void CTransposeTypeModel::Open(int32_t currentStaffChoice) {
    m_moveNotes = movement != MoveNone;
    m_radio = m_moveNotes ? movement : MoveNone;
    m_rememberedKey = m_startKey;
    m_rememberedClef = m_startClef;
    // For a pitch change the scroll mode is left alone, and on a first opening it stays None, so
    // GetKey and GetClef return the remembered start values.
    if (kind == KindClef)
        SetScrollMode(ScrollMode::Clef, m_startClef);
    else if (kind == KindKey)
        SetScrollMode(ScrollMode::Key, -m_startKey);
    m_keyStaffChoice = 0;
    // A clef change starts on a definite staff: a choice of 0 or less becomes 1, the first staff.
    m_clefStaffChoice = std::max(1, currentStaffChoice);
    if (m_limits != nullptr) {
        // ChoosePart clamps to the staff list, so SetScore has to run before this; with no staves
        // a choice of 1 ends as 0.
        m_limits->ChoosePart(kind == KindClef ? m_clefStaffChoice : 0);
        m_limits->ApplyEnabling();
    }
}

// Leaving Clef or Key saves its value and staff, and coming back restores them: clef 3 on staff 2
// is still there after a visit to Key. Pitch has no memory of its own and starts at "All Parts"
// each time it is chosen.
void CTransposeTypeModel::ChooseKind(int32_t newKind) {
    if (newKind < KindClef || newKind > KindPitch)
        return;
    const int32_t staffChoice = m_limits != nullptr ? m_limits->GetPartChoice() : 0;
    if (kind == KindClef) {
        m_rememberedClef = GetClef();
        m_clefStaffChoice = staffChoice;
    } else if (kind == KindKey) {
        m_rememberedKey = GetKey();
        m_keyStaffChoice = staffChoice;
    }
    // Changed only after the old values are saved, and before the Limits page is updated, because
    // its voice rule reads the new kind.
    kind = newKind;
    if (kind == KindClef)
        SetScrollMode(ScrollMode::Clef, m_rememberedClef);
    else if (kind == KindKey)
        SetScrollMode(ScrollMode::Key, -m_rememberedKey);
    if (m_limits != nullptr) {
        m_limits->ChoosePart(kind == KindClef ? m_clefStaffChoice : kind == KindKey ? m_keyStaffChoice : 0);
        m_limits->ApplyEnabling();
    }
}

// The radio keeps its choice while the check box is off: with Up chosen, unchecking gives movement
// 0 and checking again brings back Up.
void CTransposeTypeModel::ReadMovement() {
    if (m_radio == MoveNone)
        m_radio = MoveClosest;
    movement = m_moveNotes ? m_radio : MoveNone;
}

void CTransposeTypeModel::SetMoveNotes(bool checked) {
    m_moveNotes = checked;
    ReadMovement();
}

// An unknown radio value is ignored. With the check box off, a choice is remembered but the
// movement stays 0.
void CTransposeTypeModel::ChooseMovement(int32_t radio) {
    if (radio == MoveClosest || radio == MoveUp || radio == MoveDown)
        m_radio = radio;
    ReadMovement();
}

// With no mode both limits are 0, which pins the position to 0.
int32_t CTransposeTypeModel::GetScrollMin() const {
    return m_scrollMode == ScrollMode::Clef ? kMinClef : m_scrollMode == ScrollMode::Key ? kMinKey : 0;
}

int32_t CTransposeTypeModel::GetScrollMax() const {
    return m_scrollMode == ScrollMode::Clef ? kMaxClef : m_scrollMode == ScrollMode::Key ? kMaxKey : 0;
}

void CTransposeTypeModel::SetScrollMode(ScrollMode mode, int32_t position) {
    m_scrollMode = mode;
    // The mode must be set first, since both limits depend on it.
    m_scrollPosition = std::clamp(position, GetScrollMin(), GetScrollMax());
}

void CTransposeTypeModel::Scroll(ScrollCode code, int32_t thumb) {
    if (m_scrollMode == ScrollMode::None)
        return;
    const int32_t low = GetScrollMin(), high = GetScrollMax();
    const int32_t middle = (low + high) / 2;
    int32_t position = m_scrollPosition;
    switch (code) {
    case LineUp:
        --position;
        break;
    case LineDown:
        ++position;
        break;
    case PageUp:
        position = position >= middle ? low : middle;
        break;
    case PageDown:
        position = position <= middle ? high : middle;
        break;
    case ThumbTrack:
        position = thumb;
        break;
    case ThumbPosition:
        // The final notification repeats where tracking ended.
        return;
    }
    // One clamp serves the line steps and the thumb: a step down from clef 9 stays at 9.
    m_scrollPosition = std::clamp(position, low, high);
}

// The sign is turned because the bar runs from sharps to flats: position -3 is key 3, so a line up
// adds a sharp.
int32_t CTransposeTypeModel::GetKey() const {
    return m_scrollMode == ScrollMode::Key ? -m_scrollPosition : m_rememberedKey;
}

int32_t CTransposeTypeModel::GetClef() const {
    return m_scrollMode == ScrollMode::Clef ? m_scrollPosition : m_rememberedClef;
}

// The range test protects the table lookup: -7 maps to index 0 and 7 to index 14.
std::string CTransposeTypeModel::MajorName(int32_t key) {
    return key >= kMinKey && key <= kMaxKey ? kMajorNames[key - kMinKey] : std::string();
}

std::string CTransposeTypeModel::MinorName(int32_t key) {
    return key >= kMinKey && key <= kMaxKey ? kMinorNames[key - kMinKey] : std::string();
}

// Both texts are parsed before either is stored, so a bad octave text leaves the half steps
// untouched too.
bool CTransposeTypeModel::ReadEdits(const std::string& halfStepsText, const std::string& octavesText) {
    const std::optional<int32_t> steps = ParseDialogInteger(halfStepsText);
    const std::optional<int32_t> octaveCount = ParseDialogInteger(octavesText);
    if (!steps || !octaveCount)
        return false;
    halfSteps = *steps;
    octaves = *octaveCount;
    return true;
}

// Has to run before MakeTransposeRequest, which copies the amounts unchecked: a typed 15 half
// steps becomes 12.
void CTransposeTypeModel::ClampAmounts() {
    octaves = std::clamp(octaves, kMinOctaves, kMaxOctaves);
    halfSteps = std::clamp(halfSteps, kMinHalfSteps, kMaxHalfSteps);
}

// ---- Limits page

void CTransposeRangeModel::SetScore(int32_t firstNumber, int32_t lastNumber,
                                    std::vector<std::string> staffNames) {
    m_firstNumber = firstNumber;
    // A last number below the first is raised to it, so that Validate has at least one acceptable
    // measure: 5 and 3 give 5 to 5.
    m_lastNumber = std::max(firstNumber, lastNumber);
    m_staffNames = std::move(staffNames);
}

// Takes effect on the page at the next Open; the numbers are stored unchecked.
void CTransposeRangeModel::SetSelection(int32_t firstNumber, int32_t lastNumber) {
    m_hasSelection = true;
    m_selectionFirst = firstNumber;
    m_selectionLast = lastNumber;
}

// Sets the range and its measures only; the staff choice carries over, and the voice too where the
// kind allows one.
void CTransposeRangeModel::Open() {
    if (m_hasSelection) {
        m_range = RangeSelectedArea;
        m_from = m_selectionFirst;
        m_through = m_selectionLast;
    } else {
        m_range = RangeEntireScore;
        m_from = m_firstNumber;
        m_through = m_lastNumber;
    }
    ApplyEnabling();
}

void CTransposeRangeModel::ChooseRange(int32_t range) {
    if (range < RangeEntireScore || range > RangeMeasures || (range == RangeSelectedArea && !m_hasSelection))
        return;
    // The from and through numbers stay as they were, so the range has to be read along with them.
    m_range = range;
    ApplyEnabling();
}

void CTransposeRangeModel::ChoosePart(int32_t choice) {
    // The upper bound is the staff count itself because row 0 is "All Parts": three staves allow 0
    // to 3.
    m_part = std::clamp(choice, 0, int32_t(m_staffNames.size()));
    ApplyEnabling();
}

void CTransposeRangeModel::ChooseVoice(int32_t choice) {
    m_voice = std::clamp(choice, 0, kVoiceRows - 1);
    ApplyEnabling();
}

// A voice needs one definite staff and a pitch change; without a Type page none can be chosen.
bool CTransposeRangeModel::IsVoiceEnabled() const {
    return m_part > 0 && m_type != nullptr && m_type->kind == CTransposeTypeModel::KindPitch;
}

// The reset is not undone: a voice lost by switching the kind does not return when Pitch is chosen
// again.
void CTransposeRangeModel::ApplyEnabling() {
    if (!IsVoiceEnabled())
        m_voice = 0;
}

// Checks "from" before "through" and reports the first failure. The stored numbers change only
// when both pass.
bool CTransposeRangeModel::Validate(const std::string& fromText, const std::string& throughText,
                                    std::string& message) {
    const std::optional<int32_t> from = ParseDialogInteger(fromText);
    if (!from) {
        message = kEnterIntegerMessage;
        return false;
    }
    if (*from < m_firstNumber || *from > m_lastNumber) {
        message = RangeMessage(m_firstNumber, m_lastNumber);
        return false;
    }
    const std::optional<int32_t> through = ParseDialogInteger(throughText);
    if (!through) {
        message = kEnterIntegerMessage;
        return false;
    }
    if (*through < *from || *through > m_lastNumber) {
        // The lower bound shown is the typed "from": in a score of measures 1 to 20, from 5
        // through 3 is answered with 5 and 20.
        message = RangeMessage(*from, m_lastNumber);
        return false;
    }
    m_from = *from;
    m_through = *through;
    message.clear();
    return true;
}

std::vector<std::string> CTransposeRangeModel::GetPartRows() const {
    std::vector<std::string> rows = {"All Parts"};
    // A row's index is the value ChoosePart takes, so "All Parts" must stay first and the staves
    // in order.
    rows.insert(rows.end(), m_staffNames.begin(), m_staffNames.end());
    return rows;
}

std::vector<std::string> CTransposeRangeModel::GetVoiceRows() {
    // The number of rows must match kVoiceRows, which ChooseVoice uses as its limit.
    return {"All Voices", "Voice 1", "Voice 2", "Voice 3", "Voice 4"};
}

// ---- The request

STransposeRequest MakeTransposeRequest(const CTransposeTypeModel& type, const CTransposeRangeModel& limits) {
    STransposeRequest request;
    request.kind = type.kind;
    switch (type.kind) {
    case CTransposeTypeModel::KindClef:
        // The clef goes out as an absolute value, unlike the key, and the direction field carries
        // the octaves because a clef change uses no movement.
        request.amount = type.GetClef();
        request.direction = type.octaves;
        break;
    case CTransposeTypeModel::KindKey:
        // A difference on the -7 to 7 scale: from key 2 to key -1 gives -3.
        request.amount = type.GetKey() - type.GetStartKey();
        request.direction = type.movement;
        break;
    default:
        request.amount = type.halfSteps;
        request.direction = type.movement;
        break;
    }
    request.askForChord = type.askForChord;
    request.adjustStems = type.adjustStems;
    request.moveRests = type.moveRests;
    request.transposeSymbols = type.transposeSymbols;
    request.strategy = type.strategy;
    // Shifts from rows to indexes, so that row 0, meaning all, becomes -1 and the first staff or
    // voice becomes 0.
    request.staff = limits.GetPartChoice() - 1;
    request.voice = limits.GetVoiceChoice() - 1;
    request.range = limits.GetRange();
    request.from = limits.GetFrom();
    request.through = limits.GetThrough();
    return request;
}

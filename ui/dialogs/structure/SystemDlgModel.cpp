/*
 * Holds an editable copy of the current part's staff rows, decides what may be edited for the
 * chosen mode and scope, and turns the result into a plan for the score. Load fills the rows and
 * clears the pending state; the commit and toggle methods then change only that copy. GetRights is
 * the one source of permissions: MarkRows turns them into flags per list row, and LimitApplyBoxes
 * trims the apply boxes to them. BuildPlan finally copies rows and boxes out. List rows count
 * through all parts, while part rows count within the current one, and PartRowOf converts between
 * them.
 */
#include "ui/dialogs/structure/SystemDlgModel.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace {

// Compares byte by byte, so the length test must come first: std::equal reads as many bytes from b
// as a has. The cast to unsigned char is needed because tolower is undefined for negative values,
// which bytes of non-ASCII letters can be.
bool SameTextIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    // A text of nothing but blanks ends here as an empty string, so the substr below always has a
    // valid start.
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// The first count characters of a UTF-8 text (a character is a lead byte with its continuation bytes).
std::string FirstCharacters(const std::string& text, size_t count) {
    size_t characters = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            continue;
        // The cut is made only on reaching the lead byte of the next character, so a multi-byte
        // character is never split. With "Flöte" and count 3, the two bytes of ö count once and
        // the cut falls at byte 4, giving "Flö".
        if (characters == count)
            return text.substr(0, i);
        ++characters;
    }
    return text;
}

// Counts the bytes that are not continuation bytes, the same rule as in FirstCharacters, so both
// agree on lengths.
size_t CountCharacters(const std::string& text) {
    return size_t(std::count_if(text.begin(), text.end(),
                                [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

} // namespace

const std::array<const char*, 5> CSystemDlgModel::kScopeNames{"System", "System +", "Score \\ Part",
                                                              "Super System", "All"};
// Runs parallel to kScopeNames: one index picks both the name and the code, so a change to the
// order of one needs the same change in the other.
const std::array<SSystemManagerPlan::Scope, 5> CSystemDlgModel::kScopeCodes{
    SSystemManagerPlan::System, SSystemManagerPlan::SystemOn, SSystemManagerPlan::ScorePart,
    SSystemManagerPlan::SuperSystem, SSystemManagerPlan::All};

CSystemDlgModel::CSystemDlgModel(SSystemDlgInputs inputs, Mode mode) : m_mode(mode) {
    Load(std::move(inputs));
}

void CSystemDlgModel::Load(SSystemDlgInputs inputs) {
    m_inputs = std::move(inputs);
    // At least one part, even an empty one, must exist, or the clamp below would get an upper
    // bound of -1 and the lookup of the current part would fail.
    if (m_inputs.parts.empty())
        m_inputs.parts.emplace_back();
    m_inputs.currentPart = std::clamp(m_inputs.currentPart, 0, int(m_inputs.parts.size()) - 1);
    m_rows = m_inputs.parts[size_t(m_inputs.currentPart)];
    m_hasIndexAsRead.assign(m_rows.size(), true);
    m_voiceKept.assign(m_rows.size(), {true, true, true, true});
    m_firstRow = 0;
    // The list shows the parts one after another, so the current part starts after the rows of
    // those before it. With parts of 2, 1 and 2 rows and current part 2, m_firstRow is 3.
    for (int p = 0; p < m_inputs.currentPart; ++p)
        m_firstRow += int(m_inputs.parts[size_t(p)].size());
    int count = 0;
    for (const auto& part : m_inputs.parts)
        count += int(part.size());
    m_flags.assign(size_t(count), 0);
    // A staff in the system shows in the part.
    for (SStaffRow& row : m_rows)
        row.inPart = row.inPart || row.inSystem;
    m_changesPending = false;
    m_staffRemoved = false;
    // A selection that still lies in the current part survives a reload; otherwise the part's
    // first row is taken, or -1 if it has none.
    if (PartRowOf(m_selected) < 0)
        m_selected = m_rows.empty() ? -1 : m_firstRow;
    // Must come last, since it needs the new rows, m_firstRow and the size of m_flags.
    MarkRows();
}

void CSystemDlgModel::SetMode(Mode mode) {
    m_mode = mode;
    MarkRows();
    LimitApplyBoxes();
}

void CSystemDlgModel::SetScopeIndex(int index) {
    if (index < 0 || index >= int(kScopeCodes.size()))
        return;
    m_scope = index;
    MarkRows();
    LimitApplyBoxes();
}

CSystemDlgModel::SRights CSystemDlgModel::GetRights() const {
    // The values are given by position, so they must follow the order of the members of SRights.
    SRights rights = m_mode == Active
                         ? SRights{true, true, false, true, true, false, false, true, false, true}
                         : SRights{false, false, true, true, true, true, true, false, true, true};
    const SSystemManagerPlan::Scope scope = GetScope();
    if (m_mode == Active && (scope == SSystemManagerPlan::SuperSystem || scope == SSystemManagerPlan::All ||
                             scope == SSystemManagerPlan::ScorePart)) {
        rights.names = true;
        rights.namesBox = true;
    }
    // Comes after the Active case, which also covers this scope: names are opened there, while
    // visibility is closed here in both modes.
    if (scope == SSystemManagerPlan::SuperSystem) {
        rights.visibility = false;
        rights.visibilityBox = false;
    }
    return rights;
}

// Gives -1 for a row outside the current part, which callers use as the test for "not editable
// here". With m_firstRow 3 and two rows, list rows 3 and 4 become 0 and 1, and 5 becomes -1.
int CSystemDlgModel::PartRowOf(int listRow) const {
    const int row = listRow - m_firstRow;
    return listRow >= 0 && row >= 0 && row < int(m_rows.size()) ? row : -1;
}

uint8_t CSystemDlgModel::GetFlags(int listRow) const {
    return listRow >= 0 && listRow < int(m_flags.size()) ? m_flags[size_t(listRow)] : 0;
}

// Recomputes the flags of the whole list. It has to run after a change of mode, scope or row
// ticks, because IsRowCheckEnabled and CheckApply read the stored flags.
void CSystemDlgModel::MarkRows() {
    const SRights rights = GetRights();
    for (size_t i = 0; i < m_flags.size(); ++i) {
        const int row = PartRowOf(int(i));
        if (row < 0) {
            m_flags[i] = kTicked | kOtherPart | kCheckDisabled;
            continue;
        }
        uint8_t flags = IsTickedInMode(m_rows[size_t(row)]) ? kTicked : 0;
        if (!rights.visibility)
            flags |= kCheckDisabled;
        m_flags[i] = flags;
    }
}

std::string CSystemDlgModel::ProgramName(int32_t program) const {
    if (program < 0 || program >= int32_t(m_inputs.programNames.size()))
        return {};
    return m_inputs.programNames[size_t(program)];
}

std::string CSystemDlgModel::GetRowText(int listRow) const {
    const int row = PartRowOf(listRow);
    if (row < 0) {
        // Another part's row: its names only.
        int first = 0;
        for (const auto& part : m_inputs.parts) {
            if (listRow < first + int(part.size())) {
                const SStaffRow& other = part[size_t(listRow - first)];
                // The empty cells keep the same six tabs as a row of the current part, so the
                // columns line up.
                return "\t" + other.name + "\t" + other.abbreviation + "\t\t\t\t";
            }
            first += int(part.size());
        }
        return {};
    }
    const SStaffRow& staff = m_rows[size_t(row)];
    // The leading tab leaves column 0 without text, so the name is column 1, the abbreviation 2
    // and the voices 3 to 6, as EditorFor expects.
    std::string text = "\t" + staff.name + "\t" + staff.abbreviation;
    for (int voice = 0; voice < 4; ++voice) {
        const bool used =
            m_mode == Super ? staff.voiceUsedPart[size_t(voice)] : staff.voiceUsedSystem[size_t(voice)];
        text += "\t";
        if (used)
            text += ProgramName(staff.programs[size_t(voice)]);
    }
    return text;
}

// Rows of other parts can be selected too; PartRowOf then gives -1 for the selection, and
// inserting and removing are refused.
void CSystemDlgModel::SelectRow(int listRow) {
    if (listRow >= 0 && listRow < GetListCount())
        m_selected = listRow;
}

CSystemDlgModel::Editor CSystemDlgModel::EditorFor(int listRow, int column) const {
    const int row = PartRowOf(listRow);
    if (row < 0)
        return NoEditor;
    if (m_mode == Active && !m_rows[size_t(row)].inSystem)
        return NoEditor;
    const SRights rights = GetRights();
    if (column == 1)
        return rights.names ? NameEditor : NoEditor;
    if (column == 2)
        return rights.names ? AbbreviationEditor : NoEditor;
    if (column >= 3 && column <= 6) {
        const SStaffRow& staff = m_rows[size_t(row)];
        // Voices count from 0, so column 4 stands for voice 1.
        const size_t voice = size_t(column - 3);
        const bool used = m_mode == Super ? staff.voiceUsedPart[voice] : staff.voiceUsedSystem[voice];
        return rights.voiceInstruments && used ? VoiceEditor : NoEditor;
    }
    return NoEditor;
}

// The part's own names come first, each spelling once regardless of case. The instrument names
// follow unfiltered, so a name may appear in both groups.
std::vector<std::string> CSystemDlgModel::GetNameChoices() const {
    std::vector<std::string> names;
    for (const SStaffRow& row : m_rows)
        if (std::none_of(names.begin(), names.end(),
                         [&](const std::string& name) { return SameTextIgnoringCase(name, row.name); }))
            names.push_back(row.name);
    for (const SInstrumentChoice& instrument : m_inputs.instruments)
        names.push_back(instrument.name);
    return names;
}

// A long name becomes its first kLongName - 2 characters and a full stop; a shorter one serves as
// its own abbreviation.
std::string CSystemDlgModel::AbbreviationOf(const std::string& name) {
    if (CountCharacters(name) >= kLongName)
        return FirstCharacters(name, kLongName - 2) + ".";
    return name;
}

// Looks for the typed name in the part's other rows first, then among the instruments, and takes
// the first match with its abbreviation, template and programs. A name found nowhere changes only
// the name and abbreviation, so the template and programs stay.
void CSystemDlgModel::CommitName(int row, const std::string& typed) {
    if (row < 0 || row >= int(m_rows.size()))
        return;
    const std::string text = FirstCharacters(Trim(typed), size_t(kNameLimit));
    SStaffRow& target = m_rows[size_t(row)];
    bool matched = false;
    for (int other = 0; other < int(m_rows.size()) && !matched; ++other) {
        if (other == row || !SameTextIgnoringCase(m_rows[size_t(other)].name, text))
            continue;
        const SStaffRow& model = m_rows[size_t(other)];
        target.name = model.name;
        target.abbreviation = model.abbreviation;
        target.templateIndex = model.templateIndex;
        target.programs = model.programs;
        matched = true;
    }
    for (size_t i = 0; i < m_inputs.instruments.size() && !matched; ++i) {
        const SInstrumentChoice& instrument = m_inputs.instruments[i];
        if (!SameTextIgnoringCase(instrument.name, text))
            continue;
        target.name = instrument.name;
        target.abbreviation = instrument.abbreviation;
        target.templateIndex = instrument.templateIndex;
        target.programs = instrument.programs;
        matched = true;
    }
    if (!matched && !SameTextIgnoringCase(target.name, text)) {
        target.name = text;
        target.abbreviation = AbbreviationOf(text);
    } else if (!matched) {
        // The row's own name again: the text as typed, the abbreviation kept.
        target.name = text;
    }
    m_changesPending = true;
    applyNames = true;
    // A match also replaces the programs, so the voices have to be applied along with the names.
    applyVoices = true;
    LimitApplyBoxes();
}

void CSystemDlgModel::CommitAbbreviation(int row, const std::string& typed) {
    if (row < 0 || row >= int(m_rows.size()))
        return;
    m_rows[size_t(row)].abbreviation = FirstCharacters(Trim(typed), size_t(kAbbreviationLimit));
    m_changesPending = true;
    applyNames = true;
    LimitApplyBoxes();
}

void CSystemDlgModel::CommitVoice(int row, int voice, int32_t program) {
    if (row < 0 || row >= int(m_rows.size()) || voice < 0 || voice >= 4 || program < 0 || program > 127)
        return;
    int32_t& stored = m_rows[size_t(row)].programs[size_t(voice)];
    // Choosing the same program again leaves the pending state and the apply boxes untouched.
    if (stored == program)
        return;
    stored = program;
    m_changesPending = true;
    applyVoices = true;
    LimitApplyBoxes();
}

bool CSystemDlgModel::IsRowCheckEnabled(int listRow) const {
    const uint8_t flags = GetFlags(listRow);
    // GetFlags gives 0 for a row outside the list, which would look enabled, so the part test is
    // needed as well.
    return PartRowOf(listRow) >= 0 && (flags & (kOtherPart | kCheckDisabled)) == 0;
}

void CSystemDlgModel::ToggleRow(int listRow) {
    if (!IsRowCheckEnabled(listRow))
        return;
    const int row = PartRowOf(listRow);
    m_selected = listRow;
    SStaffRow& staff = m_rows[size_t(row)];
    staff.inSystem = !staff.inSystem;
    if (staff.inSystem) {
        staff.inPart = true;
    } else {
        m_staffRemoved = true;
        // Load sets this entry to true for each row, so a row it read stays in the part when it
        // leaves the system.
        staff.inPart = m_hasIndexAsRead[size_t(row)];
    }
    m_changesPending = true;
    MarkRows();
}

bool CSystemDlgModel::AreVoiceChecksEnabled() const {
    const SRights rights = GetRights();
    const int row = PartRowOf(m_selected);
    return rights.visibility && rights.voiceChecks && row >= 0 && IsRowChecked(m_selected) &&
           GetScope() != SSystemManagerPlan::SuperSystem;
}

bool CSystemDlgModel::IsVoiceKept(int row, int voice) const {
    return row >= 0 && row < int(m_voiceKept.size()) && voice >= 0 && voice < 4 &&
           m_voiceKept[size_t(row)][size_t(voice)];
}

void CSystemDlgModel::SetVoiceKept(int row, int voice, bool kept) {
    if (row < 0 || row >= int(m_voiceKept.size()) || voice < 0 || voice >= 4)
        return;
    m_voiceKept[size_t(row)][size_t(voice)] = kept;
    if (!kept)
        m_staffRemoved = true;
    m_changesPending = true;
}

// Names and voices are switched together, then each is limited by its own right.
void CSystemDlgModel::SetApplyNames(bool on) {
    applyNames = on;
    applyVoices = on;
    LimitApplyBoxes();
}

// Only ever clears boxes. One cleared by a change of mode or scope stays off when the right
// returns, until it is set again.
void CSystemDlgModel::LimitApplyBoxes() {
    const SRights rights = GetRights();
    applyVisibility = applyVisibility && rights.visibilityBox;
    applyNames = applyNames && rights.namesBox;
    applyVoices = applyVoices && rights.voicesBox;
}

bool CSystemDlgModel::CanApplyToNew() const {
    const SSystemManagerPlan::Scope scope = GetScope();
    return CanApply() && m_mode == Active &&
           (scope == SSystemManagerPlan::ScorePart || scope == SSystemManagerPlan::All);
}

bool CSystemDlgModel::CanInsert(bool below) const {
    const SRights rights = GetRights();
    // Inserting needs fewer than two rows in the part and removing needs more than one, so a part
    // of one or two staves stays within that range.
    return PartRowOf(m_selected) >= 0 && m_rows.size() < 2 &&
           (below ? rights.insertBelow : rights.insertAbove);
}

bool CSystemDlgModel::CanRemove() const {
    return PartRowOf(m_selected) >= 0 && m_rows.size() > 1 && GetRights().remove;
}

// Returns 0 when applying may go on, otherwise the id of the message. Flags of the whole list
// count, including rows of other parts, which MarkRows sets as ticked.
uint32_t CSystemDlgModel::CheckApply() const {
    if (applyVisibility &&
        std::none_of(m_flags.begin(), m_flags.end(), [](uint8_t flags) { return (flags & kTicked) != 0; }))
        return kTextNoRowTicked;
    return 0;
}

SSystemManagerPlan CSystemDlgModel::BuildPlan() const {
    SSystemManagerPlan plan;
    plan.scope = GetScope();
    plan.visibility = applyVisibility;
    plan.names = applyNames;
    plan.voices = applyVoices;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const SStaffRow& row = m_rows[i];
        SSystemManagerPlan::SRow planned;
        planned.gridRow = row.gridRow;
        planned.name = row.name;
        planned.abbreviation = row.abbreviation;
        planned.templateIndex = row.templateIndex;
        planned.programs = row.programs;
        planned.ticked = IsTickedInMode(row);
        // m_voiceKept runs parallel to m_rows, so both must keep the same length and order.
        planned.voiceKept = m_voiceKept[i];
        plan.rows.push_back(std::move(planned));
    }
    return plan;
}

SSystemManagerPlan CSystemDlgModel::BuildNewDocumentPlan() const {
    SSystemManagerPlan plan = BuildPlan();
    // Names go into a new document whatever the names box says.
    plan.names = true;
    for (size_t i = 0; i < m_rows.size(); ++i)
        plan.rows[i].ticked = m_mode == Active ? m_rows[i].inSystem : m_rows[i].inPart;
    return plan;
}

void CSystemDlgModel::MarkInserted(int partRow) {
    if (partRow < 0 || partRow >= int(m_rows.size()))
        return;
    m_mode = Active;
    // Has to precede the toggle, which checks the stored flags; those may still reflect the
    // previous mode.
    MarkRows();
    const int listRow = m_firstRow + partRow;
    // The new staff has no line in this system yet: the toggle puts it there.
    if (!m_rows[size_t(partRow)].inSystem)
        ToggleRow(listRow);
    // Set here as well, because the toggle, which also selects the row, is skipped for a staff
    // already in the system.
    m_selected = listRow;
    applyVisibility = true;
    LimitApplyBoxes();
}

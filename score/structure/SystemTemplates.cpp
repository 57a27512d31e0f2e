#include "score/structure/SystemTemplates.h"

#include <algorithm>
#include <fstream>

#include "platform/ShellUtilities.h"

namespace {

// The staff word: six hexadecimal digits of which the last four give the 16-bit flags (the first two, "0x" in
// the shipped file, are read past). Any other length gives 0; a character that is not a digit counts as 0.
uint16_t ParseStaffFlags(const std::string& word) {
    if (word.size() != 6)
        return 0;
    uint16_t value = 0;
    for (size_t i = 2; i < 6; ++i) {
        const char c = word[i];
        int digit = 0;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        value = uint16_t((value << 4) | digit);
    }
    return value;
}

// One staff's eight tokens; false when a token of the wrong kind (or the end) came first.
bool ReadStaff(std::istream& in, CSystemTemplate::SStaff& staff) {
    for (int32_t& value : staff.values)
        if (!(in >> value))
            return false;
    std::string flags;
    if (!(in >> flags))
        return false;
    staff.flags = ParseStaffFlags(flags);
    return bool(in >> staff.clef >> staff.key);
}

// One entry; false when it could not be read completely.
bool ReadEntry(std::istream& in, CSystemTemplate& entry) {
    int32_t staffCount = 0;
    std::string tFlag;
    std::string pFlag;
    if (!(in >> entry.identifier >> entry.fileName >> entry.systemsLetter >> entry.systemsA4 >> staffCount >>
          entry.measuresPerSystem >> tFlag >> pFlag))
        return false;
    entry.tablature = tFlag == "T";
    entry.percussion = pFlag == "P";
    entry.staffCount = std::clamp(staffCount, 0, CSystemTemplate::kMaxStaves);
    CSystemTemplate::SStaff discarded;
    // A count past 32 reads the extra staves and drops them; the end of the file stops a count that is
    // larger than what the file holds.
    for (int32_t i = 0; i < staffCount; ++i)
        if (!ReadStaff(in, i < CSystemTemplate::kMaxStaves ? entry.staves[size_t(i)] : discarded))
            return false;
    return true;
}

} // namespace

CSystemTemplates::CSystemTemplates() : CSystemTemplates(std::filesystem::path(GetProgramPath(kFileName))) {}

CSystemTemplates::CSystemTemplates(const std::filesystem::path& path) {
    if (!path.empty())
        Load(path);
}

bool CSystemTemplates::Load(const std::filesystem::path& path) {
    m_templates = {};
    m_count = 0;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return false;
    std::ifstream in(path);
    if (!in)
        return false;
    int32_t count = 0;
    if (!(in >> count))
        return true;
    count = std::clamp(count, 0, kMaxTemplates);
    while (m_count < count) {
        CSystemTemplate entry;
        if (!ReadEntry(in, entry))
            break;
        m_templates[size_t(m_count++)] = std::move(entry);
    }
    return true;
}

int CSystemTemplates::FindByName(const std::string& identifier) const {
    for (int i = 0; i < m_count; ++i)
        if (m_templates[size_t(i)].identifier == identifier)
            return i;
    return -1;
}

bool CSystemTemplates::FillStaffLayout(int index, int variant, TStaffLayout& layout) const {
    if (index < 0 || index >= m_count)
        return false;
    const CSystemTemplate& entry = m_templates[size_t(index)];
    const bool a4 = variant == 1;
    layout.systems = int16_t(a4 ? entry.systemsA4 : entry.systemsLetter);
    layout.staves = int16_t(entry.staffCount);
    layout.measuresPerSystem = int16_t(entry.measuresPerSystem);
    for (int i = 0; i < TStaffLayout::kMaxStaves; ++i) {
        TStaffLayoutEntry& out = layout.entries[size_t(i)];
        if (i >= entry.staffCount) {
            out = TStaffLayoutEntry{};
            continue;
        }
        const CSystemTemplate::SStaff& staff = entry.staves[size_t(i)];
        out.lineSpacing = uint8_t(a4 ? staff.values[1] : staff.values[0]);
        out.templateIndex = uint8_t(staff.values[2]);
        out.spacingBelow = int16_t(a4 ? staff.values[4] : staff.values[3]);
        out.bracketFlags = staff.flags;
        out.clef = staff.clef;
        out.key = staff.key;
    }
    return true;
}

std::filesystem::path CSystemTemplates::GetTemplatePath(int i) const {
    return std::filesystem::path(GetProgramFolder()) / kTemplatesFolder / m_templates[size_t(i)].fileName;
}

CNewScoreSettings::CNewScoreSettings() {
    ResetStaffTables();
}

void CNewScoreSettings::ResetStaffTables() {
    clefs.fill(1);
    keys.fill(0);
}

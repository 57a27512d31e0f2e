/*
 * Keeps named tablature tunings in a map under their display names, reads them from a program file
 * and a user file, and matches them to or copies them into a tuning. The text is a run of words
 * separated by white space: a name, a count, then that many pitches. Names are stored with
 * underscores for spaces, so that each stays one word, and are shown with spaces. Load reads the
 * program file first, so a user entry of the same display name replaces the shipped one; the
 * shipped flag then decides what Save writes.
 */
#include "score/instruments/TabTemplate.h"

#include <algorithm>
#include <optional>
#include <system_error>

#include "score/instruments/InstrumentFiles.h"

namespace {

constexpr size_t kMaxFileBytes = 16 << 20;

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

struct SScanner {
    std::string_view text;
    size_t at = 0;

    void SkipSpace() {
        while (at < text.size() && IsSpace(text[at]))
            ++at;
    }
    // An empty result means that only white space was left, which ParseText takes as the regular
    // end.
    std::string Word() {
        SkipSpace();
        size_t start = at;
        while (at < text.size() && !IsSpace(text[at]))
            ++at;
        return std::string(text.substr(start, at - start));
    }
    // A decimal integer, as a stream reads one: an optional sign and digits. Nothing when there is none.
    std::optional<int64_t> Integer() {
        SkipSpace();
        size_t i = at;
        bool negative = false;
        if (i < text.size() && (text[i] == '-' || text[i] == '+'))
            negative = text[i++] == '-';
        size_t digits = i;
        int64_t value = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            // Limited after each digit so a long run of digits cannot overflow; the value stays
            // far outside any accepted count or pitch.
            value = std::min<int64_t>(value * 10 + (text[i] - '0'), int64_t(1) << 40);
            ++i;
        }
        // A sign without digits is no integer, and the cursor stays in front of it. Otherwise it
        // stops right behind the last digit.
        if (i == digits)
            return std::nullopt;
        at = i;
        return negative ? -value : value;
    }
};

// Several stored spellings can share one display name: "Drop_D" becomes "Drop D", and this form is
// the map key.
std::string DisplayName(std::string_view stored) {
    std::string name(stored);
    std::replace(name.begin(), name.end(), '_', ' ');
    return name;
}

} // namespace

std::filesystem::path CTabTemplateMap::GetUserFilePath() {
    return GetInstrumentUserFolder() / kFileName;
}

std::filesystem::path CTabTemplateMap::GetProgramFilePath() {
    return GetInstrumentProgramFolder() / kFileName;
}

// The order matters, as a later entry overwrites an earlier one of the same display name. Failures
// are ignored here: ReadFile reports them, and what was read before the damage stays in the map.
void CTabTemplateMap::Load() {
    m_templates.clear();
    ReadFile(GetProgramFilePath(), true);
    ReadFile(GetUserFilePath(), false);
}

// "Drop_D 6 64 59 55 50 45 38" becomes the entry "Drop D" with 6 pitches. Line ends count as plain
// white space, so the count alone tells where the next name starts.
bool CTabTemplateMap::ParseText(std::string_view text, bool shipped) {
    SScanner scan{text};
    while (scan.at < text.size()) {
        const std::string name = scan.Word();
        if (name.empty())
            return true;
        const std::optional<int64_t> count = scan.Integer();
        // Without a count the start of the next entry is unknown, so parsing stops; entries
        // already stored remain.
        if (!count)
            return false;
        // The pitches of a count too large to hold are still read past, so the next line starts right.
        const int64_t toRead = std::clamp<int64_t>(*count, 0, int64_t(text.size()));
        std::vector<int> pitches;
        // An entry that fails these checks is only marked, because its pitches must still be
        // consumed before it can be dropped.
        bool valid = *count >= 1 && *count <= tagTabTuning::kMaxStrings && HasNoControlCharacters(name);
        for (int64_t i = 0; i < toRead; ++i) {
            const std::optional<int64_t> pitch = scan.Integer();
            if (!pitch)
                return false;
            // One pitch outside 0 to 127 drops the whole entry, but the loop reads on to the
            // entry's end.
            if (*pitch < 0 || *pitch > 127)
                valid = false;
            if (valid)
                pitches.push_back(int(*pitch));
        }
        // A well-formed entry with unusable values is skipped without making the parse fail.
        if (!valid)
            continue;
        CTabTemplate& entry = m_templates[DisplayName(name)];
        entry.name = name;
        entry.count = int(*count);
        entry.pitches = std::move(pitches);
        entry.shipped = shipped;
    }
    return true;
}

bool CTabTemplateMap::ReadFile(const std::filesystem::path& path, bool shipped) {
    std::error_code ec;
    // A missing file is no error and simply adds no templates.
    if (!std::filesystem::exists(path, ec))
        return true;
    std::optional<std::vector<uint8_t>> bytes = ReadWholeFile(path, kMaxFileBytes);
    if (!bytes ||
        !ParseText(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), shipped)) {
        ReportInstrumentFileProblem(path, "is not a valid tablature template file",
                                    "The templates read before the damage");
        return false;
    }
    return true;
}

std::string CTabTemplateMap::ToText() const {
    std::string text;
    for (const auto& [display, entry] : m_templates) {
        // Shipped templates come back from the program file at each Load, so only the user's own
        // are written.
        if (entry.shipped)
            continue;
        // The stored form with underscores is written; a space in the name would make Word end
        // early and the rest be read as the count.
        text += entry.name;
        text += ' ';
        text += std::to_string(entry.count);
        for (int i = 0; i < entry.count && size_t(i) < entry.pitches.size(); ++i) {
            text += ' ';
            text += std::to_string(entry.pitches[size_t(i)]);
        }
        text += '\n';
    }
    return text;
}

bool CTabTemplateMap::Save() const {
    const std::filesystem::path path = GetUserFilePath();
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) {
        std::optional<std::vector<uint8_t>> bytes = ReadWholeFile(path, kMaxFileBytes);
        // The existing file is parsed into a separate map, so the templates about to be saved are
        // not mixed with its content.
        CTabTemplateMap probe;
        const bool clean =
            bytes &&
            probe.ParseText(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()),
                            false);
        if (!KeepDamagedFile(path, clean))
            return false;
    }
    return SaveInstrumentFile(path, ToText());
}

bool CTabTemplateMap::Set(std::string_view displayName, const tagTabTuning& tuning) {
    if (displayName.empty() || !HasNoControlCharacters(displayName))
        return false;
    std::string stored(displayName);
    // The counterpart of DisplayName. "Drop D" and "Drop_D" therefore reach the same entry, which
    // is replaced if it exists.
    std::replace(stored.begin(), stored.end(), ' ', '_');
    // Keeps the count in the range ParseText accepts, so the saved entry can be read again.
    const int count = std::clamp(tuning.count, 1, tagTabTuning::kMaxStrings);
    CTabTemplate& entry = m_templates[DisplayName(stored)];
    entry.name = stored;
    entry.count = count;
    entry.pitches.assign(tuning.pitches.begin(), tuning.pitches.begin() + count);
    // Replacing a shipped template turns it into a user entry, which ToText then writes and which
    // wins over the program file at the next Load.
    entry.shipped = false;
    return true;
}

// The pointer leads into the map, so it must not be used after Load, which clears it.
const CTabTemplate* CTabTemplateMap::Find(std::string_view displayName) const {
    auto found = m_templates.find(std::string(displayName));
    return found == m_templates.end() ? nullptr : &found->second;
}

std::string FindTabTemplateName(const CTabTemplateMap& templates, const tagTabTuning& tuning) {
    for (const auto& [display, entry] : templates.GetTemplates()) {
        // These tests also guard the comparison below, which reads entry.count pitches from both
        // sides.
        if (entry.count != tuning.count || entry.count < 1 || entry.count > tagTabTuning::kMaxStrings ||
            entry.pitches.size() < size_t(entry.count))
            continue;
        // Only the pitches in use are compared, in order. If several templates match, the first in
        // map order gives the name.
        if (std::equal(entry.pitches.begin(), entry.pitches.begin() + entry.count, tuning.pitches.begin()))
            return display;
    }
    return {};
}

void ApplyTabTemplate(const CTabTemplate& tabTemplate, tagTabTuning& tuning) {
    tuning.count = tabTemplate.count;
    const int strings = std::min<int>(std::min(tabTemplate.count, tagTabTuning::kMaxStrings),
                                      int(tabTemplate.pitches.size()));
    // Pitches beyond the copied strings keep their former values.
    for (int i = 0; i < strings; ++i)
        tuning.pitches[size_t(i)] = tabTemplate.pitches[size_t(i)];
}

/*
 * Keeps a map of named drum-kit tables and converts it to and from a text format in which the
 * notes are raw bytes. Load empties the map and goes through ReadFile to ParseText, and ReadFile
 * falls back to the built-in default when the file is missing or refused. Save first parses the
 * file already on disk into a separate map, then writes what ToText builds. ParseText and Set both
 * derive the map key from the stored name, so a template has the same key whether it was read or
 * set.
 */
#include "score/instruments/DrumSetTemplate.h"

#include <algorithm>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/StringTable.h"
#include "score/instruments/InstrumentFiles.h"

namespace {

constexpr size_t kMaxFileBytes = 16 << 20;

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads the text as a stream of white-space separated words and raw characters.
struct SScanner {
    std::string_view text;
    size_t at = 0;

    void SkipSpace() {
        while (at < text.size() && IsSpace(text[at]))
            ++at;
    }
    // Gives nullopt when no digit follows the blanks. At most 18 digits are taken; further ones
    // stay in the text for the next read.
    std::optional<unsigned long> Number() {
        SkipSpace();
        size_t start = at;
        unsigned long value = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 18)
            value = value * 10 + unsigned(text[at++] - '0');
        if (at == start)
            return std::nullopt;
        return value;
    }
    // The result is empty only at the end of the text, which is how ParseText recognises the end
    // of the list.
    std::string Word() {
        SkipSpace();
        size_t start = at;
        while (at < text.size() && !IsSpace(text[at]))
            ++at;
        return std::string(text.substr(start, at - start));
    }
    // One blank, then one raw byte.
    std::optional<uint8_t> Note() {
        // SkipSpace must not be used here: a note byte may itself have the value of a blank or
        // line end, such as 10 or 32, and would be swallowed.
        if (at + 2 > text.size() || text[at] != ' ')
            return std::nullopt;
        const uint8_t note = uint8_t(text[at + 1]);
        at += 2;
        return note;
    }
};

std::string DisplayName(std::string_view stored) {
    std::string name(stored);
    std::replace(name.begin(), name.end(), '_', ' ');
    return name;
}

} // namespace

std::filesystem::path CDrumSetTemplateMap::GetUserFilePath() {
    return GetInstrumentUserFolder() / kFileName;
}

void CDrumSetTemplateMap::AddDefault() {
    const std::string name = LoadString(kTextDefaultTemplate);
    CDrumSetTemplate& entry = m_templates[name];
    entry.name = name;
    entry.table = CDrumKitTable();
}

// The map has to be emptied first because ParseText only adds or replaces entries.
void CDrumSetTemplateMap::Load() {
    m_templates.clear();
    ReadFile(GetUserFilePath());
}

bool CDrumSetTemplateMap::ParseText(std::string_view text) {
    SScanner scan{text};
    // The first number must be present, but its value is not checked.
    const std::optional<unsigned long> ignored = scan.Number();
    const std::optional<unsigned long> kits = scan.Number();
    const std::optional<unsigned long> positions = scan.Number();
    // This is the only failure, and it comes before the map is touched, so a refused text leaves
    // the earlier templates as they were.
    if (!ignored || kits != 5ul || positions != 25ul)
        return false;
    while (scan.at < text.size()) {
        const std::string name = scan.Word();
        if (name.empty())
            break;
        std::array<CDrumKitTable::Kit, CDrumKitTable::kKitCount> kits{};
        bool whole = true;
        // Notes are stored kit after kit: with 25 entries per kit, note 30 goes to kit index 1,
        // position 5.
        for (int i = 0; i < CDrumKitTable::kByteCount && whole; ++i) {
            const std::optional<uint8_t> note = scan.Note();
            if (!note)
                whole = false;
            else
                kits[size_t(i / CDrumKitTable::kEntryCount)][size_t(i % CDrumKitTable::kEntryCount)] = *note;
        }
        // A template cut off before its last note is dropped, and so is everything after it.
        if (!whole)
            break;
        // The name is checked only after its notes are consumed, so skipping the template leaves
        // the scanner at the next one.
        if (!HasNoControlCharacters(name))
            continue;
        // A later template with the same display name replaces the earlier one.
        CDrumSetTemplate& entry = m_templates[DisplayName(name)];
        entry.name = name;
        entry.table.SetKits(kits);
    }
    return true;
}

bool CDrumSetTemplateMap::ReadFile(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        AddDefault();
        return false;
    }
    std::optional<std::vector<uint8_t>> bytes = ReadWholeFile(path, kMaxFileBytes);
    if (!bytes || !ParseText(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()))) {
        ReportInstrumentFileProblem(path, "is not a valid drum-set template file", "The default drum set");
        AddDefault();
        return false;
    }
    return true;
}

// Each template begins with its line end, so nothing follows the last note, and an empty map gives
// just the three numbers.
std::string CDrumSetTemplateMap::ToText() const {
    std::string text = "0\n5\n25";
    for (const auto& [display, entry] : m_templates) {
        text += '\n';
        text += entry.name;
        for (const CDrumKitTable::Kit& kit : entry.table.GetKits()) {
            for (uint8_t note : kit) {
                text += ' ';
                text += char(note);
            }
        }
    }
    return text;
}

bool CDrumSetTemplateMap::Save() const {
    const std::filesystem::path path = GetUserFilePath();
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) {
        std::optional<std::vector<uint8_t>> bytes = ReadWholeFile(path, kMaxFileBytes);
        // Parsing into a separate map leaves this one unchanged; the result only tells
        // KeepDamagedFile whether the existing file could be read. If that call answers false,
        // nothing is written.
        CDrumSetTemplateMap probe;
        const bool clean =
            bytes &&
            probe.ParseText(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
        if (!KeepDamagedFile(path, clean))
            return false;
    }
    return SaveInstrumentFile(path, ToText());
}

bool CDrumSetTemplateMap::Set(std::string_view displayName, const CDrumKitTable& table) {
    if (displayName.empty() || !HasNoControlCharacters(displayName))
        return false;
    std::string stored(displayName);
    std::replace(stored.begin(), stored.end(), ' ', '_');
    // The key comes from the stored name, so "A_B" and "A B" are one template, stored as "A_B" and
    // shown as "A B".
    CDrumSetTemplate& entry = m_templates[DisplayName(stored)];
    entry.name = stored;
    entry.table = table;
    return true;
}

std::string CDrumSetTemplateMap::FindName(const CDrumKitTable& table) const {
    for (const auto& [display, entry] : m_templates) {
        if (entry.table == table)
            return display;
    }
    return {};
}

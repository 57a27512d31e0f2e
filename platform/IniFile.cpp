/*
 * Reads INI text into an ordered list of sections, answers lookups from memory and writes the list
 * back as text. Load checks the file and passes its bytes to Parse, which replaces the content;
 * Save hands the result of ToText to WriteFileSafely. Section lookups go through Find, and names
 * compare by EqualNoCase, so sections and keys keep their order and first spelling while ASCII
 * case is ignored. Comments and ignored lines are not stored, so a Load followed by a Save drops
 * them.
 */
#include "platform/IniFile.h"

#include <fstream>
#include <system_error>

#include "platform/SafeSave.h"

namespace {

// Folds only A to Z, so the result does not depend on the locale, and the bytes of UTF-8
// characters have to match exactly.
bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

std::string_view Trim(std::string_view text) {
    const char* blanks = " \t\r\n\f\v";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

bool HasLineEnd(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

} // namespace

bool CIniFile::Load(const std::filesystem::path& path) {
    // Cleared before the first check, so a failing return leaves no content of an earlier file
    // behind.
    m_sections.clear();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return false;
    const uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || size > kMaxFileBytes)
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::string text(size_t(size), '\0');
    // A file that became shorter after its size was taken gives a short read, which counts as a
    // failure. An empty file skips the read and loads as no sections.
    if (size > 0 && !in.read(text.data(), std::streamsize(size)))
        return false;
    Parse(text);
    return true;
}

void CIniFile::Parse(std::string_view text) {
    m_sections.clear();
    SSection* current = nullptr;
    size_t start = 0;
    // Either line-end character closes a line, so CR LF yields an extra empty line that is
    // skipped: in "a=1\r\nb=2" the lines start at 0, 4 and 5. When the text is used up, start
    // becomes size + 1 and the loop ends.
    while (start <= text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        std::string_view trimmed = Trim(line);
        if (trimmed.empty() || trimmed[0] == ';')
            continue;
        if (trimmed[0] == '[') {
            size_t close = trimmed.find(']');
            if (close == std::string_view::npos)
                continue;
            // Text after the "]" is ignored: for "[ Main ] x" close is 7, the six characters from
            // 1 are " Main ", and the name is "Main".
            std::string_view name = Trim(trimmed.substr(1, close - 1));
            // A header that repeats an earlier name continues that section, so its new keys are
            // merged into it.
            current = Find(name);
            if (!current) {
                m_sections.push_back({std::string(name), {}});
                // Taken anew after push_back, since growth may move the sections and leave older
                // pointers dangling.
                current = &m_sections.back();
            }
            continue;
        }
        // Searches the untrimmed line so that the value keeps its blanks. The first "=" divides:
        // "a=b=c" gives key "a" and value "b=c". Keys ahead of the first section are dropped.
        size_t equals = line.find('=');
        if (!current || equals == std::string_view::npos)
            continue;
        std::string_view key = Trim(line.substr(0, equals));
        std::string_view value = line.substr(equals + 1);
        bool found = false;
        for (auto& entry : current->keys) {
            if (EqualNoCase(entry.first, key)) {
                found = true; // the first occurrence wins, as the platform's lookup finds it first
                break;
            }
        }
        if (!found)
            current->keys.emplace_back(std::string(key), std::string(value));
    }
}

std::string CIniFile::ToText() const {
    std::string text;
    for (const SSection& section : m_sections) {
        text += '[';
        text += section.name;
        text += "]\n";
        for (const auto& [key, value] : section.keys) {
            text += key;
            text += '=';
            text += value;
            text += '\n';
        }
    }
    return text;
}

bool CIniFile::Save(const std::filesystem::path& path) const {
    const std::string text = ToText();
    return WriteFileSafely(path, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

CIniFile::SSection* CIniFile::Find(std::string_view section) {
    for (SSection& s : m_sections) {
        if (EqualNoCase(s.name, section))
            return &s;
    }
    return nullptr;
}

const CIniFile::SSection* CIniFile::Find(std::string_view section) const {
    // The other overload only reads, so casting const away to share its loop changes nothing.
    return const_cast<CIniFile*>(this)->Find(section);
}

bool CIniFile::HasSection(std::string_view section) const {
    return Find(section) != nullptr;
}

// Trims on reading because the stored value keeps its blanks. A key that is present with an empty
// value gives an empty string, not defaultValue.
std::string CIniFile::GetValue(std::string_view section, std::string_view key,
                               std::string_view defaultValue) const {
    if (const SSection* s = Find(section)) {
        for (const auto& entry : s->keys) {
            if (EqualNoCase(entry.first, key))
                return std::string(Trim(entry.second));
        }
    }
    return std::string(defaultValue);
}

bool CIniFile::SetValue(std::string_view section, std::string_view key, std::string_view value) {
    // These characters would make Parse read the output of ToText differently: a line end splits
    // the line, "]" closes a section name early and "=" closes a key early. The test comes before
    // any change to m_sections.
    if (HasLineEnd(section) || HasLineEnd(key) || HasLineEnd(value) ||
        section.find(']') != std::string_view::npos || key.find('=') != std::string_view::npos ||
        Trim(key).empty())
        return false;
    SSection* s = Find(section);
    if (!s) {
        m_sections.push_back({std::string(section), {}});
        s = &m_sections.back();
    }
    for (auto& entry : s->keys) {
        if (EqualNoCase(entry.first, key)) {
            // Overwriting in place keeps the key's position and spelling in the saved text.
            entry.second = std::string(value);
            return true;
        }
    }
    s->keys.emplace_back(std::string(key), std::string(value));
    return true;
}

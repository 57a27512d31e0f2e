#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A small INI file: [sections] holding key=value lines, read and written whole. Section and key names are
// looked up without regard to ASCII case. Values are kept as written between the "=" and the line end;
// GetValue trims blanks on both sides. Lines that are neither a section, a key nor a comment (";") are
// ignored.
class CIniFile {
public:
    // Largest file Load reads.
    static constexpr size_t kMaxFileBytes = 4 << 20;

    // Reads the file for reading only. False when it is missing, not a regular file, unreadable or too large;
    // the content is then empty.
    bool Load(const std::filesystem::path& path);
    void Parse(std::string_view text);
    // The whole content as text, LF line ends.
    std::string ToText() const;
    // Writes the whole file through a temporary file in its folder and a rename.
    bool Save(const std::filesystem::path& path) const;

    bool HasSection(std::string_view section) const;
    // The value trimmed of blanks, tabs and line ends on both sides, or defaultValue when there is no key.
    std::string GetValue(std::string_view section, std::string_view key,
                         std::string_view defaultValue = {}) const;
    // Replaces the key's value, adding the section and key when missing. Section and key names may not hold
    // line ends, "=" in a key or "]" in a section; such a call changes nothing and answers false. Line ends
    // in the value are refused too.
    bool SetValue(std::string_view section, std::string_view key, std::string_view value);

private:
    struct SSection {
        std::string name;
        std::vector<std::pair<std::string, std::string>> keys;
    };
    SSection* Find(std::string_view section);
    const SSection* Find(std::string_view section) const;

    std::vector<SSection> m_sections;
};

#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// The tuning of a custom tablature staff: the MIDI pitch of each string, string 1 (the highest) first, and
// the number of strings in use. A new tuning is a six-string guitar.
struct tagTabTuning {
    static constexpr int kMaxStrings = 20;

    std::array<int32_t, kMaxStrings> pitches = {76, 71, 67, 62, 57, 52, 64, 64, 64, 64,
                                                64, 64, 64, 64, 64, 64, 64, 64, 64, 64};
    int32_t count = 6;

    bool operator==(const tagTabTuning&) const = default;
};

// A named tuning kept in "tab_templates.dat". The name is stored as written, blanks as "_".
struct CTabTemplate {
    std::string name;
    int count = 0;
    std::vector<int> pitches;
    bool shipped = false; // read from the program folder's file
};

// The tablature templates: the program folder's shipped file, then the user's own file, by display name (the
// name with "_" turned back into blanks) in byte order. A user template hides a shipped one of the same name.
//
// The file: one template per line, "name count pitch pitch ...".
class CTabTemplateMap {
public:
    static constexpr const char* kFileName = "tab_templates.dat";

    // Empties the map, then reads the shipped file and the user's.
    void Load();
    // Adds the file's templates (a missing file adds nothing). A template with a count outside 1..20 or a
    // pitch outside 0..127 is skipped; a line whose numbers are not numbers ends the reading and is dropped
    // (false, reported once).
    bool ReadFile(const std::filesystem::path& path, bool shipped);
    bool ParseText(std::string_view text, bool shipped);
    // Writes the user's templates (never the shipped ones) to the per-user file through a temporary file.
    bool Save() const;
    std::string ToText() const;

    // Adds or replaces a user template from the first count pitches of the tuning under the display name
    // (blanks stored as "_"). Refused (false) for an empty name or one with a control character.
    bool Set(std::string_view displayName, const tagTabTuning& tuning);
    const std::map<std::string, CTabTemplate>& GetTemplates() const { return m_templates; }
    const CTabTemplate* Find(std::string_view displayName) const;

    static std::filesystem::path GetUserFilePath();
    static std::filesystem::path GetProgramFilePath();

private:
    std::map<std::string, CTabTemplate> m_templates;
};

// The display name of the first template, in map order, with the tuning's string count and the same first
// count pitches; "" when none.
std::string FindTabTemplateName(const CTabTemplateMap& templates, const tagTabTuning& tuning);
// Copies a template into a tuning: its count, and the pitches of strings 1 to the smaller of the count and
// 20; the other strings keep theirs.
void ApplyTabTemplate(const CTabTemplate& tabTemplate, tagTabTuning& tuning);

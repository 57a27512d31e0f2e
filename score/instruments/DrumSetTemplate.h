#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "score/model/DrumKitTable.h"

// A named drum-kit table the user keeps as a template for percussion staves. The name is stored as written in
// the file, blanks as "_".
struct CDrumSetTemplate {
    std::string name;
    CDrumKitTable table;
};

// The drum-set templates of "drumset_templates.dat" in the per-user data folder, by display name (the name
// with "_" turned back into blanks) in byte order. Each user loads a copy of its own when it needs it.
//
// The file: "0", "5" and "25" on lines of their own (the last without a line end), then per template a line
// end, the name and 125 times a blank and one raw note byte (kit 1 position 0 first).
class CDrumSetTemplateMap {
public:
    static constexpr const char* kFileName = "drumset_templates.dat";
    // String-table id of the display name of the built-in template.
    static constexpr uint32_t kTextDefaultTemplate = 50069; // "<default>"

    // Empties the map and reads the per-user file.
    void Load();
    // Reads a file into the map. A missing file, or one whose kit counts are not 5 and 25, leaves the
    // templates read before and adds "<default>" with the built-in kits (false); a damaged file is reported.
    bool ReadFile(const std::filesystem::path& path);
    // Parses the file's text; false when the counts are wrong.
    bool ParseText(std::string_view text);
    // Writes the whole map to the per-user file through a temporary file.
    bool Save() const;
    std::string ToText() const;

    // Adds or replaces the template under the display name (blanks are stored as "_"). Names that hold a
    // control character, or are empty, are refused (false).
    bool Set(std::string_view displayName, const CDrumKitTable& table);
    // The display name of the first template in map order with these kits; "" when none.
    std::string FindName(const CDrumKitTable& table) const;

    static std::filesystem::path GetUserFilePath();
    const std::map<std::string, CDrumSetTemplate>& GetTemplates() const { return m_templates; }

private:
    void AddDefault();

    std::map<std::string, CDrumSetTemplate> m_templates;
};

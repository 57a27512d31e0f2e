#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The font faces the synthetic lines are drawn with: Debian's DejaVu, Liberation, URW base-35 and FreeFont
// faces, each upright, italic, bold and bold italic where the package has them. FreeFont is held out of
// training entirely, so the report can say how the tree does on a family it never saw.

struct STrainingFont {
    std::string family;         // the report's font family: "DejaVu", "Liberation", "URW", "FreeFont"
    std::string face;           // the file's name without its extension, e.g. "DejaVuSerif-BoldItalic"
    std::filesystem::path file; // where the face was found
    bool heldOut = false;       // FreeFont: measured, never trained
};

// The family held out of training.
inline constexpr const char* kHeldOutFamily = "FreeFont";

// The faces whose files exist under fontRoot (normally /usr/share/fonts), in a fixed order; missing lists the
// files that were looked for and not found, one path each.
std::vector<STrainingFont> FindTrainingFonts(const std::filesystem::path& fontRoot,
                                             std::vector<std::string>& missing);

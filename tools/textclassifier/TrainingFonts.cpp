/*
 * Checks a fixed table of font files against a font root and gives one record for each file that
 * exists and one path for each that doesn't. The fonts themselves are not opened: the family comes
 * from the table, the face from the file name, and the held-out mark from comparing the family
 * with the header's constant. The table's order is the order of the result, so the same installed
 * files give the same list whatever order the directory lists them in.
 */
#include "tools/textclassifier/TrainingFonts.h"

#include <string_view>

namespace {

// A row of the table below. Both members point at string literals, which live as long as the
// program, so the table can be constexpr and needs no clean-up.
struct SFaceFile {
    // Decides whether the face is trained: the spelling has to equal kHeldOutFamily exactly, and a
    // row that differs even in case would count as a training font.
    const char* family;
    // Has to stay relative. Joining paths with / drops the left side when the right side is
    // absolute, so a leading slash here would make the search ignore the font root.
    const char* path; // under the font root
};

// clang-format off
constexpr SFaceFile kFaceFiles[] = {
    {"DejaVu", "truetype/dejavu/DejaVuSans.ttf"},
    {"DejaVu", "truetype/dejavu/DejaVuSans-Oblique.ttf"},
    {"DejaVu", "truetype/dejavu/DejaVuSans-Bold.ttf"},
    {"DejaVu", "truetype/dejavu/DejaVuSans-BoldOblique.ttf"},
    {"DejaVu", "truetype/dejavu/DejaVuSerif.ttf"},
    {"DejaVu", "truetype/dejavu/DejaVuSerif-Italic.ttf"},
    {"DejaVu", "truetype/dejavu/DejaVuSerif-Bold.ttf"},
    {"DejaVu", "truetype/dejavu/DejaVuSerif-BoldItalic.ttf"},
    {"DejaVu", "truetype/dejavu/DejaVuSansCondensed.ttf"},
    {"DejaVu", "truetype/dejavu/DejaVuSansCondensed-Oblique.ttf"},
    {"DejaVu", "truetype/dejavu/DejaVuSansCondensed-Bold.ttf"},
    {"DejaVu", "truetype/dejavu/DejaVuSansCondensed-BoldOblique.ttf"},
    {"DejaVu", "truetype/dejavu/DejaVuSerifCondensed.ttf"},
    {"DejaVu", "truetype/dejavu/DejaVuSerifCondensed-Italic.ttf"},
    {"DejaVu", "truetype/dejavu/DejaVuSerifCondensed-Bold.ttf"},
    {"DejaVu", "truetype/dejavu/DejaVuSerifCondensed-BoldItalic.ttf"},
    {"DejaVu", "truetype/dejavu/DejaVuSansMono.ttf"},
    {"DejaVu", "truetype/dejavu/DejaVuSansMono-Oblique.ttf"},
    {"DejaVu", "truetype/dejavu/DejaVuSansMono-Bold.ttf"},
    {"DejaVu", "truetype/dejavu/DejaVuSansMono-BoldOblique.ttf"},
    {"Liberation", "truetype/liberation2/LiberationSans-Regular.ttf"},
    {"Liberation", "truetype/liberation2/LiberationSans-Italic.ttf"},
    {"Liberation", "truetype/liberation2/LiberationSans-Bold.ttf"},
    {"Liberation", "truetype/liberation2/LiberationSans-BoldItalic.ttf"},
    {"Liberation", "truetype/liberation2/LiberationSerif-Regular.ttf"},
    {"Liberation", "truetype/liberation2/LiberationSerif-Italic.ttf"},
    {"Liberation", "truetype/liberation2/LiberationSerif-Bold.ttf"},
    {"Liberation", "truetype/liberation2/LiberationSerif-BoldItalic.ttf"},
    {"Liberation", "truetype/liberation2/LiberationMono-Regular.ttf"},
    {"Liberation", "truetype/liberation2/LiberationMono-Italic.ttf"},
    {"Liberation", "truetype/liberation2/LiberationMono-Bold.ttf"},
    {"Liberation", "truetype/liberation2/LiberationMono-BoldItalic.ttf"},
    {"URW", "opentype/urw-base35/NimbusRoman-Regular.otf"},
    {"URW", "opentype/urw-base35/NimbusRoman-Italic.otf"},
    {"URW", "opentype/urw-base35/NimbusRoman-Bold.otf"},
    {"URW", "opentype/urw-base35/NimbusRoman-BoldItalic.otf"},
    {"URW", "opentype/urw-base35/NimbusSans-Regular.otf"},
    {"URW", "opentype/urw-base35/NimbusSans-Italic.otf"},
    {"URW", "opentype/urw-base35/NimbusSans-Bold.otf"},
    {"URW", "opentype/urw-base35/NimbusSans-BoldItalic.otf"},
    {"URW", "opentype/urw-base35/NimbusSansNarrow-Regular.otf"},
    {"URW", "opentype/urw-base35/NimbusSansNarrow-Oblique.otf"},
    {"URW", "opentype/urw-base35/NimbusSansNarrow-Bold.otf"},
    {"URW", "opentype/urw-base35/NimbusSansNarrow-BoldOblique.otf"},
    {"URW", "opentype/urw-base35/NimbusMonoPS-Regular.otf"},
    {"URW", "opentype/urw-base35/NimbusMonoPS-Italic.otf"},
    {"URW", "opentype/urw-base35/NimbusMonoPS-Bold.otf"},
    {"URW", "opentype/urw-base35/NimbusMonoPS-BoldItalic.otf"},
    {"URW", "opentype/urw-base35/C059-Roman.otf"},
    {"URW", "opentype/urw-base35/C059-Italic.otf"},
    {"URW", "opentype/urw-base35/C059-Bold.otf"},
    {"URW", "opentype/urw-base35/C059-BdIta.otf"},
    {"URW", "opentype/urw-base35/P052-Roman.otf"},
    {"URW", "opentype/urw-base35/P052-Italic.otf"},
    {"URW", "opentype/urw-base35/P052-Bold.otf"},
    {"URW", "opentype/urw-base35/P052-BoldItalic.otf"},
    {"URW", "opentype/urw-base35/URWBookman-Light.otf"},
    {"URW", "opentype/urw-base35/URWBookman-LightItalic.otf"},
    {"URW", "opentype/urw-base35/URWBookman-Demi.otf"},
    {"URW", "opentype/urw-base35/URWBookman-DemiItalic.otf"},
    {"URW", "opentype/urw-base35/URWGothic-Book.otf"},
    {"URW", "opentype/urw-base35/URWGothic-BookOblique.otf"},
    {"URW", "opentype/urw-base35/URWGothic-Demi.otf"},
    {"URW", "opentype/urw-base35/URWGothic-DemiOblique.otf"},
    {"FreeFont", "truetype/freefont/FreeSans.ttf"},
    {"FreeFont", "truetype/freefont/FreeSansOblique.ttf"},
    {"FreeFont", "truetype/freefont/FreeSansBold.ttf"},
    {"FreeFont", "truetype/freefont/FreeSansBoldOblique.ttf"},
    {"FreeFont", "truetype/freefont/FreeSerif.ttf"},
    {"FreeFont", "truetype/freefont/FreeSerifItalic.ttf"},
    {"FreeFont", "truetype/freefont/FreeSerifBold.ttf"},
    {"FreeFont", "truetype/freefont/FreeSerifBoldItalic.ttf"},
    {"FreeFont", "truetype/freefont/FreeMono.ttf"},
    {"FreeFont", "truetype/freefont/FreeMonoOblique.ttf"},
    {"FreeFont", "truetype/freefont/FreeMonoBold.ttf"},
    {"FreeFont", "truetype/freefont/FreeMonoBoldOblique.ttf"},
};
// clang-format on

} // namespace

// Appends to missing without clearing it, so a caller that reuses the vector keeps its earlier
// entries. Each table row adds to exactly one of the two lists. A root with none of the files
// gives an empty result and a full missing list, not an error; the caller has to decide whether
// that is enough to train on.
std::vector<STrainingFont> FindTrainingFonts(const std::filesystem::path& fontRoot,
                                             std::vector<std::string>& missing) {
    std::vector<STrainingFont> fonts;
    for (const SFaceFile& entry : kFaceFiles) {
        const std::filesystem::path file = fontRoot / entry.path;
        // Selects the overload that does not throw. A directory that can't be read then counts as
        // a missing file like any other, and the rest of the table is still tried. Links are
        // followed, so a link to a font file is accepted.
        std::error_code error;
        if (!std::filesystem::is_regular_file(file, error)) {
            missing.push_back(file.string());
            continue;
        }
        STrainingFont font;
        font.family = entry.family;
        // Only the last extension is cut: C059-BdIta.otf becomes C059-BdIta.
        font.face = file.stem().string();
        font.file = file;
        // The string_view makes this compare characters; two plain char pointers would be compared
        // by address.
        font.heldOut = std::string_view(entry.family) == kHeldOutFamily;
        fonts.push_back(std::move(font));
    }
    return fonts;
}

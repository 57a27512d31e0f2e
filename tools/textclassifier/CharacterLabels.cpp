/*
 * Maps printed characters to the classes they train, using one constant table. The class lookup
 * goes through the row lookup and the trainability test goes through the class lookup, so all
 * three answers rest on the same row. Nothing changes at run time, so the calls need no order.
 */
#include "tools/textclassifier/CharacterLabels.h"

namespace {

using enum ELabelKind;

// clang-format off
constexpr SCharacterLabel kLabels[] = {
    // The 67 classes, each with the character the recogniser prints for it.
    {U'1', "1", Own}, {U'2', "2", Own}, {U'3', "3", Own}, {U'4', "4", Own}, {U'5', "5", Own},
    {U'6', "6", Own}, {U'7', "7", Own}, {U'8', "8", Own}, {U'9', "9", Own},
    {U'a', "a", Own}, {U'b', "b", Own}, {U'c', "c", Own}, {U'd', "d", Own}, {U'e', "e", Own},
    {U'f', "f", Own}, {U'g', "g", Own}, {U'h', "h", Own}, {U'i', "i", Own}, {U'j', "j", Own},
    {U'k', "k", Own}, {U'l', "l", Own}, {U'm', "m", Own}, {U'n', "n", Own}, {U'o', "o", Own},
    {U'p', "p", Own}, {U'q', "q", Own}, {U'r', "r", Own}, {U's', "s", Own}, {U't', "t", Own},
    {U'u', "u", Own}, {U'v', "v", Own}, {U'w', "w", Own}, {U'x', "x", Own}, {U'y', "y", Own},
    {U'z', "z", Own},
    {U'A', "_A", Own}, {U'B', "_B", Own}, {U'D', "_D", Own}, {U'E', "_E", Own}, {U'F', "_F", Own},
    {U'G', "_G", Own}, {U'H', "_H", Own}, {U'I', "_I", Own}, {U'J', "_J", Own}, {U'K', "_K", Own},
    {U'L', "_L", Own}, {U'M', "_M", Own}, {U'N', "_N", Own}, {U'Q', "_Q", Own}, {U'R', "_R", Own},
    {U'T', "_T", Own}, {U'Y', "_Y", Own},
    {U'\'', "sa", Own}, {U'.', "sd", Own}, {U'!', "se", Own}, {U'%', "sf", Own}, {U'#', "sh", Own},
    {U':', "si", Own}, {U';', "sj", Own}, {U'(', "sl", Own}, {U'-', "sm", Own}, {U'&', "sn", Own},
    {U'?', "sq", Own}, {U')', "sr", Own}, {U'/', "ss", Own}, {U'=', "st", Own},
    {U'\u00DF', "gs", Own},
    // Characters the recogniser makes only by correcting another class, or that callers read from one.
    {U'0', "o", Correction}, {U'O', "o", Correction},
    {U'C', "c", Correction}, {U'P', "p", Correction}, {U'S', "s", Correction}, {U'U', "u", Correction},
    {U'V', "v", Correction}, {U'W', "w", Correction}, {U'X', "x", Correction}, {U'Z', "z", Correction},
    {U',', "sa", Correction},
    // No class: accented letters, double quotes, brackets, asterisk, plus and the like.
    {U'"', "", Untrained}, {U'[', "", Untrained}, {U']', "", Untrained}, {U'{', "", Untrained},
    {U'}', "", Untrained}, {U'<', "", Untrained}, {U'>', "", Untrained}, {U'*', "", Untrained},
    {U'+', "", Untrained}, {U'_', "", Untrained}, {U'$', "", Untrained}, {U'@', "", Untrained},
    {U'\u00E0', "", Untrained}, {U'\u00E1', "", Untrained}, {U'\u00E2', "", Untrained},
    {U'\u00E4', "", Untrained}, {U'\u00E7', "", Untrained}, {U'\u00E8', "", Untrained},
    {U'\u00E9', "", Untrained}, {U'\u00EA', "", Untrained}, {U'\u00EC', "", Untrained},
    {U'\u00ED', "", Untrained}, {U'\u00F1', "", Untrained}, {U'\u00F2', "", Untrained},
    {U'\u00F3', "", Untrained}, {U'\u00F6', "", Untrained}, {U'\u00F9', "", Untrained},
    {U'\u00FA', "", Untrained}, {U'\u00FC', "", Untrained}, {U'\u00C4', "", Untrained},
    {U'\u00C9', "", Untrained}, {U'\u00D6', "", Untrained}, {U'\u00DC', "", Untrained},
    {U'\u201C', "", Untrained}, {U'\u201D', "", Untrained}, {U'\u2018', "", Untrained},
    {U'\u2019', "", Untrained},
};
// clang-format on

} // namespace

// The span views the static table itself, so the rows' addresses stay valid while the program
// runs. Moving a row changes its index for callers that count rows.
std::span<const SCharacterLabel> CharacterLabels() {
    return kLabels;
}

// Scans from the top and stops at the first match, so a second row for the same character would
// never be found. The pointer refers to the table and must not be freed.
const SCharacterLabel* FindCharacterLabel(char32_t character) {
    for (const SCharacterLabel& label : kLabels)
        if (label.character == character)
            return &label;
    return nullptr;
}

// U'C' gives "c" and U',' gives "sa". U'[' has a row with an empty name and an unlisted character
// has no row, yet both give an empty view, so callers who must tell them apart need
// FindCharacterLabel.
std::string_view TrainingClassOf(char32_t character) {
    const SCharacterLabel* label = FindCharacterLabel(character);
    return label ? std::string_view(label->className) : std::string_view();
}

// Tests the class name and not the kind, so an Untrained row has to keep its empty name to stay
// out of training.
bool IsTrainable(char32_t character) {
    return !TrainingClassOf(character).empty();
}

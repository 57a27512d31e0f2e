#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "recognition/classifiers/LinearGlyphClassifier.h"

// Sorts the picture just left of a note head into the classes '0', '1' and '2'; a picture no class claims
// gets ' '. The grace-note search asks it about the picture left of a chord and acts on every answer but '0'.
class CNotePrefixClassifier : public CLinearGlyphClassifier {
public:
    // The compiled-in block's name: resources/classifiers/note-prefix-classifier.bin.
    static constexpr std::string_view kTableName = "note-prefix-classifier";

    // With the compiled-in block (no table when the file was absent).
    CNotePrefixClassifier();
    // With the given block; an empty span, or one of another length than kTableSize, is no table.
    explicit CNotePrefixClassifier(std::span<const std::byte> table);

    // The compiled-in block, empty when the file was absent.
    static std::span<const std::byte> CompiledTable();
};

#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "recognition/classifiers/LinearGlyphClassifier.h"

// Tells a coda sign ('C') and a segno sign ('S') from anything else ('0'), the no-class answer included.
// The segno and coda search asks it about the picture of each candidate box before filing a jump sign.
class CJumpSignClassifier : public CLinearGlyphClassifier {
public:
    // The compiled-in block's name: resources/classifiers/jump-sign-classifier.bin.
    static constexpr std::string_view kTableName = "jump-sign-classifier";

    // With the compiled-in block (no table when the file was absent).
    CJumpSignClassifier();
    // With the given block; an empty span, or one of another length than kTableSize, is no table.
    explicit CJumpSignClassifier(std::span<const std::byte> table);

    // The compiled-in block, empty when the file was absent.
    static std::span<const std::byte> CompiledTable();
};

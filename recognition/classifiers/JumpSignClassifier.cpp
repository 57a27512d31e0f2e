/*
 * Binds the linear glyph classifier to the jump sign table, found by name unless the caller passes
 * a block of its own.
 */
#include "recognition/classifiers/JumpSignClassifier.h"

#include "recognition/classifiers/EmbeddedFiles.h"

CJumpSignClassifier::CJumpSignClassifier() : CJumpSignClassifier(CompiledTable()) {}

CJumpSignClassifier::CJumpSignClassifier(std::span<const std::byte> table)
    : CLinearGlyphClassifier(table, {'C', 'S', '0'}, '0') {}

std::span<const std::byte> CJumpSignClassifier::CompiledTable() {
    return FindClassifierTable(kTableName);
}

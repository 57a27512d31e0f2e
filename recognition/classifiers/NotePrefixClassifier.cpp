/*
 * Supplies the linear classifier with its table block, looked up by name unless the caller passes
 * one, and with fallback labels.
 */
#include "recognition/classifiers/NotePrefixClassifier.h"

#include "recognition/classifiers/EmbeddedFiles.h"

CNotePrefixClassifier::CNotePrefixClassifier() : CNotePrefixClassifier(CompiledTable()) {}

CNotePrefixClassifier::CNotePrefixClassifier(std::span<const std::byte> table)
    : CLinearGlyphClassifier(table, {'0', '1', '2'}, ' ') {}

std::span<const std::byte> CNotePrefixClassifier::CompiledTable() {
    return FindClassifierTable(kTableName);
}

#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "recognition/classifiers/CharClassifierNodes.h"
#include "recognition/classifiers/SvmNodeModel.h"

class CSVM;
class CVector;
class ICharClassifierTableSource;

// The largest value of each glyph feature: feature 0 is 99; features 1 to 68 come in blocks of four
// (64, 64, 91, 91); features 69 to 116 are 100; 117 and 118 are 2048; 119 to 182 are 64.
inline constexpr std::array<int32_t, kSvmFeatureCount> kGlyphFeatureFullScale = [] {
    std::array<int32_t, kSvmFeatureCount> scale{};
    scale[0] = 99;
    for (int32_t i = 1; i <= 68; ++i)
        scale[size_t(i)] = (i - 1) % 4 < 2 ? 64 : 91;
    for (int32_t i = 69; i <= 116; ++i)
        scale[size_t(i)] = 100;
    scale[117] = scale[118] = 2048;
    for (int32_t i = 119; i < kSvmFeatureCount; ++i)
        scale[size_t(i)] = 64;
    return scale;
}();

// The character classifier: decides which of 67 character classes a glyph belongs to from its 183
// features, with the tree of support-vector machines of kCharClassifierNodes, and tests a glyph against
// the trained feature ranges of its class.
//
// Building binds every node to its model in the tables in place (no copy, no file read) and allocates
// only the nodes and their kernel-value arrays; classifying allocates nothing. Tables that are empty or
// fail any check leave the classifier "not loaded": it then answers "*" for every glyph. A classifier
// serves one thread at a time.
class CCharClassifier {
public:
    // Binds to the tables of source, or to the compiled-in tables without one. source's spans must stay
    // valid for the classifier's life. May throw std::bad_alloc.
    explicit CCharClassifier(const ICharClassifierTableSource* source = nullptr);
    CCharClassifier(const CCharClassifier&) = delete;
    CCharClassifier& operator=(const CCharClassifier&) = delete;
    ~CCharClassifier();

    // True when the tree is bound to a checked table.
    bool IsLoaded() const { return m_root != nullptr; }
    // True when the class ranges are bound to a checked table.
    bool HasClassRanges() const { return !m_ranges.empty(); }

    // The class name of a glyph from its first kSvmFeatureCount features (missing ones count as 0), with
    // "*" in front when the leaf doubts and the mark-doubtful flag is set. The class "gs" answers the
    // character ß in UTF-8; "*" when not loaded.
    std::string Classify(const CVector& features);

    // True when the glyph lies too far outside the trained ranges of the class named by prefix and letter
    // (prefix 0 for a one-character class name). Prefix 'g' and a classifier without ranges answer false.
    bool IsOutsideClassRanges(const CVector& features, char prefix, char letter) const;

    // The class index of the range table for prefix and letter; 0 for any other prefix or letter.
    static int32_t GetClassIndex(char prefix, char letter);

    // Set when the classifier is built.
    bool GetMarkDoubtful() const { return m_markDoubtful; }
    void SetMarkDoubtful(bool markDoubtful) { m_markDoubtful = markDoubtful; }

    // The root node (CSVM66), or null when not loaded.
    const CSVM* GetRoot() const { return m_root.get(); }

private:
    std::array<SvmNodeModel, kCharClassifierNodeCount> m_models{};
    std::unique_ptr<CSVM> m_root;
    std::span<const int32_t> m_ranges;
    bool m_markDoubtful = true;
};

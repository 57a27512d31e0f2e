#include "recognition/classifiers/CharClassifier.h"

#include <algorithm>
#include <string_view>

#include "recognition/classifiers/CharClassifierTables.h"
#include "recognition/classifiers/FeatureVector.h"
#include "recognition/classifiers/SvmNode.h"

namespace {

// What a glyph gets when no tree is loaded: a doubtful glyph with no class.
constexpr const char* kNotLoadedAnswer = "*";
// ß in UTF-8, the character of the class "gs".
constexpr const char* kSharpS = "\xC3\x9F";
// A glyph whose mean distance outside its class ranges, as a share of each feature's free scale, reaches
// this is outside them.
constexpr double kOutsideRangesMean = 0.001;

constexpr std::string_view kCapitalClassLetters = "ABDEFGHIJKLMNQRTY";
constexpr std::string_view kPunctuationClassLetters = "adefhijlmnqrst";
constexpr int32_t kFirstLowerCaseClass = 9;
constexpr int32_t kFirstCapitalClass = 35;
constexpr int32_t kFirstPunctuationClass = 52;

// The features as a fixed array of kSvmFeatureCount, padded with 0.
std::array<double, kSvmFeatureCount> ToFeatureArray(const CVector& features) {
    std::array<double, kSvmFeatureCount> values{};
    const int32_t count = std::min(features.GetCount(), kSvmFeatureCount);
    if (count > 0)
        std::copy_n(features.GetData(), count, values.begin());
    return values;
}

int32_t PositionIn(std::string_view letters, char letter, int32_t first) {
    const size_t position = letters.find(letter);
    return position == std::string_view::npos ? 0 : first + int32_t(position);
}

} // namespace

CCharClassifier::CCharClassifier(const ICharClassifierTableSource* source) {
    const CCompiledCharClassifierTables compiled;
    if (!source)
        source = &compiled;
    if (ReadCharClassifierTree(source->GetTreeTable(), m_models))
        m_root = std::make_unique<CSVM>(kCharClassifierRootNode, std::span(m_models));
    m_ranges = ReadCharClassRanges(source->GetRangeTable());
}

CCharClassifier::~CCharClassifier() = default;

std::string CCharClassifier::Classify(const CVector& features) {
    if (!m_root)
        return kNotLoadedAnswer;
    const std::array<double, kSvmFeatureCount> values = ToFeatureArray(features);
    std::string name = m_root->Walk(values.data(), m_markDoubtful);
    if (name.size() >= 2 && (name[0] == 'g' || name[0] == 'G'))
        name = kSharpS;
    return name;
}

int32_t CCharClassifier::GetClassIndex(char prefix, char letter) {
    switch (prefix) {
    case 0:
        if (letter >= '1' && letter <= '9')
            return letter - '1';
        if (letter >= 'a' && letter <= 'z')
            return kFirstLowerCaseClass + (letter - 'a');
        return 0;
    case '_':
        return PositionIn(kCapitalClassLetters, letter, kFirstCapitalClass);
    case 's':
        return PositionIn(kPunctuationClassLetters, letter, kFirstPunctuationClass);
    default:
        return 0;
    }
}

bool CCharClassifier::IsOutsideClassRanges(const CVector& features, char prefix, char letter) const {
    if (prefix == 'g' || m_ranges.empty())
        return false;
    const std::array<double, kSvmFeatureCount> values = ToFeatureArray(features);
    const size_t block = size_t(GetClassIndex(prefix, letter)) * 2 * kSvmFeatureCount;
    const int32_t* minima = m_ranges.data() + block;
    const int32_t* maxima = minima + kSvmFeatureCount;
    double total = 0.0;
    for (size_t i = 0; i < size_t(kSvmFeatureCount); ++i) {
        const double x = values[i];
        const double over = x >= maxima[i] ? x - maxima[i] : 0.0;
        const double under = x <= minima[i] ? minima[i] - x : 0.0;
        const double e = over + under;
        if (!(e > 0))
            continue;
        // The scale left free by the range, in integers; a range that leaves none (or claims more than the
        // whole scale) makes any distance infinitely far.
        const int64_t free = int64_t(kGlyphFeatureFullScale[i]) - (int64_t(maxima[i]) - minima[i]);
        if (free <= 0)
            return true;
        total += e / double(free);
    }
    return total / kSvmFeatureCount >= kOutsideRangesMean;
}

/*
 * Replays held-out feature records through the program's linear classifiers and sets each answer
 * beside the one the trainer's scores imply. ReadHeldOutScores loads the score triples, and
 * CheckLinearClassifier then walks records and triples in step, paired by position alone, so both
 * must be in the same order. A class that differs is either excused as a tie or counted as a
 * disagreement. Reading can fail with a message, while the comparison reports through its counts.
 */
#include "tools/classifiers/LinearClassifierCheck.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>

#include "recognition/classifiers/JumpSignClassifier.h"
#include "recognition/classifiers/NotePrefixClassifier.h"

namespace {
constexpr char kMagic[4] = {'Q', 'L', 'S', 'C'};
constexpr size_t kHeaderBytes = 8;

bool Tied(double a, double b) {
    // The 1.0 makes the tolerance absolute for small scores and relative for large ones: 2000 and
    // 2000.000001 tie, since their difference of 1e-6 is within 2e-6.
    return std::abs(a - b) <= kScoreTieTolerance * std::max({1.0, std::abs(a), std::abs(b)});
}

// The trainer's best score ties the runner-up's, or 0 where no class would be answered.
bool HasTie(const TClassScores& scores) {
    std::array<double, 3> sorted = scores;
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    // The test against 0 covers the step between a class and no class: with a best score of 5e-10,
    // a tiny rounding difference could turn class 0 into -1.
    return Tied(sorted[0], sorted[1]) || Tied(sorted[0], 0.0);
}

std::unique_ptr<CLinearGlyphClassifier> MakeClassifier(ELinearClassifier classifier,
                                                       std::span<const std::byte> block) {
    if (classifier == kJumpSignClassifier)
        return std::make_unique<CJumpSignClassifier>(block);
    return std::make_unique<CNotePrefixClassifier>(block);
}
} // namespace

bool ReadHeldOutScores(const std::filesystem::path& path, std::vector<TClassScores>& scores,
                       std::string& error) {
    scores.clear();
    const std::string name = path.string();
    std::ifstream in(path, std::ios::binary);
    std::error_code code;
    // The overload with an error code reports a missing file through code instead of throwing.
    const uintmax_t length = std::filesystem::file_size(path, code);
    if (!in || code) {
        error = name + ": cannot be read";
        return false;
    }
    unsigned char header[kHeaderBytes];
    if (length < kHeaderBytes || !in.read(reinterpret_cast<char*>(header), kHeaderBytes) ||
        std::memcmp(header, kMagic, 4) != 0) {
        error = name + ": not a scores file (no QLSC header)";
        return false;
    }
    // Each byte is widened before its shift, so a high top byte cannot run into the sign bit of an
    // int. The bytes 2C 01 00 00 give 300, for which the file must be 8 + 300 * 24 = 7208 bytes
    // long.
    const uint32_t count = uint32_t(header[4]) | uint32_t(header[5]) << 8 | uint32_t(header[6]) << 16 |
                           uint32_t(header[7]) << 24;
    // Tested before the resize, so a wrong count cannot ask for a huge allocation.
    if (length != kHeaderBytes + uintmax_t(count) * sizeof(TClassScores)) {
        error = name + ": " + std::to_string(length) + " bytes do not hold the " + std::to_string(count) +
                " score triples its header counts";
        return false;
    }
    // The doubles are read straight into memory in the file's byte order, so a big-endian build
    // has to stop here.
    static_assert(std::endian::native == std::endian::little);
    scores.resize(count);
    if (!in.read(reinterpret_cast<char*>(scores.data()), std::streamsize(count * sizeof(TClassScores)))) {
        error = name + ": cut short";
        scores.clear();
        return false;
    }
    return true;
}

int BestClass(const TClassScores& scores) {
    int best = -1;
    double bestScore = 0.0;
    // The strict comparison starting from 0 settles the edge cases: {0.5, 0.5, 0.2} gives 0, {-1,
    // 0, -3} gives -1, and a NaN is not chosen.
    for (int j = 0; j < 3; ++j)
        if (scores[size_t(j)] > bestScore) {
            best = j;
            bestScore = scores[size_t(j)];
        }
    return best;
}

SLinearCheckResult CheckLinearClassifier(ELinearClassifier classifier, std::span<const std::byte> block,
                                         std::span<const SFeatureRecord* const> examples,
                                         std::span<const TClassScores> scores) {
    SLinearCheckResult result;
    const size_t count = std::min(examples.size(), scores.size());
    for (size_t i = 0; i < count; ++i) {
        const SFeatureRecord& example = *examples[i];
        const TClassScores& expected = scores[i];
        // A classifier is made per picture, as its callers make it.
        const std::unique_ptr<CLinearGlyphClassifier> program = MakeClassifier(classifier, block);
        // The stored features are put in directly, without computing them from a picture, so the
        // comparison covers only the steps after the raw features.
        CVector& raw = program->GetRawFeatures();
        for (int k = 0; k < kGlyphFeatureCount; ++k)
            raw.SetAt(k, example.features[size_t(k)]);
        const int best = program->ClassifyLinear();
        const int expectedBest = BestClass(expected);
        ++result.examples;
        if (best == expectedBest)
            ++result.agreed;
        else if (HasTie(expected))
            ++result.ties;
        else
            ++result.disagreed;
        // Where the trainer's scores give no class, 0 stands in as the score to compare with, the
        // threshold a class has to exceed.
        const double expectedScore = expectedBest < 0 ? 0.0 : expected[size_t(expectedBest)];
        result.largestScoreDifference =
            std::max(result.largestScoreDifference, std::abs(program->GetBestScore() - expectedScore));
        // Correctness is measured against the example's label, not the trainer, so an answer can
        // agree with the trainer and still be wrong.
        const char answer = best < 0 ? program->GetNoClassAnswer() : program->GetLabel(best);
        if (answer == example.label)
            ++result.correct;
    }
    return result;
}

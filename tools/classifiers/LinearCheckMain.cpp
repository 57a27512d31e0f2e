// quillora-check-linear-classifiers: runs the program's own linear glyph classifiers, with newly trained
// blocks, on the held-out examples and checks that they answer what the trainer's model answered.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "recognition/classifiers/JumpSignClassifier.h"
#include "recognition/classifiers/NotePrefixClassifier.h"
#include "tools/classifiers/FeatureFile.h"
#include "tools/classifiers/LinearClassifierCheck.h"

namespace {

// Shown on stderr with exit code 2 when the command line is unusable. A failed check gives exit
// code 1 instead, so a calling script can tell the two apart.
constexpr const char* kUsage =
    "usage: quillora-check-linear-classifiers --features FILE --tables DIR\n"
    "  FILE: the cutter's features.bin; DIR: the trainer's <name>.bin blocks with their\n"
    "  <name>.heldout-scores.bin. Exits 1 when an answer differs from the trainer's (ties aside).\n";

struct SClassifier {
    ELinearClassifier kind;
    // Serves as the stem of the block and score file names. It is also printed through data() as a
    // C string, so it has to view null-terminated text.
    std::string_view name;
};

// False only when the file cannot be opened. An empty file succeeds with no bytes, so testing the
// length is left to the caller.
bool ReadBytes(const std::filesystem::path& path, std::vector<std::byte>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    // The extra parentheses around the first iterator keep this line from being parsed as a
    // function declaration.
    std::vector<char> chars((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bytes.resize(chars.size());
    std::memcpy(bytes.data(), chars.data(), chars.size());
    return true;
}

// Checks one classifier's new block; false when its files are unreadable or an answer differs.
bool CheckOne(const SClassifier& classifier, const std::vector<SFeatureRecord>& records,
              const std::filesystem::path& tables) {
    const std::filesystem::path blockPath = tables / (std::string(classifier.name) + ".bin");
    const std::filesystem::path scoresPath = tables / (std::string(classifier.name) + ".heldout-scores.bin");
    // A missing block is skipped and counts as success, so a folder that holds just one of the two
    // blocks can still end with exit code 0.
    if (!std::filesystem::exists(blockPath)) {
        std::printf("%s: no new block in %s, not checked\n", classifier.name.data(), tables.string().c_str());
        return true;
    }
    std::vector<std::byte> block;
    // The exact size is tested here, before the bytes are handed to a classifier as its table.
    if (!ReadBytes(blockPath, block) || block.size() != CLinearGlyphClassifier::kTableSize) {
        std::fprintf(stderr, "%s: not a %zu-byte block\n", blockPath.string().c_str(),
                     CLinearGlyphClassifier::kTableSize);
        return false;
    }
    std::vector<TClassScores> scores;
    std::string error;
    if (!ReadHeldOutScores(scoresPath, scores, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    // Pointers into records, which must stay unchanged while they are in use. The order of the
    // feature file is kept because the scores are matched to the examples by position.
    std::vector<const SFeatureRecord*> heldOut;
    for (const SFeatureRecord& record : records)
        if (record.classifier == classifier.kind && record.split == kFeatureHeldOutSplit)
            heldOut.push_back(&record);
    // A score triple carries no record index, so equal counts are the only test that the two files
    // belong together. Without it CheckLinearClassifier would quietly compare just as many pairs
    // as the shorter list has.
    if (heldOut.size() != scores.size()) {
        std::fprintf(stderr, "%s: %zu score triples for %zu held-out examples\n", scoresPath.string().c_str(),
                     scores.size(), heldOut.size());
        return false;
    }
    const SLinearCheckResult result = CheckLinearClassifier(classifier.kind, block, heldOut, scores);
    // Without held-out examples the accuracy is given as 0 instead of dividing by zero. The factor
    // 100.0 comes first so that the division is done in floating point: 190 right of 200 gives
    // 95.00.
    const double accuracy = result.examples > 0 ? 100.0 * result.correct / result.examples : 0.0;
    std::printf("%s: %d held-out examples, %d answered as the trainer, %d ties, %d differ; largest score "
                "difference %.3g; the program's held-out accuracy %.2f %%\n",
                classifier.name.data(), result.examples, result.agreed, result.ties, result.disagreed,
                result.largestScoreDifference, accuracy);
    // Only untied differences fail the classifier. The largest score difference and the accuracy
    // are printed for the reader and do not affect the result.
    return result.disagreed == 0;
}

} // namespace

int main(int argc, char** argv) {
    std::filesystem::path features, tables;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // An option given last, without its value, fails the i + 1 test and falls through to the
        // usage text. When an option is repeated, the later value replaces the earlier one.
        if (argument == "--features" && i + 1 < argc)
            features = argv[++i];
        else if (argument == "--tables" && i + 1 < argc)
            tables = argv[++i];
        else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (features.empty() || tables.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    std::vector<SFeatureRecord> records;
    std::string error;
    if (!ReadFeatureFile(features, records, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    // CheckOne stands on the left of && in the loop below, so the second classifier is still
    // checked and reported after the first has failed.
    bool agreed = true;
    for (const SClassifier& classifier :
         {SClassifier{kJumpSignClassifier, CJumpSignClassifier::kTableName},
          SClassifier{kNotePrefixClassifier, CNotePrefixClassifier::kTableName}})
        agreed = CheckOne(classifier, records, tables) && agreed;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("checked %zu examples in %.1f s: %s\n", records.size(), seconds,
                agreed ? "the program agrees with the trainer" : "ANSWERS DIFFER");
    return agreed ? 0 : 1;
}

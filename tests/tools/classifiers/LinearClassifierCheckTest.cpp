// The check of a newly trained linear block: the program's classifier on held-out features beside the
// trainer's scores, and the files it reads.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/recognition/classifiers/LinearBlocks.h"
#include "tools/classifiers/FeatureFile.h"
#include "tools/classifiers/LinearClassifierCheck.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFeatures = kGlyphFeatureCount;

// A block whose weights differ feature by feature and class by class, so that reading them in another order
// changes the answers.
TLinearBlock MarkerBlock() {
    TLinearBlock block;
    for (int k = 0; k < kFeatures; ++k) {
        block.scales[size_t(k)] = 0.5 + (k % 5) / 8.0;
        block.offsets[size_t(k)] = -0.25 * (k % 3);
    }
    for (int i = 0; i < 3 * kFeatures; ++i)
        block.weights[size_t(i)] = ((i * 37) % 11 - 5) / 16.0;
    block.thresholds = {0.0, 0.25, -0.25};
    block.labels = {'C', 'S', '0'};
    return block;
}

// Examples whose features vary with their number.
std::vector<SFeatureRecord> Examples(int count) {
    std::vector<SFeatureRecord> examples(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        examples[size_t(i)].label = "CS0"[i % 3];
        examples[size_t(i)].split = 1;
        for (int k = 0; k < kFeatures; ++k)
            examples[size_t(i)].features[size_t(k)] = ((i + 1) * (k + 3) % 17) / 4.0;
    }
    return examples;
}

// The trainer's scores, computed here as the trainer computes them; transposed reads the weights class by
// class instead of three per feature.
TClassScores TrainerScores(const TLinearBlock& block, const SFeatureRecord& example,
                           bool transposed = false) {
    TClassScores scores{};
    for (int j = 0; j < 3; ++j) {
        double sum = 0.0;
        for (int k = 0; k < kFeatures; ++k) {
            const double normalised =
                example.features[size_t(k)] * block.scales[size_t(k)] + block.offsets[size_t(k)];
            sum += normalised * block.weights[size_t(transposed ? j * kFeatures + k : 3 * k + j)];
        }
        scores[size_t(j)] = -block.thresholds[size_t(j)] + sum;
    }
    return scores;
}

std::vector<const SFeatureRecord*> Pointers(const std::vector<SFeatureRecord>& examples) {
    std::vector<const SFeatureRecord*> pointers;
    for (const SFeatureRecord& example : examples)
        pointers.push_back(&example);
    return pointers;
}

fs::path TempFile(const std::string& name) {
    return fs::temp_directory_path() / ("linearcheck-" + std::to_string(::getpid()) + "-" + name);
}

void WriteBytes(const fs::path& path, const std::vector<char>& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

template <typename T> void Put(std::vector<char>& bytes, size_t offset, const T& value) {
    std::memcpy(bytes.data() + offset, &value, sizeof(T));
}

} // namespace

TEST(LinearClassifierCheck, TheProgramAnswersAsTheTrainerAndTheCheckCatchesWhereItDoesNot) {
    const TLinearBlock block = MarkerBlock();
    const std::vector<std::byte> bytes = block.Bytes();
    const std::vector<SFeatureRecord> examples = Examples(30);
    std::vector<TClassScores> scores, transposed;
    std::vector<int> classes(4, 0);
    for (const SFeatureRecord& example : examples) {
        scores.push_back(TrainerScores(block, example));
        transposed.push_back(TrainerScores(block, example, true));
        ++classes[size_t(BestClass(scores.back()) + 1)];
    }
    // The examples reach every answer, no class included, for the comparison to mean something.
    for (const int count : classes)
        ASSERT_GT(count, 0);

    const SLinearCheckResult same =
        CheckLinearClassifier(kJumpSignClassifier, bytes, Pointers(examples), scores);
    EXPECT_EQ(same.examples, 30);
    EXPECT_EQ(same.agreed, 30);
    EXPECT_EQ(same.disagreed, 0);
    EXPECT_LT(same.largestScoreDifference, 1e-12);
    int right = 0;
    for (size_t i = 0; i < examples.size(); ++i) {
        const int best = BestClass(scores[i]);
        right += (best < 0 ? '0' : "CS0"[best]) == examples[i].label;
    }
    EXPECT_EQ(same.correct, right);

    // A trainer that laid the weights out class by class would answer otherwise: the check says so.
    const SLinearCheckResult other =
        CheckLinearClassifier(kJumpSignClassifier, bytes, Pointers(examples), transposed);
    EXPECT_GT(other.disagreed, 0);

    // A trainer's best score level with the runner-up's, or with 0, is a tie whichever side the program
    // takes; a clear other class is a disagreement.
    std::vector<TClassScores> edited = scores;
    const int best = BestClass(scores[0]);
    ASSERT_GE(best, 0);
    const size_t other0 = size_t((best + 1) % 3);
    edited[0][other0] = scores[0][size_t(best)] * (1 + 1e-12);
    edited[1] = {0.0, 0.0, 0.0};
    if (BestClass(scores[1]) < 0)
        edited[1][0] = 1.0; // the program answers no class here: the trainer must not
    const SLinearCheckResult ties =
        CheckLinearClassifier(kJumpSignClassifier, bytes, Pointers(examples), edited);
    EXPECT_EQ(ties.ties + ties.disagreed, 2);
    EXPECT_EQ(ties.disagreed, BestClass(scores[1]) < 0 ? 1 : 0);
}

TEST(LinearClassifierCheck, FilesNotInTheirLayoutAreRefusedByName) {
    // A feature file of one record laid out by hand: the reader finds every field at its offset.
    std::vector<char> features(8 + kFeatureRecordBytes, 0);
    std::memcpy(features.data(), "QLEX", 4);
    Put(features, 4, uint32_t(1));
    features[8] = 1;  // note prefix
    features[9] = 5;  // renderer degraded
    features[10] = 1; // held out
    features[11] = '1';
    Put(features, 12, uint32_t(42));
    Put(features, 16, int32_t(-3));
    Put(features, 28, int32_t(19));
    Put(features, 32, 1.5);
    Put(features, 32 + 8 * 182, -2.25);
    const fs::path featureFile = TempFile("features.bin");
    WriteBytes(featureFile, features);
    std::vector<SFeatureRecord> records;
    std::string error;
    ASSERT_TRUE(ReadFeatureFile(featureFile, records, error)) << error;
    ASSERT_EQ(records.size(), 1u);
    const SFeatureRecord& record = records[0];
    EXPECT_EQ((std::vector<int>{record.classifier, record.source, record.split, record.label}),
              (std::vector<int>{1, 5, 1, '1'}));
    EXPECT_EQ(record.page, 42u);
    EXPECT_EQ(record.box, (std::array<int32_t, 4>{-3, 0, 0, 19}));
    EXPECT_EQ(record.features[0], 1.5);
    EXPECT_EQ(record.features[182], -2.25);

    std::vector<char> scores(8 + 2 * 24, 0);
    std::memcpy(scores.data(), "QLSC", 4);
    Put(scores, 4, uint32_t(2));
    Put(scores, 8 + 24 + 16, 0.75);
    const fs::path scoreFile = TempFile("scores.bin");
    WriteBytes(scoreFile, scores);
    std::vector<TClassScores> triples;
    ASSERT_TRUE(ReadHeldOutScores(scoreFile, triples, error)) << error;
    ASSERT_EQ(triples.size(), 2u);
    EXPECT_EQ(triples[1][2], 0.75);

    struct Case {
        const char* what;
        std::vector<char> bytes;
    };
    auto cut = [](std::vector<char> bytes, size_t size) {
        bytes.resize(size);
        return bytes;
    };
    std::vector<char> otherMagic = features;
    otherMagic[0] = 'X';
    std::vector<char> moreCounted = scores;
    Put(moreCounted, 4, uint32_t(3));
    for (const Case& c :
         {Case{"short", cut(features, features.size() - 1)}, Case{"long", cut(features, features.size() + 8)},
          Case{"magic", otherMagic}, Case{"header only", cut(features, 5)}}) {
        SCOPED_TRACE(c.what);
        WriteBytes(featureFile, c.bytes);
        EXPECT_FALSE(ReadFeatureFile(featureFile, records, error));
        EXPECT_NE(error.find(featureFile.string()), std::string::npos) << error;
        EXPECT_TRUE(records.empty());
    }
    for (const Case& c :
         {Case{"count", moreCounted}, Case{"short", cut(scores, 30)}, Case{"features", features}}) {
        SCOPED_TRACE(c.what);
        WriteBytes(scoreFile, c.bytes);
        EXPECT_FALSE(ReadHeldOutScores(scoreFile, triples, error));
        EXPECT_NE(error.find(scoreFile.string()), std::string::npos) << error;
    }
    fs::remove(featureFile);
    fs::remove(scoreFile);
    EXPECT_FALSE(ReadHeldOutScores(scoreFile, triples, error));
    EXPECT_FALSE(ReadFeatureFile(featureFile, records, error));
}

// The nets compiled into the program: every table loads and together they hold the whole set of weights, and
// the committed held-out examples (tests/data/classifiers/net-examples.txt, written by quillora-check-nets
// when the tables were made) get the classes the check recorded for them. A table built, embedded or
// reordered wrongly answers other classes.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "recognition/classifiers/Sagacor.h"
#include "tools/classifiers/CommittedNetExamples.h"
#include "tools/classifiers/HeldOutNetCheck.h"

namespace {

// Floats in the tables of all 21 nets.
constexpr int64_t kWholeSetFloats = 2813569;

TEST(CompiledNets, EveryTableLoadsAndTheWeightsAddUpToTheWholeSet) {
    sagacor::Sagacor library;
    library.LoadNets();
    int64_t weights = 0;
    for (int i = 0; i < sagacor::Sagacor::kNetCount; ++i) {
        const sagacor::ClassListNet& net = library.GetNet(i);
        EXPECT_TRUE(net.IsLoaded()) << net.GetName();
        weights += net.GetWeightCount();
    }
    EXPECT_EQ(weights, kWholeSetFloats);
}

TEST(CompiledNets, TheCommittedExamplesGetTheirRecordedClasses) {
    std::vector<SCommittedNetExample> examples;
    std::string error;
    ASSERT_TRUE(
        ReadCommittedNetExamples(std::filesystem::path(QUILLORA_TEST_DATA) / "classifiers", examples, error))
        << error;
    sagacor::Sagacor library;
    library.LoadNets();
    std::map<std::string, int, std::less<>> byName;
    for (int i = 0; i < sagacor::Sagacor::kNetCount; ++i)
        byName.emplace(library.GetNet(i).GetName(), i);
    std::map<std::string, int> perNet;
    for (const SCommittedNetExample& example : examples) {
        const auto found = byName.find(example.net);
        ASSERT_NE(found, byName.end()) << example.file << ": no net " << example.net;
        const sagacor::SymbolData answer = RunNetOnPicture(library.GetNet(found->second), example.picture);
        EXPECT_EQ(answer.classId, example.classId) << example.file;
        EXPECT_GE(answer.margin, kSureMargin) << example.file;
        ++perNet[example.net];
    }
    for (const auto& [name, index] : byName)
        EXPECT_GT(perNet[name], 0) << name << " has no committed example";
}

} // namespace

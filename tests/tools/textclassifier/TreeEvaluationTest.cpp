#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "recognition/classifiers/CharClassifier.h"
#include "recognition/classifiers/CharClassifierTables.h"
#include "recognition/classifiers/FeatureVector.h"
#include "tools/pagemaker/PageRandom.h"
#include "tools/textclassifier/TableFiles.h"
#include "tools/textclassifier/TreeEvaluation.h"

namespace {

// Glyph features of one class: feature 1 + classIndex stands out (none for classIndex -1), so that any
// grouping of classes into two sides is linearly separable.
std::vector<FeatureRow> ClassCloud(uint64_t seed, int classIndex, int count) {
    CPageRandom random(seed);
    std::vector<FeatureRow> rows(static_cast<size_t>(count));
    for (FeatureRow& row : rows) {
        for (int k = 0; k < kTrainedFeatureCount; ++k)
            row[size_t(k)] = 20 + random.Gaussian();
        if (classIndex >= 0)
            row[size_t(1 + classIndex)] = 50 + random.Gaussian();
    }
    return rows;
}

TEST(TreeEvaluation, TheWrittenTablesMakeTheProgramsClassifierAnswerAsTheTrainedTree) {
    const STreeShape shape = ProgramTreeShape();
    STreeTrainingSet set;
    std::vector<std::vector<FeatureRow>> clouds;
    for (const STreeShapeNode& node : shape.nodes)
        if (node.IsLeaf())
            set.classNames.push_back(node.className);
    for (size_t c = 0; c < set.classNames.size(); ++c)
        clouds.push_back(ClassCloud(c + 1, int(c), 12));
    // The hyphen never reaches the tree: its leaf has no glyphs of its class and doubts every glyph.
    const auto hyphen = std::find(set.classNames.begin(), set.classNames.end(), "sm");
    ASSERT_NE(hyphen, set.classNames.end());
    clouds[size_t(hyphen - set.classNames.begin())].clear();
    set.perClass.resize(clouds.size());
    for (size_t c = 0; c < clouds.size(); ++c)
        for (const FeatureRow& row : clouds[c])
            set.perClass[c].push_back(&row);
    const std::vector<FeatureRow> ink = ClassCloud(999, -1, 60);
    for (const FeatureRow& row : ink)
        set.nonText.push_back(&row);

    std::vector<double> scale;
    for (int32_t full : kGlyphFeatureFullScale)
        scale.push_back(1.0 / full);
    STreeTrainingLimits limits;
    limits.jobs = 4;
    const CTrainedTree tree = TrainTree(shape, set, scale, limits);
    STrainedTables tables;
    std::string error;
    ASSERT_TRUE(MakeTrainedTables(tree, set, tables, error)) << error;
    EXPECT_EQ(tables.ranges.size(), kRangeTableBytes);
    EXPECT_NE(std::find(tables.constant.begin(), tables.constant.end(), "CSVMsm"), tables.constant.end());

    const CMemoryCharClassifierTables source(tables.tree, std::as_bytes(std::span(tables.ranges)));
    CCharClassifier classifier(&source);
    ASSERT_TRUE(classifier.IsLoaded());
    ASSERT_TRUE(classifier.HasClassRanges());
    CVector features(kTrainedFeatureCount);
    int right = 0, total = 0;
    const auto check = [&](const FeatureRow& row) {
        features.Set(kTrainedFeatureCount, row.data());
        const std::string trained = tree.Classify(row);
        const std::string program = classifier.Classify(features);
        EXPECT_EQ(program, trained.starts_with("*") ? trained : ClassifierAnswerOf(trained));
        EXPECT_NE(program, "sm");
        return program;
    };
    for (size_t c = 0; c < clouds.size(); ++c)
        for (const FeatureRow& row : clouds[c]) {
            right += check(row) == ClassifierAnswerOf(set.classNames[c]) ? 1 : 0;
            ++total;
        }
    for (const FeatureRow& row : ink)
        check(row);
    EXPECT_GE(right, total * 9 / 10);
}

TEST(TreeEvaluation, ScoresAreReadBackFromAReportAndWorseScoresAreTold) {
    SEvaluation evaluation;
    evaluation.report = "Character classifier tree\n\n"
                        "tree alone, trained fonts, clean: 0.9812 of 100\n"
                        "tree alone, trained fonts, degraded: 0.9400 of 100\n"
                        "tree alone, held-out family, clean: 0.9550 of 100 (FreeFont, never trained)\n"
                        "tree alone, held-out family, degraded: 0.9000 of 100\n"
                        "range test, correct clean glyphs of the trained fonts rejected: 0.0150 of 90\n"
                        "tree table: 10 bytes\n";
    AddRecogniserScores(evaluation, 0.975, 400, 0.93, 380);
    const std::optional<SHeldOutScores> read = ReadReportScores(evaluation.report);
    ASSERT_TRUE(read);
    EXPECT_DOUBLE_EQ(read->trainedClean, 0.9812);
    EXPECT_DOUBLE_EQ(read->heldOutFamilyDegraded, 0.9);
    EXPECT_DOUBLE_EQ(read->rangeRejects, 0.015);
    ASSERT_TRUE(read->recogniserDegraded);
    EXPECT_DOUBLE_EQ(*read->recogniserDegraded, 0.93);
    EXPECT_FALSE(ReadReportScores("no figures here"));

    EXPECT_FALSE(ScoresWorse(*read, *read));
    SHeldOutScores fresh = *read;
    fresh.trainedClean += 0.00001; // below the printed digits: not better, not worse
    EXPECT_FALSE(ScoresWorse(fresh, *read));
    fresh = *read;
    fresh.heldOutFamilyClean -= 0.001;
    EXPECT_TRUE(ScoresWorse(fresh, *read));
    fresh = *read;
    fresh.rangeRejects += 0.001;
    EXPECT_TRUE(ScoresWorse(fresh, *read));
    fresh = *read;
    fresh.recogniserClean = 0.97;
    EXPECT_TRUE(ScoresWorse(fresh, *read));
    fresh.recogniserClean.reset(); // not measured: compared on the rest
    EXPECT_FALSE(ScoresWorse(fresh, *read));
}

} // namespace

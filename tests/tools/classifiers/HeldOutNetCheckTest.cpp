// The check of new net tables on held-out examples: the program's nets answer a picture as they answer a box
// of a page, every held-out example of a checked net is answered and written in record order, and the
// outputs are set beside the trainer's with the tolerance and the ties the check allows.
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "recognition/classifiers/Sagacor.h"
#include "recognition/classifiers/SagacorImage.h"
#include "tests/recognition/classifiers/NetTestTables.h"
#include "tests/tools/classifiers/NetExampleFiles.h"
#include "tools/classifiers/ExampleBoxes.h"
#include "tools/classifiers/HeldOutNetCheck.h"

namespace {

using namespace net_example_files;
using net_test_tables::CNetTableSet;

// The outputs a net given `tables` answers; with tables whose only non-zero values are the last layer's
// biases every picture gets these.
std::vector<float> ConstantOutputs(const CNetTableSet& tables, int net) {
    // Expected outputs come from running the net itself, so the tests need not predict how the
    // net's arithmetic rounds them. The span does not own its floats, so they are copied before
    // the local library goes out of scope.
    sagacor::Sagacor library(&tables, 1);
    library.LoadNets();
    RunNetOnPicture(library.GetNet(net), Picture(0));
    const std::span<const float> outputs = library.GetNet(net).GetOutputs();
    return std::vector<float>(outputs.begin(), outputs.end());
}

// Keeps the examples, the check's output and the trainer's outputs in separate subfolders of the
// temporary folder, so a test can spoil or remove one without touching the others.
class HeldOutNetCheck : public TempFolderTest {
protected:
    // An empty trainer path asks for a check without comparison; the figures then come back with
    // compared false.
    SNetCheckRequest Request(bool compare) const {
        return SNetCheckRequest{Folder() / "examples", Folder() / "out",
                                compare ? Folder() / "trainer" : fs::path()};
    }
};

TEST(NetOnPicture, AnswersAsClassifyBestAnswersABoxOfThePictureOnAPage) {
    CNetTableSet tables;
    sagacor::Sagacor library(&tables, 1);
    // The table is shaped from the library's own net, so the library has to exist first. It was
    // given a pointer to the still empty set, and the table must be in there before LoadNets reads
    // it.
    tables.Add(library.GetNet(kRestsNet), net_test_tables::MakeRandomTable(11, 7));
    library.LoadNets();
    sagacor::ClassListNet& net = library.GetNet(kRestsNet);
    // A page with the picture at (13, 9): column x, row y of the picture is page pixel (13 + x, 9 + y).
    for (uint8_t pattern = 0; pattern < 4; ++pattern) {
        const std::array<uint8_t, 841> picture = Picture(pattern);
        sagacor::Image page(60, 50, 1, 1, 200);
        for (int y = 0; y < 29; ++y)
            for (int x = 0; x < 29; ++x)
                page(unsigned(13 + x), unsigned(9 + y)) = picture[size_t(y * 29 + x)];
        // The box is exactly as large as the picture, 29 by 29, so both routes give the net the
        // same pixels.
        sagacor::SymbolData onPage;
        net.ClassifyBest(page, TBox{13, 9, 29, 29}, onPage);
        // Copied because the same net runs again below and its outputs would then be those of the
        // second run.
        const std::vector<float> pageOutputs(net.GetOutputs().begin(), net.GetOutputs().end());

        const sagacor::SymbolData answer = RunNetOnPicture(net, picture);
        EXPECT_EQ(answer.classId, onPage.classId);
        EXPECT_EQ(answer.margin, onPage.margin);
        // Compared exactly, without a tolerance: both routes must feed the net identical input.
        EXPECT_EQ(std::vector<float>(net.GetOutputs().begin(), net.GetOutputs().end()), pageOutputs);
    }
}

TEST(NetOnPicture, TheBestOutputIsTheFirstHighestAndTiesWithinTheTolerance) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct SCase {
        // The index is a position in the outputs, not a class id, and tie says whether the
        // runner-up lies within the tolerance. The cases put that limit above 5e-5, while a gap of
        // about 1e-4 is already no tie.
        std::vector<float> outputs;
        size_t index;
        bool tie;
    };
    const SCase cases[] = {
        {{0.2f, 0.9f, 0.5f}, 1, false},
        {{0.9f, 0.90005f, -1.0f}, 1, true}, // 5e-5 apart
        {{0.9f, 0.9003f}, 1, false},        // 3e-4 apart
        {{0.4f, 0.4f}, 0, true},            // equal: the first
        {{nan, 0.1f, 0.1001f}, 2, false},   // NaN ranks last
        {{nan, -0.3f}, 1, false},           // nothing to tie with but a NaN
        {{0.7f}, 0, false},
    };
    for (const SCase& c : cases) {
        const SBestOutput best = FindBestOutput(c.outputs);
        EXPECT_EQ(best.index, c.index) << ::testing::PrintToString(c.outputs);
        EXPECT_EQ(best.tie, c.tie) << ::testing::PrintToString(c.outputs);
    }
}

TEST_F(HeldOutNetCheck, EveryHeldOutExampleOfACheckedNetIsAnsweredAndWrittenInRecordOrder) {
    CNetTableSet tables;
    {
        // This library has no tables and never runs a net; it serves to describe the nets the
        // tables are made for.
        const sagacor::Sagacor library;
        tables.Add(library.GetNet(kDotNet),
                   net_test_tables::MakeConstantAnswerTable(library.GetNet(kDotNet), 15, 0.8f));
        // Not sure: other ink counts as rightly rejected.
        tables.Add(library.GetNet(kMusicalSymbolsNet),
                   net_test_tables::MakeConstantAnswerTable(library.GetNet(kMusicalSymbolsNet), 120, 0.3f));
    }
    // Records are numbered from 0 in this order. Six of the seven are held out: 0, 3 and 6 for
    // dotNet, 2 and 5 for musicalSymbolsNet, and 4 for flagNet, which is not asked for.
    WriteExamples(Folder() / "examples", {
                                             {kDotNet, 15, 1, 0},
                                             {kDotNet, 15, 0, 1}, // training
                                             {kMusicalSymbolsNet, -1, 1, 2},
                                             {kDotNet, 171, 1, 3},
                                             {kFlagNet, 202, 1, 4}, // no new table
                                             {kMusicalSymbolsNet, 121, 1, 5},
                                             {kDotNet, 15, 1, 6},
                                         });
    SNetCheckResult result;
    std::string error;
    ASSERT_TRUE(CheckHeldOutExamples(tables, {kDotNet, kMusicalSymbolsNet}, Request(false), result, error))
        << error;
    EXPECT_EQ(result.records, 7u);
    EXPECT_EQ(result.heldOut, 6u);
    // Record 4 is counted here as well as among the six held out, so 3 + 2 answered and 1
    // unchecked make up the 6.
    EXPECT_EQ(result.heldOutUnchecked, 1u);
    ASSERT_EQ(result.nets.size(), 2u);

    const SNetCheckFigures& dot = result.nets[0];
    EXPECT_EQ(dot.name, "dotNet");
    ASSERT_EQ(dot.answers.size(), 3u);
    // Answers carry the number in the examples file, not a position among the net's own examples,
    // so an answer can be traced back to its record.
    EXPECT_EQ(dot.answers[0].record, 0u);
    EXPECT_EQ(dot.answers[1].record, 3u);
    EXPECT_EQ(dot.answers[1].label, 171);
    EXPECT_EQ(dot.answers[2].record, 6u);
    EXPECT_EQ(dot.right, 2u);
    EXPECT_FALSE(dot.compared);
    // One of the three answers is wrong, yet the check has not failed: wrong classes lower the
    // count of right ones and are no failure in themselves.
    EXPECT_FALSE(dot.Failed());
    const SNetCheckFigures& symbols = result.nets[1];
    ASSERT_EQ(symbols.answers.size(), 2u);
    EXPECT_EQ(symbols.answers[0].classId, 120);
    EXPECT_EQ(symbols.right, 1u); // the other ink; 121 answered 120

    // One row of outputs per held-out example, and one answer line each.
    const std::vector<float> outputs = ConstantOutputs(tables, kDotNet);
    std::vector<float> rows;
    for (int i = 0; i < 3; ++i)
        rows.insert(rows.end(), outputs.begin(), outputs.end());
    EXPECT_EQ(ReadFloats(Folder() / "out" / "dotNet.program-outputs.bin"), rows);
    EXPECT_EQ(ReadFloats(Folder() / "out" / "musicalSymbolsNet.program-outputs.bin").size(), 2u * 70u);
    // The margin is the float nearest to 0.8 written with nine significant digits, enough to read
    // the same float back.
    EXPECT_EQ(ReadFile(Folder() / "out" / "dotNet.program-answers.txt"),
              "record\tclass\tmargin\n0\t15\t0.800000012\n3\t15\t0.800000012\n6\t15\t0.800000012\n");
    EXPECT_FALSE(fs::exists(Folder() / "out" / "flagNet.program-outputs.bin"));
}

TEST_F(HeldOutNetCheck, OutputsAgreeWithinTheToleranceAndClassesExceptAtTies) {
    CNetTableSet tables;
    {
        const sagacor::Sagacor library;
        // Outputs 0.5 and 0.49995: class 15, by less than the tolerance.
        const float dotOutputs[] = {0.5f, 0.49995f};
        tables.Add(library.GetNet(kDotNet), net_test_tables::MakeOutputTable(dotOutputs));
        tables.Add(library.GetNet(kPedalsNet),
                   net_test_tables::MakeConstantAnswerTable(library.GetNet(kPedalsNet), 158, 0.7f));
    }
    // The trainer's rows are built from the program's real outputs, so each difference is the one
    // written below and not mixed with rounding in the net.
    const std::vector<float> p = ConstantOutputs(tables, kDotNet);
    // The file holds bare rows without record numbers, so they pair up by order alone. The five
    // rows belong to records 0, 2, 3, 5 and 6; record 1 is training and 4 is another net's.
    const std::vector<float> trainerDot = {
        p[0],         p[1],           // the same
        p[0] + 5e-5f, p[1] - 5e-5f,   // within the tolerance, the same class
        p[0],         p[1] - 2.5e-4f, // an output beyond it, the same class
        -0.5f,        0.9f,           // beyond it, and the trainer's best is 171 by far
        p[0] - 4e-5f, p[0],           // within it, and the trainer's 171 ties with its 15
    };
    const std::vector<float> q = ConstantOutputs(tables, kPedalsNet);
    const std::vector<float> trainerPedals = {std::numeric_limits<float>::quiet_NaN(), q[1], q[2]};
    fs::create_directories(Folder() / "trainer");
    WriteFloats(Folder() / "trainer" / "dotNet.heldout-outputs.bin", trainerDot);
    WriteFloats(Folder() / "trainer" / "pedalsNet.heldout-outputs.bin", trainerPedals);
    // The trainer's rows follow the net's held-out examples, whatever lies between them.
    WriteExamples(Folder() / "examples", {{kDotNet, 15},
                                          {kDotNet, 15, 0},
                                          {kDotNet, 15},
                                          {kDotNet, 171},
                                          {kPedalsNet, 158},
                                          {kDotNet, 15},
                                          {kDotNet, 15}});
    SNetCheckResult result;
    std::string error;
    ASSERT_TRUE(CheckHeldOutExamples(tables, {kDotNet, kPedalsNet}, Request(true), result, error)) << error;
    ASSERT_EQ(result.nets.size(), 2u);

    const SNetCheckFigures& dot = result.nets[0];
    EXPECT_TRUE(dot.compared);
    // This comes from the fourth row, where 0.5 stands against -0.5; its other output differs by
    // about 0.4.
    EXPECT_NEAR(dot.largestDifference, 1.0, 1e-6);
    // The third row, off by 2.5e-4, and the fourth. The second and fifth stay within 5e-5.
    EXPECT_EQ(dot.examplesBeyondTolerance, 2u);
    // The fourth row is named by its record number, 5. The third row is beyond the tolerance too
    // but keeps class 15, so it is not listed.
    EXPECT_EQ(dot.classDisagreements, std::vector<uint32_t>{5});
    EXPECT_EQ(dot.tiesExcused, 1u);
    EXPECT_TRUE(dot.Failed());

    const SNetCheckFigures& pedals = result.nets[1];
    // A NaN compares false with everything, so a plain running maximum would pass over it and
    // report a small difference. It has to be carried into the result and counted as beyond the
    // tolerance.
    EXPECT_TRUE(std::isnan(pedals.largestDifference));
    EXPECT_EQ(pedals.examplesBeyondTolerance, 1u);
    EXPECT_TRUE(pedals.Failed());

    // The same outputs on both sides agree.
    WriteFloats(Folder() / "trainer" / "dotNet.heldout-outputs.bin",
                std::vector<float>{p[0], p[1], p[0], p[1], p[0], p[1], p[0], p[1], p[0], p[1]});
    WriteFloats(Folder() / "trainer" / "pedalsNet.heldout-outputs.bin", q);
    // The earlier result is passed in again and must come back with fresh figures, not with the
    // old ones added to.
    ASSERT_TRUE(CheckHeldOutExamples(tables, {kDotNet, kPedalsNet}, Request(true), result, error)) << error;
    EXPECT_EQ(result.nets[0].largestDifference, 0.0);
    EXPECT_FALSE(result.nets[0].Failed());
    EXPECT_FALSE(result.nets[1].Failed());
}

TEST_F(HeldOutNetCheck, TrainerOutputsThatDoNotFitAndTablesThatDoNotLoadAreNamed) {
    const sagacor::Sagacor library;
    CNetTableSet tables;
    tables.Add(library.GetNet(kDotNet),
               net_test_tables::MakeConstantAnswerTable(library.GetNet(kDotNet), 15, 0.8f));
    tables.Add(library.GetNet(kPedalsNet),
               net_test_tables::MakeConstantAnswerTable(library.GetNet(kPedalsNet), 158, 0.7f));
    // The training record at the end must not count towards the size expected of the trainer's
    // file: dotNet has one held-out example, so one row of 2 floats, or 8 bytes.
    WriteExamples(Folder() / "examples", {{kDotNet, 15}, {kPedalsNet, 159}, {kDotNet, 171, 0}});
    const std::vector<float> dotRow(2, 0.0f);
    const std::vector<float> pedalsRow(3, 0.0f);

    struct SCase {
        const char* message;
        std::function<void(CNetTableSet&)> spoil;
    };
    const SCase cases[] = {
        {"pedalsNet.heldout-outputs.bin: cannot be read",
         [&](CNetTableSet&) { fs::remove(Folder() / "trainer" / "pedalsNet.heldout-outputs.bin"); }},
        {"dotNet.heldout-outputs.bin: has 12 bytes; 1 held-out examples of 2 outputs need 8",
         [&](CNetTableSet&) {
             // Three floats make 12 bytes, one more than the single row needs, so a file that is
             // too long is refused as well.
             WriteFloats(Folder() / "trainer" / "dotNet.heldout-outputs.bin", std::vector<float>(3, 0.0f));
         }},
        {"dotNet: its table does not load",
         [&](CNetTableSet& t) { t.tables["dotNet"][net_test_tables::kLayer3Header + 2] = 1.0f; }},
        {"out: cannot be made as a folder", [&](CNetTableSet&) { WriteFile(Folder() / "out", "a file"); }},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.message);
        // Clears what the previous case may have written; the last case also needs the name free
        // to put a plain file where the folder should go.
        fs::remove_all(Folder() / "out");
        fs::create_directories(Folder() / "trainer");
        // Both files are written anew for each case, which restores the one an earlier case
        // removed or made too long.
        WriteFloats(Folder() / "trainer" / "dotNet.heldout-outputs.bin", dotRow);
        WriteFloats(Folder() / "trainer" / "pedalsNet.heldout-outputs.bin", pedalsRow);
        // The table is spoilt in a copy, so the next case starts again from tables that load.
        CNetTableSet spoilt = tables;
        c.spoil(spoilt);
        SNetCheckResult result;
        std::string error;
        EXPECT_FALSE(CheckHeldOutExamples(spoilt, {kDotNet, kPedalsNet}, Request(true), result, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

} // namespace

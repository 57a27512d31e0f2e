// quillora-check-nets as a command: the nets of the table folder are checked and no others, its exit status
// says whether they agree with the trainer and names those that do not, and bad arguments stop it before it
// reads anything.
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "recognition/classifiers/Sagacor.h"
#include "tests/recognition/classifiers/NetTestTables.h"
#include "tests/tools/classifiers/NetExampleFiles.h"
#include "tools/classifiers/CheckNetsCommand.h"
#include "tools/classifiers/ExampleBoxes.h"

namespace {

using namespace net_example_files;

// The status starts at -1, so a run whose status was never filled in does not look like a finished
// one.
struct SRun {
    int status = -1;
    std::string out, err;
};

// The command runs inside the test process and writes to two string streams. Results and error
// messages can thus be checked apart, with no shell and no program to start.
SRun RunCommand(const std::vector<std::string>& arguments) {
    std::ostringstream out, err;
    SRun run;
    run.status = RunCheckNetsCommand(arguments, out, err);
    run.out = out.str();
    run.err = err.str();
    return run;
}

class CheckNetsCommand : public TempFolderTest {
protected:
    std::string Path(const char* name) const { return (Folder() / name).string(); }
};

TEST_F(CheckNetsCommand, ChecksTheFoldersNetsAndFailsNamingTheNetsThatDisagree) {
    {
        // The library serves only to give the nets for which the tables are built, and it is gone
        // before the command runs.
        const sagacor::Sagacor library;
        fs::create_directories(Folder() / "tables");
        WriteFloats(Folder() / "tables" / "dotNet.bin",
                    net_test_tables::MakeConstantAnswerTable(library.GetNet(kDotNet), 15, 0.8f));
        WriteFloats(Folder() / "tables" / "restsNet.bin",
                    net_test_tables::MakeConstantAnswerTable(library.GetNet(kRestsNet), 116, 0.9f));
    }
    // FlagNet has no table in the folder: its example is counted, not run.
    WriteExamples(Folder() / "examples", {{kDotNet, 15}, {kRestsNet, 116}, {kFlagNet, 202}, {kDotNet, 171}});
    // The tables answer the same class whatever the example: 15 for dotNet and 116 for restsNet.
    // Of dotNet's two examples, 15 and 171, one is therefore right, which is 50.00 %; the single
    // restsNet example gives 100.00 %.
    const std::vector<std::string> check = {"--tables",       Path("tables"), "--examples",
                                            Path("examples"), "--out",        Path("out")};
    SRun run = RunCommand(check);
    ASSERT_EQ(run.status, kCheckNetsAgree) << run.err;
    EXPECT_NE(run.out.find("new tables of 2 nets"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("4 examples read"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("1 of them of nets without a new table"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("50.00 %"), std::string::npos) << run.out;  // dotNet: 171 answered 15
    EXPECT_NE(run.out.find("100.00 %"), std::string::npos) << run.out; // restsNet
    // A net without a table is not run, so no output file may appear for it.
    EXPECT_FALSE(fs::exists(Folder() / "out" / "flagNet.program-outputs.bin"));

    // The program's own outputs as the trainer's agree; with one class turned round, dotNet disagrees.
    fs::create_directories(Folder() / "trainer");
    // The trainer's files are copies of what the command has just written, under the name it looks
    // for in the compare folder. Any disagreement later comes from the change made below and not
    // from rounding.
    for (const char* net : {"dotNet", "restsNet"})
        fs::copy_file(Folder() / "out" / (std::string(net) + ".program-outputs.bin"),
                      Folder() / "trainer" / (std::string(net) + ".heldout-outputs.bin"));
    std::vector<std::string> compare = check;
    compare.insert(compare.end(), {"--compare", Path("trainer"), "--write-test-examples", Path("committed"),
                                   "--per-net", "3"});
    run = RunCommand(compare);
    EXPECT_EQ(run.status, kCheckNetsAgree) << run.err;
    EXPECT_NE(run.out.find("2 test examples (up to 3 a net)"), std::string::npos) << run.out;
    EXPECT_TRUE(fs::exists(Folder() / "committed" / "net-examples.txt"));

    // The file holds the outputs record after record, so the first two floats belong to record 0.
    // Swapping them moves that record's best class, while dotNet's other record stays equal: one
    // example off, and records 0 named.
    std::vector<float> dot = ReadFloats(Folder() / "trainer" / "dotNet.heldout-outputs.bin");
    std::swap(dot[0], dot[1]);
    WriteFloats(Folder() / "trainer" / "dotNet.heldout-outputs.bin", dot);
    run = RunCommand(compare);
    EXPECT_EQ(run.status, kCheckNetsDisagree);
    EXPECT_NE(run.err.find("dotNet disagrees with the trainer: 1 examples with an output off"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("1 with another best class (records 0)"), std::string::npos) << run.err;
    // restsNet still agrees. Naming it as well would send the reader to a net with nothing wrong.
    EXPECT_EQ(run.err.find("restsNet"), std::string::npos) << run.err;
}

TEST_F(CheckNetsCommand, BadArgumentsAreRefusedWithTheirReason) {
    fs::create_directories(Folder() / "empty");
    // This folder exists but has no tables. The last case uses it to get past the argument checks
    // and fail on the tables themselves.
    const std::string tables = Path("empty");
    struct SCase {
        std::vector<std::string> arguments;
        const char* message;
    };
    // Most cases break one rule. The --per-net cases give no folders at all and still get the
    // message about the number, so a bad value is reported before a missing option. 0 and 1001 lie
    // just outside the range, and "2x" shows that a number with text after it is refused whole.
    // Values may follow a space or an equals sign.
    const SCase cases[] = {
        {{}, "no --tables DIR given"},
        {{"--tables", "t", "--out", "o"}, "no --examples DIR given"},
        {{"--tables"}, "--tables needs DIR"},
        {{"--tables=", "--examples", "e", "--out", "o"}, "--tables needs a folder"},
        {{"--bogus", "x"}, "unknown argument --bogus"},
        {{"stray"}, "unknown argument stray"},
        {{"--tables", "t", "--examples", "e", "--out", "o", "--per-net", "2"},
         "--write-test-examples and --per-net go together"},
        {{"--tables", "t", "--examples", "e", "--out", "o", "--write-test-examples", "w"},
         "--write-test-examples and --per-net go together"},
        {{"--per-net", "0"}, "--per-net takes a whole number from 1 to 1000"},
        {{"--per-net=1001"}, "--per-net takes a whole number from 1 to 1000"},
        {{"--per-net", "2x"}, "--per-net takes a whole number from 1 to 1000"},
        {{"--tables", tables, "--examples", "e", "--out", "o"}, "--tables: "},
    };
    for (const SCase& c : cases) {
        const SRun run = RunCommand(c.arguments);
        // The expected message is printed with a wrong status, since it is what tells the cases of
        // the loop apart.
        EXPECT_EQ(run.status, kCheckNetsBadArguments) << c.message;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    // Help is no error: it needs no folders, goes to the normal output and ends with the same
    // status as a successful check.
    const SRun help = RunCommand({"--help"});
    EXPECT_EQ(help.status, kCheckNetsAgree);
    EXPECT_NE(help.out.find("--write-test-examples"), std::string::npos) << help.out;
}

} // namespace

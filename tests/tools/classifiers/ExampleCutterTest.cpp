// The example cutter on a fixture page: the records read back as the format gives them, the same bytes
// whatever the number of jobs, pages that cannot be cut listed and skipped, recorded calls labelled by the
// truth, and the cutter's boxes against the boxes the recognisers themselves ask about.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "recognition/classifiers/ClassifierImages.h"
#include "recognition/classifiers/SagacorImage.h"
#include "recognition/engine/RecogList.h"
#include "recognition/notes/DotFinder.h"
#include "tools/classifiers/ExampleCutter.h"
#include "tools/recognise/RecogniseCommand.h"

namespace fs = std::filesystem;

namespace {

const fs::path kQualityData = fs::path(QUILLORA_TEST_DATA) / "quality";
const std::string kPage = "fixture-ly-s0000-p1";
constexpr size_t kRecordBytes = 872;
constexpr size_t kFeatureRecordBytes = 1488;

class ExampleCutter : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("cutter-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    fs::path WriteText(const std::string& name, const std::string& text) {
        std::ofstream(m_dir / name, std::ios::binary) << text;
        return m_dir / name;
    }
    int Cut(const std::vector<std::string>& arguments, std::string* out = nullptr,
            std::string* err = nullptr) {
        std::ostringstream o, e;
        const int status = RunCutExamplesCommand(arguments, o, e);
        if (out)
            *out = o.str();
        if (err)
            *err = e.str();
        return status;
    }

    fs::path m_dir;
};

std::string ReadFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

template <typename T> T Field(const std::string& bytes, size_t offset) {
    T value{};
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// The grey page the nets read, loaded as the cutter loads it.
std::shared_ptr<sagacor::Image> GreyPage(const fs::path& image) {
    CRecogItem item(image.string(), 1, nullptr);
    return item.LoadPageImage(true) ? sagacor::MakeGreyPageImage(*item.GetGreyImage()) : nullptr;
}

struct SRecord {
    int net, source, split, origin, classId;
    uint32_t page;
    TBox box;
    std::string picture;
};

std::vector<SRecord> ReadExamples(const std::string& bytes) {
    std::vector<SRecord> records;
    for (size_t at = 8; at + kRecordBytes <= bytes.size(); at += kRecordBytes) {
        const std::string r = bytes.substr(at, kRecordBytes);
        records.push_back(SRecord{
            uint8_t(r[0]), uint8_t(r[1]), uint8_t(r[2]), uint8_t(r[3]), Field<int16_t>(r, 4),
            Field<uint32_t>(r, 8),
            TBox{Field<int32_t>(r, 12), Field<int32_t>(r, 16), Field<int32_t>(r, 20), Field<int32_t>(r, 24)},
            r.substr(28, 841)});
        EXPECT_EQ(Field<uint16_t>(r, 6), 0u);
        EXPECT_EQ(r.substr(869), std::string(3, '\0'));
    }
    return records;
}

// The page clean for training and degraded for held-out figures, with a truth that does not exist and a
// truth whose image is missing between them: the files read back as the format gives them, the pictures
// are the nets' own cut of the boxes, and any number of jobs writes the same bytes.
TEST_F(ExampleCutter, RecordsReadBackAndDoNotDependOnTheJobs) {
    const fs::path truth = kQualityData / (kPage + ".truth.json");
    fs::create_directories(m_dir / "lonely");
    fs::copy_file(truth, m_dir / "lonely" / "lonely-p1.truth.json");
    const fs::path list = WriteText(
        "pages.tsv", truth.string() + "\tclean\t0\ttrain\n" + (m_dir / "missing.truth.json").string() +
                         "\tclean\t2\ttrain\n" + (m_dir / "lonely" / "lonely-p1.truth.json").string() +
                         "\tclean\t2\ttrain\n# a comment\n\n" + truth.string() + "\tdegraded\t1\theldout\n");
    std::string out, err;
    ASSERT_EQ(Cut({"--pages", list.string(), "--out", (m_dir / "one").string()}, &out, &err), 0) << err;
    ASSERT_EQ(Cut({"--pages", list.string(), "--out", (m_dir / "three").string(), "--jobs", "3"}), 0);
    for (const char* file : {"examples.bin", "pages.txt", "features.bin"})
        EXPECT_EQ(ReadFile(m_dir / "one" / file), ReadFile(m_dir / "three" / file)) << file;
    // Both pages that cannot be cut are named, and the run goes on.
    EXPECT_NE(err.find("missing.truth.json"), std::string::npos) << err;
    EXPECT_NE(err.find("lonely-p1.clean.tif"), std::string::npos) << err;
    EXPECT_NE(out.find("pages: 2 cut, 2 skipped"), std::string::npos) << out;
    EXPECT_EQ(ReadFile(m_dir / "one" / "pages.txt"),
              kPage + "\t" + (kQualityData / (kPage + ".clean.tif")).string() + "\nmissing.truth.json\t" +
                  (m_dir / "missing.truth.json").string() + "\n" + kPage + "\t" +
                  (m_dir / "lonely" / "lonely-p1.clean.tif").string() + "\n" + kPage + "\t" +
                  (kQualityData / (kPage + ".degraded.tif")).string() + "\n");
    // The linear classifiers' features: a header and whole records (the grace notes of the page).
    const std::string features = ReadFile(m_dir / "one" / "features.bin");
    ASSERT_GE(features.size(), 8u);
    EXPECT_EQ(features.substr(0, 4), "QLEX");
    EXPECT_EQ(features.size(), 8 + size_t(Field<uint32_t>(features, 4)) * kFeatureRecordBytes);

    const std::string bytes = ReadFile(m_dir / "one" / "examples.bin");
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(bytes.substr(0, 4), "QNEX");
    const uint32_t count = Field<uint32_t>(bytes, 4);
    ASSERT_EQ(bytes.size(), 8 + size_t(count) * kRecordBytes);
    const std::vector<SRecord> records = ReadExamples(bytes);
    const std::shared_ptr<sagacor::Image> greys[] = {GreyPage(kQualityData / (kPage + ".clean.tif")),
                                                     GreyPage(kQualityData / (kPage + ".degraded.tif"))};
    ASSERT_TRUE(greys[0] && greys[1]);
    std::map<int, int> perNet;
    for (const SRecord& record : records) {
        SCOPED_TRACE(std::to_string(record.net) + " " + std::to_string(record.classId));
        ASSERT_TRUE(record.page == 0 || record.page == 3);
        const bool heldOut = record.page == 3;
        EXPECT_EQ(record.source, heldOut ? 1 : 0);
        EXPECT_EQ(record.split, heldOut ? 1 : 0);
        EXPECT_EQ(record.origin, 0);
        ASSERT_LT(record.net, 21);
        // A class of the net, 171 only for a net that has it, other ink only for the musical-symbols net.
        bool known = record.classId == -1 ? record.net == kMusicalSymbolsNet
                                          : record.classId == kNoneClass && NetHasNoneClass(record.net);
        ++perNet[record.net];
        std::array<uint8_t, 841> picture{};
        ASSERT_TRUE(CutPicture(*greys[heldOut ? 1 : 0], record.box, picture));
        EXPECT_EQ(record.picture, std::string(picture.begin(), picture.end()));
        EXPECT_TRUE(known || record.classId > 0);
    }
    // Every symbol net of the page's symbols has examples.
    for (int net :
         {kAllNet, kDotNet, kMusicalSymbolsNet, kNetDigits, kTimeSignNumbersNet, kTrillNet, kRestsNet})
        EXPECT_GT(perNet[net], 0) << NetNameOfIndex(net);
}

// The cutter's boxes against the recognisers' own on the page: the dot squares are the dot test's square
// on the truth's dots, and the time-signature halves come within a pixel of those the page pass asked about
// (the pass grows its digit box over the ink of the staff line it meets).
TEST_F(ExampleCutter, BoxesMatchTheCallersBoxes) {
    const fs::path image = kQualityData / (kPage + ".clean.tif");
    fs::create_directories(m_dir / "traces");
    std::ostringstream out, err;
    ASSERT_EQ(
        RunRecogniseCommand({image.string(), "-o", (m_dir / "page.musicxml").string(), "--trace-classifiers",
                             (m_dir / "traces" / (kPage + ".clean.tsv")).string()},
                            out, err),
        kRecogniseWritten)
        << err.str();
    const fs::path list =
        WriteText("pages.tsv", (kQualityData / (kPage + ".truth.json")).string() + "\tclean\t0\theldout\n");
    std::string report;
    ASSERT_EQ(Cut({"--pages", list.string(), "--out", (m_dir / "out").string(), "--traces",
                   (m_dir / "traces").string(), "--nets", "timeSignNumbersNet,dotNet", "--geometry-report"},
                  &report),
              0);
    // Three time signatures, two halves each, every one within two pixels of a half the pass asked about.
    EXPECT_NE(report.find("geometry timeSignNumbersNet: 8 recorded calls; 6 cutter boxes of its classes"),
              std::string::npos)
        << report;
    std::vector<STracedCall> calls;
    int skipped = 0;
    std::string error;
    ASSERT_TRUE(ReadTraceFile(m_dir / "traces" / (kPage + ".clean.tsv"), image.filename().string(), calls,
                              skipped, error));
    const std::vector<SRecord> records = ReadExamples(ReadFile(m_dir / "out" / "examples.bin"));
    int halves = 0;
    for (const SRecord& record : records) {
        if (record.net != kTimeSignNumbersNet || record.classId == kNoneClass || record.origin != 0)
            continue;
        ++halves;
        const bool near = std::any_of(calls.begin(), calls.end(), [&](const STracedCall& call) {
            return call.net == kTimeSignNumbersNet && std::abs(call.box.x - record.box.x) <= 2 &&
                   std::abs(call.box.y - record.box.y) <= 2 &&
                   std::abs(call.box.width - record.box.width) <= 2 &&
                   std::abs(call.box.height - record.box.height) <= 2;
        });
        EXPECT_TRUE(near) << record.box.x << " " << record.box.y << " " << record.box.width << " "
                          << record.box.height;
    }
    EXPECT_EQ(halves, 6);

    STruthPage truth;
    ASSERT_TRUE(ReadTruthPage(kQualityData / (kPage + ".truth.json"), EPageVariant::Clean, truth, error));
    std::vector<TBox> dotSquares;
    for (const SRecord& record : records)
        if (record.net == kDotNet && record.classId == 15)
            dotSquares.push_back(record.box);
    std::vector<TBox> expected;
    for (const STruthSymbol& symbol : truth.symbols) {
        if (symbol.kind != "dot")
            continue;
        const STruthStaff& staff = truth.staves.at(size_t(symbol.staff));
        const double x = symbol.box.x + 0.5 * symbol.box.width;
        const int height = int(std::floor(staff.LineYAt(4, x))) - int(std::floor(staff.LineYAt(0, x)));
        expected.push_back(DotTestSquare(symbol.box, height));
    }
    // Every truth dot gives its square, and the dot searches' own calls labelled as dots lie on one of them.
    ASSERT_EQ(expected.size(), 2u);
    const auto near = [](const TBox& a, const TBox& b) {
        return std::abs(a.x - b.x) <= 2 && std::abs(a.y - b.y) <= 2 && std::abs(a.width - b.width) <= 2 &&
               std::abs(a.height - b.height) <= 2;
    };
    for (const TBox& square : expected)
        EXPECT_NE(std::find(dotSquares.begin(), dotSquares.end(), square), dotSquares.end());
    for (const TBox& square : dotSquares)
        EXPECT_TRUE(
            std::any_of(expected.begin(), expected.end(), [&](const TBox& e) { return near(e, square); }))
            << square.x << " " << square.y;
}

// A recorded call takes the class of the truth symbol centred in it that fits it, and otherwise "none",
// other ink, or no label at all.
TEST_F(ExampleCutter, RecordedCallsAreLabelledByTheTruth) {
    STruthSymbol dot{"dot", TBox{100, 100, 8, 8}, 0, 0, "", ""};
    STruthSymbol sharp{"accidental-sharp", TBox{200, 100, 20, 54}, 0, 0, "", ""};
    STruthSymbol upper{"time-number", TBox{300, 100, 26, 36}, 0, 0, "12", ""};
    STruthSymbol letter{"character", TBox{400, 100, 20, 30}, 0, 0, "Q", ""};
    const std::vector<STruthSymbol> symbols = {dot, sharp, upper, letter};
    const struct {
        int net;
        TBox box;
        std::optional<int> label;
    } cases[] = {
        {kDotNet, DotTestSquare(dot.box, 70), 15},
        {kDotNet, TBox{100 - 31 + 6, 100 - 31, 70, 70}, 15},          // a tenth of the side off
        {kDotNet, TBox{100 - 31 + 8, 100 - 31, 70, 70}, kNoneClass},  // more
        {kMusicalSymbolsNet, TBox{198, 95, 22, 59}, 120},             // a fit reaching above the sign
        {kMusicalSymbolsNet, TBox{197, 100, 20, 54}, kOtherInkClass}, // three columns left: x is tighter
        {kRestsNet, DotTestSquare(dot.box, 70), kNoneClass},          // no class of the net
        {kMusicalSymbolsNet, TBox{200, 100, 21, 54}, 120},
        {kMusicalSymbolsNet, TBox{180, 80, 61, 94}, kOtherInkClass}, // the sharp is far smaller than the box
        {kMusicalSymbolsNet, TBox{100, 100, 8, 8}, kOtherInkClass},
        {kTimeSignNumbersNet, TBox{296, 96, 34, 45}, 183},
        {kAllNet, TBox{400, 100, 20, 30}, 'Q' - 31},
        {kAllNet, TBox{500, 100, 20, 30}, std::nullopt}, // the net has neither "none" nor other ink
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(NetNameOfIndex(c.net)));
        EXPECT_EQ(LabelTracedCall(STracedCall{c.net, c.box}, symbols), c.label);
    }
}

// A page whose truth says it misses some heads, ties and slurs (a renderer's score page) gives no examples to
// the nets that need those complete, and the same examples as before to every other net.
TEST_F(ExampleCutter, PagesWithIncompleteKindsServeOnlyTheNetsThatDoNotNeedThem) {
    for (const char* suffix : {".clean.tif", ".degraded.tif"})
        fs::copy_file(kQualityData / (kPage + suffix), m_dir / (kPage + suffix));
    std::string truth = ReadFile(kQualityData / (kPage + ".truth.json"));
    ASSERT_EQ(truth.substr(0, 1), "{");
    const fs::path complete = WriteText(kPage + ".truth.json", truth);
    const SPageListEntry entry{complete, EPageVariant::Clean, 4, false};
    const SPageCut before = CutPage(entry, 0, SCutOptions{});
    ASSERT_TRUE(before.loaded) << before.message;
    truth.insert(1, "\"incomplete\": [\"notehead\", \"slur\", \"tie\"],");
    WriteText(kPage + ".truth.json", truth);
    const SPageCut after = CutPage(entry, 0, SCutOptions{});
    ASSERT_TRUE(after.loaded) << after.message;

    const std::vector<int> needHeads = {
        kFlagNet,           kNoteheadsNet,       kShortTieNet,         kSolidNoteheadsNet,    kStemMiddlesNet,
        kStemNotesLinesNet, kStemNotesSpacesNet, kWholeNotesOnLineNet, kWholeNotesOnSpaceNet, kWholeNotesNet};
    const auto countsOf = [](const SPageCut& cut, int net) {
        std::map<int, int> counts;
        for (const auto& [key, count] : cut.counts)
            if (key.first == net)
                counts[key.second] = count;
        return counts;
    };
    int served = 0;
    for (int net = kAllNet; net <= kWholeNotesNet; ++net) {
        SCOPED_TRACE(std::string(NetNameOfIndex(net)));
        const bool needs = std::find(needHeads.begin(), needHeads.end(), net) != needHeads.end();
        EXPECT_EQ(NetServedByPage(net, {"notehead", "slur", "tie"}), !needs);
        if (needs) {
            EXPECT_TRUE(countsOf(after, net).empty());
        } else {
            EXPECT_EQ(countsOf(after, net), countsOf(before, net));
            served += countsOf(before, net).empty() ? 0 : 1;
        }
    }
    EXPECT_GT(served, 3);
    // Ties and slurs alone take only ShortTieNet's examples; flags alone FlagNet's and StemMiddlesNet's.
    EXPECT_FALSE(NetServedByPage(kShortTieNet, {"tie"}));
    EXPECT_TRUE(NetServedByPage(kNoteheadsNet, {"slur", "tie"}));
    EXPECT_FALSE(NetServedByPage(kFlagNet, {"flag"}));
    EXPECT_FALSE(NetServedByPage(kStemMiddlesNet, {"flag"}));
    EXPECT_TRUE(NetServedByPage(kNoteheadsNet, {"flag", "accidental"}));
}

// Jittered copies stay within two pixels of the box's centre and a tenth of each side.
TEST_F(ExampleCutter, JitteredCopiesStayNearTheBox) {
    std::mt19937 random(5);
    const TBox box{100, 200, 40, 70};
    bool moved = false, scaled = false;
    for (int i = 0; i < 500; ++i) {
        const TBox copy = JitterBox(box, random);
        EXPECT_LE(std::fabs(copy.x + 0.5 * copy.width - 120), 2.5);
        EXPECT_LE(std::fabs(copy.y + 0.5 * copy.height - 235), 2.5);
        EXPECT_GE(copy.width, 36);
        EXPECT_LE(copy.width, 44);
        EXPECT_GE(copy.height, 63);
        EXPECT_LE(copy.height, 77);
        moved = moved || copy.x + copy.width / 2 != 120;
        scaled = scaled || copy.height != 70;
    }
    EXPECT_TRUE(moved && scaled);
}

// Arguments and page lists the command cannot use: status 2 and a line saying why, before any page is cut.
TEST_F(ExampleCutter, BadArgumentsAndListsAreRefused) {
    const fs::path good =
        WriteText("good.tsv", (kQualityData / (kPage + ".truth.json")).string() + "\tclean\t0\ttrain\n");
    const fs::path out = m_dir / "out";
    const std::string bad[] = {"x.json\tclean\t0\n", "x.json\tgrey\t0\ttrain\n", "x.json\tclean\t6\ttrain\n",
                               "x.json\tclean\t0\ttest\n", "\tclean\t0\ttrain\n"};
    std::vector<std::vector<std::string>> cases = {
        {"--out", out.string()},
        {"--pages", good.string()},
        {"--pages", good.string(), "--out", out.string(), "--jobs", "0"},
        {"--pages", good.string(), "--out", out.string(), "--seed", "-1"},
        {"--pages", good.string(), "--out", out.string(), "--nets", "dotNet,noSuchNet"},
        {"--pages", good.string(), "--out", out.string(), "--traces", (m_dir / "none").string()},
        {"--pages", good.string(), "--out", out.string(), "--colour", "red"},
        {"--pages", (m_dir / "none.tsv").string(), "--out", out.string()},
    };
    for (size_t i = 0; i < std::size(bad); ++i)
        cases.push_back({"--pages", WriteText("bad" + std::to_string(i) + ".tsv", bad[i]).string(), "--out",
                         out.string()});
    for (const auto& arguments : cases) {
        SCOPED_TRACE(::testing::PrintToString(arguments));
        std::string err;
        EXPECT_EQ(Cut(arguments, nullptr, &err), 2);
        EXPECT_EQ(err.rfind("quillora-cut-examples: ", 0), 0u) << err;
        EXPECT_FALSE(fs::exists(out / "examples.bin"));
    }
}

} // namespace

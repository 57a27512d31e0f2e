// The NIFF writer on the fixture score: every flavour writes a file that reads back, 6a and 6b agree but
// for their offsets, the grand staff's brace, the Sibelius split of its instrument, and the measure starts
// around the alternative endings.

#include "platform/StringTable.h"
#include "score/model/BarlineChunk.h"
#include "tests/exchange/niff/NiffFixtureScore.h"
#include "tests/exchange/niff/export/NiffExportTestSupport.h"

using namespace niff_test;

namespace {

class NiffFixtureExportTest : public ::testing::Test {
protected:
    // Exports in a flavour (the export types of the document: 4 6b, 5 'FFIN', 6 6a, 7 Sibelius) and answers
    // the files written.
    std::vector<NiffBytes> Export(int type) {
        CZud_FIN writer;
        const auto path = folder.Path() / "song.nif";
        result = type == 5 ? writer.ExportFfin(fixture.score.get(), path)
                           : writer.ExportParts(fixture.score.get(), path, type == 4 || type == 7, type == 7,
                                                type == 7, type == 7);
        message = writer.GetMessage();
        std::vector<NiffBytes> files;
        for (const auto& file : writer.GetWrittenFiles())
            files.emplace_back(ReadBytes(file));
        return files;
    }

    CNiffFixtureScore fixture;
    const CNiffFixtureHandles& h = fixture.handles;
    CTempFolder folder;
    CCaughtMessages messages;
    int result = -1;
    std::string message;
};

double Value(const NiffBytes& file, const NiffChunk& slice) {
    return double(file.Short(slice, 1)) / double(file.Short(slice, 3));
}

} // namespace

TEST_F(NiffFixtureExportTest, EveryFlavourWritesFilesThatReadBack) {
    struct Case {
        int type;
        size_t files;
        const char* version;
        const char* form;
    };
    const Case cases[] = {
        {4, 2, "6b", "NIFF"}, {5, 1, "1.0", "FFIN"}, {6, 2, "6a", "NIFF"}, {7, 2, "6b", "NIFF"}};
    for (const Case& c : cases) {
        const auto files = Export(c.type);
        EXPECT_EQ(result, CZud_FIN::kWritten) << c.type << ": " << message;
        ASSERT_EQ(files.size(), c.files) << c.type;
        for (const NiffBytes& file : files) {
            ASSERT_TRUE(file.Ok()) << c.type << ": " << file.Error();
            EXPECT_EQ(file.Version(), c.version);
            EXPECT_EQ(FourccText(file.Root().listType), c.form);
            EXPECT_FALSE(file.FindAll("data/page/syst/staf/tmsl").empty());
        }
    }
    // The piano's two printed systems of two staves; in the 'FFIN' file the voice's system follows.
    EXPECT_EQ(Export(6)[0].FindAll("data/page/syst").size(), 2u);
    EXPECT_EQ(Export(6)[0].FindAll("data/page/syst/staf").size(), 4u);
    EXPECT_EQ(Export(5)[0].FindAll("data/page/syst/staf").size(), 5u);
}

TEST_F(NiffFixtureExportTest, SixAAndSixBDifferOnlyInVersionLengthTableAndOffsetWidths) {
    const auto a = Export(6);
    const auto b = Export(4);
    ASSERT_EQ(a.size(), 2u);
    ASSERT_EQ(b.size(), 2u);
    for (size_t i = 0; i < a.size(); ++i)
        ExpectOnlyOffsetWidthsDiffer(a[i], b[i]);
}

TEST_F(NiffFixtureExportTest, TheGrandStaffIsBracedInEverySystem) {
    const auto files = Export(6);
    ASSERT_EQ(files.size(), 2u);
    const auto systems = files[0].FindAll("data/page/syst");
    ASSERT_EQ(systems.size(), 2u);
    for (const NiffChunk* system : systems) {
        const auto groups = files[0].FindAll("grup/stfg", system);
        ASSERT_EQ(groups.size(), 1u);
        EXPECT_EQ(files[0].Body(*groups[0]), (std::vector<uint8_t>{2, 0, 0, 0, 1}));
    }
    EXPECT_TRUE(files[1].FindAll("data/page/syst/grup").empty()); // the voice's single staff
}

TEST_F(NiffFixtureExportTest, SibeliusMakesTwoPartsOfTheGrandStaffInstrument) {
    const auto files = Export(7);
    ASSERT_EQ(result, CZud_FIN::kWritten) << message;
    ASSERT_EQ(files.size(), 2u);
    const auto parts = files[0].FindAll("setp/prts/part");
    ASSERT_EQ(parts.size(), 2u); // the voice's instrument has no staff in the piano part
    EXPECT_EQ(files[0].Short(*parts[0], 0), 0);
    EXPECT_EQ(files[0].Short(*parts[1], 0), 1);
    EXPECT_EQ(files[0].String(files[0].Long(*parts[0], 2)), fixture.score->GetInstrumentTable().GetName(0));
    EXPECT_EQ(files[0].Long(*parts[0], 2), files[0].Long(*parts[1], 2));
    std::vector<int16_t> ids;
    for (const NiffChunk* header : files[0].FindAll("data/page/syst/staf/sthd"))
        ids.push_back(files[0].FindTag(*header, 32)->Short(0));
    EXPECT_EQ(ids, (std::vector<int16_t>{0, 1, 0, 1}));
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_EQ(messages.texts[0], LoadString(61492));
}

// Both endings start where the first one did; the bar after them starts one measure after the longer one.
TEST_F(NiffFixtureExportTest, EndingsShareTheirStartTime) {
    const auto files = Export(6);
    ASSERT_EQ(files.size(), 2u);
    const NiffBytes& file = files[0];
    // The measure-start slices of the treble staff, across both systems, one per barline.
    std::vector<double> starts;
    for (const NiffChunk* staff : file.FindAll("data/page/syst/staf")) {
        if (file.FindTag(staff->children[0], 18)->Short(0) != 0)
            continue;
        for (const NiffChunk* slice : NiffBytes::Children(*staff, Fourcc("tmsl"))) {
            if (file.Byte(*slice, 0) == 1)
                starts.push_back(Value(file, *slice));
        }
    }
    // Two systems of four columns: the second system's opening barline repeats the first's closing one.
    ASSERT_EQ(starts.size(), 10u);
    const double firstEnding = starts[6];  // left barline of column 5
    const double secondEnding = starts[7]; // left barline of column 6
    const double after = starts[8];        // left barline of column 7
    EXPECT_DOUBLE_EQ(secondEnding, firstEnding);
    EXPECT_DOUBLE_EQ(after, firstEnding + 1.0); // one bar of cut time (or of 4/4 without the meter writer)
    for (size_t i = 1; i < 6; ++i)
        EXPECT_LE(starts[i - 1], starts[i]);
}

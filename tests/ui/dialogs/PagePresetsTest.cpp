/*
 * Builds preset files byte by byte and checks what CPagePresets makes of them. Header and
 * AppendRecord assemble the bytes and WriteFile puts them at the fixture's path. Load then turns
 * them into a list and a result of Read, Damaged or BuiltIns, and ReadFile fetches what Save wrote
 * for comparison with bytes built the same way. Some tests load several files into one
 * CPagePresets, so they rely on Load replacing the former list. Other tests use the list in
 * memory, for captions, searching, removal and the limit of 255.
 */
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "score/model/PropertiesOwner.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "tests/platform/TestEnvironment.h"
#include "ui/dialogs/PagePresets.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Puts the highest of the n bytes first: 4572 in four bytes becomes 00 00 11 DC. Bits above the n
// bytes are dropped.
void AppendBE(Bytes& bytes, uint32_t value, int n) {
    for (int i = n - 1; i >= 0; --i)
        bytes.push_back(uint8_t(value >> (8 * i)));
}

// A preset record written from the file's own table: the older form (VER 007) has no kind byte before the
// name and only the top and bottom adjustments.
void AppendRecord(Bytes& bytes, bool version8, const std::string& name, int32_t width, int32_t height) {
    for (int32_t v : {width, height, 4572, 4572, 4572, 4572})
        AppendBE(bytes, uint32_t(v), 4);
    bytes.push_back(3); // paper kind: custom
    bytes.push_back(0); // portrait
    // With this byte the name's length starts at offset 27 of the record, without it at 26.
    if (version8)
        bytes.push_back(3);
    AppendBE(bytes, uint32_t(name.size()), 2);
    bytes.insert(bytes.end(), name.begin(), name.end());
    bytes.push_back(5); // layout byte
    // Counting up from 100 gives each adjustment its own value, so a reader that swaps two of them
    // is caught: top is 100 and bottom 101, and the newer form adds 102 and 103.
    for (int i = 0; i < (version8 ? 4 : 2); ++i)
        AppendBE(bytes, 100u + uint32_t(i), 4);
}

// Without the kind byte the file begins with the version's length, so its first byte is 00 instead
// of 03. The count is not tied to the records appended later, which lets a test announce 200 and
// supply one.
Bytes Header(const std::string& version, bool kindByte, int count) {
    Bytes bytes;
    if (kindByte)
        bytes.push_back(3);
    AppendBE(bytes, uint32_t(version.size()), 2);
    bytes.insert(bytes.end(), version.begin(), version.end());
    bytes.push_back(uint8_t(count));
    return bytes;
}

// Truncates an existing file, so a test can write the same path repeatedly. The temporary stream
// closes at the end of its statement, so the bytes are flushed before a following Load.
void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Bytes ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Stream buffer iterators take the bytes unformatted, so values that happen to be spaces or
    // line feeds are not skipped. A file that cannot be opened gives an empty vector.
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> Captions(const CPagePresets& presets, int paperKind, int orientation,
                                  const IPropertiesOwner* settings = nullptr) {
    std::vector<std::string> captions;
    for (const CPageTemplate& p : presets.GetList())
        if (p.paperKind == paperKind && p.orientation == orientation)
            captions.push_back(p.GetCaption(settings));
    return captions;
}

struct PresetsFixture : testing::Test {
    // Members are initialised in the order declared, so the test home is set up before the default
    // path is asked for.
    CTestHome home;
    std::filesystem::path path = CPagePresets::GetDefaultPath();
    CPagePresets presets;
};

} // namespace

TEST_F(PresetsFixture, WithoutAFileTheBuiltInsAreListedAndTheFolderIsCreated) {
    EXPECT_EQ(presets.Load(path), CPagePresets::ELoadResult::BuiltIns);
    EXPECT_TRUE(std::filesystem::is_directory(path.parent_path()));
    EXPECT_EQ(path.filename(), "pages.qlp");
    ASSERT_EQ(presets.GetList().size(), 24u);
    EXPECT_EQ(
        Captions(presets, CPageTemplate::kPaperA4, CPageTemplate::kPortrait),
        (std::vector<std::string>{"Default Header Page (A4, Portrait)", "Default Centered (A4, Portrait)",
                                  "Default Left (A4, Portrait)", "Default Right (A4, Portrait)"}));
    // Legal landscape "Default Left": index 12 + 8 + 2, its wide margin on the left where A4 and Letter have
    // it on the right, portrait sizes swapped.
    const CPageTemplate& legalLeft = presets.GetList()[22];
    EXPECT_EQ(legalLeft.GetCaption(), "Default Left (Legal, Landscape)");
    // An inch is 9144 units, so the width is 14 in., the left margin 1.5 in. and the right one
    // 0.75 in.
    EXPECT_EQ(legalLeft.width, 128016);
    EXPECT_EQ(legalLeft.leftMargin, 13716);
    EXPECT_EQ(legalLeft.rightMargin, 6858);
    EXPECT_EQ(presets.GetList()[2].rightMargin, 13716); // Default Left (A4, Portrait)
    EXPECT_EQ(legalLeft.sideValue, 5);
}

TEST_F(PresetsFixture, ACustomPresetShowsItsSizeInInchesOrMillimetres) {
    IPropertiesOwner settings;
    settings.CreatePreferenceSet(false);
    settings.AddInt(CPageTemplate::kSettingMetricUnits, false, 0);
    CPageTemplate custom;
    custom.name = "Mine";
    custom.width = 77724;
    custom.height = 100584;
    custom.paperKind = CPageTemplate::kPaperCustom;
    custom.orientation = CPageTemplate::kPortrait;
    EXPECT_EQ(custom.GetCaption(&settings), "Mine (8.5 x 11.0 in., Portrait)");
    settings.SetPreferenceInt(CPageTemplate::kSettingMetricUnits, 1);
    // A millimetre is 360 units, so the lengths are 215.9 and 279.4 mm; the caption drops the
    // fraction instead of rounding 215.9 up to 216.
    EXPECT_EQ(custom.GetCaption(&settings), "Mine (215 x 279 mm, Portrait)");
}

TEST_F(PresetsFixture, AVersion7FileIsReadInBothFormsAndRewrittenAsVersion8) {
    // The second pass overwrites the file saved by the first and loads into the same presets, so
    // finding two entries again also shows that the list was replaced.
    for (bool kindByte : {true, false}) {
        SCOPED_TRACE(kindByte);
        Bytes bytes = Header("VER 007", kindByte, 2);
        AppendRecord(bytes, false, "Old one", 80000, 90000);
        AppendRecord(bytes, false, "Old two", 70000, 60000);
        WriteFile(path, bytes);

        ASSERT_EQ(presets.Load(path), CPagePresets::ELoadResult::Read);
        ASSERT_EQ(presets.GetList().size(), 2u);
        const CPageTemplate& first = presets.GetList()[0];
        EXPECT_EQ(first.name, "Old one");
        EXPECT_EQ(first.width, 80000);
        EXPECT_EQ(first.topAdjustment, 100);
        EXPECT_EQ(first.bottomAdjustment, 101);
        EXPECT_EQ(first.leftAdjustment, 0);
        EXPECT_EQ(first.rightAdjustment, 0);
        EXPECT_EQ(presets.GetList()[1].name, "Old two");

        std::string message;
        ASSERT_TRUE(presets.Save(path, message));
        const Bytes written = ReadFile(path);
        const Bytes start = {0x03, 0x00, 0x07, 'V', 'E', 'R', ' ', '0', '0', '8', 0x02};
        // Stops the test on a shorter file, because the range built from begin() below would run
        // past its end.
        ASSERT_GE(written.size(), start.size());
        EXPECT_EQ(Bytes(written.begin(), written.begin() + std::ptrdiff_t(start.size())), start);
        Bytes expected = Header("VER 008", true, 2);
        AppendRecord(expected, true, "Old one", 80000, 90000);
        AppendRecord(expected, true, "Old two", 70000, 60000);
        // The older file had no left and right adjustments: they are written as 0.
        for (size_t record : {0u, 1u}) {
            // The header takes 11 bytes and a record 53: 24 for lengths, 2 for paper and
            // orientation, 3 for kind byte and name length, 7 for the name, 1 for the layout byte
            // and 16 for adjustments. The first record ends at 64, so bytes 56 to 63 are zeroed;
            // the second ends at 117. Names of another length would shift these offsets.
            const size_t end = 11 + (record + 1) * (24 + 2 + 3 + 7 + 1 + 16);
            std::fill(expected.begin() + std::ptrdiff_t(end - 8), expected.begin() + std::ptrdiff_t(end), 0);
        }
        EXPECT_EQ(written, expected);

        CPagePresets again;
        EXPECT_EQ(again.Load(path), CPagePresets::ELoadResult::Read);
        EXPECT_EQ(again.GetList(), presets.GetList());
    }
}

TEST_F(PresetsFixture, DamagedFilesKeepWhatWasReadOrFallBackToTheBuiltIns) {
    Bytes two = Header("VER 008", true, 2);
    AppendRecord(two, true, "Kept", 80000, 90000);
    AppendRecord(two, true, "Cut", 70000, 60000);
    struct Case {
        const char* what;
        Bytes bytes;
        CPagePresets::ELoadResult result;
        std::vector<std::string> names; // empty: the 24 built-ins
    };
    Bytes countBeyond = Header("VER 008", true, 200);
    AppendRecord(countBeyond, true, "Only", 80000, 90000);
    Bytes longName = Header("VER 008", true, 1);
    AppendRecord(longName, true, "Name", 80000, 90000);
    // Offsets 38 and 39 hold the name's length, which becomes 65535. Not even the first record can
    // be completed, so the built-ins are listed although the result is Damaged.
    longName[11 + 24 + 2 + 1] = 0xFF; // the name's length runs far past the end
    longName[11 + 24 + 2 + 2] = 0xFF;
    // Trouble in the version gives BuiltIns; trouble after an accepted version gives Damaged.
    // Cutting five bytes leaves the second record short within its last adjustments, so only the
    // first is kept.
    const std::vector<Case> cases = {
        {"ends inside the second record",
         Bytes(two.begin(), two.end() - 5),
         CPagePresets::ELoadResult::Damaged,
         {"Kept"}},
        {"count beyond the records", countBeyond, CPagePresets::ELoadResult::Damaged, {"Only"}},
        {"name longer than the file", longName, CPagePresets::ELoadResult::Damaged, {}},
        {"unknown version", Header("VER 009", true, 0), CPagePresets::ELoadResult::BuiltIns, {}},
        {"empty file", {}, CPagePresets::ELoadResult::BuiltIns, {}},
        {"ends inside the version",
         Bytes(two.begin(), two.begin() + 5),
         CPagePresets::ELoadResult::BuiltIns,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(path, c.bytes);
        EXPECT_EQ(presets.Load(path), c.result);
        if (c.names.empty()) {
            EXPECT_EQ(presets.GetList().size(), 24u);
            continue;
        }
        std::vector<std::string> names;
        for (const CPageTemplate& p : presets.GetList())
            names.push_back(p.name);
        EXPECT_EQ(names, c.names);
    }
}

TEST_F(PresetsFixture, AddStopsAt255AndRemoveTakesEveryEqualPreset) {
    presets.BuiltIns();
    // A copy, so changing it leaves entry 1 of the list as it was.
    CPageTemplate twin = presets.GetList()[1];
    twin.sideValue = 0; // the layout byte does not count
    presets.Add(twin);
    EXPECT_EQ(presets.Find(twin.GetCaption(), nullptr), 1);
    // Entry 1 and the twin at the end both go, leaving 25 - 2 = 23. The argument is itself an
    // element of the list being shortened.
    EXPECT_EQ(presets.RemoveEqual(presets.GetList()[1]), 2);
    EXPECT_EQ(presets.GetList().size(), 23u);
    EXPECT_EQ(presets.Find("Default Centered (A4, Portrait)", nullptr), -1);

    // Fills the list from 23 to 255, the largest number the file's one-byte count can hold. The
    // assertion also ends the loop if Add refuses early, since the size would then stop growing.
    while (presets.GetList().size() < CPagePresets::kMaxPresets)
        ASSERT_TRUE(presets.Add(twin));
    EXPECT_FALSE(presets.Add(twin));
    EXPECT_EQ(presets.GetList().size(), 255u);
}

TEST_F(PresetsFixture, AFailedSaveIsReportedWithThePath) {
    presets.BuiltIns();
    // A regular file stands where the folder should be.
    std::ofstream(home.Root() / "file") << "x";
    // No folder can be created beneath a regular file, so this save fails whatever rights the user
    // has.
    const std::filesystem::path blocked = home.Root() / "file" / "pages.qlp";
    std::string message;
    EXPECT_FALSE(presets.Save(blocked, message));
    EXPECT_NE(message.find("could not be saved"), std::string::npos);
    EXPECT_NE(message.find(blocked.string()), std::string::npos);
}

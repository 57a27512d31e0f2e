// The peer reader (MuseScore 3) opens what the writer exports. Every export of the other tests also goes
// through it when it is installed; these tests add the rendered page and the truncated file.

#include "tests/exchange/musicxml/MusicXmlTestSupport.h"

using namespace musicxml_test;

namespace {

constexpr int32_t kA4 = 3, kB4 = 4, kC5 = 5, kD5 = 6, kE5 = 7;
constexpr int32_t kBassC3 = 3;

class MusicXmlPeerReaderTest : public CMusicXmlFixture {
protected:
    void SetUp() override {
        if (!HasPeerReader())
            GTEST_SKIP()
                << "mscore3 (Debian package musescore3) is not installed: the peer-reader checks are skipped";
    }
    // The two-staff fixture: two voices on the upper staff, a whole note on the lower one.
    void BuildTwoStaves() {
        BuildPart(2, 2);
        document.Grid()->GetStaff(1)->SetGroupFlags(0x100);
        document.Grid()->GetStaff(0)->SetNameText("Piano");
        Measure(0, 1)->GetStartClef()->SetKind(CClefChunk::KindBass);
        CVerticalEventChunk* beat1 = AddEvent(Measure(0, 0), 1000);
        CVerticalEventChunk* beat3 = AddEvent(Measure(0, 0), 17000);
        AddChord(beat1, 0, CDurationChunk::kQuarter, {kC5});
        AddChord(beat1, 1, CDurationChunk::kHalf, {kA4});
        AddChord(AddEvent(Measure(0, 0), 9000), 0, CDurationChunk::kQuarter, {kD5});
        AddChord(beat3, 0, CDurationChunk::kHalf, {kE5});
        AddChord(beat3, 1, CDurationChunk::kHalf, {kB4});
        AddChord(AddEvent(Measure(0, 1), 1000), 0, CDurationChunk::kWhole, {kBassC3});
        AddChord(AddEvent(Measure(1, 0), 1000), 0, CDurationChunk::kWhole, {kC5, kE5});
        AddRest(AddEvent(Measure(1, 1), 1000), 0, CDurationChunk::kWhole);
    }
};

TEST_F(MusicXmlPeerReaderTest, FirstPageIsRenderedForALook) {
    BuildTwoStaves();
    ASSERT_NE(Export(), nullptr) << message;
    const std::filesystem::path png = std::filesystem::path(QUILLORA_BUILD_DIR) / "two-staves.png";
    std::filesystem::remove(std::filesystem::path(QUILLORA_BUILD_DIR) / "two-staves-1.png");
    EXPECT_EQ(ConvertWithPeerReader(lastFile, png, folder.Path()), "");
    const std::filesystem::path page = std::filesystem::path(QUILLORA_BUILD_DIR) / "two-staves-1.png";
    ASSERT_TRUE(std::filesystem::exists(page));
    std::cout << "first page as the peer reader renders it: " << page.string() << std::endl;
}

TEST_F(MusicXmlPeerReaderTest, TruncatedFileIsCaught) {
    BuildTwoStaves();
    ASSERT_NE(Export(), nullptr) << message;
    const std::string text = ReadFile(lastFile);
    const std::filesystem::path cut = folder.Path() / "cut.xml";
    std::ofstream(cut, std::ios::binary) << text.substr(0, text.size() * 2 / 3);
    EXPECT_NE(ConvertWithPeerReader(cut, folder.Path() / "cut.mscz", folder.Path()), "");
}

} // namespace

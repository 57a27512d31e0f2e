// The stave-start parser on drawn systems: the time signature a column's system agrees on, filed for every
// stave of the system, and a time change after a barline.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "recognition/engine/RecogPageResult.h"
#include "recognition/engine/SymbolPass.h"
#include "recognition/stavestart/LocMgrTimeSign.h"
#include "recognition/symbols/LocPageHub.h"
#include "tests/recognition/stavestart/TimeGlyphPage.h"
#include "tests/recognition/symbols/ThreeStavePage.h"

namespace {

// One system of `staves` five-line staves (spacing 20, 150 pixels apart, from x 100 to 1400) on a 300-dpi
// page, with the recogniser's stave table, a page result holding the system and the pass's column block, in
// which every stave has a clef-sized box 0 at x 150 .. 180 and no key.
struct CSystemPage {
    static constexpr int kFirstTop = 150;
    static constexpr int kStaveStep = 150;

    explicit CSystemPage(int staves) : count(staves), recognizer(notifier) {
        ink.width = 1500;
        ink.height = kFirstTop + kStaveStep * staves + 100;
        ink.ink.assign(size_t(ink.width) * size_t(ink.height), 0);
        for (int n = 0; n < staves; ++n)
            for (int k = 0; k < 5; ++k)
                Ink(ink, 100, Top(n) + 20 * k - 1, 1401, Top(n) + 20 * k + 2);
    }
    static int Top(int n) { return kFirstTop + kStaveStep * n; }
    // Stamps a glyph of the fixture centred on x with its baseline on row y.
    void Stamp(const std::string& name, int x, int y) {
        const TTimeGlyph& glyph = TimeGlyphs().at(name);
        for (int r = 0; r < glyph.height; ++r)
            for (int c = 0; c < glyph.width; ++c)
                if (glyph.rows[size_t(r)][size_t(c)] == '#')
                    Ink(ink, x - glyph.width / 2 + c, y - glyph.baseline + r, x - glyph.width / 2 + c + 1,
                        y - glyph.baseline + r + 1);
    }
    void StampTime(int n, int numerator, int denominator, int x) {
        Stamp(std::to_string(numerator), x, Top(n) + 40);
        Stamp(std::to_string(denominator), x, Top(n) + 80);
    }
    // Builds the run-length page, the stave table, the page result's system and the column block.
    void Build() {
        recognizer.SetResolution(11811, 11811);
        recognizer.SetPageSize(ink.width, ink.height);
        const std::vector<uint8_t> bits = PackBottomUp(ink, true);
        ASSERT_EQ(recognizer.PrepareRunLengthPage(bits.data()), count);
        TStaveTable table = *recognizer.GetStaveTable();
        for (int n = 0; n + 1 < count; ++n)
            table.staves[size_t(n)].systemWord |= StaveSystem::NextInSystem;
        page.result->BuildMeasures(table);
        ASSERT_EQ(page.result->GetSystemCount(), 1);
        buffers.AllocateMainBlock(2);
        buffers.AllocateScratch(ink.width, ink.height);
        for (int n = 0; n < count; ++n) {
            int16_t* record = buffers.StartRecord(0, n);
            const int16_t box[4] = {150, int16_t(Top(n)), 180, int16_t(Top(n) + 80)};
            std::copy_n(box, 4, record);
            std::copy_n(box, 4, record + 4);
        }
        recognizer.GetHub().SetPageResult(page.result.get());
    }
    CLocMgrTimeSign& Times() { return recognizer.GetHub().GetTimeSignManager(); }
    const TStave& Stave(int n) const { return recognizer.GetStaveTable()->staves[size_t(n)]; }
    // Box i of stave n's record in column c.
    TShortRect RecordBox(int c, int n, int i) {
        const int16_t* record = buffers.StartRecord(c, n);
        TShortRect box;
        box.Set(record[4 * i], record[4 * i + 1], record[4 * i + 2], record[4 * i + 3]);
        return box;
    }

    int count;
    TInkPage ink;
    // A page result with no system yet (Build makes the one system).
    struct TResult {
        TResult() {
            score.SetDocument(&document);
            result = std::make_unique<CRecogPageResult>(&score, 0);
            result->CreatePart();
            CPageTemplate pageTemplate;
            pageTemplate.SetSizeFromPixels(1500, 1200, 300);
            result->StartPage(nullptr, 1, pageTemplate, 300);
        }
        CCounterDocument document;
        CScore score;
        std::unique_ptr<CRecogPageResult> result;
    } page;
    CRecordingNotifier notifier;
    CPageRecognizer recognizer;
    TSymbolPassBuffers buffers;
};

} // namespace

TEST(StaveStartParser, OneSignatureOnFourStavesIsFiledForAllOfThem) {
    CSystemPage system(4);
    system.StampTime(1, 3, 4, 220);
    system.Build();
    system.recognizer.DecideSystemTimeSignatures(system.buffers, 0, *system.page.result);
    ASSERT_EQ(system.Times().GetCount(), 1);
    const CLocMgrTimeSign::TTimeSignData& item = system.Times().GetTimeSign(0);
    EXPECT_EQ(item.numerator, 3);
    EXPECT_EQ(item.denominator, 4);
    ASSERT_EQ(item.boxes.size(), 4u);
    const TShortRect found = system.RecordBox(0, 1, 8);
    EXPECT_EQ(system.buffers.TimeWord(0, 1), 0x304);
    for (int n = 0; n < 4; ++n) {
        // Every stave takes the found box's left and right edges, keeping its own rows.
        const TShortRect box = system.RecordBox(0, n, 8);
        EXPECT_EQ(box.left, found.left) << n;
        EXPECT_EQ(box.right, found.right) << n;
        EXPECT_EQ(box.top, CSystemPage::Top(n)) << n;
        EXPECT_EQ(item.boxes[size_t(n)].rect.left, found.left) << n;
    }
}

TEST(StaveStartParser, OneSignatureOnFiveStavesIsNotFiled) {
    CSystemPage system(5);
    system.StampTime(1, 3, 4, 220);
    system.Build();
    system.recognizer.DecideSystemTimeSignatures(system.buffers, 0, *system.page.result);
    EXPECT_EQ(system.Times().GetCount(), 0);
    // Box 8 marks the end of the stave start: minus the clef box's right edge where there is no key.
    for (int n = 0; n < 5; ++n) {
        EXPECT_EQ(system.RecordBox(0, n, 8).left, -180) << n;
        EXPECT_EQ(system.RecordBox(0, n, 8).right, -180) << n;
    }
}

TEST(StaveStartParser, TheMajorityReadingIsFiledForEveryStave) {
    CSystemPage system(3);
    system.StampTime(0, 3, 4, 220);
    system.StampTime(1, 3, 4, 220);
    system.StampTime(2, 8, 4, 220);
    system.Build();
    system.recognizer.DecideSystemTimeSignatures(system.buffers, 0, *system.page.result);
    ASSERT_EQ(system.Times().GetCount(), 1);
    EXPECT_EQ(system.Times().GetTimeSign(0).numerator, 3);
    EXPECT_EQ(system.Times().GetTimeSign(0).denominator, 4);
    EXPECT_EQ(system.Times().GetTimeSign(0).boxes.size(), 3u);
}

TEST(StaveStartParser, CommonTimeNeedsHalfTheStaves) {
    for (const int signs : {1, 2}) {
        CSystemPage system(3);
        for (int n = 0; n < signs; ++n)
            system.Stamp("common", 220, CSystemPage::Top(n) + 60);
        system.Build();
        system.recognizer.DecideSystemTimeSignatures(system.buffers, 0, *system.page.result);
        if (signs == 1) {
            EXPECT_EQ(system.Times().GetCount(), 0);
            continue;
        }
        ASSERT_EQ(system.Times().GetCount(), 1);
        EXPECT_EQ(system.Times().GetTimeSign(0).numerator, 0);
        EXPECT_EQ(system.Times().GetTimeSign(0).denominator, 4);
        EXPECT_EQ(system.Times().GetTimeSign(0).boxes.size(), 3u);
        // The stave without the sign fails the verification but is filed with the system's decision.
        EXPECT_EQ(system.buffers.TimeWord(0, 2), 0);
        EXPECT_EQ(system.buffers.TimeWord(0, 0), 4);
    }
}

TEST(StaveStartParser, ATimeChangeAfterABarline) {
    CSystemPage system(1);
    Ink(system.ink, 600, CSystemPage::Top(0), 603, CSystemPage::Top(0) + 81);
    system.StampTime(0, 6, 8, 650);
    system.Build();
    int16_t* record = system.buffers.StartRecord(1, 0);
    const int16_t strip[4] = {600, int16_t(CSystemPage::Top(0)), 604, int16_t(CSystemPage::Top(0) + 80)};
    std::copy_n(strip, 4, record);
    EXPECT_TRUE(system.recognizer.ParseBarlineChange(system.buffers, 0, system.Stave(0), 603, 1));
    EXPECT_EQ(system.buffers.TimeWord(1, 0), 0x608);
    EXPECT_EQ(system.buffers.KeyWord(1, 0), 0);
    EXPECT_GT(system.RecordBox(1, 0, 8).left, 603);
    EXPECT_EQ(CPageRecognizer::GetStaveStartEnd(system.buffers, 1, 0), system.RecordBox(1, 0, 8).right);
    // Nothing after the next barline: no change, and box 8 is the barline's.
    EXPECT_FALSE(system.recognizer.ParseBarlineChange(system.buffers, 0, system.Stave(0), 1000, 1));
    EXPECT_EQ(system.buffers.TimeWord(1, 0), 0);
    EXPECT_EQ(system.RecordBox(1, 0, 8).left, 1000);
}

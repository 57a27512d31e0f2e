// The ossia pass of the page driver: the walk over every measure of every stave, the stave tables that
// follow their staves when ossia entries go in front of them, the page result numbered as the table, a full
// table, a pass without its buffer, and setting 529 through the whole page driver.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "image/PageImage.h"
#include "recognition/engine/PageRecognizer.h"
#include "recognition/engine/RecogJob.h"
#include "recognition/engine/RecogPageResult.h"
#include "recognition/symbols/LocMgrBarline.h"
#include "score/layout/PageTemplate.h"
#include "score/model/DocumentContext.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/Staff.h"
#include "score/structure/SystemManager.h"
#include "tests/recognition/engine/HandDrawnPages.h"
#include "tests/recognition/engine/RecordingNotifier.h"
#include "tools/stavepages/StavePageGenerator.h"

namespace {

int32_t PelsPerMetre(int dpi) {
    return int32_t(std::lround(dpi / 0.0254));
}

class CCounterDocument : public CDocumentContext {
public:
    ObjectIdCounter* GetIdCounter() override { return &counter; }
    ObjectIdCounter counter{0};
};

int OssiaStaffCount(const CRecogPageResult& result) {
    int count = 0;
    for (const CStaff* staff : result.GetPart()->GetSystemManager()->GetStaves())
        count += staff->GetOssiaKind() != 0 ? 1 : 0;
    return count;
}

// A 300-dpi page drawn by hand: level five-line staves from left to right with barlines at bars (the last
// one closing the stave), their stave table, barline tables and barline items filed as the driver files
// them, and the page result built from the table; ossia lines drawn above them before Prepare.
struct COssiaPassPage {
    COssiaPassPage(int width, int height, int spacing, std::vector<int> barlines)
        : spacing(spacing), bars(std::move(barlines)) {
        ink.width = width;
        ink.height = height;
        ink.ink.assign(size_t(width) * size_t(height), 0);
        score.SetDocument(&document);
        result = std::make_unique<CRecogPageResult>(&score, 0);
        result->CreatePart();
    }
    // A stave with its top line at row top; it joins the previous stave's system unless newSystem is set.
    void AddStave(int top, bool newSystem) {
        const bool joins = table.staveCount > 0 && !newSystem;
        TStave stave = LevelStave(bars.front(), bars.back() + 3, top, spacing);
        if (joins) {
            table.staves[size_t(table.staveCount - 1)].systemWord |= StaveSystem::NextInSystem;
            stave.systemWord |= StaveSystem::PrevInSystem;
        }
        table.staves[size_t(table.staveCount++)] = stave;
        for (int i = 0; i < 5; ++i)
            Ink(ink, stave.leftEnd, top + spacing * i, stave.rightEnd, top + spacing * i + 2);
        for (int x : bars)
            Ink(ink, x, top, x + 3, top + 4 * spacing + 2);
    }
    // Five lines gap rows apart, the first at row top, from x0 to x1.
    void AddOssia(int top, int x0, int x1, int gap) {
        for (int i = 0; i < 5; ++i)
            Ink(ink, x0, top + gap * i, x1, top + gap * i + 2);
    }
    void Prepare() {
        const std::vector<uint8_t> bits = PackBottomUp(ink, true);
        recognizer.SetResolution(PelsPerMetre(300), PelsPerMetre(300));
        ASSERT_TRUE(recognizer.SetPageSize(ink.width, ink.height));
        recognizer.PrepareRunLengthPage(bits.data());
        ASSERT_NE(recognizer.GetStaveTable(), nullptr);
        *recognizer.GetStaveTable() = table;
        CPageTemplate pageTemplate;
        pageTemplate.SetSizeFromPixels(ink.width, ink.height, 300);
        result->StartPage(nullptr, 1, pageTemplate, 300);
        result->BuildMeasures(table);
        CLocMgrBarline& items = recognizer.GetBarlineManager();
        items.RemoveAll();
        for (int j = 0; j < table.staveCount; ++j) {
            const TStave& stave = table.staves[size_t(j)];
            const int top = stave.FirstSection().y[0], bottom = stave.FirstSection().y[4] + 2;
            TBarlineTable& row = (*recognizer.GetBarLines())[size_t(j)];
            TBarlineTable& pieces = (*recognizer.GetSpaceBarLines())[size_t(j)];
            row.Clear();
            pieces.Clear();
            for (int x : bars) {
                row.Append(
                    TBarline{int16_t(x), int16_t(top), int16_t(x + 3), int16_t(bottom), BarlineKind::Thin});
                items.AddBarline(j, TShortRect{int16_t(x), int16_t(top), int16_t(x + 3), int16_t(bottom)}, 1,
                                 1);
            }
            // A piece in the gap above, which tells the staves' tables apart.
            pieces.Append(TBarline{int16_t(j), int16_t(top - 10), int16_t(j + 3), int16_t(top), 1});
            // A measure barline of the system, filed on its first stave relative to it.
            if ((stave.systemWord & StaveSystem::PrevInSystem) == 0)
                items.AddBarline(
                    j, TShortRect{int16_t(bars[1] - bars[0]), 0, int16_t(bars[1] - bars[0] + 3), 90}, 0, 1);
        }
    }

    int spacing;
    std::vector<int> bars;
    TInkPage ink;
    TStaveTable table;
    CCounterDocument document;
    CScore score;
    std::unique_ptr<CRecogPageResult> result;
    CRecordingNotifier notifier;
    CPageRecognizer recognizer{notifier};
};

// The page result's staves carry their table index as number and the table's ossia flag.
void ExpectResultFollowsTable(const CRecogPageResult& result, const TStaveTable& table) {
    for (int n = 0; n < table.staveCount; ++n) {
        SCOPED_TRACE(n);
        const TRecogStave* stave = result.GetStaveByNumber(n);
        ASSERT_NE(stave, nullptr);
        EXPECT_EQ(stave->staveNumber, n);
        EXPECT_EQ(stave->ossia != 0, table.staves[size_t(n)].ossiaWord != 0);
        EXPECT_EQ(stave->top, table.staves[size_t(n)].FirstSection().y[0]);
    }
    EXPECT_EQ(result.GetStaveByNumber(table.staveCount), nullptr);
}

} // namespace

TEST(OssiaPass, OssiasEnterInFrontOfTheirStavesAndTheStaveTablesFollow) {
    // A system of two staves and one of a single stave; the second stave has ossias over its second and
    // fourth measures, the third stave one over its third.
    COssiaPassPage page(2550, 1600, 20, {100, 700, 1300, 1900, 2397});
    page.AddStave(300, false);
    page.AddStave(700, false);
    page.AddStave(1200, true);
    page.AddOssia(580, 720, 1280, 12);
    page.AddOssia(580, 1920, 2380, 12);
    page.AddOssia(1080, 1320, 1880, 12);
    page.Prepare();
    const TBarlineTables bars = *page.recognizer.GetBarLines();
    const TBarlineTables pieces = *page.recognizer.GetSpaceBarLines();
    std::vector<int> itemStaves;
    const CLocMgrBarline& items = page.recognizer.GetBarlineManager();
    for (int i = 0; i < items.GetCount(); ++i)
        itemStaves.push_back(items.GetBarline(i).stave);

    EXPECT_EQ(page.recognizer.FindOssias(*page.result), 0);

    // Table: stave 0, two ossias, stave 1, an ossia, stave 2.
    const TStaveTable& table = *page.recognizer.GetStaveTable();
    ASSERT_EQ(table.staveCount, 6);
    const int from[] = {0, -1, -1, 1, -1, 2}; // each entry's stave before the pass, -1 for an ossia
    const int split[] = {0, 4, 8 | 4, 8, 4, 8};
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        const TStave& entry = table.staves[size_t(k)];
        EXPECT_EQ(entry.ossiaWord != 0, from[k] < 0);
        EXPECT_EQ(entry.splitWord, split[k]);
        const int original = *std::find_if(from + k, from + 6, [](int f) { return f >= 0; });
        EXPECT_EQ(entry.systemWord, page.table.staves[size_t(original)].systemWord);
        // Barline tables: the stave's own, or empty ones for an ossia.
        const TBarlineTable& row = (*page.recognizer.GetBarLines())[size_t(k)];
        const TBarlineTable& piece = (*page.recognizer.GetSpaceBarLines())[size_t(k)];
        if (from[k] < 0) {
            EXPECT_EQ(row.Count(), 0);
            EXPECT_EQ(piece.Count(), 0);
            EXPECT_EQ(entry.spacing, 12);
            EXPECT_EQ(entry.FirstSection().y[4] - entry.FirstSection().y[0], 48);
        } else {
            EXPECT_EQ(entry.FirstSection().y[0], page.table.staves[size_t(from[k])].FirstSection().y[0]);
            EXPECT_EQ(row.Count(), bars[size_t(from[k])].Count());
            EXPECT_EQ(row[1].top, bars[size_t(from[k])][1].top);
            ASSERT_EQ(piece.Count(), 1);
            EXPECT_EQ(piece[1].left, pieces[size_t(from[k])][1].left);
        }
    }
    // The ossias' extents lie over their measures, left to right in front of their stave.
    EXPECT_TRUE(table.staves[1].leftEnd >= 700 && table.staves[1].rightEnd <= 1300);
    EXPECT_TRUE(table.staves[2].leftEnd >= 1900 && table.staves[2].rightEnd <= 2400);
    EXPECT_TRUE(table.staves[4].leftEnd >= 1300 && table.staves[4].rightEnd <= 1900);
    for (int k = 6; k < TStaveTable::kCapacity; ++k)
        EXPECT_EQ((*page.recognizer.GetBarLines())[size_t(k)].Count(), 0);

    // The barline items went with their staves: 0 stays, 1 is now 3 and 2 is 5.
    const int moved[] = {0, 3, 5};
    ASSERT_EQ(items.GetCount(), int(itemStaves.size()));
    for (int i = 0; i < items.GetCount(); ++i)
        EXPECT_EQ(items.GetBarline(i).stave, moved[itemStaves[size_t(i)]]);

    // The page result numbers its staves as the table, with an ossia staff for each ossia entry.
    ExpectResultFollowsTable(*page.result, table);
    EXPECT_EQ(OssiaStaffCount(*page.result), 3);
    EXPECT_EQ(page.notifier.messages.size(), 0u);

    // The symbol pass sizes its columns by a system's first stave that is no ossia: the second system's
    // stave, behind its ossia, has the most barlines once the first system has lost one.
    (*page.recognizer.GetBarLines())[0].Remove(4);
    (*page.recognizer.GetBarLines())[3].Remove(4);
    EXPECT_EQ(page.recognizer.GetLargestBarlineCount(*page.result), 5);
}

// The band searched above a measure reaches three stave heights (240 rows) above the stave's top line, but
// stays a quarter stave height below the stave above in the system: an ossia printed high above its stave is
// found whole, and the lines of the stave above are never taken for one.
TEST(OssiaPass, TheBandReachesHighAboveTheStaveButNotIntoTheStaveAbove) {
    struct Case {
        const char* name;
        std::vector<int> staves; // top lines, one system
        int ossiaTop;            // over the last stave's second measure, lines 13 rows apart; 0 for none
        int ossiaEntries;
    };
    const Case cases[] = {
        {"two stave heights and a half above a lone stave", {700}, 500, 1},
        {"just below the stave above", {300, 600}, 410, 1},
        {"no ossia, the whole stave above within three stave heights", {300, 540}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        COssiaPassPage page(2550, 1200, 20, {100, 700, 1300, 1900, 2397});
        for (int top : c.staves)
            page.AddStave(top, false);
        if (c.ossiaTop > 0)
            page.AddOssia(c.ossiaTop, 720, 1280, 13);
        page.Prepare();
        EXPECT_EQ(page.recognizer.FindOssias(*page.result), 0);
        const TStaveTable& table = *page.recognizer.GetStaveTable();
        ASSERT_EQ(table.staveCount, int(c.staves.size()) + c.ossiaEntries);
        for (int k = 0; k < table.staveCount; ++k) {
            const TStave& entry = table.staves[size_t(k)];
            if (entry.ossiaWord == 0)
                continue;
            // The ossia's own five lines, all of them.
            EXPECT_EQ(entry.FirstSection().y[0], c.ossiaTop);
            EXPECT_EQ(entry.FirstSection().y[4], c.ossiaTop + 4 * 13);
            EXPECT_EQ(entry.spacing, 13);
        }
    }
}

TEST(OssiaPass, WithoutItsBufferThePassSaysSoOnceAndFindsNothing) {
    COssiaPassPage page(2550, 1200, 20, {100, 700, 1300, 1900, 2397});
    page.AddStave(300, false);
    page.AddStave(700, false);
    page.AddOssia(580, 720, 1280, 12);
    page.Prepare();
    page.recognizer.SetOssiaPassMemoryLimit(0);

    EXPECT_EQ(page.recognizer.FindOssias(*page.result), 0);
    ASSERT_EQ(page.notifier.messages.size(), 1u);
    const TRecogMessage& message = page.notifier.messages[0];
    EXPECT_EQ(message.textId, RecogString::OssiasNoMemory);
    EXPECT_EQ(message.captionId, RecogString::Error);
    EXPECT_EQ(message.icon, ERecogIcon::Error);
    EXPECT_EQ(GetRecogMessageText(message), "FindOssias: Not enough memory.");
    EXPECT_EQ(GetRecogMessageCaption(message), "ERROR");
    const TStaveTable& table = *page.recognizer.GetStaveTable();
    EXPECT_EQ(table.staveCount, 2);
    EXPECT_EQ(table.staves[1].ossiaWord, 0);
    ExpectResultFollowsTable(*page.result, table);
    EXPECT_EQ(OssiaStaffCount(*page.result), 0);
}

TEST(OssiaPass, AFullTableTakesNoMoreOssias) {
    // One-stave systems 90 rows apart; each stave's second measure is searched.
    struct Case {
        int staves;
        int count;
    };
    for (const Case c : {Case{35, 36}, Case{36, 36}}) {
        SCOPED_TRACE(c.staves);
        COssiaPassPage page(1200, 3400, 8, {100, 600, 1097});
        for (int n = 0; n < c.staves; ++n) {
            page.AddStave(80 + 90 * n, true);
            // Ossias over stave 3 and stave 20 (and over the last, which has no place at all).
            if (n == 3 || n == 20 || n == c.staves - 1)
                page.AddOssia(80 + 90 * n - 40, 620, 1080, 6);
        }
        page.Prepare();
        EXPECT_EQ(page.recognizer.FindOssias(*page.result), 0);
        const TStaveTable& table = *page.recognizer.GetStaveTable();
        ASSERT_EQ(table.staveCount, c.count);
        int ossias = 0;
        for (int k = 0; k < table.staveCount; ++k)
            ossias += table.staves[size_t(k)].ossiaWord != 0 ? 1 : 0;
        EXPECT_EQ(ossias, c.count - c.staves);
        if (c.staves == 35) {
            // The first ossia found took the last place.
            EXPECT_NE(table.staves[3].ossiaWord, 0);
            EXPECT_EQ(table.staves[4].FirstSection().y[0], 80 + 90 * 3);
            EXPECT_EQ((*page.recognizer.GetBarLines())[3].Count(), 0);
            EXPECT_EQ((*page.recognizer.GetBarLines())[35].Count(), 3);
        }
        ExpectResultFollowsTable(*page.result, table);
    }
}

namespace {

// A generated page of two staves with an ossia drawn over the first stave's last measure, run through the
// whole page driver.
struct CDrivenOssiaPage {
    CDrivenOssiaPage() {
        score.SetDocument(&document);
        result = std::make_unique<CRecogPageResult>(&score, 0);
        result->CreatePart();
        TInkPage ink = DrawStavePage(MakeStavePage(2550, 3300, 300, 2, 20, 3));
        for (int i = 0; i < 5; ++i)
            Ink(ink, 1830, 300 + 12 * i, 2310, 302 + 12 * i);
        const std::vector<uint8_t> bits = PackBottomUp(ink, true);
        image.reset(NewBilevelImage(ink.height, ink.width));
        std::memcpy(image->bits, bits.data(),
                    std::min(bits.size(), size_t(image->bytesPerRow) * size_t(ink.height)));
        SetXPelsPerMeter(image.get(), PelsPerMetre(300));
        SetYPelsPerMeter(image.get(), PelsPerMetre(300));
    }
    int Drive(int ossias) {
        TRecogJob job;
        job.pageImage = image.get();
        job.page = 1;
        job.options.ossias = ossias;
        return recognizer.RecognizePage(job, nullptr, *result);
    }

    CCounterDocument document;
    CScore score;
    std::unique_ptr<CRecogPageResult> result;
    std::unique_ptr<PageImage, void (*)(PageImage*)> image{nullptr, FreeImage};
    CRecordingNotifier notifier;
    CPageRecognizer recognizer{notifier};
};

} // namespace

TEST(OssiaPass, Setting529DecidesWhetherThePageIsSearched) {
    struct Case {
        int ossias;
        size_t limit;
        int ossiaStaves;
        int messages;
    };
    for (const Case c : {Case{0, SIZE_MAX, 0, 0}, Case{1, SIZE_MAX, 1, 0}, Case{1, 0, 0, 1}}) {
        SCOPED_TRACE(::testing::Message() << c.ossias << " " << c.limit);
        CDrivenOssiaPage page;
        page.recognizer.SetOssiaPassMemoryLimit(c.limit);
        // The symbol pass runs over the ossia stave like any other.
        EXPECT_EQ(page.Drive(c.ossias), 1);
        EXPECT_EQ(OssiaStaffCount(*page.result), c.ossiaStaves);
        EXPECT_EQ(page.notifier.Count(RecogString::OssiasNoMemory), c.messages);
    }
}

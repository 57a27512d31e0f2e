// Measure barlines: the barline manager's sorted items, the measure table built from a stave's barlines
// (opening barline, kinds of double and repeat barlines, closing barline, a barline added at the stave's
// start) and the page driver filing them for every system of a drawn page.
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
#include "score/model/BarlineChunk.h"
#include "score/model/DocumentContext.h"
#include "score/structure/Score.h"
#include "tests/recognition/engine/RecordingNotifier.h"
#include "tests/recognition/engine/SymbolPassRecorder.h"
#include "tools/stavepages/StavePageGenerator.h"

namespace {

int32_t PelsPerMetre(int dpi) {
    return int32_t(std::lround(dpi / 0.0254));
}

void Ink(TInkPage& page, int x0, int y0, int x1, int y1) {
    for (int y = std::max(0, y0); y < std::min(page.height, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(page.width, x1); ++x)
            page.ink[size_t(y) * size_t(page.width) + size_t(x)] = 1;
}

class CCounterDocument : public CDocumentContext {
public:
    ObjectIdCounter* GetIdCounter() override { return &counter; }
    ObjectIdCounter counter{0};
};

// A page result of one page for a score of its own.
struct ResultPage {
    CCounterDocument document;
    CScore score;
    std::unique_ptr<CRecogPageResult> result;

    ResultPage() {
        score.SetDocument(&document);
        result = std::make_unique<CRecogPageResult>(&score, 0);
        result->CreatePart();
    }
    void Start(int width, int height, int dpi) {
        CPageTemplate pageTemplate;
        pageTemplate.SetSizeFromPixels(width, height, dpi);
        result->StartPage(nullptr, 1, pageTemplate, dpi);
    }
};

// Runs the page driver on a drawn 300-dpi page; its outcome.
int Drive(CPageRecognizer& recognizer, const TInkPage& ink, ResultPage& page) {
    const std::vector<uint8_t> bits = PackBottomUp(ink, true);
    std::unique_ptr<PageImage, void (*)(PageImage*)> image(NewBilevelImage(ink.height, ink.width), FreeImage);
    std::memcpy(image->bits, bits.data(),
                std::min(bits.size(), size_t(image->bytesPerRow) * size_t(ink.height)));
    SetXPelsPerMeter(image.get(), PelsPerMetre(300));
    SetYPelsPerMeter(image.get(), PelsPerMetre(300));
    TRecogJob job;
    job.pageImage = image.get();
    job.page = 1;
    return recognizer.RecognizePage(job, nullptr, *page.result);
}

// The measure barlines filed with the manager (skip 0): their types and left edges.
std::vector<int> FiledTypes(const CLocMgrBarline& manager, int stave) {
    std::vector<int> types;
    for (int i = 0; i < manager.GetCount(); ++i)
        if (manager.GetBarline(i).skip == 0 && manager.GetBarline(i).stave == stave)
            types.push_back(manager.GetBarline(i).GetKind());
    return types;
}

// One stave found on a drawn page, its barline table then filled by hand.
struct HandStave {
    CRecordingNotifier notifier;
    CPageRecognizer recognizer{notifier};
    ResultPage page;
    int left = 0, right = 0, top = 0, bottom = 0;

    HandStave() {
        TPageDrawing drawing = MakeStavePage(2550, 3300, 300, 1, 20, 3);
        drawing.staves[0].top = 1500;
        drawing.staves[0].barlines = false;
        const std::vector<uint8_t> bits = PackBottomUp(DrawStavePage(drawing), true);
        recognizer.SetResolution(PelsPerMetre(300), PelsPerMetre(300));
        EXPECT_TRUE(recognizer.SetPageSize(2550, 3300));
        EXPECT_EQ(recognizer.PrepareRunLengthPage(bits.data()), 1);
        const TStave& stave = recognizer.GetStaveTable()->staves[0];
        left = stave.leftEnd;
        right = stave.rightEnd;
        top = stave.FirstSection().y[0];
        bottom = stave.FirstSection().y[4];
        Row().Clear();
        page.Start(2550, 3300, 300);
        page.result->BuildMeasures(*recognizer.GetStaveTable());
    }
    TBarlineTable& Row() { return (*recognizer.GetBarLines())[0]; }
    void Line(int x, int width, int kind) {
        TBarline line{int16_t(x), int16_t(top), int16_t(x + width), int16_t(bottom), int16_t(kind)};
        Row().Append(line);
    }
};

constexpr int kThin = BarlineKind::Thin;
constexpr int kThick = BarlineKind::Thick;
constexpr int kDots = BarlineKind::RepeatDots;

} // namespace

TEST(BarlineManager, ItemsSortByStaveThenLeftEdgeNewBeforeEqual) {
    CLocMgrBarline manager;
    auto box = [](int left) { return TShortRect{int16_t(left), 0, int16_t(left + 4), 80}; };
    manager.AddBarline(1, box(300), 0, 1);
    manager.AddBarline(0, box(900), 0, 2);
    manager.AddBarline(1, box(100), 1, 1);
    manager.AddBarline(0, box(200), 0, 3);
    manager.AddBarline(1, box(300), 0, 4); // equal left edge: before the one filed earlier
    const std::vector<std::pair<int, int>> expected = {{0, 200}, {0, 900}, {1, 100}, {1, 300}, {1, 300}};
    ASSERT_EQ(size_t(manager.GetCount()), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(manager.GetBarline(int(i)).stave, expected[i].first);
        EXPECT_EQ(manager.GetBarline(int(i)).left, expected[i].second);
    }
    EXPECT_EQ(manager.GetBarline(3).GetKind(), 4);
    EXPECT_EQ(manager.GetBarline(2).skip, 1);
    manager.RemoveAll();
    EXPECT_EQ(manager.GetCount(), 0);
}

TEST(MeasureBarlines, TypesOfKinds) {
    const std::vector<std::pair<int, int>> table = {
        {128, 1}, {129, 1}, {131, 2}, {146, 2}, {132, 3}, {133, 3}, {142, 3}, {134, 4}, {136, 4},
        {143, 4}, {135, 5}, {137, 5}, {144, 5}, {138, 6}, {139, 6}, {140, 6}, {145, 6}, {130, 1}};
    for (const auto& [kind, type] : table)
        EXPECT_EQ(BarlineTypeOfKind(kind), type) << kind;
}

TEST(MeasureBarlines, OpeningKindsOfCloseLinesAndTheirMeasureEnds) {
    HandStave s;
    const int L = s.left, u = s.recognizer.GetUnit();
    s.Line(L, 3, kThin);       // at the stave's start: the opening barline
    s.Line(L + 300, 3, kThin); // single
    s.Line(L + 600, 10, kThick), s.Line(L + 620, 3, kThin | kDots);         // left repeat
    s.Line(L + 900, 3, kThin), s.Line(L + 912, 3, kThin);                   // two close thin lines
    s.Line(L + 1200, 3, kThin | kDots), s.Line(L + 1212, 3, kThin | kDots); // double repeat
    s.Line(L + 1500, 3, kThin), s.Line(L + 1510, 8, kThick), s.Line(L + 1524, 3, kThin); // thin-thick-thin
    s.Line(s.right - 15, 3, kThin), s.Line(s.right - 5, 5, kThick);                      // final
    ASSERT_EQ(s.recognizer.BuildMeasureBarlines(*s.page.result), 1);
    const CLocMgrBarline& manager = s.recognizer.GetBarlineManager();
    EXPECT_EQ(FiledTypes(manager, 0), (std::vector<int>{1, 4, 2, 6, 6, 3}));
    // Filed relative to the stave: a pair spans its two lines.
    const CLocMgrBarline::TBarlineItem& repeat = manager.GetBarline(1);
    ASSERT_TRUE(s.page.result->SelectSystem(0, 0) && s.page.result->SelectStave(0, 0));
    const int x = s.page.result->GetCursorStave(0)->left;
    EXPECT_EQ(repeat.left, L + 600 - x);
    EXPECT_EQ(repeat.right, L + 623 - x);
    const TBarlineTable& row = s.Row();
    ASSERT_EQ(row.Count(), 7);
    EXPECT_EQ(row.Counter(1), 1); // the first measure barline
    // The opening barline straddles the stave's start, two units wide at least.
    EXPECT_LT(row[1].left, L);
    EXPECT_GT(row[1].right, L);
    EXPECT_GE(row[1].right - row[1].left, 2 * u);
    const std::vector<std::pair<int, int>> ends = {{L + 300 - u, L + 303}, {L + 600, L + 623},
                                                   {L + 900, L + 915},     {L + 1200, L + 1215},
                                                   {L + 1500, L + 1527},   {s.right - 15, s.right}};
    for (size_t m = 0; m < ends.size(); ++m) {
        SCOPED_TRACE(m);
        EXPECT_LE(row[int(m) + 2].left, ends[m].first);
        EXPECT_EQ(row[int(m) + 2].right >= ends[m].second, true);
    }
}

TEST(MeasureBarlines, LeftOverClosingLineAndAStartBarlineAdded) {
    HandStave s;
    const int L = s.left;
    // No barline at the start; the last line stands on the stave's end, alone.
    s.Line(L + 300, 3, kThin), s.Line(L + 700, 3, kThin), s.Line(s.right - 4, 4, kThin);
    ASSERT_EQ(s.recognizer.BuildMeasureBarlines(*s.page.result), 1);
    EXPECT_EQ(FiledTypes(s.recognizer.GetBarlineManager(), 0), (std::vector<int>{1, 1}));
    const TBarlineTable& row = s.Row();
    ASSERT_EQ(row.Count(), 4);
    EXPECT_EQ(row.Counter(1), 2); // the inserted start barline comes before the first measure barline
    EXPECT_EQ(row[1].left, L);
    EXPECT_EQ(row[1].right, L + s.recognizer.GetUnit());
    // The closing line is centred on the stave's end.
    EXPECT_EQ(row[4].left, s.right - 2);
    EXPECT_EQ(row[4].right, s.right + 2);
}

TEST(MeasureBarlines, CapacityRefusesTheOneMoreStartBarline) {
    HandStave s;
    const int L = s.left;
    // A full table whose first barline stands far right of the start: no room for the start barline.
    for (int i = 0; i < TBarlineTable::kCapacity; ++i)
        s.Line(L + 200 + 12 * i, 2, kThin);
    ASSERT_TRUE(s.Row().IsFull());
    s.recognizer.FixStaveStartBarlines(*s.page.result);
    EXPECT_EQ(s.Row().Count(), TBarlineTable::kCapacity);
    EXPECT_EQ(s.Row()[1].left, L + 200);
    EXPECT_EQ(s.Row().Counter(1), 0);
}

TEST(MeasureBarlines, DrivenPageFilesEverySystemsMeasureBarlines) {
    // Two systems of two staves drawn with their own barlines through both staves: a start barline, a left
    // repeat, two singles and a final barline.
    TPageDrawing drawing = MakeStavePage(2550, 3300, 300, 4, 20, 3);
    for (TStaveDrawing& stave : drawing.staves)
        stave.barlines = false;
    TInkPage ink = DrawStavePage(drawing);
    for (int first : {0, 2}) {
        const TStaveDrawing& upper = drawing.staves[size_t(first)];
        const int top = upper.top;
        const int bottom = drawing.staves[size_t(first + 1)].top + 83;
        auto bar = [&](int x, int width) { Ink(ink, x, top, x + width, bottom); };
        auto dots = [&](int x) {
            for (int stave : {first, first + 1})
                for (int space : {1, 2}) {
                    const int y = drawing.staves[size_t(stave)].top + 20 * space + 7;
                    Ink(ink, x, y, x + 6, y + 6);
                }
        };
        bar(upper.left, 3);
        bar(upper.left + 500, 10), bar(upper.left + 518, 3), dots(upper.left + 528);
        bar(upper.left + 1000, 3);
        bar(upper.left + 1600, 3);
        bar(upper.right - 18, 3), bar(upper.right - 10, 10);
    }
    CRecordingNotifier notifier;
    CPageRecognizer recognizer(notifier);
    const CLocMgrBarline& manager = recognizer.GetBarlineManager();
    // The manager is looked at when the apply stage starts: the clean-up after it empties every manager.
    bool looked = false;
    CSymbolPassRecorder recorder;
    recorder.onBegin = [&](const std::string& name) {
        if (name != "S31 apply")
            return;
        looked = true;
        for (int stave : {0, 2}) {
            SCOPED_TRACE(stave);
            // Only each system's first stave files its measure barlines: repeat, two singles, final.
            EXPECT_EQ(FiledTypes(manager, stave), (std::vector<int>{4, 1, 1, 3}));
            EXPECT_TRUE(FiledTypes(manager, stave + 1).empty());
            std::vector<int> lefts;
            for (int i = 0; i < manager.GetCount(); ++i)
                if (manager.GetBarline(i).skip == 0 && manager.GetBarline(i).stave == stave)
                    lefts.push_back(manager.GetBarline(i).left);
            ASSERT_EQ(lefts.size(), 4u);
            const int u = recognizer.GetUnit();
            EXPECT_NEAR(lefts[0], 500, u);
            EXPECT_NEAR(lefts[1], 1000, u);
            EXPECT_NEAR(lefts[2], 1600, u);
        }
        // Every barline found is also filed as a piece that only marks its area.
        size_t pieces = 0;
        for (int i = 0; i < manager.GetCount(); ++i)
            pieces += manager.GetBarline(i).skip == 1 ? 1 : 0;
        EXPECT_GE(pieces, 4u * 4u);
    };
    recognizer.SetSymbolPassTrace(&recorder);
    ResultPage page;
    EXPECT_EQ(Drive(recognizer, ink, page), 1);
    EXPECT_TRUE(notifier.messages.empty());
    EXPECT_EQ(page.result->GetStatistics().systemsFound, 2);
    EXPECT_TRUE(looked);
    EXPECT_EQ(manager.GetCount(), 0);
}

TEST(MeasureBarlines, BadPagesGoThroughTheMeasureStep) {
    // Blank, all black, noisy and a page of many close staves: the driver finishes each without a crash and
    // every barline table stays within its capacity (the sanitizers watch).
    std::vector<TInkPage> pages;
    TPageDrawing blank = MakeStavePage(1275, 1650, 300, 1, 20, 3);
    blank.staves.clear();
    pages.push_back(DrawStavePage(blank));
    TInkPage black = pages.back();
    std::fill(black.ink.begin(), black.ink.end(), uint8_t(1));
    pages.push_back(black);
    TPageDrawing noisy = MakeStavePage(1275, 1650, 300, 4, 16, 2);
    noisy.noise = 0.08;
    noisy.notes = true;
    pages.push_back(DrawStavePage(noisy));
    pages.push_back(DrawStavePage(MakeStavePage(2550, 3300, 300, 36, 9, 1)));
    for (size_t p = 0; p < pages.size(); ++p) {
        SCOPED_TRACE(p);
        CRecordingNotifier notifier;
        CPageRecognizer recognizer(notifier);
        ResultPage page;
        Drive(recognizer, pages[p], page);
        const CLocMgrBarline& manager = recognizer.GetBarlineManager();
        for (int i = 0; i < manager.GetCount(); ++i)
            EXPECT_TRUE(manager.GetBarline(i).stave >= 0 &&
                        manager.GetBarline(i).stave < TStaveTable::kCapacity);
    }
}

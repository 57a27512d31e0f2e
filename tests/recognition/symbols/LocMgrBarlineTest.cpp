#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "image/PageImage.h"
#include "recognition/engine/Box.h"
#include "recognition/engine/LocStave.h"
#include "recognition/engine/PageRecognizer.h"
#include "recognition/engine/PixelRect.h"
#include "recognition/engine/RecogPageResult.h"
#include "recognition/engine/ShortRect.h"
#include "recognition/engine/StaveTable.h"
#include "recognition/notes/LocArpeggioTable.h"
#include "recognition/symbols/LocMgrBarline.h"
#include "recognition/symbols/LocPageHub.h"
#include "score/layout/PageTemplate.h"
#include "score/model/BarlineChunk.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "tests/recognition/engine/RecordingNotifier.h"
#include "tests/recognition/symbols/ThreeStavePage.h"

namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 600;

// A page of 400 x 600 pixels with a two-stave system (top lines at 100 and 250) and a one-stave system (top
// line at 420), each stave five lines 20 apart from x 50 to x 350; the hub's stave records, the page result
// and a blank working page whose run tables the tests draw into.
struct CBarlinePage {
    CBarlinePage() : recognizer(notifier), hub(recognizer.GetHub()) {
        recognizer.SetPageSize(kWidth, kHeight);
        table.staveCount = 3;
        const int tops[3] = {100, 250, 420};
        for (int n = 0; n < 3; ++n) {
            TStave& stave = table.staves[size_t(n)];
            stave.spacing = 20;
            stave.leftEnd = 50;
            stave.rightEnd = 350;
            stave.sectionCount = 2;
            for (int s = 0; s < 2; ++s) {
                TStaveLines& section = stave.sections[size_t(s)];
                section.x = s == 0 ? 50 : 350;
                section.lineCount = 5;
                for (int i = 0; i < 5; ++i)
                    section.y[size_t(i)] = tops[n] + 20 * i;
            }
        }
        table.staves[0].systemWord = StaveSystem::NextInSystem;
        score.SetDocument(&document);
        result = std::make_unique<CRecogPageResult>(&score, 0);
        result->CreatePart();
        CPageTemplate pageTemplate;
        pageTemplate.SetSizeFromPixels(kWidth, kHeight, 300);
        result->StartPage(nullptr, 1, pageTemplate, 300);
        result->BuildMeasures(table);
        hub.SetPageResult(result.get());
        for (int n = 0; n < 3; ++n)
            hub.GetOrCreateStave(n).GetParams().Init(&table.staves[size_t(n)], &recognizer.GetPageBitmap(),
                                                     10, 12, 7);
        EXPECT_EQ(AllocImage(&image, kHeight, kWidth, kImageBilevel), kImageOk);
        std::memset(image.bits, 0xFF, size_t(image.bytesPerRow) * kHeight); // all paper
        hub.GetUsedArea().Init(&image, table, 3);
        hub.GetUsedArea().Rebuild();
    }

    // Ink in column x from row y0 to row y1 - 1, and the run tables rebuilt.
    void DrawColumn(int x, int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            GetImageRow(&image, y)[x >> 3] &= uint8_t(~(0x80 >> (x & 7)));
        hub.GetUsedArea().Rebuild();
    }
    int Columns() const { return result->GetPart()->GetSystemManager()->GetSystemCount(); }
    CLocMgrBarline& Barlines() { return hub.GetBarlineManager(); }

    CRecordingNotifier notifier;
    CPageRecognizer recognizer;
    CLocPageHub& hub;
    TStaveTable table;
    CCounterDocument document;
    CScore score;
    std::unique_ptr<CRecogPageResult> result;
    PageImage image;
};

// A box over columns x .. x + width - 1 and rows top .. bottom - 1.
TBox Box(int x, int width, int top, int bottom) {
    return TBox{x, top, width, bottom - top};
}

} // namespace

TEST(LocMgrBarline, GroupsHoldAHundredBoxesAndTheirUnion) {
    CLocMgrBarline::TBarlineGroup group;
    group.InitGroup(4, TBox{10, 20, 2, 30}, 1);
    EXPECT_EQ(group.stave, 4);
    for (int k = 0; k < 120; ++k)
        group.AddBox(TBox{10 + k, 20, 2, 30}, k == 50 ? 2 : 7);
    EXPECT_EQ(group.count, CLocMgrBarline::kGroupCapacity);
    EXPECT_EQ(group.stave, 2);
    EXPECT_EQ(group.unionBox, (TBox{10, 20, 100, 30})); // the 99 boxes taken end at column 109
    EXPECT_EQ(group.GetCentreX(), 10 + 99 / 2);
}

TEST(LocMgrBarline, NeighbouringCandidatesJoinOneGroup) {
    // Two halves of a stroke across the single stave (span 425 .. 495): one blank column between them
    // joins them and the group covers the stave; two blank columns make two groups with a long gap each.
    for (int blank : {1, 2}) {
        CBarlinePage page;
        page.Barlines().AddCandidate(Box(200, 2, 425, 460));
        page.Barlines().AddCandidate(Box(202 + blank, 2, 460, 495));
        page.Barlines().Finish();
        const auto& groups = page.Barlines().GetGroups();
        ASSERT_EQ(groups.size(), blank == 1 ? 1u : 0u) << blank;
        if (blank == 1) {
            EXPECT_EQ(groups[0].stave, 2);
            EXPECT_EQ(groups[0].unionBox, (TBox{200, 420, 5, 81}));
        }
    }
}

TEST(LocMgrBarline, AGroupMustCoverEveryStaveOfItsSystem) {
    CBarlinePage page;
    // Both staves of the first system, each from a quarter spacing under its top line to one above its
    // bottom line, and a piece in the gap between them.
    page.Barlines().AddCandidate(Box(100, 2, 105, 175));
    page.Barlines().AddCandidate(Box(100, 2, 255, 325));
    page.Barlines().AddCandidate(Box(101, 2, 200, 230)); // touches no stave: joins by its columns
    // Only the first stave of that system at x 300: nothing.
    page.Barlines().AddCandidate(Box(300, 2, 105, 175));
    page.Barlines().Finish();
    const auto& groups = page.Barlines().GetGroups();
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].stave, 0);
    EXPECT_EQ(groups[0].count, 1);
    EXPECT_EQ(groups[0].boxes[0], (TBox{100, 100, 3, 231})); // top line of stave 0 to bottom line of stave 1
}

TEST(LocMgrBarline, OneShortGapPassesOnlyWithASolidColumnThroughIt) {
    struct Case {
        const char* name;
        int coveredTo; // the box covers 425 .. coveredTo - 1 of the span 425 .. 494
        bool column;   // a solid ink column at x 150 through the gap
        bool passes;
    };
    const std::vector<Case> cases = {
        {"short gap bridged", 470, true, true},    {"short gap open", 470, false, false},
        {"long gap bridged", 455, true, false},    {"gap as long as the cover", 460, true, false},
        {"one row longer cover", 461, true, true},
    };
    for (const Case& c : cases) {
        CBarlinePage page;
        if (c.column)
            page.DrawColumn(151, 400, 520);
        page.Barlines().AddCandidate(Box(150, 1, 425, c.coveredTo));
        page.Barlines().Finish();
        EXPECT_EQ(page.Barlines().GetGroups().size(), c.passes ? 1u : 0u) << c.name;
    }
    // Two gaps fail.
    CBarlinePage page;
    page.DrawColumn(150, 400, 520);
    page.Barlines().AddCandidate(Box(150, 1, 430, 470));
    page.Barlines().AddCandidate(Box(150, 1, 480, 495));
    page.Barlines().Finish();
    EXPECT_TRUE(page.Barlines().GetGroups().empty());
}

TEST(LocMgrBarline, ItemsAndGroupsSplitTheBarColumnAtOnePlace) {
    const int columnsBefore = CBarlinePage().Columns();
    // A filed measure barline (x from the stave's left end, 50) and a group at page column 200.
    for (int which = 0; which < 3; ++which) {
        SCOPED_TRACE(which);
        CBarlinePage page;
        if (which != 1)
            page.Barlines().AddBarline(2, TShortRect{150, 0, 153, 80}, 0, CBarlineChunk::TypeDouble);
        if (which != 0)
            page.Barlines().AddCandidate(Box(199, 3, 425, 495));
        page.Barlines().Finish();
        page.Barlines().ApplyAll(*page.result, 1);
        EXPECT_EQ(page.Columns(), columnsBefore + 1);
    }
    // The item's kind becomes the barline's type.
    CBarlinePage page;
    page.Barlines().AddBarline(2, TShortRect{150, 0, 153, 80}, 0, CBarlineChunk::TypeDouble);
    page.Barlines().ApplyAll(*page.result, 1);
    const CSystemManager* grid = page.result->GetPart()->GetSystemManager();
    int doubles = 0;
    for (int s = 0; s < grid->GetSystemCount(); ++s)
        if (const CBarlineChunk* barline = grid->GetSystem(s)->GetLeftBarline())
            doubles += barline->GetParam(CBarlineChunk::ParamType) == CBarlineChunk::TypeDouble;
    EXPECT_EQ(doubles, 1);
}

TEST(LocMgrBarline, SkippedItemsMarkAreasWithoutBarlines) {
    CBarlinePage page;
    const int columns = page.Columns();
    page.Barlines().AddBarline(2, TShortRect{300, 400, 303, 520}, 1, 1); // a barline piece, page pixels
    page.Barlines().ApplyAll(*page.result, 1);
    EXPECT_EQ(page.Columns(), columns);
    EXPECT_EQ(page.Barlines().GetMaxOverlap(TBox{290, 390, 12, 20}), 2 * 10);
    // A measure barline filed relative to its stave answers at its place on the page.
    page.Barlines().AddBarline(2, TShortRect{100, 0, 104, 80}, 0, 1);
    EXPECT_EQ(page.Barlines().GetMaxOverlap(TBox{150, 420, 4, 80}), 4 * 80);
    EXPECT_EQ(page.Barlines().GetMaxOverlap(TBox{100, 0, 4, 80}), 0);
    page.DrawColumn(301, 380, 540);
    page.DrawColumn(151, 380, 540);
    page.hub.GetUsedArea().SetMode(1);
    page.Barlines().CollectAreas(page.hub.GetUsedArea());
    const auto ink = [&](int x, int y) {
        return (GetImageRow(&page.image, y)[x >> 3] & (0x80 >> (x & 7))) == 0;
    };
    EXPECT_FALSE(ink(301, 400) || ink(301, 519) || ink(151, 420) || ink(151, 499));
    EXPECT_TRUE(ink(301, 399) && ink(301, 520) && ink(151, 419) && ink(151, 500));
}

TEST(LocMgrBarline, AnArpeggioRemovesTheFirstGroupItMeets) {
    CBarlinePage page;
    for (int x : {100, 200, 300})
        page.Barlines().AddCandidate(Box(x, 2, 425, 495));
    page.Barlines().Finish();
    ASSERT_EQ(page.Barlines().GetGroups().size(), 3u);
    CLocArpeggioTable arpeggios;
    // Arpeggio boxes count their right and bottom edges: the first meets only the group at 200, the last
    // the groups at 100 and 300 on their bottom row, 500.
    ASSERT_TRUE(arpeggios.Append(TShortRect{150, 430, 200, 440}));
    ASSERT_TRUE(arpeggios.Append(TShortRect{0, 0, 20, 20}));
    ASSERT_TRUE(arpeggios.Append(TShortRect{101, 500, 320, 510}));
    page.Barlines().RemoveArpeggioOverlaps(arpeggios);
    const auto& groups = page.Barlines().GetGroups();
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].unionBox.x, 300);
    arpeggios.Reset();
    EXPECT_EQ(arpeggios.GetCount(), 0);
    page.Barlines().RemoveAll();
    EXPECT_TRUE(page.Barlines().GetGroups().empty());
    EXPECT_TRUE(page.Barlines().GetCandidates().empty());
}

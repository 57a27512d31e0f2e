// The arpeggio candidates of a page: pieces joined into one candidate, the staves a candidate reaches, the
// table's capacity, the chords that take a candidate, and the arpeggios filed into a page result.
#include <memory>

#include <gtest/gtest.h>

#include "recognition/engine/RecogPageResult.h"
#include "recognition/engine/StaveTable.h"
#include "recognition/notes/LocArpeggioTable.h"
#include "score/model/ArpeggioChunk.h"
#include "score/model/DocumentContext.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/structure/Score.h"
#include "tests/recognition/engine/StraightStave.h"
#include "tests/recognition/notes/DrawnStavePage.h"

namespace {

class CCounterDocument : public CDocumentContext {
public:
    ObjectIdCounter* GetIdCounter() override { return &counter; }
    ObjectIdCounter counter{0};
};

// Two five-line staves of spacing 20 from x 20 to 380, top lines at rows 100 and 260: stave records 0 and 1
// of a hub, and one system of the same two staves in a page result.
struct TTwoStavePage {
    TDrawnStavePage drawn{400, 450, 100};
    TStave lower;
    CCounterDocument document;
    CScore score;
    std::unique_ptr<CRecogPageResult> result;

    TTwoStavePage() {
        drawn.Build();
        FillStraightStave(lower, 260, 20, 380);
        drawn.hub.InitStaveParams(1, lower, 16, 18, 7);
        score.SetDocument(&document);
        result = std::make_unique<CRecogPageResult>(&score, 0);
        result->CreatePart();
        CPageTemplate pageTemplate;
        pageTemplate.SetSizeFromPixels(400, 450, 300);
        result->StartPage(nullptr, 1, pageTemplate, 300);
        TStaveTable table;
        FillStraightStave(table.staves[0], 100, 20, 380);
        table.staves[0].systemWord = StaveSystem::NextInSystem;
        FillStraightStave(table.staves[1], 260, 20, 380);
        table.staveCount = 2;
        result->BuildMeasures(table);
    }
    CLocArpeggioTable& Table() { return drawn.hub.GetArpeggioTable(); }
    // A quarter chord on page stave n with one head over the rectangle.
    CVerticalEventChunk* Chord(int n, const TPixelRect& head) {
        EXPECT_TRUE(result->SelectStaveByNumber(0, n));
        CStemChunk* chord = result->InsertStem(0, (head.left + head.right) / 2, 4, 0, false, nullptr);
        EXPECT_NE(chord, nullptr);
        EXPECT_NE(result->InsertNoteHead(0, 4, 0, 0, head), nullptr);
        return chord ? chord->GetVerticalEvent() : nullptr;
    }
};

} // namespace

TEST(ArpeggioTable, PiecesCloserThanTheMeanDoubledWidthJoin) {
    CLocArpeggioTable table;
    // Pieces 4 wide: the mean doubled width is 8.
    ASSERT_EQ(table.AddBox(100, 100, 104, 130, 0), 1);
    EXPECT_DOUBLE_EQ(table.GetMeanDoubledWidth(), 8.0);
    EXPECT_EQ(table.AddBox(101, 137, 105, 160, 0), 1) << "7 below the bottom: continues it downwards";
    EXPECT_EQ(table.AddBox(99, 70, 103, 93, 0), 1) << "7 above the top: continues it upwards";
    ASSERT_EQ(table.GetCount(), 1);
    EXPECT_EQ(table.GetBox(0), (TShortRect{100, 70, 104, 160})) << "left and right stay";
    // A gap of 8 or a left edge 8 away starts a new candidate.
    EXPECT_EQ(table.AddBox(100, 168, 104, 190, 0), 1);
    EXPECT_EQ(table.AddBox(108, 20, 112, 69, 0), 1);
    EXPECT_EQ(table.GetCount(), 3);
    EXPECT_EQ(table.GetFirstStave(0), 0);
    EXPECT_EQ(table.GetLastStave(0), 0) << "without a hub a candidate stays on its stave";
}

TEST(ArpeggioTable, TheHundredAndFirstDistinctCandidateIsDropped) {
    CLocArpeggioTable table;
    for (int i = 0; i < CLocArpeggioTable::kCapacity; ++i)
        ASSERT_EQ(table.AddBox(20 * i, 100, 20 * i + 4, 140, 0), 1) << i;
    EXPECT_EQ(table.AddBox(2100, 100, 2104, 140, 0), 0);
    EXPECT_EQ(table.GetCount(), CLocArpeggioTable::kCapacity);
    // A piece of a stored candidate still joins it.
    EXPECT_EQ(table.AddBox(0, 142, 4, 170, 0), 1);
    EXPECT_EQ(table.GetBox(0).bottom, 170);
}

TEST(ArpeggioTable, AChordTakesACandidateJustLeftOfIt) {
    CLocArpeggioTable table;
    ASSERT_EQ(table.AddBox(150, 110, 154, 170, 0), 1); // mean doubled width 8: reach 12
    struct Case {
        const char* name;
        int stave;
        TPixelRect chord;
        int expected;
    };
    const Case cases[] = {
        {"11 right of the candidate", 0, {165, 130, 185, 150}, 0},
        {"12 right of it", 0, {166, 130, 186, 150}, -1},
        {"left of the candidate, within reach", 0, {145, 130, 160, 150}, 0},
        {"right edge not past the candidate's", 0, {140, 130, 154, 150}, -1},
        {"rows touching the candidate's bottom", 0, {160, 170, 180, 190}, 0},
        {"rows below it", 0, {160, 171, 180, 190}, -1},
        {"another stave", 1, {160, 130, 180, 150}, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(table.FindEntry(c.stave, c.chord), c.expected) << c.name;
}

TEST(ArpeggioTable, ACandidateReachingTheStaveBelowGivesLinkedArpeggiosOnBoth) {
    TTwoStavePage page;
    // The dispatcher's edges are inclusive: 4 columns, rows 110 .. 299, into the lower stave (top line 260).
    page.drawn.hub.AddArpeggioCandidate(0, 150, 110, 153, 299);
    ASSERT_EQ(page.Table().GetCount(), 1);
    EXPECT_EQ(page.Table().GetFirstStave(0), 0);
    EXPECT_EQ(page.Table().GetLastStave(0), 1);
    // A candidate reaching above the upper stave's bottom line from the lower one starts on the upper.
    page.drawn.hub.AddArpeggioCandidate(1, 300, 170, 303, 330);
    ASSERT_EQ(page.Table().GetCount(), 2);
    EXPECT_EQ(page.Table().GetFirstStave(1), 0);
    EXPECT_EQ(page.Table().GetLastStave(1), 1);

    CVerticalEventChunk* upper = page.Chord(0, {160, 130, 180, 150});
    CVerticalEventChunk* later = page.Chord(0, {190, 130, 210, 150});
    CVerticalEventChunk* lower = page.Chord(1, {160, 280, 180, 300});
    CVerticalEventChunk* far = page.Chord(1, {330, 280, 350, 300}); // 26 right of the second candidate
    ASSERT_TRUE(upper && later && lower && far);
    EXPECT_EQ(upper->GetLeft(), 160);
    EXPECT_EQ(upper->GetBottom(), 150);

    EXPECT_EQ(page.Table().FileArpeggios(*page.result, 0), 1);
    EXPECT_EQ(page.Table().GetCount(), 0);
    CArpeggioChunk* top = upper->GetArpeggio();
    CArpeggioChunk* bottom = lower->GetArpeggio();
    ASSERT_NE(top, nullptr);
    ASSERT_NE(bottom, nullptr);
    EXPECT_EQ(later->GetArpeggio(), nullptr) << "one arpeggio per candidate and stave";
    EXPECT_EQ(far->GetArpeggio(), nullptr);
    EXPECT_EQ(top->GetLower(), bottom);
    EXPECT_EQ(bottom->GetUpper(), top);
    // Row 110 is 7 steps above the upper stave's bottom line, with the own-staff bit.
    EXPECT_EQ(top->GetTop(), 0x88007);
}

TEST(ArpeggioTable, AnEventWithoutVoicesHasAnEmptyBox) {
    CVerticalEventChunk event(1);
    EXPECT_EQ(event.GetLeft(), 0x7fffffff);
    EXPECT_EQ(event.GetTop(), 0x7fffffff);
    EXPECT_EQ(event.GetRight(), 0);
    EXPECT_EQ(event.GetBottom(), 0);
}

#include <gtest/gtest.h>

#include "recognition/notes/LocStem.h"
#include "tests/recognition/symbols/LongSymbolPage.h"

namespace {

constexpr int kTieBelow = 207;
constexpr int kTieAbove = 208;
constexpr int kNoTie = 171;
constexpr int kHeadPosition = 129; // any staff position; both heads of a pair share it

// A localiser whose short-tie net answers a fixed class and records the squares it was shown.
class TTieLocalizer : public CLocLongLocalizer {
public:
    explicit TTieLocalizer(TLongSymbolPage& page) : CLocLongLocalizer(page.hub.GetRleImage(), &page.hub) {
        m_staveTable = &page.table;
        m_staveCount = page.table.staveCount;
    }
    int ClassifyShortTie(const TPixelRect& square) const override {
        squares.push_back(square);
        return answer;
    }
    using CLocLongLocalizer::m_arcs;

    int answer = kNoTie;
    mutable std::vector<TPixelRect> squares;
};

// One stave (top line at row 100, spacing 20, so H = 80) with heads of one staff position in the space
// between its second and third lines (rows 143 .. 158), each on a stem record of its own.
struct TTiePage {
    TTiePage() { page.AddStave(100); }
    void Head(int left, int top = 143) {
        page.Fill(left, top, left + 16, top + 16);
        heads.push_back(TShortRect{int16_t(left), int16_t(top), int16_t(left + 16), int16_t(top + 16)});
    }
    // A tie arching above the heads, its ends on row 137, three rows under the second line.
    void TieAbove(int x0, int x1) { page.Arc(x0, x1, 137, 10, 3); }
    // A tie sagging below the heads, its ends on row 164, three rows under the third line.
    void TieBelow(int x0, int x1) { page.Arc(x0, x1, 164, -10, 3); }
    // Builds the page, files the heads and searches stave 0 with the net answering `answer`.
    std::vector<CArcheInfo> Search(int answer) {
        page.Build();
        CLocStave& stave = page.Stave();
        for (const TShortRect& head : heads)
            stave.GetStem(stave.InsertStemBox(head)).AddNoteBox(kHeadPosition, head);
        localizer = std::make_unique<TTieLocalizer>(page);
        localizer->answer = answer;
        for (const CArcheInfo& arc : known)
            localizer->m_arcs.push_back(std::make_unique<CArcheInfo>(arc));
        localizer->SelectStave(0);
        localizer->FindTiesBetweenNotes();
        std::vector<CArcheInfo> found;
        for (size_t i = known.size(); i < localizer->m_arcs.size(); ++i)
            found.push_back(*localizer->m_arcs[i]);
        return found;
    }

    TLongSymbolPage page{600, 320};
    std::vector<TShortRect> heads;
    std::vector<CArcheInfo> known;
    std::unique_ptr<TTieLocalizer> localizer;
};

TEST(LongHeadTies, TieAboveTwoHeadsIsFiledWhenTheNetSaysAbove) {
    TTiePage tie;
    tie.Head(200);
    tie.Head(260);
    tie.TieAbove(210, 266);
    const std::vector<CArcheInfo> found = tie.Search(kTieAbove);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].kind, CArcheInfo::kKindTie);
    EXPECT_FALSE(found[0].sagging);
    EXPECT_EQ(found[0].leftEnd, (CArcheInfo::SPoint{210, 137}));
    EXPECT_EQ(found[0].rightEnd, (CArcheInfo::SPoint{266, 137}));
    EXPECT_EQ(found[0].body.left, 210);
    EXPECT_EQ(found[0].body.right, 266);
    EXPECT_EQ(found[0].body.bottom, 137);
    EXPECT_EQ(found[0].stave, 0);
    // The net saw one square of side H around the tie, and only once for the whole region.
    ASSERT_EQ(tie.localizer->squares.size(), 1u);
    EXPECT_EQ(tie.localizer->squares[0].Width(), 80);
    EXPECT_EQ(tie.localizer->squares[0].Height(), 80);
    EXPECT_EQ(tie.localizer->squares[0].left, (210 + 267) / 2 - 40);
}

TEST(LongHeadTies, TieBelowTwoHeadsIsFiledWhenTheNetSaysBelow) {
    TTiePage tie;
    tie.Head(200);
    tie.Head(260);
    tie.TieBelow(210, 266);
    const std::vector<CArcheInfo> found = tie.Search(kTieBelow);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(found[0].sagging);
    EXPECT_EQ(found[0].leftEnd, (CArcheInfo::SPoint{210, 164}));
    EXPECT_EQ(found[0].rightEnd, (CArcheInfo::SPoint{266, 164}));
}

// Heads in the third space (rows 163 .. 178) under a high tie that crosses the second line (rows 140, 141)
// on both sides: the traces cross the line instead of following it.
TEST(LongHeadTies, TraceCrossesStaveLinesToTheTieEnds) {
    TTiePage tie;
    tie.Head(200, 163);
    tie.Head(260, 163);
    tie.page.Arc(210, 266, 157, 20, 3);
    const std::vector<CArcheInfo> found = tie.Search(kTieAbove);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].leftEnd, (CArcheInfo::SPoint{210, 157}));
    EXPECT_EQ(found[0].rightEnd, (CArcheInfo::SPoint{266, 157}));
}

// A candidate that passes every geometric test is still no tie unless the net names the right side.
TEST(LongHeadTies, NetAnswerOfTheWrongSideOrNoTieDropsTheCandidate) {
    struct TCase {
        bool above;
        int answer;
    };
    for (const TCase c : {TCase{true, kTieBelow}, TCase{true, kNoTie}, TCase{true, 0},
                          TCase{false, kTieAbove}, TCase{false, kNoTie}}) {
        SCOPED_TRACE(testing::Message() << "above " << c.above << " answer " << c.answer);
        TTiePage tie;
        tie.Head(200);
        tie.Head(260);
        if (c.above)
            tie.TieAbove(210, 266);
        else
            tie.TieBelow(210, 266);
        EXPECT_TRUE(tie.Search(c.answer).empty());
        EXPECT_EQ(tie.localizer->squares.size(), 1u);
    }
}

// Heads of one position are paired only when the right head's left edge lies within H + S = 100 of the
// left head's right edge.
TEST(LongHeadTies, HeadsFurtherApartThanHPlusSAreNotSearched) {
    for (const auto& [gap, searched] : {std::pair{100, true}, std::pair{101, false}}) {
        SCOPED_TRACE(gap);
        TTiePage tie;
        tie.Head(200);
        tie.Head(216 + gap);
        tie.TieAbove(236, 296);
        const std::vector<CArcheInfo> found = tie.Search(kTieAbove);
        EXPECT_EQ(found.size(), searched ? 1u : 0u);
        EXPECT_EQ(tie.localizer->squares.size(), searched ? 1u : 0u);
    }
}

// A lone head is the first and the last stem of the table: it is paired with a copy of itself moved H
// (80) to the left and one moved H to the right, for ties leaving and entering the system. A tie is found
// only while it lies within the stave height beside the head.
TEST(LongHeadTies, OuterStemsPairWithACopyMovedByTheStaveHeight) {
    struct TCase {
        int x0, x1;
        bool found;
    };
    // The head covers columns 300 .. 315; the copies 220 .. 235 and 380 .. 395.
    for (const TCase c :
         {TCase{240, 306, true}, TCase{214, 306, false}, TCase{310, 376, true}, TCase{310, 402, false}}) {
        SCOPED_TRACE(testing::Message() << c.x0 << ".." << c.x1);
        TTiePage tie;
        tie.Head(300);
        tie.TieAbove(c.x0, c.x1);
        const std::vector<CArcheInfo> found = tie.Search(kTieAbove);
        ASSERT_EQ(found.size(), c.found ? 1u : 0u);
        if (c.found) {
            EXPECT_EQ(found[0].leftEnd.x, c.x0);
            EXPECT_EQ(found[0].rightEnd.x, c.x1);
        }
    }
}

// A tie whose body covers more than half of the smaller of its and a known arc's body is that arc again.
TEST(LongHeadTies, TieOverlappingAKnownArcIsDropped) {
    struct TCase {
        TPixelRect knownBody;
        bool filed;
    };
    // The new tie's body is [210, 126) .. (266, 137).
    for (const TCase c : {TCase{{210, 126, 266, 137}, false}, TCase{{230, 120, 260, 140}, false},
                          TCase{{250, 126, 300, 137}, true}}) {
        SCOPED_TRACE(testing::Message() << c.knownBody.left << "," << c.knownBody.top);
        TTiePage tie;
        tie.Head(200);
        tie.Head(260);
        tie.TieAbove(210, 266);
        CArcheInfo known;
        known.kind = CArcheInfo::kKindLegato;
        known.body = c.knownBody;
        tie.known.push_back(known);
        EXPECT_EQ(tie.Search(kTieAbove).size(), c.filed ? 1u : 0u);
        // The net is asked only after every other test passed.
        EXPECT_EQ(tie.localizer->squares.size(), c.filed ? 1u : 0u);
    }
}

// A stave without heads, and a page without stave measures, search nothing.
TEST(LongHeadTies, NoHeadsOrNoStaveMeasuresFindNothing) {
    TTiePage tie;
    tie.TieAbove(210, 266);
    EXPECT_TRUE(tie.Search(kTieAbove).empty());

    TLongSymbolPage bare(200, 100);
    bare.Build();
    TTieLocalizer localizer(bare);
    localizer.answer = kTieAbove;
    localizer.SelectStave(0);
    localizer.FindTiesBetweenNotes();
    EXPECT_TRUE(localizer.m_arcs.empty());
}

} // namespace

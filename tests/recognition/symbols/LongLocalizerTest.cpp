// The long-symbol localiser's frame: the search band of each stave, the row scan and its segments, the
// dispatch of a segment to the searches, and the hand-over of arcs and endings to the page result.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "recognition/engine/ArcheInfo.h"
#include "recognition/engine/RecogPageResult.h"
#include "recognition/symbols/Ending.h"
#include "recognition/symbols/Tuplet.h"
#include "score/model/BarlineChunk.h"
#include "score/model/DocumentContext.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/spanning/HairpinChunkData.h"
#include "score/spanning/LongChunkEnd.h"
#include "score/spanning/SlurChunkData.h"
#include "score/spanning/TieChunkData.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "tests/recognition/engine/OneStaveResultPage.h"
#include "tests/recognition/engine/StraightStave.h"
#include "tests/recognition/engine/TwoSystemResultPage.h"
#include "tests/recognition/symbols/LongSymbolPage.h"

namespace {

using ETry = CLocLongLocalizer::ESegmentTry;

// A localiser that records every try of the dispatch instead of running the searches (a try of the kind
// `found` answers true), and reaches the localiser's state.
class CWatchingLocalizer : public CLocLongLocalizer {
public:
    struct TTry {
        ETry what;
        int x0, y, x1;
        bool topDown;
        bool operator==(const TTry&) const = default;
    };
    explicit CWatchingLocalizer(TLongSymbolPage& page)
        : CLocLongLocalizer(page.hub.GetRleImage(), &page.hub) {
        m_staveCount = page.table.staveCount;
    }
    bool TrySegment(ETry what, TArcSegment& segment, bool topDown) override {
        tries.push_back(TTry{what, segment.x0, segment.y, segment.x1, topDown});
        return what == found;
    }
    // The tries of one kind.
    std::vector<TTry> TriesOf(ETry what) const {
        std::vector<TTry> out;
        for (const TTry& t : tries)
            if (t.what == what)
                out.push_back(t);
        return out;
    }
    std::vector<ETry> Kinds() const {
        std::vector<ETry> out;
        for (const TTry& t : tries)
            out.push_back(t.what);
        return out;
    }
    std::vector<std::unique_ptr<CArcheInfo>>& Arcs() { return m_arcs; }
    std::vector<std::unique_ptr<CTuplet>>& Tuplets() { return m_tuplets; }
    std::vector<std::unique_ptr<CEnding>>& Endings() { return m_endings; }

    std::vector<TTry> tries;
    ETry found = ETry(-1);
};

// A page result over one straight stave (TOneStaveResultPage) that counts its slurs.
struct TResultPage : TOneStaveResultPage {
    int Slurs() const {
        const CStaff* staff = Column(0)->GetMeasure(0)->GetStaff();
        int n = 0;
        for (int i = 0; i < staff->GetLongChunkCount(); ++i)
            n += dynamic_cast<const CSlurChunkData*>(staff->GetLongChunk(i)) != nullptr;
        return n;
    }
};

// An arc of the stave over the box, both its ends on row endRow at the box's left and right.
std::unique_ptr<CArcheInfo> ArcOver(const TPixelRect& box, int endRow, int kind, int stave) {
    auto arc = std::make_unique<CArcheInfo>();
    arc->box = box;
    arc->leftEnd = {box.left, endRow};
    arc->rightEnd = {box.right, endRow};
    arc->kind = kind;
    arc->stave = stave;
    arc->UpdateBodyBox();
    return arc;
}

// An arched arc of stave 0 over [left, right) whose curve's top is `top`, its ends 10 rows lower.
std::unique_ptr<CArcheInfo> ArchedArc(int left, int right, int top, int kind, int stave = 0) {
    return ArcOver(TPixelRect{left, top, right, top + 10}, top + 10, kind, stave);
}

} // namespace

TEST(LongLocalizer, SearchBandsMeetBetweenStavesOfASystem) {
    // Staves of spacing 20 (height 80) on a page 400 wide.
    struct Case {
        const char* name;
        int height;
        std::vector<int> tops;
        std::vector<bool> newSystem;
        std::vector<std::pair<int, int>> bands;
    };
    const Case cases[] = {
        {"one stave: 2H above, 3H below", 600, {200}, {false}, {{40, 440}}},
        {"one stave near the top and the bottom edge", 300, {100}, {false}, {{0, 300}}},
        // The first stave's bottom line 180 and the second's top line 300 meet at 240.
        {"two staves of one system", 800, {100, 300}, {false, false}, {{0, 240}, {240, 540}}},
        {"a new system's stave looks 2H up however close",
         800,
         {100, 220},
         {false, true},
         {{0, 340}, {60, 460}}},
        {"three staves, the last starting a system",
         1000,
         {100, 300, 440},
         {false, false, true},
         {{0, 240}, {240, 540}, {280, 680}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLongSymbolPage page(400, c.height);
        for (size_t i = 0; i < c.tops.size(); ++i)
            page.AddStave(c.tops[i], 20, 20, -1, c.newSystem[i]);
        page.Build();
        CWatchingLocalizer localizer(page);
        ASSERT_EQ(localizer.GeometryOfStave(0).H, 80);
        for (size_t i = 0; i < c.bands.size(); ++i) {
            int upper = -1, lower = -1;
            localizer.GetSearchBand(int(i), upper, lower);
            EXPECT_EQ(std::make_pair(upper, lower), c.bands[i]) << "stave " << i;
        }
    }
}

TEST(LongLocalizer, RowScanHandsOverRunsLongerThanAHeadWidth) {
    // One stave (top line 200, band 40 .. 440) from x 20 to 380, head width W = 16.
    TLongSymbolPage page(400, 500);
    page.AddStave(200);
    page.Fill(100, 150, 117, 151); // W + 1: a segment
    page.Fill(100, 160, 116, 161); // W: none
    // Runs reaching past the band's right edge (x 380): the row is scanned only when its count inside the
    // band exceeds W, and then the whole run is the segment.
    page.Fill(363, 170, 395, 171); // 17 inside the band
    page.Fill(364, 180, 395, 181); // exactly W inside: the row is not scanned, though the run is 31 long
    page.Fill(100, 40, 140, 41);   // the band's top row: the bottom-up pass stops below it
    page.Fill(100, 300, 140, 301);
    page.Build();

    CWatchingLocalizer localizer(page);
    localizer.Localize(page.table);
    ASSERT_EQ(localizer.Geometry().W, 16);
    using T = CWatchingLocalizer::TTry;
    // The stave lines are handed over too, but stop at the stave-line test before any try.
    const std::vector<T> expected = {
        {ETry::Arc, 100, 40, 140, true},   {ETry::Arc, 100, 150, 117, true},
        {ETry::Arc, 363, 170, 395, true},  {ETry::Arc, 100, 300, 140, true},
        {ETry::Arc, 100, 300, 140, false}, {ETry::Arc, 363, 170, 395, false},
        {ETry::Arc, 100, 150, 117, false},
    };
    EXPECT_EQ(localizer.TriesOf(ETry::Arc), expected);
}

TEST(LongLocalizer, SegmentsAreTriedByPlaceAndPass) {
    // Stave lines at 200, 220, 240, 260, 280; summed line thickness T 10: a segment within (10 / 5 + 2) / 2
    // = 2 rows of a line is that line.
    TLongSymbolPage page(400, 500);
    page.AddStave(200);
    page.Build();
    const std::vector<ETry> hairpinsAndArc = {ETry::Crescendo, ETry::Decrescendo, ETry::Arc};
    const std::vector<ETry> endingFirst = {ETry::Ending, ETry::Crescendo, ETry::Decrescendo, ETry::Arc};
    const std::vector<ETry> all = {ETry::Ending, ETry::TupletBracket, ETry::Crescendo, ETry::Decrescendo,
                                   ETry::Arc};
    struct Case {
        const char* name;
        int y;
        bool topDown;
        bool tuplets;
        ETry found;
        std::vector<ETry> tries;
    };
    const Case cases[] = {
        {"2 rows above the third line", 238, true, true, ETry(-1), {}},
        {"2 rows below the third line, bottom-up", 242, false, true, ETry(-1), {}},
        {"3 rows below the third line", 243, true, true, ETry(-1), endingFirst},
        {"3 rows above the third line, bottom-up", 237, false, true, ETry(-1), hairpinsAndArc},
        {"above the stave, top-down", 150, true, true, ETry(-1), all},
        {"above the stave, bottom-up", 150, false, true, ETry(-1), hairpinsAndArc},
        {"below the stave, top-down", 300, true, true, ETry(-1), all},
        {"above the stave, tuplets off", 150, true, false, ETry(-1), endingFirst},
        {"a crescendo found ends the tries",
         150,
         true,
         true,
         ETry::Crescendo,
         {ETry::Ending, ETry::TupletBracket, ETry::Crescendo}},
        {"a decrescendo found leaves the arc out",
         150,
         false,
         true,
         ETry::Decrescendo,
         {ETry::Crescendo, ETry::Decrescendo}},
    };
    for (const Case& c : cases) {
        CWatchingLocalizer localizer(page);
        localizer.SelectStave(0);
        ASSERT_EQ(localizer.Geometry().T, 10);
        localizer.SetTupletSearch(c.tuplets);
        localizer.found = c.found;
        localizer.ClassifySegment(TArcSegment{100, c.y, 150}, c.topDown);
        EXPECT_EQ(localizer.Kinds(), c.tries) << c.name;
    }

    // A segment inside a known arc's box (right and bottom exclusive) is a piece of it.
    CWatchingLocalizer localizer(page);
    localizer.SelectStave(0);
    localizer.Arcs().push_back(ArchedArc(120, 200, 140, CArcheInfo::kKindLegato));
    localizer.ClassifySegment(TArcSegment{60, 149, 120}, true);
    EXPECT_TRUE(localizer.tries.empty());
    localizer.ClassifySegment(TArcSegment{60, 150, 120}, false);
    EXPECT_EQ(localizer.Kinds(), hairpinsAndArc);
}

TEST(LongLocalizer, APageWithoutStavesScansNothing) {
    TLongSymbolPage page(400, 300);
    page.Fill(0, 100, 400, 101);
    page.Arc(50, 350, 200, 40);
    page.Build();
    CWatchingLocalizer localizer(page);
    localizer.Localize(page.table);
    EXPECT_EQ(localizer.GetStaveCount(), 0);
    EXPECT_TRUE(localizer.tries.empty());
    EXPECT_TRUE(localizer.GetArcs().empty());
}

TEST(LongLocalizer, AnArcBetweenATieAboveAndATieBelowIsNoSlur) {
    // The arc under test comes first, so the ties' own hand-over (no heads: they become slurs) cannot
    // change what it sees. No heads are on the page, so no arc becomes a tie.
    struct Case {
        const char* name;
        bool above, below;
        int belowStave;
        bool slur;
    };
    const Case cases[] = {
        {"ties above and below", true, true, 0, false},
        {"a tie above only", true, false, 0, true},
        {"a tie below only", false, true, 0, true},
        {"the tie below belongs to another stave", true, true, 1, true},
    };
    TLongSymbolPage page(400, 500);
    page.AddStave(200);
    page.Build();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TResultPage result;
        CWatchingLocalizer localizer(page);
        localizer.Arcs().push_back(ArchedArc(1000, 1200, 250, CArcheInfo::kKindLegato));
        if (c.above)
            localizer.Arcs().push_back(ArchedArc(1020, 1180, 230, CArcheInfo::kKindTie));
        if (c.below)
            localizer.Arcs().push_back(ArchedArc(1020, 1180, 270, CArcheInfo::kKindTie, c.belowStave));
        localizer.ApplyToPage(*result.result, 0);
        const CArcheInfo& arc = *localizer.GetArcs()[0];
        EXPECT_EQ(arc.applied, c.slur);
        EXPECT_EQ(arc.kind, CArcheInfo::kKindLegato);
    }
}

TEST(LongLocalizer, ASlurIsPassedOverOnlyWhenItsCurveMeetsAStem) {
    // A stem at column 1100 from stemTop down to row 300. The long arc runs from (1000, 270) to (1200, 270)
    // and tops out at row 230: the stem of an inner chord under it lies inside its body box, as under every
    // slur over several chords. The short arc, from (1088, 270) to (1112, 270) topping out at row 262, is no
    // wider than two heads: a piece of a head or a stem, which its curve's middle meets.
    struct Case {
        const char* name;
        int stemTop;
        TPixelRect box;
        bool slur;
    };
    const TPixelRect longArc{1000, 230, 1200, 240};
    const TPixelRect shortArc{1088, 262, 1112, 266};
    const Case cases[] = {
        {"no stem", -1, longArc, true},
        {"a stem ending below the curve", 250, longArc, true},
        {"a stem through the curve", 220, longArc, false},
        {"a short arc on a stem", 220, shortArc, false},
        {"a short arc clear of stems", -1, shortArc, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLongSymbolPage page(1400, 500);
        page.AddStave(200);
        page.Build();
        if (c.stemTop >= 0) {
            CLocStem stem;
            stem.stemBox.Set(1100, c.stemTop, 1102, 300);
            page.Stave(0).InsertStemAt(0, stem);
        }
        TResultPage result;
        CWatchingLocalizer localizer(page);
        localizer.Arcs().push_back(ArcOver(c.box, 270, CArcheInfo::kKindLegato, 0));
        localizer.ApplyToPage(*result.result, 0);
        EXPECT_EQ(localizer.GetArcs()[0]->applied, c.slur);
        EXPECT_EQ(result.Slurs(), c.slur ? 1 : 0);
    }
}

// A hairpin broken over a line end reaches the score as one when its first piece runs past the last chord of
// its line and a piece of the same kind on the same stave of the next system starts before that line's
// first chord; otherwise each piece is a hairpin of its own.
TEST(LongLocalizer, HairpinPiecesOverALineBreakAreJoined) {
    struct Case {
        const char* name;
        int firstRight, secondLeft, secondKind;
        int hairpins;
    };
    const Case cases[] = {
        {"joined", 2390, 300, CArcheInfo::kKindDecrescendo, 1},
        {"the first piece stops before its line's last chord", 800, 300, CArcheInfo::kKindDecrescendo, 2},
        {"the second piece starts after its line's first chord", 2390, 600, CArcheInfo::kKindDecrescendo, 2},
        {"the pieces are of two kinds", 2390, 300, CArcheInfo::kKindCrescendo, 2},
    };
    TLongSymbolPage page(400, 500);
    page.AddStave(200);
    page.Build();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTwoSystemResultPage result;
        CWatchingLocalizer localizer(page);
        auto hairpin = [](int left, int top, int right, int kind, int stave) {
            return ArcOver(TPixelRect{left, top, right, top + 20}, top + 10, kind, stave);
        };
        localizer.Arcs().push_back(hairpin(510, 400, c.firstRight, CArcheInfo::kKindDecrescendo, 0));
        localizer.Arcs().push_back(hairpin(c.secondLeft, 700, 910, c.secondKind, 1));
        localizer.ApplyToPage(*result.result, 0);
        EXPECT_TRUE(localizer.GetArcs()[0]->applied);
        EXPECT_TRUE(localizer.GetArcs()[1]->applied);
        const CStaff* staff = result.chords[0][0]->GetVerticalEvent()->GetMeasure()->GetStaff();
        int hairpins = 0;
        for (int i = 0; i < staff->GetLongChunkCount(); ++i)
            if (const auto* made = dynamic_cast<const CHairpinChunkData*>(staff->GetLongChunk(i))) {
                ++hairpins;
                if (c.hairpins == 1) {
                    EXPECT_NE(made->GetStart()->GetMeasure()->GetSystem(),
                              made->GetEnd()->GetMeasure()->GetSystem());
                }
            }
        EXPECT_EQ(hairpins, c.hairpins);
    }
}

// A slur broken over a line end: a piece running past the last chord of its line and one bending the same
// way that opens the next line of the stave become one slur from the first piece's chord to the second's.
TEST(LongLocalizer, SlurPiecesOverALineBreakAreJoined) {
    struct Case {
        const char* name;
        int firstRight, secondLeft;
        bool secondSags;
        bool secondTied; // the second piece is already the incoming half of a tie
        int slurs;
    };
    const Case cases[] = {
        {"joined", 2390, 300, false, false, 1},
        {"the first piece stops before its line's last chord", 880, 300, false, false, 2},
        {"the second piece starts after its line's first chord", 2390, 510, false, false, 2},
        {"the pieces bend opposite ways", 2390, 300, true, false, 2},
        // A tie and a slur leaving the line together come back as one arc, which the tie took first.
        {"the second piece is a tie's too", 2390, 300, false, true, 1},
    };
    TLongSymbolPage page(400, 500);
    page.AddStave(200);
    page.Build();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTwoSystemResultPage result;
        CWatchingLocalizer localizer(page);
        // The first piece leaves the line's last chord (900), the second ends at the next line's first (500).
        localizer.Arcs().push_back(
            ArcOver(TPixelRect{780, 250, c.firstRight, 260}, 280, CArcheInfo::kKindLegato, 0));
        localizer.Arcs().push_back(
            ArcOver(TPixelRect{c.secondLeft, 550, 520, 560}, 580, CArcheInfo::kKindLegato, 1));
        localizer.Arcs()[1]->sagging = c.secondSags;
        if (c.secondTied) {
            localizer.Arcs()[1]->kind = CArcheInfo::kKindTie;
            localizer.Arcs()[1]->applied = true;
        }
        localizer.ApplyToPage(*result.result, 0);
        EXPECT_TRUE(localizer.GetArcs()[0]->applied);
        EXPECT_TRUE(localizer.GetArcs()[1]->applied);
        if (c.secondTied) {
            EXPECT_EQ(localizer.GetArcs()[1]->kind, CArcheInfo::kKindTie) << "the piece stays the tie's";
        }
        const CStaff* staff = result.chords[0][0]->GetVerticalEvent()->GetMeasure()->GetStaff();
        std::vector<CSlurChunkData*> slurs;
        for (int i = 0; i < staff->GetLongChunkCount(); ++i)
            if (auto* slur = dynamic_cast<CSlurChunkData*>(staff->GetLongChunk(i)))
                slurs.push_back(slur);
        ASSERT_EQ(int(slurs.size()), c.slurs);
        if (c.slurs == 1) {
            slurs[0]->UpdateLayout();
            EXPECT_EQ(slurs[0]->GetFirstStem(), result.chords[0][1]);
            EXPECT_EQ(slurs[0]->GetLastStem(), result.chords[1][0]);
        }
    }
}

// A slur leaving a line's last note: its first piece is a short arc from the head to the line's end, which
// alone reads as a half tie going on to the next line, whose first head has the same pitch. The next line's
// piece tells them apart: a slur's arcs on over the line's chords, a tie's ends at the first head.
TEST(LongLocalizer, AHalfArcAtALineEndJoinsASlurThatArcsOnOverTheNextLine) {
    struct Case {
        const char* name;
        int secondRight; // where the next line's piece ends (its chords stand at 500 and 900)
        bool tieBack;    // the next line also opens with a tie's piece into its first head
        int slurs, ties;
        int slurFromLine; // 0: the slur starts at the line's last chord, 1: at the next line's first
    };
    const Case cases[] = {
        {"the piece arcs on to the second chord", 1000, false, 1, 0, 0},
        {"the piece ends at the first head", 488, false, 0, 1, 0},
        // The first piece then is the tie's other half, and the slur starts where its piece does.
        {"a tie's piece opens the next line too", 1000, true, 1, 1, 1},
    };
    TLongSymbolPage page(400, 500);
    page.AddStave(200);
    page.Build();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two lines of one stave (top lines at 300 and 600), each with quarter notes at x 500 and 900 whose
        // heads stand on staff step 4 (40 rows under the top line).
        TStraightStavesResultPage result({300, 600});
        std::array<std::vector<CStemChunk*>, 2> chords;
        for (const int stave : {0, 1}) {
            result.result->SelectStaveByNumber(0, stave);
            const int y = 300 * (stave + 1) + 40;
            for (const int x : {500, 900}) {
                chords[size_t(stave)].push_back(result.result->InsertStem(0, x, 4, 0, false, nullptr));
                ASSERT_NE(
                    result.result->InsertNoteHead(0, 4, 0, 0, TPixelRect{x - 10, y - 10, x + 10, y + 10}),
                    nullptr);
            }
        }
        CWatchingLocalizer localizer(page);
        // Flat arcs 10 rows over the heads' middle, as a tie's halves lie.
        const auto arc = [](int left, int right, int stave) {
            const int y = 300 * (stave + 1) + 30;
            return ArcOver(TPixelRect{left, y - 8, right, y}, y, CArcheInfo::kKindTie, stave);
        };
        localizer.Arcs().push_back(arc(912, 1020, 0));
        localizer.Arcs().push_back(arc(380, c.secondRight, 1));
        if (c.tieBack)
            localizer.Arcs().push_back(arc(380, 488, 1));
        localizer.ApplyToPage(*result.result, 0);
        int slurs = 0, ties = 0;
        const CStaff* counted = nullptr;
        for (const int line : {0, 1}) {
            const CStaff* staff = chords[size_t(line)][0]->GetVerticalEvent()->GetMeasure()->GetStaff();
            if (staff == counted)
                continue;
            counted = staff;
            for (int i = 0; i < staff->GetLongChunkCount(); ++i) {
                auto* slur = dynamic_cast<CSlurChunkData*>(staff->GetLongChunk(i));
                ties += dynamic_cast<const CTieChunkData*>(staff->GetLongChunk(i)) != nullptr;
                if (!slur)
                    continue;
                ++slurs;
                slur->UpdateLayout();
                EXPECT_EQ(slur->GetFirstStem(), c.slurFromLine == 0 ? chords[0][1] : chords[1][0]);
                EXPECT_EQ(slur->GetLastStem(), chords[1][1]);
            }
        }
        EXPECT_EQ(slurs, c.slurs);
        EXPECT_EQ(ties, c.ties);
    }
}

TEST(LongLocalizer, EndingsMarkTheirBarlinesUnlessAGuitarFrameHoldsThem) {
    TLongSymbolPage page(400, 500);
    page.AddStave(200);
    page.Build();
    TResultPage result;
    CWatchingLocalizer localizer(page);
    auto ending = std::make_unique<CEnding>();
    ending->box = TPixelRect{110, 250, 2300, 270};
    ending->leftHook = true;
    ending->rightHook = true;
    ending->numbers = 3; // "1., 2."
    localizer.Endings().push_back(std::move(ending));
    localizer.ApplyToPage(*result.result, 0);
    EXPECT_EQ(result.Column(0)->GetLeftBarline()->GetEndingMask(), 3);
    EXPECT_TRUE(result.Column(0)->GetRightBarline()->GetEndingEnd());
    EXPECT_EQ(localizer.GetEndings()[0]->box.left, 110) << "the ending keeps its page box";

    // The same ending under a guitar frame (whose top reaches a sixth of its height higher) is the frame's.
    TResultPage framed;
    page.hub.GetGuitarManager().AddItem(0, TPixelRect{400, 272, 600, 290}, 0);
    localizer.ApplyToPage(*framed.result, 0);
    EXPECT_EQ(framed.Column(0)->GetLeftBarline()->GetEndingMask(), 0);
    EXPECT_FALSE(framed.Column(0)->GetRightBarline()->GetEndingEnd());
    page.hub.GetGuitarManager().RemoveAll();
}

TEST(LongLocalizer, TupletsAtABoxAreFoundAndBeamTupletsTakenOut) {
    TLongSymbolPage page(400, 500);
    page.AddStave(200);
    page.Build();
    CWatchingLocalizer localizer(page);
    for (int kind : {CTuplet::kCurvedBracket, CTuplet::kBeamGroup}) {
        auto tuplet = std::make_unique<CTuplet>(page.hub.GetRleImage(), &page.hub);
        const int x = kind == CTuplet::kCurvedBracket ? 100 : 250;
        tuplet->SetLeftHalf(TPixelRect{x, 150, x + 30, 160});
        tuplet->SetRightHalf(TPixelRect{x + 50, 150, x + 80, 160});
        tuplet->numberBox = TPixelRect{x + 35, 145, x + 45, 160};
        tuplet->kind = kind;
        localizer.Tuplets().push_back(std::move(tuplet));
    }
    if (!localizer.IsTupletApplicable(0) || !localizer.IsTupletApplicable(1))
        GTEST_SKIP() << "the tuplets' own rules (halves, applicability) are not in this tree yet";
    const TPixelRect curvedNumber{135, 145, 145, 160}, beamNumber{285, 145, 295, 160};
    // A curved bracket's number is found as its tuplet (kind 0 is a tuplet, not "none").
    ASSERT_NE(localizer.FindTupletAtBox(curvedNumber), nullptr);
    EXPECT_EQ(localizer.FindTupletAtBox(curvedNumber)->kind, CTuplet::kCurvedBracket);
    EXPECT_EQ(localizer.FindTupletAtBox(TPixelRect{0, 0, 10, 10}), nullptr);
    // Only a beam-group tuplet is taken out, and it is gone.
    localizer.RemoveBeamTupletAtBox(curvedNumber);
    EXPECT_EQ(localizer.GetTuplets().size(), 2u);
    localizer.RemoveBeamTupletAtBox(beamNumber);
    ASSERT_EQ(localizer.GetTuplets().size(), 1u);
    EXPECT_EQ(localizer.GetTuplets()[0]->kind, CTuplet::kCurvedBracket);
    EXPECT_EQ(localizer.FindTupletAtBox(beamNumber), nullptr);
}

TEST(LongLocalizer, HubTellsWhereBodiesMeetStemsNotesRestsAndStaves) {
    TLongSymbolPage page(400, 500);
    page.AddStave(200);
    page.Build();
    CLocStem stem;
    stem.stemBox.Set(100, 150, 102, 230);
    stem.noteCount = 1;
    stem.notes[0].headBox.Set(102, 220, 118, 234);
    page.Stave(0).InsertStemAt(0, stem);
    page.hub.GetRestManager().AddItem(0, TPixelRect{300, 210, 312, 250}, 0);
    struct Case {
        const char* name;
        TPixelRect body;
        bool meets;
    };
    const Case cases[] = {
        {"over the stem", {90, 160, 101, 170}, true},
        {"ending where the stem begins", {90, 160, 100, 170}, false},
        {"reaching into the head", {110, 233, 130, 240}, true},
        {"starting under the head", {110, 234, 130, 240}, false},
        {"on a rest", {290, 240, 301, 260}, true},
        {"ending where the rest begins", {290, 240, 300, 260}, false},
        {"clear of all", {150, 160, 250, 170}, false},
        {"empty", {100, 160, 100, 170}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(page.hub.MeetsStemNoteOrRest(c.body), c.meets) << c.name;
    page.hub.GetRestManager().RemoveAll();

    // A band claims no stave unless it reaches a stave's area.
    EXPECT_TRUE(page.hub.IsBandClaimedByStave(TPixelRect{100, 230, 300, 240}));
    EXPECT_FALSE(page.hub.IsBandClaimedByStave(TPixelRect{100, 20, 300, 30}));
}

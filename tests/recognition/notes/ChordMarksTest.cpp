// The marks, accidentals and dots of a chord: the dot searches behind the heads on small drawn pages (with a
// dot network that answers the same for every window), the trimming of dots and accidentals that other
// symbols claim, and the mark bits set by hand as the mark detectors would set them.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "image/PageImage.h"
#include "recognition/classifiers/Sagacor.h"
#include "recognition/classifiers/SagacorImage.h"
#include "recognition/engine/LocSegment.h"
#include "recognition/engine/LocStave.h"
#include "recognition/engine/LocStaveParams.h"
#include "recognition/engine/PageRecognizer.h"
#include "recognition/notes/LocStem.h"
#include "recognition/symbols/LocPageHub.h"
#include "tests/recognition/classifiers/NetTestTables.h"
#include "tests/recognition/engine/RecordingNotifier.h"
#include "tests/recognition/stavestart/AccidentalPage.h"

namespace {

// The dot network's place in the classifier library and its class for a dot.
constexpr int kDotNet = 1;
constexpr int kDotClass = 15;
// Head widths of the stave (solid and outline means).
constexpr int kHeadWidth = 24;

// A round dot of radius r centred on (cx, cy).
void Dot(TAccidentalPage& page, double cx, double cy, double r) {
    for (int y = int(cy - r) - 1; y <= int(cy + r) + 1; ++y)
        for (int x = int(cx - r) - 1; x <= int(cx + r) + 1; ++x)
            if (std::hypot(x - cx, y - cy) <= r)
                page.Ink(x, y);
}

// A dot network that answers "dot" for a window of plain paper and "no dot" for a window holding any ink.
// Layer 1's first map sums its patch so that paper gives 0 and ink a positive value; the next two layers
// pass that on through their first map and neuron, and the last layer turns the dot output down with it.
std::vector<float> InkRefusingDotTable(const sagacor::LearnedNet& net) {
    namespace t = net_test_tables;
    const int count = net.GetOutputCount();
    std::vector<float> table = t::MakeZeroTable(count);
    constexpr float kPaper = 1.0f - 255.0f / 128.0f; // the net's input for a paper pixel
    constexpr float kPatchWeight = 0.04f;
    for (size_t i = 0; i < 25; ++i)
        table[t::kLayer1Weights + i] = kPatchWeight;
    table[t::kLayer1Biases] = -25.0f * kPatchWeight * kPaper;
    for (size_t i = 0; i < 25; ++i)
        table[t::kLayer2Weights + i] = 1.0f;
    for (size_t i = 0; i < 1250; ++i)
        table[t::kLayer3Rows + i] = 1.0f;
    for (int k = 0; k < count; ++k) {
        const size_t row = t::kLayer4Rows + 101 * size_t(k);
        const bool dot = net.GetClassId(k) == kDotClass;
        table[row + 100] = dot ? 0.5f : 0.3f;
        table[row] = dot ? -20.0f : 0.0f;
    }
    return table;
}

// A page recogniser whose hub holds the drawn page's stave as stave 0, with the page's run-length image and,
// when asked, a dot network that answers `dot` (or "not a dot") for every window.
struct CMarksPage {
    explicit CMarksPage(TAccidentalPage& drawn) : recognizer(notifier), hub(recognizer.GetHub()) {
        page.reset(NewBilevelImage(drawn.bitmap.height, drawn.bitmap.width));
        std::memcpy(page->bits, drawn.data.data(),
                    std::min(drawn.data.size(), size_t(page->bytesPerRow) * size_t(drawn.bitmap.height)));
        EXPECT_TRUE(recognizer.SetPage(*page));
        recognizer.PrepareRunLengthPage(page->bits);
        stave = drawn.stave;
        hub.InitStaveParams(0, stave, kHeadWidth, kHeadWidth, 7);
    }
    ~CMarksPage() { hub.SetClassifier(nullptr); }

    // The dot network answering dot (or not) for every window, over a page of plain paper.
    void LoadDotNet(bool dot) {
        library = std::make_unique<sagacor::Sagacor>(nullptr, 1);
        ASSERT_EQ(library->GetNet(kDotNet).GetName(), "dotNet");
        LoadDotTable(
            net_test_tables::MakeConstantAnswerTable(library->GetNet(kDotNet), dot ? kDotClass : 171, 0.9f));
    }
    // The dot network refusing the windows that meet the block inked (in the network's picture only).
    void LoadInkRefusingDotNet(const TShortRect& block) {
        library = std::make_unique<sagacor::Sagacor>(nullptr, 1);
        LoadDotTable(InkRefusingDotTable(library->GetNet(kDotNet)));
        sagacor::Image& picture = *netPicture;
        for (int y = block.top; y < block.bottom; ++y)
            for (int x = block.left; x < block.right; ++x)
                picture(unsigned(x), unsigned(y)) = 0;
    }
    void LoadDotTable(std::vector<float> dotTable) {
        table = std::move(dotTable);
        library->GetNet(kDotNet).SetTable(table);
        library->LoadNets();
        netPicture =
            std::make_shared<sagacor::Image>(unsigned(recognizer.GetPageBitmap().width),
                                             unsigned(recognizer.GetPageBitmap().height), 1u, 1u, 255);
        library->SetImage(netPicture);
        hub.SetClassifier(library.get());
    }

    CLocStave& Stave() { return *hub.GetStave(0); }
    CLocStaveParams& Params() { return Stave().GetParams(); }
    // A stem of the stave's table (stem up, its stem at stemX) with solid heads right of it at the given
    // positions and left edges.
    CLocStem& AddStem(int stemX, std::initializer_list<std::pair<int, int>> heads,
                      const TAccidentalPage& drawn) {
        CLocStave& stave = Stave();
        const int top = drawn.LineY(0) - 40, bottom = drawn.LineY(4) + 20;
        CLocStem& stem = stave.GetStem(stave.InsertStemBox(Rect(stemX, top, stemX + 2, bottom)));
        for (const auto& [position, left] : heads) {
            CLocNote note;
            note.Init(&hub);
            const int y = drawn.PositionRow(position);
            note.SetFound(position, Rect(left, y - 9, left + kHeadWidth, y + 9));
            note.solid = 1;
            note.leftOfStem = 0;
            stem.AppendNote(note, false);
        }
        stem.OrderNotes();
        stem.UpdateBox(true);
        return stem;
    }

    static TShortRect Rect(int l, int t, int r, int b) {
        TShortRect rect;
        rect.Set(l, t, r, b);
        return rect;
    }

    CRecordingNotifier notifier;
    CPageRecognizer recognizer;
    CLocPageHub& hub;
    TStave stave;
    std::unique_ptr<PageImage, void (*)(PageImage*)> page{nullptr, FreeImage};
    std::unique_ptr<sagacor::Sagacor> library;
    std::shared_ptr<sagacor::Image> netPicture;
    std::vector<float> table;
};

TShortRect Rect(int l, int t, int r, int b) {
    return CMarksPage::Rect(l, t, r, b);
}

// A stem record (not in a table) with one head per box, right of the stem, positions from 129 upward.
CLocStem HandStem(std::initializer_list<TShortRect> heads) {
    CLocStem stem;
    stem.Init(nullptr, true);
    stem.stemBox = Rect(100, 20, 102, 120);
    int position = 129;
    for (const TShortRect& head : heads) {
        CLocNote note;
        note.Init(nullptr);
        note.SetFound(position++, head);
        stem.AppendNote(note, false);
    }
    stem.OrderNotes();
    stem.UpdateBox(true);
    return stem;
}

} // namespace

TEST(ChordMarks, DotsBehindAHeadNeedTheDotNetsConfirmation) {
    // A space head at 129 with two dots behind it. The dot network is asked about a square a stave height
    // (80) wide around each dot; in the last case it refuses the squares holding a mark placed right of the
    // first dot's square, which only the second dot's square reaches.
    const int headLeft = 300;
    enum class ENet { None, Refuses, Takes, RefusesSecond };
    struct TCase {
        const char* name;
        ENet net;
        int dots;
    } cases[] = {
        {"no net: nothing found", ENet::None, 0},
        {"the net refuses every candidate", ENet::Refuses, 0},
        {"the net takes both", ENet::Takes, 2},
        {"the net refuses the second candidate", ENet::RefusesSecond, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TAccidentalPage drawn(420, 300, 100);
        const int y = drawn.PositionRow(129);
        drawn.Fill(headLeft, y - 9, headLeft + kHeadWidth, y + 9);
        // The search starts W / 5 = 4 columns right of the head; a dot is 4 to 15 pixels across.
        Dot(drawn, 334, y, 4);
        Dot(drawn, 347, y, 4);
        ASSERT_TRUE(drawn.Build());
        CMarksPage page(drawn);
        if (c.net == ENet::Refuses || c.net == ENet::Takes)
            page.LoadDotNet(c.net == ENet::Takes);
        if (c.net == ENet::RefusesSecond)
            page.LoadInkRefusingDotNet(Rect(378, y - 4, 384, y + 4));
        CLocStem& stem = page.AddStem(headLeft - 2, {{129, headLeft}}, drawn);
        stem.FindDots(page.Params());
        const CLocNote& head = stem.GetNote(0);
        EXPECT_EQ(head.dots, c.dots);
        // The dots box joins the dots as the dot finder measures them (without a disk's one-pixel tips).
        if (c.dots > 0) {
            EXPECT_EQ(head.dotsBox.left, 331);
            EXPECT_EQ(head.dotsBox.top, y - 3);
            EXPECT_EQ(head.dotsBox.right, c.dots == 1 ? 337 : 350);
        }
    }
}

TEST(ChordMarks, LooseDotsGoToTheNearestHeadWithoutDots) {
    // Two heads a third apart; a clean round dot beside the lower one needs no network.
    TAccidentalPage drawn(500, 300, 100);
    const int left = 200;
    for (const int p : {129, 131})
        drawn.Fill(left, drawn.PositionRow(p) - 9, left + kHeadWidth, drawn.PositionRow(p) + 9);
    // A square 8 pixels across: black enough that no network is asked.
    drawn.Fill(left + kHeadWidth + 6, drawn.PositionRow(129) - 4, left + kHeadWidth + 14,
               drawn.PositionRow(129) + 4);
    ASSERT_TRUE(drawn.Build());
    CMarksPage page(drawn);
    CLocStem& stem = page.AddStem(left - 2, {{131, left}, {129, left}}, drawn);
    stem.FindLooseDots(page.Params());
    CLocNote* lower = stem.GetOrderedNote(1);
    ASSERT_NE(lower, nullptr);
    ASSERT_EQ(lower->position, 129);
    EXPECT_EQ(lower->dots, 1);
    EXPECT_EQ(stem.GetOrderedNote(0)->dots, 0);
    // The found dot is known now: a second search leaves it out and finds nothing more.
    const TShortRect first = lower->dotsBox;
    std::array<TShortRect, 10> known{};
    EXPECT_EQ(stem.CollectDotBoxes(first, known, page.Params()), 1);
    EXPECT_EQ(known[0], first);
    stem.FindLooseDots(page.Params());
    EXPECT_EQ(lower->dotsBox, first);
    EXPECT_EQ(stem.GetOrderedNote(0)->dots, 0);
}

TEST(ChordMarks, DotOwnerIsTheNearestHeadWithoutDotsUnlessADottedHeadOverlapsTheDot) {
    CLocStem stem = HandStem({Rect(110, 40, 130, 56), Rect(110, 60, 130, 76)});
    const TShortRect dot = Rect(134, 62, 140, 68);
    EXPECT_EQ(stem.FindDotOwner(dot), &stem.GetNote(1));
    // The nearer head has a dot already: the other head takes it.
    stem.GetNote(1).SetDots(1, Rect(134, 70, 140, 76));
    EXPECT_EQ(stem.FindDotOwner(dot), &stem.GetNote(0));
    // A dot overlapping a head that already has dots belongs to no head.
    EXPECT_EQ(stem.FindDotOwner(Rect(126, 62, 132, 68)), nullptr);
    // Every head dotted: no owner.
    stem.GetNote(0).SetDots(1, Rect(134, 44, 140, 50));
    EXPECT_EQ(stem.FindDotOwner(dot), nullptr);
}

TEST(ChordMarks, TrimDotsKeepsTheDotsThatFitOutsideTheClaimedBox) {
    // Two dots 6 wide with a gap of 5: a dots box 17 wide and 6 high behind the head.
    const TShortRect twoDots = Rect(134, 45, 151, 51);
    struct TCase {
        const char* name;
        int dots;
        TShortRect claimed;
        bool changed;
        int left; // dots afterwards
        TShortRect kept;
    } cases[] = {
        {"the right half of two dots leaves one", 2, Rect(143, 40, 160, 60), true, 1, Rect(134, 45, 143, 51)},
        {"the left half likewise", 2, Rect(120, 40, 142, 60), true, 1, Rect(142, 45, 151, 51)},
        {"most of the width takes both", 2, Rect(137, 40, 160, 60), true, 0, TShortRect{}},
        {"the whole box leaves nothing", 2, Rect(130, 40, 160, 60), true, 0, TShortRect{}},
        {"a single dot goes at any overlap", 1, Rect(150, 40, 160, 60), true, 0, TShortRect{}},
        {"a box beside the dots changes nothing", 2, Rect(152, 40, 160, 60), false, 2, twoDots},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        CLocStem stem = HandStem({Rect(110, 40, 130, 56)});
        stem.GetNote(0).SetDots(c.dots, twoDots);
        stem.UpdateDots();
        ASSERT_EQ(stem.dots, c.dots);
        EXPECT_EQ(stem.TrimDots(c.claimed), c.changed);
        EXPECT_EQ(stem.GetNote(0).dots, c.left);
        EXPECT_EQ(stem.GetNote(0).dotsBox, c.kept);
        EXPECT_EQ(stem.dots, c.left);
    }
    // A chord without dots is left alone.
    CLocStem plain = HandStem({Rect(110, 40, 130, 56)});
    EXPECT_FALSE(plain.TrimDots(Rect(0, 0, 500, 500)));
}

TEST(ChordMarks, DotsWhollyInsideAFlagsBoxAreItsCurlAndGo) {
    // A stem-up chord of two heads; the flag's box right of the stem reaches down to the lower head.
    const TShortRect flag = Rect(131, 10, 148, 62);
    struct TCase {
        const char* name;
        TShortRect dots;
        bool cleared;
    } cases[] = {
        {"a dot inside the flag's box", Rect(140, 52, 146, 62), true},
        {"a dot on its edge", Rect(131, 10, 137, 16), true},
        {"a dot one column past its right edge", Rect(143, 52, 149, 58), false},
        {"a dot one row below it", Rect(140, 57, 146, 63), false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        CLocStem stem = HandStem({Rect(110, 40, 130, 56), Rect(110, 60, 130, 76)});
        stem.GetNote(0).SetDots(1, c.dots);
        stem.GetNote(1).SetDots(2, Rect(152, 64, 169, 70)); // right of the flag: kept
        stem.UpdateDots();
        EXPECT_EQ(stem.ClearDotsWithin(flag), c.cleared);
        EXPECT_EQ(stem.GetNote(0).dots, c.cleared ? 0 : 1);
        EXPECT_EQ(stem.GetNote(1).dots, 2);
    }
}

TEST(ChordMarks, AccidentalClashKeepsAnAccidentalNearItsHead) {
    // Head 20 wide at 110; an accidental ending 5 before it (near) and one ending 25 before it (far).
    const TShortRect near = Rect(90, 40, 105, 70), far = Rect(70, 40, 85, 70);
    struct TCase {
        const char* name;
        TShortRect accidental;
        CLocStem::TClashSymbol symbol;
        int heads;
        bool result, keep, cleared;
    } cases[] = {
        {"near: kept, the symbol goes", near, {Rect(95, 50, 100, 60), false, 0}, 1, true, true, false},
        {"far: cleared", far, {Rect(75, 50, 80, 60), false, 0}, 1, true, false, true},
        {"not met: nothing", near, {Rect(10, 50, 20, 60), false, 0}, 1, false, false, false},
        {"a marked symbol counting 3 on one head wins",
         near,
         {Rect(95, 50, 100, 60), true, 3},
         1,
         true,
         false,
         true},
        {"but not on a stem of two heads", near, {Rect(95, 50, 100, 60), true, 3}, 2, true, true, false},
        {"nor with a count of 2", near, {Rect(95, 50, 100, 60), true, 2}, 1, true, true, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        CLocStem stem = c.heads == 1 ? HandStem({Rect(110, 45, 130, 61)})
                                     : HandStem({Rect(110, 45, 130, 61), Rect(110, 80, 130, 96)});
        stem.GetNote(0).SetAccidental(128, c.accidental, 0);
        bool keep = !c.keep;
        EXPECT_EQ(stem.ResolveAccidentalClash(c.symbol, keep), c.result);
        EXPECT_EQ(keep, c.keep);
        EXPECT_EQ(stem.GetNote(0).accidental == CLocNote::kNoAccidental, c.cleared);
    }
}

TEST(ChordMarks, TenutoMarksOnAnotherStemsHeadRowsGo) {
    CLocStem stem = HandStem({Rect(110, 40, 130, 56)});
    CLocStaveParams params;
    TStave stave;
    stave.sectionCount = 2;
    for (int s = 0; s < 2; ++s) {
        stave.sections[size_t(s)].lineCount = 5;
        for (int i = 0; i < 5; ++i)
            stave.sections[size_t(s)].y[size_t(i)] = 100 + 20 * i;
    }
    stave.sections[1].x = 1000;
    stave.rightEnd = 1000;
    params.Init(&stave, nullptr, 24, 24, 7); // stave height 80: rows grow by 8
    stem.marks = 0x100 | 0x200 | 0x10;
    stem.SetMarkBox(8, 110, 20, 130, 24);   // tenuto above
    stem.SetMarkBox(9, 110, 200, 130, 204); // tenuto below
    // Rows 31..40 grown by 8 reach the tenuto above (ending at row 24) but not the one below.
    EXPECT_TRUE(stem.ClearMarksOnRows(Rect(0, 31, 500, 40), params));
    EXPECT_EQ(stem.marks, 0x200u | 0x10u);
    EXPECT_FALSE(stem.ClearMarksOnRows(Rect(0, 150, 500, 190), params)); // ends 2 rows short
    EXPECT_TRUE(stem.ClearMarksOnRows(Rect(0, 150, 500, 193), params));
    EXPECT_EQ(stem.marks, 0x10u);
    // Without tenuto bits nothing is looked at.
    stem.SetMarkBox(4, 0, 0, 500, 500);
    EXPECT_FALSE(stem.ClearMarksOnRows(Rect(0, 0, 500, 500), params));
    EXPECT_EQ(stem.marks, 0x10u);
}

TEST(ChordMarks, FermataHoldsASegmentWithinItsGrownBox) {
    CLocStem stem = HandStem({Rect(110, 40, 130, 56)});
    stem.SetMarkBox(2, 100, 0, 140, 20);    // fermata above: grown to 80..160, -10..30
    stem.SetMarkBox(3, 100, 100, 140, 120); // fermata below: grown to 80..160, 90..130
    TLocSegment inside, across, below;
    inside.Set(81, -9, 159, 29, 2);
    across.Set(81, 10, 161, 10, 2);
    below.Set(90, 95, 150, 125, 2);
    EXPECT_FALSE(stem.FermataContains(inside)); // no fermata bit yet
    stem.marks = 0x4;
    EXPECT_TRUE(stem.FermataContains(inside));
    EXPECT_FALSE(stem.FermataContains(across));
    EXPECT_FALSE(stem.FermataContains(below));
    stem.marks = 0x8;
    EXPECT_FALSE(stem.FermataContains(inside));
    EXPECT_TRUE(stem.FermataContains(below));
}

TEST(ChordMarks, MarkSearchStartsOverAndFindsNothingOnAPageWithoutMarks) {
    TAccidentalPage drawn(400, 300, 100);
    ASSERT_TRUE(drawn.Build());
    CMarksPage page(drawn);
    CLocStem& stem = page.AddStem(200, {{129, 202}}, drawn);
    stem.marks = 0x10;
    page.hub.SetNoteOptions(false, true);
    EXPECT_FALSE(stem.FindMarks(page.Params()));
    EXPECT_EQ(stem.marks, 0u);
    // Without a page image nothing is searched either.
    CLocStem alone = HandStem({Rect(110, 40, 130, 56)});
    alone.marks = 0x4;
    EXPECT_FALSE(alone.FindMarks(page.Params()));
    EXPECT_EQ(alone.marks, 0u);
}

TEST(ChordMarks, AccidentalSearchLeavesHeadsAloneWhenItFindsNothing) {
    TAccidentalPage drawn(400, 300, 100);
    ASSERT_TRUE(drawn.Build());
    CMarksPage page(drawn);
    CLocStem& stem = page.AddStem(200, {{131, 202}, {129, 202}}, drawn);
    const TShortRect box = stem.box;
    EXPECT_EQ(stem.FindAccidentals(page.Params(), 1), 0);
    EXPECT_EQ(stem.GetNote(0).accidental, CLocNote::kNoAccidental);
    EXPECT_EQ(stem.box, box);
    // No heads ordered: nothing asked.
    CLocStem empty;
    empty.Init(&page.hub, true);
    EXPECT_EQ(empty.FindAccidentals(page.Params(), 1), 0);
}

TEST(ChordMarks, RandomHeadsOnANoisePageGoThroughTheDotSearches) {
    // A noise page with a stave; heads anywhere, also across the page's edges and larger than the page.
    TAccidentalPage drawn(300, 240, 80);
    std::mt19937 random(52);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 300; ++x)
            if (random() % 3 == 0)
                drawn.Ink(x, y);
    ASSERT_TRUE(drawn.Build());
    CMarksPage page(drawn);
    page.LoadDotNet(true);
    std::uniform_int_distribution<int> coordinate(-60, 360), size(0, 80), position(110, 150);
    for (int round = 0; round < 60; ++round) {
        const int x = coordinate(random), y = coordinate(random);
        CLocStem& stem = page.Stave().GetStem(
            page.Stave().InsertStemBox(Rect(x, y, x + 1 + size(random), y + 1 + size(random))));
        const int heads = 1 + round % 4;
        for (int h = 0; h < heads; ++h) {
            CLocNote note;
            note.Init(&page.hub);
            const int l = coordinate(random), t = coordinate(random);
            note.SetFound(position(random), Rect(l, t, l + size(random), t + size(random)));
            note.solid = round % 2;
            stem.AppendNote(note, false);
        }
        stem.OrderNotes();
        stem.UpdateBox(true);
        stem.FindDots(page.Params());
        stem.FindLooseDots(page.Params());
        stem.UpdateDots();
        for (int h = 0; h < heads; ++h)
            EXPECT_LE(stem.GetNote(h).dots, 3);
        stem.TrimDots(Rect(coordinate(random), coordinate(random), coordinate(random), coordinate(random)));
        stem.FindMarks(page.Params());
        stem.FindAccidentals(page.Params(), 0);
        if (page.Stave().GetStemCount() > 200)
            break;
    }
    // A stave of spacing 0 is skipped.
    page.stave.spacing = 0;
    CLocStem& last = page.Stave().GetStem(0);
    last.FindDots(page.Params());
    last.FindMarks(page.Params());
}

TEST(ChordMarks, AccidentalsFoundBeforeTheHeadsGoToTheirHeads) {
    // A chord of two heads right of its stem, a sharp before the upper one only.
    TAccidentalPage drawn(500, 300, 100);
    const int left = 240;
    for (const int p : {131, 128}) {
        const int y = drawn.PositionRow(p);
        for (int yy = y - 8; yy < y + 8; ++yy)
            for (int xx = left; xx < left + 22; ++xx) {
                const double dx = (xx - (left + 11)) / 11.0, dy = (yy - y) / 8.0;
                if (dx * dx + dy * dy <= 1.0)
                    drawn.Ink(xx, yy);
            }
    }
    drawn.Fill(left - 2, drawn.LineY(0) - 40, left, drawn.PositionRow(128) + 8); // the stem
    drawn.Sharp(left - 27, 131);
    ASSERT_TRUE(drawn.Build());
    CMarksPage page(drawn);
    CLocStem& stem = page.AddStem(left - 2, {{131, left}, {128, left}}, drawn);
    const TShortRect before = stem.box;
    EXPECT_EQ(stem.FindAccidentals(page.Params(), 1), 1);
    const CLocNote& upper = *stem.GetOrderedNote(0);
    EXPECT_EQ(upper.accidental, 128);
    EXPECT_EQ(upper.accidentalValue, 1);
    EXPECT_NEAR(upper.accidentalBox.left, left - 27, 4);
    EXPECT_EQ(stem.GetOrderedNote(1)->accidental, CLocNote::kNoAccidental);
    // The chord's box widens to the sharp's left, top and bottom.
    EXPECT_EQ(stem.box.left, upper.accidentalBox.left);
    EXPECT_EQ(stem.box.top, std::min(before.top, upper.accidentalBox.top));
    EXPECT_EQ(stem.box.right, before.right);
}

// The accidentals left of a chord's heads, on a drawn stave with sharps, flats, naturals and double sharps.
#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "recognition/engine/LocStaveParams.h"
#include "recognition/engine/PageRecognizer.h"
#include "tests/recognition/engine/RecordingNotifier.h"
#include "tests/recognition/stavestart/AccidentalPage.h"

namespace {

// A drawn stave with note heads and the recogniser reading it.
struct THeadPage : TAccidentalPage {
    THeadPage() : recognizer(notifier) {}

    // A solid head at staff position p with its left edge at x; answers its box.
    TShortRect Head(int x, int p) {
        const int y = PositionRow(p);
        for (int yy = y - 8; yy < y + 8; ++yy)
            for (int xx = x; xx < x + 22; ++xx) {
                const double dx = (xx - (x + 11)) / 11.0, dy = (yy - y) / 8.0;
                if (dx * dx + dy * dy <= 1.0)
                    Ink(xx, yy);
            }
        TShortRect box;
        box.Set(x, y - 8, x + 22, y + 8);
        return box;
    }
    // A natural 16 columns wide (the search wants at least seven tenths of a spacing) at staff position p,
    // its left column at x.
    void WideNatural(int x, int p) {
        const int y = PositionRow(p);
        Fill(x, y - 28, x + 3, y + 12);
        Fill(x + 13, y - 12, x + 16, y + 28);
        Bar(x, x + 16, y - 7, 3, 4);
        Bar(x, x + 16, y + 9, 3, 4);
    }
    // A double sharp centred at (cx, row of p): two thick crossing diagonals with square tips.
    void DoubleSharp(int cx, int p) {
        const int y = PositionRow(p);
        for (int dy = -8; dy <= 8; ++dy)
            for (int dx = -8; dx <= 8; ++dx) {
                const bool stroke = std::abs(dy - dx) <= 3 || std::abs(dy + dx) <= 3;
                const bool tip = std::abs(dx) >= 5 && std::abs(dy) >= 5;
                if (stroke || tip)
                    Ink(cx + dx, y + dy);
            }
    }
    void Finish() {
        ASSERT_TRUE(Build());
        recognizer.SetResolution(11811, 11811); // 300 dpi
        ASSERT_TRUE(recognizer.SetPageSize(bitmap.width, bitmap.height));
        recognizer.PrepareRunLengthPage(data.data());
        params.Init(&stave, &recognizer.GetPageBitmap(), 22, 24, 7);
    }
    // The search for the given heads (their boxes and positions): the codes, boxes back in heads.
    std::vector<int> Search(std::vector<TShortRect>& heads, std::vector<int> positions) {
        recognizer.FindHeadAccidentals(heads, positions, int(heads.size()), params);
        return positions;
    }

    CRecordingNotifier notifier;
    CPageRecognizer recognizer;
    CLocStaveParams params;
};

} // namespace

TEST(HeadAccidentals, EachSignIsFoundLeftOfItsHead) {
    // One head per sign, 130 columns apart; the sign's right edge a few pixels left of the head.
    THeadPage page;
    struct TCase {
        const char* name;
        int position;
        int code;
        int signLeft, signRight; // columns the box must lie in
    };
    std::vector<TCase> cases;
    std::vector<TShortRect> heads;
    int x = 100;
    auto add = [&](const char* name, int position, int code, int left, int right) {
        cases.push_back({name, position, code, left, right});
        heads.push_back(page.Head(x, position));
        x += 130;
    };
    page.Sharp(x - 25, 131);
    add("sharp in a space", 131, 128, x - 25, x - 6);
    page.Sharp(x - 25, 130);
    add("sharp on a line", 130, 128, x - 25, x - 6);
    page.WideNatural(x - 22, 133);
    add("natural", 133, 8, x - 22, x - 6);
    page.Flat(x - 19, 131);
    add("flat", 131, 32, x - 19, x - 5);
    page.Flat(x - 19, 129);
    page.Flat(x - 33, 129);
    add("double flat", 129, 48, x - 33, x - 5);
    page.DoubleSharp(x - 14, 131);
    add("double sharp", 131, 192, x - 22, x - 5);
    page.Finish();
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        std::vector<TShortRect> one = {heads[i]};
        const std::vector<int> codes = page.Search(one, {cases[i].position});
        EXPECT_EQ(codes[0], cases[i].code);
        if (codes[0] != 0) {
            EXPECT_GE(one[0].left, cases[i].signLeft - 3);
            EXPECT_LE(one[0].right, cases[i].signRight + 3);
            EXPECT_LE(one[0].left, cases[i].signLeft + 3);
        }
    }
}

TEST(HeadAccidentals, HeadsWithoutSignsGetNone) {
    THeadPage page;
    std::vector<TShortRect> heads = {page.Head(200, 131), page.Head(400, 128)};
    page.Finish();
    std::vector<TShortRect> boxes = heads;
    const std::vector<int> codes = page.Search(boxes, {131, 128});
    EXPECT_EQ(codes, (std::vector<int>{0, 0}));
}

TEST(HeadAccidentals, TwoHeadsOfASecondShareOutTwoSharps) {
    // Both heads search from the same edge; the nearer sharp is claimed by both, the better score keeps it
    // and the other head finds its own sharp further left.
    THeadPage page;
    const int edge = 300;
    page.Sharp(edge - 25, 131);
    page.Sharp(edge - 50, 129);
    page.Finish();
    std::vector<TShortRect> heads(2);
    heads[0].Set(edge, page.PositionRow(131) - 8, edge + 22, page.PositionRow(131) + 8);
    heads[1].Set(edge, page.PositionRow(130) - 8, edge + 22, page.PositionRow(130) + 8);
    const std::vector<int> codes = page.Search(heads, {131, 130});
    EXPECT_EQ(codes, (std::vector<int>{128, 128}));
    EXPECT_LT(CPageRecognizer::OverlapPermil(heads[0], heads[1]), 500);
    EXPECT_NEAR(heads[0].left, edge - 25, 5);
    EXPECT_NEAR(heads[1].left, edge - 50, 5);
}

TEST(HeadAccidentals, ABarlineInTheRegionBoundsTheSearch) {
    // A sharp left of a barline is not the head's; one between the barline and the head is, its box
    // starting right of the barline.
    THeadPage page;
    page.Sharp(120, 131);
    page.Fill(142, page.LineY(0), 145, page.LineY(4) + 2);
    TShortRect far = page.Head(160, 131);
    page.Fill(302, page.LineY(0), 305, page.LineY(4) + 2);
    page.Sharp(312, 131);
    TShortRect near = page.Head(337, 131);
    page.Finish();
    std::vector<TShortRect> boxes = {far};
    EXPECT_EQ(page.Search(boxes, {131})[0], 0);
    boxes = {near};
    EXPECT_EQ(page.Search(boxes, {131})[0], 128);
    EXPECT_GE(boxes[0].left, 305 + 2);
}

TEST(HeadAccidentals, AFlatWhoseStrokeRunsIntoTheNaturalBelowIsDropped) {
    THeadPage page;
    page.Fill(300, 100, 302, 200); // one stroke through both boxes
    page.Finish();
    using TSlot = CPageRecognizer::TAccidentalSlot;
    auto slots = [](int left) {
        std::vector<TSlot> s(4);
        s[0].box.Set(left - 4, 140, left + 12, 200); // a natural
        s[0].code = 8;
        s[0].score = 300;
        s[1].box.Set(left - 4, 100, left + 12, 140); // a flat above it, scored higher
        s[1].code = 32;
        s[1].score = 400;
        return s;
    };
    std::vector<int16_t> buffer(1000);
    bool copied = false;
    std::vector<TSlot> joined = slots(300);
    EXPECT_TRUE(page.recognizer.SelectHeadAccidental(joined, buffer, copied));
    EXPECT_EQ(joined[0].code, 8);
    EXPECT_FALSE(copied);
    // Away from the stroke the flat's better score wins.
    std::vector<TSlot> apart = slots(500);
    EXPECT_TRUE(page.recognizer.SelectHeadAccidental(apart, buffer, copied));
    EXPECT_EQ(apart[0].code, 32);
    EXPECT_TRUE(copied);
    // A double sharp wins over everything.
    apart = slots(500);
    apart[2] = {apart[0].box, 192, 20};
    EXPECT_TRUE(page.recognizer.SelectHeadAccidental(apart, buffer, copied));
    EXPECT_EQ(apart[0].code, 192);
}

TEST(HeadAccidentals, ASharpBelow150LosesToAnyNatural) {
    struct TCase {
        int sharp, natural, code, score;
    } cases[] = {
        {149, 1, 8, 1},       {149, 0, 0, 0},     {150, 0, 128, 150},
        {150, 150, 128, 150}, {300, 301, 8, 301}, {0, 0, 0, 0},
    };
    for (const TCase& c : cases) {
        const CPageRecognizer::TAccidentalSlot slot =
            CPageRecognizer::ChooseSharpOrNatural(c.sharp, c.natural);
        EXPECT_EQ(slot.code, c.code) << c.sharp << " " << c.natural;
        EXPECT_EQ(slot.score, c.score) << c.sharp << " " << c.natural;
    }
}

TEST(HeadAccidentals, OverlapIsPerMilleOfTheFirstBox) {
    TShortRect a, b;
    a.Set(0, 0, 10, 10);
    b.Set(5, 0, 25, 10);
    EXPECT_EQ(CPageRecognizer::OverlapPermil(a, b), 500);
    EXPECT_EQ(CPageRecognizer::OverlapPermil(b, a), 250);
    b.Set(10, 0, 20, 10); // touching only
    EXPECT_EQ(CPageRecognizer::OverlapPermil(a, b), 0);
    EXPECT_EQ(CPageRecognizer::OverlapPermil(TShortRect{}, a), 0);
}

TEST(HeadAccidentals, BadInputFindsNothingAndLeavesCodesClear) {
    THeadPage page;
    page.Sharp(175, 131);
    TShortRect head = page.Head(200, 131);
    page.Finish();
    // More heads than a chord holds, all at one place: the first fifteen are searched and one of them keeps
    // the sharp; every code comes back, none for the heads past the fifteenth.
    std::vector<TShortRect> many(20, head);
    std::vector<int> positions(20, 131);
    page.recognizer.FindHeadAccidentals(many, positions, 20, page.params);
    EXPECT_EQ(std::count(positions.begin(), positions.begin() + 15, 128), 1);
    EXPECT_EQ(std::count(positions.begin() + 15, positions.end(), 0), 5);
    // A count beyond the spans, a stave of height 0 and no stave at all.
    std::vector<TShortRect> one = {head};
    std::vector<int> code = {131};
    EXPECT_TRUE(page.recognizer.FindHeadAccidentals(one, code, 5, page.params));
    TStave flat = page.stave;
    for (TStaveLines& section : flat.sections)
        std::fill(section.y.begin(), section.y.end(), 200);
    CLocStaveParams zero;
    zero.Init(&flat, &page.recognizer.GetPageBitmap(), 22, 24, 7);
    one = {head};
    code = {131};
    EXPECT_FALSE(page.recognizer.FindHeadAccidentals(one, code, 1, zero));
    EXPECT_EQ(code[0], 0);
    CLocStaveParams none;
    code = {131};
    EXPECT_FALSE(page.recognizer.FindHeadAccidentals(one, code, 1, none));
    EXPECT_EQ(code[0], 0);
}

TEST(HeadAccidentals, RandomHeadsOfANoisePageNeverFail) {
    THeadPage page;
    std::mt19937 random(11);
    for (uint8_t& byte : page.data)
        byte = uint8_t(random());
    page.Finish();
    const std::set<int> allowed = {0, 8, 32, 48, 128, 192};
    std::uniform_int_distribution<int> x(-60, 860), y(-60, 460), size(0, 40), position(118, 146);
    for (int round = 0; round < 60; ++round) {
        const int count = 1 + int(random() % 18);
        std::vector<TShortRect> boxes(static_cast<size_t>(count));
        std::vector<int> codes(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            const int left = x(random), top = y(random);
            boxes[size_t(i)].Set(left, top, left + size(random), top + size(random));
            codes[size_t(i)] = position(random);
        }
        page.recognizer.FindHeadAccidentals(boxes, codes, count, page.params);
        for (int code : codes)
            EXPECT_TRUE(allowed.count(code)) << code;
    }
}

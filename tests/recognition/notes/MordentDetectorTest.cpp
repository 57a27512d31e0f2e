// The mordent detector at note heads on small drawn pages (a five-line stave of spacing 20 with lines two
// rows thick): the outline score of traced strokes, the walk outward from a chord with its stroke tracing,
// the retry from the end of the stem's ink, and the mordent bits reaching the filed chord.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "recognition/engine/LocStave.h"
#include "recognition/engine/RleImage.h"
#include "recognition/notes/LocNote.h"
#include "recognition/notes/LocStem.h"
#include "recognition/notes/MordentDetector.h"
#include "score/model/StemArticulations.h"
#include "score/model/StemChunk.h"
#include "tests/recognition/notes/DrawnRlePage.h"
#include "tests/recognition/notes/DrawnStavePage.h"
#include "tests/recognition/symbols/ThreeStavePage.h"

namespace {

constexpr double kPi = 3.14159265358979;
constexpr int kSpacing = 20; // the drawn stave's line spacing

// The columns of a mordent's wave: two periods of a sine of the amplitude, rising from its left end, each
// column `thick` rows deep, the lower outline running `lead` columns ahead of the upper one (as a slanted
// pen draws it). The upper outline turns at a quarter and three quarters of each period.
std::vector<TMordentColumn> WaveColumns(int centreY, int period = 20, int amplitude = 5, int thick = 6,
                                        int lead = 1) {
    std::vector<TMordentColumn> columns;
    for (int x = 0; x < 2 * period; ++x) {
        const int top = centreY - int(std::lround(amplitude * std::sin(2 * kPi * x / period)));
        const int bottom =
            centreY + thick - int(std::lround(amplitude * std::sin(2 * kPi * (x + lead) / period)));
        columns.push_back({int16_t(top), int16_t(bottom)});
    }
    return columns;
}

void Draw(TDrawnStavePage& page, int left, const std::vector<TMordentColumn>& columns) {
    for (size_t i = 0; i < columns.size(); ++i)
        page.Fill(left + int(i), columns[i].top, left + int(i) + 1, columns[i].bottom);
}

// A wave drawn from column left, and the vertical stroke through its middle when crossed; answers the
// rectangle the ink covers.
TShortRect DrawMordent(TDrawnStavePage& page, int left, int centreY, bool crossed) {
    const std::vector<TMordentColumn> wave = WaveColumns(centreY);
    Draw(page, left, wave);
    int top = centreY, bottom = centreY;
    for (const TMordentColumn& c : wave)
        top = std::min<int>(top, c.top), bottom = std::max<int>(bottom, c.bottom);
    if (crossed) {
        top = centreY - 14, bottom = centreY + 20;
        page.Fill(left + 19, top, left + 22, bottom);
    }
    return Rect(left, top, left + int(wave.size()), bottom);
}

// A slur: an arch `width` columns wide, three rows thick, its ends `rise` rows below its top at row top.
void DrawSlur(TDrawnStavePage& page, int left, int top, int width, int rise) {
    for (int x = 0; x < width; ++x) {
        const double u = 2.0 * x / (width - 1) - 1.0;
        const int y = top + int(std::lround(rise * u * u));
        page.Fill(left + x, y, left + x + 1, y + 3);
    }
}

// A solid head box centred on row y, with its left edge at x.
TShortRect HeadBox(int x, int y) {
    return Rect(x, y - 8, x + 16, y + 8);
}

} // namespace

TEST(MordentDetector, OutlineScoreAcceptsTheAlternatingWaveOnly) {
    using Columns = std::vector<TMordentColumn>;
    const auto notched = [] {
        Columns wave = WaveColumns(100);
        wave[9].top -= 2; // a one-column bump where the upper outline falls
        return wave;
    };
    const auto trailing = [] { return WaveColumns(100, 20, 5, 6, -1); };
    const auto flat = [] { return Columns(30, TMordentColumn{100, 104}); };
    const auto onePeriod = [] {
        Columns wave = WaveColumns(100);
        wave.resize(20);
        return wave;
    };
    struct Case {
        const char* name;
        std::function<Columns()> make;
        bool accepted;
    };
    const Case cases[] = {
        {"a wave whose lower outline leads", [] { return WaveColumns(100); }, true},
        {"the same wave with a one-column bump", notched, true},
        {"a wave whose lower outline trails", trailing, false},
        {"a flat dash", flat, false},
        {"one period of the wave", onePeriod, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double score = MordentDetector::ScoreProfile(c.make(), 200, kSpacing);
        if (c.accepted)
            EXPECT_GE(score, 0.89);
        else
            EXPECT_LT(score, 0.89);
    }
    EXPECT_DOUBLE_EQ(MordentDetector::ScoreProfile(WaveColumns(100), 200, kSpacing), 1.0);
    EXPECT_EQ(MordentDetector::ScoreProfile(flat(), 200, kSpacing), 0.0);
}

TEST(MordentDetector, CrossingStrokeIsFoundInTheMiddleAndSmoothedAway) {
    std::vector<TMordentColumn> profile = WaveColumns(100);
    const std::vector<TMordentColumn> plain = profile;
    TShortRect stroke = Rect(0, 95, 40, 112);
    EXPECT_EQ(MordentDetector::RemoveCrossingStroke(profile, stroke), MordentDetector::kPlain);
    EXPECT_EQ(profile, plain);
    // Full-height columns 19 to 21 (the tolerance lets column 21 miss the bottom by a row).
    for (int i = 19; i < 22; ++i)
        profile[size_t(i)] = {86, int16_t(i == 21 ? 119 : 120)};
    stroke = Rect(0, 86, 40, 120);
    EXPECT_EQ(MordentDetector::RemoveCrossingStroke(profile, stroke), MordentDetector::kCrossed);
    for (int i = 19; i < 22; ++i) {
        EXPECT_EQ(profile[size_t(i)].top, (plain[18].top + plain[22].top) / 2);
        EXPECT_EQ(profile[size_t(i)].bottom, (plain[18].bottom + plain[22].bottom) / 2);
    }
    // A full-height column outside 35 % .. 60 % of the width is no crossing stroke.
    profile = plain;
    profile[10] = {86, 120};
    EXPECT_EQ(MordentDetector::RemoveCrossingStroke(profile, stroke), MordentDetector::kPlain);
}

TEST(MordentDetector, WalkOutwardFindsTheWaveAndPassesOtherStrokes) {
    // The chord box is a head at row 240 (above the stave at 300) spanning columns 200 .. 216; the walk
    // runs down or up column 208.
    struct Case {
        const char* name;
        std::function<void(TDrawnStavePage&)> draw;
        int direction;
        bool found;
        int kind;
        bool above;
    };
    const Case cases[] = {
        {"a wave above", [](TDrawnStavePage& p) { DrawMordent(p, 190, 200, false); }, 0, true,
         MordentDetector::kPlain, true},
        {"a crossed wave above", [](TDrawnStavePage& p) { DrawMordent(p, 190, 200, true); }, 0, true,
         MordentDetector::kCrossed, true},
        {"a wave below", [](TDrawnStavePage& p) { DrawMordent(p, 190, 264, false); }, 0, true,
         MordentDetector::kPlain, false},
        {"a wave below, searched upward only", [](TDrawnStavePage& p) { DrawMordent(p, 190, 264, false); },
         -1, false, MordentDetector::kNothing, false},
        {"a slur wider than 2.5 spacings", [](TDrawnStavePage& p) { DrawSlur(p, 168, 210, 80, 12); }, 0,
         false, MordentDetector::kNothing, false},
        {"a flat dash", [](TDrawnStavePage& p) { p.Fill(193, 210, 223, 214); }, 0, false,
         MordentDetector::kNothing, false},
        {"a wave beyond a slur",
         [](TDrawnStavePage& p) {
             DrawSlur(p, 168, 222, 80, 6);
             DrawMordent(p, 190, 200, false);
         },
         -1, true, MordentDetector::kPlain, true},
        {"a wave beyond 2.7 spacings", [](TDrawnStavePage& p) { DrawMordent(p, 190, 160, false); }, 0, false,
         MordentDetector::kNothing, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TDrawnStavePage page(400, 420, 300);
        const TShortRect head = HeadBox(200, 240);
        page.Fill(head.left, head.top, head.right, head.bottom);
        c.draw(page);
        page.Build();
        MordentDetector detector(page.recognizer.GetRleImage(), page.Params());
        EXPECT_EQ(detector.FindAtBox(head, c.direction, false), c.found);
        EXPECT_EQ(detector.GetKind(), c.kind);
        if (c.found) {
            EXPECT_EQ(detector.IsAbove(), c.above);
            EXPECT_EQ(detector.GetRect().Width(), 40);
        }
    }
}

TEST(MordentDetector, StrokeTraceStopsAtStaveLinesAndSizeLimits) {
    TDrawnStavePage page(400, 420, 300);
    // A dash six rows deep lying on the stave's second line (rows 320, 321), 30 columns wide.
    page.Fill(100, 318, 130, 324);
    // The same dash on a long line that is no stave line.
    page.Fill(20, 390, 380, 392);
    page.Fill(100, 388, 130, 394);
    // A thin tall bar, and a crossed wave.
    page.Fill(250, 150, 253, 200);
    const TShortRect mordent = DrawMordent(page, 300, 200, true);
    page.Build();
    MordentDetector detector(page.recognizer.GetRleImage(), page.Params());
    ASSERT_TRUE(detector.TraceStroke(115, 320));
    EXPECT_EQ(detector.GetStroke(), Rect(100, 318, 130, 324));
    EXPECT_EQ(detector.GetProfile().size(), 30u);
    EXPECT_EQ(detector.GetProfile().front(), (TMordentColumn{318, 324}));
    EXPECT_FALSE(detector.TraceStroke(115, 390)); // followed along the line until too wide
    EXPECT_TRUE(detector.GetProfile().empty());
    EXPECT_TRUE(detector.GetStroke().IsEmpty());
    EXPECT_FALSE(detector.TraceStroke(251, 160)); // taller than 2.1 spacings
    EXPECT_FALSE(detector.TraceStroke(251, 100)); // a white pixel
    EXPECT_FALSE(detector.TraceStroke(60, 320));  // a stave line alone is narrower than a spacing
    // The crossed wave is traced whole, through the crossing stroke.
    ASSERT_TRUE(detector.TraceStroke(305, 198));
    EXPECT_EQ(detector.GetStroke(), mordent);
    EXPECT_EQ(detector.GetProfile().size(), 40u);
}

TEST(MordentDetector, ChordRetriesFromTheEndOfTheStemInk) {
    // A stem-up chord: head at row 340, stem ink at columns 214, 215 from row 200 down to the head, but the
    // stem box as recorded reaches only to row 300. The wave stands over the stem above row 200, more than
    // 2.7 spacings above the chord's box.
    TDrawnStavePage page(400, 420, 300);
    const TShortRect head = HeadBox(200, 340);
    page.Fill(head.left, head.top, head.right, head.bottom);
    page.Fill(214, 200, 216, 340);
    DrawMordent(page, 195, 180, false);
    page.Build();
    const TShortRect stemBox = Rect(214, 300, 216, 340);
    TShortRect chordBox;
    TShortRect::Union(chordBox, head, stemBox);
    MordentDetector detector(page.recognizer.GetRleImage(), page.Params());
    EXPECT_FALSE(detector.FindAtBox(chordBox, 0, false));
    EXPECT_EQ(detector.GetKind(), MordentDetector::kNothing);
    for (const int direction : {0, 1, 2})
        EXPECT_FALSE(detector.FindAtChord(chordBox, stemBox, direction)) << direction;
    ASSERT_TRUE(detector.FindAtChord(chordBox, stemBox, -1));
    EXPECT_TRUE(detector.IsAbove());
    EXPECT_EQ(detector.GetKind(), MordentDetector::kPlain);
    EXPECT_EQ(detector.GetRect().left, 195);
}

TEST(MordentDetector, AStrokeTracedOnceIsNotScoredAgainUntilTheListIsCleared) {
    TDrawnStavePage page(400, 420, 300);
    const TShortRect head = HeadBox(200, 240);
    page.Fill(head.left, head.top, head.right, head.bottom);
    DrawMordent(page, 190, 200, false);
    page.Build();
    MordentDetector detector(page.recognizer.GetRleImage(), page.Params());
    EXPECT_TRUE(detector.FindAtBox(head, -1, true));
    EXPECT_FALSE(detector.FindAtBox(head, -1, true)); // met again: skipped
    EXPECT_FALSE(detector.FindAtBox(head, -1, false));
    EXPECT_TRUE(detector.FindAtBox(head, -1, false)); // the list went at the end of the last call
    detector.ClearTraced();
    EXPECT_TRUE(detector.FindAtBox(head, -1, true));
    detector.ClearTraced();
    EXPECT_TRUE(detector.FindAtBox(head, -1, false));
}

TEST(MordentDetector, CrossedMordentAboveIsFiledAsArticulationSix) {
    // A stem-up chord in the stave at 300 (the page result's first stave lies there too) with a crossed
    // mordent above its stem's tip.
    TDrawnStavePage page(400, 420, 300);
    const int headY = 350;
    page.Fill(200, headY - 8, 216, headY + 8);
    page.Fill(214, 280, 216, headY);
    DrawMordent(page, 188, 250, true);
    page.Build();
    CLocStave& stave = page.Stave();
    CLocStem& stem = stave.GetStem(stave.InsertStemBox(Rect(214, 280, 216, headY)));
    CLocNote note;
    note.Init(&page.hub);
    note.SetFound(131, HeadBox(200, headY));
    note.solid = 1;
    note.leftOfStem = 1;
    stem.AppendNote(note, false);
    stem.OrderNotes();
    stem.UpdateBox(true);
    stem.down = 0;
    ASSERT_TRUE(stem.FindMarks(page.Params()));
    EXPECT_EQ(stem.marks, 0x4000u);
    EXPECT_EQ(stem.markBoxes[14].left, 188);
    EXPECT_EQ(stem.markBoxes[14].Width(), 40);

    CThreeStavePage result;
    ASSERT_TRUE(result.result->SelectStaveByNumber(0, 0));
    CStemChunk* chord = stem.FileChord(*result.result, 0, page.Params(), 0, -1, 0, 0, nullptr);
    ASSERT_NE(chord, nullptr);
    EXPECT_EQ(chord->GetArticulations().GetPlacement(CStemArticulations::InvertedMordent), -1);
    EXPECT_EQ(chord->GetArticulations().Get(CStemArticulations::Mordent), 0);
}

TEST(MordentDetector, MarksAtThePageEdgesAndBadBoxesGoThrough) {
    // Waves cut by all four edges, strokes along the edges and random ink; boxes anywhere, also outside the
    // page and inverted.
    TDrawnStavePage page(240, 200, 80);
    Draw(page, -15, WaveColumns(4));
    Draw(page, 220, WaveColumns(194));
    Draw(page, 100, WaveColumns(-3));
    page.Fill(0, 0, 240, 2);
    page.Fill(0, 0, 2, 200);
    std::mt19937 random(53);
    for (int i = 0; i < 300; ++i) {
        const int x = int(random() % 260) - 10, y = int(random() % 220) - 10;
        page.Fill(x, y, x + 1 + int(random() % 60), y + 1 + int(random() % 6));
    }
    for (int i = 0; i < 2000; ++i) {
        const int x = int(random() % 240), y = int(random() % 200);
        page.Fill(x, y, x + 1, y + 1);
    }
    page.Build();
    std::uniform_int_distribution<int> coordinate(-40, 280);
    for (int i = 0; i < 400; ++i) {
        MordentDetector detector(page.recognizer.GetRleImage(), page.Params());
        const TShortRect a =
            Rect(coordinate(random), coordinate(random), coordinate(random), coordinate(random));
        const TShortRect b =
            Rect(coordinate(random), coordinate(random), coordinate(random), coordinate(random));
        if (detector.FindAtChord(a, b, int(random() % 3) - 1) ||
            detector.FindAtBox(a, int(random() % 3) - 1, false)) {
            EXPECT_NE(detector.GetKind(), MordentDetector::kNothing);
        }
        detector.TraceStroke(coordinate(random), coordinate(random));
    }
    // A stave whose spacing is 0 gives nothing, whatever the page holds.
    page.stave.spacing = 0;
    MordentDetector detector(page.recognizer.GetRleImage(), page.Params());
    EXPECT_FALSE(detector.FindAtBox(Rect(0, 0, 240, 200), 0, false));
    EXPECT_FALSE(detector.TraceStroke(1, 1));
}

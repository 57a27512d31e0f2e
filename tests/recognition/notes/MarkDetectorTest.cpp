// The mark detectors at note heads on small drawn pages: the bands, fermata, bowings, accents, tenuto and
// staccato, the order rules of the chord's mark search, and marks at the page's edges.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "recognition/engine/LocStave.h"
#include "recognition/engine/LocStaveParams.h"
#include "recognition/notes/LocStem.h"
#include "recognition/notes/MarkDetector.h"
#include "tests/recognition/notes/DrawnRlePage.h"
#include "tests/recognition/notes/DrawnStavePage.h"

namespace {

// The drawn stave: top line at row 150, lines every 20 rows (2 thick) down to 230; s = 10, t = 16.
constexpr int kTop = 150;
constexpr int kLineSum = 10;
constexpr int kHeadWidth = 16;

struct CMarkPage : TDrawnStavePage {
    CMarkPage(int width = 320, int height = 360) : TDrawnStavePage(width, height, kTop) {}

    void Ink(int x, int y) {
        if (x >= 0 && y >= 0 && x < ink.width && y < ink.height)
            ink.ink[size_t(y) * size_t(ink.width) + size_t(x)] = 1;
    }
    void Disc(double cx, double cy, double r) {
        for (int y = int(cy - r) - 1; y <= int(cy + r) + 1; ++y)
            for (int x = int(cx - r) - 1; x <= int(cx + r) + 1; ++x)
                if (std::hypot(x - cx, y - cy) <= r)
                    Ink(x, y);
    }
    // A stroke of the width from (x0, y0) to (x1, y1).
    void Stroke(double x0, double y0, double x1, double y1, double width = 3) {
        const double length = std::hypot(x1 - x0, y1 - y0);
        for (int y = int(std::min(y0, y1) - width); y <= int(std::max(y0, y1) + width); ++y)
            for (int x = int(std::min(x0, x1) - width); x <= int(std::max(x0, x1) + width); ++x) {
                const double u =
                    std::clamp(((x - x0) * (x1 - x0) + (y - y0) * (y1 - y0)) / (length * length), 0.0, 1.0);
                if (std::hypot(x - (x0 + u * (x1 - x0)), y - (y0 + u * (y1 - y0))) <= width / 2)
                    Ink(x, y);
            }
    }
    // A fermata: the half ring of radius r (3 thick) around (cx, cy) opening downward (up = true: the arch
    // over the dot) or upward, with its dot; rightCut shortens the right leg by that many rows.
    void Fermata(double cx, double cy, double r, bool up, int rightCut = 0) {
        for (int y = int(cy - r) - 3; y <= int(cy + r) + 3; ++y)
            for (int x = int(cx - r) - 3; x <= int(cx + r) + 3; ++x) {
                const double d = std::hypot(x - cx, y - cy);
                const double depth = up ? cy - y : y - cy; // rows from the open end toward the top
                if (d < r - 1.5 || d > r + 1.5 || depth < 0 || (x > cx && depth < rightCut))
                    continue;
                Ink(x, y);
            }
        Disc(cx, up ? cy - 6 : cy + 6, 3);
    }
    // A filled head 16 wide and 12 high centred on (cx, cy).
    void Head(double cx, double cy) {
        for (int y = int(cy) - 7; y <= int(cy) + 7; ++y)
            for (int x = int(cx) - 9; x <= int(cx) + 9; ++x)
                if (std::pow((x + 0.5 - cx) / 8.0, 2) + std::pow((y + 0.5 - cy) / 6.0, 2) <= 1)
                    Ink(x, y);
    }

    TMarkSearch Search(const TShortRect& chord) {
        TMarkSearch search;
        search.chordBox = chord;
        search.lineThickness = kLineSum;
        search.headWidth = kHeadWidth;
        search.staveTop = kTop;
        search.staveHeight = Params().GetStaveHeight();
        search.staveBottom = kTop + search.staveHeight;
        search.params = &Params();
        return search;
    }

    // A stem of stave 0 over the stem box with its heads' box, stem up or down.
    CLocStem& AddStem(const TShortRect& stem, const TShortRect& heads, bool up) {
        CLocStem& added = Stave().GetStem(Stave().InsertStemBox(stem));
        added.headsBox = heads;
        added.down = up ? 0 : 1;
        return added;
    }
};

bool Inside(const TShortRect& inner, const TShortRect& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

} // namespace

TEST(MarkDetector, BandsLieBetweenTheChordAndTheStavesOuterLines) {
    CMarkPage page;
    page.Build();
    const MarkDetector detector(*page.hub.GetRleImage());
    // A chord inside the stave (rows 160 .. 188), one above it reaching off the page's top, and one under
    // the stave.
    const TMarkSearch inside = page.Search(Rect(140, 160, 158, 188));
    const TMarkSearch high = page.Search(Rect(140, 20, 158, 60));
    const TMarkSearch low = page.Search(Rect(140, 240, 158, 300));
    struct Case {
        std::string name;
        TShortRect band, expected;
    };
    const std::vector<Case> cases = {
        // Inside the stave the fermata stops at the top line while the accent reaches down to the chord.
        {"fermata above", detector.FermataBand(inside, true), Rect(140, 90, 158, 150)},
        {"accent above", detector.AccentBand(inside, true), Rect(140, 90, 158, 160)},
        {"fermata below", detector.FermataBand(inside, false), Rect(140, 230, 158, 290)},
        {"accent below", detector.AccentBand(inside, false), Rect(140, 188, 158, 290)},
        {"tenuto above", detector.TenutoBand(inside, true), Rect(140, 130, 158, 160)},
        // The staccato band reaches half a head width (8) beyond the chord's sides: a dot on the stem's end
        // lies whole inside it.
        {"staccato below", detector.StaccatoBand(inside, false), Rect(132, 188, 166, 203)},
        // Clipped to the page.
        {"high fermata", detector.FermataBand(high, true), Rect(140, 0, 158, 20)},
        {"high accent", detector.AccentBand(high, true), Rect(140, 0, 158, 20)},
        {"low fermata", detector.FermataBand(low, false), Rect(140, 300, 158, 360)},
        {"low staccato", detector.StaccatoBand(low, false), Rect(132, 300, 166, 315)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.band, c.expected) << c.name;
    // A band wholly off the page is empty.
    EXPECT_TRUE(detector.TenutoBand(page.Search(Rect(140, -80, 158, -40)), true).IsEmpty());
}

TEST(MarkDetector, FermataAboveSuppressesTheStaccatoSearchOfItsOwnDot) {
    // A head over the top line with its stem down; a fermata over it whose dot lies in the staccato band.
    CMarkPage page;
    page.Head(148, 146);
    page.Fill(140, 146, 142, 200);
    page.Fermata(148, 138, 16, true);
    page.Build();
    const TShortRect chord = Rect(139, 140, 157, 200);
    MarkDetector detector(*page.hub.GetRleImage());
    TShortRect above, below;
    // On its own the staccato search takes the fermata's dot.
    ASSERT_EQ(detector.FindStaccato(page.Search(chord), above, below), MarkDetector::kStaccatoAbove);
    ASSERT_EQ(detector.FindFermata(page.Search(chord), above, below), MarkDetector::kFermataAbove);
    EXPECT_LE(above.top, 122);
    EXPECT_GE(above.bottom, 135); // reaches over the dot

    CLocStem& stem = page.AddStem(Rect(140, 146, 142, 200), Rect(139, 140, 157, 153), false);
    EXPECT_TRUE(stem.FindMarks(page.Params()));
    EXPECT_NE(stem.marks & MarkDetector::kFermataAbove, 0u);
    EXPECT_EQ(stem.marks & (MarkDetector::kStaccatoAbove | MarkDetector::kStaccatoBelow), 0u);
    EXPECT_EQ(stem.markBoxes[2], above);
}

TEST(MarkDetector, StaccatoBelowSettlesTheSearchEvenWithADotAbove) {
    CMarkPage page;
    page.Head(148, 200);
    page.Fill(154, 120, 156, 200);
    page.Disc(148, 216, 3); // under the head, across from the line at 210
    page.Disc(148, 112, 3); // over the stem's end
    page.Build();
    MarkDetector detector(*page.hub.GetRleImage());
    const TShortRect untouched = Rect(1, 2, 3, 4);
    TShortRect above = untouched, below;
    EXPECT_EQ(detector.FindStaccato(page.Search(Rect(140, 120, 157, 206)), above, below),
              MarkDetector::kStaccatoBelow);
    EXPECT_TRUE(Inside(below, Rect(144, 212, 153, 221))) << below.left << " " << below.top;
    EXPECT_EQ(above, untouched);
    // Without the lower dot the upper one is found.
    CMarkPage upper;
    upper.Head(148, 200);
    upper.Fill(154, 120, 156, 200);
    upper.Disc(148, 112, 3);
    upper.Build();
    MarkDetector second(*upper.hub.GetRleImage());
    EXPECT_EQ(second.FindStaccato(upper.Search(Rect(140, 120, 157, 206)), above, below),
              MarkDetector::kStaccatoAbove);
    EXPECT_TRUE(Inside(above, Rect(144, 108, 153, 117)));
}

TEST(MarkDetector, BowingsAreSearchedOnlyWithTheirOption) {
    // Two chords in the stave, stems up: a bracket (down-bow) over the first, an angle (up-bow) over the
    // second.
    CMarkPage page;
    page.Head(68, 200);
    page.Fill(74, 160, 76, 200);
    page.Fill(58, 120, 81, 124); // the bracket's bar
    page.Fill(58, 120, 62, 135); // and its legs
    page.Fill(77, 120, 81, 135);
    page.Head(208, 200);
    page.Fill(214, 160, 216, 200);
    page.Stroke(199, 118, 208, 140);
    page.Stroke(217, 118, 208, 140);
    page.Build();
    page.AddStem(Rect(74, 160, 76, 200), Rect(59, 194, 77, 206), true);
    page.AddStem(Rect(214, 160, 216, 200), Rect(199, 194, 217, 206), true);
    const bool leftFirst = page.Stave().GetStem(0).stemBox.left == 74;
    CLocStem& bracket = page.Stave().GetStem(leftFirst ? 0 : 1);
    CLocStem& angle = page.Stave().GetStem(leftFirst ? 1 : 0);
    constexpr uint32_t kBowings = MarkDetector::kBracketBowing | MarkDetector::kAngleBowing;
    page.hub.SetNoteOptions(false, false);
    bracket.FindMarks(page.Params());
    angle.FindMarks(page.Params());
    EXPECT_EQ(bracket.marks & kBowings, 0u);
    EXPECT_EQ(angle.marks & kBowings, 0u);
    page.hub.SetNoteOptions(false, true);
    bracket.FindMarks(page.Params());
    angle.FindMarks(page.Params());
    EXPECT_EQ(bracket.marks & kBowings, MarkDetector::kBracketBowing);
    EXPECT_EQ(bracket.markBoxes[1], Rect(58, 120, 81, 135));
    EXPECT_EQ(angle.marks & kBowings, MarkDetector::kAngleBowing);
    EXPECT_TRUE(Inside(angle.markBoxes[0], Rect(196, 115, 220, 143)));
}

TEST(MarkDetector, TenutoBarIgnoresTheStaveLinesCrossingItsBand) {
    // A head in the space under the top line, stem down; the band above crosses the lines at 150 and 170.
    // A bar resting on the line at 170 is one group of rows with it unless the line's rows count as empty.
    struct Case {
        std::string name;
        TShortRect bar; // empty: none drawn
    };
    const std::vector<Case> cases = {
        {"lines only", TShortRect{}},
        {"bar between the lines", Rect(140, 159, 156, 162)},
        {"bar resting on a line", Rect(140, 167, 156, 170)},
    };
    const TShortRect chord = Rect(140, 175, 157, 240);
    for (const Case& c : cases) {
        CMarkPage page;
        page.Head(148, 181);
        page.Fill(140, 182, 142, 240);
        page.Fill(c.bar.left, c.bar.top, c.bar.right, c.bar.bottom);
        page.Build();
        MarkDetector detector(*page.hub.GetRleImage());
        TShortRect above, below;
        const uint32_t found = detector.FindTenuto(page.Search(chord), above, below);
        EXPECT_EQ(found, c.bar.IsEmpty() ? 0u : MarkDetector::kTenutoAbove) << c.name;
        if (found != 0) {
            EXPECT_EQ(above, c.bar) << c.name;
        }
    }
    // The bar under a chord is found scanning down from it.
    CMarkPage under;
    under.Head(148, 101);
    under.Fill(154, 60, 156, 100);
    under.Fill(140, 115, 156, 118);
    under.Build();
    MarkDetector detector(*under.hub.GetRleImage());
    TShortRect above, below;
    EXPECT_EQ(detector.FindTenuto(under.Search(Rect(140, 60, 157, 107)), above, below),
              MarkDetector::kTenutoBelow);
    EXPECT_EQ(below, Rect(140, 115, 156, 118));
}

TEST(MarkDetector, WedgesWithUnequalLegsAreNeitherAccentNorFermata) {
    // Each shape over a chord in the stave, drawn once with like legs (found) and once with one leg much
    // shorter than the other (found by none of the three detectors).
    struct Case {
        std::string name;
        uint32_t bit;
        void (*draw)(CMarkPage&, bool);
    };
    const std::vector<Case> cases = {
        {"strong accent", MarkDetector::kStrongAccentAbove,
         [](CMarkPage& p, bool equal) {
             p.Stroke(148, 110, 139, 132);
             p.Stroke(148, 110, equal ? 157 : 148 + 9.0 * 12 / 22, equal ? 132 : 122);
         }},
        {"accent", MarkDetector::kAccentAbove,
         [](CMarkPage& p, bool equal) {
             p.Stroke(157, 120, equal ? 139 : 131, equal ? 113 : 110);
             p.Stroke(157, 120, equal ? 139 : 147, equal ? 127 : 123.85);
         }},
        {"fermata", MarkDetector::kFermataAbove,
         [](CMarkPage& p, bool equal) { p.Fermata(148, 130, 16, true, equal ? 0 : 9); }},
    };
    for (const Case& c : cases) {
        for (const bool equal : {true, false}) {
            CMarkPage page;
            page.Head(148, 181);
            page.Fill(154, 150, 156, 181);
            c.draw(page, equal);
            page.Build();
            MarkDetector detector(*page.hub.GetRleImage());
            const TMarkSearch search = page.Search(Rect(140, 150, 157, 188));
            TShortRect above, below;
            const uint32_t found = detector.FindStrongAccent(search, above, below) |
                                   detector.FindAccent(search, above, below) |
                                   detector.FindFermata(search, above, below);
            if (equal) {
                EXPECT_NE(found & c.bit, 0u) << c.name;
                continue;
            }
            EXPECT_EQ(found & (MarkDetector::kStrongAccentAbove | MarkDetector::kAccentAbove |
                               MarkDetector::kFermataAbove),
                      0u)
                << c.name;
        }
    }
}

TEST(MarkDetector, MarksBelowTheChordOpenTowardIt) {
    // A fermata under the stave opens upward; a strong accent under a chord points down.
    CMarkPage page;
    page.Head(68, 221);
    page.Fill(60, 221, 62, 250);
    page.Fermata(68, 270, 16, false);
    page.Head(208, 201);
    page.Fill(214, 160, 216, 201);
    page.Stroke(208, 240, 199, 218);
    page.Stroke(208, 240, 217, 218);
    page.Build();
    MarkDetector detector(*page.hub.GetRleImage());
    TShortRect above, below;
    EXPECT_EQ(detector.FindFermata(page.Search(Rect(59, 214, 77, 250)), above, below),
              MarkDetector::kFermataBelow);
    EXPECT_LE(below.top, 273); // over the dot
    EXPECT_GE(below.bottom, 287);
    EXPECT_EQ(detector.FindStrongAccent(page.Search(Rect(199, 160, 217, 208)), above, below),
              MarkDetector::kStrongAccentBelow);
    EXPECT_TRUE(Inside(below, Rect(196, 214, 220, 243)));
}

TEST(MarkDetector, MarksAtThePageEdgesGoThroughEveryDetector) {
    // Marks and noise cut by the page's edges; chords at, across and beyond the edges, with degenerate and
    // huge sizes. Every found box lies inside the page.
    CMarkPage page;
    page.Fermata(10, 8, 16, true);
    page.Fermata(310, 350, 16, false);
    page.Stroke(0, 0, 12, 30);
    page.Fill(0, 350, 320, 360);
    page.Fill(310, 0, 320, 360);
    page.Disc(2, 80, 3);
    std::mt19937 random(53);
    for (int i = 0; i < 1500; ++i)
        page.Ink(int(random() % 320), int(random() % 360));
    page.Build();
    MarkDetector detector(*page.hub.GetRleImage());
    const TShortRect pageRect = Rect(0, 0, 320, 360);
    std::uniform_int_distribution<int> coordinate(-40, 400), extent(0, 80);
    for (int round = 0; round < 300; ++round) {
        const int x = coordinate(random), y = coordinate(random);
        TMarkSearch search = page.Search(Rect(x, y, x + extent(random), y + extent(random)));
        search.lineThickness = std::vector<int>{0, 1, 10, 5000, -3}[size_t(round % 5)];
        search.headWidth = std::vector<int>{0, 1, 16, 5000}[size_t(round % 4)];
        search.staveTop = coordinate(random);
        search.staveBottom = search.staveTop + 80;
        using Detect = uint32_t (MarkDetector::*)(const TMarkSearch&, TShortRect&, TShortRect&);
        const std::pair<Detect, uint32_t> detectors[] = {
            {&MarkDetector::FindFermata, MarkDetector::kFermataAbove},
            {&MarkDetector::FindBowing, MarkDetector::kBracketBowing},
            {&MarkDetector::FindAccent, MarkDetector::kAccentAbove},
            {&MarkDetector::FindStrongAccent, MarkDetector::kStrongAccentAbove},
            {&MarkDetector::FindTenuto, MarkDetector::kTenutoAbove},
            {&MarkDetector::FindStaccato, MarkDetector::kStaccatoAbove},
        };
        for (const auto& [detect, firstBit] : detectors) {
            TShortRect first, second;
            const uint32_t found = (detector.*detect)(search, first, second);
            EXPECT_TRUE((found & firstBit) == 0 || Inside(first, pageRect));
            EXPECT_TRUE((found & ~firstBit) == 0 || Inside(second, pageRect));
        }
    }
    // Without a parameter block (no scratch buffers) nothing is searched.
    TMarkSearch bare = page.Search(Rect(0, 0, 30, 30));
    bare.params = nullptr;
    TShortRect first, second;
    EXPECT_EQ(detector.FindFermata(bare, first, second) | detector.FindStaccato(bare, first, second), 0u);
}

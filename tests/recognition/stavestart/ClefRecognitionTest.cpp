// Clef recognition on drawn staves: the stave-start decision through RecogniseStartClef, clef changes filed
// as items, the stave area list, and staves that must give no clef.
#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "recognition/engine/PageRecognizer.h"
#include "recognition/engine/StaveAreaList.h"
#include "recognition/engine/SymbolPass.h"
#include "recognition/stavestart/ClefScoring.h"
#include "recognition/symbols/LocMgrKinds.h"
#include "recognition/symbols/LocPageHub.h"
#include "tests/recognition/engine/HandDrawnPages.h"
#include "tests/recognition/engine/RecordingNotifier.h"
#include "tools/stavepages/StavePageGenerator.h"

namespace {

constexpr int kSpacing = 20;
constexpr int kTop = 100;

// Inks a ring segment about (cx, cy) between radii r0 and r1, for angles a0..a1 in degrees (0 to the right,
// 90 down).
void Arc(TInkPage& page, double cx, double cy, double r0, double r1, double a0, double a1) {
    for (int y = int(cy - r1) - 1; y <= int(cy + r1) + 1; ++y)
        for (int x = int(cx - r1) - 1; x <= int(cx + r1) + 1; ++x) {
            const double dx = x - cx, dy = y - cy, r = std::sqrt(dx * dx + dy * dy);
            double a = std::atan2(dy, dx) * 180 / M_PI;
            if (a < a0)
                a += 360;
            if (r >= r0 && r <= r1 && a >= a0 && a <= a1 && x >= 0 && y >= 0 && x < page.width &&
                y < page.height)
                page.ink[size_t(y) * size_t(page.width) + size_t(x)] = 1;
        }
}

void Disk(TInkPage& page, double cx, double cy, double r) {
    Arc(page, cx, cy, 0, r, -180, 180);
}

// A C clef at x whose centre lies `shift` spacings above the middle line: a thick and a thin bar over the
// stave's height and two bows right of them meeting at the centre.
void DrawCClef(TInkPage& page, int x, int top, double shift) {
    const int centre = top + 2 * kSpacing - int(shift * kSpacing);
    Ink(page, x, centre - 2 * kSpacing, x + 7, centre + 2 * kSpacing);
    Ink(page, x + 12, centre - 2 * kSpacing, x + 15, centre + 2 * kSpacing);
    Arc(page, x + 24, centre - kSpacing, kSpacing - 7, kSpacing + 1, -125, 125);
    Arc(page, x + 24, centre + kSpacing, kSpacing - 7, kSpacing + 1, -125, 125);
}

// A bass clef at x: a round head on the fourth line, a hook from the top line curving right and down to the
// second line, and two dots in the spaces around the fourth line.
void DrawBassClef(TInkPage& page, int x, int top) {
    Disk(page, x + 8, top + kSpacing + 4, 7);
    Arc(page, x + 24, top + 24, 19, 25, -180, 60);
    Arc(page, x - 2, top + 24, 46, 52, 8, 50);
    Disk(page, x + 58, top + kSpacing / 2, 3.5);
    Disk(page, x + 58, top + 3 * kSpacing / 2, 3.5);
}

// A clef glyph of the music font drawn at a fixed staff spacing (tests/data/recognition/clefs, made by
// tools/clefglyphs): its pixels and the pixel of its origin, which stands on the clef's line.
struct TGlyph {
    int width = 0, height = 0, originX = 0, originY = 0;
    std::vector<uint8_t> bits; // binary PBM rows, set bits ink

    bool Load(const std::string& name) {
        std::ifstream in(std::string(QUILLORA_TEST_DATA) + "/recognition/clefs/" + name + ".pbm",
                         std::ios::binary);
        std::string magic, hash, word;
        if (!(in >> magic >> hash >> word >> originX >> originY >> width >> height) || magic != "P4" ||
            word != "origin" || width <= 0 || height <= 0 || width > 1000 || height > 1000)
            return false;
        in.get();
        bits.resize(size_t((width + 7) / 8) * size_t(height));
        return bool(in.read(reinterpret_cast<char*>(bits.data()), std::streamsize(bits.size())));
    }
    // Inks the glyph with its origin at (x, y).
    void Draw(TInkPage& page, int x, int y) const {
        const int bytesPerRow = (width + 7) / 8;
        for (int r = 0; r < height; ++r)
            for (int c = 0; c < width; ++c)
                if (bits[size_t(r * bytesPerRow + c / 8)] & (0x80 >> (c % 8)))
                    Ink(page, x - originX + c, y - originY + r, x - originX + c + 1, y - originY + r + 1);
    }
};

// Light noise: each pixel flipped with a chance of perMille / 1000, from a seed.
void FlipPixels(TInkPage& page, int perMille, uint32_t seed) {
    for (uint8_t& pixel : page.ink) {
        seed = seed * 1103515245u + 12345u;
        if ((seed >> 16) % 1000 < uint32_t(perMille))
            pixel ^= 1;
    }
}

// A drawn page with level five-line staves whose records are kept for the readers.
struct TClefPage {
    TClefPage(int width, int height) : recognizer(notifier) {
        page.width = width;
        page.height = height;
        page.ink.assign(size_t(width) * size_t(height), 0);
    }
    TStave& AddStave(int left, int right, int top, int lines = 5, int spacing = kSpacing) {
        staves.push_back(LevelStave(left, right, top, spacing, 3 * lines));
        TStave& stave = staves.back();
        for (TStaveLines& section : stave.sections)
            section.lineCount = lines;
        for (int k = 0; k < lines; ++k)
            Ink(page, left, top + k * spacing - 1, right, top + k * spacing + 2);
        return stave;
    }
    // Builds the run-length page and the pass's buffers; false when the page could not be built.
    bool Build() {
        const int32_t pels = int32_t(std::lround(300 / 0.0254));
        recognizer.SetResolution(pels, pels);
        if (!recognizer.SetPageSize(page.width, page.height))
            return false;
        bits = PackBottomUp(page, true);
        recognizer.PrepareRunLengthPage(bits.data());
        buffers.AllocateMainBlock(4);
        buffers.AllocateScratch(page.width, page.height);
        return recognizer.GetRleImage().IsBuilt();
    }
    int StartClef(int n = 0) { return recognizer.RecogniseStartClef(buffers, n, staves[size_t(n)]); }
    TShortRect Box0(int n = 0) {
        const int16_t* r = buffers.StartRecord(0, n);
        TShortRect box;
        box.Set(r[0], r[1], r[2], r[3]);
        return box;
    }
    // The clef items filed so far as (left, value).
    std::vector<std::pair<int, int>> ClefItems() {
        std::vector<std::pair<int, int>> items;
        CLocMgrClef& clefs = recognizer.GetHub().GetClefManager();
        for (int i = 0; i < clefs.GetCount(); ++i)
            items.emplace_back(clefs.GetItem(i).left, clefs.GetItem(i).value);
        return items;
    }

    TInkPage page;
    std::vector<TStave> staves;
    std::vector<uint8_t> bits;
    CRecordingNotifier notifier;
    CPageRecognizer recognizer;
    TSymbolPassBuffers buffers;
};

} // namespace

TEST(ClefRecognition, StartClefsOfDrawnStaves) {
    enum EShape { kC, kBass, kPercussion };
    struct TCase {
        EShape shape;
        int x;
        double shift; // C clef: spacings above the middle line
        int code;
    } cases[] = {
        {kC, 110, 0, kClefAlto},
        {kC, 110, 1, kClefTenor},
        {kC, 110, -1, kClefMezzoSoprano},
        {kC, 92, 0, kClefAlto}, // starting left of the stave: box 0 begins at the stave
        {kBass, 110, 0, kClefBass},
        {kPercussion, 120, 0, kClefPercussion},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "shape " << c.shape << " x " << c.x << " shift " << c.shift);
        TClefPage p(800, 400);
        p.AddStave(100, 700, kTop);
        if (c.shape == kC)
            DrawCClef(p.page, c.x, kTop, c.shift);
        else if (c.shape == kBass)
            DrawBassClef(p.page, c.x, kTop);
        else {
            // Two bars from the second line to the fourth, half a spacing apart.
            Ink(p.page, c.x, kTop + kSpacing, c.x + 4, kTop + 3 * kSpacing);
            Ink(p.page, c.x + 14, kTop + kSpacing, c.x + 18, kTop + 3 * kSpacing);
        }
        ASSERT_TRUE(p.Build());
        EXPECT_EQ(p.StartClef(), c.code);
        const TShortRect box = p.Box0();
        EXPECT_GE(box.left, 100);
        EXPECT_LE(box.left, std::max(c.x, 100) + 4);
        if (c.shape == kBass) {
            // The dots right of the hook belong to the clef's box.
            EXPECT_GE(box.right, c.x + 58);
        } else if (c.shape == kPercussion) {
            // From the first bar's last column to the second bar's first.
            EXPECT_EQ(box.left, c.x + 3);
            EXPECT_EQ(box.right, c.x + 14);
            EXPECT_EQ(box.top, kTop + kSpacing);
            EXPECT_EQ(box.bottom, kTop + 3 * kSpacing);
        } else {
            // The C clef's box is the symbol's rows.
            EXPECT_NEAR(box.top, kTop - int(c.shift * kSpacing), 4);
            EXPECT_NEAR(box.bottom, kTop + 4 * kSpacing - int(c.shift * kSpacing), 4);
        }
    }
}

TEST(ClefRecognition, NothingOnStavesWithoutAClef) {
    // Blank staves, a stave of noise, staves at the page's edges, and staves of one and three lines.
    TClefPage p(700, 900);
    p.AddStave(100, 650, 60);
    p.AddStave(0, 699, 200);       // at the left and right edges
    p.AddStave(100, 650, 820, 1);  // one line
    p.AddStave(100, 650, 700, 3);  // three lines
    p.AddStave(100, 650, 370);     // noise
    p.AddStave(30, 650, 896 - 80); // reaching the bottom edge (its last line is cut off)
    uint32_t seed = 7;
    for (int y = 330; y < 490; ++y)
        for (int x = 60; x < 660; ++x) {
            seed = seed * 1103515245u + 12345u;
            if ((seed >> 16) % 100 < 2)
                p.page.ink[size_t(y) * size_t(p.page.width) + size_t(x)] = 1;
        }
    ASSERT_TRUE(p.Build());
    for (int n = 0; n < int(p.staves.size()); ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(p.StartClef(n), kClefNone);
    }
    // A stave record whose lines all lie on one row has no height to read anything by.
    TStave flat = LevelStave(100, 650, 60, 0);
    EXPECT_EQ(p.recognizer.RecogniseStartClef(p.buffers, 0, flat), kClefNone);
    // A stave number outside the pass's columns reads nothing.
    EXPECT_EQ(p.recognizer.RecogniseStartClef(p.buffers, TSymbolPassBuffers::kStaves, p.staves[0]),
              kClefNone);
}

TEST(ClefRecognition, ClefChangesAreFiledWithTheChangeBit) {
    TClefPage p(800, 400);
    p.AddStave(100, 780, kTop);
    DrawCClef(p.page, 400, kTop, 0);
    Ink(p.page, 470, kTop, 473, kTop + 4 * kSpacing); // the barline after it
    ASSERT_TRUE(p.Build());
    TShortRect area;
    area.Set(300, kTop - 40, 470, kTop + 4 * kSpacing + 40);
    EXPECT_EQ(p.recognizer.RecogniseClefChange(p.buffers, 0, p.staves[0], area), 0);
    const auto items = p.ClefItems();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_NEAR(items[0].first, 400, 3);
    EXPECT_EQ(items[0].second, kClefAlto | kClefChangeBit | kClefNextMeasureBit);
    // The clef's box is taken on the stave.
    const TStaveAreaList& areas = p.buffers.staveAreas[0];
    ASSERT_EQ(areas.Count(), 1);
    EXPECT_EQ(areas.Box(0)[0], items[0].first);

    // An empty stretch, and one outside the page, file nothing.
    area.Set(150, kTop - 40, 300, kTop + 4 * kSpacing + 40);
    p.recognizer.RecogniseClefChange(p.buffers, 0, p.staves[0], area);
    area.Set(900, kTop - 40, 1200, kTop + 4 * kSpacing + 40);
    p.recognizer.RecogniseClefChange(p.buffers, 0, p.staves[0], area);
    EXPECT_EQ(p.ClefItems().size(), 1u);
}

TEST(ClefRecognition, StaveAreaListKeepsOrderAndRefusesWhenFull) {
    TStaveAreaList list;
    auto box = [](int left, int top) {
        TShortRect r;
        r.Set(left, top, left + 10, top + 10);
        return r;
    };
    EXPECT_TRUE(CPageRecognizer::InsertStaveArea(box(50, 20), list));
    EXPECT_TRUE(CPageRecognizer::InsertStaveArea(box(10, 30), list));
    EXPECT_TRUE(CPageRecognizer::InsertStaveArea(box(50, 5), list));
    EXPECT_EQ(list.words[1], 1); // the last box went between the other two
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.words[0], TStaveAreaList::kHeaderWords + 3 * TStaveAreaList::kBoxWords);
    const int expected[3][2] = {{10, 30}, {50, 5}, {50, 20}};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(list.Box(k)[0], expected[k][0]);
        EXPECT_EQ(list.Box(k)[1], expected[k][1]);
    }
    while (list.Count() < TStaveAreaList::kMaxBoxes)
        ASSERT_TRUE(CPageRecognizer::InsertStaveArea(box(list.Count(), 0), list));
    EXPECT_FALSE(CPageRecognizer::InsertStaveArea(box(0, 0), list));
    EXPECT_EQ(list.Count(), TStaveAreaList::kMaxBoxes);
}

TEST(ClefRecognition, MusicFontClefsAtTwoSizes) {
    struct TCase {
        const char* glyph;
        int line; // the line (0 the top line) the glyph's origin stands on
        int code;
    } cases[] = {
        {"treble", 3, kClefTreble}, {"bass", 1, kClefBass},      {"c", 2, kClefAlto},
        {"c", 1, kClefTenor},       {"c", 3, kClefMezzoSoprano},
    };
    for (int spacing : {20, 14}) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(testing::Message() << c.glyph << " on line " << c.line << " at spacing " << spacing);
            TGlyph glyph;
            ASSERT_TRUE(glyph.Load(std::string(c.glyph) + "-" + std::to_string(spacing)));
            for (bool noisy : {false, true}) {
                TClefPage p(900, 400);
                p.AddStave(100, 850, kTop, 5, spacing);
                glyph.Draw(p.page, 100 + spacing, kTop + c.line * spacing);
                if (noisy)
                    FlipPixels(p.page, 3, 1000 + spacing);
                ASSERT_TRUE(p.Build());
                EXPECT_EQ(p.StartClef(), c.code) << (noisy ? "noisy" : "clean");
            }
        }
    }
}

TEST(ClefRecognition, MusicFontClefChangeBeforeABarline) {
    for (int spacing : {20, 14}) {
        SCOPED_TRACE(spacing);
        TGlyph glyph;
        ASSERT_TRUE(glyph.Load("treble-small-" + std::to_string(spacing)));
        TClefPage p(900, 400);
        p.AddStave(100, 850, kTop, 5, spacing);
        glyph.Draw(p.page, 500, kTop + 3 * spacing);
        const int barline = 500 + glyph.width + spacing / 2;
        Ink(p.page, barline, kTop, barline + 3, kTop + 4 * spacing);
        ASSERT_TRUE(p.Build());
        TShortRect area;
        area.Set(300, kTop - 2 * spacing, barline, kTop + 6 * spacing);
        p.recognizer.RecogniseClefChange(p.buffers, 0, p.staves[0], area);
        const auto items = p.ClefItems();
        ASSERT_EQ(items.size(), 1u);
        EXPECT_NEAR(items[0].first, 500, 3);
        EXPECT_EQ(items[0].second, kClefTreble | kClefChangeBit | kClefNextMeasureBit);
    }
}

// An engraved C clef (cut from the clefs fixture page, stave lines taken out) has a thick bar, a thin bar,
// the knee between its bows and the bows as four separate runs: the clef is still read on each of its lines,
// and its box starts at the thick bar.
TEST(ClefRecognition, EngravedCClefOnEachLineKeepsItsBars) {
    TGlyph glyph;
    ASSERT_TRUE(glyph.Load("c-engraved-21"));
    constexpr int spacing = 21;
    for (const auto& [line, code] : {std::pair{1, kClefTenor}, {2, kClefAlto}, {3, kClefMezzoSoprano}}) {
        SCOPED_TRACE(testing::Message() << "line " << line);
        TClefPage p(900, 400);
        p.AddStave(100, 850, kTop, 5, spacing);
        const int x = 100 + spacing;
        glyph.Draw(p.page, x, kTop + line * spacing);
        ASSERT_TRUE(p.Build());
        EXPECT_EQ(p.StartClef(), code);
        EXPECT_LE(std::abs(p.Box0().left - x), 1);
        EXPECT_GE(p.Box0().right, x + 45); // past the bows' inner edge
    }
}

// An engraved bass clef before a barline (cut from the changes fixture page, stave lines taken out) is
// smaller than a stave-start clef: its head begins inside the top space, a row below that space's dot rows.
// Both dots still count, and the change is filed.
TEST(ClefRecognition, EngravedBassClefChangeFindsBothDots) {
    TGlyph glyph;
    ASSERT_TRUE(glyph.Load("bass-change-engraved-21"));
    constexpr int spacing = 21;
    TClefPage p(900, 400);
    p.AddStave(100, 850, kTop, 5, spacing);
    const int x = 500;
    glyph.Draw(p.page, x, kTop + spacing);
    Disk(p.page, x - 30, kTop + 5 * spacing / 2, 10); // the note before it
    const int barline = x + glyph.width + spacing / 2;
    Ink(p.page, barline, kTop, barline + 3, kTop + 4 * spacing);
    ASSERT_TRUE(p.Build());
    TShortRect area;
    area.Set(x - 3 * spacing, kTop - 2 * spacing, barline, kTop + 6 * spacing);
    p.recognizer.RecogniseClefChange(p.buffers, 0, p.staves[0], area);
    const auto items = p.ClefItems();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_NEAR(items[0].first, x, 3);
    EXPECT_EQ(items[0].second, kClefBass | kClefChangeBit | kClefNextMeasureBit);
}

// A bass clef before a barline, with what stands between the end of the previous stave-start area and the
// clef: the leading columns holding only the stave lines (and a thin line through a space) are passed over,
// so that the scan's first stretch starts at ink and the clef's body and dots are rated together, also when
// a note head stands right before the clef.
TEST(ClefRecognition, BassClefChangeAfterWhatPrecedesIt) {
    constexpr int spacing = 20;
    TGlyph glyph;
    ASSERT_TRUE(glyph.Load("bass-20"));
    const int x = 560;
    enum ELead { kEmpty, kLongEmpty, kLineInSpace, kHeadBefore };
    for (ELead lead : {kEmpty, kLongEmpty, kLineInSpace, kHeadBefore}) {
        SCOPED_TRACE(int(lead));
        TClefPage p(900, 400);
        p.AddStave(100, 850, kTop, 5, spacing);
        glyph.Draw(p.page, x, kTop + spacing);
        const int barline = x + glyph.width + spacing / 2;
        Ink(p.page, barline, kTop, barline + 3, kTop + 4 * spacing);
        int left = 300;
        if (lead == kEmpty)
            left = x - 3 * spacing;
        else if (lead == kLongEmpty)
            left = 150;
        else if (lead == kLineInSpace)
            Ink(p.page, left, kTop + 3 * spacing / 2 - 1, x - 4, kTop + 3 * spacing / 2 + 2);
        else
            Disk(p.page, x - 12, kTop + 5 * spacing / 2, spacing / 2);
        ASSERT_TRUE(p.Build());
        TShortRect area;
        area.Set(left, kTop - 2 * spacing, barline, kTop + 6 * spacing);
        p.recognizer.RecogniseClefChange(p.buffers, 0, p.staves[0], area);
        const auto items = p.ClefItems();
        ASSERT_EQ(items.size(), 1u);
        EXPECT_NEAR(items[0].first, x, 3);
        EXPECT_EQ(items[0].second, kClefBass | kClefChangeBit | kClefNextMeasureBit);
    }
}

// A change with nothing between it and the barline that closes its stretch (the caller's stretch ends at the
// barline's right edge) is in force from the next measure: it carries the next-measure bit, also before a
// double barline and before a barline broken in the scan, too short to be seen as one. One followed by a note
// keeps to its own measure. The search ends at the barline: a clef
// printed right after it is read in the next measure's stretch, not in the one before.
TEST(ClefRecognition, AChangeJustBeforeTheBarlineIsForTheNextMeasure) {
    constexpr int spacing = 20;
    TGlyph glyph;
    ASSERT_TRUE(glyph.Load("treble-small-20"));
    enum EPlace { kBeforeBarline, kBeforeDoubleBarline, kBeforeBrokenBarline, kBeforeHead, kAfterBarline };
    const struct {
        EPlace place;
        int code; // the filed code in the stretch before the barline, 0 for none
    } cases[] = {
        {kBeforeBarline, kClefTreble | kClefChangeBit | kClefNextMeasureBit},
        {kBeforeDoubleBarline, kClefTreble | kClefChangeBit | kClefNextMeasureBit},
        {kBeforeBrokenBarline, kClefTreble | kClefChangeBit | kClefNextMeasureBit},
        {kBeforeHead, kClefTreble | kClefChangeBit},
        {kAfterBarline, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.place));
        TClefPage p(900, 400);
        p.AddStave(100, 850, kTop, 5, spacing);
        const int x = c.place == kAfterBarline ? 520 : 500;
        glyph.Draw(p.page, x, kTop + 3 * spacing);
        const int glyphEnd = x + glyph.width;
        int barline = glyphEnd + spacing / 2;
        if (c.place == kBeforeHead || c.place == kAfterBarline)
            Disk(p.page, glyphEnd + spacing, kTop + 5 * spacing / 2, spacing / 2);
        if (c.place == kBeforeHead)
            barline = glyphEnd + 3 * spacing;
        if (c.place == kAfterBarline)
            barline = x - spacing / 2 - 3;
        Ink(p.page, barline, kTop, barline + 3, kTop + (c.place == kBeforeBrokenBarline ? 2 : 4) * spacing);
        int barlineRight = barline + 3;
        if (c.place == kBeforeDoubleBarline) {
            Ink(p.page, barline + 8, kTop, barline + 16, kTop + 4 * spacing);
            barlineRight = barline + 16;
        }
        ASSERT_TRUE(p.Build());
        TShortRect area;
        area.Set(300, kTop - 2 * spacing, barlineRight, kTop + 6 * spacing);
        p.recognizer.RecogniseClefChange(p.buffers, 0, p.staves[0], area);
        auto items = p.ClefItems();
        if (c.code == 0) {
            EXPECT_TRUE(items.empty());
            area.Set(barlineRight, kTop - 2 * spacing, 840, kTop + 6 * spacing);
            p.recognizer.RecogniseClefChange(p.buffers, 0, p.staves[0], area);
            items = p.ClefItems();
            ASSERT_EQ(items.size(), 1u);
            EXPECT_NEAR(items[0].first, x, 3);
            EXPECT_EQ(items[0].second, kClefTreble | kClefChangeBit);
            continue;
        }
        ASSERT_EQ(items.size(), 1u);
        EXPECT_NEAR(items[0].first, x, 3);
        EXPECT_EQ(items[0].second, c.code);
    }
}

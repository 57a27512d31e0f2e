// Guitar chord diagrams through the recording backend: the grid's geometry at zoom 2.2, finger dots, open
// strings, crosses, barres and the base-fret label, the marks that are left out, the appearances, and the
// painter's entry with the chord name through the font cache. Arpeggio lines through the painter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/LogFont.h"
#include "platform/RecordingDrawContext.h"
#include "score/layout/ChunkHitRect.h"
#include "score/layout/GuitarChordChunkDrawer.h"
#include "score/layout/MusicFontCache.h"
#include "score/layout/ScorePage.h"
#include "score/layout/ScorePainter.h"
#include "score/model/GuitarChordChunk.h"
#include "tests/score/layout/ChordSymbolsFixture.h"
#include "tests/score/layout/SmallScorePage.h"

namespace {

constexpr double kZoom = 2.2;
constexpr int32_t kX = 500;
constexpr int32_t kY = 400;
// At zoom 2.2 and size 100: strings 11 apart, frets 12 apart, a five-row grid 48 high.
constexpr int32_t kColumn = 11;
constexpr int32_t kRow = 12;
constexpr int32_t kTop = kY - 4 * kRow;
constexpr int32_t kLeft = kX - 27;

// String words: fret in bits 0-3, mark kind in bits 4-5, a barre start in bit 7 with its fret in bits 8-11
// and its last string in bits 12-15.
constexpr uint16_t Finger(int fret) {
    return uint16_t(0x10 | fret);
}
constexpr uint16_t Barre(int fret, int last) {
    return uint16_t(0x80 | (fret << 8) | (last << 12));
}

CGuitarChordData Chord() {
    CGuitarChordData data;
    data.root = 6; // A
    EXPECT_TRUE(SetChordField(data.quality, "m"));
    data.geometry = 0x65;
    data.baseFret = 3;
    data.strings[0] = Finger(1) | Barre(1, 5);
    data.strings[1] = Finger(2);
    data.strings[2] = Finger(0);   // open
    data.strings[3] = 0x20;        // muted
    data.strings[4] = Finger(5);   // beyond the rows: not drawn
    data.strings[5] = Barre(2, 5); // ends where it starts: not drawn
    return data;
}

tagLogFont NameFont() {
    tagLogFont font;
    MakeChordNameFont(font, "Arial", false, false, 100, 0);
    return font;
}

std::vector<DrawCall> Draw(const CGuitarChordData& data, int32_t appearance, CRecordingDrawContext& dc,
                           uint32_t flags = 0) {
    CGuitarChordChunkDrawer drawer(&data, "Am", NameFont(), 0x0000FF);
    dc.ClearCalls();
    drawer.Draw(&dc, nullptr, kX, kY, 100, kZoom, nullptr, nullptr, 0x111111, 0x222222, flags, appearance);
    return dc.GetCalls();
}

} // namespace

TEST(GuitarChordDrawer, GridMarksBarreAndLabelStandWhereTheSizesPutThem) {
    CRecordingDrawContext dc;
    const CGuitarChordData data = Chord();
    CGuitarChordChunkDrawer drawer(&data, "Am", NameFont(), 0x0000FF);
    std::vector<int32_t> xs;
    std::vector<int32_t> ys;
    drawer.Draw(&dc, nullptr, kX, kY, 100, kZoom, &xs, &ys, 0x111111, 0x222222, 0, 0);
    EXPECT_EQ(xs, (std::vector<int32_t>{kLeft, kLeft + 11, kLeft + 22, kLeft + 33, kLeft + 44, kLeft + 55}));
    EXPECT_EQ(ys, (std::vector<int32_t>{kTop, kTop + 12, kTop + 24, kTop + 36, kTop + 48}));

    // The nut is 2 pixels thick above the top line; fret and string lines are one pixel wide.
    const std::vector<DrawCall> fills = dc.CallsOf(DrawCall::Kind::FillRect);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].rect, (DcRect{kLeft, kTop - 2, kLeft + 5 * kColumn + 1, kTop}));
    const std::vector<DrawCall> lines = dc.CallsOf(DrawCall::Kind::Line);
    int frets = 0;
    int strings = 0;
    for (const DrawCall& line : lines) {
        if (line.rect.top == line.rect.bottom && line.pen.colour == 0x111111) {
            EXPECT_EQ(line.rect.left, kLeft);
            EXPECT_EQ((line.rect.top - kTop) % kRow, 0);
            ++frets;
        } else if (line.rect.left == line.rect.right) {
            EXPECT_EQ(line.rect.top, kTop);
            EXPECT_EQ(line.rect.bottom, kY); // the bottom fret line lies on the anchor
            ++strings;
        }
    }
    EXPECT_EQ(frets, 4);
    EXPECT_EQ(strings, 6);

    // Two finger dots (fret 1 six pixels below the nut) and one open circle above it; no dot on fret 5.
    const std::vector<DrawCall> ellipses = dc.CallsOf(DrawCall::Kind::Ellipse);
    ASSERT_EQ(ellipses.size(), 3u);
    auto centre = [](const DcRect& r) { return DcPoint{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; };
    EXPECT_EQ(centre(ellipses[0].rect), (DcPoint{kLeft, kTop + 6}));
    EXPECT_EQ(ellipses[0].rect.right - ellipses[0].rect.left, 8);
    EXPECT_EQ(ellipses[0].brush, 0x222222u);
    EXPECT_EQ(centre(ellipses[1].rect), (DcPoint{kLeft + kColumn, kTop + 18}));
    EXPECT_EQ(centre(ellipses[2].rect), (DcPoint{kLeft + 2 * kColumn, kTop - 7}));
    EXPECT_EQ(ellipses[2].brush, 0xFFFFFFu);
    // The cross of the muted string: two strokes in the mark colour above the nut.
    const auto crossStrokes = std::count_if(lines.begin(), lines.end(), [](const DrawCall& line) {
        return line.pen.colour == 0x222222 && line.rect.left == kLeft + 3 * kColumn - 4;
    });
    EXPECT_EQ(crossStrokes, 2);

    // The barre from string 0 to 5 on fret 1: five curves arching a quarter of the span over the fret's
    // middle; the barre of string 5 that ends on itself is not drawn.
    const std::vector<DrawCall> curves = dc.CallsOf(DrawCall::Kind::Bezier);
    ASSERT_EQ(curves.size(), 5u);
    for (size_t i = 0; i < curves.size(); ++i) {
        const std::vector<DcPoint>& p = curves[i].points;
        ASSERT_EQ(p.size(), 4u);
        EXPECT_EQ(p[0], (DcPoint{kLeft, kTop + 6}));
        EXPECT_EQ(p[3], (DcPoint{kLeft + 55, kTop + 6}));
        EXPECT_EQ(p[1].y, kTop + 6 - 13 - int32_t(i));
        EXPECT_EQ(p[1].x, kLeft + 18 + int32_t(i));
    }

    // "3fr." at x0 + 60, and the name centred over the grid.
    ASSERT_EQ(dc.TextCalls(U"3fr.").size(), 1u);
    EXPECT_EQ(dc.TextCalls(U"3fr.")[0].rect.left, kLeft + 60);
    const std::vector<DrawCall> names = dc.TextCalls(U"Am");
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].rect.left, kLeft + 27 + 1);
    EXPECT_EQ(names[0].rect.top, kTop - 18);
}

TEST(GuitarChordDrawer, AppearancesDefaultsAndLeftOutMarks) {
    CRecordingDrawContext dc;
    CGuitarChordData data = Chord();
    // Appearance 1: no name; 2: the name alone at the anchor; 3: nothing.
    std::vector<DrawCall> calls = Draw(data, 1, dc);
    EXPECT_TRUE(dc.TextCalls(U"Am").empty());
    EXPECT_FALSE(dc.CallsOf(DrawCall::Kind::Ellipse).empty());
    Draw(data, 2, dc);
    ASSERT_EQ(dc.TextCalls(U"Am").size(), 1u);
    EXPECT_EQ(dc.TextCalls(U"Am")[0].rect.top, kY);
    EXPECT_EQ(dc.CountOf(DrawCall::Kind::Line), 0u);
    calls = Draw(data, 3, dc);
    EXPECT_TRUE(std::none_of(calls.begin(), calls.end(), [](const DrawCall& c) {
        return c.kind == DrawCall::Kind::TextOut || c.kind == DrawCall::Kind::Line ||
               c.kind == DrawCall::Kind::FillRect || c.kind == DrawCall::Kind::Ellipse;
    }));

    // Base frets 0 and 1 show no label.
    for (uint8_t base : {uint8_t(0), uint8_t(1)}) {
        data.baseFret = base;
        Draw(data, 0, dc);
        EXPECT_EQ(dc.CountOf(DrawCall::Kind::TextOut), 1u); // the name alone
    }

    // A geometry of 0x40 draws five rows and the description keeps 0x40; 0x00 draws six strings.
    data.geometry = 0x40;
    CGuitarChordChunkDrawer drawer(&data, "Am", NameFont(), 0);
    std::vector<int32_t> ys;
    drawer.Draw(&dc, nullptr, kX, kY, 100, kZoom, nullptr, &ys, 0, 0, 0, 1);
    EXPECT_EQ(ys.size(), 5u);
    EXPECT_EQ(data.geometry, 0x40);
    data.geometry = 0;
    std::vector<int32_t> xs;
    drawer.Draw(&dc, nullptr, kX, kY, 100, kZoom, &xs, nullptr, 0, 0, 0, 1);
    EXPECT_EQ(xs.size(), 6u);
    EXPECT_EQ(data.geometry, 0);

    // The name in the chord colour at full strength, in black with flag 0x80, else in the grid colour.
    data = Chord();
    Draw(data, 2, dc, 0x08);
    EXPECT_EQ(dc.TextCalls(U"Am")[0].textColour, 0x0000FFu);
    Draw(data, 2, dc, 0x88);
    EXPECT_EQ(dc.TextCalls(U"Am")[0].textColour, 0u);
    Draw(data, 2, dc, 0);
    EXPECT_EQ(dc.TextCalls(U"Am")[0].textColour, 0x111111u);
}

TEST(GuitarChordDrawer, ThePainterDrawsTheNameThroughTheFontCache) {
    CScorePainter painter;
    SmallScorePage::Register(painter, kZoom);
    CRecordingDrawContext dc;
    painter.Begin(&dc, false, true);
    painter.SetCurrentStaffLine(SmallScorePage::Treble());
    painter.UseStaffOrigin();
    CGuitarChordData data = Chord();
    data.root = 0x41; // C#
    CGuitarChordChunkDrawer drawer(&data, "C#m", NameFont(), 0);
    const int32_t code = 0x8800C00;
    painter.DrawGuitarChord(3000, code, 100, drawer, 0, 0);
    painter.End();
    // The strings centre on the painter's device x; the bottom fret line lies on the code's y.
    const int32_t x = painter.DevX(3000);
    painter.SetCurrentStaffLine(SmallScorePage::Treble());
    const int32_t y = painter.PosCodeToY(code);
    const std::vector<DrawCall> lines = dc.CallsOf(DrawCall::Kind::Line);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const DrawCall& line) {
        return line.rect.left == x - 27 && line.rect.left == line.rect.right && line.rect.bottom == y;
    }));
    // The sharp goes through the music font between the letters' runs.
    EXPECT_EQ(dc.TextCalls(U"C").size(), 1u);
    EXPECT_EQ(dc.TextCalls(std::u32string(1, kMusicFontCodeBase + MusicGlyphCodes[31])).size(), 1u);
    EXPECT_EQ(dc.TextCalls(U"m").size(), 1u);
}

TEST(ArpeggioLine, DrawnFromTheUpperStaffsCodeToTheLowerStaffsCode) {
    CScorePainter painter;
    SmallScorePage::Register(painter, kZoom);
    CRecordingDrawContext dc;
    GlyphMetrics wave;
    wave.blackBoxWidth = 6;
    wave.blackBoxHeight = 10;
    dc.SetGlyphMetrics(kMusicFontCodeBase + MusicGlyphCodes[128], wave);
    painter.Begin(&dc, false, true);
    painter.SetCurrentStaffLine(SmallScorePage::Bass());
    painter.UseStaffOrigin();
    const int32_t top = (0x88000 + 8) * 256;    // the treble staff's top line
    const int32_t bottom = (0x88000 + 0) * 256; // the bass staff's bottom line
    painter.DrawArpeggio(2000, SmallScorePage::Treble(), top, SmallScorePage::Bass(), bottom, true);
    // The current staff line is the bass one again.
    EXPECT_EQ(painter.GetCurrentStaffLine(), SmallScorePage::Bass());
    const int32_t yBottom = painter.PosCodeToY(bottom);
    painter.SetCurrentStaffLine(SmallScorePage::Treble());
    const int32_t yTop = painter.PosCodeToY(top);
    painter.End();
    const std::vector<DrawCall> glyphs =
        dc.TextCalls(std::u32string(1, kMusicFontCodeBase + MusicGlyphCodes[128]));
    ASSERT_FALSE(glyphs.empty());
    int32_t highest = glyphs[0].rect.top;
    int32_t lowest = glyphs[0].rect.top;
    for (const DrawCall& glyph : glyphs) {
        EXPECT_EQ(glyph.rect.left, glyphs[0].rect.left);
        highest = std::min(highest, glyph.rect.top);
        lowest = std::max(lowest, glyph.rect.top);
    }
    // The wave segments (baseline at their lower end) fill the span from the top code down to the bottom.
    EXPECT_GE(highest, yTop);
    EXPECT_LE(highest, yTop + wave.blackBoxHeight);
    EXPECT_GE(lowest, yBottom);
    EXPECT_LE(lowest, yBottom + wave.blackBoxHeight);
    // The arrow head at the lower end.
    EXPECT_EQ(dc.CountOf(DrawCall::Kind::Polygon), 1u);
}

TEST(ChordSymbolsPage, TheArpeggioChainIsDrawnOnceAcrossBothStavesAndTheGuitarChordAboveItsStaff) {
    ChordSymbolsFixture fixture;
    CScorePainter painter;
    painter.SetZoom(kZoom);
    fixture.score->CollectPageLayouts(painter, kLayoutSingle);
    CRecordingDrawContext dc;
    GlyphMetrics wave;
    wave.blackBoxWidth = 4;
    wave.blackBoxHeight = 6;
    const char32_t waveCode = kMusicFontCodeBase + MusicGlyphCodes[128];
    dc.SetGlyphMetrics(waveCode, wave);
    painter.Begin(&dc, false, true);
    fixture.score->GetPage(0)->Draw(painter, 0, false);

    // The hit records: the upper member's on the treble staff line, the lower's on the bass one, both left
    // of their events.
    const CChunkHitRect* upperBox = fixture.upper->GetFirstHitRect();
    const CChunkHitRect* lowerBox = fixture.lower->GetFirstHitRect();
    ASSERT_NE(upperBox, nullptr);
    ASSERT_NE(lowerBox, nullptr);
    EXPECT_NE(upperBox->GetStaffLine(), lowerBox->GetStaffLine());
    EXPECT_LT(lowerBox->GetX2(), fixture.bass->GetFirstHitRect()->GetX1() + 2);
    painter.SetCurrentStaffLine(upperBox->GetStaffLine());
    const int32_t yTop = painter.PosCodeToY(upperBox->GetY2());
    painter.SetCurrentStaffLine(lowerBox->GetStaffLine());
    painter.UseStaffOrigin();
    const int32_t yBottom = painter.PosCodeToY(lowerBox->GetY1());
    const int32_t x = painter.DevX(lowerBox->GetAnchor());
    painter.End();

    // One column of wave segments from the top of the upper box to the bottom of the lower one.
    const std::vector<DrawCall> glyphs = dc.TextCalls(std::u32string(1, waveCode));
    ASSERT_FALSE(glyphs.empty());
    int32_t highest = glyphs[0].rect.top;
    int32_t lowest = glyphs[0].rect.top;
    for (const DrawCall& glyph : glyphs) {
        EXPECT_EQ(glyph.rect.left, x);
        highest = std::min(highest, glyph.rect.top);
        lowest = std::max(lowest, glyph.rect.top);
    }
    EXPECT_GE(highest, yTop);
    EXPECT_LE(highest, yTop + wave.blackBoxHeight);
    EXPECT_GE(lowest, yBottom);
    EXPECT_LE(lowest, yBottom + wave.blackBoxHeight);
    // Direction 1 of the last member: an arrow head at the lower end.
    EXPECT_EQ(dc.CountOf(DrawCall::Kind::Polygon), 1u);

    // The guitar chord: its name (short form: the long-form switch is registered off), grid, dots and a
    // five-curve barre, all on the page.
    const std::vector<DrawCall> names = dc.TextCalls(U"Am");
    ASSERT_EQ(names.size(), 1u);
    EXPECT_GT(names[0].rect.top, 0);
    EXPECT_EQ(dc.CountOf(DrawCall::Kind::Bezier), 5u);
    EXPECT_EQ(dc.CountOf(DrawCall::Kind::Ellipse), 3u);
    EXPECT_EQ(dc.TextCalls(U"3fr.").size(), 1u);
}

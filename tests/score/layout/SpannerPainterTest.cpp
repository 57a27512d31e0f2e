// The painter's line, beam and curve operations, drawn on one registered staff line into the recording
// context and compared with device coordinates computed through the painter's own conversions.

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

#include "platform/RecordingDrawContext.h"
#include "score/layout/PainterSettings.h"
#include "score/layout/ScorePainter.h"
#include "score/model/PropertiesOwner.h"
#include "tests/score/layout/OneStaffPainterFixture.h"

namespace {

using Kind = DrawCall::Kind;

// A test draws through painter, reads back from dc what was recorded, and clears the calls between
// cases so that counts and indices start at zero again.
class SpannerPainter : public OneStaffPainterFixture {
protected:
    // Every operation saves the clip first and restores it last, leaving the clip in force as it was.
    void ExpectClipRestored() {
        // Equal counts show that each save has its restore, and the depth of zero that none is
        // still pending. Both hold as well when nothing was saved, so a test that needs a clip
        // checks FirstClip too.
        EXPECT_EQ(dc.CountOf(Kind::SaveClip), dc.CountOf(Kind::RestoreClip));
        EXPECT_EQ(dc.GetSavedClipDepth(), 0u);
    }
    // The clip rectangle the operation narrowed to (the first one).
    DcRect FirstClip() const {
        const auto clips = dc.CallsOf(Kind::IntersectClip);
        return clips.empty() || clips[0].clip.empty() ? DcRect{} : clips[0].clip[0];
    }
};

TEST_F(SpannerPainter, BeamBandIsOneClippedPolygonWithEvenEnds) {
    // code is the position of the band's top edge at x, and rise is added to it at the far end;
    // polygons is the expected count, 0 where nothing may be drawn.
    struct Case {
        int32_t length, rise, x, clipLeft, clipRight, code;
        bool small, inset;
        size_t polygons;
    };
    const Case cases[] = {
        {400, 0, 100, 100, 100, Code(9), false, false, 0}, // clip left equals clip right
        {0, 0, 100, 100, 500, Code(9), false, false, 0},   // no length
        {400, 512, 100, 100, 500, Code(9), false, false, 1},
        {400, -300, 100, 150, 450, Code(2), true, false, 1},
        {400, 0, 100, 100, 500, Code(9), false, true, 1},
    };
    for (const Case& c : cases) {
        dc.ClearCalls();
        painter.DrawBeamBand(c.length, c.rise, c.x, c.clipLeft, c.clipRight, c.code, c.small, c.inset);
        const auto polygons = dc.CallsOf(Kind::Polygon);
        ASSERT_EQ(polygons.size(), c.polygons);
        ExpectClipRestored();
        if (!c.polygons)
            continue;
        // Thickness in position-code units: 187 for a normal band, 93 for a small one, and half of
        // either when inset (187 / 2 = 93). A step is 256 units, so a full band is just under
        // three quarters of a step.
        const int32_t t = (c.small ? 93 : 187) / (c.inset ? 2 : 1);
        const std::vector<DcPoint>& p = polygons[0].points;
        ASSERT_EQ(p.size(), 4u);
        // The corners run top left, top right, bottom right, bottom left. They use x and length
        // unchanged even for an inset band, whose ends are shortened by the clip alone.
        EXPECT_EQ(p[0], (DcPoint{painter.DevX(c.x), painter.PosCodeToY(c.code)}));
        EXPECT_EQ(p[1], (DcPoint{painter.DevX(c.x + c.length), painter.PosCodeToY(c.code + c.rise)}));
        // Both ends come out equally thick: the thinner one gains a pixel at its bottom corner.
        EXPECT_EQ(p[3].y - p[0].y, p[2].y - p[1].y);
        // Each end is rounded to pixels on its own, so the two heights can differ on a sloping
        // band; the larger one is expected at both ends.
        const int32_t thickA = painter.PosCodeToY(c.code - t) - p[0].y;
        const int32_t thickB = painter.PosCodeToY(c.code + c.rise - t) - p[1].y;
        EXPECT_EQ(p[3].y - p[0].y, std::max(thickA, thickB));
        const DcRect clip = FirstClip();
        const int32_t shrink = c.inset ? sp / 2 : 0;
        EXPECT_EQ(clip.left, painter.DevX(c.clipLeft) + shrink);
        EXPECT_EQ(clip.right, painter.DevX(c.clipRight) - shrink);
    }
}

TEST_F(SpannerPainter, BeamsStackFromTheCodeAndTremoloBandsAreInset) {
    struct Case {
        bool tremolo, upward, small;
        int32_t count;
        std::vector<int32_t> tops; // offsets of each band's top from the code
        std::vector<bool> inset;
    };
    // Upward, the first top lies one thickness above the code, so the band's bottom rests on the
    // code itself; downward, the first top is the code. Further tops follow 375 apart: 187, 562,
    // 937 going up, 0 and -375 going down. Small beams halve this: 93, then 280, which is 187
    // more.
    const Case cases[] = {
        {false, true, false, 3, {187, 562, 937}, {false, false, false}},
        {false, false, false, 2, {0, -375}, {false, false}},
        {false, true, true, 2, {93, 280}, {false, false}},
        {false, false, false, 0, {}, {}},
        {true, true, false, 3, {187, 562, 937}, {false, true, true}},
        {true, false, false, 2, {0, -375}, {false, true}},
    };
    const int32_t code = Code(4);
    for (const Case& c : cases) {
        dc.ClearCalls();
        if (c.tremolo)
            painter.DrawTremoloBeams(c.count, 800, 0, 100, 100, 900, code, c.upward);
        else
            painter.DrawBeams(c.count, 800, 0, 100, 100, 900, code, c.upward, c.small);
        const auto polygons = dc.CallsOf(Kind::Polygon);
        ASSERT_EQ(polygons.size(), c.tops.size());
        // Pairing clips[i] with polygons[i] below relies on every band narrowing the clip exactly
        // once.
        const auto clips = dc.CallsOf(Kind::IntersectClip);
        for (size_t i = 0; i < c.tops.size(); ++i) {
            EXPECT_EQ(polygons[i].points[0].y, painter.PosCodeToY(code + c.tops[i])) << i;
            // Tremolo strokes after the first are thinner but keep the same distance between their
            // tops. The third one upward has its top at 937 and is 93 thick, so it ends at 844,
            // where a full beam would reach down to 750.
            const int32_t thick = (c.small ? 93 : 187) / (c.inset[i] ? 2 : 1);
            EXPECT_EQ(polygons[i].points[3].y, painter.PosCodeToY(code + c.tops[i] - thick)) << i;
            // Inset bands keep their ends half a spacing in.
            EXPECT_EQ(clips[i].clip[0].left, painter.DevX(100) + (c.inset[i] ? sp / 2 : 0)) << i;
        }
        ExpectClipRestored();
    }
}

TEST_F(SpannerPainter, HairpinStrokesMeetAtTheClosedEnd) {
    for (bool openAtEnd : {true, false}) {
        dc.ClearCalls();
        painter.DrawHairpin(200, 250, 900, 1000, openAtEnd, Code(-4), Code(-6));
        const auto lines = dc.CallsOf(Kind::Line);
        ASSERT_EQ(lines.size(), 2u);
        const int32_t y0 = painter.PosCodeToY(Code(-4));
        const int32_t y1 = painter.PosCodeToY(Code(-6));
        const int32_t open = painter.DevX(openAtEnd ? 1000 : 200);
        const int32_t closed = painter.DevX(openAtEnd ? 200 : 1000);
        // The strokes run from the lower open corner to the closed point, halfway between the two
        // heights, and back out to the upper open corner. With openAtEnd the closed point is at
        // 200, otherwise at 1000.
        EXPECT_EQ(lines[0].rect, (DcRect{open, y1, closed, (y0 + y1) / 2}));
        EXPECT_EQ(lines[1].rect, (DcRect{closed, (y0 + y1) / 2, open, y0}));
        for (const DrawCall& line : lines)
            EXPECT_EQ(line.pen.width, std::max(1, painter.Dev(91)));
        EXPECT_EQ(FirstClip().left, painter.DevX(250));
        ExpectClipRestored();
    }
}

TEST_F(SpannerPainter, OctaveLineLabelDashesAndHookTowardsTheMiddle) {
    struct Case {
        bool label;
        int32_t code;
        int32_t hookOffset;
        int32_t x; // the symbol's start: left of the clip for a piece without it
    };
    // 0x8800400 is the middle line in these codes, so 0x8801000 lies above it and its hook goes
    // down one step of 256, while 0x8800000 lies below it and its hook goes up.
    const Case cases[] = {{true, 0x8801000, -256, 100},
                          {true, 0x8800000, 256, 100},
                          {false, 0x8801000, -256, 100},
                          {false, 0x8800000, 256, -3000}};
    for (const Case& c : cases) {
        dc.ClearCalls();
        painter.DrawOctaveLine(c.label, c.x, 100, 2000, 1500, c.code == 0x8801000, c.code);
        EXPECT_EQ(dc.TextCalls(U"8va").size() + dc.TextCalls(U"8vb").size(), c.label ? 1u : 0u);
        const auto lines = dc.CallsOf(Kind::Line);
        ASSERT_EQ(lines.size(), 2u);
        const int32_t y = painter.PosCodeToY(c.code);
        // The dashes start three and a half spacings after x (70 pixels at a spacing of 20), with
        // or without a label. For x = -3000 the start is still counted from that x, and the clip
        // bounds what shows.
        EXPECT_EQ(lines[0].rect, (DcRect{painter.DevX(c.x) + sp * 7 / 2, y, painter.DevX(1500), y}));
        // Dashes and hook are drawn within the piece's clip.
        EXPECT_EQ(FirstClip().left, painter.DevX(100));
        EXPECT_EQ(FirstClip().right, painter.DevX(2000) + 1);
        EXPECT_EQ(lines[0].pen.style, PenStyle::Dash);
        EXPECT_EQ(lines[1].rect, (DcRect{painter.DevX(1500), y, painter.DevX(1500),
                                         painter.PosCodeToY(c.code + c.hookOffset)}));
        EXPECT_EQ(lines[1].pen.style, PenStyle::Solid);
        ExpectClipRestored();
    }
}

TEST_F(SpannerPainter, TrillSignWithItsAccidentalAndTheWavyLineFromTwoSpacings) {
    const std::u32string sharpTrill(1, kMusicFontCodeBase + MusicGlyphCodes[71]);
    painter.DrawTrill(true, 100, 100, 3000, 3000, Code(12), 0x80);
    ASSERT_EQ(dc.TextCalls(sharpTrill).size(), 1u);
    const auto texts = dc.CallsOf(Kind::TextOut);
    // Two texts in all: the sign with its accidental as one glyph, and the wavy line, which is
    // text as well and begins two spacings from the sign's start.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1].rect.left, painter.DevX(100) + 2 * sp);
    ExpectClipRestored();
    // An end closer than two spacings to the sign draws the sign alone.
    dc.ClearCalls();
    // At a spacing of 20 the end works out as 139, one short of 100 + 40, so the line just fails
    // to get its room.
    painter.DrawTrill(true, 100, 100, 3000, 100 + 2 * sp * 100 / 100 - 1, Code(12), 0);
    EXPECT_EQ(dc.CountOf(Kind::TextOut), 1u);
    // A later piece draws only the line.
    dc.ClearCalls();
    painter.DrawTrill(false, -2000, 100, 3000, 3000, Code(12), 0);
    EXPECT_EQ(dc.CountOf(Kind::TextOut), 1u);
}

TEST_F(SpannerPainter, WordsOnlyAtTheStartAndExtensionsInTheHiddenColour) {
    const ColorRef hidden = painter.ColorFor(-1, SymbolState::FullStrength | SymbolState::Hidden, 0);
    struct Case {
        int which; // 0 hairpin word, 1 hairpin text, 2 tempo-change word, 3 tempo-change text
        bool extension;
        int32_t startX;
        size_t words;
        // Pixels from the start x to the extension line. The gap is kept even when the word is not
        // drawn: the piece starting at -400 has no word, yet its line begins 80 pixels after that
        // x.
        int32_t gap;
    };
    const Case cases[] = {
        {0, true, 100, 1, 10 * 20}, {0, false, 100, 1, 0},     {1, true, -400, 0, 4 * 20},
        {2, true, 100, 1, 5 * 20},  {3, true, 100, 1, 4 * 20},
    };
    for (const Case& c : cases) {
        dc.ClearCalls();
        const int32_t code = Code(-6);
        switch (c.which) {
        case 0:
            painter.DrawHairpinWord(100, code, true, 0x8, c.extension, c.startX, 100, 2000, 2000);
            break;
        case 1:
            painter.DrawHairpinText(100, code, "cres", 0x8, c.extension, c.startX, 100, 2000, 2000);
            break;
        case 2:
            painter.DrawTempoChangeWord(100, code, 9, 0x8, c.extension, c.startX, 100, 2000, 2000);
            break;
        default:
            painter.DrawTempoChangeText(100, code, "slow", 0x8, c.extension, c.startX, 100, 2000, 2000);
            break;
        }
        EXPECT_EQ(dc.CountOf(Kind::TextOut), c.words);
        const auto lines = dc.CallsOf(Kind::Line);
        ASSERT_EQ(lines.size(), c.extension ? 2u : 0u);
        if (!c.extension)
            continue;
        const int32_t y = painter.PosCodeToY(code);
        EXPECT_EQ(lines[0].rect.left, painter.DevX(c.startX) + c.gap);
        EXPECT_EQ(lines[0].pen.colour, hidden);
        // Below the middle line the hook goes up one step.
        EXPECT_EQ(lines[1].rect.bottom, painter.PosCodeToY(code + 256));
        EXPECT_EQ(lines[1].rect.top, y);
        ExpectClipRestored();
    }
    // The calls of the last case are still recorded, as clearing happens at the top of the loop;
    // this check therefore needs the "slow" case to stay last in the table.
    EXPECT_EQ(dc.TextCalls(U"slow").size(), 1u);
}

TEST_F(SpannerPainter, GlissandoInTheTextColourAndPedalShapes) {
    dc.SetTextColor(0x123456);
    painter.DrawGlissando(100, Code(2), 900, Code(7), 100, 600);
    auto lines = dc.CallsOf(Kind::Line);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].pen.colour, 0x123456u);
    EXPECT_EQ(lines[0].pen.width, painter.Dev(2));
    EXPECT_EQ(FirstClip().right, painter.DevX(600) + 1);

    const int32_t y0 = painter.PosCodeToY(Code(-6));
    const int32_t y1 = painter.PosCodeToY(Code(-2));
    dc.ClearCalls();
    painter.DrawPedalBracket(100, 100, 900, 900, Code(-6), Code(-2));
    lines = dc.CallsOf(Kind::Line);
    ASSERT_EQ(lines.size(), 3u);
    const int32_t a = painter.DevX(100);
    const int32_t b = painter.DevX(900);
    EXPECT_EQ(lines[0].rect, (DcRect{a, y1, a, y0}));
    EXPECT_EQ(lines[1].rect, (DcRect{a, y0, b, y1}));
    EXPECT_EQ(lines[2].rect, (DcRect{b, y1, b, y0}));

    dc.ClearCalls();
    // Pedal changes are offsets from the line's start: 400 counted from 100 puts the notch at 500.
    const std::array<int32_t, 1> changes{400};
    painter.DrawPedalLine(100, 100, 900, 900, Code(-6), Code(-2), changes);
    lines = dc.CallsOf(Kind::Line);
    ASSERT_EQ(lines.size(), 6u);
    const int32_t notch = painter.DevX(500);
    // The notch is a peak two spacings wide: the base line stops one spacing before it, a stroke
    // rises to half the height at 500, and another returns to the base one spacing after it. The
    // last line is the hook up at the right end.
    EXPECT_EQ(lines[1].rect, (DcRect{a, y0, notch - sp, y0}));
    EXPECT_EQ(lines[2].rect, (DcRect{notch - sp, y0, notch, (y0 + y1) / 2}));
    EXPECT_EQ(lines[3].rect, (DcRect{notch, (y0 + y1) / 2, notch + sp, y0}));
    EXPECT_EQ(lines[5].rect, (DcRect{b, y0, b, y1}));
    ExpectClipRestored();
}

TEST_F(SpannerPainter, TupletBracketShapesAndNumberPlaces) {
    struct Case {
        int32_t shape, code;
        bool inner;
        size_t polygons;
        bool curve;
        uint32_t align;
        int32_t yOffset; // from the middle of the two ends
    };
    // Shapes 0 and 1 draw the bracket outline, 2 a curve made of lines and 3 the number alone. The
    // number sits on the side away from the hooks: 10 pixels above with baseline alignment for a
    // code above the middle line, 10 below with top alignment for one under it, and 20 above for
    // the curve. The inner flag swaps the side, so Code(-4) gets its number above and Code(12)
    // below, while the hooks still follow the code.
    const Case cases[] = {
        {0, Code(12), false, 1, false, TextAlign::Baseline | TextAlign::Center, -10},
        {1, Code(-4), false, 1, false, TextAlign::Top | TextAlign::Center, 10},
        {2, Code(12), false, 0, true, TextAlign::Baseline | TextAlign::Center, -20},
        {3, Code(12), false, 0, false, TextAlign::Baseline | TextAlign::Center, -10},
        {0, Code(-4), true, 1, false, TextAlign::Baseline | TextAlign::Center, -10},
        {0, Code(12), true, 1, false, TextAlign::Top | TextAlign::Center, 10},
    };
    for (const Case& c : cases) {
        dc.ClearCalls();
        painter.DrawTupletBracket(100, c.code, 100, 900, 900, c.code, "3", c.shape, false, c.inner);
        const auto polygons = dc.CallsOf(Kind::Polygon);
        ASSERT_EQ(polygons.size(), c.polygons) << c.shape;
        const int32_t y = painter.PosCodeToY(c.code);
        if (c.polygons) {
            ASSERT_EQ(polygons[0].points.size(), 8u);
            // Hooks one spacing long, pointing up below the middle line and down above it.
            const int32_t hook = c.code < 0x8800400 ? -sp : sp;
            EXPECT_EQ(polygons[0].points[0], (DcPoint{painter.DevX(100), y + hook}));
            EXPECT_EQ(polygons[0].points[3], (DcPoint{painter.DevX(900), y + hook}));
        }
        EXPECT_EQ(dc.CountOf(Kind::Line) > 0, c.curve);
        const auto numbers = dc.TextCalls(U"3");
        ASSERT_EQ(numbers.size(), 1u);
        EXPECT_EQ(numbers[0].align, c.align);
        EXPECT_EQ(numbers[0].rect.top, y + c.yOffset);
        EXPECT_EQ(numbers[0].rect.left, (painter.DevX(100) + painter.DevX(900)) / 2);
        ExpectClipRestored();
    }
    // A small bracket has hooks half a spacing long.
    dc.ClearCalls();
    painter.DrawTupletBracket(100, Code(12), 100, 900, 900, Code(12), "", 0, true, false);
    EXPECT_EQ(dc.CallsOf(Kind::Polygon)[0].points[0].y, painter.PosCodeToY(Code(12)) + sp / 2);
}

TEST_F(SpannerPainter, ThickSlurStepsAndTheSingleBezier) {
    const std::array<DcPoint, 4> curve{DcPoint{10, 100}, DcPoint{60, 60}, DcPoint{140, 60},
                                       DcPoint{190, 100}};
    // The return value tells which way was taken: 1 for the single Bezier, 0 for nothing drawn,
    // otherwise the number of steps, here 100 at thickness 3 and 200 at thickness 10. The points
    // are device pixels, with no painter in between.
    EXPECT_EQ(CMusicFontCache::DrawThickSlur(&dc, curve, 1, true), 1);
    EXPECT_EQ(dc.CountOf(Kind::Bezier), 1u);
    EXPECT_EQ(dc.CallsOf(Kind::Bezier)[0].points, std::vector<DcPoint>(curve.begin(), curve.end()));
    const std::array<DcPoint, 4> point{DcPoint{10, 100}, DcPoint{60, 60}, DcPoint{140, 60}, DcPoint{10, 100}};
    dc.ClearCalls();
    EXPECT_EQ(CMusicFontCache::DrawThickSlur(&dc, point, 3, false), 0);
    EXPECT_TRUE(dc.GetCalls().empty());
    EXPECT_EQ(CMusicFontCache::DrawThickSlur(&dc, curve, 3, false), 100);
    EXPECT_EQ(CMusicFontCache::DrawThickSlur(&dc, curve, 10, false), 200);
    // The outline stays within the curve's reach plus the thickness and closes at its end.
    dc.ClearCalls();
    CMusicFontCache::DrawThickSlur(&dc, curve, 6, false);
    const auto lines = dc.CallsOf(Kind::Line);
    ASSERT_GT(lines.size(), 4u);
    for (const DrawCall& line : lines) {
        // A Bezier curve stays within the box around its four points, here x 10 to 190 and y 60 to
        // 100, so widening that box by the thickness of 6 bounds the outline on every side.
        EXPECT_GE(std::min(line.rect.left, line.rect.right), 10 - 6);
        EXPECT_LE(std::max(line.rect.left, line.rect.right), 190 + 6);
        EXPECT_GE(std::min(line.rect.top, line.rect.bottom), 60 - 6);
        EXPECT_LE(std::max(line.rect.top, line.rect.bottom), 100 + 6);
    }
    const DcRect& end = lines.back().rect;
    EXPECT_LE(std::abs(end.left - 190) + std::abs(end.right - 190), 4);
}

TEST_F(SpannerPainter, SlurCurveThicknessFollowsTheSpacing) {
    // Four pairs of x and code: the ends at Code(10), the two control points at Code(14). Higher
    // codes have smaller y, so the clip's top comes from Code(14) and its bottom from Code(10),
    // each with 5 pixels to spare.
    const std::array<int32_t, 8> points{100, Code(10), 300, Code(14), 700, Code(14), 900, Code(10)};
    painter.DrawSlurCurve(points, 100, 900);
    // Spacing 20 gives thickness 3: an outline of lines, no Bezier.
    EXPECT_EQ(dc.CountOf(Kind::Bezier), 0u);
    EXPECT_GT(dc.CountOf(Kind::Line), 0u);
    const DcRect clip = FirstClip();
    EXPECT_EQ(clip.left, painter.DevX(100));
    EXPECT_EQ(clip.top, painter.PosCodeToY(Code(14)) - 5);
    EXPECT_EQ(clip.bottom, painter.PosCodeToY(Code(10)) + 5);
    ExpectClipRestored();

    // On a staff line of spacing 5 the thickness is 1: one Bezier through the four device points.
    CScorePainter thin;
    CRecordingDrawContext thinDc;
    BeginOneStaff(thin, thinDc, 5, 0);
    // Checked before drawing because the single Bezier depends on the spacing; a larger one would
    // take the outline path, and the checks below would then fail for the wrong reason.
    ASSERT_LT(thin.GetCurrentStaffRecord()->spacing, 6);
    thin.DrawSlurCurve(points, 100, 900);
    const auto beziers = thinDc.CallsOf(Kind::Bezier);
    ASSERT_EQ(beziers.size(), 1u);
    EXPECT_EQ(beziers[0].points, (std::vector<DcPoint>{{thin.DevX(100), thin.PosCodeToY(Code(10))},
                                                       {thin.DevX(300), thin.PosCodeToY(Code(14))},
                                                       {thin.DevX(700), thin.PosCodeToY(Code(14))},
                                                       {thin.DevX(900), thin.PosCodeToY(Code(10))}}));
    EXPECT_EQ(thinDc.CountOf(Kind::Line), 0u);
    // thinDc is declared after thin and so is destroyed before it; the pass ends here while both
    // still exist.
    thin.End();
}

TEST_F(SpannerPainter, ASpannerKeepsAPartiallyHiddenStaffsClip) {
    // Two visible ranges leave a gap from 300 to 600, and each shape below spans it. An operation
    // that cleared the clip on leaving, or left its own in force, would change the rectangles
    // compared afterwards.
    painter.ClipToVisibleRanges({{0, 300}, {600, 900}});
    const std::vector<DcRect> before = dc.GetClip();
    painter.DrawHairpin(100, 100, 800, 800, true, Code(-4), Code(-6));
    painter.DrawBeams(2, 700, 0, 100, 100, 800, Code(12), false, false);
    painter.DrawTupletBracket(100, Code(12), 100, 800, 800, Code(12), "3", 0, false, false);
    EXPECT_TRUE(dc.HasClip());
    EXPECT_EQ(dc.GetClip(), before);
    // While the hairpin drew, its clip lay inside the visible ranges.
    dc.ClearCalls();
    painter.DrawHairpin(100, 100, 800, 800, true, Code(-4), Code(-6));
    EXPECT_EQ(dc.CountOf(Kind::ClearClip), 0u);
}

TEST_F(SpannerPainter, ValuesOutsideTheListsDrawWhatTheyGiveAndNoMore) {
    // An unknown tempo-change word draws no word; an unknown bracket shape draws the number alone.
    painter.DrawTempoChangeWord(100, Code(12), 42, 0x8, false, 100, 100, 900, 900);
    EXPECT_EQ(dc.CountOf(Kind::TextOut), 0u);
    painter.DrawTupletBracket(100, Code(12), 100, 900, 900, Code(12), "3", 7, false, false);
    EXPECT_EQ(dc.CountOf(Kind::Polygon), 0u);
    EXPECT_EQ(dc.TextCalls(U"3").size(), 1u);
    // No strokes for a count of 0 or below; a damaged count stops at sixteen lines.
    dc.ClearCalls();
    painter.DrawTremoloBeams(0, 800, 0, 100, 100, 900, Code(4), true);
    painter.DrawTremoloBeams(-3, 800, 0, 100, 100, 900, Code(4), false);
    EXPECT_EQ(dc.CountOf(Kind::Polygon), 0u);
    // No polygon has been recorded since the last clear, so all sixteen counted next come from
    // this one call.
    painter.DrawBeams(100000, 800, 0, 100, 100, 900, Code(4), true, false);
    EXPECT_EQ(dc.CountOf(Kind::Polygon), 16u);
    ExpectClipRestored();
}

} // namespace

// The spanning kinds drawn on the laid-out fixture through the recording context: each kind through its own
// painter operation, pieces of one symbol drawing one continuous symbol across a line break, first-piece
// labels only once, the pedal line's notch only at its middle step, and the ossia staff only over its ossia.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/RecordingDrawContext.h"
#include "score/layout/ChunkHitRect.h"
#include "score/layout/ChunkHitRectPool.h"
#include "score/layout/MusicFontCache.h"
#include "score/layout/StaffLine.h"
#include "score/layout/SystemLine.h"
#include "score/spanning/LongChunk.h"
#include "tests/score/spanning/SpanningDrawingFixture.h"

namespace {

using Kind = DrawCall::Kind;

// The calls one spanner operation made between its SaveClip and RestoreClip, with the clip it narrowed to.
struct ClipGroup {
    DcRect clip;
    std::vector<DrawCall> calls;
};

std::vector<ClipGroup> ClipGroups(const std::vector<DrawCall>& calls) {
    std::vector<ClipGroup> groups;
    int depth = 0;
    for (const DrawCall& call : calls) {
        if (call.kind == Kind::SaveClip) {
            if (depth++ == 0)
                groups.emplace_back();
        } else if (call.kind == Kind::RestoreClip) {
            --depth;
        } else if (depth > 0) {
            if (call.kind == Kind::IntersectClip && groups.back().clip == DcRect{})
                groups.back().clip = call.clip.at(0);
            else
                groups.back().calls.push_back(call);
        }
    }
    return groups;
}

size_t CountKind(const ClipGroup& group, Kind kind) {
    size_t n = 0;
    for (const DrawCall& call : group.calls)
        n += call.kind == kind ? 1 : 0;
    return n;
}

class SpanningDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        painter.GetFontCache().SetDocument(&fixture);
        fixture.DrawFirstPage(painter, dc, 2.2, false);
        groups = ClipGroups(dc.GetCalls());
    }
    std::u32string Glyph(int entry) const {
        return std::u32string(1, kMusicFontCodeBase + MusicGlyphCodes[entry]);
    }

    SpanningDrawingFixture fixture;
    CScorePainter painter;
    CRecordingDrawContext dc;
    std::vector<ClipGroup> groups;
};

TEST_F(SpanningDrawing, FirstPieceLabelsAndWordsAppearOnce) {
    // The 8va crosses the line break and the accelerando three measures: one label, one word each.
    EXPECT_EQ(dc.TextCalls(U"8va").size(), 1u);
    EXPECT_EQ(dc.TextCalls(U"8vb").size(), 1u);
    EXPECT_EQ(dc.TextCalls(U"accel.").size(), 1u);
    EXPECT_EQ(dc.TextCalls(U"slower").size(), 1u);
    EXPECT_EQ(dc.TextCalls(U"rit.").size(), 0u);
    EXPECT_EQ(dc.TextCalls(U"crescendo").size(), 1u);
    EXPECT_EQ(dc.TextCalls(Glyph(71)).size(), 1u); // the trill sign with its sharp
    EXPECT_EQ(dc.TextCalls(U"3").size(), 1u);
    // Every spanner restored the clip it found.
    EXPECT_EQ(dc.CountOf(Kind::SaveClip), dc.CountOf(Kind::RestoreClip));
    EXPECT_EQ(dc.GetSavedClipDepth(), 0u);
}

TEST_F(SpanningDrawing, ExtensionLinesOnlyOnStaffLinesThatAskForThem) {
    // Drawn without the extension flags, the only dashes are the octave lines', one per piece (two pieces
    // each).
    size_t octaveDashes = 0;
    for (const DrawCall& call : dc.CallsOf(Kind::Line))
        octaveDashes += call.pen.style == PenStyle::Dash ? 1 : 0;
    EXPECT_EQ(octaveDashes, 4u);
    // A piece drawn with 0x1000 or 0x2000 adds its dashes, the written crescendo's and the accelerando's
    // alike.
    struct tagCase {
        CLongChunk* piece;
        uint32_t flag;
    };
    for (const tagCase& entry : {tagCase{fixture.written->GetFirstPiece(), 0x1000},
                                 tagCase{fixture.written->GetFirstPiece(), 0x2000},
                                 tagCase{fixture.accelerando->GetFirstPiece(), 0x1000},
                                 tagCase{fixture.accelerando->GetFirstPiece(), 0x2000},
                                 tagCase{fixture.accelerando->GetFirstPiece(), 0}}) {
        SCOPED_TRACE(entry.flag);
        ASSERT_NE(entry.piece, nullptr);
        ASSERT_FALSE(entry.piece->GetHitRects().empty());
        const CChunkHitRect* record = entry.piece->GetHitRectPool()->GetRecord(entry.piece->GetHitRects()[0]);
        const CStaffLine* staffLine = record->GetStaffLine();
        ASSERT_NE(staffLine, nullptr);
        CRecordingDrawContext again;
        painter.Begin(&again, false, false);
        painter.SetCurrentStaffLine(staffLine);
        painter.UseStaffOrigin();
        ASSERT_TRUE(entry.piece->Draw(painter, record, SymbolState::FullStrength | entry.flag, 0));
        painter.End();
        size_t dashes = 0;
        for (const DrawCall& call : again.CallsOf(Kind::Line))
            dashes += call.pen.style == PenStyle::Dash ? 1 : 0;
        EXPECT_EQ(dashes, entry.flag ? 1u : 0u);
    }
}

TEST_F(SpanningDrawing, HairpinOpensEvenlyAcrossTheLineBreak) {
    const int32_t width = std::max(1, painter.Dev(91));
    // The crescendo's pieces: groups of two wedge strokes whose open end lies right of the closed one.
    std::vector<const ClipGroup*> pieces;
    for (const ClipGroup& group : groups) {
        if (group.calls.size() != 2 || CountKind(group, Kind::Line) != 2 || group.calls[0].pen.width != width)
            continue;
        if (group.calls[0].rect.left > group.calls[0].rect.right)
            pieces.push_back(&group);
    }
    // Columns 1, 2 on the first line and 3 on the second.
    ASSERT_EQ(pieces.size(), 3u);
    const auto halfOpening = [](const ClipGroup& group, int32_t x) {
        const DcRect& stroke = group.calls[0].rect; // from (open, y1) to (closed, mid)
        const double f = double(x - stroke.right) / double(stroke.left - stroke.right);
        return std::abs(stroke.top - stroke.bottom) * f;
    };
    const double atLineEnd = halfOpening(*pieces[1], pieces[1]->clip.right - 1);
    const double atLineStart = halfOpening(*pieces[2], pieces[2]->clip.left);
    EXPECT_NEAR(atLineEnd, atLineStart, 1.0);
    EXPECT_GT(atLineStart, 0.0);
}

TEST_F(SpanningDrawing, PedalNotchOnlyAtTheBracketLinesMiddleStep) {
    // A bracket piece without steps draws its hooks and its line (3 strokes), the one with the middle step
    // adds the notch (6); the sloped line draws 3 strokes per piece and no notch.
    size_t notched = 0;
    for (const ClipGroup& group : groups) {
        if (CountKind(group, Kind::Line) == 6 && group.calls.size() == 6)
            ++notched;
    }
    EXPECT_EQ(notched, 1u);
}

TEST_F(SpanningDrawing, TheSameDrawingAfterASecondPass) {
    // Drawing is read-only: a second pass records the same calls.
    CRecordingDrawContext second;
    fixture.DrawFirstPage(painter, second, 2.2, false);
    ASSERT_EQ(second.GetCalls().size(), dc.GetCalls().size());
    for (size_t i = 0; i < dc.GetCalls().size(); ++i) {
        EXPECT_EQ(second.GetCalls()[i].kind, dc.GetCalls()[i].kind) << i;
        EXPECT_EQ(second.GetCalls()[i].rect, dc.GetCalls()[i].rect) << i;
        EXPECT_EQ(second.GetCalls()[i].points, dc.GetCalls()[i].points) << i;
    }
}

TEST_F(SpanningDrawing, OssiaStaffShowsOnlyOverItsOssia) {
    using F = SpanningDrawingFixture;
    const CScorePage* page = fixture.score->GetPage(0);
    CStaffLine* ossiaLine = page->GetLine(0)->GetStaffLine(F::kOssia);
    ASSERT_NE(ossiaLine, nullptr);
    ASSERT_TRUE(ossiaLine->IsOssiaStaff());
    // The second printed line holds no ossia, so the ossia staff is not shown there.
    const CSystemLine* second = page->GetLine(1);
    for (int s = 0; s < second->GetStaffLineCount(); ++s)
        EXPECT_FALSE(second->GetStaffLine(s)->IsOssiaStaff()) << s;

    // One region, over the whole column the ossia covers, named by the ossia.
    ASSERT_EQ(ossiaLine->GetOssiaRegions().size(), 1u);
    const tagOssiaRegion region = ossiaLine->GetOssiaRegions().front();
    const CMeasure* covered = fixture.Measure(F::kOssiaColumn, F::kOssia);
    const int32_t left = ossiaLine->GetMeasureX(covered);
    EXPECT_EQ(region.ossiaId, fixture.ossia->GetId());
    EXPECT_EQ(region.left, left);
    EXPECT_EQ(region.right, left + covered->GetWidth());
    EXPECT_EQ(ossiaLine->GetOssiaAt((region.left + region.right) / 2), fixture.ossia->GetId());
    EXPECT_EQ(ossiaLine->GetOssiaAt(region.left - 1), 0);
    EXPECT_EQ(ossiaLine->GetOssiaAt(region.right + 1), 0);
    // The line keeps only items over the region; the regular staves have none.
    for (int32_t index : ossiaLine->GetMainItems()) {
        const CChunkHitRect* record = fixture.score->GetHitRectPool().GetRecord(index);
        EXPECT_TRUE(record->GetX2() >= region.left && record->GetX1() <= region.right) << index;
    }
    EXPECT_TRUE(page->GetLine(0)->GetStaffLine(F::kTreble)->GetOssiaRegions().empty());

    // The painter's record of the line is an ossia record with the same regions.
    ASSERT_EQ(painter.SetCurrentStaffLine(ossiaLine), ossiaLine);
    const PainterStaffRecord* record = painter.GetCurrentStaffRecord();
    EXPECT_TRUE(record->ossia);
    EXPECT_EQ(record->ossiaRegions, ossiaLine->GetOssiaRegions());
    painter.SetCurrentStaffLine(page->GetLine(0)->GetStaffLine(F::kTreble));
    EXPECT_FALSE(painter.GetCurrentStaffRecord()->ossia);

    // The staff of the ossia line is drawn in one full-height strip over the region, and the clip in force
    // before it comes back afterwards.
    painter.SetCurrentStaffLine(ossiaLine);
    painter.UseStaffOrigin();
    const int32_t stripLeft = painter.DevX(region.left);
    const int32_t stripRight = painter.DevX(region.right);
    std::vector<DcRect> strips;
    size_t staffCalls = 0;
    int depth = 0;
    bool inStrip = false;
    for (const DrawCall& call : dc.GetCalls()) {
        if (call.kind == Kind::SetClip) {
            strips.insert(strips.end(), call.clip.begin(), call.clip.end());
            inStrip = depth > 0;
        } else if (call.kind == Kind::SaveClip) {
            ++depth;
        } else if (call.kind == Kind::RestoreClip) {
            inStrip = inStrip && --depth > 0;
        } else if (inStrip && (call.kind == Kind::Line || call.kind == Kind::FillRect)) {
            ++staffCalls;
        }
    }
    ASSERT_EQ(strips.size(), 1u);
    EXPECT_EQ(strips.front().left, stripLeft);
    EXPECT_EQ(strips.front().right, stripRight);
    EXPECT_LT(strips.front().top, 0);
    EXPECT_GT(strips.front().bottom, 1 << 20);
    // Five staff lines in each of the line's three measures; the strip hides those outside the region.
    EXPECT_GE(staffCalls, 15u);

    // The ossia piece draws nothing.
    CRecordingDrawContext pieceDc;
    painter.Begin(&pieceDc, false, false);
    painter.SetCurrentStaffLine(ossiaLine);
    painter.UseStaffOrigin();
    std::vector<CScoreObject*> pieces;
    fixture.ossia->GetPieces(pieces);
    ASSERT_EQ(pieces.size(), 1u);
    for (int32_t index : static_cast<CLongChunk*>(pieces.front())->GetHitRects())
        fixture.score->GetHitRectPool().GetRecord(index)->Draw(painter, 8, nullptr, 0);
    painter.End();
    for (Kind kind : {Kind::Line, Kind::FillRect, Kind::Polygon, Kind::TextOut, Kind::Bezier, Kind::Ellipse})
        EXPECT_EQ(pieceDc.CountOf(kind), 0u) << int(kind);
}

} // namespace

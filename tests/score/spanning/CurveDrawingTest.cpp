// Slurs, ties, glissandi and two-chord tremolos drawn on the laid-out fixture through the recording context.
// At zoom 1.1 the curves are thin enough to be recorded as one Bezier each, so their device points can be
// compared piece by piece.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/RecordingDrawContext.h"
#include "score/layout/ChunkHitRect.h"
#include "score/layout/ChunkHitRectPool.h"
#include "score/layout/PainterSettings.h"
#include "score/layout/ScorePage.h"
#include "score/layout/ScorePainter.h"
#include "score/spanning/GlissChunkData.h"
#include "score/spanning/LongChunk.h"
#include "score/spanning/LongTremoloChunkData.h"
#include "score/spanning/SlurChunkData.h"
#include "score/spanning/TieChunkData.h"
#include "tests/score/spanning/SpanningDrawingFixture.h"

namespace {

using Kind = DrawCall::Kind;

// Tests add chords and symbols to the fixture, call Lay once, then compare what DrawPieces
// recorded with positions and colours asked of the same painter. Sharing one painter matters:
// DevX, Dev and ColorFor then work with the zoom and settings that were in force while drawing.
class CurveDrawing : public ::testing::Test {
protected:
    // Called after the last chord or symbol is created and before the first DrawPieces. The zoom
    // is set before the page layouts are collected and stays in the painter, so later DevX calls
    // convert at the scale of the recordings.
    void Lay(double zoom = 1.1) {
        fixture.Refresh();
        painter.SetZoom(zoom);
        fixture.score->CollectPageLayouts(painter, kLayoutSingle);
    }
    // Every piece of the symbol drawn on its own staff line, one recording per piece.
    std::vector<CRecordingDrawContext> DrawPieces(const CLongChunkData* data, uint32_t flags = 0x8) {
        // The default flag 0x8 gives slurs their full colour; passing 0 gives the faded one, which
        // the colour test relies on.
        std::vector<CScoreObject*> pieces;
        data->GetPieces(pieces);
        // Sized up front, because the painter is handed the address of each element; growing the
        // vector inside the loop could move the elements.
        std::vector<CRecordingDrawContext> recordings(pieces.size());
        for (size_t i = 0; i < pieces.size(); ++i) {
            auto* piece = static_cast<CLongChunk*>(pieces[i]);
            const CChunkHitRect* record = Record(piece);
            painter.Begin(&recordings[i], false, false);
            // The staff line is chosen before its origin is applied. Tests repeat these two calls
            // in the same order before using DevX, so that expected and recorded points share one
            // origin.
            painter.SetCurrentStaffLine(record->GetStaffLine());
            painter.UseStaffOrigin();
            piece->Draw(painter, record, flags, 0);
            painter.End();
        }
        return recordings;
    }
    static const CChunkHitRect* Record(const CLongChunk* piece) {
        // Looks only at the piece's first hit rectangle. The checked at(0) makes a piece without
        // one fail instead of reading past the end.
        return piece->GetHitRectPool()->GetRecord(piece->GetHitRects().at(0));
    }
    // The staff-line x of a point drawn at device x on the record's staff line.
    std::vector<DcPoint> Bezier(const CRecordingDrawContext& dc) {
        const auto calls = dc.CallsOf(Kind::Bezier);
        // EXPECT is used because an ASSERT cannot return from a function that yields a value. With
        // no curve the result is empty, so tests that index the points first assert that there are
        // four.
        EXPECT_EQ(calls.size(), 1u);
        return calls.empty() ? std::vector<DcPoint>{} : calls[0].points;
    }

    // Declared before the painter and therefore destroyed after it, so the settings the painter is
    // pointed at in the colour test outlive it.
    ChordDrawingFixture fixture;
    CScorePainter painter;
};

// The slur runs from measure 0 to measure 2 and has three pieces, one more than the distance
// between its ends.
TEST_F(CurveDrawing, SlurPiecesOnOneLineDrawOneCurve) {
    fixture.Chord(fixture.Measure(0, 0), 0x1000, 4);
    fixture.Chord(fixture.Measure(2, 0), 0x6000, 4);
    CSlurChunkData* slur =
        CreateSlurWithUndo(nullptr, fixture.Measure(0, 0), 0x1000, fixture.Measure(2, 0), 0x6000);
    ASSERT_NE(slur, nullptr);
    Lay();
    const auto recordings = DrawPieces(slur);
    ASSERT_EQ(recordings.size(), 3u);
    const std::vector<DcPoint> first = Bezier(recordings[0]);
    ASSERT_EQ(first.size(), 4u);
    // Equal points mean that each piece draws the whole curve, not its own section; the clip is
    // what limits it to a stretch.
    EXPECT_EQ(Bezier(recordings[1]), first);
    EXPECT_EQ(Bezier(recordings[2]), first);
    // Each piece is clipped to its own stretch, in the slur colour.
    for (const CRecordingDrawContext& dc : recordings) {
        EXPECT_EQ(dc.CountOf(Kind::IntersectClip), 1u);
        EXPECT_EQ(dc.CallsOf(Kind::Bezier)[0].pen.colour, painter.ColorFor(slur->GetVoice(), 0x8 | 0x100, 0));
    }
}

TEST_F(CurveDrawing, ATieAcrossTheLineBreakDrawsTwoCurves) {
    CStemChunk* a = fixture.Chord(fixture.Measure(2, 0), 0x6000, 4);
    CStemChunk* b = fixture.Chord(fixture.Measure(3, 0), 0x1000, 4);
    CTieChunkData* tie = CreateTie(nullptr, a->GetNoteAt(0), b->GetNoteAt(0));
    ASSERT_NE(tie, nullptr);
    Lay();
    std::vector<CScoreObject*> pieces;
    tie->GetPieces(pieces);
    ASSERT_EQ(pieces.size(), 2u);
    const auto recordings = DrawPieces(tie);
    const std::vector<DcPoint> first = Bezier(recordings[0]);
    const std::vector<DcPoint> second = Bezier(recordings[1]);
    ASSERT_EQ(first.size(), 4u);
    ASSERT_EQ(second.size(), 4u);
    // The first curve ends at the line's end, without the end gap.
    const CChunkHitRect* firstRecord = Record(static_cast<CLongChunk*>(pieces[0]));
    // Opened without a context, only to convert coordinates through the painter.
    painter.Begin(nullptr, false, false);
    painter.SetCurrentStaffLine(firstRecord->GetStaffLine());
    painter.UseStaffOrigin();
    // Point 3 is the end of the cubic curve and point 0 its start; the two between are control
    // points.
    EXPECT_EQ(first[3].x, painter.DevX(firstRecord->GetX2()));
    // The second starts half a line spacing before the column's leading width.
    const CChunkHitRect* secondRecord = Record(static_cast<CLongChunk*>(pieces[1]));
    EXPECT_EQ(secondRecord->GetX1(), 0);
    // The second piece lies on another staff line, so the origin has to be switched before its x
    // is converted.
    painter.SetCurrentStaffLine(secondRecord->GetStaffLine());
    painter.UseStaffOrigin();
    const CMeasure* column = fixture.Measure(3, 0);
    // The record starts at 0, so the expected start comes from the column instead. With a leading
    // width of 1000 and a line spacing of 200, it would be 900.
    EXPECT_EQ(second[0].x,
              painter.DevX(column->GetLeadingWidth() - column->GetParam(CMeasure::ParamLineSpacing) / 2));
    EXPECT_NE(first[0], second[0]);
}

TEST_F(CurveDrawing, GlissandoAndTremoloDrawTheirLineAndStrokes) {
    CStemChunk* a = fixture.Chord(fixture.Measure(0, 0), 0x5000, 4, 0, 2);
    CStemChunk* b = fixture.Chord(fixture.Measure(1, 0), 0x1000, 4, 0, 6);
    CGlissChunkData* gliss = CreateGlissando(nullptr, a->GetNoteAt(0), b->GetNoteAt(0));
    ASSERT_NE(gliss, nullptr);
    CStemChunk* c = fixture.Chord(fixture.Measure(4, 0), 0x1000, 3);
    CStemChunk* d = fixture.Chord(fixture.Measure(4, 0), 0x5000, 3);
    CLongTremoloChunkData* tremolo = CreateTremolo(nullptr, c, d);
    ASSERT_NE(tremolo, nullptr);
    tremolo->SetProperty(CLongTremoloChunkData::kStrokesIndex, 3);
    // A tremolo with stems down, and a glissando from a head displaced to the right of its stem.
    CStemChunk* e = fixture.Chord(fixture.Measure(5, 0), 0x1000, 3, 0, 10);
    CStemChunk* f = fixture.Chord(fixture.Measure(5, 0), 0x5000, 3, 0, 10);
    // Negating the absolute value gives a downward stem whatever the sign was before. It is done
    // before the tremolo is created from the two chords.
    for (CStemChunk* chord : {e, f})
        chord->SetStemLength(-std::abs(chord->GetStemLength()));
    CLongTremoloChunkData* down = CreateTremolo(nullptr, e, f);
    ASSERT_NE(down, nullptr);
    down->SetProperty(CLongTremoloChunkData::kStrokesIndex, 2);
    CStemChunk* cluster = fixture.Chord(fixture.Measure(2, 0), 0x1000, 4, 0, 2);
    CNoteChunk* displaced = cluster->CreateNote(++fixture.counter);
    displaced->SetPosition(0x88000 + 3, true);
    // Sorted once the new note has its position. Which side its head lands on is asserted further
    // down, before the gap is compared.
    cluster->SortNotes();
    CStemChunk* target = fixture.Chord(fixture.Measure(2, 0), 0x5000, 4, 0, 6);
    CGlissChunkData* fromDisplaced = CreateGlissando(nullptr, displaced, target->GetNoteAt(0));
    ASSERT_NE(fromDisplaced, nullptr);
    Lay(2.2);

    // One line per piece, the same line on both, in the colour in force (the staff line's): selection
    // does not change it.
    gliss->Select();
    const auto glissPieces = DrawPieces(gliss);
    ASSERT_EQ(glissPieces.size(), 2u);
    const auto line0 = glissPieces[0].CallsOf(Kind::Line);
    const auto line1 = glissPieces[1].CallsOf(Kind::Line);
    ASSERT_EQ(line0.size(), 1u);
    ASSERT_EQ(line1.size(), 1u);
    EXPECT_EQ(line0[0].rect, line1[0].rect);
    EXPECT_EQ(line0[0].pen.width, painter.Dev(2));
    // It starts 0.3 staff sizes right of the start chord's x (the head on the stem's left).
    std::vector<CScoreObject*> pieces;
    gliss->GetPieces(pieces);
    const CChunkHitRect* record = Record(static_cast<CLongChunk*>(pieces[0]));
    painter.Begin(nullptr, false, false);
    painter.SetCurrentStaffLine(record->GetStaffLine());
    painter.UseStaffOrigin();
    EXPECT_DOUBLE_EQ(gliss->GetStartGap(), 0.3);
    // The gap is cut to a whole number before it is added. A staff size of 375 would give 112.5,
    // hence 112.
    EXPECT_EQ(line0[0].rect.left, painter.DevX(record->GetX1() + int32_t(record->GetStaffSize() * 0.3)));
    // From a head displaced to the right: 1.3 staff sizes.
    ASSERT_EQ(displaced->GetHeadSide(), CNoteChunk::kSideRight);
    EXPECT_DOUBLE_EQ(fromDisplaced->GetStartGap(), 1.3);
    const auto displacedLine = DrawPieces(fromDisplaced).at(0).CallsOf(Kind::Line);
    ASSERT_EQ(displacedLine.size(), 1u);
    const CChunkHitRect* displacedRecord = Record(fromDisplaced->GetFirstPiece());
    // DrawPieces sets a staff line of its own, so the line and origin are set again before
    // converting.
    painter.SetCurrentStaffLine(displacedRecord->GetStaffLine());
    painter.UseStaffOrigin();
    EXPECT_EQ(displacedLine[0].rect.left,
              painter.DevX(displacedRecord->GetX1() + int32_t(displacedRecord->GetStaffSize() * 1.3)));
    painter.End();

    // Three strokes, the first at the first height (stems up), the others inset. With stems down the first
    // lies 187 above the first height.
    struct tagStrokes {
        // One row per tremolo; firstOffset is added to the first height before PosCodeToY turns
        // the sum into a device y.
        const CLongTremoloChunkData* tremolo;
        bool stemDown;
        size_t count;
        int32_t firstOffset;
    };
    for (const tagStrokes& entry : {tagStrokes{tremolo, false, 3, 0}, tagStrokes{down, true, 2, 187}}) {
        // The stroke counts 3 and 2 differ, so the trace tells which row failed.
        SCOPED_TRACE(entry.count);
        ASSERT_EQ(entry.tremolo->IsStemDown(), entry.stemDown);
        const auto strokes = DrawPieces(entry.tremolo);
        // Both chords of each tremolo stand in one measure, which gives a single piece.
        ASSERT_EQ(strokes.size(), 1u);
        const auto polygons = strokes[0].CallsOf(Kind::Polygon);
        ASSERT_EQ(polygons.size(), entry.count);
        const CChunkHitRect* strokeRecord = Record(entry.tremolo->GetFirstPiece());
        painter.Begin(nullptr, false, false);
        painter.SetCurrentStaffLine(strokeRecord->GetStaffLine());
        painter.UseStaffOrigin();
        EXPECT_EQ(polygons[0].points[0].y,
                  painter.PosCodeToY(entry.tremolo->GetFirstHeight() + entry.firstOffset));
        painter.End();
    }
}

TEST_F(CurveDrawing, SlurColoursFadeAndHighlightWhileGlissandiAndTremolosKeepTheirs) {
    RegisterScoreColourSettings(fixture.settings);
    painter.SetProgramSettings(&fixture.settings);
    fixture.Chord(fixture.Measure(0, 0), 0x1000, 4);
    CStemChunk* a = fixture.Chord(fixture.Measure(0, 0), 0x5000, 4, 0, 2);
    CStemChunk* b = fixture.Chord(fixture.Measure(0, 0), 0x7000, 4, 0, 6);
    CSlurChunkData* slur =
        CreateSlurWithUndo(nullptr, fixture.Measure(0, 0), 0x1000, fixture.Measure(0, 0), 0x7000);
    CGlissChunkData* gliss = CreateGlissando(nullptr, a->GetNoteAt(0), b->GetNoteAt(0));
    CStemChunk* c = fixture.Chord(fixture.Measure(1, 0), 0x1000, 3);
    CStemChunk* d = fixture.Chord(fixture.Measure(1, 0), 0x5000, 3);
    CLongTremoloChunkData* tremolo = CreateTremolo(nullptr, c, d);
    ASSERT_TRUE(slur && gliss && tremolo);
    Lay();
    // Draws afresh on every call, so it picks up the selection state of that moment. It reads the
    // first matching call of the first piece; 0xFFFFFFFF stands for no such call.
    const auto colourOf = [&](const CLongChunkData* data, uint32_t flags, Kind kind) {
        const auto recordings = DrawPieces(data, flags);
        const auto calls = recordings.at(0).CallsOf(kind);
        return calls.empty() ? ColorRef(0xFFFFFFFF) : calls[0].pen.colour;
    };
    const ColorRef faded = colourOf(slur, 0, Kind::Bezier);
    const ColorRef full = colourOf(slur, 0x8, Kind::Bezier);
    EXPECT_EQ(full, painter.ColorFor(slur->GetVoice(), 0x8 | SymbolState::Slur, 0));
    EXPECT_NE(faded, full);
    slur->Select();
    EXPECT_EQ(colourOf(slur, 0x8, Kind::Bezier),
              painter.ColorFor(slur->GetVoice(), 0x8 | SymbolState::Slur | SymbolState::Highlighted, 0));
    // Shows that highlighting really changes the colour; the comparison above would also hold if
    // ColorFor ignored the flag.
    EXPECT_NE(colourOf(slur, 0x8, Kind::Bezier), full);

    // Both colours are taken before Select, as the baseline for the comparison after it.
    const ColorRef glissBefore = colourOf(gliss, 0x8, Kind::Line);
    const ColorRef strokesBefore = colourOf(tremolo, 0x8, Kind::Polygon);
    gliss->Select();
    tremolo->Select();
    EXPECT_EQ(colourOf(gliss, 0x8, Kind::Line), glissBefore);
    EXPECT_EQ(colourOf(tremolo, 0x8, Kind::Polygon), strokesBefore);
}

} // namespace

// Beam pieces drawn on the laid-out fixture: the bands of the beam examples (two sixteenths; an eighth and a
// last sixteenth; dotted eighth, sixteenth, eighth; a quarter inside a beam; a beam across a barline), each
// band checked by the stretch it is clipped to; and tablature beams and tuplets with and without "Print note
// values".
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "platform/RecordingDrawContext.h"
#include "score/layout/ChunkHitRect.h"
#include "score/layout/ChunkHitRectPool.h"
#include "score/layout/PainterSettings.h"
#include "score/layout/ScorePage.h"
#include "score/layout/ScorePainter.h"
#include "score/model/ClefChunk.h"
#include "score/model/PropertiesOwner.h"
#include "score/spanning/BeamChunk.h"
#include "score/spanning/BeamChunkData.h"
#include "score/spanning/TupletChunkData.h"
#include "tests/score/spanning/SpanningDrawingFixture.h"

namespace {

using Kind = DrawCall::Kind;
// A band as the stretch (left, right) in staff-line units it is clipped to.
using Band = std::pair<int32_t, int32_t>;

constexpr int kEighth = 5;
constexpr int kSixteenth = 6;
constexpr int kQuarter = 4;
class BeamDrawing : public ::testing::Test {
protected:
    // The stretch of every band a piece draws, in staff-line units, from the clip rectangles of its bands.
    std::vector<Band> Bands(const CBeamChunk* piece) {
        const CChunkHitRect* record = piece->GetHitRectPool()->GetRecord(piece->GetHitRects().at(0));
        CRecordingDrawContext dc;
        painter.Begin(&dc, false, false);
        painter.SetCurrentStaffLine(record->GetStaffLine());
        painter.UseStaffOrigin();
        const_cast<CBeamChunk*>(piece)->Draw(painter, record, SymbolState::FullStrength, 0);
        std::vector<Band> bands;
        for (const DrawCall& call : dc.CallsOf(Kind::IntersectClip))
            bands.emplace_back(call.clip[0].left, call.clip[0].right);
        EXPECT_EQ(dc.CountOf(Kind::Polygon), bands.size());
        painter.End();
        return bands;
    }
    // The band a piece would clip to from x0 to x1 on its line.
    Band Expect(int32_t x0, int32_t x1) { return {painter.DevX(x0), painter.DevX(x1)}; }
    // The x of a chord's stem on its staff line.
    static int32_t LineX(const CStemChunk* chord) {
        return chord->GetMeasure()->GetLineX() + CBeamChunkData::GetStemX(chord);
    }
    void Lay() {
        fixture.Refresh();
        painter.SetZoom(10);
        fixture.score->CollectPageLayouts(painter, kLayoutSingle);
        t = CMeasure::kDefaultLineSpacing * 9 / 8;
    }

    ChordDrawingFixture fixture;
    CScorePainter painter;
    int32_t t = 0;
};

TEST_F(BeamDrawing, TheExamplesBands) {
    CMeasure* m0 = fixture.Measure(0, 0);
    CMeasure* m1 = fixture.Measure(1, 0);
    CMeasure* m2 = fixture.Measure(2, 0);
    // Two sixteenths.
    CStemChunk* a = fixture.Chord(m0, 0x1000, kSixteenth);
    CStemChunk* b = fixture.Chord(m0, 0x3000, kSixteenth);
    CBeamChunkData* twoSixteenths = fixture.Beam({a, b});
    // An eighth and a last sixteenth whose half beam goes right.
    CStemChunk* c = fixture.Chord(m0, 0x5000, kEighth);
    CStemChunk* d = fixture.Chord(m0, 0x6000, kSixteenth);
    d->SetHalfBeamSide(1);
    CBeamChunkData* eighthSixteenth = fixture.Beam({c, d});
    // Dotted eighth, sixteenth with its half beam to the right, eighth.
    CStemChunk* e = fixture.Chord(m1, 0x1000, kEighth, 1);
    CStemChunk* f = fixture.Chord(m1, 0x3000, kSixteenth);
    f->SetHalfBeamSide(1);
    CStemChunk* g = fixture.Chord(m1, 0x4000, kEighth);
    CBeamChunkData* dotted = fixture.Beam({e, f, g});
    // A quarter inside a beam.
    CStemChunk* h = fixture.Chord(m2, 0x1000, kEighth);
    CStemChunk* i = fixture.Chord(m2, 0x3000, kQuarter);
    CStemChunk* j = fixture.Chord(m2, 0x5000, kEighth);
    CBeamChunkData* quarter = fixture.Beam({h, i, j});
    Lay();

    EXPECT_EQ(Bands(static_cast<CBeamChunk*>(twoSixteenths->GetFirstPiece())),
              (std::vector<Band>{Expect(LineX(a), LineX(b)), Expect(LineX(a), LineX(b))}));
    EXPECT_EQ(Bands(static_cast<CBeamChunk*>(eighthSixteenth->GetFirstPiece())),
              (std::vector<Band>{Expect(LineX(c), LineX(d)), Expect(LineX(d) - t, LineX(d)),
                                 Expect(LineX(d) - t, LineX(d))}));
    // The sixteenth's second line is a partial beam toward the next chord.
    EXPECT_EQ(Bands(static_cast<CBeamChunk*>(dotted->GetFirstPiece())),
              (std::vector<Band>{Expect(LineX(e), LineX(f)), Expect(LineX(f), LineX(g)),
                                 Expect(LineX(f), LineX(f) + t), Expect(LineX(f), LineX(f) + t)}));
    // The quarter has no line of its own: the eighths get stubs.
    EXPECT_EQ(Bands(static_cast<CBeamChunk*>(quarter->GetFirstPiece())),
              (std::vector<Band>{Expect(LineX(h), LineX(h) + t), Expect(LineX(j) - t, LineX(j))}));
}

TEST_F(BeamDrawing, ABeamAcrossABarlineDrawsToTheEdgesOfBothPieces) {
    CMeasure* m3 = fixture.Measure(3, 0);
    CMeasure* m4 = fixture.Measure(4, 0);
    CStemChunk* a = fixture.Chord(m3, 0x5000, kEighth);
    CStemChunk* b = fixture.Chord(m3, 0x6000, kEighth);
    CStemChunk* c = fixture.Chord(m4, 0x1000, kEighth);
    CStemChunk* d = fixture.Chord(m4, 0x2000, kEighth);
    CBeamChunkData* beam = fixture.Beam({a, b, c, d});
    Lay();
    std::vector<CScoreObject*> pieces;
    beam->GetPieces(pieces);
    ASSERT_EQ(pieces.size(), 2u);
    const auto* first = static_cast<const CBeamChunk*>(pieces[0]);
    const auto* second = static_cast<const CBeamChunk*>(pieces[1]);
    const CChunkHitRect* firstRecord = first->GetHitRectPool()->GetRecord(first->GetHitRects().at(0));
    const CChunkHitRect* secondRecord = second->GetHitRectPool()->GetRecord(second->GetHitRects().at(0));
    EXPECT_EQ(Bands(first),
              (std::vector<Band>{Expect(LineX(a), LineX(b)), Expect(LineX(b), firstRecord->GetX2())}));
    EXPECT_EQ(Bands(second),
              (std::vector<Band>{Expect(LineX(c), LineX(d)), Expect(secondRecord->GetX1(), LineX(c))}));
}

// On a tablature staff a beam lies level outside the staff and a tuplet draws as anywhere else, but only with
// program preference 72 ("Print note values") on. Without it both show on screen when their line is drawn at
// full strength (0x8), in the hidden-symbol colour, and never on paper or on a faded line.
TEST_F(BeamDrawing, TablatureBeamsAndTupletsPrintOnlyWithNoteValues) {
    CMeasure* first = fixture.Measure(0, 1);
    ASSERT_NE(first->GetStartClef(), nullptr);
    first->GetStartClef()->SetKind(CClefChunk::KindTablature);
    CBeamChunkData* beam =
        fixture.Beam({fixture.Chord(first, 0x1000, kEighth), fixture.Chord(first, 0x3000, kEighth)});
    CTupletChunkData* tuplet =
        CreateTuplet(nullptr, fixture.Measure(1, 1), 0x0800, fixture.Measure(1, 1), 0x5000);
    ASSERT_NE(tuplet, nullptr);
    tuplet->SetRatioByCount(3);
    Lay();
    ASSERT_TRUE(beam->IsOnTablature());
    const uint32_t full = SymbolState::FullStrength;
    const uint32_t faded = SymbolState::Black;
    struct Case {
        const char* name;
        bool noteValues;
        bool printing;
        uint32_t flags;
        bool drawn;
        bool hiddenColour;
    };
    const Case cases[] = {
        {"printed with note values", true, true, faded, true, false},
        {"on screen with note values", true, false, full, true, false},
        {"printed without note values", false, true, full, false, false},
        {"faded line without note values", false, false, faded, false, false},
        {"full-strength line without note values", false, false, full, true, true},
    };
    for (const Case& c : cases) {
        IPropertiesOwner program;
        program.CreatePreferenceSet(true);
        program.AddBool(72, true, c.noteValues);
        // Every colour of the table its own, so that the hidden-symbol colours stand apart.
        program.AddDword(ScoreColourSetting::Default, true, 0x202020);
        for (int i = 0; i < 18; ++i)
            program.AddDword(kScoreColourTableSettings[i], true, 0x0A0B0C * uint32_t(i + 1));
        painter.SetProgramSettings(&program);
        for (CLongChunkData* data : std::initializer_list<CLongChunkData*>{beam, tuplet}) {
            SCOPED_TRACE(std::string(c.name) + (data == beam ? ", beam" : ", tuplet"));
            CLongChunk* piece = data->GetFirstPiece();
            ASSERT_NE(piece, nullptr);
            ASSERT_FALSE(piece->GetHitRects().empty());
            const CChunkHitRect* record = piece->GetHitRectPool()->GetRecord(piece->GetHitRects()[0]);
            CRecordingDrawContext dc;
            painter.Begin(&dc, false, c.printing);
            painter.SetCurrentStaffLine(record->GetStaffLine());
            painter.UseStaffOrigin();
            EXPECT_EQ(piece->Draw(painter, record, c.flags, 0), c.drawn);
            // With note values the beam lies level, five steps above the tablature's top line (stems up), in
            // small bands.
            if (data == beam && c.noteValues) {
                const int32_t base = first->GetParam(CMeasure::ParamLineBase);
                const int32_t lines = first->GetParam(CMeasure::ParamLineCount);
                const int32_t code = (base + 2 * lines + 3) * 256;
                const auto bands = dc.CallsOf(Kind::Polygon);
                ASSERT_FALSE(bands.empty());
                for (const DrawCall& band : bands) {
                    EXPECT_EQ(band.points[0].y, painter.PosCodeToY(code));
                    EXPECT_EQ(band.points[1].y, band.points[0].y);
                    EXPECT_EQ(band.points[3].y, painter.PosCodeToY(code - 93));
                }
            }
            const ColorRef expected =
                painter.ColorFor(data->GetVoice(), c.flags | (c.hiddenColour ? SymbolState::Hidden : 0u), 0);
            // The hidden-symbol colour is not the colour of a shown symbol.
            if (c.hiddenColour && data == beam) {
                EXPECT_NE(expected, painter.ColorFor(data->GetVoice(), c.flags, 0));
            }
            painter.End();
            std::vector<ColorRef> colours;
            for (const DrawCall& call : dc.CallsOf(Kind::Polygon))
                colours.push_back(call.brush);
            for (const DrawCall& call : dc.CallsOf(Kind::Line))
                colours.push_back(call.pen.colour);
            for (const DrawCall& call : dc.CallsOf(Kind::Bezier))
                colours.push_back(call.pen.colour);
            for (const DrawCall& call : dc.CallsOf(Kind::TextOut))
                colours.push_back(call.textColour);
            // The beam's bands show in the expected colour (the tuplet's bracket has no notes to span here).
            if (data == beam) {
                EXPECT_EQ(colours.empty(), !c.drawn);
                for (ColorRef colour : colours)
                    EXPECT_EQ(colour, expected);
            }
        }
    }
    painter.SetProgramSettings(nullptr);
}

} // namespace

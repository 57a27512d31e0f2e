// The positioned marks and jump marks as the painter draws them, the marks inserted into a laid-out score,
// and the tempo and velocity overlays of its staff lines, all through the recording backend.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/RecordingDrawContext.h"
#include "score/layout/ChunkHitRect.h"
#include "score/layout/ChunkHitRectPool.h"
#include "score/layout/LayoutEditor.h"
#include "score/layout/MusicFontCache.h"
#include "score/layout/OverlayMark.h"
#include "score/layout/PainterSettings.h"
#include "score/layout/ScorePage.h"
#include "score/layout/ScorePainter.h"
#include "score/layout/StaffLine.h"
#include "score/layout/SystemLine.h"
#include "score/model/BreathChunk.h"
#include "score/model/DynaSymbolChunk.h"
#include "score/model/ExpressionChunk.h"
#include "score/model/JumpChunk.h"
#include "score/model/PedalChunk.h"
#include "score/model/RehearsalChunk.h"
#include "score/model/TempoMarkChunk.h"
#include "score/model/TempoSymbolChunk.h"
#include "score/undo/OperationTransaction.h"
#include "tests/score/layout/OneStaffPainterFixture.h"
#include "tests/score/layout/OverlayLayoutEditor.h"
#include "tests/score/spanning/SpanningDrawingFixture.h"

namespace {

using Kind = DrawCall::Kind;

constexpr ColorRef kBarColour = 0x00AA00;
constexpr ColorRef kGraphColour = 0x0080FF;

// Points of the overlays' scales (fine position codes).
constexpr int32_t TempoY(int64_t bpm) {
    return int32_t(bpm * 33 + 0x7ff522);
}
constexpr int32_t VelocityY(int64_t velocity) {
    return int32_t(velocity * 44 + 0x7ff900);
}

// The music-font glyph of an entry as the recording backend receives it.
std::u32string Glyph(int entry) {
    return std::u32string(1, kMusicFontCodeBase + MusicGlyphCodes[size_t(entry)]);
}

class MarkPainter : public OneStaffPainterFixture {
protected:
    // The text calls that hold the text.
    std::vector<DrawCall> TextsWith(const std::u32string& text) const {
        std::vector<DrawCall> found;
        for (const DrawCall& call : dc.CallsOf(Kind::TextOut))
            if (call.text.find(text) != std::u32string::npos)
                found.push_back(call);
        return found;
    }
};

TEST_F(MarkPainter, JumpKindsDrawTheTextsAndSignsOfTheirTable) {
    constexpr uint32_t kLeft = 0, kRight = 2, kCentre = 6;
    struct Case {
        int32_t kind;
        std::u32string text; // empty: nothing is drawn
        bool besideSpacing;  // the text ends one spacing right of x
        uint32_t horizontal;
    };
    const Case cases[] = {
        {1, U"d.c. al coda", true, kRight},
        {2, U"d.s. al coda", true, kRight},
        {3, U"d.c. al fine", true, kRight},
        {4, U"d.c. al segno", true, kRight},
        {5, U"Fine", true, kRight},
        {6, Glyph(67), false, kCentre},
        {7, U"d.s. al fine", true, kRight},
        {8, Glyph(117), false, kCentre},
        {9, U"To Coda", false, kRight},
        {10, U"", false, kLeft},
        {11, U"D.C.", false, kCentre},
        {12, U"D.S.", false, kCentre},
        {13, U"", false, kLeft},
        {0, U"", false, kLeft},
        {-1, U"", false, kLeft},
    };
    const int32_t x = 700;
    const int32_t code = Code(14);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        dc.ClearCalls();
        painter.DrawJumpMark(x, code, c.kind);
        if (c.text.empty()) {
            EXPECT_EQ(dc.CountOf(Kind::TextOut), 0u);
            continue;
        }
        const std::vector<DrawCall> calls = TextsWith(c.text);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].rect.left, painter.DevX(x) + (c.besideSpacing ? sp : 0));
        EXPECT_EQ(calls[0].rect.top, painter.PosCodeToY(code));
        EXPECT_EQ(calls[0].align & 6, c.horizontal);
        // "To Coda" ends at x, and the coda sign follows it there.
        if (c.kind == 9) {
            EXPECT_EQ(TextsWith(Glyph(117)).size(), 1u);
        }
    }
}

TEST_F(MarkPainter, PositionedMarksDrawTheirWordsAndGlyphsAtX) {
    struct Case {
        const char* what;
        std::function<void()> draw;
        std::u32string text; // empty: nothing is drawn
    };
    const int32_t x = 400;
    const Case cases[] = {
        {"forte", [&] { painter.DrawDynamic(x, Code(-4), 8); }, U"f"},
        {"fortepiano", [&] { painter.DrawDynamic(x, Code(-4), 15); }, U"fp"},
        {"no dynamic", [&] { painter.DrawDynamic(x, Code(-4), 2); }, U""},
        {"custom dynamic", [&] { painter.DrawDynamicText(x, Code(-4), "subito"); }, U"subito"},
        {"tempo word", [&] { painter.DrawTempoWord(x, Code(12), 5); }, U"Allegro"},
        {"tempo text", [&] { painter.DrawTempoText(x, Code(12), "Vivace"); }, U"Vivace"},
        {"expression", [&] { painter.DrawExpressionText(x, Code(12), "dolce"); }, U"dolce"},
        {"breath", [&] { painter.DrawBreathMark(x, Code(12)); }, Glyph(123)},
        {"pedal down", [&] { painter.DrawPedalMark(x, Code(-7), 1); }, Glyph(115)},
        {"pedal up", [&] { painter.DrawPedalMark(x, Code(-7), 0); }, Glyph(116)},
        {"rehearsal number", [&] { painter.DrawRehearsalMark(x, Code(12), 3); }, Glyph(108)},
        {"metronome", [&] { painter.DrawTempoMark(x, Code(12), 4, 96, 0); }, U" = 96"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dc.ClearCalls();
        c.draw();
        if (c.text.empty()) {
            EXPECT_EQ(dc.CountOf(Kind::TextOut), 0u);
            continue;
        }
        const std::vector<DrawCall> calls = TextsWith(c.text);
        ASSERT_FALSE(calls.empty());
        // Words and glyphs start at x; the metronome mark's number follows its note.
        if (c.text != U" = 96") {
            EXPECT_EQ(calls[0].rect.left, painter.DevX(x));
        } else {
            EXPECT_GT(calls[0].rect.left, painter.DevX(x));
        }
    }
    // With the rehearsal-letters flag the letter set is drawn.
    dc.ClearCalls();
    painter.SetRehearsalLetters(true);
    painter.DrawRehearsalMark(x, Code(12), 3);
    EXPECT_EQ(TextsWith(Glyph(132)).size(), 1u);
    EXPECT_TRUE(TextsWith(Glyph(108)).empty());
    // Without a current staff nothing is drawn.
    dc.ClearCalls();
    CScorePainter bare;
    bare.Begin(&dc, false, false);
    bare.DrawJumpMark(x, Code(14), 5);
    bare.DrawDynamic(x, Code(14), 8);
    EXPECT_EQ(dc.CountOf(Kind::TextOut), 0u);
}

// The layout fixture with chords, drawn one printed system at a time. Symbols are added directly (no
// history) before Layout.
template <class TFixture> struct OverlayScore : TFixture {
    // The context outlives the painter, whose fonts it holds.
    CRecordingDrawContext dc;
    CScorePainter painter;
    COperationTransaction direct{this, nullptr, &this->counter};
    OverlayLayoutEditor editor;

    // Rebuilds the spanning symbols, lays the pages out and registers them with the painter.
    void Layout() {
        this->Refresh();
        painter.SetZoom(100);
        painter.SetProgramSettings(&this->settings);
        this->score->CollectPageLayouts(painter, kLayoutSingle);
        painter.Begin(&dc, false, false);
    }
    CSystemLine* Line(int i = 0) const { return this->score->GetPage(0)->GetLine(i); }
    // Draws the printed system with the overlays the editor shows; the calls of that draw are kept.
    void DrawLine(int i = 0) {
        dc.ClearCalls();
        Line(i)->Draw(painter, &editor);
    }
    // The lines drawn in the colour.
    std::vector<DrawCall> LinesIn(ColorRef colour) const {
        std::vector<DrawCall> found;
        for (const DrawCall& call : dc.CallsOf(Kind::Line))
            if (call.pen.colour == colour)
                found.push_back(call);
        return found;
    }
    // Makes the staff line the painter's current one at its own origin (as its drawing does).
    void Use(const CStaffLine* staffLine) {
        painter.SetCurrentStaffLine(staffLine);
        painter.UseStaffOrigin();
    }
    std::vector<const COverlayMark*> TempoMarks(const CStaffLine* staffLine) const {
        std::vector<const COverlayMark*> marks;
        for (int32_t index : staffLine->GetTempoMarks())
            marks.push_back(staffLine->GetTempoMarkPool()->GetRecord(index));
        return marks;
    }
};

using ChordScore = OverlayScore<ChordDrawingFixture>;

TEST(InsertedMarks, DrawOnTheirStaffLine) {
    ChordScore s;
    CMeasure* measure = s.Measure(0, 0);
    auto simple = [&](uint32_t tag, int32_t kind, int32_t position) {
        CSimpleMeasureChunk* chunk = InsertSimpleMeasureChunk(&s.direct, measure, tag, kind, position);
        EXPECT_NE(chunk, nullptr);
        return chunk;
    };
    simple(CDynaSymbolChunk::kTag, 9, 0x1000);  // ff
    simple(CTempoSymbolChunk::kTag, 3, 0x2000); // Adagio
    simple(CBreathChunk::kTag, 0, 0x3000);
    simple(CPedalChunk::kTag, 1, 0x4000);
    simple(CRehearsalChunk::kTag, 2, 0x5000);
    auto* custom = dynamic_cast<CDynaSymbolChunk*>(simple(CDynaSymbolChunk::kTag, 5, 0x6000));
    ASSERT_NE(custom, nullptr);
    custom->SetUncommonName("poco f");
    CExpressionChunk* expression = InsertExpression(&s.direct, measure, 0x7000);
    ASSERT_NE(expression, nullptr);
    expression->SetUncommonName("dolce");
    CTempoMarkChunk* metronome = InsertTempoMark(&s.direct, s.Measure(1, 0), 0x1000, ++s.counter);
    ASSERT_NE(metronome, nullptr);
    metronome->SetTempo(4, 0, 88, true);
    CTempoMarkChunk* hiddenPoint = InsertTempoMark(&s.direct, s.Measure(1, 0), 0x2000, ++s.counter);
    ASSERT_NE(hiddenPoint, nullptr);
    hiddenPoint->SetTempo(4, 0, 77, false);
    auto* coda = new CJumpChunk(++s.counter, CJumpChunk::KindToCoda);
    coda->AttachToBarline(s.Grid()->GetSystem(1)->GetRightBarline());
    auto* segno = new CJumpChunk(++s.counter, CJumpChunk::KindSegno);
    segno->AttachToBarline(s.Grid()->GetSystem(0)->GetRightBarline());
    s.Layout();
    s.DrawLine();
    auto count = [&](const std::u32string& text) { return s.dc.TextCalls(text).size(); };
    EXPECT_EQ(count(U"ff"), 1u);
    EXPECT_EQ(count(U"Adagio"), 1u);
    EXPECT_EQ(count(Glyph(123)), 1u);
    EXPECT_EQ(count(Glyph(115)), 1u);
    EXPECT_EQ(count(Glyph(107)), 1u);
    EXPECT_EQ(count(U"poco f"), 1u);
    EXPECT_EQ(count(U"p"), 0u); // the custom text replaces the kind's word
    EXPECT_EQ(count(U"dolce"), 1u);
    EXPECT_EQ(count(U" = 88  "), 1u);
    EXPECT_EQ(count(U" = 77  "), 0u); // a tempo point of the graph is not shown
    EXPECT_EQ(count(U"To Coda"), 1u);
    EXPECT_EQ(count(Glyph(67)), 1u);
}

// ---- Tempo overlay

TEST(TempoOverlay, WithoutMarksOneLineAtTheStartingTempo) {
    ChordScore s;
    s.Layout();
    s.editor.tempo = true;
    s.DrawLine();
    const std::vector<DrawCall> lines = s.LinesIn(kGraphColour);
    ASSERT_EQ(lines.size(), 1u);
    const CStaffLine* treble = s.Line()->GetStaffLine(0);
    s.Use(treble);
    const int32_t y = s.painter.PosCodeToY(TempoY(s.Line()->GetFirstSystem()->GetTempo()));
    EXPECT_EQ(s.Line()->GetFirstSystem()->GetTempo(), 120);
    EXPECT_EQ(lines[0].rect, (DcRect{s.painter.DevX(0), y, lines[0].rect.right, y}));
    int64_t end = 0;
    for (int i = 0; i < s.Line()->GetColumnCount(); ++i)
        end += treble->GetMeasure(i)->GetWidth() - s.Line()->GetColumn(i).endInset;
    EXPECT_EQ(lines[0].rect.right, s.painter.DevX(int32_t(end)));
    EXPECT_TRUE(treble->AreTempoMarksBuilt());
    EXPECT_TRUE(treble->GetTempoMarks().empty());
    // The bass staff line draws no graph.
    EXPECT_FALSE(s.Line()->GetStaffLine(1)->AreTempoMarksBuilt());
}

TEST(TempoOverlay, AFastMarkStepsAboveTheScaleAndMarksOfOtherStavesMoveOntoTheLine) {
    ChordScore s;
    InsertTempoMark(&s.direct, s.Measure(1, 0), 0x2000, ++s.counter)->SetTempo(4, 0, 250, true);
    // A tempo word in the bass at the time of the treble's chord at beat 1 of column 2.
    InsertSimpleMeasureChunk(&s.direct, s.Measure(2, 1), CTempoSymbolChunk::kTag, 2, FixtureScore::kBeat1);
    s.Layout();
    s.editor.tempo = true;
    s.DrawLine();
    const CStaffLine* treble = s.Line()->GetStaffLine(0);
    const auto marks = s.TempoMarks(treble);
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[0]->top, TempoY(250));
    EXPECT_EQ(marks[1]->top, TempoY(60)); // Largo at its default speed
    EXPECT_EQ(marks[0]->left, treble->GetMeasureX(s.Measure(1, 0)) +
                                  dynamic_cast<const CMeasureChunk*>(marks[0]->chunk)->GetX());
    // The bass word lands by time between the treble's first two events of that column.
    const CChunkHitRectPool* pool = treble->GetHitPool();
    std::map<int32_t, int32_t> eventX; // onset -> x
    for (int32_t item : treble->GetMainItems()) {
        const CChunkHitRect* record = pool->GetRecord(item);
        const auto* event = dynamic_cast<const CVerticalEventChunk*>(record->GetChunk());
        if (event && event->GetMeasure() == s.Measure(2, 0))
            eventX[event->GetOnset()] = record->GetX1();
    }
    ASSERT_GE(eventX.size(), 2u);
    EXPECT_GE(marks[1]->left, eventX.begin()->second);
    EXPECT_LT(marks[1]->left, std::next(eventX.begin())->second);
    // Steps: along 120, up to 250 (above the 200 line), along, down to 60, along to the end.
    s.Use(treble);
    const std::vector<DrawCall> lines = s.LinesIn(kGraphColour);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1].rect.left, s.painter.DevX(marks[0]->left));
    EXPECT_EQ(lines[1].rect.bottom, s.painter.PosCodeToY(TempoY(250)));
    EXPECT_LT(lines[1].rect.bottom, s.painter.PosCodeToY(TempoY(200)));
    EXPECT_EQ(lines[4].rect.top, s.painter.PosCodeToY(TempoY(60)));
}

TEST(TempoOverlay, RampsClampTheirTempoAndReturnToTheTempoBefore) {
    struct Case {
        const char* what;
        int32_t before; // a metronome mark ahead of the ramp, 0 for none (120 in force)
        int32_t begin, end;
        int32_t first, last; // bpm of the ramp's first and last step
    };
    const Case cases[] = {
        {"accelerando to 150 % of 160, clamped", 160, 100, 150, 160, 200},
        {"ritardando from 120 to half", 0, 100, 50, 120, 60},
        {"ritardando below the scale", 0, 20, 10, 30, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChordScore s;
        if (c.before)
            InsertTempoMark(&s.direct, s.Measure(0, 0), 0x0400, ++s.counter)->SetTempo(4, 0, c.before, true);
        CAccelerandoChunkData* ramp = CreateAccelerando(
            nullptr, s.Measure(0, 0), 0x1000, s.Measure(1, 0), 0x4000,
            c.end > c.begin ? CAccelerandoChunkData::kTypeAccelerando : CAccelerandoChunkData::kTypeRitenuto);
        ASSERT_NE(ramp, nullptr);
        ramp->SetBeginValue(c.begin);
        ramp->SetEndValue(c.end);
        s.Layout();
        const CStaffLine* treble = s.Line()->GetStaffLine(0);
        const_cast<CStaffLine*>(treble)->BuildTempoMarks();
        auto marks = s.TempoMarks(treble);
        const size_t offset = c.before ? 1 : 0;
        // One ramp although the accelerando has a piece in each of its two measures.
        ASSERT_EQ(marks.size(), offset + 12);
        const int32_t step = (c.last - c.first) * 33 / 10;
        for (int k = 0; k <= 10; ++k) {
            EXPECT_EQ(marks[offset + size_t(k)]->top, TempoY(c.first) + k * step) << k;
            EXPECT_EQ(marks[offset + size_t(k)]->chunk, ramp->GetFirstChunk());
        }
        EXPECT_EQ(marks[offset + 10]->top, TempoY(c.last));
        for (size_t i = 1; i < marks.size(); ++i)
            EXPECT_LE(marks[i - 1]->left, marks[i]->left);
        const COverlayMark* back = marks.back();
        EXPECT_EQ(back->top, TempoY(c.before ? c.before : 120));
        EXPECT_EQ(back->chunk, ramp->GetLastChunk());
        EXPECT_GE(back->left, marks[offset + 10]->left);
    }
}

// ---- Velocity overlay

// The bar tops drawn per bar x (device units) of the bars that stand on the base line.
std::map<int32_t, int32_t> BarTops(const std::vector<DrawCall>& lines, int32_t base) {
    std::map<int32_t, int32_t> tops;
    for (const DrawCall& line : lines)
        if (line.rect.bottom == base)
            tops[line.rect.left] = line.rect.top;
    return tops;
}

TEST(VelocityOverlay, BarsShowTheEventsVelocitiesAndAWedgeRampsTheDefaultOnes) {
    ChordScore s;
    CHairpinChunkData* crescendo = CreateHairpin(nullptr, s.Measure(0, 0), 0x1000, s.Measure(2, 0), 0x7000,
                                                 CDynamicsChunkData::kTypeLouder);
    ASSERT_NE(crescendo, nullptr);
    crescendo->SetBeginVelocity(40);
    crescendo->SetEndVelocity(100);
    s.Layout();
    // Find the wedge's events; one of them gets its own velocity.
    std::vector<CVerticalEventChunk*> events;
    for (const CStemChunk* chord : crescendo->GetAssociatedChunks())
        events.push_back(chord->GetVerticalEvent());
    ASSERT_GE(events.size(), 4u);
    CVerticalEventChunk* own = events[2];
    own->SetVelocityWithUndo(&s.direct, 70);
    s.editor.velocity = true;
    s.DrawLine();
    CStaffLine* treble = s.Line()->GetStaffLine(0);
    s.Use(treble);
    const std::map<int32_t, int32_t> tops =
        BarTops(s.LinesIn(kBarColour), s.painter.PosCodeToY(VelocityY(0)));
    // One bar per chord column of both staves; bars stand on the scale's bottom.
    size_t columns = 0;
    for (int i = 0; i < s.Line()->GetStaffLineCount(); ++i)
        columns += s.Line()->GetStaffLine(i)->GetVelocityMarks().size();
    EXPECT_EQ(s.LinesIn(kBarColour).size(), columns);
    auto barOf = [&](const CVerticalEventChunk* event) {
        const CChunkHitRect* record = treble->GetHitPool()->GetRecord(treble->FindEventRecord(event));
        const auto found = tops.find(s.painter.DevX(record->GetX1() - 2));
        return found == tops.end() ? -1 : found->second;
    };
    // Times run on across the bar columns of 3/4.
    auto timeOf = [&](const CVerticalEventChunk* event) {
        return int64_t(event->GetMeasure()->GetSystem()->GetIndex()) * event->GetMeasure()->GetDuration() +
               event->GetOnset();
    };
    const int64_t t0 = timeOf(events.front());
    const int64_t t1 = timeOf(events.back());
    int32_t previous = 0;
    for (const CVerticalEventChunk* event : events) {
        if (event == own) {
            EXPECT_EQ(barOf(event), s.painter.PosCodeToY(VelocityY(70)));
            continue;
        }
        const int64_t ramp = 40 + 60 * (timeOf(event) - t0) / (t1 - t0);
        EXPECT_EQ(barOf(event), s.painter.PosCodeToY(VelocityY(ramp)));
        // Rising: each bar's top lies higher on the page than the last.
        if (previous) {
            EXPECT_LT(barOf(event), previous);
        }
        previous = barOf(event);
    }
    EXPECT_EQ(barOf(events.front()), s.painter.PosCodeToY(VelocityY(40)));
    EXPECT_EQ(barOf(events.back()), s.painter.PosCodeToY(VelocityY(100)));
    // An event outside the wedge shows its own velocity.
    const CVerticalEventChunk* plain = nullptr;
    for (int32_t index : treble->GetVelocityMarks()) {
        const auto* event =
            dynamic_cast<const CVerticalEventChunk*>(treble->GetVelocityMarkPool()->GetRecord(index)->chunk);
        if (std::find(events.begin(), events.end(), event) == events.end())
            plain = event;
    }
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(barOf(plain), s.painter.PosCodeToY(VelocityY(plain->GetAverageVelocity())));
}

TEST(VelocityOverlay, DragSegmentsSetStoredVelocities) {
    ChordScore s;
    s.Layout();
    CStaffLine* treble = s.Line()->GetStaffLine(0);
    treble->BuildVelocityMarks();
    ASSERT_GE(treble->GetVelocityMarks().size(), 3u);
    struct Mark {
        int32_t centre;
        CVerticalEventChunk* event;
    };
    std::vector<Mark> marks;
    for (int32_t index : treble->GetVelocityMarks()) {
        const COverlayMark* mark = treble->GetVelocityMarkPool()->GetRecord(index);
        EXPECT_EQ(mark->staffLine, treble);
        EXPECT_EQ(mark->right - mark->left, 4);
        marks.push_back({mark->left + 2, dynamic_cast<CVerticalEventChunk*>(mark->chunk)});
    }
    const int32_t ownStaff = 0x8000000;
    // The same x twice changes nothing.
    EXPECT_FALSE(treble->SetVelocitiesAlongLine(&s.direct, marks[0].centre, ownStaff | VelocityY(10),
                                                marks[0].centre, ownStaff | VelocityY(120)));
    EXPECT_EQ(marks[0].event->GetAverageVelocity(), 85);
    struct Case {
        const char* what;
        int32_t y1, y2; // fine codes on the own staff at the first and the last mark
        std::vector<int32_t> velocities;
    };
    const Case cases[] = {
        {"above the scale", VelocityY(100), 0x801800, {100, 127, 127}},
        {"below the scale", 0x7ff000, 0x7ff000, {1, 1, 1}},
        {"flat", VelocityY(64), VelocityY(64), {64, 64, 64}},
    };
    const Mark& first = marks[0];
    const Mark& last = marks[2];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Drawn right to left: the ends are put in order.
        EXPECT_TRUE(treble->SetVelocitiesAlongLine(&s.direct, last.centre, ownStaff | c.y2, first.centre,
                                                   ownStaff | c.y1));
        EXPECT_EQ(first.event->GetAverageVelocity(), c.velocities[0]);
        EXPECT_EQ(last.event->GetAverageVelocity(), c.velocities[2]);
        // The same segment again changes nothing.
        EXPECT_FALSE(treble->SetVelocitiesAlongLine(&s.direct, first.centre, ownStaff | c.y1, last.centre,
                                                    ownStaff | c.y2));
    }
    // A mark outside the segment keeps its velocity.
    if (marks.size() > 3) {
        EXPECT_EQ(marks[3].event->GetAverageVelocity(), 85);
    }
}

// ---- Ossia staves

using OssiaScore = OverlayScore<SpanningDrawingFixture>;

TEST(Overlays, AnOssiaStaffDrawsNeither) {
    OssiaScore s;
    s.Layout();
    CStaffLine* ossia = s.Line()->GetStaffLine(0);
    ASSERT_TRUE(ossia->IsOssiaStaff());
    s.Use(ossia);
    s.dc.ClearCalls();
    ossia->DrawVelocityOverlay(s.painter);
    ossia->DrawTempoGraph(s.painter, {}, s.Line()->GetFirstSystem());
    EXPECT_EQ(s.dc.CountOf(Kind::Line), 0u);
    EXPECT_FALSE(ossia->AreVelocityMarksBuilt());
    EXPECT_FALSE(ossia->AreTempoMarksBuilt());
    // The printed system draws the tempo graph on its first regular staff line instead.
    s.editor.tempo = true;
    s.editor.velocity = true;
    s.DrawLine();
    EXPECT_FALSE(s.LinesIn(kGraphColour).empty());
    EXPECT_TRUE(s.Line()->GetStaffLine(1)->AreTempoMarksBuilt());
    EXPECT_FALSE(ossia->AreTempoMarksBuilt());
    // Relayout drops the marks; they are built again on the next draw.
    s.Line()->Relayout(false);
    EXPECT_FALSE(s.Line()->GetStaffLine(1)->AreTempoMarksBuilt());
    EXPECT_FALSE(s.Line()->GetStaffLine(1)->AreVelocityMarksBuilt());
}

} // namespace

// Drawing of the spanning symbols' pieces: the common colour scheme and each kind's own step. A piece draws
// its stretch of the whole symbol: the painter gets the piece's visible stretch on the staff line as clip
// range and the symbol's virtual start and end around it.

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "platform/Arithmetic.h"
#include "score/layout/ChunkHitRect.h"
#include "score/layout/ChunkHitRectPool.h"
#include "score/layout/ScorePainter.h"
#include "score/layout/StaffLine.h"
#include "score/model/DurationChunk.h"
#include "score/model/NoteChunk.h"
#include "score/model/PropertiesOwner.h"
#include "score/spanning/AccelerandoChunk.h"
#include "score/spanning/AccelerandoChunkData.h"
#include "score/spanning/All8Chunk.h"
#include "score/spanning/All8ChunkData.h"
#include "score/spanning/BeamChunk.h"
#include "score/spanning/BeamChunkData.h"
#include "score/spanning/CrescendoChunk.h"
#include "score/spanning/CrescendoChunkData.h"
#include "score/spanning/GlissChunk.h"
#include "score/spanning/GlissChunkData.h"
#include "score/spanning/HairpinChunkData.h"
#include "score/spanning/HarpinChunk.h"
#include "score/spanning/LongPedalChunk.h"
#include "score/spanning/LongPedalChunkData.h"
#include "score/spanning/LongPedalStepChunk.h"
#include "score/spanning/LongTremoloChunk.h"
#include "score/spanning/LongTremoloChunkData.h"
#include "score/spanning/OssiaChunk.h"
#include "score/spanning/SlurChunk.h"
#include "score/spanning/SlurChunkData.h"
#include "score/spanning/TieChunk.h"
#include "score/spanning/TieChunkData.h"
#include "score/spanning/TrillChunk.h"
#include "score/spanning/TrillChunkData.h"
#include "score/spanning/TupletChunk.h"
#include "score/spanning/TupletChunkData.h"
#include "score/structure/Measure.h"

namespace {

// Staff lines drawn with either flag show the extension lines of tempo-change and written-crescendo words.
constexpr uint32_t kDrawExtensionLines = 0x1000 | 0x2000;
// Program preference 72 "Print note values": tablature beams and tuplets are printed.
constexpr int32_t kPreferencePrintNoteValues = 72;
// Document preference 8209 "Inside Bracket": the tuplet number stands on the notes' side.
constexpr int32_t kPreferenceInsideBracket = 8209;
// Document preference 8208 "Triplet Angle".
constexpr int32_t kPreferenceTripletAngle = 8208;

// With preference 72 off, tablature beams and tuplets show only on screen, on a staff line drawn at full
// strength, in the hidden-symbol colour. False when they are not drawn at all.
bool AdjustForUnprintedTablature(const CScorePainter& painter, uint32_t& flags) {
    // The flags change on the last path alone: with the preference on they come back as they were,
    // and on a false result the caller has to draw nothing. Callers test this before they push
    // colours, so that the added Hidden flag reaches the colour choice.
    if (painter.GetProgramPreference(kPreferencePrintNoteValues) != 0)
        return true;
    if (painter.IsPrinting() || !(flags & SymbolState::FullStrength))
        return false;
    flags |= SymbolState::Hidden;
    return true;
}

} // namespace

// ---- Common scheme

CLongChunk::SDrawSpan CLongChunk::GetDrawSpan(const CChunkHitRect& item) const {
    // The visible stretch comes from the hit record, and the virtual ends lie outside it by the
    // lengths of the symbol before and after this piece. A record from 300 to 500 with 200 before
    // and 100 after gives start 100 and end 600. The sums run in 64 bits and are clamped, so
    // extreme lengths cannot wrap round.
    const int32_t size = item.GetStaffSize();
    SDrawSpan span;
    span.left = item.GetX1();
    span.right = item.GetX2();
    span.start = ClampToInt32(int64_t(span.left) - GetLengthBefore(size));
    span.end = ClampToInt32(int64_t(span.right) + GetLengthAfter(size));
    return span;
}

// Fixed frame for the kinds that share the common scheme: check, settle the flags, push colours,
// let DrawSpan paint, pop colours. The DrawSpan overrides cast GetData() and use it without a null
// test of their own, so they depend on the check made here.
bool CForwardingLongChunk::Draw(CScorePainter& painter, const CChunkHitRect* item, uint32_t flags, int32_t) {
    if (!item || !GetData())
        return false;
    if (IsSelected())
        flags |= SymbolState::Selected;
    // This must come before the push: the step may still change the flags that pick the colours,
    // and a refusal here leaves no pushed colours behind.
    if (!AdjustDrawFlags(painter, flags))
        return false;
    painter.PushChunkColors(flags, GetDrawVoice(), 0);
    DrawSpan(painter, *item, flags, GetDrawSpan(*item));
    painter.PopChunkColors(1);
    return true;
}

// A kind that does not override this step draws nothing, yet its Draw still returns true.
void CForwardingLongChunk::DrawSpan(CScorePainter&, const CChunkHitRect&, uint32_t, const SDrawSpan&) {}

// By default a piece is drawn with its flags unchanged; CTupletChunk overrides this for tablature.
bool CForwardingLongChunk::AdjustDrawFlags(const CScorePainter&, uint32_t&) const {
    return true;
}

// ---- Words and lines

void CAccelerandoChunk::DrawSpan(CScorePainter& painter, const CChunkHitRect& item, uint32_t flags,
                                 const SDrawSpan& span) {
    const auto* data = static_cast<const CAccelerandoChunkData*>(GetData());
    // One of the two flag bits is enough to turn the extension line on.
    const bool extension = (flags & kDrawExtensionLines) != 0;
    // A name of the user's own replaces the word that the type would select; position, flags and
    // span are the same on both paths.
    if (data->HasUncommonName())
        painter.DrawTempoChangeText(item.GetX1(), data->GetBasePitch(), data->GetUncommonName(), flags,
                                    extension, span.start, span.left, span.right, span.end);
    else
        painter.DrawTempoChangeWord(item.GetX1(), data->GetBasePitch(), data->GetType(), flags, extension,
                                    span.start, span.left, span.right, span.end);
}

void CCrescendoChunk::DrawSpan(CScorePainter& painter, const CChunkHitRect& item, uint32_t flags,
                               const SDrawSpan& span) {
    const auto* data = static_cast<const CCrescendoChunkData*>(GetData());
    const bool extension = (flags & kDrawExtensionLines) != 0;
    // Same choice as for tempo words, except that the type is reduced to a yes or no: louder, or
    // anything else.
    if (data->HasUncommonName())
        painter.DrawHairpinText(item.GetX1(), data->GetBasePitch(), data->GetUncommonName(), flags, extension,
                                span.start, span.left, span.right, span.end);
    else
        painter.DrawHairpinWord(item.GetX1(), data->GetBasePitch(),
                                data->GetType() == CDynamicsChunkData::kTypeLouder, flags, extension,
                                span.start, span.left, span.right, span.end);
}

void CHarpinChunk::DrawSpan(CScorePainter& painter, const CChunkHitRect&, uint32_t, const SDrawSpan& span) {
    const CHairpinChunkData* data = GetHairpin();
    // The main property is half the distance between the two arms at the open end, laid off on
    // both sides of the base pitch. With base 1000 and opening 300 the arms are at 1300 and 700.
    // The 64-bit values keep the sum and the difference from overflowing before the clamp.
    const int64_t base = data->GetBasePitch();
    const int64_t opening = data->GetMainProperty();
    painter.DrawHairpin(span.start, span.left, span.right, span.end,
                        data->GetType() == CDynamicsChunkData::kTypeLouder, ClampToInt32(base + opening),
                        ClampToInt32(base - opening));
}

void CAll8Chunk::DrawSpan(CScorePainter& painter, const CChunkHitRect&, uint32_t, const SDrawSpan& span) {
    const auto* data = static_cast<const CAll8ChunkData*>(GetData());
    // The first-piece flag goes along with the span because the span alone does not tell the
    // painter whether this piece begins the symbol.
    painter.DrawOctaveLine(IsFirstPiece(), span.start, span.left, span.right, span.end, data->IsAlta(),
                           data->GetBasePitch());
}

void CTrillChunk::DrawSpan(CScorePainter& painter, const CChunkHitRect&, uint32_t, const SDrawSpan& span) {
    const auto* data = static_cast<const CTrillChunkData*>(GetData());
    painter.DrawTrill(IsFirstPiece(), span.start, span.left, span.right, span.end, data->GetBasePitch(),
                      data->GetExtraFlag());
}

// Outside tablature, or without a measure, the first test settles it and the flags stay untouched.
// In tablature the preference decides, and the call may add the Hidden flag.
bool CTupletChunk::AdjustDrawFlags(const CScorePainter& painter, uint32_t& flags) const {
    const CMeasure* measure = GetMeasure();
    return !(measure && measure->IsTablature()) || AdjustForUnprintedTablature(painter, flags);
}

void CTupletChunk::DrawSpan(CScorePainter& painter, const CChunkHitRect&, uint32_t, const SDrawSpan& span) {
    const CTupletChunkData* data = GetTuplet();
    // Without document settings the bracket gets angle 0 and the number does not go on the notes'
    // side.
    const IPropertiesOwner* settings = GetDocumentSettings();
    const int32_t angle = settings ? settings->GetPreferenceInt(kPreferenceTripletAngle) : 0;
    const bool inner = settings && settings->GetPreferenceInt(kPreferenceInsideBracket) != 0;
    const CMeasure* measure = GetMeasure();
    // The two heights belong to the virtual start and end, not to the visible edges, so a piece in
    // the middle still gets the slope of the whole bracket.
    painter.DrawTupletBracket(span.start, data->GetBracketHeight(0), span.left, span.right, span.end,
                              GetDrawnEndHeight(), data->GetText(), angle, measure && measure->IsTablature(),
                              inner);
}

void CLongPedalChunk::DrawSpan(CScorePainter& painter, const CChunkHitRect&, uint32_t,
                               const SDrawSpan& span) {
    const auto* data = static_cast<const CLongPedalChunkData*>(GetData());
    const int32_t base = data->GetBasePitch();
    const int32_t top = ClampToInt32(int64_t(base) + data->GetHeight());
    // The sloped kind is done after this call; its steps are not gathered as notches.
    if (data->GetKind() == CLongPedalChunkData::kKindSloped) {
        painter.DrawPedalBracket(span.start, span.left, span.right, span.end, base, top);
        return;
    }
    // A notch at every step of this piece's measure that neither starts nor ends the line, placed from the
    // piece's visible left.
    std::vector<int32_t> changes;
    // Each piece takes the steps of its own measure and leaves the others to the pieces standing
    // there. A step at x 340 in a piece that starts at x 100 gives a notch at 240. Null entries in
    // the list are skipped.
    for (const CLongPedalStepChunk* step : data->GetSteps()) {
        if (step && step->GetMeasure() == GetMeasure() && !data->IsFirstStep(step) && !data->IsLastStep(step))
            changes.push_back(ClampToInt32(int64_t(step->GetX()) - GetStartX()));
    }
    painter.DrawPedalLine(span.start, span.left, span.right, span.end, base, top, changes);
}

// Nothing is drawn through this path, and false tells the caller so.
bool COssiaChunk::Draw(CScorePainter&, const CChunkHitRect*, uint32_t, int32_t) {
    return false;
}

// ---- Pieces anchored on notes and chords

bool CGlissChunk::Draw(CScorePainter& painter, const CChunkHitRect* item, uint32_t, int32_t) {
    // Both notes must be present because the heights of the two ends are read straight from them.
    // The flags are ignored and no colours are pushed, unlike in the other pieces here.
    const auto* data = static_cast<const CGlissChunkData*>(GetData());
    if (!item || !data || !data->GetStartNote() || !data->GetEndNote())
        return false;
    const int32_t size = item->GetStaffSize();
    const SDrawSpan span = GetDrawSpan(*item);
    // Turns a fraction of the staff size into a whole distance, cutting off the remainder: size
    // 1000 and fraction 0.25 give 250. The clamp comes before the conversion because converting a
    // double outside the range of int64_t is undefined.
    const auto gap = [size](double fraction) {
        return int64_t(std::clamp(std::trunc(size * fraction), -1e9, 1e9));
    };
    // One staff step below each head's position.
    const int32_t y1 = ClampToInt32(int64_t(data->GetStartNote()->GetPositionWord()) * 256 - 256);
    // Positions count staff steps and the painter's heights count 256ths of a step, so position 5
    // gives 5 * 256 - 256 = 1024.
    const int32_t y2 = ClampToInt32(int64_t(data->GetEndNote()->GetPositionWord()) * 256 - 256);
    // The gaps shorten the line at its virtual ends, start to the right and end to the left, while
    // the visible stretch stays as it is. Every piece applies them, including those that show
    // neither end, as otherwise the slope would differ from piece to piece.
    painter.DrawGlissando(ClampToInt32(span.start + gap(data->GetStartGap())), y1,
                          ClampToInt32(span.end - gap(data->GetEndGap())), y2, span.left, span.right);
    return true;
}

bool CLongTremoloChunk::Draw(CScorePainter& painter, const CChunkHitRect* item, uint32_t flags, int32_t) {
    const auto* data = static_cast<const CLongTremoloChunkData*>(GetData());
    if (!item || !data || !data->IsComplete())
        return false;
    const SDrawSpan span = GetDrawSpan(*item);
    painter.PushChunkColors(flags, data->GetVoice(), 0);
    // The slope is given as a rise over the total length, so the virtual end is not passed.
    // Heights 1000 and 1500 give a rise of 500. The rise is relative to the first height, which is
    // passed separately.
    painter.DrawTremoloBeams(data->GetStrokes(), data->GetTotalLength(),
                             ClampToInt32(int64_t(data->GetSecondHeight()) - data->GetFirstHeight()),
                             span.start, span.left, span.right, data->GetFirstHeight(), data->IsStemDown());
    painter.PopChunkColors(1);
    return true;
}

// Draws the part of a beam that lies in one measure. The first and last segment entries stand for
// the neighbours beyond the piece's edges: their line counts are used but their x is not. The
// entries between them are the points inside the piece, so fewer than two entries cannot describe
// a piece.
bool CBeamChunk::Draw(CScorePainter& painter, const CChunkHitRect* item, uint32_t flags, int32_t) {
    const CBeamChunkData* beam = GetBeam();
    const CMeasure* measure = GetMeasure();
    if (!item || !beam || !measure || m_segments.size() < 2)
        return false;
    const int32_t size = item->GetStaffSize();
    const int32_t offset = measure->GetLineX();
    const int32_t right = item->GetX2();
    // The virtual start is taken from the record's own left edge, not from the adjusted one below,
    // because the slope is reckoned from it.
    const int32_t xs = ClampToInt32(int64_t(item->GetX1()) - GetLengthBefore(size));
    // A piece at the very start of the staff line begins after the measure's leading width instead
    // of at 0.
    const int32_t left = item->GetX1() != 0 ? item->GetX1() : measure->GetLeadingWidth();
    // Length of a stub that does not reach the next point: size 800 gives 900, or 450 once halved
    // for small beams.
    int32_t partial = size * 9 / 8;

    int32_t code = beam->GetBeginHeight();
    int32_t rise = ClampToInt32(int64_t(beam->GetEndHeight()) - beam->GetBeginHeight());
    const bool tablature = beam->IsOnTablature();
    if (tablature) {
        // Level, five steps outside the staff on the side the stems point to.
        const int64_t base = measure->GetParam(CMeasure::ParamLineBase);
        const int64_t lines = measure->GetParam(CMeasure::ParamLineCount);
        // Lines are two steps apart, so the top one is at base + 2 * lines - 2, and five steps
        // more make the + 3. With base 0 and six lines this gives 15 * 256 = 3840 for stems up and
        // -5 * 256 = -1280 for stems down.
        code = ClampToInt32((beam->IsFirstStemDown() ? base - 5 : base + 2 * lines + 3) * 256);
        rise = 0;
        // Still ahead of the colour push, so leaving here keeps push and pop in balance.
        if (!AdjustForUnprintedTablature(painter, flags))
            return false;
    }
    const bool small = tablature || beam->IsGraceBeam();
    if (small)
        partial /= 2;
    const bool down = beam->IsFirstStemDown();
    const int32_t total = beam->GetTotalLength();
    painter.PushChunkColors(flags, beam->GetVoice(), 0);
    // All stretches and stubs go through here with the same start, total length, rise and height,
    // which puts them on one common slope; the count and the horizontal range are what varies.
    const auto lines = [&](int32_t count, int64_t from, int64_t to) {
        painter.DrawBeams(count, total, rise, xs, ClampToInt32(from), ClampToInt32(to), code, down, small);
    };
    const std::vector<SSegment>& s = m_segments;
    // Index of the last inner point; 0 means the piece has none.
    const size_t n = s.size() - 2;
    // Segment positions are relative to the measure, so its place on the staff line is added.
    const auto x = [&](size_t k) { return int64_t(s[k].x) + offset; };
    // Between two inner points the lines both sides share run right across, and the side with more
    // lines gets a stub. Right count 2 against left count 1 gives one line over the whole gap and
    // two lines over the stub's length after the left point. The two tests exclude each other, so
    // a gap gets at most one stub.
    for (size_t k = 1; k < n; ++k) {
        const int32_t joined = std::min(s[k].rightCount, s[k + 1].leftCount);
        lines(joined, x(k), x(k + 1));
        if (s[k].rightCount > s[k + 1].leftCount)
            lines(s[k].rightCount, x(k), x(k) + partial);
        if (s[k + 1].leftCount > s[k].rightCount)
            lines(s[k + 1].leftCount, x(k + 1) - partial, x(k + 1));
    }
    // With no point inside, the beam just passes through from edge to edge. This case must stay
    // apart, since x(1) would read the outer entry's position.
    if (n == 0) {
        lines(std::min(s[0].rightCount, s[1].leftCount), left, right);
    } else {
        // The stretches at the two edges join the first and last inner points to the neighbours
        // outside.
        lines(std::min(s[0].rightCount, s[1].leftCount), left, x(1));
        lines(std::min(s[n].rightCount, s[n + 1].leftCount), x(n), right);
        // At the edges a stub is drawn on the inner point's side alone. When the neighbour outside
        // has more lines, its stub starts at a point that this piece does not hold.
        if (s[n].rightCount > s[n + 1].leftCount)
            lines(s[n].rightCount, x(n), x(n) + partial);
        if (s[0].rightCount < s[1].leftCount)
            lines(s[1].leftCount, x(1) - partial, x(1));
    }
    painter.PopChunkColors(1);
    return true;
}

// ---- Curves

bool CSlurChunk::Draw(CScorePainter& painter, const CChunkHitRect* item, uint32_t flags, int32_t) {
    if (!item || !GetSlur())
        return false;
    flags |= SymbolState::Slur;
    // A selected slur is marked by highlighting at full strength, not by the Selected flag of the
    // common scheme.
    if (IsSelected())
        flags |= SymbolState::Highlighted | SymbolState::FullStrength;
    const SCurve c = GetCurve(item->GetX1(), item->GetX2(), item->GetStaffSize(), true);
    // The painter wants the four curve points flattened to x, y pairs in order; the record's edges
    // clip the curve to this piece.
    const std::array<int32_t, 8> points{c.x0, c.y0, c.x1, c.y1, c.x2, c.y2, c.x3, c.y3};
    painter.PushChunkColors(flags, GetVoice(), 0);
    painter.DrawSlurCurve(points, item->GetX1(), item->GetX2());
    painter.PopChunkColors(1);
    return true;
}

namespace {

// The first hit record of a piece, or null.
CChunkHitRect* FirstRecord(const CChunk* piece) {
    // The emptiness test has to come before front(), which is undefined on an empty list.
    if (!piece || piece->GetHitRects().empty() || !piece->GetHitRectPool())
        return nullptr;
    return piece->GetHitRectPool()->GetRecord(piece->GetHitRects().front());
}

// The lengths of a tie's other pieces on the staff line, before and after each piece there, kept in the
// pieces' records.
void ComputeTieLineLengths(const CTieChunkData& tie, const CStaffLine* line) {
    std::vector<CScoreObject*> pieces;
    tie.GetPieces(pieces);
    std::vector<CChunkHitRect*> records;
    // The lengths add up in the order of this list, so it has to follow the tie from start to end.
    // Pieces on other staff lines or without a record are left out, so a tie broken over two lines
    // is measured separately on each.
    for (CScoreObject* object : pieces) {
        CChunkHitRect* record = FirstRecord(static_cast<const CLongChunk*>(object));
        if (record && record->GetStaffLine() == line)
            records.push_back(record);
    }
    // SetExtras takes both lengths at once, so the forward pass keeps its sums here until the
    // backward pass knows the rest. Widths 100, 200 and 50 give 0, 100 and 300 before, and 250, 50
    // and 0 after. A piece's own width is added after its value is stored, so it is not counted in
    // either.
    std::vector<int64_t> before(records.size(), 0);
    int64_t sum = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        before[i] = sum;
        sum += int64_t(records[i]->GetX2()) - records[i]->GetX1();
    }
    sum = 0;
    for (size_t i = records.size(); i-- > 0;) {
        records[i]->SetExtras(ClampToInt32(before[i]), ClampToInt32(sum));
        sum += int64_t(records[i]->GetX2()) - records[i]->GetX1();
    }
}

} // namespace

bool CTieChunk::Draw(CScorePainter& painter, const CChunkHitRect* item, uint32_t flags, int32_t) {
    const auto* tie = static_cast<const CTieChunkData*>(GetData());
    const CStaffLine* line = item ? item->GetStaffLine() : nullptr;
    const CMeasure* measure = GetMeasure();
    if (!item || !tie || !tie->IsComplete() || !measure)
        return false;
    // BuildHitRects sets -1 to mark lengths not worked out yet. The first piece drawn fills in the
    // records of all the tie's pieces on this line, so the others normally find theirs ready.
    if (item->GetExtra1() == -1)
        ComputeTieLineLengths(*tie, line);
    const int32_t s = item->GetStaffSize();
    // A record that still holds -1 counts as having no other pieces beside it.
    int64_t b = item->GetExtra1() < 0 ? 0 : item->GetExtra1();
    const int64_t c = item->GetExtra2() < 0 ? 0 : item->GetExtra2();
    bool startGap = true;
    bool endGap = true;
    // With spacing 800 and leading width 1000, b becomes 400 - 1000 = -600, and the curve starts
    // at 0 + 600 = 600. The negative length also shortens the total below.
    if (b == 0 && item->GetX1() == 0) {
        // The piece opens the line and goes on from the previous one.
        b = int64_t(measure->GetParam(CMeasure::ParamLineSpacing)) / 2 - measure->GetLeadingWidth();
        startGap = false;
    }
    // No later piece on this line: when the right edge meets the summed width of the line's
    // measures, the tie runs up to the line's end and there is no head to keep clear of.
    if (c == 0 && line) {
        int64_t lineWidth = 0;
        for (const CMeasure* lineMeasure : line->GetMeasures())
            lineWidth += lineMeasure ? lineMeasure->GetWidth() : 0;
        endGap = item->GetX2() != lineWidth;
    }
    const auto gap = [s](double fraction) {
        return int64_t(std::clamp(std::trunc(s * fraction), -1e9, 1e9));
    };
    const int64_t total = int64_t(item->GetX2()) - item->GetX1() + b + c;
    const int64_t d = total / 3;
    // The height follows the length drawn on this line, not the stored length of the whole tie, so
    // a short remainder after a line break gets a flatter curve.
    const int32_t e = tie->CurveHeight(s, ClampToInt32(total));
    const std::array<int32_t, CTieChunkData::kPointCount>& points = tie->GetPoints();
    const int64_t x0 = item->GetX1() - b + (startGap ? gap(tie->GetStartGap()) : 0);
    const int64_t x3 = item->GetX2() + c - (endGap ? gap(tie->GetEndGap()) : 0);
    int64_t x1 = x0 + d;
    int64_t x2 = x3 - d;
    // The third was taken before the gaps, so on a short tie the inner points can cross. With x0
    // 100, x3 200 and d 60 they would be 160 and 140, and both move to the middle, 150.
    if (x1 > x2)
        x1 = x2 = (x1 + x2) / 2;
    const int64_t y0 = points[1];
    const int64_t y3 = points[7];
    // The inner points take the height relative to their own end, and its sign puts the curve
    // above or below the heads.
    const std::array<int32_t, 8> curve{ClampToInt32(x0),     ClampToInt32(y0), ClampToInt32(x1),
                                       ClampToInt32(y0 + e), ClampToInt32(x2), ClampToInt32(y3 + e),
                                       ClampToInt32(x3),     ClampToInt32(y3)};
    painter.PushChunkColors(flags, GetVoice(), 0);
    painter.DrawSlurCurve(curve, item->GetX1(), item->GetX2());
    painter.PopChunkColors(1);
    return true;
}

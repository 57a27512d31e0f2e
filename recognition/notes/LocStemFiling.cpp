// Filing a finished stem as a chord of the page result, and the zones its stem and heads cover in the
// used-area mask.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "recognition/engine/LocExc.h"
#include "recognition/engine/LocStaveParams.h"
#include "recognition/engine/PageBitmap.h"
#include "recognition/engine/PixelRect.h"
#include "recognition/engine/RecogPageResult.h"
#include "recognition/engine/Stave.h"
#include "recognition/notes/LocStem.h"
#include "recognition/symbols/LocUsedArea.h"
#include "score/model/StemArticulations.h"
#include "score/model/StemChunk.h"

namespace {

// Note-value codes of a chord: a head group without a stem, a stem with outline heads, and a stem with
// solid heads and no beam or flag (each beam or flag adds one).
constexpr int kStemlessValue = 2;
constexpr int kOutlineValue = 3;
constexpr int kQuarterValue = 4;
// The staff position code of the middle of a stave, and the bottom line of a stave of n lines is this
// minus n; the top line is kTopLineBase + n.
constexpr int kMiddlePosition = 132;
constexpr int kBottomLineBase = 133;
constexpr int kTopLineBase = 132;
// Above the stave the count starts at n + kAboveBase, below at kBelowBase - n.
constexpr int kAboveBase = 130;
constexpr int kBelowBase = 132;
// The lines read at a column.
constexpr int kLinesAsked = 5;
// The farthest a filed head may lie from its stave's middle, in staff positions: eight ledger lines beyond
// a five-line stave. A head beyond it was placed against the wrong stave (a stem between two staves that
// kept the far one's head) and is a note no score can hold.
constexpr int kMaxPositionFromMiddle = 20;
// Mask zones: a stem is widened by its width, at least this many pixels, on each side.
constexpr int kMinStemWiden = 2;
// Mask zones grow by a quarter: of a spacing (stems, and the line snap of heads) or of the head's height.
constexpr int kQuarter = 4;
// Placements of a mark in the chord's articulation bytes and of its fermata: above and below the chord.
constexpr uint8_t kAbove = 255;
constexpr uint8_t kBelow = 1;
constexpr int kFermataAbove = -1;
constexpr int kFermataBelow = 1;
// Mark bits of the fermata above and below the chord.
constexpr uint32_t kFermataAboveBit = 0x4;
constexpr uint32_t kFermataBelowBit = 0x8;

// One pair of mark bits and the articulation byte they set: the first bit's value, then the second's (so
// the second stands when both are set).
struct TMarkByte {
    uint32_t firstBit;
    uint32_t secondBit;
    int field;
    uint8_t firstValue;
    uint8_t secondValue;
};
constexpr std::array<TMarkByte, 7> kMarkBytes = {{
    {0x1, 0x2, CStemArticulations::Bow, 254, 255},
    {0x10, 0x20, CStemArticulations::Accent, kAbove, kBelow},
    {0x40, 0x80, CStemArticulations::SoftAccent, kAbove, kBelow},
    {0x100, 0x200, CStemArticulations::Tenuto, kAbove, kBelow},
    {0x400, 0x800, CStemArticulations::Staccato, kAbove, kBelow},
    {0x1000, 0x2000, CStemArticulations::Mordent, kAbove, kBelow},
    {0x4000, 0x8000, CStemArticulations::InvertedMordent, kAbove, kBelow},
}};

// The page result's form of a rectangle: right and bottom are its last column and row.
TPixelRect ResultRect(const TShortRect& rect) {
    return TPixelRect{rect.left, rect.top, rect.right - 1, rect.bottom - 1};
}

// The middle row of the rows rect holds.
int MiddleRow(const TShortRect& rect) {
    return (rect.top + rect.bottom - 1) / 2;
}

TStaveLines LinesAt(const TStave& stave, int x) {
    TStaveLines lines;
    lines.lineCount = kLinesAsked;
    lines.x = x;
    InterpolateStaveLines(lines, stave);
    return lines;
}

int LineCount(const TStaveLines& lines) {
    return std::clamp<int>(lines.lineCount, 0, TStaveLines::kMaxLines);
}

} // namespace

CStemChunk* CLocStem::FileChord(CRecogPageResult& result, int cursor, const CLocStaveParams& /*params*/,
                                int staveOffset, int /*groupIndex*/, int /*bottomEnd*/, int end,
                                CBeamChunkData* groupBeam) {
    // A stem that lost its heads is no chord: filing it would put a chord without notes into the score.
    if (noteCount < 1)
        return nullptr;
    const auto fileable = [](const CLocNote& note) {
        return std::abs(note.position - kMiddlePosition) <= kMaxPositionFromMiddle;
    };
    bool anyFileable = false;
    for (int i = 0; i < std::clamp(noteCount, 0, kNoteSlots); ++i)
        anyFileable = anyFileable || fileable(notes[size_t(i)]);
    if (!anyFileable)
        return nullptr;
    const TLocEndBeams& beams = endBeams[end != 0 ? 1 : 0];
    int noteValue = kStemlessValue;
    if (stemless == 0 && solid == 0) {
        noteValue = kOutlineValue;
    } else if (stemless == 0) {
        const bool hasLevels = beams.leftCount != 0 || beams.rightCount != 0;
        noteValue = kQuarterValue + (hasLevels ? std::max(beams.leftCount, beams.rightCount) : flags);
    }

    OrderNotes();
    const int heads = std::clamp(noteCount, 0, kNoteSlots);
    int x = stemBox.left - 1;
    for (int i = 0; i < heads; ++i)
        x = std::min<int>(x, notes[size_t(i)].headBox.left);
    const bool up = down == 0;
    CStemChunk* chord = result.InsertStem(cursor, x, noteValue, dots, up, groupBeam);
    if (chord == nullptr)
        return nullptr;

    // Partial beams point to the side with fewer levels.
    if (beams.rightCount < beams.leftCount)
        chord->SetParam(CStemChunk::ParamHalfBeamSide, 0);
    else if (beams.leftCount < beams.rightCount)
        chord->SetParam(CStemChunk::ParamHalfBeamSide, 1);

    CStemArticulations articulations;
    for (const TMarkByte& mark : kMarkBytes) {
        if ((marks & mark.firstBit) != 0)
            articulations.Set(mark.field, mark.firstValue);
        if ((marks & mark.secondBit) != 0)
            articulations.Set(mark.field, mark.secondValue);
    }
    chord->SetArticulations(articulations);
    if ((marks & kFermataAboveBit) != 0)
        chord->SetFermata(kFermataAbove);
    if ((marks & kFermataBelowBit) != 0)
        chord->SetFermata(kFermataBelow);

    // The stem line runs from the stem's tip to the centre of the head nearest it.
    TShortRect line = stemBox;
    for (int i = 0; const CLocNote* note = GetOrderedNote(i); ++i) {
        if (!fileable(*note))
            continue;
        TShortRect head = note->headBox;
        head.left = std::min(stemBox.left, head.left);
        head.right = std::max(stemBox.right, head.right);
        const int offset = staveOffset != 0 ? staveOffset : note->staveOffset;
        result.InsertNoteHead(cursor, note->position, std::max(note->accidental, 0), offset,
                              ResultRect(head));
        const int centre = MiddleRow(note->headBox);
        if (up)
            line.bottom = ClampToShort(std::min<int>(line.bottom, centre + 1));
        else
            line.top = ClampToShort(std::max<int>(line.top, centre));
    }
    result.SetStemLength(cursor, chord, up, ResultRect(line));
    filed = 1;
    return chord;
}

void CLocStem::MarkUsedAreas(CLocUsedArea& usedArea, int accidentalsOnly, const CLocStaveParams& params) {
    const auto paint = [&usedArea](const TShortRect& rect) {
        usedArea.AddRect(TPixelRect{rect.left, rect.top, rect.right, rect.bottom});
    };
    if (accidentalsOnly == 0) {
        paint(StemMaskBox(stemBox, params));
        if (flags > 0)
            paint(flagBox);
    }
    const int heads = std::clamp(noteCount, 0, kNoteSlots);
    for (int i = 0; i < heads; ++i) {
        const CLocNote& note = notes[size_t(i)];
        const bool hasAccidental = note.accidental > 0;
        if (accidentalsOnly == 0) {
            paint(HeadMaskBox(note.headBox, params));
            if (hasAccidental)
                paint(note.accidentalBox);
        } else if (hasAccidental && note.accidentalValue != 0) {
            paint(note.accidentalBox);
        }
    }
}

void CLocStem::PaintOutsideStave(CLocUsedArea& usedArea, const CLocStaveParams& params) const {
    if (!params.GetStave() || !params.GetPage())
        return;
    for (const TShortRect& zone : MaskZones(params))
        for (const TShortRect& part : OutsideStaveParts(zone, params))
            usedArea.AddRect(TPixelRect{part.left, part.top, part.right, part.bottom});
    if (noteCount > kNoteSlots)
        throw CLocExc_BadNumNote(kNoteSlots);
}

TShortRect CLocStem::StemMaskBox(const TShortRect& box, const CLocStaveParams& params) {
    const TStave* stave = params.GetStave();
    const int quarter = stave ? stave->spacing / kQuarter : 0;
    const int widen = std::max(box.Width(), kMinStemWiden);
    TShortRect zone;
    zone.Set(box.left - widen, box.top - quarter, box.right + widen, box.bottom + quarter);
    return zone;
}

TShortRect CLocStem::HeadMaskBox(const TShortRect& box, const CLocStaveParams& params) {
    const int grow = box.Height() / kQuarter;
    TShortRect zone;
    zone.Set(box.left, box.top - grow, box.right, box.bottom + grow);
    const TStave* stave = params.GetStave();
    if (!stave)
        return zone;
    const int quarter = stave->spacing / kQuarter;
    const TStaveLines lines = LinesAt(*stave, (zone.left + zone.right) / 2);
    const int count = LineCount(lines);
    // An edge that ends just short of a stave line (by at least 1, less than a quarter spacing) moves onto
    // it, so that the zone does not leave a sliver of the head along the line.
    for (int k = 0; k < count; ++k) {
        const int gap = zone.bottom - lines.y[size_t(k)];
        if (gap >= 1 && gap < quarter) {
            zone.bottom = ClampToShort(lines.y[size_t(k)]);
            break;
        }
    }
    for (int k = 0; k < count; ++k) {
        const int gap = lines.y[size_t(k)] - zone.top;
        if (gap >= 1 && gap < quarter) {
            zone.top = ClampToShort(lines.y[size_t(k)]);
            break;
        }
    }
    return zone;
}

int CLocStem::GetStaffPosition(const CLocStaveParams& params, const TShortRect& box) {
    const TStave* stave = params.GetStave();
    if (!stave)
        return kMiddlePosition;
    return PositionFromY(params, LinesAt(*stave, (box.left + box.right) / 2), MiddleRow(box));
}

int CLocStem::PositionFromY(const CLocStaveParams& params, const TStaveLines& lines, int y) {
    const TStave* stave = params.GetStave();
    const int n = LineCount(lines);
    if (!stave || stave->spacing < 1 || n < 1)
        return kMiddlePosition;
    const double half = stave->spacing * 0.5;
    const int top = lines.y[0];
    const int bottom = lines.y[size_t(n - 1)];
    if (y < top - half)
        return n + kAboveBase + int((top + half - y) / half);
    if (y > bottom + half)
        return kBelowBase - n - int((y - bottom - half / 2) / half);
    // Walking up from the bottom line: the space below a line, the line, or on to the space above it.
    for (int k = n - 1; k >= 0; --k) {
        const double line = lines.y[size_t(k)];
        const int code = kBottomLineBase - n + 2 * (n - 1 - k);
        const double toLine = std::abs(y - line);
        if (std::abs(y - (line + half)) < toLine)
            return code - 1;
        if (toLine < std::abs(y - (line - half)))
            return code;
    }
    return kTopLineBase + n;
}

std::vector<TShortRect> CLocStem::MaskZones(const CLocStaveParams& params) const {
    std::vector<TShortRect> zones{StemMaskBox(stemBox, params)};
    const int heads = std::clamp(noteCount, 0, kNoteSlots);
    for (int i = 0; i < heads; ++i)
        zones.push_back(HeadMaskBox(notes[size_t(i)].headBox, params));
    return zones;
}

std::vector<TShortRect> CLocStem::OutsideStaveParts(const TShortRect& zone, const CLocStaveParams& params) {
    const TStave* stave = params.GetStave();
    const TPageBitmap* page = params.GetPage();
    std::vector<TShortRect> parts;
    if (!stave || !page)
        return parts;
    const TStaveLines lines = LinesAt(*stave, (zone.left + zone.right) / 2);
    const int last = std::clamp<int>(lines.lineCount, 1, TStaveLines::kMaxLines) - 1;
    const int topLine = lines.y[0], lastLine = lines.y[size_t(last)];
    if (zone.top < topLine)
        parts.push_back(TShortRect{zone.left, zone.top, zone.right, ClampToShort(topLine)});
    if (zone.bottom > lastLine)
        parts.push_back(TShortRect{zone.left, ClampToShort(lastLine), zone.right, zone.bottom});
    for (TShortRect& part : parts) {
        part.left = std::max<int16_t>(part.left, 0);
        part.top = std::max<int16_t>(part.top, 0);
        part.right = ClampToShort(std::min<int>(part.right, page->width));
        part.bottom = ClampToShort(std::min<int>(part.bottom, page->height));
    }
    std::erase_if(parts, [](const TShortRect& part) { return part.IsEmpty(); });
    return parts;
}

// The page-result operations that put a recognised hairpin into the score: its ends anchored to the chords
// they belong to, and the two pieces of a hairpin broken over a line end joined into one.
#include <cstdint>
#include <vector>

#include "recognition/engine/RecogPageResult.h"
#include "score/model/VerticalEventChunk.h"
#include "score/spanning/HairpinChunkData.h"
#include "score/spanning/LongChunkData.h"
#include "score/structure/Measure.h"
#include "score/structure/System.h"

namespace {
// A positioned or spanning symbol's height carries the own-staff anchor bit.
constexpr int32_t kAnchorBit = 0x8000000;
// Hairpin types: a crescendo opens, a decrescendo closes.
constexpr int32_t kHairpinCrescendo = 1;
constexpr int32_t kHairpinDecrescendo = 2;

int32_t HairpinType(bool crescendo) {
    return crescendo ? kHairpinCrescendo : kHairpinDecrescendo;
}

// The positions of the vertical events of a measure.
std::vector<int32_t> EventPositionsOf(const CMeasure* measure) {
    std::vector<CMeasureChunk*> verticals;
    measure->CollectVerticals(verticals);
    std::vector<int32_t> positions;
    for (const CMeasureChunk* chunk : verticals)
        if (dynamic_cast<const CVerticalEventChunk*>(chunk))
            positions.push_back(chunk->GetPosition());
    return positions;
}
} // namespace

CRecogPageResult::SChordEnd CRecogPageResult::ChordEndAt(int c, int x, bool closing) const {
    SChordEnd end;
    int32_t offset = 0;
    end.measure = MeasureAtPixel(c, x, offset);
    if (!end.measure)
        return end;
    end.position = PositionFraction(end.measure, offset);
    // An end belongs to the chord it stands at: a hairpin starts at its chord's left edge, and an engraved
    // start may reach a little past it, so the start is the first chord at or after x less half a line
    // spacing. A chord's position is its head's left edge; a hairpin closes under the head of the chord
    // that ends it, as far as an up stem at the head's right, so a closing end reaches back a head width
    // (taken as a line spacing) further. The marker goes just before that chord, which gives the end the
    // chord's onset. An end after every chord of its measure stays where it is.
    const TRecogStave* stave = GetCursorStave(c);
    const int slack = stave ? stave->spacing / 2 + (closing ? stave->spacing : 0) : 0;
    const int32_t reach = PositionFraction(end.measure, offset - PixelsToUnits(slack));
    int32_t chord = -1;
    for (const int32_t p : EventPositionsOf(end.measure))
        if (p >= reach && (chord < 0 || p < chord))
            chord = p;
    if (chord >= 0)
        end.position = chord > 0 ? chord - 1 : 0;
    return end;
}

CRecogPageResult::SChordEnd CRecogPageResult::ShiftEndAt(int c, int x) const {
    SChordEnd end;
    int32_t offset = 0;
    end.measure = MeasureAtPixel(c, x, offset);
    if (!end.measure)
        return end;
    end.position = PositionFraction(end.measure, offset);
    // An octave line shifts every chord it stands over, the last one whole: its end hook may stop short of
    // that chord's head by as much as a head and a half (taken as a line spacing and a half), so the last
    // chord shifted is the last one at or before x plus that reach. The shift ends where that chord ends:
    // just before the next chord, or at the measure's end after the last chord of the measure. A line that
    // stops before every chord of its measure keeps its own position.
    const TRecogStave* stave = GetCursorStave(c);
    const int reachPixels = stave ? stave->spacing + stave->spacing / 2 : 0;
    const int32_t reach = PositionFraction(end.measure, offset + PixelsToUnits(reachPixels));
    const std::vector<int32_t> positions = EventPositionsOf(end.measure);
    int32_t last = -1;
    for (const int32_t p : positions)
        if (p <= reach && p > last)
            last = p;
    if (last < 0)
        return end;
    int32_t next = kFractionScale;
    for (const int32_t p : positions)
        if (p > last && p < next)
            next = p;
    end.position = next < kFractionScale ? next - 1 : kFractionScale;
    return end;
}

bool CRecogPageResult::IsBeforeFirstEventOfLine(int c, int x) const {
    int32_t offset = 0;
    const CMeasure* measure = MeasureAtPixel(c, x, offset);
    if (!measure || !IsLineStart(measure->GetSystem()))
        return false;
    const int32_t position = PositionFraction(measure, offset);
    for (const int32_t p : EventPositionsOf(measure))
        if (p <= position)
            return false;
    return true;
}

bool CRecogPageResult::IsAfterLastEventOfLine(int c, int x) const {
    int32_t offset = 0;
    const CMeasure* measure = MeasureAtPixel(c, x, offset);
    if (!measure || !IsLineEnd(measure->GetSystem()))
        return false;
    const int32_t position = PositionFraction(measure, offset);
    for (const int32_t p : EventPositionsOf(measure))
        if (p >= position)
            return false;
    return true;
}

bool CRecogPageResult::IsSameStaveOfNextSystem(int earlier, int later) const {
    const TRecogStave* first = GetStaveByNumber(earlier);
    const TRecogStave* second = GetStaveByNumber(later);
    if (!first || !second || !first->owner || !second->owner || !m_systems)
        return false;
    const auto indexIn = [](const TRecogSystem& system, const TRecogStave* stave) {
        for (size_t i = 0; i < system.staves.size(); ++i)
            if (system.staves[i].get() == stave)
                return int(i);
        return -1;
    };
    for (size_t s = 0; s + 1 < m_systems->size(); ++s)
        if ((*m_systems)[s].get() == first->owner)
            return (*m_systems)[s + 1].get() == second->owner &&
                   indexIn(*first->owner, first) == indexIn(*second->owner, second);
    return false;
}

CHairpinChunkData* CRecogPageResult::InsertHairpin(int c, const TPixelRect& box, int startX, bool crescendo) {
    return dynamic_cast<CHairpinChunkData*>(MakeMarkedSpan(c, ChordEndAt(c, startX),
                                                           ChordEndAt(c, box.right, true), box,
                                                           CHairpinChunkData::kTag, HairpinType(crescendo)));
}

CHairpinChunkData* CRecogPageResult::InsertJoinedHairpin(int c, int firstStave, const TPixelRect& firstBox,
                                                         int startX, int secondStave,
                                                         const TPixelRect& secondBox, bool crescendo) {
    if (!SelectStaveByNumber(c, secondStave))
        return nullptr;
    const SChordEnd end = ChordEndAt(c, secondBox.right, true);
    if (!SelectStaveByNumber(c, firstStave))
        return nullptr;
    return dynamic_cast<CHairpinChunkData*>(MakeMarkedSpan(c, ChordEndAt(c, startX), end, firstBox,
                                                           CHairpinChunkData::kTag, HairpinType(crescendo)));
}

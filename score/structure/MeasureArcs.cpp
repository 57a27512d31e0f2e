// Finding the note heads under the ends of a slur or tie that recognition read from a page image.

#include <cstdint>
#include <vector>

#include "score/model/MeasureChunk.h"
#include "score/model/NoteChunk.h"
#include "score/model/RecogArc.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/structure/Measure.h"

namespace {

constexpr uint32_t kTagVertical = MakeTag("vert");

// The arc's end point on the asked side.
void EndPoint(const tagRecogArc& arc, bool atStart, int32_t& x, int32_t& y) {
    x = atStart ? arc.x0 : arc.x1;
    y = atStart ? arc.y0 : arc.y1;
}

// Whether the head lies near the arc's end point, with its weighted squared distance. Coordinates of
// another page, or of a head that was never recognised, mean nothing here.
bool ArcEndDistance(const CNoteChunk& head, const tagRecogArc& arc, bool atStart, int64_t& distance) {
    const tagRecogRect& rect = head.GetRecogRect();
    if (!rect.IsRecognised() || (arc.page != -1 && rect.page != arc.page))
        return false;
    int32_t x = 0, y = 0;
    EndPoint(arc, atStart, x, y);
    return head.MatchArcEnd(x, y, arc.GetDirection(), !atStart, distance);
}

// Steps 1 and 2 of the search in one measure: every vertical event in list order offers its best head over
// its chords; a later offer wins only with a smaller distance.
CNoteChunk* NearestInMeasure(const CMeasure& measure, const tagRecogArc& arc, bool atStart, int64_t& best,
                             CNoteChunk* found) {
    for (int i = 0; i < measure.GetChunkCount(); ++i) {
        CMeasureChunk* chunk = measure.GetChunk(i);
        if (!chunk || chunk->GetTag() != kTagVertical)
            continue;
        const auto* event = dynamic_cast<const CVerticalEventChunk*>(chunk);
        if (!event)
            continue;
        for (int32_t slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot) {
            const auto* chord = dynamic_cast<const CStemChunk*>(event->GetVoiceChunk(slot));
            if (!chord)
                continue;
            for (int n = 0; n < chord->GetNoteCount(); ++n) {
                CNoteChunk* head = chord->GetNoteAt(n);
                int64_t distance = 0;
                if (head && ArcEndDistance(*head, arc, atStart, distance) && distance < best) {
                    best = distance;
                    found = head;
                }
            }
        }
    }
    return found;
}

CNoteChunk* FindWithoutRivals(const CMeasure& measure, const tagRecogArc& arc, bool atStart,
                              bool withNeighbours, int64_t& distance) {
    int64_t best = CMeasure::kNoArcEndDistance;
    CNoteChunk* found = nullptr;
    if (withNeighbours) {
        // The next measure first, so that on equal distances it wins over the previous one, and both over
        // this measure's own heads.
        if (const CMeasure* next = measure.GetNext())
            found = NearestInMeasure(*next, arc, atStart, best, found);
        if (const CMeasure* prev = measure.GetPrev())
            found = NearestInMeasure(*prev, arc, atStart, best, found);
    }
    found = NearestInMeasure(measure, arc, atStart, best, found);
    distance = best;
    return found;
}

} // namespace

CNoteChunk* CMeasure::FindArcEndNote(const tagRecogArc& arc, bool atStart, bool withNeighbours,
                                     int64_t& distance, const std::vector<tagRecogArc>* rivals) const {
    CNoteChunk* found = FindWithoutRivals(*this, arc, atStart, withNeighbours, distance);
    if (!found || !rivals)
        return found;

    // Two arcs claiming one head, such as two ties leaving a two-note chord, take two different heads of
    // its chord; with no rival or with several the answer stands.
    const tagRecogArc* rival = nullptr;
    int claims = 0;
    for (const tagRecogArc& other : *rivals) {
        int64_t otherDistance = 0;
        if (FindWithoutRivals(*this, other, atStart, true, otherDistance) == found) {
            rival = &other;
            ++claims;
        }
    }
    const auto* chord = dynamic_cast<const CStemChunk*>(found->GetStem());
    if (claims != 1 || !chord)
        return found;

    // Each head's distance to this arc and to the rival; a head that does not qualify for one of them
    // takes no part in a pair for that arc.
    const int count = chord->GetNoteCount();
    std::vector<int64_t> own(size_t(count), -1), theirs(size_t(count), -1);
    for (int n = 0; n < count; ++n) {
        const CNoteChunk* head = chord->GetNoteAt(n);
        int64_t d = 0;
        if (head && ArcEndDistance(*head, arc, atStart, d))
            own[size_t(n)] = d;
        if (head && ArcEndDistance(*head, *rival, atStart, d))
            theirs[size_t(n)] = d;
    }
    int64_t bestSum = -1;
    int bestOwn = -1;
    auto tryPair = [&](int mine, int other) {
        if (own[size_t(mine)] < 0 || theirs[size_t(other)] < 0)
            return;
        const int64_t sum = own[size_t(mine)] + theirs[size_t(other)];
        if (bestSum < 0 || sum < bestSum) {
            bestSum = sum;
            bestOwn = mine;
        }
    };
    for (int first = 0; first < count; ++first) {
        for (int second = first + 1; second < count; ++second) {
            tryPair(first, second);
            tryPair(second, first);
        }
    }
    if (bestOwn < 0)
        return found;
    distance = own[size_t(bestOwn)];
    return chord->GetNoteAt(bestOwn);
}

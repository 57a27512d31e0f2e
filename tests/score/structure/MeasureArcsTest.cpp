// The note heads under the ends of a recognised slur or tie.
#include <initializer_list>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "GridTestDocument.h"
#include "score/model/NoteChunk.h"
#include "score/model/RecogArc.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"

namespace {

// A chord in voice 0 of a new event at the position, with one head per centre y (lowest head first, 20 x 20
// pixels around (x, y) on page 0). Answers the heads, lowest first.
std::vector<CNoteChunk*> AddChord(CMeasure& measure, int32_t id, int32_t position, int32_t x,
                                  std::initializer_list<int32_t> ys) {
    auto event = std::make_unique<CVerticalEventChunk>(id);
    event->SetMeasurePosition(position);
    auto* chord = new CStemChunk(id * 10);
    std::vector<CNoteChunk*> heads;
    int32_t step = 0;
    for (int32_t y : ys) {
        auto* head = new CNoteChunk(id * 10 + 1 + step, 0x88000 + step);
        tagRecogRect rect;
        rect.Set(0, x - 10, y - 10, x + 10, y + 10);
        head->SetRecogRect(rect);
        EXPECT_TRUE(chord->AddNote(head));
        heads.push_back(head);
        step += 2;
    }
    int32_t voice = 0;
    chord->SetVoiceIndex(0);
    EXPECT_TRUE(event->TakeVoiceChunk(chord, voice));
    measure.AddChunk(event.release());
    return heads;
}

tagRecogArc Arc(int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool sagging, int32_t page = 0) {
    tagRecogArc arc;
    arc.page = page;
    arc.x0 = x0;
    arc.y0 = y0;
    arc.x1 = x1;
    arc.y1 = y1;
    arc.sagging = sagging;
    return arc;
}

} // namespace

TEST(FindArcEndNote, TakesTheNearestQualifyingHead) {
    // Three columns of one staff: heads at x 600 (column 0), a two-note chord at x 1000 (column 1, heads at y
    // 360 and 340) and one head at x 1400 (column 2).
    CGridTestDocument document;
    document.AddPart(1, 1, 3);
    CMeasure& before = *document.Measure(0, 0);
    CMeasure& middle = *document.Measure(1, 0);
    CMeasure& after = *document.Measure(2, 0);
    const std::vector<CNoteChunk*> left = AddChord(before, 10, 0x4000, 600, {340});
    const std::vector<CNoteChunk*> chord = AddChord(middle, 20, 0x4000, 1000, {360, 340});
    const std::vector<CNoteChunk*> right = AddChord(after, 30, 0x4000, 1400, {340});

    struct Case {
        const char* name;
        tagRecogArc arc;
        bool atStart, withNeighbours;
        const CNoteChunk* expected;
        int64_t distance;
    };
    const Case cases[] = {
        // 12 right of the chord and 8 above the lower head's centre: 144 + 64; the upper head lies on the
        // sagging arc's outer side, so its 12 rows count double: 144 + 576.
        {"nearest head of a chord", Arc(1012, 352, 1188, 352, true), true, false, chord[0], 208},
        // The same point under an arch: now the lower head's 8 rows count double (144 + 256), the upper
        // head's 12 rows single (144 + 144).
        {"the arch's outer side counts double", Arc(1012, 352, 1188, 352, false), true, false, chord[1], 288},
        {"the right end", Arc(1012, 352, 1388, 340, false), false, true, right[0], 144},
        {"right end without neighbours", Arc(1012, 352, 1388, 340, false), false, false, nullptr,
         CMeasure::kNoArcEndDistance},
        // An end more than three head widths right of a head is not that head's; a start more than three
        // widths left of one neither.
        {"end far right of the chord", Arc(900, 340, 1071, 340, false), false, false, nullptr,
         CMeasure::kNoArcEndDistance},
        {"start far left of the chord", Arc(929, 340, 1100, 340, false), true, false, nullptr,
         CMeasure::kNoArcEndDistance},
        {"start left of the chord within reach", Arc(930, 340, 1100, 340, false), true, false, chord[1],
         4900},
        {"heads of another page", Arc(1012, 352, 1188, 352, true, 1), true, true, nullptr,
         CMeasure::kNoArcEndDistance},
        {"the previous measure's head", Arc(612, 340, 900, 340, false), true, true, left[0], 144},
    };
    for (const Case& c : cases) {
        int64_t distance = 0;
        EXPECT_EQ(middle.FindArcEndNote(c.arc, c.atStart, c.withNeighbours, distance), c.expected) << c.name;
        EXPECT_EQ(distance, c.distance) << c.name;
    }
}

TEST(FindArcEndNote, NeighboursWinTiesInOrderNextPreviousOwn) {
    CGridTestDocument document;
    document.AddPart(1, 1, 3);
    // Three heads exactly 10 pixels from the point (1500, 340), one in each measure of the row.
    const CNoteChunk* previous = AddChord(*document.Measure(0, 0), 10, 0x4000, 1490, {340})[0];
    const CNoteChunk* own = AddChord(*document.Measure(1, 0), 20, 0x4000, 1510, {340})[0];
    const CNoteChunk* next = AddChord(*document.Measure(2, 0), 30, 0x4000, 1510, {340})[0];
    const tagRecogArc arc = Arc(1500, 340, 1600, 340, false);
    int64_t distance = 0;
    EXPECT_EQ(document.Measure(1, 0)->FindArcEndNote(arc, true, true, distance), next);
    EXPECT_EQ(distance, 100);
    EXPECT_EQ(document.Measure(1, 0)->FindArcEndNote(arc, true, false, distance), own);
    // Without a next measure the previous one's head wins over the measure's own.
    EXPECT_EQ(document.Measure(2, 0)->FindArcEndNote(arc, true, true, distance), own);
    EXPECT_EQ(document.Measure(0, 0)->FindArcEndNote(arc, true, false, distance), previous);
    EXPECT_EQ(document.Measure(2, 0)->FindArcEndNote(arc, true, false, distance), next);
}

TEST(FindArcEndNote, TwoArcsClaimingOneHeadShareOutTheChord) {
    CGridTestDocument document;
    document.AddPart(1, 1, 1);
    CMeasure& measure = *document.Measure(0, 0);
    const std::vector<CNoteChunk*> chord = AddChord(measure, 20, 0x4000, 1000, {360, 340});
    // Both starts lie nearest the upper head (244 and 180); the lower head is 369 and 433 away. Giving the
    // rival the upper head costs 369 + 180 < 244 + 433, so this arc takes the lower head.
    const tagRecogArc arc = Arc(1012, 345, 1188, 345, true);
    const tagRecogArc rival = Arc(1012, 343, 1188, 343, true);
    const tagRecogArc elsewhere = Arc(1600, 340, 1700, 340, true);
    int64_t distance = 0;
    EXPECT_EQ(measure.FindArcEndNote(arc, true, true, distance), chord[1]);
    EXPECT_EQ(distance, 244);

    const std::vector<tagRecogArc> one = {rival, elsewhere};
    EXPECT_EQ(measure.FindArcEndNote(arc, true, true, distance, &one), chord[0]);
    EXPECT_EQ(distance, 369);
    // The rival asks the same with this arc as its rival and keeps the upper head.
    const std::vector<tagRecogArc> mirror = {arc};
    EXPECT_EQ(measure.FindArcEndNote(rival, true, true, distance, &mirror), chord[1]);
    EXPECT_EQ(distance, 180);
    // Two rivals on the same head, or none, leave the nearest head.
    const std::vector<tagRecogArc> two = {rival, rival};
    EXPECT_EQ(measure.FindArcEndNote(arc, true, true, distance, &two), chord[1]);
    const std::vector<tagRecogArc> none = {elsewhere};
    EXPECT_EQ(measure.FindArcEndNote(arc, true, true, distance, &none), chord[1]);
    EXPECT_EQ(distance, 244);
}

// A chord on a staff line: its widths and flag reach, its hit areas and those of its heads and accidentals,
// and its stem-end handle with the drag.
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "score/layout/ChunkHitRect.h"
#include "score/layout/ChunkHitRectPool.h"
#include "score/layout/ChunkPlacement.h"
#include "score/layout/ChunkPlacementPool.h"
#include "score/model/NoteChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"

namespace {

constexpr int32_t Step(int32_t step) {
    return 0x88000 + step;
}

// One event (x 0: it stands in no measure) holding one chord in voice 0.
struct ChordOnLine : testing::Test {
    // The pools outlive the chunks, which give their records back as they go.
    CChunkHitRectPool pool;
    CChunkPlacementPool handles;
    CVerticalEventChunk event{1};
    CStemChunk* chord = nullptr;

    CStemChunk* Make(int noteValue, std::vector<std::pair<int32_t, uint8_t>> heads, bool stemDown) {
        auto owned = std::make_unique<CStemChunk>(2, noteValue, 0);
        chord = owned.get();
        if (stemDown)
            chord->SetStemLength(-CStemChunk::kDefaultStemLength);
        int32_t id = 10;
        for (const auto& [step, accidental] : heads) {
            CNoteChunk* head = chord->CreateNote(++id);
            head->SetAccidentalFlags(accidental);
            head->SetPosition(Step(step), true);
        }
        chord->UpdateNotes();
        int32_t voice = 0;
        EXPECT_TRUE(event.TakeVoiceChunk(owned.release(), voice));
        return chord;
    }
};

TEST_F(ChordOnLine, WidthsAndFlagReachFollowTheSidesAndTheNoteValue) {
    struct Case {
        int code;
        std::vector<std::pair<int32_t, uint8_t>> heads;
        bool down;
        int32_t columnWidth, accidentalWidth, flagTop, flagBottom;
    } cases[] = {
        // An unbeamed eighth, stem up, no seconds: one head column and the flag's.
        {CDurationChunk::kEighth, {{4, 0}}, false, 8, 0, Step(4) * 256 + 1792, Step(4) * 256 + 1792 - 1536},
        // The same stem down: head and flag share the column right of the stem; the flag rises from the end.
        {CDurationChunk::kEighth, {{4, 0}}, true, 4, 0, Step(4) * 256 - 1792 + 1536, Step(4) * 256 - 1792},
        // A thirty-second's flags reach one step further.
        {7, {{4, 0}}, false, 8, 0, Step(4) * 256 + 1792, Step(4) * 256 + 1792 - 256 - 1536},
        // A quarter with a second: heads on both sides, no flags; a flat is 3 quarters wide.
        {CDurationChunk::kQuarter, {{2, 0x20}, {3, 0}}, false, 8, 3, 0, 0},
        {CDurationChunk::kQuarter, {{2, 0}}, false, 4, 0, 0, 0},
    };
    for (const Case& c : cases) {
        event.RemoveVoiceChunk(event.GetVoiceChunk(0));
        Make(c.code, c.heads, c.down);
        SCOPED_TRACE(testing::Message() << c.code << (c.down ? " down" : " up"));
        EXPECT_EQ(chord->GetColumnWidth(), chord->GetColumnShift() + c.columnWidth);
        EXPECT_EQ(chord->GetFlagTop(), c.flagTop);
        EXPECT_EQ(chord->GetFlagBottom(), c.flagBottom);
        // The accidental's width less the column the time slice gave it.
        const int32_t column = chord->GetNoteAt(0)->GetAccidentalColumn();
        EXPECT_EQ(chord->GetAccidentalWidth(),
                  c.accidentalWidth ? std::max(0, c.accidentalWidth - column) : 0);
    }
}

TEST_F(ChordOnLine, HeadsAccidentalsAndArticulationsGetTheirOwnAreas) {
    // C and D a second apart with the stem up: C left of the stem, D right of it; a flat on C.
    Make(CDurationChunk::kQuarter, {{-2, 0x20}, {-1, 0}}, false);
    chord->SetFermata(-1);
    std::vector<int32_t> list;
    const int32_t parent = pool.Allocate();
    pool.GetRecord(parent)->Set(&event, 1000, 0x1000000, 1001, 0x20ffff00, 1000);
    const int32_t w = 600;
    const int32_t c = w * 9 / 8;
    chord->LayoutHorizontally(pool, parent, w, 1000, list);
    const int32_t stemX = 1000 + c; // heads stand left of the stem
    ASSERT_EQ(chord->GetStemX(w), c);

    CNoteChunk* low = chord->GetNoteAt(0);
    CNoteChunk* high = chord->GetNoteAt(1);
    ASSERT_EQ(low->GetHeadSide(), CNoteChunk::kSideLeft);
    ASSERT_EQ(high->GetHeadSide(), CNoteChunk::kSideRight);
    auto area = [&](const CChunk* chunk, int32_t flags) -> const CChunkHitRect* {
        for (int32_t index : list)
            if (pool.GetRecord(index)->GetChunk() == chunk && pool.GetRecord(index)->GetFlags() == flags)
                return pool.GetRecord(index);
        return nullptr;
    };
    struct Expected {
        const CChunk* chunk;
        int32_t flags, x1, y1, x2, y2;
    } expected[] = {
        // The heads, one step above and below, on their sides of the stem.
        {low, 0, stemX - c, (Step(-2) - 1) * 256, stemX, (Step(-2) + 1) * 256},
        {high, 0, stemX, (Step(-1) - 1) * 256, stemX + c, (Step(-1) + 1) * 256},
        // The flat's area ends where the time slice put the accidental, left of the event's x.
        {low, CNoteChunk::kAreaAccidental, 1000 + c * low->GetAccidentalColumn() / 4 - c,
         (Step(-2) - 3) * 256, 1000 + c * low->GetAccidentalColumn() / 4, (Step(-2) + 3) * 256},
        // The chord across both head columns from its lowest head to its stem end; the fermata above it.
        {chord, 0, stemX - c, Step(-2) * 256, stemX + c, Step(-1) * 256 + 1792},
        {chord, CStemChunk::kAreaAbove, stemX - c, Step(-1) * 256 + 1792 + 512, stemX + c,
         Step(-1) * 256 + 1792 + 1536},
    };
    ASSERT_EQ(list.size(), std::size(expected));
    for (const Expected& e : expected) {
        const CChunkHitRect* record = area(e.chunk, e.flags);
        ASSERT_NE(record, nullptr) << e.flags;
        EXPECT_EQ(record->GetX1(), e.x1) << e.flags;
        EXPECT_EQ(record->GetY1(), e.y1) << e.flags;
        EXPECT_EQ(record->GetX2(), e.x2) << e.flags;
        EXPECT_EQ(record->GetY2(), e.y2) << e.flags;
        EXPECT_EQ(record->GetAnchor(), stemX) << e.flags;
    }
    EXPECT_LT(low->GetAccidentalColumn(), 0);
    // The event's area grew over the chord's width but not over the fermata's height.
    EXPECT_EQ(pool.GetRecord(parent)->GetX2(), stemX + c);
    EXPECT_EQ(pool.GetRecord(parent)->GetY2(), 0x20ffff00);
    EXPECT_EQ(chord->GetFirstHitRect(), area(chord, 0));
}

TEST_F(ChordOnLine, TheStemEndHandleTurnsTheStemOnlyBeyondTheOuterHeads) {
    Make(CDurationChunk::kQuarter, {{2, 0}, {6, 0}}, false);
    std::vector<int32_t> list;
    chord->LayoutHorizontally(pool, -1, 600, 0, list);
    std::vector<int32_t> placed;
    chord->PlaceInStaffLine(handles, placed, chord->GetFirstHitRect());
    ASSERT_EQ(placed.size(), 1u);
    CChunkPlacement* handle = handles.GetRecord(placed[0]);
    EXPECT_EQ(handle->GetPoint(), CChunkPlacement::kPointStemEnd);
    EXPECT_EQ(handle->GetY(), Step(6) * 256 + 1792);
    EXPECT_EQ(handle->GetX(), chord->GetFirstHitRect()->GetAnchor());

    struct Case {
        int32_t to;
        int32_t length;
    } cases[] = {
        {Step(4) * 256, 1792},      // between the heads: unchanged
        {Step(9) * 256, 3 * 256},   // above the highest head: up to there
        {Step(-3) * 256, -5 * 256}, // below the lowest head: turned down
        {Step(6) * 256 + 100, 100}, // just above the top head
    };
    for (const Case& c : cases) {
        chord->HandleEditAction(handle, 0, c.to, nullptr);
        EXPECT_EQ(chord->GetStemLengthRaw(), c.length) << std::hex << c.to;
    }
    // A whole note has no stem to drag.
    event.RemoveVoiceChunk(chord);
    Make(CDurationChunk::kWhole, {{4, 0}}, false);
    placed.clear();
    list.clear();
    chord->LayoutHorizontally(pool, -1, 600, 0, list);
    chord->PlaceInStaffLine(handles, placed, chord->GetFirstHitRect());
    EXPECT_TRUE(placed.empty());
}

} // namespace

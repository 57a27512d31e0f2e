// Rests: vertical extent by note value, hit areas with the lone whole rest's shift and the fermata areas,
// palette commands, the handle and the record.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "score/layout/ChunkHitRect.h"
#include "score/layout/ChunkHitRectPool.h"
#include "score/layout/ChunkPlacement.h"
#include "score/layout/ChunkPlacementPool.h"
#include "score/model/RestChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"

namespace {

// The position word a new rest starts with. Vertical coordinates are position words times 256, so
// one step is 256 units.
constexpr int32_t kMiddleLine = 0x88004;
constexpr uint32_t kModeInsert = 0x10;
constexpr uint32_t kModeFilter = 0x40;

// Creates a chunk in the given voice and attaches it to the event. If the event refuses it, the
// chunk is freed and the result is null; otherwise the unique_ptr gives it up and the event side
// holds it, so callers must not delete the returned pointer.
template <class TChunk> TChunk* Put(CVerticalEventChunk& event, int32_t id, int32_t voice, int code) {
    auto chunk = std::make_unique<TChunk>(id, code, 0);
    chunk->SetVoiceIndex(voice);
    if (!chunk->AttachToVerticalEvent(&event))
        return nullptr;
    return chunk.release();
}

// The areas a rest lays out with a head width of 80 (a column of 90) and no parent.
std::vector<CChunkHitRect> LayOut(CRestChunk& rest, CChunkHitRectPool& pool) {
    // Returns copies of the records, so that two layouts made from the same pool can be compared
    // afterwards.
    std::vector<int32_t> indices;
    rest.LayoutHorizontally(pool, -1, 80, 0, indices);
    std::vector<CChunkHitRect> areas;
    for (int32_t index : indices)
        areas.push_back(*pool.GetRecord(index));
    return areas;
}

} // namespace

TEST(RestExtent, BoundsAndWidthsByNoteValue) {
    struct Case {
        int code;
        int32_t below, above, width;
    };
    // The bounds are steps from the middle line: code 4 reaches from 2 below to 3 above. Codes 0
    // and 12 have no row of their own and share 2, 2 and 2.
    for (const Case& c : {Case{1, 2, 2, 6}, Case{2, 0, 2, 8}, Case{3, 0, 2, 8}, Case{4, 2, 3, 4},
                          Case{5, 2, 2, 4}, Case{6, 3, 2, 4}, Case{7, 3, 4, 6}, Case{8, 3, 4, 6},
                          Case{9, 5, 4, 6}, Case{0, 2, 2, 2}, Case{12, 2, 2, 2}}) {
        CRestChunk rest(1, c.code, 0);
        EXPECT_EQ(rest.GetLowerBound(), (kMiddleLine - c.below) * 256) << c.code;
        EXPECT_EQ(rest.GetUpperBound(), (kMiddleLine + c.above) * 256) << c.code;
        EXPECT_EQ(rest.GetColumnWidth(), c.width) << c.code;
    }
    CRestChunk shifted(1, 4, 0);
    shifted.SetColumnShift(3);
    // The shift is added to the rest's own width: 4 + 3 = 7.
    EXPECT_EQ(shifted.GetColumnWidth(), 7);
    // A damaged position word never overflows the bounds.
    shifted.SetPosition(0x7fffffff);
    // Times 256 this position would exceed 32 bits, so the bound stops at the largest int32_t.
    EXPECT_EQ(shifted.GetUpperBound(), 0x7fffffff);
}

TEST(RestExtent, StaffOfThePositionWord) {
    CRestChunk rest(1, 4, 0);
    EXPECT_TRUE(rest.IsOnOwnStaff());
    rest.ShiftPitchWithUndo(nullptr, -3);
    EXPECT_EQ(rest.GetPositionWord(), kMiddleLine - 3);
    // The position words used here share the low half 0x8004. The upper half tells the staff: 0x20
    // is the upper one, 0x08 the rest's own and 0x01 the lower one.
    rest.SetPosition(0x208004);
    EXPECT_TRUE(rest.IsOnUpperStaff());
    rest.SetPosition(0x18004);
    EXPECT_TRUE(rest.IsOnLowerStaff());
    EXPECT_FALSE(rest.IsOnOwnStaff());
}

// Lays out the same whole rest twice, alone in its event and beside a chunk of another voice. The
// two areas have equal width, and the lone one lies one column of 90 to the left.
TEST(RestLayout, ALoneWholeRestStandsOneColumnFurtherLeft) {
    CChunkHitRectPool pool;
    CVerticalEventChunk alone(1), shared(2);
    CRestChunk* loneWhole = Put<CRestChunk>(alone, 10, 0, CDurationChunk::kWhole);
    CRestChunk* sharedWhole = Put<CRestChunk>(shared, 20, 0, CDurationChunk::kWhole);
    ASSERT_NE(Put<CStemChunk>(shared, 21, 1, CDurationChunk::kWhole), nullptr);
    const std::vector<CChunkHitRect> lone = LayOut(*loneWhole, pool);
    const std::vector<CChunkHitRect> beside = LayOut(*sharedWhole, pool);
    ASSERT_EQ(lone.size(), 1u);
    ASSERT_EQ(beside.size(), 1u);
    EXPECT_EQ(beside[0].GetX1() - lone[0].GetX1(), 90);
    EXPECT_EQ(beside[0].GetX2() - lone[0].GetX2(), 90);
    // A column of 90 stands for four width units and a whole rest has eight, which makes 180.
    EXPECT_EQ(beside[0].GetX2() - beside[0].GetX1(), 90 * 8 / 4);
    EXPECT_EQ(beside[0].GetY1(), sharedWhole->GetLowerBound());
    EXPECT_EQ(beside[0].GetY2(), sharedWhole->GetUpperBound());
    EXPECT_EQ(beside[0].GetChunk(), sharedWhole);

    // A lone half rest is not moved.
    CVerticalEventChunk half(3);
    CRestChunk* loneHalf = Put<CRestChunk>(half, 30, 0, CDurationChunk::kHalf);
    EXPECT_EQ(LayOut(*loneHalf, pool)[0].GetX1(), 0);
}

TEST(RestLayout, FermataAreasAndTheParentArea) {
    CChunkHitRectPool pool;
    CVerticalEventChunk event(1);
    CRestChunk* rest = Put<CRestChunk>(event, 10, 0, CDurationChunk::kQuarter);
    // The sign gives the side, and it runs against the vertical axis: -1 puts the fermata above, 1
    // below.
    rest->SetFermata(-1);
    const int32_t parent = pool.Allocate();
    // Starts the parent small, so that growth from the rest's area can be seen on its right and
    // upper edges.
    pool.GetRecord(parent)->SetRect(&event, 0, 0, 10, 10, 0);
    std::vector<int32_t> indices;
    rest->LayoutHorizontally(pool, parent, 80, 0, indices);
    ASSERT_EQ(indices.size(), 2u);
    const CChunkHitRect& area = *pool.GetRecord(indices[0]);
    const CChunkHitRect& fermata = *pool.GetRecord(indices[1]);
    EXPECT_EQ(fermata.GetFlags(), CRestChunk::kAreaAbove);
    // The fermata area begins two steps above the rest and is four steps high.
    EXPECT_EQ(fermata.GetY1(), rest->GetUpperBound() + 2 * 256);
    EXPECT_EQ(fermata.GetY2(), rest->GetUpperBound() + 6 * 256);
    // The rest's own area grows the parent; the fermata's does not.
    const CChunkHitRect& grown = *pool.GetRecord(parent);
    // Had the fermata counted, this edge would lie six steps higher.
    EXPECT_EQ(grown.GetY2(), area.GetY2());
    EXPECT_EQ(grown.GetY1(), 0);
    EXPECT_EQ(grown.GetX2(), area.GetX2());

    rest->SetFermata(1);
    // Emptied so that the count below covers this layout alone.
    indices.clear();
    rest->LayoutHorizontally(pool, -1, 80, 0, indices);
    ASSERT_EQ(indices.size(), 2u);
    EXPECT_EQ(pool.GetRecord(indices[1])->GetFlags(), CRestChunk::kAreaBelow);
    EXPECT_EQ(pool.GetRecord(indices[1])->GetY2(), rest->GetLowerBound() - 2 * 256);
}

// A match means different things by mode. When inserting, the command has to be able to change the
// rest, so its own value is refused; when filtering, the rest must already have what the command
// stands for, so the eighth matches 16426.
TEST(RestPalette, ToolsAndFilters) {
    CRestChunk quarter(1, CDurationChunk::kQuarter, 0);
    EXPECT_FALSE(quarter.MatchesCommand(nullptr, kModeInsert, 16425, 0)); // quarter rest on a quarter rest
    CRestChunk eighth(2, CDurationChunk::kEighth, 0);
    EXPECT_TRUE(eighth.MatchesCommand(nullptr, kModeInsert, 16425, 0));
    EXPECT_TRUE(eighth.MatchesCommand(nullptr, kModeInsert, 16432, 0));
    EXPECT_TRUE(eighth.MatchesCommand(nullptr, kModeInsert, 16561, 0));
    EXPECT_FALSE(eighth.MatchesCommand(nullptr, kModeFilter, 16432, 0)); // no dots to find
    EXPECT_TRUE(eighth.MatchesCommand(nullptr, kModeFilter, 16426, 0));
    EXPECT_TRUE(eighth.MatchesCommand(nullptr, 0x100, 16500, 0));
    EXPECT_TRUE(eighth.MatchesCommand(nullptr, 0, 16500, 1));
    CRestChunk sixDots(3, CDurationChunk::kQuarter, 6);
    // Six dots leave no room for another, so the dot command that the eighth accepts is refused
    // here.
    EXPECT_FALSE(sixDots.MatchesCommand(nullptr, kModeInsert, 16432, 0));

    // For codes 1 to 9 the tested ids follow 16421 plus the code: 16422, 16425 and 16430. Code 11
    // lies outside and gives 16403.
    EXPECT_EQ(quarter.GetPaletteCommandId(), 16425u);
    EXPECT_EQ(CRestChunk(4, 1, 0).GetPaletteCommandId(), 16422u);
    EXPECT_EQ(CRestChunk(4, 9, 0).GetPaletteCommandId(), 16430u);
    EXPECT_EQ(CRestChunk(4, 11, 0).GetPaletteCommandId(), 16403u);
    quarter.SetFermata(-1);
    EXPECT_EQ(quarter.GetPaletteCommandId(CRestChunk::kAreaAbove), 16439u);
    // The fermata is above, so the area below has no command, and 0 says so.
    EXPECT_EQ(quarter.GetPaletteCommandId(CRestChunk::kAreaBelow), 0u);
    EXPECT_EQ(quarter.GetSecondCommandId(0), 0u);
    // The third constructor argument is the number of dots. Two give 16433 and three give 16432,
    // while the undotted quarter above gives 0.
    EXPECT_EQ(CRestChunk(5, 4, 2).GetSecondCommandId(0), 16433u);
    EXPECT_EQ(CRestChunk(5, 4, 3).GetSecondCommandId(0), 16432u);
}

TEST(RestHandle, PlacedOnItsPositionAndDragged) {
    CChunkHitRectPool areas;
    CChunkPlacementPool handles;
    CRestChunk rest(1, CDurationChunk::kQuarter, 0);
    const int32_t index = areas.Allocate();
    areas.GetRecord(index)->SetRect(&rest, 100, 0, 140, 10, 100);
    std::vector<int32_t> placements;
    rest.PlaceInStaffLine(handles, placements, areas.GetRecord(index));
    ASSERT_EQ(placements.size(), 1u);
    CChunkPlacement* handle = handles.GetRecord(placements[0]);
    // The middle of the area's edges, (100 + 140) / 2. The height comes from the position word
    // instead, not from the area's 0 to 10.
    EXPECT_EQ(handle->GetX(), 120);
    EXPECT_EQ(handle->GetY(), kMiddleLine * 256);
    EXPECT_EQ(handle->GetChunk(), &rest);
    // The extra 17 is less than one step of 256 and is dropped, so the rest lands exactly two
    // steps up.
    rest.HandleEditAction(handle, 0, (kMiddleLine + 2) * 256 + 17, nullptr);
    EXPECT_EQ(rest.GetPositionWord(), kMiddleLine + 2);
}

TEST(RestRecord, ThePositionWordFollowsTheCommonBody) {
    CRestChunk rest(1, CDurationChunk::kEighth, 1);
    EXPECT_EQ(rest.GetPositionWord(), kMiddleLine);
    // Six steps below the default. The low half falls under 0x8000 while the upper half stays
    // 0x08.
    rest.SetPosition(0x87FFE);
    CZudWriter writer;
    rest.WriteBody(writer, false);
    // Fifteen bytes of common body, then four for the position word.
    EXPECT_EQ(writer.Size(), 15u + 4u);
    CZudReader reader(writer, nullptr);
    // Built with code 0 and no dots, so the eighth and its dot checked below can come only from
    // the stream.
    CRestChunk read(1, 0, 0);
    read.Read(reader);
    EXPECT_EQ(read.GetPositionWord(), 0x87FFE);
    EXPECT_EQ(read.GetNoteValue(), CDurationChunk::kEighth);
    EXPECT_EQ(read.GetDots(), 1);
    EXPECT_TRUE(reader.AtEnd());
}

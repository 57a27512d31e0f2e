// The chunk bases: measure-chunk record bodies, positioned symbols, time positions, layout record links,
// sorting keys and position alignment.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "score/layout/ChunkHitRect.h"
#include "score/layout/ChunkHitRectPool.h"
#include "score/layout/ChunkPlacement.h"
#include "score/layout/ChunkPlacementPool.h"
#include "score/model/MeasureSimplePosChunk.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "score/structure/Measure.h"

namespace {

// The tag of four characters given at run time.
uint32_t TagOf(const char* text) {
    return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
           (uint32_t(uint8_t(text[2])) << 8) | uint32_t(uint8_t(text[3]));
}

// A positioned symbol with the default pitch word of most symbols (step 12 of the own staff).
class CTestPositioned : public CMeasureSimplePosChunk {
public:
    explicit CTestPositioned(int32_t id) : CMeasureSimplePosChunk(MakeTag("tstp"), id, 0x8800C00) {}
};

// A vertical event as the base sees one: tag 'vert', answering its onset as its time.
class CTestVertical : public CMeasureChunk {
public:
    CTestVertical(int32_t id, int32_t onset) : CMeasureChunk(MakeTag("vert"), id), m_onset(onset) {}
    int32_t GetTimePosition() const override { return m_onset; }

private:
    int32_t m_onset;
};

// A chunk that accepts only positions inside [low, high] and proposes the nearer bound otherwise.
class CRangeChunk : public CMeasureChunk {
public:
    CRangeChunk(int32_t id, int32_t low, int32_t high)
        : CMeasureChunk(MakeTag("tstr"), id), m_low(low), m_high(high) {}
    bool CheckPosition(int32_t position, int32_t& adjusted) const override {
        adjusted = position < m_low ? m_low : (position > m_high ? m_high : position);
        return adjusted == position;
    }

private:
    int32_t m_low;
    int32_t m_high;
};

template <class T, class... Args> T* AddTo(CMeasure& measure, int32_t position, Args... args) {
    auto chunk = std::make_unique<T>(args...);
    chunk->SetMeasurePosition(position);
    T* added = chunk.get();
    EXPECT_TRUE(chunk.release()->AttachToMeasure(&measure));
    return added;
}

std::vector<uint8_t> BytesOf(const CZudWriter& writer) {
    return std::vector<uint8_t>(writer.Data(), writer.Data() + writer.Size());
}

// A reader over a stream file whose header names the given version, followed by the body bytes.
std::unique_ptr<CZudReader> ReaderAtVersion(uint16_t version, const std::vector<uint8_t>& body) {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("quillora-chunk-" + std::to_string(getpid()) + ".zud");
    CZudWriter writer(path);
    writer.WriteU32(CZudWriter::kMagic);
    writer.WriteU16(version);
    for (uint8_t byte : body)
        writer.WriteU8(byte);
    EXPECT_TRUE(writer.SaveFile());
    auto reader = std::make_unique<CZudReader>(path, nullptr);
    EXPECT_TRUE(reader->LoadFile());
    reader->ReadHeader();
    std::filesystem::remove(path);
    return reader;
}

} // namespace

TEST(MeasureChunk, BodyIsMeasureIdAndPosition) {
    CMeasure measure(12);
    CMeasureChunk* chunk = AddTo<CMeasureChunk>(measure, 8192, MakeTag("text"), 40);
    CZudWriter writer;
    chunk->WriteBody(writer, false);
    EXPECT_EQ(BytesOf(writer), (std::vector<uint8_t>{0x00, 0x00, 0x00, 0x0C, 0x00, 0x00, 0x20, 0x00}));

    CZudReader reader(writer, nullptr);
    CMeasureChunk copy(MakeTag("text"), 41);
    copy.Read(reader);
    EXPECT_EQ(copy.GetOwnerIdRef(), 12);
    EXPECT_EQ(copy.GetPosition(), 8192);
    ASSERT_EQ(copy.PendingReferences().size(), 3u);
    EXPECT_EQ(copy.GetMeasure(), nullptr);
}

TEST(MeasureChunk, DetachedChunkWritesMeasureZeroAndHasNoTime) {
    CMeasureChunk chunk(MakeTag("text"), 1);
    EXPECT_EQ(chunk.GetMeasure(), nullptr);
    EXPECT_EQ(chunk.GetPosition(), 0);
    EXPECT_EQ(chunk.GetTimePosition(), 0);
    CZudWriter writer;
    chunk.WriteBody(writer, false);
    EXPECT_EQ(BytesOf(writer), (std::vector<uint8_t>(8, 0)));
}

TEST(MeasureChunk, ResolvesOnlyTheMeasureItsRecordNames) {
    CMeasure named(12);
    CMeasure other(13);
    CScoreObject notAMeasure(MakeTag("meas"), 12); // right tag and id, wrong class
    CMeasureChunk chunk(MakeTag("text"), 1);
    chunk.PrepareReferences();
    chunk.PendingReferences()[0][0] = 12;
    chunk.ResolveReference(&other);
    chunk.ResolveReference(&notAMeasure);
    EXPECT_EQ(chunk.GetMeasure(), nullptr);
    chunk.ResolveReference(&named);
    EXPECT_EQ(chunk.GetMeasure(), &named);
    // The link came from the record only: the measure has not taken the chunk.
    EXPECT_EQ(named.GetChunkCount(), 0);
}

TEST(MeasureSimplePosChunk, PitchAndHiddenByteFollowTheVersion) {
    // measure 0, position 0x100, pitch 0x800C00 without a staff selector, then a hidden byte 1.
    const std::vector<uint8_t> body{0, 0, 0, 0, 0, 0, 1, 0, 0x00, 0x80, 0x0C, 0x00, 0x01};
    {
        std::unique_ptr<CZudReader> reader = ReaderAtVersion(581, body);
        CTestPositioned chunk(1);
        chunk.Read(*reader);
        EXPECT_EQ(chunk.GetPitch(), 0x8800C00);
        EXPECT_EQ(chunk.GetPosition(), 0x100);
        EXPECT_FALSE(chunk.IsHidden());
        EXPECT_EQ(reader->GetPosition(), 6u + 12u); // the byte after the pitch is not read
    }
    {
        std::unique_ptr<CZudReader> reader = ReaderAtVersion(582, body);
        CTestPositioned chunk(1);
        chunk.Read(*reader);
        EXPECT_TRUE(chunk.IsHidden());
    }
}

TEST(MeasureSimplePosChunk, StaffSelectorIsKeptAndTheBodyRoundTrips) {
    CMeasure measure(3);
    CTestPositioned* chunk = AddTo<CTestPositioned>(measure, -200, 5);
    chunk->SetPitch(0x20800400); // the staff above
    chunk->SetHidden(true);
    CZudWriter writer;
    chunk->WriteBody(writer, false);
    EXPECT_EQ(writer.Size(), 13u);
    CZudReader reader(writer, nullptr);
    CTestPositioned copy(6);
    copy.Read(reader);
    EXPECT_EQ(copy.GetPitch(), 0x20800400);
    EXPECT_EQ(copy.GetPosition(), -200);
    EXPECT_TRUE(copy.IsHidden());
}

TEST(MeasureChunk, FreeLongPiecesByTag) {
    for (const char* tag : {"tri~", "tre~", "ped~", "slu~", "oss~", "gli~", "dyn~", "acc~", "cre~"})
        EXPECT_TRUE(CMeasureChunk(TagOf(tag), 1).IsFreeLongPiece()) << tag;
    for (const char* tag : {"tie~", "bea~", "al8~", "tup~", "slu-", "text"})
        EXPECT_FALSE(CMeasureChunk(TagOf(tag), 1).IsFreeLongPiece()) << tag;
}

TEST(MeasureChunk, TimePositionInterpolatesBetweenVerticalEvents) {
    struct tagCase {
        const char* what;
        bool withEvents;
        int32_t position;
        int32_t expected;
    };
    // Without a time signature the measure lasts a whole note, 172032 units.
    const tagCase cases[] = {
        {"half way through an empty 4/4 measure", false, 16384, 86016},
        {"a negative position counts as 0", false, -500, 0},
        {"between the events at 8192 (43008) and 24576 (129024)", true, 16384, 86016},
        {"after the last event, up to the measure's end", true, 28672, 129024 + (172032 - 129024) / 2},
        {"before the first event, from time 0", true, 4096, 21504},
    };
    for (const tagCase& c : cases) {
        CMeasure measure(1);
        if (c.withEvents) {
            AddTo<CTestVertical>(measure, 8192, 10, 43008);
            AddTo<CTestVertical>(measure, 24576, 11, 129024);
        }
        CMeasureChunk* chunk = AddTo<CMeasureChunk>(measure, c.position, MakeTag("text"), 20);
        EXPECT_EQ(chunk->GetTimePosition(), c.expected) << c.what;
    }
}

TEST(MeasureChunk, TimePositionIsZeroWhenTheEventsLeaveNoSpan) {
    CMeasure measure(1);
    AddTo<CTestVertical>(measure, 0x8000, 10, 43008);
    // The chunk sorts after the event at the end: the span from it to the measure's end is 0.
    CMeasureChunk* chunk = AddTo<CMeasureChunk>(measure, 0x8000, MakeTag("text"), 20);
    EXPECT_EQ(chunk->GetTimePosition(), 0);
}

TEST(MeasureChunk, SortKeyCarriesTheSignOfThePosition) {
    CMeasureChunk before(MakeTag("text"), 1);
    CMeasureChunk after(MakeTag("text"), 2);
    before.SetMeasurePosition(-10);
    after.SetMeasurePosition(0);
    EXPECT_LT(before.GetSortKey(), after.GetSortKey());
    EXPECT_EQ(before.GetSortKey(), -10);
}

TEST(MeasureChunk, AlignPositionWithFindsAPositionBothAccept) {
    CMeasure measure(1);
    // The other's position is acceptable: only this chunk moves.
    CRangeChunk* mover = AddTo<CRangeChunk>(measure, 100, 1, 0, 0x8000);
    CRangeChunk* anchor = AddTo<CRangeChunk>(measure, 5000, 2, 0, 0x8000);
    EXPECT_TRUE(mover->AlignPositionWith(nullptr, anchor));
    EXPECT_EQ(mover->GetPosition(), 5000);

    // This chunk proposes 3000, which the other accepts: both move there.
    CRangeChunk* low = AddTo<CRangeChunk>(measure, 100, 3, 0, 3000);
    CRangeChunk* wide = AddTo<CRangeChunk>(measure, 6000, 4, 1000, 7000);
    EXPECT_TRUE(low->AlignPositionWith(nullptr, wide));
    EXPECT_EQ(low->GetPosition(), 3000);
    EXPECT_EQ(wide->GetPosition(), 3000);

    // Each refuses what the other proposes: nothing moves.
    CRangeChunk* left = AddTo<CRangeChunk>(measure, 100, 5, 0, 1000);
    CRangeChunk* right = AddTo<CRangeChunk>(measure, 9000, 6, 8000, 10000);
    EXPECT_FALSE(left->AlignPositionWith(nullptr, right));
    EXPECT_EQ(left->GetPosition(), 100);
    EXPECT_EQ(right->GetPosition(), 9000);
}

TEST(Chunk, LayoutRecordsAreReleasedWhenTheChunkDies) {
    CChunkHitRectPool hitRects;
    CChunkPlacementPool placements;
    hitRects.Grow(10);
    placements.Grow(10);
    int32_t first = -1;
    {
        CMeasureChunk chunk(MakeTag("text"), 1);
        first = hitRects.Allocate();
        int32_t second = hitRects.Allocate();
        hitRects.GetRecord(first)->Set(&chunk, 10, 0, 0, 20, 5);
        hitRects.GetRecord(second)->Set(&chunk, 30, 0, 40, 20, 35);
        EXPECT_EQ(chunk.GetHitRects(), (std::vector<int32_t>{first, second}));
        EXPECT_EQ(chunk.GetFirstHitRect(), hitRects.GetRecord(first));
        EXPECT_EQ(hitRects.GetRecord(first)->GetX1(), 0); // corners normalised

        // Detaching without release forgets the record and clears its chunk link; it stays taken.
        chunk.DetachHitRect(second, false);
        EXPECT_EQ(chunk.GetHitRects(), (std::vector<int32_t>{first}));
        EXPECT_EQ(hitRects.GetRecord(second)->GetChunk(), nullptr);
        EXPECT_TRUE(hitRects.IsTaken(second));
        hitRects.Release(second);

        int32_t handle = placements.Allocate();
        placements.GetRecord(handle)->Set(100, 0x800400, 2, &chunk, CChunkPlacement::kPointClef);
        EXPECT_EQ(chunk.GetPlacements(), (std::vector<int32_t>{handle}));
        EXPECT_EQ(placements.GetFreeCount(), 9);
    }
    // Every record the chunk still held is free again and names no chunk.
    EXPECT_EQ(hitRects.GetFreeCount(), 10);
    EXPECT_EQ(placements.GetFreeCount(), 10);
    EXPECT_EQ(hitRects.GetRecord(first)->GetChunk(), nullptr);
}

TEST(MeasureSimplePosChunk, PlacesOneHandleAtItsPitch) {
    CChunkHitRectPool hitRects;
    CChunkPlacementPool placements;
    CTestPositioned chunk(1);
    chunk.SetPitch(0x8800A80);
    int32_t item = hitRects.Allocate();
    hitRects.GetRecord(item)->Set(&chunk, 500, 0, 700, 10, 600);
    std::vector<int32_t> handles;
    chunk.PlaceInStaffLine(placements, handles, hitRects.GetRecord(item));
    ASSERT_EQ(handles.size(), 1u);
    const CChunkPlacement* handle = placements.GetRecord(handles[0]);
    EXPECT_EQ(handle->GetX(), 600);
    EXPECT_EQ(handle->GetY(), 0x8800A80);
    EXPECT_EQ(handle->GetKind(), 3);
    EXPECT_EQ(handle->GetPoint(), CChunkPlacement::kPointPositioned);
    EXPECT_EQ(handle->GetChunk(), &chunk);
    EXPECT_EQ(chunk.GetPlacements(), handles);
}

TEST(Chunk, DurationCodesOfRhythmKeys) {
    std::string key;
    AppendDurationCode(key, false, 1, 0);
    AppendDurationCode(key, true, 4, 2);
    AppendDurationCode(key, false, 9, 6);
    // Codes and dots outside their ranges are taken at the nearest end.
    AppendDurationCode(key, true, 40, -3);
    EXPECT_EQ(key, "A0d2I6i0");
}

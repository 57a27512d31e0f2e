// The source page images of a part: slots set and emptied, and their block in the part record, written and
// read byte for byte, including counts that run past the data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GridTestDocument.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "score/structure/Part.h"
#include "score/structure/SourcePageList.h"

namespace {

// The slots of a list as (path, page index) pairs; an empty slot is ("", -1).
std::vector<std::pair<std::string, int32_t>> Slots(const CSourcePageList& list) {
    std::vector<std::pair<std::string, int32_t>> slots;
    for (int slot = 0; slot < list.GetSlotCount(); ++slot) {
        std::string path;
        int32_t page = -1;
        if (!list.GetPage(slot, path, page))
            page = -1;
        slots.emplace_back(path, page);
    }
    return slots;
}

TEST(SourcePageList, SetPageGrowsReplacesAndEmptiesSlots) {
    CSourcePageList list;
    EXPECT_TRUE(list.AllLoaded());
    ASSERT_TRUE(list.SetPage(2, "/scans/a.tif", 1));
    ASSERT_EQ(list.GetSlotCount(), 3);
    std::string path = "unchanged";
    int32_t page = 7;
    EXPECT_FALSE(list.GetPage(0, path, page));
    EXPECT_FALSE(list.GetPage(3, path, page));
    EXPECT_FALSE(list.GetPage(-1, path, page));
    EXPECT_EQ(path, "unchanged");
    const CSourcePageImage* image = list.GetImage(2);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetPageCount(), -1);
    EXPECT_EQ(image->GetResolution(), 300.0);
    EXPECT_FALSE(image->IsLoaded());
    EXPECT_FALSE(list.AllLoaded());

    // A stored path is kept as given, whatever its separators.
    ASSERT_TRUE(list.SetPage(2, "C:\\scans\\old\\song.tif", 4));
    EXPECT_TRUE(list.GetPage(2, path, page));
    EXPECT_EQ(path, "C:\\scans\\old\\song.tif");
    EXPECT_EQ(page, 4);
    // An empty path empties the slot and keeps the slot count.
    ASSERT_TRUE(list.SetPage(2, "", 0));
    EXPECT_EQ(list.GetSlotCount(), 3);
    EXPECT_EQ(list.GetImage(2), nullptr);
    EXPECT_TRUE(list.AllLoaded());

    // Values the 16-bit fields of the block cannot hold are refused and change nothing.
    EXPECT_FALSE(list.SetPage(-1, "x", 0));
    EXPECT_FALSE(list.SetPage(CSourcePageList::kMaxSlots, "x", 0));
    EXPECT_FALSE(list.SetPage(0, "x", -1));
    EXPECT_FALSE(list.SetPage(0, "x", CSourcePageList::kMaxPageIndex + 1));
    EXPECT_FALSE(list.SetPage(0, std::string(CZudWriter::kMaxFieldCount + 1, 'x'), 0));
    EXPECT_EQ(list.GetSlotCount(), 3);
    EXPECT_EQ(list.GetImage(0), nullptr);
    EXPECT_TRUE(list.SetPage(CSourcePageList::kMaxSlots - 1, "x", CSourcePageList::kMaxPageIndex));
    EXPECT_EQ(list.GetSlotCount(), CSourcePageList::kMaxSlots);
}

TEST(SourcePageList, AppendFromMovesEverySlot) {
    CSourcePageList first, second;
    first.SetPage(0, "a.tif", 0);
    second.SetPage(1, "b.tif", 3); // slot 0 stays empty
    ASSERT_TRUE(first.AppendFrom(second));
    EXPECT_EQ(second.GetSlotCount(), 0);
    using Slot = std::pair<std::string, int32_t>;
    EXPECT_EQ(Slots(first), (std::vector<Slot>{{"a.tif", 0}, {"", -1}, {"b.tif", 3}}));

    CSourcePageList full;
    full.SetPage(CSourcePageList::kMaxSlots - 1, "z.tif", 0);
    EXPECT_FALSE(full.AppendFrom(first));
    EXPECT_EQ(first.GetSlotCount(), 3);
    EXPECT_EQ(full.GetSlotCount(), CSourcePageList::kMaxSlots);
}

// The block as the part record table gives it: u16 count, per slot a string and a u16 page index.
TEST(SourcePageList, BlockRoundTripsByteForByte) {
    struct SCase {
        const char* label;
        std::vector<std::pair<std::string, int32_t>> slots; // an empty path leaves the slot empty
        CRecordBytes block;
    };
    const std::vector<SCase> cases = {
        {"empty", {}, CRecordBytes().U16(0)},
        {"two filled",
         {{"C:\\scans\\song.tif", 0}, {"/home/u/scan.pdf", 513}},
         CRecordBytes().U16(2).Text("C:\\scans\\song.tif").U16(0).Text("/home/u/scan.pdf").U16(513)},
        {"empty slot first",
         {{"", 0}, {"p.bmp", 2}},
         CRecordBytes().U16(2).Text("").U16(0).Text("p.bmp").U16(2)},
        {"empty slot last",
         {{"p.bmp", 65535}, {"", 0}},
         CRecordBytes().U16(2).Text("p.bmp").U16(65535).Text("").U16(0)},
    };
    for (const SCase& c : cases) {
        CSourcePageList list;
        for (size_t slot = 0; slot < c.slots.size(); ++slot)
            ASSERT_TRUE(list.SetPage(int(slot), c.slots[slot].first, c.slots[slot].second)) << c.label;
        CZudWriter writer;
        list.Write(writer);
        EXPECT_EQ(WrittenBytes(writer), c.block.bytes) << c.label;

        CRecordReader reader(CZudWriter::kVersion, CRecordBytes::Record("part", 1, c.block).bytes, nullptr);
        CSourcePageList read;
        read.SetPage(5, "replaced.tif", 0);
        ASSERT_TRUE(read.Read(*reader)) << c.label;
        EXPECT_FALSE(reader->Overrun()) << c.label;
        EXPECT_TRUE(reader->AtEnd()) << c.label;
        EXPECT_EQ(Slots(read), Slots(list)) << c.label;
        CZudWriter again;
        read.Write(again);
        EXPECT_EQ(WrittenBytes(again), c.block.bytes) << c.label;
    }
}

TEST(SourcePageList, OlderStringsWithoutKindByte) {
    // Before strings carried their kind byte a path is a u16 length and its bytes.
    CRecordBytes block;
    block.U16(2).U16(0).U16(0).U16(5);
    block.bytes.insert(block.bytes.end(), {'a', '.', 't', 'i', 'f'});
    block.U16(7);
    CRecordReader reader(582, CRecordBytes::Record("part", 1, block).bytes, nullptr);
    CSourcePageList list;
    ASSERT_TRUE(list.Read(*reader));
    EXPECT_TRUE(reader->AtEnd());
    using Slot = std::pair<std::string, int32_t>;
    EXPECT_EQ(Slots(list), (std::vector<Slot>{{"", -1}, {"a.tif", 7}}));
}

TEST(SourcePageList, CountsPastTheDataFailCleanly) {
    const std::vector<std::pair<const char*, CRecordBytes>> cases = {
        {"count without slots", CRecordBytes().U16(0xFFFF)},
        {"one slot of three", CRecordBytes().U16(3).Text("a.tif").U16(0)},
        {"path cut short", CRecordBytes().U16(1).U8(3).U16(40).U32(0x41424344)},
        {"page index cut short", CRecordBytes().U16(1).Text("a.tif").U8(0)},
        {"count cut short", CRecordBytes().U8(0)},
    };
    for (const auto& [label, block] : cases) {
        CRecordReader reader(CZudWriter::kVersion, CRecordBytes::Record("part", 1, block).bytes, nullptr);
        CSourcePageList list;
        list.SetPage(0, "old.tif", 0);
        EXPECT_FALSE(list.Read(*reader)) << label;
        EXPECT_TRUE(reader->Overrun()) << label;
        EXPECT_EQ(list.GetSlotCount(), 0) << label;
    }
}

// The block ends the part record: a part keeps its page images through a save and a read.
TEST(SourcePageList, PartRecordEndsWithThePageImages) {
    CPart part(77);
    part.SetName("Solo");
    EXPECT_FALSE(part.HasPageImages());
    part.GetSourcePages().SetPage(1, "/scans/solo.tif", 2);
    EXPECT_TRUE(part.HasPageImages());
    CZudWriter writer;
    part.Save(writer, false);
    const std::vector<uint8_t> record = WrittenBytes(writer);
    const std::vector<uint8_t> block =
        CRecordBytes().U16(2).Text("").U16(0).Text("/scans/solo.tif").U16(2).bytes;
    ASSERT_GE(record.size(), block.size());
    EXPECT_TRUE(std::equal(block.begin(), block.end(), record.end() - std::ptrdiff_t(block.size())));

    CRecordReader reader(CZudWriter::kVersion, record, nullptr);
    CPart read(77);
    read.Read(*reader);
    EXPECT_FALSE(reader->Overrun());
    EXPECT_TRUE(reader->AtEnd());
    EXPECT_EQ(read.GetName(), "Solo");
    EXPECT_TRUE(read.HasPageImages());
    EXPECT_EQ(Slots(read.GetSourcePages()), Slots(part.GetSourcePages()));
}

} // namespace

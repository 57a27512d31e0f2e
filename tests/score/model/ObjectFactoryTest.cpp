// The record factory and the load passes: records to objects by tag, re-synchronising on record lengths, the
// tag-rank sort of memory copies and renumbering from the document's counter.
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "score/model/MeasureChunk.h"
#include "score/model/ObjectFactory.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "score/structure/Measure.h"

namespace {

// The tag of four characters given at run time.
uint32_t TagOf(const char* text) {
    return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
           (uint32_t(uint8_t(text[2])) << 8) | uint32_t(uint8_t(text[3]));
}

// Builds a stream byte by byte.
class CStreamBytes {
public:
    CStreamBytes& U8(uint8_t value) {
        m_writer.WriteU8(value);
        return *this;
    }
    CStreamBytes& U16(uint16_t value) {
        m_writer.WriteU16(value);
        return *this;
    }
    CStreamBytes& U32(uint32_t value) {
        m_writer.WriteU32(value);
        return *this;
    }
    // A record header with an explicit length field.
    CStreamBytes& Header(uint32_t tag, uint16_t length, int32_t id) {
        return U32(tag).U16(length).U32(uint32_t(id));
    }
    // A record of the given tag with `bodyBytes` zero bytes of body and a correct length.
    CStreamBytes& Record(uint32_t tag, int32_t id, int bodyBytes) {
        Header(tag, uint16_t(10 + bodyBytes), id);
        for (int i = 0; i < bodyBytes; ++i)
            U8(0);
        return *this;
    }
    const CZudWriter& Writer() const { return m_writer; }

private:
    CZudWriter m_writer;
};

// Frees a list at the end of a test.
struct CListGuard {
    ScoreObjectList list;
    ~CListGuard() { DeleteScoreObjectList(list); }
};

} // namespace

TEST(ObjectFactory, EmptyStreamReadsAsAnEmptyList) {
    CStreamBytes bytes;
    CZudReader reader(bytes.Writer(), nullptr);
    CListGuard objects;
    EXPECT_TRUE(ReadScoreObjectList(objects.list, reader));
    EXPECT_TRUE(objects.list.empty());
}

TEST(ObjectFactory, UnknownRecordIsSkippedByItsLength) {
    CStreamBytes bytes;
    bytes.Record(MakeTag("meas"), 7, 0).Record(MakeTag("zzzz"), 8, 4); // 'zzzz' has length 14
    CZudReader reader(bytes.Writer(), nullptr);
    CListGuard objects;
    ASSERT_TRUE(ReadScoreObjectList(objects.list, reader));
    ASSERT_EQ(objects.list.size(), 1u);
    EXPECT_NE(dynamic_cast<CMeasure*>(objects.list[0]), nullptr);
    EXPECT_EQ(objects.list[0]->GetId(), 7);
    EXPECT_EQ(reader.GetPosition(), reader.GetLength());
}

TEST(ObjectFactory, ZeroLengthFailsAndKeepsWhatWasRead) {
    CStreamBytes bytes;
    bytes.Record(MakeTag("meas"), 1, 0).Header(MakeTag("meas"), 0, 2).Record(MakeTag("meas"), 3, 0);
    CZudReader reader(bytes.Writer(), nullptr);
    CListGuard objects;
    EXPECT_FALSE(ReadScoreObjectList(objects.list, reader));
    ASSERT_EQ(objects.list.size(), 1u);
    EXPECT_EQ(objects.list[0]->GetId(), 1);
}

TEST(ObjectFactory, ShortLengthsNeverMoveTheReaderBackwards) {
    // Lengths 1..9 end inside the header just read: the walk goes on right after the header.
    for (uint16_t length = 1; length < 10; ++length) {
        CStreamBytes bytes;
        bytes.Header(MakeTag("zzzz"), length, 1).Record(MakeTag("meas"), 5, 0);
        CZudReader reader(bytes.Writer(), nullptr);
        CListGuard objects;
        ASSERT_TRUE(ReadScoreObjectList(objects.list, reader)) << length;
        ASSERT_EQ(objects.list.size(), 1u) << length;
        EXPECT_EQ(objects.list[0]->GetId(), 5);
    }
}

TEST(ObjectFactory, LengthPastTheEndStopsAtTheEnd) {
    CStreamBytes bytes;
    bytes.Record(MakeTag("meas"), 1, 0).Header(MakeTag("zzzz"), 500, 2).U32(0);
    CZudReader reader(bytes.Writer(), nullptr);
    CListGuard objects;
    EXPECT_TRUE(ReadScoreObjectList(objects.list, reader));
    EXPECT_EQ(objects.list.size(), 1u);
    EXPECT_EQ(reader.GetPosition(), reader.GetLength());
}

TEST(ObjectFactory, HeaderCutOffByTheEndFailsTheRead) {
    CStreamBytes bytes;
    bytes.Record(MakeTag("meas"), 1, 0).U32(MakeTag("meas")).U16(10);
    CZudReader reader(bytes.Writer(), nullptr);
    CListGuard objects;
    EXPECT_FALSE(ReadScoreObjectList(objects.list, reader));
}

TEST(ObjectFactory, TagTableMakesTheClassesItHoldsAndNothingElse) {
    EXPECT_NE(dynamic_cast<CMeasure*>(CObjectFactory::Create(MakeTag("meas"), 3).get()), nullptr);
    for (const char* tag : {"scor", "slu~", "zzzz"})
        EXPECT_EQ(CObjectFactory::Create(TagOf(tag), 1), nullptr) << tag;
    // A measure is no measure chunk.
    EXPECT_EQ(CObjectFactory::CreateMeasureChunk(MakeTag("meas"), 3, 0), nullptr);
}

TEST(TagOrder, SortsContainersFirstAndKeepsRecordOrderWithinARank) {
    std::vector<std::unique_ptr<CScoreObject>> owned;
    ScoreObjectList list;
    for (auto [tag, id] :
         {std::pair{"note", 1}, {"vert", 2}, {"note", 3}, {"meas", 4}, {"part", 5}, {"temk", 6}}) {
        owned.push_back(std::make_unique<CScoreObject>(TagOf(tag), id));
        list.push_back(owned.back().get());
    }
    SortObjectsByTagOrder(list);
    std::vector<int32_t> ids;
    for (const CScoreObject* object : list)
        ids.push_back(object->GetId());
    // 'temk' is not in the table: rank 0, before 'part'.
    EXPECT_EQ(ids, (std::vector<int32_t>{6, 5, 4, 2, 1, 3}));
}

TEST(TagOrder, RanksOfTheTable) {
    EXPECT_EQ(CTagOrderTable::GetOrder(MakeTag("scor")), 0);
    EXPECT_EQ(CTagOrderTable::GetOrder(MakeTag("part")), 1);
    EXPECT_EQ(CTagOrderTable::GetOrder(MakeTag("tnot")), 9);
    EXPECT_EQ(CTagOrderTable::GetOrder(MakeTag("acc]")), 37);
    EXPECT_EQ(CTagOrderTable::GetOrder(MakeTag("al8~")), 42);
    // The tremolo's data ranks before its piece.
    EXPECT_LT(CTagOrderTable::GetOrder(MakeTag("tre-")), CTagOrderTable::GetOrder(MakeTag("tre~")));
    EXPECT_EQ(CTagOrderTable::GetOrder(MakeTag("lpv~")), 78);
}

TEST(LoadPasses, RenumberingTakesIdsFromTheCounter) {
    std::vector<std::unique_ptr<CScoreObject>> owned;
    ScoreObjectList list;
    for (int32_t id : {900, 7, 900}) {
        owned.push_back(std::make_unique<CScoreObject>(MakeTag("meas"), id));
        list.push_back(owned.back().get());
    }
    ObjectIdCounter counter{41};
    RenumberObjectIds(list, &counter);
    EXPECT_EQ(list[0]->GetId(), 42);
    EXPECT_EQ(list[1]->GetId(), 43);
    EXPECT_EQ(list[2]->GetId(), 44);
    EXPECT_EQ(counter.load(), 44);
}

TEST(LoadPasses, IdMapKeepsTheLaterObjectOfAnId) {
    CScoreObject first(MakeTag("meas"), 5);
    CScoreObject second(MakeTag("staf"), 5);
    ScoreObjectIdMap idMap;
    BuildObjectIdMap({&first, &second}, idMap);
    ASSERT_EQ(idMap.size(), 1u);
    EXPECT_EQ(idMap[5], &second);
}

// The map keeps close ids in a table indexed by id and any other id in a hashed table; an id outside the
// reserved range, negative ones included, moves every entry over without losing one.
TEST(LoadPasses, IdMapFindsEveryIdWhateverItsRange) {
    std::vector<std::unique_ptr<CScoreObject>> objects;
    for (int32_t id : {7, 8, 10, 300, -4, 1'000'000'000})
        objects.push_back(std::make_unique<CScoreObject>(MakeTag("meas"), id));
    ScoreObjectList list;
    for (size_t i = 0; i < 3; ++i)
        list.push_back(objects[i].get());
    ScoreObjectIdMap idMap;
    BuildObjectIdMap(list, idMap);
    EXPECT_FALSE(idMap.Contains(9));
    EXPECT_EQ(idMap.Find(9), nullptr);
    for (size_t i = 3; i < objects.size(); ++i)
        idMap[objects[i]->GetId()] = objects[i].get();
    ASSERT_EQ(idMap.size(), objects.size());
    for (const auto& object : objects)
        EXPECT_EQ(idMap.Find(object->GetId()), object.get()) << object->GetId();
    EXPECT_FALSE(idMap.Contains(9));

    // Far-apart ids go straight to the hashed table.
    list.assign({objects[3].get(), objects[5].get()});
    BuildObjectIdMap(list, idMap);
    ASSERT_EQ(idMap.size(), 2u);
    EXPECT_EQ(idMap.Find(1'000'000'000), objects[5].get());
    EXPECT_EQ(idMap.Find(7), nullptr);
}

TEST(LoadPasses, UnclaimedObjectsAreFreedWithWhatTheyClaimed) {
    // A container that owns what it claims.
    class CHolder : public CScoreObject {
    public:
        explicit CHolder(int32_t id) : CScoreObject(MakeTag("part"), id) {}
        std::unique_ptr<CScoreObject> child;
    };
    auto kept = std::make_unique<CHolder>(1);
    kept->Claim(); // the caller's own root
    auto* keptChild = new CScoreObject(MakeTag("meas"), 2);
    keptChild->Claim();
    kept->child.reset(keptChild);
    // A container nothing claimed, holding a claimed child: both go, each once (the sanitizer build checks).
    auto* orphan = new CHolder(3);
    auto* orphanChild = new CScoreObject(MakeTag("meas"), 4);
    orphanChild->Claim();
    orphan->child.reset(orphanChild);
    auto* stray = new CScoreObject(MakeTag("meas"), 5);

    ScoreObjectList list{orphanChild, kept.get(), stray, orphan, keptChild};
    FreeUnclaimedObjects(list);
    EXPECT_EQ(list, (ScoreObjectList{kept.get(), keptChild}));
}

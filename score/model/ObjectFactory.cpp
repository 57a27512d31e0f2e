#include "score/model/ObjectFactory.h"

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "score/model/ArpeggioChunk.h"
#include "score/model/BarlineChunk.h"
#include "score/model/BreathChunk.h"
#include "score/model/ClefChunk.h"
#include "score/model/DynaSymbolChunk.h"
#include "score/model/ExpressionChunk.h"
#include "score/model/GuitarChordChunk.h"
#include "score/model/JumpChunk.h"
#include "score/model/KeySignatureChunk.h"
#include "score/model/MeasureChunk.h"
#include "score/model/MidiChunk.h"
#include "score/model/NoteChunk.h"
#include "score/model/PedalChunk.h"
#include "score/model/RehearsalChunk.h"
#include "score/model/RestChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/TabulatureNoteChunk.h"
#include "score/model/TabulatureStemChunk.h"
#include "score/model/TempoMarkChunk.h"
#include "score/model/TempoSymbolChunk.h"
#include "score/model/TextChunk.h"
#include "score/model/TimeSignatureChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/model/ZudReader.h"
#include "score/spanning/AccelerandoChunkData.h"
#include "score/spanning/All8ChunkData.h"
#include "score/spanning/BeamChunkData.h"
#include "score/spanning/CrescendoChunkData.h"
#include "score/spanning/GlissChunkData.h"
#include "score/spanning/HairpinChunkData.h"
#include "score/spanning/LongChunkEnd.h"
#include "score/spanning/LongPedalChunkData.h"
#include "score/spanning/LongPedalStepChunk.h"
#include "score/spanning/LongTremoloChunkData.h"
#include "score/spanning/OssiaChunkData.h"
#include "score/spanning/SlurChunkData.h"
#include "score/spanning/TieChunkData.h"
#include "score/spanning/TrillChunkData.h"
#include "score/spanning/TupletChunkData.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"

namespace {

// Size of a record header: tag u32, length u16, id u32.
constexpr size_t kRecordHeaderSize = 10;

template <class T> std::unique_ptr<CScoreObject> MakeWithId(uint32_t, int32_t id, int32_t) {
    return std::make_unique<T>(id);
}

// The markers of every spanning symbol are one class; the tag tells the symbol and the role.
std::unique_ptr<CScoreObject> MakeLongChunkEnd(uint32_t tag, int32_t id, int32_t) {
    return std::make_unique<CLongChunkEnd>(tag, id);
}

// Meta and system-exclusive events take their meta type or status at construction.
template <class T> std::unique_ptr<CScoreObject> MakeWithSubtype(uint32_t, int32_t id, int32_t subtype) {
    return std::make_unique<T>(id, subtype);
}

std::unique_ptr<CScoreObject> MakeSystem(uint32_t, int32_t id, int32_t) {
    // A loaded system gets its grid and measure slots when the part places it.
    return std::make_unique<CSystem>(id, 0, nullptr, -1);
}

struct tagFactoryEntry {
    uint32_t tag;
    ScoreObjectCreator creator;
};

// Every class of the score model that is saved as a record of its own, by its tag. A class added to the model
// enters this table and nowhere else.
const tagFactoryEntry kBuiltInClasses[] = {
    {MakeTag("part"), &MakeWithId<CPart>},
    {MakeTag("staf"), &MakeWithId<CStaff>},
    {MakeTag("syst"), &MakeSystem},
    {MakeTag("meas"), &MakeWithId<CMeasure>},
    {MakeTag("clef"), &MakeWithId<CClefChunk>},
    {MakeTag("kysg"), &MakeWithId<CKeySignatureChunk>},
    {MakeTag("tmsg"), &MakeWithId<CTimeSignatureChunk>},
    {MakeTag("brln"), &MakeWithId<CBarlineChunk>},
    {MakeTag("repe"), &MakeWithId<CJumpChunk>},
    {MakeTag("vert"), &MakeWithId<CVerticalEventChunk>},
    {MakeTag("stem"), &MakeWithId<CStemChunk>},
    {MakeTag("tstm"), &MakeWithId<CTabulatureStemChunk>},
    {MakeTag("rest"), &MakeWithId<CRestChunk>},
    {MakeTag("note"), &MakeWithId<CNoteChunk>},
    {MakeTag("arpg"), &MakeWithId<CArpeggioChunk>},
    {MakeTag("tnot"), &MakeWithId<CTabulatureNoteChunk>},
    {MakeTag("tie-"), &MakeWithId<CTieChunkData>},
    {MakeTag("gli-"), &MakeWithId<CGlissChunkData>},
    {MakeTag("tup-"), &MakeWithId<CTupletChunkData>},
    {MakeTag("bea-"), &MakeWithId<CBeamChunkData>},
    {MakeTag("tup["), &MakeLongChunkEnd},
    {MakeTag("tup]"), &MakeLongChunkEnd},
    {MakeTag("slu-"), &MakeWithId<CSlurChunkData>},
    {MakeTag("slu["), &MakeLongChunkEnd},
    {MakeTag("slu]"), &MakeLongChunkEnd},
    {MakeTag("tri-"), &MakeWithId<CTrillChunkData>},
    {MakeTag("tri["), &MakeLongChunkEnd},
    {MakeTag("tri]"), &MakeLongChunkEnd},
    {MakeTag("acc-"), &MakeWithId<CAccelerandoChunkData>},
    {MakeTag("acc["), &MakeLongChunkEnd},
    {MakeTag("acc]"), &MakeLongChunkEnd},
    {MakeTag("dyn-"), &MakeWithId<CHairpinChunkData>},
    {MakeTag("dyn["), &MakeLongChunkEnd},
    {MakeTag("dyn]"), &MakeLongChunkEnd},
    {MakeTag("cre-"), &MakeWithId<CCrescendoChunkData>},
    {MakeTag("cre["), &MakeLongChunkEnd},
    {MakeTag("cre]"), &MakeLongChunkEnd},
    {MakeTag("al8-"), &MakeWithId<CAll8ChunkData>},
    {MakeTag("al8["), &MakeLongChunkEnd},
    {MakeTag("al8]"), &MakeLongChunkEnd},
    {MakeTag("oss-"), &MakeWithId<COssiaChunkData>},
    {MakeTag("oss["), &MakeLongChunkEnd},
    {MakeTag("oss]"), &MakeLongChunkEnd},
    {MakeTag("ped-"), &MakeWithId<CLongPedalChunkData>},
    {MakeTag("ped^"), &MakeWithId<CLongPedalStepChunk>},
    {MakeTag("tre-"), &MakeWithId<CLongTremoloChunkData>},
    {MakeTag("brth"), &MakeWithId<CBreathChunk>},
    {MakeTag("dyns"), &MakeWithId<CDynaSymbolChunk>},
    {MakeTag("expr"), &MakeWithId<CExpressionChunk>},
    {MakeTag("fing"), &MakeWithId<CRehearsalChunk>},
    {MakeTag("pedl"), &MakeWithId<CPedalChunk>},
    {MakeTag("temk"), &MakeWithId<CTempoMarkChunk>},
    {MakeTag("temp"), &MakeWithId<CTempoSymbolChunk>},
    {MakeTag("chpr"), &MakeWithId<CChanPressureChunk>},
    {MakeTag("kepr"), &MakeWithId<CKeyPressureChunk>},
    {MakeTag("ctrl"), &MakeWithId<CControlEvChunk>},
    {MakeTag("meta"), &MakeWithSubtype<CMetaEvChunk>},
    {MakeTag("bend"), &MakeWithId<CPitchBendChunk>},
    {MakeTag("pchg"), &MakeWithId<CProgramChangeChunk>},
    {MakeTag("sysx"), &MakeWithSubtype<CSysExEvChunk>},
    {MakeTag("text"), &MakeWithId<CTextChunk>},
    {MakeTag("guch"), &MakeWithId<CGuitarChordChunk>},
};

class CFactoryTable {
public:
    CFactoryTable() {
        for (const tagFactoryEntry& entry : kBuiltInClasses)
            m_creators[entry.tag] = entry.creator;
    }

    ScoreObjectCreator Find(uint32_t tag) const {
        std::shared_lock lock(m_mutex);
        auto found = m_creators.find(tag);
        return found == m_creators.end() ? nullptr : found->second;
    }

    void Register(uint32_t tag, ScoreObjectCreator creator) {
        std::unique_lock lock(m_mutex);
        if (creator)
            m_creators[tag] = creator;
        else
            m_creators.erase(tag);
    }

private:
    mutable std::shared_mutex m_mutex;
    std::unordered_map<uint32_t, ScoreObjectCreator> m_creators;
};

CFactoryTable& Table() {
    static CFactoryTable table;
    return table;
}

struct tagTagRank {
    const char* tag;
    int rank;
};

// Containers before their contents; in each spanning-symbol group the piece, then the data, then the start
// and end markers (the two-chord tremolo's data ranks before its piece). No tag has a rank from 38 to 41.
constexpr tagTagRank kTagRanks[] = {
    {"part", 1},  {"staf", 2},  {"syst", 3},  {"brln", 4},  {"meas", 5},  {"vert", 6},  {"stem", 7},
    {"tstm", 7},  {"rest", 8},  {"note", 9},  {"tnot", 9},  {"clef", 10}, {"bea~", 11}, {"bea-", 12},
    {"temp", 13}, {"dyns", 14}, {"pedl", 15}, {"brth", 16}, {"fing", 17}, {"slu~", 18}, {"slu-", 19},
    {"slu[", 20}, {"slu]", 21}, {"tie~", 22}, {"tie-", 23}, {"gli~", 24}, {"gli-", 25}, {"dyn~", 26},
    {"dyn-", 27}, {"dyn[", 28}, {"dyn]", 29}, {"cre~", 30}, {"cre-", 31}, {"cre[", 32}, {"cre]", 33},
    {"acc~", 34}, {"acc-", 35}, {"acc[", 36}, {"acc]", 37}, {"al8~", 42}, {"al8-", 43}, {"al8[", 44},
    {"al8]", 45}, {"tri~", 46}, {"tri-", 47}, {"tri[", 48}, {"tri]", 49}, {"tup~", 50}, {"tup-", 51},
    {"tup[", 52}, {"tup]", 53}, {"ped~", 54}, {"ped-", 55}, {"ped^", 56}, {"oss~", 57}, {"oss-", 58},
    {"oss[", 59}, {"oss]", 60}, {"guch", 61}, {"tmsg", 62}, {"kysg", 63}, {"repe", 64}, {"arpg", 65},
    {"text", 66}, {"chpr", 67}, {"kepr", 68}, {"ctrl", 69}, {"bend", 70}, {"meta", 71}, {"sysx", 72},
    {"expr", 73}, {"tre-", 74}, {"tre~", 75}, {"pchg", 76}, {"pdv~", 77}, {"lpv~", 78},
};

uint32_t TagOf(const char* text) {
    return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
           (uint32_t(uint8_t(text[2])) << 8) | uint32_t(uint8_t(text[3]));
}

} // namespace

std::unique_ptr<CScoreObject> CObjectFactory::Create(uint32_t tag, int32_t id, int32_t subtype) {
    ScoreObjectCreator creator = Table().Find(tag);
    return creator ? creator(tag, id, subtype) : nullptr;
}

std::unique_ptr<CMeasureChunk> CObjectFactory::CreateMeasureChunk(uint32_t tag, int32_t id, int32_t subtype) {
    std::unique_ptr<CScoreObject> object = Create(tag, id, subtype);
    if (!dynamic_cast<CMeasureChunk*>(object.get()))
        return nullptr;
    return std::unique_ptr<CMeasureChunk>(static_cast<CMeasureChunk*>(object.release()));
}

bool CObjectFactory::IsKnownTag(uint32_t tag) {
    return Table().Find(tag) != nullptr;
}

void CObjectFactory::RegisterClass(uint32_t tag, ScoreObjectCreator creator) {
    Table().Register(tag, creator);
}

int CTagOrderTable::GetOrder(uint32_t tag) {
    static const std::unordered_map<uint32_t, int> ranks = [] {
        std::unordered_map<uint32_t, int> table;
        for (const tagTagRank& entry : kTagRanks)
            table[TagOf(entry.tag)] = entry.rank;
        return table;
    }();
    auto found = ranks.find(tag);
    return found == ranks.end() ? 0 : found->second;
}

bool ReadScoreObjectList(ScoreObjectList& list, CZudReader& reader) {
    const size_t dataLength = reader.GetLength();
    while (reader.GetPosition() < dataLength) {
        const size_t start = reader.GetPosition();
        // A record header cut off by the end of the data is a truncated stream.
        if (reader.Remaining() < kRecordHeaderSize)
            return false;
        const uint32_t tag = reader.ReadU32();
        const uint32_t length = reader.ReadU16();
        if (length == 0)
            return false;
        const int32_t id = reader.ReadI32();
        // The record's end as its length gives it; never before the header just read, so every record
        // moves the reader forwards.
        const size_t declaredEnd = start + length;
        const size_t end = std::max(declaredEnd, reader.GetPosition());
        std::unique_ptr<CScoreObject> object = CObjectFactory::Create(tag, id);
        if (object) {
            // The body reads no further than its record; fields the record ends before keep the object's
            // initial values.
            reader.BeginRecordWindow(end);
            object->Read(reader);
            reader.EndRecordWindow();
            list.push_back(object.release());
            // A record that runs past the end of the data: the stream is cut off. (An unknown record is
            // skipped up to the end, whatever its length says.)
            if (declaredEnd > dataLength)
                return false;
        }
        reader.SkipToRecordEnd(start, uint32_t(std::min(end, dataLength) - start));
    }
    return true;
}

void BuildObjectIdMap(const ScoreObjectList& list, ScoreObjectIdMap& idMap) {
    idMap.clear();
    if (!list.empty()) {
        const auto [lowest, highest] =
            std::minmax_element(list.begin(), list.end(), [](const CScoreObject* a, const CScoreObject* b) {
                return a->GetId() < b->GetId();
            });
        idMap.ReserveRange((*lowest)->GetId(), (*highest)->GetId(), list.size());
    }
    idMap.reserve(list.size());
    for (CScoreObject* object : list)
        idMap[object->GetId()] = object;
}

void ResolveObjectReferences(const ScoreObjectList& list, const ScoreObjectIdMap& idMap) {
    for (CScoreObject* object : list)
        object->ResolvePendingReferences(idMap);
}

void RenumberObjectIds(const ScoreObjectList& list, ObjectIdCounter* counter) {
    if (!counter)
        return;
    for (CScoreObject* object : list)
        object->SetId(TakeNextObjectId(counter));
}

void SortObjectsByTagOrder(ScoreObjectList& list) {
    std::stable_sort(list.begin(), list.end(), [](const CScoreObject* a, const CScoreObject* b) {
        return CTagOrderTable::GetOrder(a->GetTag()) < CTagOrderTable::GetOrder(b->GetTag());
    });
}

void FreeUnclaimedObjects(ScoreObjectList& list) {
    ScoreObjectList unclaimed;
    for (CScoreObject* object : list) {
        if (!object->IsClaimed())
            unclaimed.push_back(object);
    }
    // A sound file leaves nothing unclaimed: then no object dies and the list stays as it is.
    if (unclaimed.empty())
        return;
    // Watch every object of the list die: freeing a container that nothing claimed also destroys what it
    // claimed, and those objects must leave the list too.
    CScoreObject::WatchedObjects alive(list.begin(), list.end());
    CScoreObject::WatchedObjects* previous = CScoreObject::WatchDestruction(&alive);
    for (CScoreObject* object : unclaimed) {
        if (alive.count(object))
            delete object;
    }
    CScoreObject::WatchDestruction(previous);
    std::erase_if(list, [&alive](const CScoreObject* object) { return alive.count(object) == 0; });
}

void DeleteScoreObjectList(ScoreObjectList& list) {
    for (CScoreObject* object : list)
        delete object;
    list.clear();
}

// A record can end before its last fields (an older writer, or a damaged file whose lengths still add up).
// Every field the record lacks must keep the object's initial value rather than read as zero.
//
// For every class the loader makes, a record of the class's own bytes is cut at every length and read back;
// the object then writes the fields it got from the record followed by its defaults: its bytes are the full
// record's up to some field boundary and a fresh object's after it.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "score/model/Chunk.h"
#include "score/model/ObjectFactory.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "score/spanning/LongChunkData.h"
#include "score/spanning/TieChunkData.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"

namespace {

constexpr size_t kHeaderSize = 10; // tag, length, id

using Bytes = std::vector<uint8_t>;

// The body of the first record the object saves (containers save their children after it).
Bytes BodyOf(CScoreObject& object) {
    CZudWriter writer;
    if (auto* chunk = dynamic_cast<CChunk*>(&object))
        chunk->Save(writer, false);
    else if (auto* measure = dynamic_cast<CMeasure*>(&object))
        measure->Save(writer, false);
    else if (auto* system = dynamic_cast<CSystem*>(&object))
        system->Save(writer, false);
    else if (auto* staff = dynamic_cast<CStaff*>(&object))
        staff->Save(writer, false);
    else if (auto* part = dynamic_cast<CPart*>(&object))
        part->Save(writer, false);
    else if (auto* tie = dynamic_cast<CTieChunkData*>(&object))
        tie->Save(writer);
    else if (auto* spanning = dynamic_cast<CLongChunkData*>(&object))
        spanning->Save(writer);
    const uint8_t* data = writer.Data();
    if (writer.Size() < kHeaderSize)
        return {};
    const size_t length = (size_t(data[4]) << 8) | data[5];
    return Bytes(data + kHeaderSize, data + std::min(length, writer.Size()));
}

// Reads one record of the tag with the given body; the object read, or null.
std::unique_ptr<CScoreObject> ReadRecord(uint32_t tag, const Bytes& body) {
    CZudWriter writer;
    writer.WriteU32(tag);
    writer.WriteU16(uint16_t(kHeaderSize + body.size()));
    writer.WriteI32(7);
    for (uint8_t byte : body)
        writer.WriteU8(byte);
    CZudReader reader(writer, nullptr);
    ScoreObjectList list;
    ReadScoreObjectList(list, reader);
    std::unique_ptr<CScoreObject> object(list.empty() ? nullptr : list.front());
    for (size_t i = 1; i < list.size(); ++i)
        delete list[i];
    return object;
}

std::string Hex(const Bytes& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (uint8_t byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
        text += ' ';
    }
    return text;
}

struct tagShortRecordCase {
    const char* tag;
    // Offset of a byte that the object recomputes when it saves rather than keeping what it read (-1: none).
    int derivedOffset;
};

class ShortRecords : public testing::TestWithParam<tagShortRecordCase> {};

TEST_P(ShortRecords, FieldsPastTheRecordEndKeepTheirInitialValues) {
    const char* name = GetParam().tag;
    const int derived = GetParam().derivedOffset;
    const uint32_t tag = (uint32_t(uint8_t(name[0])) << 24) | (uint32_t(uint8_t(name[1])) << 16) |
                         (uint32_t(uint8_t(name[2])) << 8) | uint32_t(uint8_t(name[3]));
    std::unique_ptr<CScoreObject> fresh = CObjectFactory::Create(tag, 7);
    ASSERT_NE(fresh, nullptr);
    const Bytes defaults = BodyOf(*fresh);

    // Full records of other values: a fresh object's bytes with most of them changed, read as the class
    // reads them and saved again. Only samples whose fields of variable size (recognition rectangles, lyric
    // lists) kept the fresh object's sizes are used, so that fields stand at the same offsets.
    std::mt19937 random(tag);
    int samples = 0;
    for (int attempt = 0; attempt < 2000 && samples < 3; ++attempt) {
        Bytes noise = defaults;
        for (uint8_t& byte : noise) {
            if (random() % 4 != 0)
                byte = uint8_t(random());
        }
        std::unique_ptr<CScoreObject> sample = ReadRecord(tag, noise);
        ASSERT_NE(sample, nullptr);
        Bytes full = BodyOf(*sample);
        if (full.size() != defaults.size() || full == defaults)
            continue;
        if (derived >= 0 && size_t(derived) < full.size())
            full[size_t(derived)] = defaults[size_t(derived)];
        ++samples;
        for (size_t cut = 0; cut <= full.size(); ++cut) {
            std::unique_ptr<CScoreObject> read = ReadRecord(tag, Bytes(full.begin(), full.begin() + cut));
            ASSERT_NE(read, nullptr);
            Bytes got = BodyOf(*read);
            if (derived >= 0 && size_t(derived) < got.size())
                got[size_t(derived)] = defaults[size_t(derived)];
            ASSERT_EQ(got.size(), full.size()) << name << " cut at " << cut;
            // The fields read come first; from the first field the record lacked on, the bytes are a fresh
            // object's.
            size_t same = 0;
            while (same < got.size() && got[same] == full[same])
                ++same;
            EXPECT_TRUE(std::equal(got.begin() + same, got.end(), defaults.begin() + same))
                << name << " cut at " << cut << "\n got      " << Hex(got) << "\n full     " << Hex(full)
                << "\n defaults " << Hex(defaults);
        }
    }
    EXPECT_EQ(samples, 3) << name;
}

// A note head saves its pitch as it computes it from its position word at that moment; a rehearsal mark, a
// metronome mark and a tempo word save their hidden flag a second time later in the record, and the last one
// read decides.
INSTANTIATE_TEST_SUITE_P(EveryLoadedClass, ShortRecords,
                         testing::Values(tagShortRecordCase{"part", -1}, tagShortRecordCase{"staf", -1},
                                         tagShortRecordCase{"syst", -1}, tagShortRecordCase{"meas", -1},
                                         tagShortRecordCase{"clef", -1}, tagShortRecordCase{"kysg", -1},
                                         tagShortRecordCase{"tmsg", -1}, tagShortRecordCase{"brln", -1},
                                         tagShortRecordCase{"vert", -1}, tagShortRecordCase{"stem", -1},
                                         tagShortRecordCase{"tstm", -1}, tagShortRecordCase{"rest", -1},
                                         tagShortRecordCase{"note", 11}, tagShortRecordCase{"tie-", -1},
                                         tagShortRecordCase{"tup-", -1}, tagShortRecordCase{"tup[", -1},
                                         tagShortRecordCase{"tup]", -1}, tagShortRecordCase{"bea-", -1},
                                         tagShortRecordCase{"slu-", -1}, tagShortRecordCase{"slu[", -1},
                                         tagShortRecordCase{"slu]", -1}, tagShortRecordCase{"brth", -1},
                                         tagShortRecordCase{"dyns", -1}, tagShortRecordCase{"expr", -1},
                                         tagShortRecordCase{"fing", 12}, tagShortRecordCase{"pedl", -1},
                                         tagShortRecordCase{"temk", 12}, tagShortRecordCase{"temp", 12},
                                         tagShortRecordCase{"repe", -1}, tagShortRecordCase{"tri-", -1},
                                         tagShortRecordCase{"tri[", -1}, tagShortRecordCase{"tri]", -1}),
                         [](const testing::TestParamInfo<tagShortRecordCase>& info) {
                             // Test names take letters and digits only.
                             std::string name;
                             for (const char* c = info.param.tag; *c; ++c)
                                 name += std::isalnum(uint8_t(*c)) ? *c : '_';
                             return name + std::to_string(int(info.index));
                         });

} // namespace
